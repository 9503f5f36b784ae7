#pragma once
// The web addresses behind the help keys ("discord", "appPage", "github", "issues", "website"),
// opened from the Help menu through the interface's "help." commands.
#include <optional>
#include <string_view>

namespace qv::ui::links {

// The address of a help-link key; none for every other key. No address is configured yet, so every
// key answers none and "help." names go on to the engine.
std::optional<std::string_view> get(std::string_view key);

}  // namespace qv::ui::links
