// The stroke type drop-down of the Appearance section and the arrowhead previews of the stroke lists.
#include <array>
#include <string>
#include <vector>

#include "doc/items/arrow.hpp"
#include "format/stroke_type.hpp"
#include "geom/flatten.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panels/properties/detail.hpp"
#include "ui/panels/properties/properties.hpp"

namespace qv::ui::properties {

namespace {

// The Appearance section's drop-down offers the kinds it has samples for.
constexpr std::size_t kSampledKinds = 7;

// The sample of a kind between xs and xe on the line cy, in black.
void paint_sample(Painter& p, std::string_view kind, float xs, float xe, float cy) {
  const Color32 black = Color32::black();
  const auto two = [&](float upper, float lower) {
    p.line_segment({xs, cy - 3.0f}, {xe, cy - 3.0f}, {upper, black});
    p.line_segment({xs, cy + 3.0f}, {xe, cy + 3.0f}, {lower, black});
  };
  if (kind == "dashed") {
    for (float x = xs; x < xe; x += 9.0f) p.line_segment({x, cy}, {std::min(x + 6.0f, xe), cy}, {4.0f, black});
  } else if (kind == "dotted") {
    for (float x = xs + 2.0f; x < xe; x += 6.0f) p.circle_filled({x, cy}, 2.0f, black);
  } else if (kind == "thinThin") {
    two(1.0f, 1.0f);
  } else if (kind == "thickThin") {
    two(3.0f, 1.0f);
  } else if (kind == "thinThick") {
    two(1.0f, 3.0f);
  } else if (kind == "thickThick") {
    two(2.5f, 2.5f);
  } else {
    p.line_segment({xs, cy}, {xe, cy}, {5.0f, black});
  }
}

// The points of each subpath of an element list, flattened; whether each ends with a close step.
struct Flat {
  std::vector<Pos2> points;
  bool closed = false;
};
std::vector<Flat> flat_subpaths(const BezPath& path) {
  std::vector<PathEl> els;
  flatten(path.elements, 0.1, els);
  std::vector<Flat> out;
  for (const PathEl& e : els) {
    if (e.kind == PathElKind::MoveTo || out.empty()) out.emplace_back();
    if (e.kind == PathElKind::ClosePath) {
      out.back().closed = true;
      continue;
    }
    const Point q = e.end();
    out.back().points.push_back({static_cast<float>(q.x), static_cast<float>(q.y)});
  }
  return out;
}

}  // namespace

json::Value detail::offered_stroke_type(StrokeType::Kind kind) {
  if (kind == StrokeType::Kind::dashed) return json::to_value(StrokeType(StrokeType::Dashed{{12.0, 4.0}}));
  return json::to_value(StrokeType::of(kind));
}

std::string_view detail::stroke_kind_name(StrokeType::Kind kind) {
  // Taken once from the stroke type's own JSON form, so that no second list of the names can drift
  // from it. Immutable after its thread-safe first use.
  static const std::array<std::string, 13> names = [] {
    std::array<std::string, 13> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const json::Value v = json::to_value(StrokeType::of(static_cast<StrokeType::Kind>(i)));
      if (const json::Value* k = v.find("kind")) out[i] = std::string(k->as_string().value_or(""));
    }
    return out;
  }();
  const auto i = static_cast<std::size_t>(kind);
  return i < names.size() ? std::string_view(names[i]) : std::string_view();
}

void stroke_type_dropdown(CommandContext app, Context& ui, std::string_view kind) {
  const Response button = detail::button_area(ui, "stroketype", "Stroke Type", 54.0f, 21.0f);
  if (button.id == Id{}) return;
  const Tokens t = Tokens::get_or_dark(ui);
  {
    ui::detail::WidgetPainter p(ui);
    const Rect r = button.rect;
    const float cy = (r.min.y + r.max.y) / 2.0f;
    p->rect_filled(Rect{r.min, {r.max.x - 18.0f, r.max.y}}, {}, detail::kSampleGround);
    paint_sample(*p, kind, r.min.x + 5.0f, r.max.x - 23.0f, cy);
    p->rect_filled(Rect{{r.max.x - 18.0f, r.min.y}, r.max}, {}, button.hovered ? t.hover : t.field);
    const Pos2 chevron[] = {{r.max.x - 13.0f, cy - 2.0f}, {r.max.x - 9.0f, cy + 2.0f}, {r.max.x - 5.0f, cy - 2.0f}};
    p->polyline(chevron, false, {1.0f, t.icon});
    p->rect_stroke(r, {}, {1.0f, t.control_border}, StrokeKind::Inside);
  }
  const std::string_view language = app.ui_state.language;
  std::array<std::string_view, kSampledKinds> labels{};
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < kSampledKinds; ++i) {
    labels[i] = i18n::tr(language, detail::kStrokeKinds[i].label);
    if (detail::stroke_kind_name(detail::kStrokeKinds[i].kind) == kind) current = i;
  }
  const std::optional<std::size_t> chosen = detail::choice_menu(ui, button, labels, current, 140.0f);
  if (!chosen) return;
  (void)app.run("object.stroke", panels::object_of({{"type", detail::offered_stroke_type(detail::kStrokeKinds[*chosen].kind)}}));
}

void arrow_preview(Context& ui, Arrowhead arrowhead, bool at_start, Color32 colour) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const ui::detail::SensedItem area = ui::detail::allocate({56.0f, 14.0f}, 0, ui::detail::Sense::Hover);
  if (!area.visible) return;
  const Rect r = area.rect;
  const double y = (static_cast<double>(r.min.y) + r.max.y) / 2.0;
  const double xl = static_cast<double>(r.min.x) + 6.0, xr = static_cast<double>(r.max.x) - 6.0;
  // The head always sits at the path's end: a start preview runs right to left.
  BezPath path;
  path.move_to({at_start ? xr : xl, y});
  path.line_to({at_start ? xl : xr, y});
  qv::Stroke stroke;
  stroke.weight = 1.5;
  stroke.end = arrowhead;
  std::vector<ArrowShape> shapes;
  if (std::optional<ArrowedPath> arrowed = arrow::apply(path, stroke, false)) {
    path = std::move(arrowed->path);
    shapes = std::move(arrowed->shapes);
  }
  ui::detail::WidgetPainter p(ui);
  for (const Flat& f : flat_subpaths(path)) p->polyline(f.points, false, {1.5f, colour});
  for (const ArrowShape& shape : shapes) {
    const auto width = static_cast<float>(shape.line_width);
    for (const Flat& f : flat_subpaths(shape.head_path)) {
      if (shape.outlined) {
        p->polyline(f.points, f.closed, {width, colour});
        continue;
      }
      // Filled heads may be concave (the barbed one): filled as triangles.
      for (const auto& tri : icons::ear_clip(f.points)) p->convex_polygon(tri, colour, {});
    }
  }
}

}  // namespace qv::ui::properties
