#pragma once
// The themed widgets every bar, panel and dialog is built from, drawn with the painter in the theme's
// colours rather than in the toolkit's own look: drop-downs, a link, outlined buttons and a pair of
// them, an icon toggle, a checkbox, a segmented control, section headers and rows, a captioned
// selection band, rules, captions, a more-options button, and the colour chips of swatches and
// strokes with the rule that turns a swatch into chip colours.
//
// Each is an immediate-mode function of the current window: it allocates its rectangle at the layout
// cursor, paints, and returns what the pointer did. They keep nothing between frames but what the
// toolkit keeps for popups and presses. Texts are shown as given (callers translate them), laid out
// through the right-to-left layer. Widgets of one window are told apart by their texts (callers with
// two alike push an id). Inside a disabled area (DisabledScope) nothing senses clicks and the
// checkbox is drawn greyed. Interface thread only.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "color/swatch.hpp"
#include "kit/context.hpp"
#include "kit/painter.hpp"

namespace qv::ui {

// The colours of a swatch chip: one colour, or the first and last colour of a gradient; neither shows
// the none marker (white with a red diagonal). All opaque.
struct ChipColors {
  std::optional<Color32> solid;
  std::optional<std::pair<Color32, Color32>> gradient;
  friend bool operator==(const ChipColors&, const ChipColors&) = default;
};

namespace widgets {

// A drop-down button showing `text`; the caller attaches a popup to the response.
Response dropdown_h(Context& ui, std::string_view text, float width, float height);
// A 21-high drop-down showing `shown` that opens a list of the items (scrolling past 320 points), the
// current one marked; the index clicked in this frame.
std::optional<std::size_t> dropdown_list(Context& ui, std::string_view shown, std::span<const std::string> items,
                                         std::optional<std::size_t> current, float width);
// A text drawn as a link, underlined; the pointing hand while hovered.
Response link_label(Context& ui, std::string_view text, float width);
// A 20-high outlined button with its label centred.
Response outline_button(Context& ui, std::string_view label, float width);
// Two outlined buttons side by side sharing the width left (each at least 25 wide): whether each was
// clicked.
std::pair<bool, bool> button_pair(Context& ui, std::string_view first, std::string_view second);
// An icon button that shows whether it is on; the tooltip (untranslated) on hover and as its
// accessible name.
Response icon_toggle_sized(Context& ui, std::string_view icon, bool selected, std::string_view tooltip, float width,
                           float height);
// A checkbox bound to `checked`: a click flips it and the response reports it (clicked).
Response checkbox(Context& ui, bool& checked, std::string_view label);
// Segments of equal width, one per label (labels must differ: a segment is known by its label); the
// index of the segment clicked in this frame.
std::optional<std::size_t> segmented(Context& ui, std::span<const std::string_view> labels, std::size_t selected,
                                     float width);
// A section header: 7 points of space, the title on a 16-high row, 3 points of space.
void section(Context& ui, std::string_view title);
// A titled row: 8 points of space, a 23-high row with the title in its first 100 points and `content`
// laid out after it on the same row, 6 points of space.
void section_row(Context& ui, std::string_view title, const std::function<void()>& content);
// A 33-high band with the caption in semibold, then a rule.
void selection_band(Context& ui, std::string_view caption);
// A rule across the available width (and 12 points past it on both sides), 1.5 high.
void rule(Context& ui);
// A caption right-aligned in `width`.
void caption_w(Context& ui, std::string_view text, float width);
// The three dots at the right of a 14-high row, with the tooltip "More Options" in the language.
Response more_options(Context& ui, std::string_view language);
// A square chip of the colours, framed.
Response swatch_chip(Context& ui, const ChipColors& colors, float side);

// A chip into a rectangle: twelve strips blending a gradient's two colours, else the solid colour,
// else the none marker.
void paint_chip(Painter& painter, Rect rect, const ChipColors& colors);
// A stroke as a square ring: the colour with its inner part (inset by 0.3 of the width) in the hole
// colour; without a colour, the none marker with that inner square outlined.
void paint_stroke_chip(Painter& painter, Rect rect, std::optional<Color32> color, Color32 hole);
// The chip colours of a swatch name at a tint: the first swatch of that name; a gradient swatch with
// stops gives its first and last stop (untinted), any other resolves through the swatches (tint chains
// included) into a solid colour; nothing resolves to the none marker.
ChipColors swatch_colors(std::span<const Swatch> swatches, std::string_view name, float tint);
// The display colour of a colour: its screen sRGB, each channel clamped, times 255 rounded half away
// from zero, opaque.
Color32 display_color(const Color& color);

// Everything drawn in the scope senses no clicks, and the widgets that have a disabled look show it.
class DisabledScope {
 public:
  DisabledScope(Context& ui, bool disabled);
  ~DisabledScope();
  DisabledScope(const DisabledScope&) = delete;
  DisabledScope& operator=(const DisabledScope&) = delete;

 private:
  Context& ui_;
};

}  // namespace widgets
}  // namespace qv::ui
