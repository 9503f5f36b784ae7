// The icon painter: the Pen's primitives over the Painter, the dispatch of a name to its drawing
// (detail/icons_catalogue.hpp), the selection arrow and the icon button (an item of Dear ImGui's
// current window, imgui_internal.h for the item calls).
#include "kit/icons.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kit/detail/context_impl.hpp"
#include "kit/detail/icons_catalogue.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"

namespace qv::ui::icons {

// ---- The pen ----

float Pen::scale() const {
  // std::fmin takes the side that is a number when the other is not.
  return std::fmin(target.width(), target.height()) / 20.0f;
}

Pos2 Pen::origin() const {
  const float s = scale();
  const Pos2 c = target.center();
  return {c.x - 10.0f * s, c.y - 10.0f * s};
}

Pos2 Pen::at(float gx, float gy) const {
  const float s = scale();
  const Pos2 o = origin();
  return {o.x + gx * s, o.y + gy * s};
}

namespace {

// The stroke of lines, outlines and ellipses: none at all when it would be no wider than 0 or its
// colour is transparent black.
Stroke pen_stroke(const Pen& pen) {
  const float w = pen.width * pen.scale();
  Color32 c = pen.color;
  if (!(w > 0.0f)) c = Color32::transparent();
  if (!(w > 0.0f) || c == Color32::transparent()) return Stroke{0.0f, c};
  return Stroke{w, c};
}

void pen_path(Pen& pen, std::span<const Pos2> grid_points, bool closed) {
  std::array<Pos2, 32> buffer;
  std::vector<Pos2> more;
  std::span<Pos2> points;
  if (grid_points.size() <= buffer.size()) {
    points = std::span<Pos2>(buffer.data(), grid_points.size());
  } else {
    more.resize(grid_points.size());
    points = more;
  }
  for (std::size_t i = 0; i < grid_points.size(); ++i) points[i] = pen.at(grid_points[i].x, grid_points[i].y);
  pen.painter.polyline(points, closed, pen_stroke(pen));
}

}  // namespace

void Pen::line(std::span<const Pos2> grid_points) { pen_path(*this, grid_points, false); }
void Pen::closed(std::span<const Pos2> grid_points) { pen_path(*this, grid_points, true); }

void Pen::fill(Pos2 a, Pos2 b, Pos2 c) {
  const std::array<Pos2, 3> points{at(a.x, a.y), at(b.x, b.y), at(c.x, c.y)};
  painter.convex_polygon(points, color, Stroke{});
}

void Pen::rect(float x0, float y0, float x1, float y1) {
  painter.rect(Rect{at(x0, y0), at(x1, y1)}, Rounding{}, Color32::transparent(), Stroke{width * scale(), color},
               StrokeKind::Middle);
}

void Pen::frect(float x0, float y0, float x1, float y1) {
  painter.rect(Rect{at(x0, y0), at(x1, y1)}, Rounding{}, color, Stroke{}, StrokeKind::Middle);
}

void Pen::circle(float cx, float cy, float r) {
  painter.circle(at(cx, cy), r * scale(), Color32::transparent(), Stroke{width * scale(), color});
}

void Pen::fcircle(float cx, float cy, float r) { painter.circle(at(cx, cy), r * scale(), color, Stroke{}); }

void Pen::ellipse(float rx, float ry) {
  std::array<Pos2, 32> points;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const float t = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / 32.0f;
    points[k] = {10.0f + rx * std::cos(t), 10.0f + ry * std::sin(t)};
  }
  closed(points);
}

void Pen::text(std::string_view text, float x, float y, float size) {
  painter.text(at(x, y), Align2::center_center(), text, theme::semibold(size * scale()), color);
}

Color32 scaled(Color32 c, float factor) {
  const auto one = [factor](std::uint8_t v) {
    const float r = std::floor(static_cast<float>(v) * factor + 0.5f);
    return static_cast<std::uint8_t>(std::isnan(r) ? 0.0f : std::clamp(r, 0.0f, 255.0f));
  };
  return {one(c.r), one(c.g), one(c.b), one(c.a)};
}

// ---- The arrow ----

namespace {

constexpr std::array<Pos2, 7> kArrowPoints{{{5.0f, 2.5f},
                                            {5.0f, 16.0f},
                                            {8.4f, 12.8f},
                                            {10.8f, 18.0f},
                                            {13.0f, 17.0f},
                                            {10.6f, 11.9f},
                                            {15.0f, 11.6f}}};

float cross_of(Pos2 o, Pos2 a, Pos2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

}  // namespace

// A corner is an ear when it turns the polygon's way and no other corner lies in its triangle.
std::vector<std::array<Pos2, 3>> ear_clip(std::span<const Pos2> polygon) {
  std::vector<std::array<Pos2, 3>> out;
  std::vector<Pos2> p(polygon.begin(), polygon.end());
  float area = 0.0f;
  for (std::size_t i = 0; i < p.size(); ++i) area += cross_of({0, 0}, p[i], p[(i + 1) % p.size()]);
  const float turn = area >= 0.0f ? 1.0f : -1.0f;
  const auto inside = [](Pos2 q, Pos2 a, Pos2 b, Pos2 c) {
    const float d1 = cross_of(a, b, q), d2 = cross_of(b, c, q), d3 = cross_of(c, a, q);
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
  };
  while (p.size() > 3) {
    bool cut = false;
    for (std::size_t i = 0; i < p.size() && !cut; ++i) {
      const Pos2 a = p[(i + p.size() - 1) % p.size()], b = p[i], c = p[(i + 1) % p.size()];
      if (cross_of(a, b, c) * turn <= 0.0f) continue;  // a reflex corner
      bool empty = true;
      for (std::size_t j = 0; j < p.size() && empty; ++j) {
        const Pos2 q = p[j];
        if (q == a || q == b || q == c) continue;
        empty = !inside(q, a, b, c);
      }
      if (!empty) continue;
      out.push_back({a, b, c});
      p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
      cut = true;
    }
    if (!cut) break;  // not a simple polygon: what is left is filled as it is
  }
  if (p.size() >= 3) out.push_back({p[0], p[1], p[2]});
  return out;
}

void arrow(Pen& pen, bool outline) {
  if (outline) {
    pen.closed(kArrowPoints);
    return;
  }
  // The arrow is concave (its tail meets the head at two inner corners).
  static const std::vector<std::array<Pos2, 3>> triangles = ear_clip(kArrowPoints);
  for (const auto& t : triangles) pen.fill(t[0], t[1], t[2]);
}

// ---- The catalogue ----

namespace {

using detail::Shape;
using detail::ShapeKind;
using detail::Transform;

struct Placed {
  Transform transform;
  Pos2 operator()(float x, float y) const {
    switch (transform) {
      case Transform::MirrorX:
        return {20.0f - x, y};
      case Transform::SwapXY:
        return {y, x};
      case Transform::None:
        break;
    }
    return {x, y};
  }
};

void draw_points(Pen& pen, const Shape& s, Placed place) {
  std::array<Pos2, 10> p;
  for (std::size_t i = 0; i < s.count; ++i) p[i] = place(s.points[i].x, s.points[i].y);
  const std::span<const Pos2> points(p.data(), s.count);
  if (s.kind == ShapeKind::Line) pen.line(points);
  if (s.kind == ShapeKind::Closed) pen.closed(points);
  if (s.kind == ShapeKind::Fill && s.count == 3) pen.fill(p[0], p[1], p[2]);
}

// The arcs computed with sines and cosines in 32-bit floats.
void draw_arc(Pen& pen, ShapeKind kind, Placed place) {
  std::array<Pos2, 24> p;
  std::size_t n = 0;
  if (kind == ShapeKind::ToolArc) {
    for (int i = 0; i < 24; ++i) {
      const float t = (static_cast<float>(i) / 23.0f) * 4.6f - 0.6f;
      p[n++] = place(10.0f + 6.5f * std::cos(t), 10.0f - 6.5f * std::sin(t));
    }
  } else {
    for (int i = 0; i < 12; ++i) {
      const float a = (1.0f - static_cast<float>(i) / 11.0f) * std::numbers::pi_v<float>;
      p[n++] = place(11.0f + 5.0f * std::cos(a), 9.0f - 5.0f * std::sin(a));
    }
  }
  pen.line(std::span<const Pos2>(p.data(), n));
}

void draw_shape(Pen& pen, const Shape& s, Placed place, Color32 color) {
  pen.width = s.width;
  switch (s.tint) {
    case detail::Tint::Icon:
      pen.color = color;
      break;
    case detail::Tint::Faded:
      pen.color = faded(color);
      break;
    case detail::Tint::Scaled:
      pen.color = scaled(color, s.factor);
      break;
    case detail::Tint::Fixed:
      pen.color = s.fixed;
      break;
  }
  const auto box = [&](auto&& f) {
    const Pos2 a = place(s.a, s.b), b = place(s.c, s.d);
    f(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  };
  switch (s.kind) {
    case ShapeKind::Line:
    case ShapeKind::Closed:
    case ShapeKind::Fill:
      draw_points(pen, s, place);
      break;
    case ShapeKind::Rect:
      box([&](float x0, float y0, float x1, float y1) { pen.rect(x0, y0, x1, y1); });
      break;
    case ShapeKind::FRect:
      box([&](float x0, float y0, float x1, float y1) { pen.frect(x0, y0, x1, y1); });
      break;
    case ShapeKind::Circle:
    case ShapeKind::FCircle: {
      const Pos2 c = place(s.a, s.b);
      if (s.kind == ShapeKind::Circle) {
        pen.circle(c.x, c.y, s.c);
      } else {
        pen.fcircle(c.x, c.y, s.c);
      }
      break;
    }
    case ShapeKind::Ellipse:
      pen.ellipse(s.a, s.b);
      break;
    case ShapeKind::Text: {
      const Pos2 c = place(s.a, s.b);
      pen.text(s.text, c.x, c.y, s.c);
      break;
    }
    case ShapeKind::Arrow:
      arrow(pen, s.a != 0.0f);
      break;
    case ShapeKind::ToolArc:
    case ShapeKind::TurnArc:
      draw_arc(pen, s.kind, place);
      break;
  }
}

std::array<std::string_view, 167> catalogue_names() {
  std::array<std::string_view, 167> out{};
  const auto entries = detail::catalogue();
  for (std::size_t i = 0; i < out.size() && i < entries.size(); ++i) out[i] = entries[i].name;
  return out;
}

}  // namespace

// The icons that point along a row, with the one pointing the other way.
constexpr std::pair<std::string_view, std::string_view> kAlongTheRow[] = {
    {"chevron-left", "chevron-right"}, {"double-chevron-left", "double-chevron-right"},
    {"first", "last"},                 {"prev", "next"},
};

std::string_view as_the_row_reads(std::string_view name) {
  if (!rtl::rows_mirrored()) return name;
  for (const auto& [a, b] : kAlongTheRow) {
    if (name == a) return b;
    if (name == b) return a;
  }
  return name;
}

void paint(Painter& painter, Rect rect, std::string_view name, Color32 color) {
  name = as_the_row_reads(name);
  Pen pen{painter, rect, color, 1.3f};
  const detail::Drawing* d = detail::find(name);
  if (d == nullptr) {
    pen.rect(4.0f, 4.0f, 16.0f, 16.0f);
    return;
  }
  const Placed place{d->transform};
  for (const std::span<const Shape>& part : d->parts) {
    for (const Shape& s : part) draw_shape(pen, s, place, color);
  }
}

bool known(std::string_view name) { return detail::find(name) != nullptr; }

std::span<const std::string_view> names() {
  static const std::array<std::string_view, 167> all = catalogue_names();
  return all;
}

// ---- The button ----

void detail::paint_button(Painter& painter, Rect square, std::string_view name, bool selected, bool hovered,
                          const Tokens& t) {
  // In the theme table's terms: icon_selected, icon, hover_fill and selected_fill.
  Color32 color = t.icon;
  if (selected) {
    painter.rect_filled(square, Rounding::same(3.0f), t.pressed);
    color = t.text_strong;
  } else if (hovered) {
    painter.rect_filled(square, Rounding::same(3.0f), t.hover);
  }
  paint(painter, square.shrink(0.16f * square.width()), name, color);
}

Response button(Context& ctx, std::string_view name, bool selected, std::string_view tooltip, float size,
                bool takes_focus) {
  ctx.impl().make_current();
  Response r;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return r;
  const Tokens t = Tokens::get_or_dark(ctx);
  if (!(size > 0.0f) || !std::isfinite(size)) size = 0.0f;
  // Buttons of one window told apart by icon and tooltip (callers with two alike push an id).
  const ImGuiID id = ImHashStr(tooltip.data(), tooltip.size(), window->GetID(name.data(), name.data() + name.size()));
  const ImVec2 pos = window->DC.CursorPos;
  ImRect bb(pos, ImVec2(pos.x + size, pos.y + size));
  ImGui::ItemSize(bb.GetSize());
  // Under mirrored rows it stands where its place reflects to, as the other widgets of a row do.
  if (rtl::rows_mirrored()) {
    const Rect placed = ui::detail::window_flip().rect({ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)});
    bb = ImRect(ui::detail::im(placed.min), ui::detail::im(placed.max));
  }
  const bool enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  // In the order even while scrolled out of view (the toolkit then clips it), and brought into view
  // when Tab reaches it.
  const bool tabbed_to = takes_focus && enabled && ui::detail::join_tab_order(id);
  if (!ImGui::ItemAdd(bb, id)) return r;
  if (tabbed_to) ImGui::ScrollToBringRectIntoView(window, bb);
  // The toolkit drops an active item no frame reports alive (its own widgets do it elsewhere).
  if (GImGui->ActiveId == id) ImGui::KeepAliveID(id);
  bool hovered = false, held = false;
  r.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
  const Rect square{ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)};
  r.id = Id{id};
  r.rect = square;
  r.hovered = hovered;
  bool focused = false;
  if (takes_focus && enabled) {
    // A press gives the focus (the toolkit's button does so itself); Tab gives it through the order.
    // While it has it the button holds the keyboard, as a field does: a letter typed then goes nowhere
    // rather than into the story under the caret, and Escape gives the keys back.
    focused = ui::detail::hold_keyboard(id, GImGui->NavId == id && GImGui->NavWindow == window);
    if (focused && !r.clicked) {
      // Enter or Space acts as a click, and no one after the button sees the key.
      std::vector<std::size_t> keys;
      const std::vector<Event>& events = ctx.input().events();
      for (std::size_t i = 0; i < events.size(); ++i) {
        const auto* k = std::get_if<event::Key>(&events[i]);
        if (k != nullptr && k->pressed && (k->key == Key::Enter || k->key == Key::Space) && !k->modifiers.any()) {
          keys.push_back(i);
        }
      }
      if (!keys.empty()) {
        r.clicked = true;
        ctx.drop_key_events(keys);
      }
    }
  }
  ui::detail::WidgetPainter painter(ctx);
  // In a disabled area the icon is drawn faded (and the toolkit lets it take no press).
  Tokens shown = t;
  if (!enabled) {
    shown.icon = faded(t.icon);
    shown.text_strong = faded(t.text_strong);
  }
  detail::paint_button(*painter, square, name, selected, r.hovered, shown);
  if (focused) painter->rect_stroke(square, Rounding::same(3.0f), {1.0f, t.accent}, StrokeKind::Inside);
  if (ctx.widget_recording()) {
    ctx.record_widget({r.id, WidgetRole::Button, std::string(tooltip), square,
                       WidgetState{enabled, r.hovered, held, selected, focused || ImGui::IsItemFocused()}});
  }
  if (!tooltip.empty() && r.hovered) {
    ImGui::BeginTooltip();
    rtl::label(ctx, tooltip);
    ImGui::EndTooltip();
  }
  return r;
}

}  // namespace qv::ui::icons
