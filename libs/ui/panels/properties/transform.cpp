// The Transform section of the object layout and the reference-point chooser it shares with the
// control bar.
#include <array>
#include <cfloat>
#include <cmath>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"
#include "ui/panels/properties/sections.hpp"

namespace qv::ui::properties {

namespace {

// Draws the position and size fields, then the rotation, scale and shear fields, at fixed offsets
// inside two reserved blocks, with a row of rotate and flip buttons under them. Each block gathers
// the fields changed in this frame into one JSON object and sends it as a single "transform.set".
// transform_section reads the reference point once at its start, so both blocks name the same one
// in "ref". It asks "transform.info" between the two blocks and hands the answer to angle_row. The
// link between width and height is a temporary flag stored under this key.
constexpr std::string_view kConstrain = "constrain_wh";

// A length field of the Transform section at (x, y): 54 × 21, no presets, no spin buttons, no limits.
NumChange transform_field(Context& ui, Pos2 at, std::string_view id, std::optional<double> value, NumKind kind) {
  NumField f;
  f.id = id;
  f.value = value;
  f.kind = kind;
  f.width = 54.0f;
  ImGui::SetCursorScreenPos(ui::detail::im(at));
  return f.show_or_clear(ui);
}

// Writes the key only when both levels of the change hold a value. An untouched field, or one
// whose inner level is empty, leaves the object as it was, which is how the callers can tell that
// there is nothing to send.
void put_change(json::Object& args, std::string_view key, const NumChange& change) {
  if (change && *change) args.insert_or_assign(key, detail::number(**change));
}

// Four icon and field pairs in two columns and two rows. An empty `info`, or a key it lacks, gives
// an empty field rather than a 0 that would read as a real angle or scale.
void angle_row(CommandContext app, Context& ui, const std::optional<json::Value>& info, std::uint8_t ref) {
  struct Entry {
    std::string_view id, icon, tooltip, key;
  };
  static constexpr std::array<Entry, 4> kEntries{
      {{"p_rot", "tool-rotate", i18n::mark("Rotation Angle"), "rotation"},
       {"p_sx", "tool-scale", i18n::mark("Scale X Percentage"), "scaleX"},
       {"p_shear", "tool-shear", i18n::mark("Shear X Angle"), "shear"},
       {"p_sy", "tool-scale", i18n::mark("Scale Y Percentage"), "scaleY"}}};
  const Tokens t = Tokens::get_or_dark(ui);
  // Reserves the whole block in one go; the icons and fields are then placed by absolute position
  // from its corner, not by the layout cursor.
  const ui::detail::SensedItem block =
      ui::detail::allocate({std::max(ImGui::GetContentRegionAvail().x, 1.0f), 46.0f}, 0, ui::detail::Sense::Hover);
  const Pos2 o = block.rect.min;
  json::Object args;
  for (std::size_t k = 0; k < kEntries.size(); ++k) {
    const Entry& e = kEntries[k];
    // k / 2 picks the row and k % 2 the column. For k = 3 the top is o.y + 25, the icon spans o.x
    // + 120 to o.x + 137 and the field starts at o.x + 139.
    const float top = o.y + 25.0f * static_cast<float>(k / 2);
    const float off = k % 2 == 0 ? 40.0f : 120.0f;
    const Rect icon{{o.x + off, top + 2.0f}, {o.x + off + 17.0f, top + 19.0f}};
    {
      ui::detail::WidgetPainter p(ui);
      icons::paint(*p, icon, e.icon, t.icon);
    }
    const ui::detail::SensedItem hover = ui::detail::sense_rect(icon, ui::detail::window_id(e.id), ui::detail::Sense::Hover);
    if (hover.hovered) ui::detail::one_row_tooltip(ui, i18n::tr(app.ui_state.language, e.tooltip));
    std::optional<double> value;
    if (info) {
      if (const json::Value* v = info->find(e.key)) value = v->as_f64();
    }
    const std::string_view suffix = e.key == "rotation" || e.key == "shear" ? "°" : "%";
    put_change(args, e.key, transform_field(ui, {o.x + off + 19.0f, top}, e.id, value, NumKind::number(suffix, 1)));
  }
  // The fields have moved the cursor, so it is put back at the block's lower edge. The empty item
  // makes the toolkit take that position into the window's content size, which a bare cursor move
  // does not.
  ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x, o.y + 46.0f}));
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  if (!args.empty()) {
    // Added after the emptiness test: put in earlier, "ref" alone would make the object non-empty
    // and send a command every frame.
    args.insert_or_assign("ref", json::Value(static_cast<std::uint64_t>(ref)));
    (void)app.run("transform.set", json::Value(std::move(args)));
  }
}

}  // namespace

// Returns whether a marker was clicked and its index, 0 to 8, counted row by row from the top
// left. The index is also 0 when nothing was clicked, so callers must test the first member before
// using the second.
std::pair<bool, std::uint8_t> ref_point_proxy(Context& ui, Rect rect, std::uint8_t current) {
  ui.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ui);
  const float cell = rect.width() / 3.0f;
  // The centre of cell i. In a rectangle 26 wide a cell is about 8.67, so i = 5 (column 2, row 1)
  // lies about 21.67 across and 13 down.
  const auto centre = [&](int i) {
    return Pos2{rect.min.x + static_cast<float>(i % 3) * cell + cell / 2.0f,
                rect.min.y + static_cast<float>(i / 3) * cell + cell / 2.0f};
  };
  std::pair<bool, std::uint8_t> out{false, 0};
  const ImGuiID base = ui::detail::window_id("refpt");
  ui::detail::WidgetPainter p(ui);
  for (int i = 0; i < 9; ++i) {
    const Pos2 c = centre(i);
    const Rect marker = Rect::from_center_size(c, {6.0f, 6.0f});
    // The click area is a little larger than the drawn marker, and cut to the clip rectangle so
    // that a part scrolled out of view takes no clicks.
    const Rect area = marker.expand(1.5f).intersect(p->clip_rect());
    const ui::detail::SensedItem s = ui::detail::sense_rect(area, ui::detail::child_id(base, i), ui::detail::Sense::Click);
    if (ui.widget_recording()) {
      ui.record_widget({Id{s.id}, WidgetRole::Button, "Reference point " + std::to_string(i), area,
                        WidgetState{s.enabled, s.hovered, s.held, i == current, false}});
    }
    if (i == current) {
      p->rect_filled(Rect::from_center_size(c, {7.0f, 7.0f}), {}, Color32::white());
    } else {
      p->rect_stroke(marker, {}, {1.0f, s.hovered ? t.text_strong : t.icon}, StrokeKind::Inside);
    }
    if (s.clicked) out = {true, static_cast<std::uint8_t>(i)};
  }
  // The twelve joins, from marker edge to marker edge.
  for (int i = 0; i < 9; ++i) {
    const Pos2 c = centre(i);
    // Each marker joins only to its right and lower neighbours, so no line is drawn twice: two per
    // row and two per column, six each way. The 3.0 is half the marker's side.
    if (i % 3 < 2) {
      const Pos2 n = centre(i + 1);
      p->line_segment({c.x + 3.0f, c.y}, {n.x - 3.0f, n.y}, {1.0f, t.icon});
    }
    if (i / 3 < 2) {
      const Pos2 n = centre(i + 3);
      p->line_segment({c.x, c.y + 3.0f}, {n.x, n.y - 3.0f}, {1.0f, t.icon});
    }
  }
  return out;
}

// Draws nothing while the window skips its items or no document is active. `info.bounds` holds
// left, top, right and bottom in that order.
void transform_section(CommandContext app, Context& ui, const panels::SelInfo& info) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  const Unit unit = state->document->settings.horizontal_units;
  const std::string_view language = app.ui_state.language;
  // ui.json may hold any byte: past 8 the row and column would lie outside the selection.
  const std::uint8_t ref = ref_point(app.ui_state.ref_point);

  // Position row.
  const ui::detail::SensedItem block =
      ui::detail::allocate({std::max(ImGui::GetContentRegionAvail().x, 1.0f), 46.0f}, 0, ui::detail::Sense::Hover);
  const Pos2 o = block.rect.min;
  const auto [clicked, point] = ref_point_proxy(ui, Rect{{o.x + 5.0f, o.y + 10.0f}, {o.x + 31.0f, o.y + 36.0f}}, ref);
  if (clicked) app.ui_state.ref_point = point;  // shows from the next frame; this frame sends the old one
  const bool constrain = temp_bool(ui, kConstrain).value_or(false);
  const auto [x0, y0, x1, y1] = info.bounds;
  const double w = x1 - x0, h = y1 - y0;
  // The column and row count half sizes from the top-left corner. With ref = 5 they are 2 and 1,
  // so bounds from x 10 to 30 show X as 10 + 2 × 0.5 × 20 = 30, the right edge, and Y as the
  // middle.
  const double col = ref % 3, row = ref / 3;
  json::Object pos;
  for (int i = 0; i < 2; ++i) {
    const float top = o.y + 25.0f * static_cast<float>(i);
    const double position = i == 0 ? x0 + col * 0.5 * w : y0 + row * 0.5 * h;
    const double size = i == 0 ? w : h, other = i == 0 ? h : w;
    ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x + 40.0f, top}));
    widgets::caption_w(ui, i18n::tr(language, i == 0 ? "X:" : "Y:"), 18.0f);
    put_change(pos, i == 0 ? "x" : "y",
               transform_field(ui, {o.x + 59.0f, top}, i == 0 ? "x" : "y", position, NumKind::length(unit)));
    ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x + 120.0f, top}));
    widgets::caption_w(ui, i18n::tr(language, i == 0 ? "W:" : "H:"), 19.0f);
    const std::string_view key = i == 0 ? "width" : "height";
    const NumChange changed = transform_field(ui, {o.x + 140.0f, top}, key, size, NumKind::length(unit));
    put_change(pos, key, changed);
    // Scales the other side by the same factor: a 100 by 50 selection given the width 150 also
    // sends the height 150 / 100 × 50 = 75. The test for a positive size keeps a flat selection
    // from dividing by zero; only the typed side is sent then.
    if (changed && *changed && constrain && size > 0.0) {
      pos.insert_or_assign(i == 0 ? "height" : "width", detail::number(**changed / size * other));
    }
  }
  ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x + 200.0f, o.y + 12.0f}));
  if (widgets::icon_toggle_sized(ui, constrain ? "link" : "link-broken", constrain,
                                 i18n::tr(language, "Constrain proportions for width and height"), 22.0f,
                                 21.0f)
          .clicked) {
    // `constrain` was read before the fields were drawn, so a click here changes how edits behave
    // from the next frame on.
    set_temp_bool(ui, kConstrain, !constrain);
  }
  ImGui::SetCursorScreenPos(ui::detail::im(Pos2{o.x, o.y + 46.0f}));
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  if (!pos.empty()) {
    pos.insert_or_assign("ref", json::Value(static_cast<std::uint64_t>(ref)));
    (void)app.run("transform.set", json::Value(std::move(pos)));
  }

  // The rotation, scale and shear of the first item; a failed query shows empty fields.
  std::optional<json::Value> angles;
  // Only an answer that is an object is kept, since angle_row looks its keys up by name.
  if (auto answer = app.session().execute("transform.info", json::Value(json::Object())); answer && answer->if_object()) {
    angles = std::move(*answer);
  }
  detail::advance(4.0f);
  angle_row(app, ui, angles, ref);
  detail::advance(2.0f);

  // Rotate and flip.
  struct Button {
    std::string_view icon, tooltip, command, key;
    json::Value value;
  };
  // Each entry is a whole command: its id and the one argument it takes. A positive angle turns
  // counterclockwise, hence -90 for the clockwise button.
  const Button buttons[] = {
      {"rotate-cw", i18n::mark("Rotate 90° Clockwise"), "transform.rotate", "angle", json::Value(-90)},
      {"rotate-ccw", i18n::mark("Rotate 90° Counterclockwise"), "transform.rotate", "angle", json::Value(90)},
      {"flip-h", i18n::mark("Flip Horizontal"), "transform.flip", "axis", json::Value("horizontal")},
      {"flip-v", i18n::mark("Flip Vertical"), "transform.flip", "axis", json::Value("vertical")}};
  // Indented by 36, 10 between the buttons.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(start.x + 36.0f, start.y));
  bool first = true;
  for (const Button& b : buttons) {
    // The indent is set for the first button alone; the others follow on its line.
    if (!first) ImGui::SameLine(0.0f, 10.0f);
    first = false;
    if (widgets::icon_toggle_sized(ui, b.icon, false, i18n::tr(language, b.tooltip), 23.0f, 21.0f).clicked) {
      json::Object args;
      args.insert_or_assign(b.key, b.value);
      (void)app.run(b.command, json::Value(std::move(args)));
    }
  }
  if (widgets::more_options(ui, language).clicked) app.ui_state.open_panel = "info";
}

}  // namespace qv::ui::properties
