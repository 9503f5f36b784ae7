// The Color panel's header, tint slider, channel rows, ramp and Add to Swatches, on the toolkit's item
// calls (imgui_internal.h).
#include "ui/panels/swatches/color_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "color/cms.hpp"
#include "color/lab.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/panels/color_target.hpp"
#include "ui/panels/detail/swatch_row.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/detail/row_layout.hpp"
#include "ui/state.hpp"

namespace qv::ui::panels::swatches {

namespace {

// Each size is in the same units as Dear ImGui's screen positions. Rows are centred on a shared
// middle line, so a control lower than its row, such as the 14-high bar in a 21-high row, is
// placed by subtracting half its own height from that middle.
constexpr float kChip = 22.0f;
constexpr float kBarHeight = 14.0f;
constexpr float kRowHeight = 21.0f;
constexpr float kFieldWidth = 44.0f;
constexpr float kSliderHeight = 18.0f;
constexpr float kRampHeight = 36.0f;
constexpr int kBarSegments = 24;
constexpr int kRampColumns = 48;
// spectrum divides the row number by a literal 4.0, which is half of this count, to map the rows
// onto its 0..2 scale. A new row count needs that divisor changed with it.
constexpr int kRampRows = 8;

// header_row indexes these by the numeric value of ColorMode and casts the chosen index back to
// ColorMode, so the order has to follow the enum's values.
constexpr std::string_view kModeLabels[] = {"Lab", "CMYK", "RGB"};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A channel value 0..1 as a whole number 0..255, rounded half away from zero.
std::int64_t byte_of(float v) { return std::lround(static_cast<double>(clamp01(v)) * 255.0); }

// A document colour in whole bytes. The rounding differs from painted below: a channel of 0.5 is
// 127.5, sent here as 128 but painted as 127.
json::Value rgb_json(const Rgb3& c) {
  return json::Value(json::Array{json::Value(byte_of(c[0])), json::Value(byte_of(c[1])), json::Value(byte_of(c[2]))});
}

// A bar or ramp colour as painted: each channel × 255 held to 0..255 and truncated, opaque.
Color32 painted(const Rgb3& c) {
  // The clamp comes before the cast because converting a float outside the range of uint8_t is
  // undefined behaviour.
  const auto ch = [](float v) { return static_cast<std::uint8_t>(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
  return Color32::from_rgb(ch(c[0]), ch(c[1]), ch(c[2]));
}

// "object.color" with the colour, the target and whether colours go to text.
void send_color(CommandContext app, json::Value color, std::string_view target) {
  // Asked at the moment of sending, so the flag matches the session and interface state the
  // command runs against.
  const bool text = colors_affect_text(app.session(), app.ui_state);
  (void)app.run("object.color", object_of({{"color", std::move(color)},
                                           {"target", json::Value(target)},
                                           {"text", json::Value(text)}}));
}

// What the panel works on in one frame.
struct Front {
  // color_panel fills this once per frame and hands it down, so the tint row, the channel rows,
  // the ramp and the button agree on one attribute even when a chip click changes
  // ui_state.stroke_front midway.
  bool stroke = false;
  std::string name;                // the swatch name of the attribute in front
  // Null when the document has no swatch of that name. It belongs to the document that color_panel
  // holds for the frame, so it must not be kept beyond that.
  const Swatch* swatch = nullptr;  // the document's first swatch of that name
  // A fraction 0..1, while the tint slider works in percent; color_panel converts both ways.
  float tint = 1.0f;
  std::string_view target() const { return stroke ? "stroke" : "fill"; }
};

// The mode in use: the stored one, else the document's intent's.
ColorMode mode_of(Context& ui, const Document& doc) {
  // color_panel stores the mode it used back under this key, so the intent decides only while
  // nothing is stored. The key does not depend on the document, so one choice serves all
  // documents.
  if (const std::optional<ColorMode> m = ui.memory().get_temp<ColorMode>(color_mode_key())) return *m;
  return doc.settings.intent == Intent::print ? ColorMode::Cmyk : ColorMode::Rgb;
}

// A label in the secondary text colour, wrapped to the panel, through the right-to-left layer.
void message(Context& ui, std::string_view text, const Tokens& t) {
  (void)rtl::label(ui, LayoutJob::simple(std::string(text), FontId{11.0f, FontFamily::proportional()}, t.text_muted,
                                         std::max(ImGui::GetContentRegionAvail().x, 1.0f)));
}

// One chip of the header: the swatch's colours inset by 2, outlined in the accent colour when in
// front. The hover shows the swatch; a click brings it to the front, a double click opens the Color
// Picker with its colour.
void chip(CommandContext app, Context& ui, const Document& doc, std::string_view label, const std::string& name,
          bool stroke, bool front, const Tokens& t) {
  // The label gives the item its id as well as its recorded name, so the two chips need different
  // labels.
  const ui::detail::SensedItem item =
      ui::detail::allocate({kChip, kChip}, ui::detail::window_id(label), ui::detail::Sense::Click);
  // Recorded before the visibility test, so a chip that is scrolled out of view is still reported.
  if (ui.widget_recording()) {
    ui.record_widget({Id{item.id}, WidgetRole::Button, std::string(label), item.rect,
                      WidgetState{item.enabled, item.hovered, item.held, front, false}});
  }
  if (item.visible) {
    ui::detail::WidgetPainter p(ui);
    widgets::paint_chip(*p, item.rect.shrink(2.0f), widgets::swatch_colors(doc.swatches, name, 1.0f));
    if (front) p->rect_stroke(item.rect, Rounding::same(2.0f), Stroke{1.5f, t.link});
  }
  // The user's swatch name as written, a built-in one translated.
  if (item.hovered) {
    const std::string_view language = app.ui_state.language;
    ui::detail::one_row_tooltip(ui, swatch_hover(language, stroke, name) + " " +
                                        std::string(i18n::tr(language, "(double-click: Color Picker)")));
  }
  if (item.clicked) app.ui_state.stroke_front = stroke;
  // IsMouseDoubleClicked speaks of the mouse button anywhere on the screen; the hover test ties it
  // to this chip.
  if (item.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    // A name that resolves to no colour opens the picker on black. The colour is resolved at full
    // tint, like the one the chip paints.
    const std::optional<Color> c = swatch::resolve(doc.swatches, name, 1.0f);
    const std::string hex = c ? c->to_hex() : std::string("#000000");
    dialogs::set_dialog(app, Dialog::new_("colorPicker", object_of({{"target", json::Value(stroke ? "stroke" : "fill")},
                                                                    {"hex", json::Value(hex)},
                                                                    {"text", json::Value(colors_affect_text(app.session(), app.ui_state))}})));
  }
}

// The header row: the fill and stroke chips, the front swatch's name and the mode drop-down. Gives the
// mode chosen.
ColorMode header_row(CommandContext app, Context& ui, const Document& doc, const ColorTarget& target, const Front& front,
                     ColorMode mode, const Tokens& t) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const Pos2 o = ui::detail::from_im(ImGui::GetCursorScreenPos());
  // The common middle line of the row: the label and the drop-down are lower than the chips and
  // are centred on it.
  const float mid = o.y + kChip / 2.0f;
  chip(app, ui, doc, "Fill", target.fill, false, !front.stroke, t);
  layout::next_at(spacing, kChip, mid);
  chip(app, ui, doc, "Stroke", target.stroke, true, front.stroke, t);
  layout::next_at(spacing + 2.0f, 0.0f, mid);
  {
    // A long name stops short of the drop-down.
    const float room = std::max(ImGui::GetContentRegionAvail().x - 64.0f - spacing, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The clip rectangle cuts only the drawing; the label still advances the cursor by its full
    // width. The cursor is therefore set to the end of the reserved room afterwards, which keeps
    // the drop-down in place for any name. With 200 available and a spacing of 8, room is 200 - 64
    // - 8 = 128.
    ImGui::PushClipRect(at, ImVec2(at.x + room, at.y + kChip + 20.0f), true);
    layout::small_label(ui, detail::shown_name(swatch_label(app.ui_state.language, front.name)), mid, t.text_muted);
    ImGui::PopClipRect();
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorScreenPos(ImVec2(at.x + room, at.y));
  }
  layout::next_at(spacing, kRowHeight, mid);
  const std::vector<std::string> items(std::begin(kModeLabels), std::end(kModeLabels));
  ImGui::PushID("color_mode");
  const std::optional<std::size_t> chosen =
      widgets::dropdown_list(ui, kModeLabels[static_cast<std::size_t>(mode)], items, static_cast<std::size_t>(mode), 64.0f);
  ImGui::PopID();
  // The row ends under the chips.
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + kChip));
  // An empty item after the cursor was moved by hand, so that Dear ImGui counts the new position
  // in the window's content size.
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  // Without a choice this frame the incoming mode is returned, so the caller can store the result
  // unconditionally.
  return chosen ? static_cast<ColorMode>(*chosen) : mode;
}

// The tint slider, 0 to 100 in whole steps: the pointer sets it while pressed; the value when the
// press ends, or none.
std::optional<float> tint_slider(Context& ui, float percent, const Tokens& t) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  const ui::detail::SensedItem item =
      ui::detail::allocate({width, kSliderHeight}, ui::detail::window_id("color_tint"), ui::detail::Sense::Click);
  // This asks about the last submitted item, so it has to directly follow allocate, before
  // anything else is submitted.
  const bool ended = ImGui::IsItemDeactivated();
  const Rect r = item.rect;
  // In the frame of the release the item is no longer held, so ended is tested too; otherwise the
  // returned value would be the one passed in. A pointer 75 into a 200-wide slider gives 0.375, or
  // 37.5, rounded to 38; a pointer beyond either end gives 0 or 100.
  if (item.held || ended) {
    percent = std::round(clamp01((ImGui::GetIO().MousePos.x - r.min.x) / std::max(r.width(), 1.0f)) * 100.0f);
  }
  percent = std::clamp(percent, 0.0f, 100.0f);
  if (ui.widget_recording()) {
    WidgetRecord rec{Id{item.id}, WidgetRole::Other, "color_tint", r,
                     WidgetState{item.enabled, item.hovered, item.held, false, false}};
    rec.value = percent;
    rec.range = std::pair<double, double>(0.0, 100.0);
    rec.step = 1.0;
    ui.record_widget(std::move(rec));
  }
  if (item.visible) {
    ui::detail::WidgetPainter p(ui);
    p->rect_filled(r, Rounding::same(2.0f), t.field);
    const float x = r.min.x + r.width() * percent / 100.0f;
    p->rect_filled(Rect{r.min, {x, r.max.y}}, Rounding::same(2.0f), item.held || item.hovered ? t.hover : t.selected_outline);
    p->rect_stroke(r, Rounding::same(2.0f), Stroke{1.0f, t.control_border});
    p->rect_filled(Rect{{x - 2.0f, r.min.y}, {x + 2.0f, r.max.y}}, Rounding::same(1.0f), t.text);
    const GalleyPtr g = ui.layout_no_wrap(std::to_string(static_cast<int>(percent)) + "%",
                                          FontId{11.0f, FontFamily::proportional()}, t.text);
    ui::detail::paint_galley(*p, g, r.center(), Align2::center_center(), t.text);
  }
  // A value leaves only when the press ends, so a drag causes one change of the document, not one
  // per frame. Until then the moving value lives in this call alone and is taken from the pointer
  // anew each frame.
  if (ended) return percent;
  return std::nullopt;
}

// The display RGB of a colour, each channel held to 0..1.
Rgb3 display(const Color& c) {
  const Rgb3 rgb = c.to_rgb();
  return {clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2])};
}

// The CMYK mode's channel values: the colour's own inks, or the inks the active colour settings
// separate it into. Relative colorimetric, as the screen shows inks: the inks sent back when one bar
// moves then show the other channels as they were.
Cmyk4 cmyk_values(const Color& c) { return c.to_cmyk_managed(cms::Intent::RelativeColorimetric); }

// The four values are derived afresh from the shown colour each frame. A held bar changes only the
// local copy for its own row, and nothing is sent until channel reports a commit.
void cmyk_rows(CommandContext app, Context& ui, const Color& shown, std::string_view target) {
  Cmyk4 v = cmyk_values(shown);
  bool committed = false;
  static constexpr std::string_view kInks[] = {"C", "M", "Y", "K"};
  for (std::size_t i = 0; i < 4; ++i) {
    // The ink alone, whatever the other channels hold.
    const auto bar = [i](float s) {
      std::array<float, 4> ink{};
      ink[i] = s;
      return Color::cmyk(ink[0], ink[1], ink[2], ink[3]).to_rgb();
    };
    channel(ui, kInks[i], bar, v[i], committed, 100.0f, "%");
  }
  // One command carries all four inks, since a colour is replaced as a whole. The percentages are
  // not rounded: an untouched ink of 0.375 goes out as 37.5 although its field shows 38, so moving
  // one bar does not round the others.
  if (!committed) return;
  const auto pct = [](float x) { return json::Value(static_cast<double>(x) * 100.0); };
  send_color(app, object_of({{"c", pct(v[0])}, {"m", pct(v[1])}, {"y", pct(v[2])}, {"k", pct(v[3])}}), target);
}

// Works like cmyk_rows, with three channels held to 0..1 by display. Here the sent values are
// rounded to bytes by rgb_json, the untouched channels included.
void rgb_rows(CommandContext app, Context& ui, const Color& shown, std::string_view target) {
  Rgb3 v = display(shown);
  bool committed = false;
  static constexpr std::string_view kPrimaries[] = {"R", "G", "B"};
  for (std::size_t i = 0; i < 3; ++i) {
    // The primary alone on black, independent of the other two channels, so the bar looks the same
    // whatever the colour is.
    const auto bar = [i](float s) {
      Rgb3 c{};
      c[i] = s;
      return c;
    };
    channel(ui, kPrimaries[i], bar, v[i], committed, 255.0f, "");
  }
  if (committed) send_color(app, rgb_json(v), target);
}

// Text only: in this mode the panel has no channel rows, and the colour is changed through the
// ramp, which sends RGB. The numbers are rounded half away from zero, so -12.5 reads as -13.
void lab_readout(Context& ui, const Color& shown, const Tokens& t) {
  const cms::Lab lab = cms::active()->lab(shown);
  const auto whole = [](float x) { return std::to_string(std::lround(static_cast<double>(x))); };
  const std::string text = "L " + whole(lab.l) + "   a " + whole(lab.a) + "   b " + whole(lab.b);
  (void)rtl::label(ui, LayoutJob::simple_singleline(text, FontId{11.0f, FontFamily::proportional()}, t.text_muted));
}

void add_to_swatches(CommandContext app, Context& ui, const Front& front) {
  const std::string_view caption = i18n::tr(app.ui_state.language, "Add to Swatches");
  const float width = layout::caption_width(ui, caption, 60.0f);
  // A hidden swatch stands for a colour that is not in the swatch list yet. A missing swatch or a
  // visible one leaves the button disabled.
  const bool unnamed = front.swatch != nullptr && front.swatch->hidden;
  bool clicked = false;
  {
    // The inner braces end the disabled state right after the button, before the command runs and
    // anything further is drawn.
    const widgets::DisabledScope disabled(ui, !unnamed);
    clicked = widgets::outline_button(ui, caption, width).clicked && unnamed;
  }
  if (clicked) {
    (void)app.run("swatch.addToSwatches",
                  object_of({{"swatch", json::Value(front.name)}, {"target", json::Value(front.target())}}));
  }
}

}  // namespace

Id color_mode_key() { return Id::from_name("color_panel_mode"); }

// Hue is counted in turns and wraps, so 1 gives the same red as 0 and -0.25 equals 0.75. For h =
// 0.25 with s and v at 1, h6 is 1.5, sector 1 and f 0.5; p is 0 and q 0.5, giving {0.5, 1, 0}.
Rgb3 hsv_to_rgb(float h, float s, float v) {
  const float h6 = 6.0f * (h - std::floor(h));
  // For a tiny negative hue, h - floor(h) can round up to 1, which makes h6 equal 6. The clamp
  // keeps that in sector 5 with f = 1, which is red again.
  const int sector = std::clamp(static_cast<int>(std::floor(h6)), 0, 5);
  const float f = h6 - static_cast<float>(sector);
  const float p = v * (1.0f - s), q = v * (1.0f - s * f), u = v * (1.0f - s * (1.0f - f));
  switch (sector) {
    case 0: return {v, u, p};
    case 1: return {q, v, p};
    case 2: return {p, v, u};
    case 3: return {p, q, v};
    case 4: return {u, p, v};
    default: return {v, p, q};
  }
}

// One row: letter, bar and number field over the same value, a fraction 0..1 whatever the scale.
// The value may change in any frame of a drag, but committed is set only when the bar is released
// or the field reports a number. It is never reset here, so callers start it at false and share it
// between rows.
void channel(Context& ui, std::string_view label, const std::function<Rgb3(float)>& bar, float& value,
             bool& committed, float scale, std::string_view suffix) {
  // ImGui functions act on the current context, so this has to come before the first of them.
  ui.impl().make_current();
  // Leaves before PushID, so the id stack stays balanced.
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The bars of all rows are named "bar"; the label on the id stack tells them apart. The
  // two-pointer form is used because a string_view need not end in a null character.
  ImGui::PushID(label.data(), label.data() + label.size());
  const Pos2 o = ui::detail::from_im(ImGui::GetCursorScreenPos());
  const float mid = o.y + kRowHeight / 2.0f;
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y));
  layout::small_label(ui, label, mid, t.text);
  // The letters differ in width: the bars start together.
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, o.x + 12.0f) + spacing, mid - kBarHeight / 2.0f));
  // Keeps 60 free at the right for the gap and the 44-wide field. In a narrow panel the bar stops
  // shrinking at 60 and the row runs over the edge instead.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 60.0f, 60.0f);
  const ui::detail::SensedItem item =
      ui::detail::allocate({width, kBarHeight}, ui::detail::window_id("bar"), ui::detail::Sense::Click);
  const bool ended = ImGui::IsItemDeactivated();
  const Rect r = item.rect;
  // The release frame reads the pointer as well, as in tint_slider, so the committed value is
  // where the press ended. The lower bound on the width prevents a division by zero.
  if (item.held || ended) value = clamp01((ImGui::GetIO().MousePos.x - r.min.x) / std::max(r.width(), 1.0f));
  if (ended) committed = true;
  if (ui.widget_recording()) {
    WidgetRecord rec{Id{item.id}, WidgetRole::Other, "bar " + std::string(label), r,
                     WidgetState{item.enabled, item.hovered, item.held, false, false}};
    rec.value = value;
    rec.range = std::pair<double, double>(0.0, 1.0);
    ui.record_widget(std::move(rec));
  }
  if (item.visible) {
    ui::detail::WidgetPainter p(ui);
    const float w = r.width();
    // Each segment has the colour of its middle: the first of 24 is sampled at 0.5 / 24, about
    // 0.02, and the last at about 0.98. The extra 0.5 on the right edge overlaps the next segment
    // so that no seam shows.
    for (int i = 0; i < kBarSegments; ++i) {
      const float x0 = r.min.x + static_cast<float>(i) * w / kBarSegments;
      const float x1 = r.min.x + static_cast<float>(i + 1) * w / kBarSegments + 0.5f;
      p->rect_filled(Rect{{x0, r.min.y + 2.0f}, {x1, r.max.y - 2.0f}}, {},
                     painted(bar((static_cast<float>(i) + 0.5f) / kBarSegments)));
    }
    const float x = r.min.x + clamp01(value) * w;
    const std::array<Pos2, 3> marker{Pos2{x, r.max.y - 3.0f}, Pos2{x + 4.0f, r.max.y + 3.0f}, Pos2{x - 4.0f, r.max.y + 3.0f}};
    p->convex_polygon(marker, t.text, {});
  }
  layout::next_at(spacing, kRowHeight, mid);
  const std::string id = "color_" + std::string(label);
  NumField field;
  field.id = id;
  // Taken after the bar has been handled, so the number follows a drag in the same frame. The
  // rounding is for show: 0.5 on a scale of 255 reads 128, yet value stays 0.5 unless the field
  // reports a change.
  field.value = std::round(static_cast<double>(clamp01(value)) * scale);
  field.kind = NumKind::number(suffix, 0);
  field.min = 0.0;
  field.max = scale;
  field.width = kFieldWidth;
  // Two levels: the outer one says that something was reported, the inner one holds the number. A
  // report without a number leaves the channel as it was and commits nothing.
  if (const NumChange ch = field.show_or_clear(ui); ch && *ch) {
    value = static_cast<float>(std::clamp(**ch, 0.0, static_cast<double>(scale)) / scale);
    committed = true;
  }
  // Back to the row's left edge and a fixed height below its top, however far the field moved the
  // cursor.
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + kRowHeight));
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  ImGui::PopID();
}

void spectrum(CommandContext app, Context& ui, std::string_view target) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ui::detail::SensedItem item =
      ui::detail::allocate({width, kRampHeight}, ui::detail::window_id("color_ramp"), ui::detail::Sense::Click);
  const Rect r = item.rect;
  if (ui.widget_recording()) {
    ui.record_widget({Id{item.id}, WidgetRole::Other, "color_ramp", r,
                      WidgetState{item.enabled, item.hovered, item.held, false, false}});
  }
  if (item.visible) {
    ui::detail::WidgetPainter p(ui);
    const float w = r.width(), h = r.height();
    for (int i = 0; i < kRampRows; ++i) {
      // tt runs from 0 at the top to 2 at the bottom. In rows 0 to 3 saturation rises from 0.125
      // to 0.875 at full value; in rows 4 to 7 saturation is 1 and value falls from 0.875 to
      // 0.125. The ramp thus goes from near white through the pure hues to near black.
      const float tt = (static_cast<float>(i) + 0.5f) / 4.0f;
      const float s = std::min(tt, 1.0f), v = std::min(2.0f - tt, 1.0f);
      const float y0 = r.min.y + static_cast<float>(i) * h / kRampRows;
      const float y1 = r.min.y + static_cast<float>(i + 1) * h / kRampRows + 0.5f;
      for (int j = 0; j < kRampColumns; ++j) {
        const float x0 = r.min.x + static_cast<float>(j) * w / kRampColumns;
        const float x1 = r.min.x + static_cast<float>(j + 1) * w / kRampColumns + 0.5f;
        p->rect_filled(Rect{{x0, y0}, {x1, y1}}, {}, painted(hsv_to_rgb((static_cast<float>(j) + 0.5f) / kRampColumns, s, v)));
      }
    }
  }
  if (!item.clicked) return;
  const ImVec2 m = ImGui::GetIO().MousePos;
  // Uses the exact pointer position, not the cell's middle, so the colour sent can differ slightly
  // from the cell painted there. Half across and a quarter down gives hue 0.5, saturation 0.5 and
  // value 1, which is {0.5, 1, 1}, sent as 128, 255, 255. Positions past the edges are held to the
  // edge.
  const float x = std::max((m.x - r.min.x) / std::max(r.width(), 1.0f), 0.0f);
  const float y = std::max((m.y - r.min.y) / std::max(r.height(), 1.0f), 0.0f);
  const float tt = y > 1.0f ? 2.0f : 2.0f * y;
  send_color(app, rgb_json(hsv_to_rgb(std::min(x, 1.0f), std::min(tt, 1.0f), std::min(2.0f - tt, 1.0f))), target);
}

void color_panel(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const std::optional<ColorTarget> target = color_target(app);
  const DocState* state = app.session().active_doc();
  if (!target || state == nullptr) {
    message(ui, i18n::tr(lang, "Select an object or text to color its fill or stroke."), t);
    return;
  }
  // Held for the frame: the commands below put another document in the session's place.
  const DocPtr doc = state->document;
  // Copied before the header is drawn, since a click on a chip there changes stroke_front.
  Front front;
  front.stroke = app.ui_state.stroke_front;
  front.name = front.stroke ? target->stroke : target->fill;
  front.swatch = doc->swatch(front.name);
  front.tint = front.stroke ? target->stroke_tint : target->fill_tint;

  // Unlike a chip click, a newly chosen mode counts at once: the switch below already draws its
  // rows.
  const ColorMode mode = header_row(app, ui, *doc, *target, front, mode_of(ui, *doc), t);
  ui.memory().insert_temp(color_mode_key(), mode);
  // A chip clicked in the header takes effect from the next frame: the rest of this one draws what
  // it began with.
  ImGui::Dummy(ImVec2(0.0f, 4.0f));

  // Resolved at full tint, so the channel rows show and edit the swatch's base colour; the tint
  // has its own slider. Without a colour there are no channels to show, but the ramp stays so that
  // one can be chosen.
  const std::optional<Color> shown = swatch::resolve(doc->swatches, front.name, 1.0f);
  if (!shown) {
    message(ui, i18n::tr(lang, "[None] \u2014 choose a colour on the ramp."), t);
    spectrum(app, ui, front.target());
    return;
  }
  // Tint is offered for a listed, unlocked swatch; for a hidden, locked or missing one the row is
  // left out and the rest moves up.
  if (front.swatch != nullptr && !front.swatch->hidden && !front.swatch->locked) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const Pos2 o = ui::detail::from_im(ImGui::GetCursorScreenPos());
    const float mid = o.y + kRowHeight / 2.0f;
    layout::small_label(ui, "T", mid, t.text);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, o.x + 12.0f) + spacing, mid - kSliderHeight / 2.0f));
    // Percent goes in and comes out, while apply_swatch takes a fraction: a release at 40 applies
    // the same swatch with 0.4. The rows below still draw from the document held above.
    if (const std::optional<float> released = tint_slider(ui, std::round(front.tint * 100.0f), t)) {
      (void)apply_swatch(app, front.stroke, front.name, *released / 100.0f);
    }
    ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + kRowHeight));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
  }
  switch (mode) {
    case ColorMode::Cmyk: cmyk_rows(app, ui, *shown, front.target()); break;
    case ColorMode::Rgb: rgb_rows(app, ui, *shown, front.target()); break;
    case ColorMode::Lab: lab_readout(ui, *shown, t); break;
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  spectrum(app, ui, front.target());
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  add_to_swatches(app, ui, front);
}

}  // namespace qv::ui::panels::swatches
