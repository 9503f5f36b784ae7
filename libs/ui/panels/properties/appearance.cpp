// The Appearance section of the object layout and the swatch menu of its colour chips.
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"

namespace qv::ui::properties {

namespace {

// The hole colour handed to the stroke chips of both sections, so that object and text strokes
// look alike.
constexpr Color32 kStrokeHole = Color32::from_gray(0x14);
// The height shared by the rows, the corner button and the quick toggles. Offsets inside a row,
// such as the label's middle at 10.5, are worked out from it.
constexpr float kRow = 21.0f;

// Suggestions for the text weight field, not its limit: they end at 10 while the field is given a
// maximum of 100.
constexpr std::array<double, 10> kTextWeightPresets{0, 0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 10};
// The same for object strokes, ending at 100 where the field takes up to 800.
constexpr std::array<double, 19> kWeightPresets{0, 0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 100};

// The JSON names of the corner shapes in their stored order, and the menu's order with its labels.
constexpr std::array<std::string_view, 6> kCornerNames{"none", "rounded", "inverseRounded", "inset", "bevel", "fancy"};
struct CornerEntry {
  CornerShape shape;
  std::string_view label;
};
// The order differs from kCornerNames: "Fancy" is the second row here but the last name there. A
// chosen row must therefore be turned into a shape through this table, never by casting its index.
constexpr std::array<CornerEntry, 6> kCornerMenu{{{CornerShape::none, "None"},
                                                  {CornerShape::fancy, "Fancy"},
                                                  {CornerShape::bevel, "Bevel"},
                                                  {CornerShape::inset, "Inset"},
                                                  {CornerShape::inverseRounded, "Inverse Rounded"},
                                                  {CornerShape::rounded, "Rounded"}}};

// Uses the enumerator's value as the index, so kCornerNames has to follow the enumeration's order.
// A value outside the table gives "none" instead of reading past its end.
std::string_view corner_name(CornerShape s) {
  const auto i = static_cast<std::size_t>(s);
  return i < kCornerNames.size() ? kCornerNames[i] : kCornerNames[0];
}

// Builds the arguments of a command that changes one attribute, so the others are not restated.
// Unqualified calls in this file mean this function and not panels::object_of, which takes a list
// of members.
json::Value object_of(std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign(key, std::move(value));
  return json::Value(std::move(o));
}

// Shape and size are sent together, so a caller that changes one has to pass the present value of
// the other.
json::Value corner_args(CornerShape shape, double size) {
  json::Object o;
  o.insert_or_assign("shape", json::Value(corner_name(shape)));
  o.insert_or_assign("size", detail::number(size));
  return json::Value(std::move(o));
}

// A row of the section: the available width, 21 high, sensing nothing; its top-left corner.
Pos2 row(Context&) {
  // Reserves the whole row first; chips, icons and fields are then put on top of it at offsets
  // from its corner. The id 0 leaves the row without an identity of its own.
  const ui::detail::SensedItem r =
      ui::detail::allocate({std::max(ImGui::GetContentRegionAvail().x, 1.0f), kRow}, 0, ui::detail::Sense::Hover);
  // This corner is not reflected. Callers add their offsets from the left to it, and pass what
  // they paint through mirrored.
  return r.rect.min;
}

void place(Pos2 at) { detail::place(at); }
// What a row paints itself (its chips, icons and labels) at its place as laid out from the left,
// reflected under mirrored rows as the widgets placed beside it are.
Rect mirrored(Rect r) { return ui::detail::window_flip().rect(r); }
Pos2 mirrored(Pos2 p) { return ui::detail::window_flip().pos(p); }
// Goes with the reflected point: text kept left-aligned at a mirrored position would run out of
// the row instead of into it.
Align2 mirrored(Align2 a) { return ui::detail::window_flip().align(a); }
// Closes a row whose widgets moved the cursor through place, given the row's own origin. The Fill
// rows place no widgets this way and do without it.
void end_row(Pos2 o) { detail::end_block(o, kRow); }

// A stroke weight field of the rows, 69 wide with spin buttons: points to 3 decimals, 0 to `max`.
NumField weight_field(std::string_view id, std::optional<double> value, std::span<const double> presets, double max) {
  // Only fills in the description; nothing is drawn until the caller runs show_or_clear on it.
  NumField f;
  f.id = id;
  f.value = value;
  // A view, not a copy: the presets must outlive the field, as the constant tables above do.
  f.presets = presets;
  f.kind = NumKind::number(" pt", 3);
  f.min = 0.0;
  f.max = max;
  f.width = 69.0f;
  f.spin = true;
  return f;
}

// A chip widget over `rect` with its hover text and accessible name.
Response chip(Context& ui, Rect rect, std::string_view id, std::string_view label, const std::string& hover) {
  // Senses clicks over a rectangle the caller has already painted and mirrored, and takes no
  // layout space. The id has to be unique in the window; the response serves as the opener of the
  // swatch popup.
  const ui::detail::SensedItem s = ui::detail::sense_rect(rect, ui::detail::window_id(id), ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{s.id}, WidgetRole::Button, std::string(label), rect,
                      WidgetState{s.enabled, s.hovered, s.held, false, false}});
  }
  if (s.hovered) ui::detail::one_row_tooltip(ui, hover);
  return s.response();
}

// The glyph of a corner shape: the top-right corner of a frame, 8 points in size.
std::vector<Pos2> corner_glyph(CornerShape shape, Rect r) {
  // The outline runs from A at the left to the corner K and down to B, and the shape decides what
  // stands in for K. For a button 54 by 21 at the origin, A is (4, 4), K (27, 4) and B (27, 18),
  // which keeps clear of the 18-wide arrow part.
  const Pos2 a{r.min.x + 4.0f, r.min.y + 4.0f};
  const Pos2 k{r.max.x - 27.0f, r.min.y + 4.0f};
  const Pos2 b{r.max.x - 27.0f, r.max.y - 3.0f};
  std::vector<Pos2> pts{a};
  // Nine points 11.25 degrees apart (y grows downwards), from (K.x - 8, K.y) to (K.x, K.y + 8).
  const auto arc = [&](Pos2 centre, double from_deg, double step_deg) {
    // Both ends are included, so the arc meets the straight lines. With K at (27, 4), the rounded
    // corner has its centre at (19, 12) and runs from (19, 4) to (27, 12); the inverse one has the
    // same ends around K itself.
    for (int i = 0; i <= 8; ++i) {
      const double rad = (from_deg + step_deg * i) * std::numbers::pi / 180.0;
      pts.push_back({centre.x + 8.0f * static_cast<float>(std::cos(rad)), centre.y - 8.0f * static_cast<float>(std::sin(rad))});
    }
  };
  switch (shape) {
    case CornerShape::inset:
      // Steps inwards around a square notch: (19, 4), (19, 12), (27, 12) for K at (27, 4).
      pts.insert(pts.end(), {{k.x - 8.0f, k.y}, {k.x - 8.0f, k.y + 8.0f}, {k.x, k.y + 8.0f}});
      break;
    case CornerShape::bevel: pts.insert(pts.end(), {{k.x - 8.0f, k.y}, {k.x, k.y + 8.0f}}); break;
    case CornerShape::rounded:
    case CornerShape::fancy:
      // Centred at (K.x - 8, K.y + 8): from straight up (90°) clockwise to the right (0°).
      arc({k.x - 8.0f, k.y + 8.0f}, 90.0, -11.25);
      break;
    case CornerShape::inverseRounded:
      // Centred at K: from the left (180°) anticlockwise to straight down (270°), concave.
      arc(k, 180.0, 11.25);
      break;
    case CornerShape::none: pts.push_back(k); break;
  }
  pts.push_back(b);
  return pts;
}

// Paints a sample of the present corner with an arrow part beside it, then offers the shapes in a
// menu hung on the button. `info` is the summary read before, so the glyph does not follow a
// choice made in this call.
void corner_button(CommandContext app, Context& ui, const panels::SelInfo& info, const Tokens& t) {
  const Response button = detail::button_area(ui, "cornershape", "Corner Shape", 54.0f, kRow);
  // An empty id means there is no button to paint or to hang the menu on.
  if (button.id == Id{}) return;
  {
    ui::detail::WidgetPainter p(ui);
    const Rect r = button.rect;
    const float cy = (r.min.y + r.max.y) / 2.0f;
    // The sample's ground leaves out the last 18, which the arrow part fills: 36 of the button's
    // 54.
    p->rect_filled(Rect{r.min, {r.max.x - 18.0f, r.max.y}}, {}, detail::kSampleGround);
    const std::vector<Pos2> glyph = corner_glyph(info.corner_shape, r);
    p->polyline(glyph, false, {1.5f, Color32::black()});
    p->rect_filled(Rect{{r.max.x - 18.0f, r.min.y}, r.max}, {}, button.hovered ? t.hover : t.field);
    const float cx = r.max.x - 9.0f;
    // Two strokes meeting 2 below the middle make the downward chevron.
    p->line_segment({cx - 4.0f, cy - 2.0f}, {cx, cy + 2.0f}, {1.0f, t.icon});
    p->line_segment({cx, cy + 2.0f}, {cx + 4.0f, cy - 2.0f}, {1.0f, t.icon});
    p->rect_stroke(r, {}, {1.0f, t.control_border}, StrokeKind::Inside);
  }
  std::array<std::string_view, kCornerMenu.size()> labels{};
  // Found by shape, since the menu's order is its own; it stays empty if no row matches.
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < kCornerMenu.size(); ++i) {
    labels[i] = i18n::tr(app.ui_state.language, kCornerMenu[i].label);
    if (kCornerMenu[i].shape == info.corner_shape) current = i;
  }
  // `*chosen` is a row of kCornerMenu, as the labels were filled in that order.
  if (const auto chosen = detail::choice_menu(ui, button, labels, current, 140.0f)) {
    // A shape picked on corners of no size gets a size that shows.
    const double size = info.corner_size > 0.0 ? info.corner_size : 12.0;
    (void)app.run("object.cornerOptions", corner_args(kCornerMenu[*chosen].shape, size));
  }
}

}  // namespace

// Hangs the swatch popup on a chip and passes on the name of a clicked row. `on_pick` is called at
// most once, after the popup has been drawn, and an empty one is allowed.
void swatch_menu(Context& ui, std::string_view language, const Response& chip_response, const Document& doc,
                 std::string_view current, const std::function<void(const std::string&)>& on_pick) {
  if (auto name = panels::swatch_list_popup(ui, language, chip_response, doc, current)) {
    // Calling an empty std::function would throw.
    if (on_pick) on_pick(*name);
  }
}

// Draws the object rows from `info` and sends each edit as a command of its own. `info` is not
// read again in between, so a change sent by one row does not show in the rows below it during
// this call.
void appearance_section(CommandContext app, Context& ui, const panels::SelInfo& info) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  // Must come before the ImGui calls, which act on whichever context is current.
  ui.impl().make_current();
  // In a window that is collapsed or wholly clipped ImGui sets SkipItems, so there is nothing to
  // lay out.
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  // The snapshot stays alive for the call whatever the commands below install.
  const DocPtr doc = state->document;
  const std::string_view language = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  const auto tr = [&](std::string_view text) { return i18n::tr(language, text); };
  const Stroke border{1.0f, t.control_border};
  const auto gap = [](float g) { detail::advance(g); };

  // Fill.
  {
    const Pos2 o = row(ui);
    // The chip is 17 square with 2 above and below it in the 21-high row. It is mirrored once and
    // used for painting and sensing alike, so the click area cannot part from the picture.
    const Rect r = mirrored(Rect{{o.x + 4.0f, o.y + 2.0f}, {o.x + 21.0f, o.y + 19.0f}});
    {
      ui::detail::WidgetPainter p(ui);
      widgets::paint_chip(*p, r, widgets::swatch_colors(doc->swatches, info.fill, 1.0f));
      p->rect_stroke(r, {}, border, StrokeKind::Inside);
      ui::detail::paint_galley(*p, rtl::plain(ui, tr("Fill"), FontId{11.5f, FontFamily::proportional()}, t.text),
                               mirrored(Pos2{o.x + 34.0f, o.y + 10.5f}), mirrored(Align2::left_center()), t.text);
    }
    const Response c = chip(ui, r, "fillchip", "Fill swatch", panels::swatch_hover(language, false, info.fill));
    // The pick is only noted in the callback; the command runs once swatch_menu has returned and
    // no longer reads the document.
    std::optional<std::string> picked;
    swatch_menu(ui, app.ui_state.language, c, *doc, info.fill, [&](const std::string& name) { picked = name; });
    if (picked) (void)app.run("object.fill", object_of("swatch", json::Value(*picked)));
  }
  gap(4.0f);

  // Stroke.
  {
    const Pos2 o = row(ui);
    const Rect r = mirrored(Rect{{o.x + 4.0f, o.y + 2.0f}, {o.x + 21.0f, o.y + 19.0f}});
    {
      ui::detail::WidgetPainter p(ui);
      // Only the solid colour is passed for the ring; a swatch without one passes an empty value.
      widgets::paint_stroke_chip(*p, r, widgets::swatch_colors(doc->swatches, info.stroke, 1.0f).solid, kStrokeHole);
      p->rect_stroke(r, {}, border, StrokeKind::Inside);
    }
    const Response c = chip(ui, r, "strokechip", "Stroke swatch", panels::swatch_hover(language, true, info.stroke));
    std::optional<std::string> picked;
    swatch_menu(ui, app.ui_state.language, c, *doc, info.stroke, [&](const std::string& name) { picked = name; });
    if (picked) (void)app.run("object.stroke", object_of("swatch", json::Value(*picked)));
    // The columns of the rows: the link takes 34 to 90, the weight field 96 to 165, and the stroke
    // type starts at 171, with 6 between them.
    place({o.x + 34.0f, o.y});
    if (widgets::link_label(ui, tr("Stroke"), 56.0f).clicked) app.ui_state.open_panel = "stroke";
    place({o.x + 96.0f, o.y});
    // The outer test asks whether the field changed, the inner one whether it holds a number.
    // Clearing the field thus sends nothing.
    if (const NumChange ch = weight_field("sw", info.stroke_weight, kWeightPresets, 800.0).show_or_clear(ui); ch && *ch) {
      (void)app.run("object.stroke", object_of("weight", detail::number(**ch)));
    }
    place({o.x + 171.0f, o.y});
    stroke_type_dropdown(app, ui, info.stroke_type);
    // Takes the row's origin because the placed widgets have moved the cursor away from it.
    end_row(o);
  }
  gap(4.0f);

  // Corner.
  {
    const Pos2 o = row(ui);
    {
      ui::detail::WidgetPainter p(ui);
      // The icon is only painted, so unlike the chips above it senses no clicks.
      icons::paint(*p, mirrored(Rect{{o.x + 3.0f, o.y + 1.0f}, {o.x + 22.0f, o.y + 20.0f}}), "corner", t.link);
    }
    place({o.x + 34.0f, o.y});
    if (widgets::link_label(ui, tr("Corner"), 56.0f).clicked) app.ui_state.dialog = Dialog::new_("frameSize", json::Object());
    place({o.x + 96.0f, o.y});
    NumField size;
    size.id = "corner";
    size.value = info.corner_size;
    size.kind = NumKind::length(Unit::points);
    size.min = 0.0;
    size.max = 1000.0;
    size.width = 69.0f;
    size.spin = true;
    // As with the weight, a cleared field is ignored. A typed size is sent with the present shape,
    // so bevelled corners stay bevelled.
    if (const NumChange ch = size.show_or_clear(ui); ch && *ch) {
      // Typing a size on square corners rounds them.
      const CornerShape shape = info.corner_shape == CornerShape::none ? CornerShape::rounded : info.corner_shape;
      (void)app.run("object.cornerOptions", corner_args(shape, **ch));
    }
    place({o.x + 171.0f, o.y});
    // Stands in the column of the stroke type above, from 171 to 225.
    corner_button(app, ui, info, t);
    end_row(o);
  }
  gap(4.0f);

  // Opacity.
  {
    const Pos2 o = row(ui);
    {
      ui::detail::WidgetPainter p(ui);
      icons::paint(*p, mirrored(Rect{{o.x + 3.0f, o.y + 1.0f}, {o.x + 22.0f, o.y + 20.0f}}), "opacity", t.icon);
    }
    place({o.x + 34.0f, o.y});
    if (widgets::link_label(ui, tr("Opacity"), 56.0f).clicked) app.ui_state.open_panel = "effects";
    place({o.x + 96.0f, o.y});
    NumField opacity;
    opacity.id = "opacity";
    // The document keeps a fraction and the field shows whole percent: 0.125 is 12.5 percent and
    // shows as 13. Showing it changes nothing; only an edit writes back, when 13 is sent as 0.13.
    opacity.value = std::round(info.opacity * 100.0);  // halves away from zero
    opacity.kind = NumKind::number("%", 0);
    opacity.min = 0.0;
    opacity.max = 100.0;
    opacity.width = 51.0f;
    if (const NumChange ch = opacity.show_or_clear(ui); ch && *ch) {
      (void)app.run("object.opacity", object_of("opacity", detail::number(**ch / 100.0)));
    }
    // Starts where the 51-wide field ends (96 + 51 = 147) and ends at 165, in line with the weight
    // and corner fields above.
    const Rect more = mirrored(Rect{{o.x + 147.0f, o.y}, {o.x + 165.0f, o.y + kRow}});
    // Sensed before it is painted, so that the hover fill belongs to this frame.
    const ui::detail::SensedItem s = ui::detail::sense_rect(more, ui::detail::window_id("opmore"), ui::detail::Sense::Click);
    if (ui.widget_recording()) {
      ui.record_widget({Id{s.id}, WidgetRole::Button, "Opacity more", more, WidgetState{s.enabled, s.hovered, s.held, false, false}});
    }
    {
      ui::detail::WidgetPainter p(ui);
      p->rect_filled(more, {}, s.hovered ? t.hover : t.field);
      p->rect_stroke(more, {}, border, StrokeKind::Inside);
      icons::paint(*p, more.shrink(4.0f), "chevron-right", t.icon);
    }
    // Opens the same panel as the "Opacity" link.
    if (s.clicked) app.ui_state.open_panel = "effects";
    end_row(o);
  }
  gap(6.0f);

  // Quick toggles.
  const std::string fitting(tr("Frame Fitting"));
  const std::string shadow(tr("Effects: Drop Shadow"));
  if (widgets::icon_toggle_sized(ui, "frame-dashed", false, fitting, 23.0f, kRow).clicked) app.ui_state.open_panel = "textWrap";
  ImGui::SameLine(0.0f, 10.0f);
  // The toggle shows the state in `info`, and a click sends the opposite as an explicit value:
  // with the shadow on, {"on": false}.
  if (widgets::icon_toggle_sized(ui, "fx", info.drop_shadow, shadow, 23.0f, kRow).clicked) {
    (void)app.run("object.dropShadow", object_of("on", json::Value(!info.drop_shadow)));
  }
}

// The text counterpart of appearance_section. Its values come from the engine's attributes for the
// text selection instead of SelInfo, and its edits go out through detail::send_char.
void text_appearance_section(CommandContext app, Context& ui) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  // When the query fails, the section is left out altogether rather than drawn with made-up
  // values.
  if (!attrs) return;
  // Shares ownership of the document, so the swatches read below stay alive after an edit has been
  // sent.
  const DocPtr doc = state->document;
  // Points into `attrs`, which therefore has to live to the end of the function.
  const json::Value* chars = panels::char_attrs(*attrs);
  const Tokens t = Tokens::get_or_dark(ui);
  const Stroke border{1.0f, t.control_border};
  // An attribute missing from the answer, or not a string, is treated as the swatch "[None]".
  const auto swatch_of = [&](std::string_view key) { return std::string(detail::str(chars, key).value_or("[None]")); };

  // Fill: the chip with a "T" that stays readable on it.
  {
    const std::string name = swatch_of("fill");
    const Pos2 o = row(ui);
    const Rect r = mirrored(Rect{{o.x + 4.0f, o.y + 2.0f}, {o.x + 21.0f, o.y + 19.0f}});
    {
      ui::detail::WidgetPainter p(ui);
      const ChipColors colours = widgets::swatch_colors(doc->swatches, name, 1.0f);
      widgets::paint_chip(*p, r, colours);
      p->rect_stroke(r, {}, border, StrokeKind::Inside);
      const std::optional<Color32> c = colours.solid;
      // 381 is three times 127, so the ink is white when the channels average less than that. A
      // chip of (214, 64, 52) sums to 330 and gets a white "T", one of (200, 200, 200) sums to 600
      // and gets a black one. No solid colour counts as dark.
      const bool dark = !c || int(c->r) + int(c->g) + int(c->b) < 381;
      const Color32 ink = dark ? Color32::white() : Color32::black();
      // Centred in the chip, so it needs no mirroring beyond that of `r`.
      ui::detail::paint_galley(*p, rtl::plain(ui, "T", theme::semibold(12.0f), ink), r.center(), Align2::center_center(), ink);
      ui::detail::paint_galley(*p, rtl::plain(ui, i18n::tr(app.ui_state.language, "Fill"), FontId{11.5f, FontFamily::proportional()}, t.text),
                               mirrored(Pos2{o.x + 34.0f, o.y + 10.5f}), mirrored(Align2::left_center()), t.text);
    }
    // The ids differ from those of the object chips, so the two sections' popups cannot be
    // confused within one window.
    const Response c = chip(ui, r, "tchip0", "Text fill swatch", panels::swatch_hover(app.ui_state.language, false, name));
    std::optional<std::string> picked;
    swatch_menu(ui, app.ui_state.language, c, *doc, name, [&](const std::string& n) { picked = n; });
    if (picked) detail::send_char(app, "fill", json::Value(*picked));
  }
  detail::advance(4.0f);

  // Stroke: the ring chip, the link to the Stroke panel and the weight.
  {
    const std::string name = swatch_of("stroke");
    const Pos2 o = row(ui);
    const Rect r = mirrored(Rect{{o.x + 4.0f, o.y + 2.0f}, {o.x + 21.0f, o.y + 19.0f}});
    {
      ui::detail::WidgetPainter p(ui);
      widgets::paint_stroke_chip(*p, r, widgets::swatch_colors(doc->swatches, name, 1.0f).solid, kStrokeHole);
      p->rect_stroke(r, {}, border, StrokeKind::Inside);
    }
    const Response c = chip(ui, r, "tchip1", "Text stroke swatch", panels::swatch_hover(app.ui_state.language, true, name));
    std::optional<std::string> picked;
    swatch_menu(ui, app.ui_state.language, c, *doc, name, [&](const std::string& n) { picked = n; });
    if (picked) detail::send_char(app, "stroke", json::Value(*picked));
    place({o.x + 34.0f, o.y});
    if (widgets::link_label(ui, i18n::tr(app.ui_state.language, "Stroke"), 56.0f).clicked) app.ui_state.open_panel = "stroke";
    place({o.x + 96.0f, o.y});
    // Without a "strokeWeight" number in the answer the field is given no value. It stands at the
    // same offset as the object's weight field.
    const NumField weight = weight_field("tsw", detail::num(chars, "strokeWeight"), kTextWeightPresets, 100.0);
    // Sends the number typed; clearing the field leaves the text's weight alone.
    if (const NumChange ch = weight.show_or_clear(ui); ch && *ch) detail::send_char(app, "strokeWeight", detail::number(**ch));
    end_row(o);
  }
  detail::advance(4.0f);
}

}  // namespace qv::ui::properties
