#pragma once
// The entry points through which interface text that may be right to left reaches the screen: laid
// out text for painting (layout, plain, truncated), text for the toolkit's widgets (widget) and a
// whole label (label). For now every text takes the left-to-right layout unchanged; the bidirectional
// layout replaces the inside of these functions, not their callers.
#include <string>
#include <string_view>
#include <variant>

#include "ui/context.hpp"
#include "ui/text.hpp"

namespace qv::ui::rtl {

GalleyPtr layout(Context& ctx, LayoutJob job);
// One row of text, no width limit; line feeds show as spaces.
GalleyPtr plain(Context& ctx, std::string_view text, const FontId& font, Color32 color);
// At most one row of `width` points (0 for a width that is not above 0 or not a number), cut anywhere
// and ending in an ellipsis when the text does not fit.
GalleyPtr truncated(Context& ctx, std::string_view text, const FontId& font, Color32 color, float width);

// The texts a widget takes: plain text, a job, or laid-out text.
using WidgetText = std::variant<std::string, LayoutJob, GalleyPtr>;
WidgetText widget(Context& ctx, WidgetText text);
// A label in the current window, wrapped at the width left in it; its whole text shows as a tooltip
// when it was cut short.
Response label(Context& ctx, std::string_view text);

}  // namespace qv::ui::rtl
