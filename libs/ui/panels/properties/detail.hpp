#pragma once
// What the Properties panel's files share inside the module: the small menu of labelled choices that
// its drop-down buttons open, a button area sensed at the layout cursor, and a JSON number that is
// null when not finite. Every function expects the context to be the toolkit's current one.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/json.hpp"
#include "ui/context.hpp"

namespace qv::ui::properties::detail {

// The light ground of the stroke type and corner shape samples, whatever the theme.
inline constexpr Color32 kSampleGround = Color32::from_gray(0xdf);

// A number as commands take it: null when it is not finite.
json::Value number(double v);

// Moves the layout cursor to `by` below the bottom of the last line drawn (the item spacing is not
// added on top).
void advance(float by);

// The items of the current window's `name` in a child scope: their ids never meet another panel's.
// A `width` × `height` area at the layout cursor that senses clicks, recorded as a button labelled
// `label` for tests and accessibility.
Response button_area(Context& ui, std::string_view name, std::string_view label, float width, float height);

// The menu popup of a button drawn this frame (`opener`): a click on it opens or closes the menu, a
// click outside closes it. While open, one selectable row per label (already translated), the row of
// `selected` shown selected, at least `min_width` wide. The index clicked in this frame; the menu
// then closes.
std::optional<std::size_t> choice_menu(Context& ui, const Response& opener, std::span<const std::string_view> labels,
                                       std::optional<std::size_t> selected, float min_width);

}  // namespace qv::ui::properties::detail
