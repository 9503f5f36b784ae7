#include "tools/snap.hpp"

#include <algorithm>
#include <cmath>

#include "doc/item.hpp"
#include "doc/selection.hpp"
#include "tools/canvas_layout.hpp"

namespace qv::tools::snap {
namespace {

bool finite_rect(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

bool has_members(const Item& item) {
  const Content::Group* g = item.content.group();
  return item.shape == Shape::group && g && !g->items.empty();
}

}  // namespace

bool excluded(const Selection& selection, const SnapRequest& request, ItemId id) {
  const auto listed = [](const std::vector<ItemId>& ids, ItemId i) {
    return std::find(ids.begin(), ids.end(), i) != ids.end();
  };
  if (!request.moving_are_targets) return listed(request.moving, id);
  return listed(selection.items, id) && !listed(request.moving, id);
}

std::optional<Rect> moving_bounds(const Item& item) {
  if (has_members(item)) {
    std::unordered_set<ItemId> visited;
    return group_box(item, visited, 0);
  }
  const Rect r = item.visible_bounds();
  if (!finite_rect(r)) return std::nullopt;
  return r;
}

std::optional<Rect> group_box(const Item& group, std::unordered_set<ItemId>& visited, int depth,
                              const Selection* selection, const SnapRequest* request) {
  if (depth >= kMaxGroupDepth || !visited.insert(group.id).second) return std::nullopt;
  const Content::Group* g = group.content.group();
  if (!g || g->items.empty()) return std::nullopt;
  std::optional<Rect> out;
  for (const Shared<Item>& member : g->items) {
    if (!member || member->hidden) continue;
    if (selection && request && excluded(*selection, *request, member->id)) continue;
    std::optional<Rect> box;
    if (has_members(*member)) {
      box = group_box(*member, visited, depth + 1, selection, request);
    } else if (const Rect r = member->visible_bounds(); finite_rect(r)) {
      box = r;
    }
    if (!box) continue;
    const Rect mapped = mapped_box(group.xf, *box);
    out = out ? out->united(mapped) : mapped;
  }
  if (!out || !finite_rect(*out)) return std::nullopt;
  return out;
}

}  // namespace qv::tools::snap
