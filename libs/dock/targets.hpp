#pragma once
// Panel drag and drop: the drag kept between frames, the drop targets drawing registers (one per tab
// group and stack entry), the choice of a drop under the pointer, and the geometry they share: the
// zone of a group a point lies in, the half of a group a side zone covers, and the clamp that keeps a
// floating window inside the screen.
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dock/geometry.hpp"
#include "dock/model.hpp"

namespace qv::docking {

// The most targets, and tabs of one target, a drop is looked for among; past them nothing is proposed.
inline constexpr std::size_t kMaxTargets = 4096;
inline constexpr std::size_t kMaxTargetTabs = 4096;

// A panel being dragged by its tab or stack header, kept in the host's memory under the dock id and
// "drag".
template <typename P>
struct Drag {
  P panel{};
  Pos2 start;   // the pointer when the drag began
  Rect source;  // the whole tab group or stack entry it is dragged from
  Vec2 grab;    // the pointer's offset from source.min, within the source's size
};

// A place drops can go, registered in drawing order.
template <typename P>
struct DropTarget {
  P anchor{};                               // the visible panel of a group, or a stack entry's panel
  std::vector<std::pair<P, Rect>> tabs;     // every panel with its tab (overflowed ones: Rect::nothing())
  Rect rect;                                // the whole group or stack entry
  std::optional<Rect> header;               // the tab strip or stack header; none without one
  bool allow_split = true;                  // edge drops (docked groups and stack entries)
  bool allow_tab = true;                    // drops into the group: the anchor's tab_target
  bool from_right = false;                  // the strip's tabs run from its right end leftwards
};

template <typename P>
struct DropProposal {
  P anchor{};
  model::Placement<P> placement;
  Rect preview;               // what to paint
  std::optional<Rect> marker;  // the insertion bar of a tab drop
};

// The zone of `rect` the point lies in: Center in the header strip (the top `header` points) and away
// from the edges, else the nearest edge within a quarter of the side (Left before Right, then Top,
// then Bottom, each winning only when strictly nearer). None for a rectangle that is not usable, a
// point outside it (edges count as inside) or not finite, or a header that is negative or not finite
// (-0 passes).
std::optional<model::Zone> drop_zone(const Rect& rect, float header, Pos2 point);

// The part of `rect` a zone covers: all of it for Center, else the half on that side. None for a
// rectangle that is not usable.
std::optional<Rect> zone_rect(const Rect& rect, model::Zone zone);

// `rect` moved and shrunk into `viewport`: its size at least 1 and at most the viewport's, then its
// corner moved in (a rectangle larger than the viewport sticks to its top left). A viewport that is
// not usable leaves the rectangle as it is.
Rect clamp_float(const Rect& rect, const Rect& viewport);

// The drop under `pointer` for the dragged panel, among `targets` (the pointer is inside no blocked
// rectangle): the topmost target holding it (the last registered), then its tab strip (a tab drop
// before the first tab whose centre lies past the pointer: right of it, or left of it in a strip that
// runs from the right), its edges (a side split) or its body
// (joining the group). None over nothing, over the dragged panel's own group where it would stay
// put, or where the target allows no such drop.
template <typename P>
std::optional<DropProposal<P>> resolve_drop(std::span<const DropTarget<P>> targets, const P& dragged, Pos2 pointer) {
  if (targets.empty() || targets.size() > kMaxTargets || !pointer.is_finite()) return std::nullopt;
  const DropTarget<P>* target = nullptr;
  for (std::size_t k = targets.size(); k-- > 0;) {
    const DropTarget<P>& t = targets[k];
    if (usable(t.rect) && t.rect.contains(pointer)) {
      target = &t;
      break;
    }
  }
  if (target == nullptr || target->tabs.size() > kMaxTargetTabs) return std::nullopt;
  bool only_dragged = true;
  bool holds_dragged = false;
  for (const auto& [panel, r] : target->tabs) {
    if (panel == dragged) {
      holds_dragged = true;
    } else {
      only_dragged = false;
    }
  }
  if (target->anchor == dragged && only_dragged) return std::nullopt;

  // The dragged panel may be the group's visible one; a move is anchored at another panel of the
  // group then, since no panel can be moved next to itself.
  P anchor = target->anchor;
  if (anchor == dragged) {
    for (const auto& [panel, r] : target->tabs) {
      if (panel != dragged) {
        anchor = panel;
        break;
      }
    }
  }
  DropProposal<P> out{anchor, model::Placement<P>::tab(), target->rect, std::nullopt};
  if (target->header && usable(*target->header) && target->header->contains(pointer)) {
    if (!target->allow_tab) return std::nullopt;
    const Rect& h = *target->header;
    const bool rtl = target->from_right;
    std::optional<float> x;
    // The far end of the tabs passed so far.
    float end = rtl ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    for (const auto& [panel, r] : target->tabs) {
      if (!usable(r)) continue;
      const float centre = (r.min.x + r.max.x) * 0.5f;
      if (rtl ? centre < pointer.x : centre > pointer.x) {
        out.placement = model::Placement<P>::tab(panel);
        x = rtl ? r.max.x : r.min.x;
        break;
      }
      end = rtl ? std::fmin(end, r.min.x) : std::fmax(end, r.max.x);
    }
    if (!x) x = std::fmin(std::fmax(end, h.min.x), h.max.x);
    out.marker = Rect{{std::fmax(*x - 1.0f, h.min.x), h.min.y}, {std::fmin(*x + 1.0f, h.max.x), h.max.y}};
    return out;
  }
  if (target->allow_split) {
    const std::optional<model::Zone> zone = drop_zone(target->rect, 0.0f, pointer);
    if (!zone) return std::nullopt;
    if (*zone != model::Zone::Center) {
      const std::optional<Rect> half = zone_rect(target->rect, *zone);
      if (!half) return std::nullopt;
      out.placement = model::Placement<P>::split(*zone);
      out.preview = *half;
      return out;
    }
  }
  if (!target->allow_tab || holds_dragged) return std::nullopt;
  out.placement = model::Placement<P>::split(model::Zone::Center);
  return out;
}

}  // namespace qv::docking
