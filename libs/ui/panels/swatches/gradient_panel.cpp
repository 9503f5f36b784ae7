// The Gradient panel's rows, stop ramp and stop colour button, on the toolkit's item calls
// (imgui_internal.h) and its colour editor.
#include "ui/panels/swatches/gradient_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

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
#include "ui/panels/panels.hpp"
#include "ui/panels/swatches/detail/row_layout.hpp"

namespace qv::ui::panels::swatches {

namespace {

constexpr float kStopRampWidth = 240.0f;
constexpr float kStopRampHeight = 34.0f;
constexpr float kStopBarInset = 6.0f;
constexpr float kStopBarHeight = 18.0f;
constexpr int kStopBarSegments = 64;
// How near a marker the pointer must be to take its stop, and how far below the ramp a dragged stop
// comes off.
constexpr float kStopReach = 7.0f;
constexpr float kStopRemoveDrop = 16.0f;
constexpr float kGradientRowHeight = 21.0f;

// The first selected item, remembered with the document version it was found in: a version never
// changes, so the same version and id give the same item, and a frame walks the document's items only
// after an edit or a new selection.
struct FirstItemMemo {
  std::weak_ptr<const Document> document;
  ItemId id;
  const Item* item = nullptr;
};

const Item* first_selected(Context& ui, const DocPtr& doc, ItemId id) {
  const Id key = Id::from_name("gradient_panel_item");
  if (const FirstItemMemo* memo = ui.memory().get_temp_mut<FirstItemMemo>(key);
      memo != nullptr && memo->id == id && memo->document.lock() == doc) {
    return memo->item;
  }
  const Item* item = doc->item(id);
  ui.memory().insert_temp(key, FirstItemMemo{doc, id, item});
  return item;
}

void send_gradient(CommandContext app, json::Value params) { (void)app.run("object.gradient", std::move(params)); }

void send_stops(CommandContext app, json::Array stops) {
  send_gradient(app, object_of({{"stops", json::Value(std::move(stops))}}));
}

// The stops as JSON with one member of one stop replaced.
json::Array stops_with(std::span<const GradientStop> stops, std::size_t index, std::string_view key,
                       json::Value value) {
  json::Array out = stops_json(stops);
  if (index < out.size()) {
    if (json::Object* o = out[index].if_object()) o->insert_or_assign(key, std::move(value));
  }
  return out;
}

// The angle the field shows: of the gradient vector when the fill has one (a vector to larger x is 0,
// one whose end has the smaller y 90), else the fill's angle, else 0.
double shown_angle(const Fill& fill) {
  if (const std::optional<GradientLine>& v = fill.gradient_vector) {
    return std::atan2(v->y0 - v->y1, v->x1 - v->x0) * 180.0 / std::numbers::pi;
  }
  return fill.gradient_angle.value_or(0.0);
}

// A label then a gap, on a row centred on `mid`.
void row_label(Context& ui, std::string_view text, float mid, const Tokens& t) {
  layout::small_label(ui, text, mid, t.text);
  layout::next_at(ImGui::GetStyle().ItemSpacing.x, kGradientRowHeight, mid);
}

// Where the pointer is on the bar, 0 to 1.
float bar_position(float x, float left, float width) { return std::clamp((x - left) / std::max(width, 1.0f), 0.0f, 1.0f); }

// The stop whose marker is nearest to x, among those nearer than kStopReach; the earlier on a tie.
std::optional<std::size_t> stop_near(std::span<const float> marker_x, float x) {
  std::optional<std::size_t> best;
  float best_d = kStopReach;
  for (std::size_t i = 0; i < marker_x.size(); ++i) {
    const float d = std::fabs(marker_x[i] - x);
    if (d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// The ramp: the bar with the gradient, the markers below it, the pointer on both. Reads and writes the
// selected stop and the drag.
void stop_ramp(CommandContext app, Context& ui, const Gradient& g, std::size_t& selected, const Tokens& t) {
  const float width = std::min(std::max(ImGui::GetContentRegionAvail().x, 1.0f), kStopRampWidth);
  const ui::detail::SensedItem item =
      ui::detail::allocate({width, kStopRampHeight}, ui::detail::window_id("grad_ramp"), ui::detail::Sense::Click);
  const Rect r = item.rect;
  const float left = r.min.x + kStopBarInset;
  const float bar_w = width - 2.0f * kStopBarInset;
  const float top = r.min.y;
  const ImGuiIO& io = ImGui::GetIO();
  std::optional<GradientDrag> drag = ui.memory().get_temp<GradientDrag>(gradient_drag_key());
  const std::size_t count = g.stops.size();

  std::vector<float> marker_x(count);
  for (std::size_t i = 0; i < count; ++i) marker_x[i] = left + g.stops[i].offset * bar_w;

  // 1. A drag starts where the press was, on a stop's marker.
  const bool dragged_far = io.MouseDragMaxDistanceSqr[0] >= io.MouseDragThreshold * io.MouseDragThreshold;
  if (!drag && item.held && dragged_far) {
    if (const std::optional<std::size_t> near = stop_near(marker_x, io.MouseClickedPos[0].x)) {
      selected = *near;
      drag = GradientDrag{*near, g.stops[*near].offset, false};
    }
  }
  // 2. The drag follows the pointer; far enough below the ramp the stop comes off, while three or
  // more are left to take it from.
  if (drag && item.held) {
    drag->location = bar_position(io.MousePos.x, left, bar_w);
    drag->remove = io.MousePos.y > r.max.y + kStopRemoveDrop && count >= 3;
  }
  // 3. Its end sends the stops: without the dragged one, or with it where it was let go.
  bool ended = false;
  if (drag && !item.held) {
    ended = true;
    if (drag->stop < count) {
      if (drag->remove) {
        json::Array stops = stops_json(g.stops);
        stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(drag->stop));
        selected = 0;
        send_stops(app, std::move(stops));
      } else {
        send_stops(app, stops_with(g.stops, drag->stop, "location",
                                   json::Value(static_cast<double>(drag->location) * 100.0)));
      }
    }
    drag.reset();
  }
  // 4. A click selects the stop under it, or adds one below the bar.
  if (item.clicked && !ended && !dragged_far) {
    if (const std::optional<std::size_t> near = stop_near(marker_x, io.MousePos.x)) {
      selected = *near;
    } else if (io.MousePos.y >= top + kStopBarHeight) {
      const float at = bar_position(io.MousePos.x, left, bar_w);
      const ColorSample s = g.sample(at);
      json::Array stops = stops_json(g.stops);
      stops.push_back(object_of({{"location", json::Value(static_cast<double>(at) * 100.0)},
                                 {"color", json::Value(s.color.to_hex())},
                                 {"opacity", json::Value(static_cast<double>(s.opacity) * 100.0)},
                                 {"midpoint", json::Value(50)}}));
      selected = static_cast<std::size_t>(
          std::ranges::count_if(g.stops, [&](const GradientStop& stop) { return stop.offset <= at; }));
      send_stops(app, std::move(stops));
    }
  }

  if (ui.widget_recording()) {
    WidgetRecord rec{Id{item.id}, WidgetRole::Other, "grad_ramp", r,
                     WidgetState{item.enabled, item.hovered, item.held, false, false}};
    if (drag) rec.value = drag->location;
    ui.record_widget(std::move(rec));
  }
  if (item.visible) {
    ui::detail::WidgetPainter p(ui);
    const Rect bar{{left, top}, {left + bar_w, top + kStopBarHeight}};
    for (int i = 0; i < kStopBarSegments; ++i) {
      const ColorSample s = g.sample((static_cast<float>(i) + 0.5f) / kStopBarSegments);
      const Color32 c = widgets::display_color(s.color);
      const auto alpha = static_cast<std::uint8_t>(std::lround(std::clamp(s.opacity, 0.0f, 1.0f) * 255.0f));
      const float x0 = left + static_cast<float>(i) * bar_w / kStopBarSegments;
      const float x1 = left + static_cast<float>(i + 1) * bar_w / kStopBarSegments + 0.5f;
      p->rect_filled(Rect{{x0, bar.min.y}, {x1, bar.max.y}}, {}, Color32::from_rgba_unmultiplied(c.r, c.g, c.b, alpha));
    }
    p->rect_stroke(bar, {}, Stroke{1.0f, t.control_border});
    for (std::size_t i = 0; i < count; ++i) {
      float x = marker_x[i];
      if (drag && drag->stop == i) {
        if (drag->remove) continue;
        x = left + drag->location * bar_w;
      }
      const std::array<Pos2, 5> marker{Pos2{x, top + 20.0f}, Pos2{x + 6.0f, top + 27.0f}, Pos2{x + 6.0f, top + 33.0f},
                                       Pos2{x - 6.0f, top + 33.0f}, Pos2{x - 6.0f, top + 27.0f}};
      const bool current = i == selected;
      p->convex_polygon(marker, widgets::display_color(g.stops[i].color),
                        current ? Stroke{2.0f, t.link} : Stroke{1.0f, t.text_muted});
    }
  }

  ui.memory().insert_temp(gradient_selection_key(), selected);
  if (drag) {
    ui.memory().insert_temp(gradient_drag_key(), *drag);
  } else {
    ui.memory().remove_temp<GradientDrag>(gradient_drag_key());
  }
}

// The selected stop's colour: the toolkit's colour button and picker; every change sends the stops.
void stop_color_row(CommandContext app, Context& ui, const Gradient& g, std::size_t selected, const Tokens& t) {
  const Pos2 o = ui::detail::from_im(ImGui::GetCursorScreenPos());
  const float mid = o.y + kGradientRowHeight / 2.0f;
  row_label(ui, i18n::tr(app.ui_state.language, "Stop Color:"), mid, t);
  const Rgb3 rgb = g.stops[selected].color.to_rgb();
  float edit[3] = {std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f), std::clamp(rgb[2], 0.0f, 1.0f)};
  const bool changed = ImGui::ColorEdit3("##stop_color", edit, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel);
  if (ui.widget_recording()) {
    ui.record_widget({Id{GImGui->LastItemData.ID}, WidgetRole::Button, "stop_color",
                      Rect{ui::detail::from_im(GImGui->LastItemData.Rect.Min), ui::detail::from_im(GImGui->LastItemData.Rect.Max)},
                      WidgetState{true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, false}});
  }
  if (changed) {
    send_stops(app, stops_with(g.stops, selected, "color", json::Value(Color::rgb(edit[0], edit[1], edit[2]).to_hex())));
  }
}

}  // namespace

Id gradient_selection_key() { return Id::from_name("grad_sel"); }
Id gradient_drag_key() { return Id::from_name("grad_drag"); }

json::Array stops_json(std::span<const GradientStop> stops) {
  json::Array out;
  out.reserve(stops.size());
  for (const GradientStop& s : stops) {
    out.push_back(object_of({{"location", json::Value(static_cast<double>(s.offset) * 100.0)},
                             {"color", json::Value(s.color.to_hex())},
                             {"opacity", json::Value(static_cast<double>(s.opacity) * 100.0)},
                             {"midpoint", json::Value(static_cast<double>(s.midpoint) * 100.0)}}));
  }
  return out;
}

void gradient_panel(CommandContext app, Context& ui) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  // Held for the frame: the commands below put another document in the session's place.
  const DocPtr doc = state->document;
  const auto muted = [&](std::string_view text) {
    (void)rtl::label(ui, LayoutJob::simple(std::string(text), FontId{11.0f, FontFamily::proportional()}, t.text_muted,
                                           std::max(ImGui::GetContentRegionAvail().x, 1.0f)));
  };
  const Item* item = state->selection.items.empty() ? nullptr : first_selected(ui, doc, state->selection.items.front());
  if (item == nullptr) {
    muted(i18n::tr(lang, "Select an object to give its fill a gradient."));
    return;
  }
  const Swatch* named = doc->swatch(item->fill.swatch);
  const auto* held = named != nullptr ? named->value.get_if<SwatchValue::Gradient>() : nullptr;
  if (held == nullptr) {
    muted(i18n::tr(lang, "The fill isn't a gradient."));
    const std::string_view caption = i18n::tr(lang, "Apply Gradient");
    if (widgets::outline_button(ui, caption, layout::caption_width(ui, caption, 60.0f)).clicked) {
      send_gradient(app, json::Value(json::Object()));
    }
    return;
  }
  const Gradient& g = held->gradient;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;

  // The type row.
  {
    const Pos2 o = ui::detail::from_im(ImGui::GetCursorScreenPos());
    const float mid = o.y + kGradientRowHeight / 2.0f;
    row_label(ui, i18n::tr(lang, "Type:"), mid, t);
    const std::string_view kind = g.kind == GradientKind::Radial     ? i18n::mark("Radial")
                                  : g.kind == GradientKind::Freeform ? i18n::mark("Freeform")
                                                                     : i18n::mark("Linear");
    const std::vector<std::string> kinds{std::string(i18n::tr(lang, "Linear")), std::string(i18n::tr(lang, "Radial"))};
    std::optional<std::size_t> current;
    if (g.kind == GradientKind::Linear) current = 0;
    if (g.kind == GradientKind::Radial) current = 1;
    ImGui::PushID("grad_type");
    const std::optional<std::size_t> chosen = widgets::dropdown_list(ui, i18n::tr(lang, kind), kinds, current, 100.0f);
    ImGui::PopID();
    if (chosen) send_gradient(app, object_of({{"kind", json::Value(*chosen == 0 ? "linear" : "radial")}}));
    layout::next_at(spacing, 20.0f, mid);
    const std::string_view reverse = i18n::tr(lang, "Reverse");
    const Response r = widgets::outline_button(ui, reverse, layout::caption_width(ui, reverse, 50.0f));
    if (r.hovered) ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Reverse the gradient"));
    if (r.clicked) send_gradient(app, object_of({{"reverse", json::Value(true)}}));
    ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + kGradientRowHeight));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
  }

  const std::size_t count = g.stops.size();
  std::size_t selected = std::min(ui.memory().get_temp<std::size_t>(gradient_selection_key()).value_or(0),
                                  count == 0 ? 0 : count - 1);

  // Location and angle.
  {
    const Pos2 o = ui::detail::from_im(ImGui::GetCursorScreenPos());
    const float mid = o.y + kGradientRowHeight / 2.0f;
    row_label(ui, i18n::tr(lang, "Location:"), mid, t);
    NumField loc;
    loc.id = "grad_loc";
    if (selected < count) loc.value = static_cast<double>(g.stops[selected].offset) * 100.0;
    loc.kind = NumKind::number(" %", 1);
    loc.width = 54.0f;
    if (const NumChange ch = loc.show_or_clear(ui); ch && *ch && selected < count) {
      send_stops(app, stops_with(g.stops, selected, "location", json::Value(std::clamp(**ch, 0.0, 100.0))));
    }
    if (g.kind != GradientKind::Radial) {
      layout::next_at(spacing + 4.0f, 0.0f, mid);
      row_label(ui, i18n::tr(lang, "Angle:"), mid, t);
      NumField angle;
      angle.id = "grad_angle";
      angle.value = shown_angle(item->fill);
      angle.kind = NumKind::number("\u00b0", 1);
      angle.width = 54.0f;
      if (const NumChange ch = angle.show_or_clear(ui); ch && *ch) {
        send_gradient(app, object_of({{"angle", json::Value(**ch)}}));
      }
    }
    ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + kGradientRowHeight));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
  }

  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  stop_ramp(app, ui, g, selected, t);
  if (selected < count) stop_color_row(app, ui, g, selected, t);
}

}  // namespace qv::ui::panels::swatches
