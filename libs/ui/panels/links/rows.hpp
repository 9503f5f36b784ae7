#pragma once
// What the Hyperlinks and Bookmarks panels share: page numbers counted from 1, and the row of a name
// with a small Delete button at its end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive::rows {

// A page index counted from 1, in decimal (the largest index too, which has no 64-bit successor).
std::string counted_from_one(std::uint64_t index);

struct RowAction {
  bool name = false;     // the name was clicked
  bool remove = false;   // Delete was clicked
  bool hovered = false;  // the pointer is on the name
};

// One row, as wide as the panel: `name` as it stands (no "##" of it read as an id), flat and framed
// while hovered, then a small `remove_label` button at the right end. `index` tells the rows apart.
RowAction name_row(Context& ui, std::size_t index, std::string_view name, std::string_view remove_label);

// The line shown in place of an empty list: 11-point text in the muted colour, wrapped to the panel.
void empty_list(Context& ui, std::string_view text);

// The rows `count` of which `row(i)` draws, only those in view laid out and drawn: thousands of
// rows cost a screenful.
void in_view(std::size_t count, const std::function<void(std::size_t)>& row);

}  // namespace qv::ui::panels::interactive::rows
