#pragma once
// The catalogue of the canvas tools: 37 rows of id, label, shortcut and icon in the 21 groups of the
// tool bar (three of them empty, separating its sections). Everything that names a tool goes through
// it: the tool bar, the tool commands, the tool shortcuts and the factory.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "base/json.hpp"

namespace qv::tools {

struct ToolInfo {
  std::string_view id;
  std::string_view label;                    // English, translated where shown
  std::optional<std::string_view> shortcut;  // one key as its character, or "Shift+" and one
  std::string_view icon;
};

namespace catalog {

inline constexpr std::size_t kGroupCount = 21;
inline constexpr std::size_t kToolCount = 37;

// The rows in catalogue order; lookups take the first match.
std::span<const ToolInfo> tools();
// The rows of one group, in catalogue order (empty for the three separating groups and past the end).
std::span<const ToolInfo> group(std::size_t index);

// The row whose id is `id` byte for byte; none for any other text.
const ToolInfo* tool_info(std::string_view id);
// The id of the first row whose shortcut is `text` byte for byte ("B" is the Content Collector,
// "b" and "Shift+p" are nothing); none when no row has it.
std::optional<std::string_view> tool_for_shortcut(std::string_view text);

// {"id", "label", "shortcut" (null when there is none), "icon"}.
json::Value info_json(const ToolInfo& info);
// The 21 groups as arrays of rows, empty groups included.
json::Value groups_json();

}  // namespace catalog
}  // namespace qv::tools
