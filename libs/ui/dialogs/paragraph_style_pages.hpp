#pragma once
// The pages of the Paragraph Style Options dialog. Each is given the style's resolved paragraph
// attributes as JSON (`para`). A control shows the field "p." + key when it exists, else para's
// entry, and writes its field only when the user changed it.
#include <span>
#include <string_view>

#include "base/json.hpp"
#include "geom/units.hpp"

namespace qv {
struct DocState;
}
namespace qv::ui {
class Context;
struct Dialog;
}  // namespace qv::ui

namespace qv::ui::dialogs {

// Alignment, the three indents and the space before and after, lengths typed and shown in `unit`.
void indents_and_spacing(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para, Unit unit);
// Hyphenate and the four limits, stored as whole numbers (negative ones as 0).
void hyphenation(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para);
// Word spacing, letter spacing and glyph scaling (shown in percent, stored as fractions), the
// composer, kashidas and Korean line breaks.
void justification(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para);
// The drop cap's lines (0 to 25), characters (0 to 150), character style and two switches.
void drop_caps(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para,
               std::span<const std::string_view> char_styles);
// The Nested Styles and Nested Line Styles lists: rows edited in place, each list written back whole
// in a frame that changed it. `char_styles` are the document's character style names in order.
void nested_styles(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para,
                   std::span<const std::string_view> char_styles);
// The GREP Styles list, built as the nested lists are; a pattern that fails regex_ok shows in red.
void grep_styles(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para,
                 std::span<const std::string_view> char_styles);
// Export Tagging: "x.tag" and "x.class", seeded from the style's stored tagging the first time the
// page is drawn ("[Automatic]" for none); their presence makes OK send "style.exportTag".
void export_tagging(std::string_view language, Context& ctx, Dialog& dialog, const DocState* doc);
// Whether a GREP pattern can be used: empty, or compiled by the same pattern engine and options that
// composition applies GREP styles with.
bool regex_ok(std::string_view pattern);

}  // namespace qv::ui::dialogs
