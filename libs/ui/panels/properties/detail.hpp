#pragma once
// What the Properties panel's files share inside the module: the small menu of labelled choices that
// its drop-down buttons open, the section header and the space between sections, a button area sensed at the layout cursor, a JSON number that is null
// when not finite, and the built-in stroke kinds its stroke type lists offer. Every function expects
// the context to be the toolkit's current one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/json.hpp"
#include "doc/items/stroke.hpp"
#include "kit/context.hpp"
#include "ui/command_context.hpp"
#include "ui/detail/paragraph_align.hpp"

namespace qv::ui {
}

namespace qv::ui::properties::detail {

// The light ground of the stroke type and corner shape samples, whatever the theme.
inline constexpr Color32 kSampleGround = Color32::from_gray(0xdf);

// A number as commands take it: null when it is not finite.
json::Value number(double v);

// The members of a "type.selectionAttrs" answer as the text panels read them: null, none or the
// fallback for a missing object or member and for a value of another JSON type.
const json::Value* member(const json::Value* obj, std::string_view key);
std::optional<double> num(const json::Value* obj, std::string_view key);
std::optional<std::string_view> str(const json::Value* obj, std::string_view key);
// The leading a selection shows: fixed when its kind is "points" (then its value), else automatic,
// the size times the paragraph's "autoLeading" (1.2 when not a number); none without a number.
struct ShownLeading {
  bool fixed = false;
  std::optional<double> value;
};
ShownLeading shown_leading(const json::Value* chars, const json::Value* para);
// "type.char" or "type.para" with {"attrs": {key: value}} on the text selection; the result is left
// to DesignApp::run.
void send_char(CommandContext app, std::string_view key, json::Value value);
void send_para(CommandContext app, std::string_view key, json::Value value);

// The built-in stroke kinds in their stored order with their English labels (a document style, the
// last kind, is shown by its name). The Stroke panel's Type list offers all but stripes, whose free
// bands are made elsewhere; the Appearance section's drop-down the first seven.
struct StrokeKindLabel {
  StrokeType::Kind kind;
  std::string_view label;
};
inline constexpr std::array<StrokeKindLabel, 12> kStrokeKinds{{
    {StrokeType::Kind::solid, "Solid"}, {StrokeType::Kind::dashed, "Dashed"}, {StrokeType::Kind::dotted, "Dotted"},
    {StrokeType::Kind::thickThin, "Thick - Thin"}, {StrokeType::Kind::thinThick, "Thin - Thick"},
    {StrokeType::Kind::thinThin, "Thin - Thin"}, {StrokeType::Kind::thickThick, "Thick - Thick"},
    {StrokeType::Kind::thinThickThin, "Thin - Thick - Thin"},
    {StrokeType::Kind::thickThinThick, "Thick - Thin - Thick"}, {StrokeType::Kind::wavy, "Wavy"},
    {StrokeType::Kind::hashed, "Straight Hash"}, {StrokeType::Kind::stripes, "Stripes"}}};
// The stroke type a list sends for a built-in kind, in its JSON form: {"kind": name}, and for dashed
// the pattern 12 on, 4 off.
json::Value offered_stroke_type(StrokeType::Kind kind);
// A kind's name in that form ("thinThick").
std::string_view stroke_kind_name(StrokeType::Kind kind);

// Moves the layout cursor to `by` below the bottom of the last line drawn (the item spacing is not
// added on top).
void advance(float by);

// The nine names a paragraph's "align" may hold, in the order the Properties panel's Paragraph
// section shows them, with the English tooltips the text panels give their buttons (translated where
// they are drawn): the style dialogs' names and labels, in their order.
struct AlignmentName {
  std::string_view value, tooltip;
};
inline constexpr std::array<AlignmentName, 9> kAlignmentNames = [] {
  static_assert(std::size(dialogs::paragraph_align::kValues) == 9);
  std::array<AlignmentName, 9> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = {dialogs::paragraph_align::kValues[i], dialogs::paragraph_align::kLabels[i]};
  }
  return out;
}();
// The alignment named by `name` when it is one of the nine, else "left".
std::string_view alignment_or_left(std::optional<std::string_view> name);

// Moves the layout cursor to `at`, for a widget placed inside a block already allocated.
void place(Pos2 at);
// After the widgets placed inside a block allocated at `o`, `height` high: the next item starts below
// the block, at the column's left edge.
void end_block(Pos2 o, float height);

// A section header with `title` translated into `language`.
void section(Context& ui, std::string_view language, std::string_view title);
// The space between two sections: 8 points, then a rule.
void gap(Context& ui);

// In a row that wraps: keeps the next item, `width` wide, on the line of the item before when it fits
// in what is left of the window's width, else lets it start a new line. Nothing for the row's first.
void wrap_before(float width, bool first);

// A selectable text button 21 high showing `face` (already translated) in `font`, framed and filled
// while selected, the tooltip (may be empty) on hover; its widgets told apart by their faces. Whether
// it was clicked in this frame.
bool text_toggle(Context& ui, std::string_view face, bool selected, std::string_view tooltip,
                 const FontId& font = FontId{12.0f, FontFamily::proportional()}, std::optional<Color32> colour = {});

// The items of the current window's `name` in a child scope: their ids never meet another panel's.
// A `width` × `height` area at the layout cursor that senses clicks, recorded as a button labelled
// `label` for tests and accessibility.
Response button_area(Context& ui, std::string_view name, std::string_view label, float width, float height);

// Begins the menu popup of a button drawn this frame (`opener`) under it, at least `min_width` wide: a
// click on the opener opens or closes it, a click outside closes it. True while it is open: the caller
// then draws its rows and ends it with ImGui::EndPopup.
bool begin_menu(Context& ui, const Response& opener, float min_width);
// The width a menu row needs for `label` (already translated).
float menu_label_width(Context& ui, std::string_view label);
// One selectable row of an open menu, `width` wide and 20 high, with `label` (already translated)
// painted at 12 points; recorded as a menu item. Whether it was clicked in this frame. Rows of one
// menu that may share a label push an id of their own.
bool menu_row(Context& ui, std::string_view label, bool selected, float width);

// The menu popup of a button drawn this frame (`opener`): a click on it opens or closes the menu, a
// click outside closes it. While open, one selectable row per label (already translated), the row of
// `selected` shown selected, at least `min_width` wide. The index clicked in this frame; the menu
// then closes.
std::optional<std::size_t> choice_menu(Context& ui, const Response& opener, std::span<const std::string_view> labels,
                                       std::optional<std::size_t> selected, float min_width);

}  // namespace qv::ui::properties::detail
