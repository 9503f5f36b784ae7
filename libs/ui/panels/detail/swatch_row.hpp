#pragma once
// The row every swatch list draws (the swatch menus and the Swatches panel): a 22-high band over the
// available width with the highlight, the chip and the name. Interface thread only; the context must
// be the toolkit's current one.
#include <string_view>

#include "kit/context.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/widgets/widgets.hpp"

namespace qv::ui::panels::detail {

inline constexpr float kSwatchRowHeight = 22.0f;

// The part of a name a row can show: a row is at most a panel wide, and at 12.5 points no code point
// is narrower than about 2 points, so no more than 512 bytes of a name can show. Laying out the rest
// (a name may be 100 KB) would cost every frame the row is in view. Cut at a code point's start.
std::string_view shown_name(std::string_view name);

// Allocates the row at the layout cursor and, when it is in view, paints it: the selection fill when
// `current`, else the hover fill under the pointer; the chip 16 square at (indent + 4, 3); the name
// as swatch_label shows it in `language` at (indent + 28, 11), left-centred, 12.5-point text, clipped
// to the row. Recorded for accessibility in `role`, labelled with the name shown. What the pointer
// did.
ui::detail::SensedItem swatch_list_row(Context& ui, std::string_view language, std::string_view name, bool current,
                                       const ChipColors& colors, float indent, WidgetRole role);

}  // namespace qv::ui::panels::detail
