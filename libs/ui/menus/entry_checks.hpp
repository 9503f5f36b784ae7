#pragma once
// What a menu entry's engine command needs of the selection beyond its own availability check.
//
// An engine command's check says whether it can run at all (a document open, something selected);
// given arguments it may act on objects the arguments name. A menu entry runs it without arguments,
// on the selection, where some commands need more than their check asks (two shapes to combine, a
// transform to repeat, something on the clipboard). The entry is disabled then, with the reason the
// command itself would refuse with.
#include <optional>
#include <string>
#include <string_view>

namespace qv::ui {
class DesignApp;
}  // namespace qv::ui

namespace qv::menus {

// Why the engine command `id`, run from a menu on the current selection, cannot act; none when it
// can, or when its own check says all it needs.
std::optional<std::string> entry_refusal(const ui::DesignApp& app, std::string_view id);

}  // namespace qv::menus
