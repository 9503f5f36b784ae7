#pragma once
// Drawing the docked tree: splits, stacks, tab groups with their strips and overflow lists, panel
// bodies, and the size limits of subtrees (included by detail/surface_impl.hpp).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "dock/menu.hpp"
#include "dock/resize.hpp"
#include "dock/surface.hpp"
#include "dock/tabs.hpp"

namespace qv::docking {

namespace detail {

// The glyphs of a stack entry's toggle and of the overflow button.
inline constexpr std::string_view kExpandGlyph = "+";
inline constexpr std::string_view kCollapseGlyph = "\xE2\x88\x92";  // U+2212 MINUS SIGN
inline constexpr std::string_view kOverflowGlyph = "\xE2\x80\xA6";  // U+2026 HORIZONTAL ELLIPSIS

// The room a tab asks for beside its title, the least of it a tab keeps beside a whole title when the
// strip is short of room (that a cut title keeps beside its ellipsis, kTabTextMargin), the least width
// of a squeezed tab, the overflow button's width, the stack toggle's width.
inline constexpr float kTabPadding = 24.0f;
inline constexpr float kTabTightPadding = 8.0f;
inline constexpr float kTabMinWidth = 40.0f;
inline constexpr float kOverflowWidth = 22.0f;
inline constexpr float kToggleWidth = 18.0f;
// The side of a floating window's grips: the one starting its strip and the one in its corner.
inline constexpr float kGripSize = 12.0f;

// A limit within [0, kMaxExtent]; one that is not a number gives `otherwise`.
inline float tree_limit(float v, float otherwise) {
  if (std::isnan(v)) return otherwise;
  return std::fmin(std::fmax(v, 0.0f), kMaxExtent);
}

}  // namespace detail

// ---- Size limits ------------------------------------------------------------------------------------------

template <typename P>
bool Renderer<P>::has_strip(std::span<const P> panels) const {
  return !(panels.size() == 1 && permissions(panels[0]) == Permissions{false, false, false, false});
}

template <typename P>
SizeLimits Renderer<P>::group_limits(std::span<const P> panels) const {
  const float hh = style.header_height;
  if (panels.empty()) return {0.0f, detail::tree_limit(hh, 0.0f), kMaxExtent, kMaxExtent};
  // fmax and fmin pass over a number that is not one.
  float min_w = std::fmax(style.min_panel_size, 0.0f), min_h = min_w;
  float max_w = kMaxExtent, max_h = kMaxExtent;
  for (const P& p : panels) {
    const SizeLimits l = limits(p);
    min_w = std::fmax(min_w, l.min_width);
    min_h = std::fmax(min_h, l.min_height);
    max_w = std::fmin(max_w, l.max_width);
    max_h = std::fmin(max_h, l.max_height);
  }
  // A least size past the greatest extent would leave nothing a split could share.
  min_w = std::fmin(min_w, kMaxExtent);
  min_h = std::fmin(min_h, kMaxExtent);
  max_w = std::fmax(max_w, min_w);
  max_h = std::fmax(max_h, min_h);
  if (has_strip(panels)) {
    min_h = std::fmin(min_h + hh, kMaxExtent);
    max_h = std::fmin(max_h + hh, kMaxExtent);
  }
  return {min_w, min_h, max_w, max_h};
}

template <typename P>
template <typename ChildLimits>
SizeLimits Renderer<P>::limits_with(const model::Node<P>& node, const ChildLimits& child) const {
  if (const auto* t = node.if_tabs()) return group_limits(t->panels);
  if (const auto* st = node.if_stack()) {
    const float mps = std::fmax(style.min_panel_size, 0.0f);
    float min_w = mps, max_w = kMaxExtent;
    double min_h = 0.0;
    for (const model::StackEntry<P>& e : st->entries) {
      const SizeLimits l = limits(e.panel);
      min_w = std::fmax(min_w, l.min_width);
      max_w = std::fmin(max_w, l.max_width);
      min_h += style.header_height;
      if (e.open) min_h += std::fmax(l.min_height, mps);
    }
    min_w = std::fmin(min_w, kMaxExtent);
    return {min_w, static_cast<float>(std::min<double>(min_h, kMaxExtent)), std::fmax(max_w, min_w), kMaxExtent};
  }
  const auto& s = *node.if_split();
  const SizeLimits a = child(*s.first), b = child(*s.second);
  const double gap = style.splitter_width;
  const auto along = [&](float x, float y) { return static_cast<float>(std::min<double>(double(x) + y + gap, kMaxExtent)); };
  SizeLimits out;
  if (s.axis == model::SplitAxis::Horizontal) {
    out = {along(a.min_width, b.min_width), std::fmax(a.min_height, b.min_height), along(a.max_width, b.max_width),
           std::fmin(a.max_height, b.max_height)};
  } else {
    out = {std::fmax(a.min_width, b.min_width), along(a.min_height, b.min_height), std::fmin(a.max_width, b.max_width),
           along(a.max_height, b.max_height)};
  }
  out.min_width = std::fmin(out.min_width, kMaxExtent);
  out.min_height = std::fmin(out.min_height, kMaxExtent);
  out.max_width = std::fmin(std::fmax(out.max_width, out.min_width), kMaxExtent);
  out.max_height = std::fmin(std::fmax(out.max_height, out.min_height), kMaxExtent);
  return out;
}

template <typename P>
SizeLimits Renderer<P>::node_limits(const model::Node<P>& node) const {
  return limits_with(node, [this](const model::Node<P>& c) { return node_limits(c); });
}

template <typename P>
SizeLimits Renderer<P>::cached_limits(const model::Node<P>& node) {
  if (const auto it = limits_memo_.find(&node); it != limits_memo_.end()) return it->second;
  const SizeLimits l = limits_with(node, [this](const model::Node<P>& c) { return cached_limits(c); });
  limits_memo_.emplace(&node, l);
  return l;
}

// ---- The tree ---------------------------------------------------------------------------------------------

template <typename P>
void Renderer<P>::node(Ui& ui, const model::Node<P>& n, const Rect& rect, const std::vector<bool>& path) {
  path_ = path;
  // The tree does not change while it is drawn; another call may draw another.
  limits_memo_.clear();
  draw_node(ui, n, rect);
}

template <typename P>
void Renderer<P>::draw_node(Ui& ui, const model::Node<P>& n, const Rect& rect) {
  if (!usable(rect)) return;
  if (const auto* t = n.if_tabs()) {
    group(ui, t->panels, t->active, rect);
  } else if (const auto* st = n.if_stack()) {
    draw_stack(ui, *st, rect);
  } else {
    draw_split(ui, *n.if_split(), rect);
  }
}

template <typename P>
void Renderer<P>::draw_split(Ui& ui, const typename model::Node<P>::Split& s, const Rect& rect) {
  const float gap = style.splitter_width;
  const std::optional<SplitLayout> wanted = split_rect(rect, s.axis, s.size, gap, 0.0f);
  if (!wanted) return;
  const bool horizontal = s.axis == model::SplitAxis::Horizontal;
  const SizeLimits a = cached_limits(*s.first), b = cached_limits(*s.second);
  const ExtentRange range = horizontal ? extent_range(a.min_width, a.max_width, b.min_width, b.max_width, wanted->available)
                                       : extent_range(a.min_height, a.max_height, b.min_height, b.max_height, wanted->available);
  const float length = std::fmin(std::fmax(wanted->first_extent, range.lo), range.hi);
  const std::optional<SplitLayout> parts = split_rect(rect, s.axis, model::SplitSize::fixed_first(length), gap, 0.0f);
  if (!parts) return;
  path_.push_back(false);
  draw_node(ui, *s.first, parts->first);
  path_.back() = true;
  draw_node(ui, *s.second, parts->second);
  path_.pop_back();

  ResizeHandle handle;
  handle.value = parts->first_extent;
  handle.range = std::pair<float, float>(range.lo, range.hi);
  handle.id = path_id(id, "split", path_);
  handle.label = style.resize_label;
  handle.rect = parts->splitter;
  handle.hover_color = handle.drag_color = handle.focus_color = style.accent;
  handle.axis = s.axis;
  register_interaction(ui, handle.id);
  const float d = handle.show(ui).delta;
  if (d == 0.0f) return;
  const float to = std::fmin(std::fmax(parts->first_extent + d, range.lo), range.hi);
  const std::optional<model::SplitSize> size = parts->resized(s.size.kind, s.size.value, to - parts->first_extent, 0.0f);
  if (size) output.actions.push_back(typename model::Action<P>::ResizeSplit{path_, *size});
}

template <typename P>
void Renderer<P>::draw_stack(Ui& ui, const typename model::Node<P>::Stack& st, const Rect& rect) {
  using Action = model::Action<P>;
  const auto& entries = st.entries;
  const std::size_t k = entries.size();
  const float hh = style.header_height, mps = style.min_panel_size;
  const float height = rect.height();
  const float header_h = std::fmin(hh, height / static_cast<float>(std::max<std::size_t>(k, 1)));
  const float space = std::fmax(height - std::fmin(static_cast<float>(k) * hh, height), 0.0f);
  const auto weight = [&](const model::StackEntry<P>& e) { return std::fmax(e.height.value_or(mps), 1.0f); };
  double total = 0.0;
  for (const auto& e : entries) {
    if (e.open) total += weight(e);
  }
  struct Strip {
    std::size_t entry;
    Rect rect;
  };
  std::vector<Strip> strips;
  const Painter painter = ui.painter();
  const bool from_right = ui.host().rows_from_right();
  float y = rect.min.y;
  for (std::size_t i = 0; i < k; ++i) {
    const model::StackEntry<P>& e = entries[i];
    const Rect header{{rect.min.x, y}, {rect.max.x, std::fmin(y + header_h, rect.max.y)}};
    const float body_h = e.open && total > 0.0 ? static_cast<float>(weight(e) * space / total) : 0.0f;
    const Rect body{{rect.min.x, header.max.y}, {rect.max.x, std::fmin(header.max.y + body_h, rect.max.y)}};
    const Rect whole{header.min, body.max};
    y = body.max.y;

    // The toggle lies over the header's tab: it takes the pointer first. It ends the header as the
    // header reads: at its right end, at its left end when the host's rows read from the right.
    const Rect toggle = from_right
                            ? Rect{header.min, {std::fmin(header.min.x + detail::kToggleWidth, header.max.x), header.max.y}}
                            : Rect{{std::fmax(header.max.x - detail::kToggleWidth, header.min.x), header.min.y}, header.max};
    const WidgetId toggle_id = key_id(id, "collapse", e.panel);
    const Response t = interact(ui, toggle_id, toggle, toggle.intersect(ui.clip_rect()), Sense::Click | Sense::Focus);
    tab(ui, e.panel, header, e.open, whole);
    access_widget(ui, toggle_id, AccessRole::Checkbox, title(e.panel), toggle, ui.enabled(), e.open);
    painter.text_centred(toggle, style.font, {std::string(e.open ? detail::kCollapseGlyph : detail::kExpandGlyph), style.text_color});
    if (t.clicked) output.actions.push_back(typename Action::SetStackOpen{e.panel, !e.open});
    if (e.open) contents(ui, e.panel, body);

    DropTarget<P> target;
    target.anchor = e.panel;
    target.tabs.emplace_back(e.panel, header);
    target.rect = whole;
    target.header = header;
    target.allow_split = true;
    target.allow_tab = permissions(e.panel).tab_target;
    targets.push_back(std::move(target));
    if (space > 0.0f && e.open) {
      strips.push_back({i, {{rect.min.x, std::fmax(whole.max.y - 1.0f, rect.min.y)},
                            {rect.max.x, std::fmin(whole.max.y + 1.0f, rect.max.y)}}});
    }
  }

  const double per_weight = total > 0.0 ? space / total : 0.0;
  for (const Strip& strip : strips) {
    const std::size_t i = strip.entry;
    std::size_t j = i + 1;
    while (j < k && !entries[j].open) ++j;
    if (j >= k) continue;
    const double wi = weight(entries[i]), wj = weight(entries[j]);
    const double pair_total = wi + wj;
    const auto bounds = [&](const P& panel) {
      const SizeLimits l = limits(panel);
      const float lo = detail::tree_limit(std::fmax(l.min_height, mps), mps);
      return std::pair<float, float>(lo, std::fmax(detail::tree_limit(l.max_height, kMaxExtent), lo));
    };
    const auto [mi, xi] = bounds(entries[i].panel);
    const auto [mj, xj] = bounds(entries[j].panel);
    const float now = static_cast<float>(per_weight * wi);
    const ExtentRange range = extent_range(mi, xi, mj, xj, static_cast<float>(per_weight * pair_total));

    ResizeHandle handle;
    handle.value = now;
    handle.range = std::pair<float, float>(range.lo, range.hi);
    handle.id = key_id(id, "stack-resize", entries[i].panel);
    handle.label = style.resize_label;
    handle.rect = strip.rect;
    handle.hover_color = handle.drag_color = handle.focus_color = style.accent;
    handle.axis = model::SplitAxis::Vertical;
    register_interaction(ui, handle.id);
    const float d = handle.show(ui).delta;
    if (d == 0.0f || !(per_weight > 0.0)) continue;
    const double to = std::fmin(std::fmax(static_cast<double>(now) + d, range.lo), range.hi);
    // The pair keeps its total weight; each keeps at least 1.
    const double lo_w = std::max(pair_total - kMaxExtent, 1.0), hi_w = std::min(pair_total - 1.0, double(kMaxExtent));
    const double w = std::min(std::max(wi + (to - now) / per_weight, lo_w), hi_w);
    output.actions.push_back(typename Action::ResizeStack{entries[i].panel, static_cast<float>(w)});
    output.actions.push_back(typename Action::ResizeStack{entries[j].panel, static_cast<float>(pair_total - w)});
  }
}

// ---- Tab groups -------------------------------------------------------------------------------------------

template <typename P>
void Renderer<P>::group(Ui& ui, std::span<const P> panels, std::size_t active, const Rect& rect,
                        const WindowFrame* window) {
  const std::size_t n = panels.size();
  if (active >= n || !usable(rect)) return;
  const bool floating = window != nullptr;
  const P& visible = panels[active];
  if (!has_strip(panels)) {
    contents(ui, visible, rect);
    DropTarget<P> target;
    target.anchor = visible;
    target.rect = rect;
    target.allow_split = !floating;
    target.allow_tab = false;
    targets.push_back(std::move(target));
    return;
  }
  const Painter painter = ui.painter();
  const Rect strip{rect.min, {rect.max.x, std::fmin(rect.min.y + style.header_height, rect.max.y)}};
  painter.rect_filled(strip, style.header_fill);
  // Rows that read from the right read the strip from its right end: the grip and the first tab there,
  // the tabs leftwards in their order, the overflow button after the last, the host's part at the left.
  const bool from_right = ui.host().rows_from_right();
  const float grip = floating ? std::fmin(detail::kGripSize, rect.width()) : 0.0f;
  // The edge the tabs start from.
  const float row = from_right ? std::fmax(rect.max.x - grip, rect.min.x) : std::fmin(rect.min.x + grip, rect.max.x);
  if (floating) move_handle(ui, panels, rect, strip, *window);

  const float room = from_right ? row - rect.min.x : rect.max.x - row;
  float host_w = content.group_header_width(panels, visible, floating);
  host_w = std::isfinite(host_w) ? std::fmin(std::fmax(host_w, 0.0f), room) : 0.0f;
  if (host_w > 0.0f) {
    const Rect area = from_right ? Rect{strip.min, {rect.min.x + host_w, strip.max.y}}
                                 : Rect{{rect.max.x - host_w, strip.min.y}, strip.max};
    begin_child(ui, key_id(id, "header", visible), area);
    content.group_header(ui, panels, visible, floating);
    end_child(ui);
  }

  // Each tab's label laid out once a frame, in its tab's colour: measured here, then fitted and drawn.
  std::vector<RichText> labels(n);
  std::vector<float> names_w(n), widths(n);
  for (std::size_t i = 0; i < n; ++i) {
    labels[i] = content.label(ui, panels[i], title(panels[i]), style.font,
                              i == active ? style.text_color : style.weak_text_color);
    names_w[i] = text_size(style.font, labels[i].text).x;
    widths[i] = names_w[i] + detail::kTabPadding;
  }
  const float tabs_room = std::fmax(room - host_w, 0.0f);
  tabs::TabFit fit = tabs::fit(widths, active, tabs_room, detail::kTabMinWidth, detail::kOverflowWidth);
  // Squeezed tabs that would cut a name, or leave a tab out, give up padding first, and then have tabs
  // whose names share words or an ending go by what tells them apart (told_apart_names): while every
  // name so fits with at least kTabTightPadding beside it, the tabs share the room with one padding,
  // each at least as wide as a squeezed tab is (five tabs in French or Japanese, whose style panels'
  // names are long), and none is cut. Past that the squeeze stands.
  const auto cuts = [&] {
    if (!fit.overflow.empty()) return true;
    return std::ranges::any_of(fit.visible, [&](const auto& v) {
      return v.first < n && names_w[v.first] > v.second - detail::kTabWholeMargin;
    });
  };
  // The widths at padding `pad` and their sum.
  const auto padded = [&](const std::vector<float>& names, float pad, std::vector<float>& out) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = std::fmax(names[i] + pad, std::fmin(names[i] + detail::kTabPadding, detail::kTabMinWidth));
      sum += out[i];
    }
    return sum;
  };
  // The widths at the largest padding (to a quarter point) that fits, or false.
  const auto share_room = [&](const std::vector<float>& names) {
    std::vector<float> out(n);
    if (padded(names, detail::kTabTightPadding, out) > tabs_room) return false;
    float low = detail::kTabTightPadding, high = detail::kTabPadding;
    while (high - low > 0.25f) {
      const float mid = low + (high - low) * 0.5f;
      (padded(names, mid, out) <= tabs_room ? low : high) = mid;
    }
    padded(names, low, widths);
    return true;
  };
  if (n > 0 && cuts()) {
    bool shared = share_room(names_w);
    if (!shared) {
      std::vector<std::string> short_names = told_apart_names(labels);
      std::vector<float> short_w = names_w;
      for (std::size_t i = 0; i < n; ++i) {
        if (!short_names[i].empty()) short_w[i] = text_size(style.font, short_names[i]).x;
      }
      if (short_w != names_w && share_room(short_w)) {
        shared = true;
        names_w = std::move(short_w);
        for (std::size_t i = 0; i < n; ++i) {
          if (!short_names[i].empty()) labels[i].text = std::move(short_names[i]);
        }
      }
    }
    if (shared) fit = tabs::fit(widths, active, tabs_room, detail::kTabMinWidth, detail::kOverflowWidth);
  }

  DropTarget<P> target;
  target.tabs.reserve(n);
  // The visible tabs' names fitted together, so that two that would read alike are told apart.
  std::vector<RichText> names;
  std::vector<float> rooms;
  names.reserve(fit.visible.size());
  rooms.reserve(fit.visible.size());
  for (const auto& [i, w] : fit.visible) {
    if (i >= n) continue;
    names.push_back(std::move(labels[i]));  // each visible tab once, in index order
    // A name that fits its squeezed tab is shown whole, centred in it; only one wider than the tab
    // is cut, with room beside its ellipsis.
    const bool whole = names_w[i] <= w - detail::kTabWholeMargin;
    rooms.push_back(whole ? w : w - detail::kTabTextMargin);
  }
  std::vector<std::string> texts = fit_tab_texts(style.font, names, rooms);
  for (std::size_t k = 0; k < names.size(); ++k) names[k].text = std::move(texts[k]);
  std::vector<bool> shown(n, false);
  // The next `w` points of the strip from where the tabs have reached.
  float x = row;
  const auto next = [&](float w) {
    const Rect r = from_right ? Rect{{x - w, strip.min.y}, {x, strip.max.y}} : Rect{{x, strip.min.y}, {x + w, strip.max.y}};
    x = from_right ? x - w : x + w;
    return r;
  };
  std::size_t drawn = 0;
  for (const auto& [i, w] : fit.visible) {
    if (i >= n) continue;
    const Rect r = next(w);
    tab(ui, panels[i], r, i == active, rect, &names[drawn]);
    ++drawn;
    target.tabs.emplace_back(panels[i], r);
    shown[i] = true;
  }
  if (!fit.overflow.empty() && fit.overflow_width > 0.0f) {
    overflow(ui, panels, visible, next(fit.overflow_width), fit.overflow);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!shown[i]) target.tabs.emplace_back(panels[i], Rect::nothing());
  }
  target.anchor = visible;
  target.rect = rect;
  target.header = from_right ? Rect{strip.min, {row, strip.max.y}} : Rect{{row, strip.min.y}, strip.max};
  target.from_right = from_right;
  target.allow_split = !floating;
  target.allow_tab = permissions(visible).tab_target;
  targets.push_back(std::move(target));

  contents(ui, visible, {{rect.min.x, strip.max.y}, rect.max});
  painter.rect_stroke_inside(rect, style.border);
}

template <typename P>
void Renderer<P>::overflow(Ui& ui, std::span<const P> panels, const P& visible, const Rect& rect,
                           const std::vector<std::size_t>& hidden) {
  const WidgetId button = key_id(id, "overflow", visible);
  const Response r = interact(ui, button, rect, rect.intersect(ui.clip_rect()), Sense::Click | Sense::Focus);
  access_widget(ui, button, AccessRole::Button, style.panels_label, rect, ui.enabled());
  ui.painter().text_centred(rect, style.font, {std::string(detail::kOverflowGlyph), style.text_color});
  const WidgetId popup = child_id(button, "menu");
  if (r.clicked) menu::open(ui, popup);
  if (!menu::begin(ui, popup)) return;
  std::vector<std::size_t> rows;
  rows.reserve(hidden.size());
  for (const std::size_t i : hidden) {
    if (i < panels.size()) rows.push_back(i);
  }
  menu::list(ui, child_id(popup, "list"), rows.size(), menu::row_height(style.font), menu::kListMaxHeight,
             [&](std::size_t row) {
               float width = 0.0f;
               const P& panel = panels[rows[row]];
               if (menu_entry(ui, panel, &width).clicked) {
                 output.actions.push_back(typename model::Action<P>::Activate{panel});
                 output.focused = panel;
                 menu::close(ui);
               }
               return width;
             });
  menu::end(ui);
}

template <typename P>
void Renderer<P>::contents(Ui& ui, const P& panel, const Rect& rect) {
  if (!usable(rect)) return;
  ui.painter().rect_filled(rect, style.body_fill);
  const Rect clip = rect.intersect(ui.clip_rect());
  begin_child(ui, key_id(id, "body", panel), rect);
  content.body(ui, panel);
  if (ui.host().pointer().primary_pressed && pointer_over(ui, clip)) output.focused = panel;
  end_child(ui);
}

}  // namespace qv::docking
