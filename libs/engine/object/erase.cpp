// "path.erase" and "path.smooth": the document side of the Erase and Smooth tools. The drag picks a
// stretch of one subpath; the geometry of removing or re-fitting it is edit_path's.
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/path_edit.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/edit_path.hpp"

namespace qv::cmd::anchors {
namespace {

// The first and the last place along one subpath that the drag touched.
struct Stretch {
  std::size_t hits = 0;
  PathPos start;
  PathPos end;
};

}  // namespace

EngineResult<json::Value> erase_or_smooth(Session& session, const json::Value& params, bool erase) {
  const std::string_view name = erase ? "path.erase" : "path.smooth";
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(name, "missing id"));
  const double tolerance = number_param(params, "tolerance").value_or(4.0);
  std::vector<Point> drag;
  if (const json::Value* v = params.find("points"); v && v->if_array()) {
    for (const json::Value& e : *v->if_array()) {
      const json::Array* a = e.if_array();
      const std::optional<double> x = a && a->size() >= 2 ? (*a)[0].as_f64() : std::nullopt;
      const std::optional<double> y = a && a->size() >= 2 ? (*a)[1].as_f64() : std::nullopt;
      if (x && y) drag.push_back({*x, *y});
    }
  }
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const ItemId item_id{*id};
    if (!doc.item(item_id)) return std::unexpected(path_edit::no_item(item_id));
    const std::optional<Affine> m = to_inner(doc, item_id);
    if (!m) return std::unexpected(path_edit::no_inverse(name));
    const double scale = path_edit::unit_scale(*m);
    const double reach = tolerance * scale;
    Item& item = *doc.item_mut(item_id);
    // Per subpath, how often the drag came near it and the extremes of where (keys segment + t; the
    // first of equal smallest keys and the last of equal largest ones).
    std::map<std::size_t, Stretch> touched;
    for (const Point& p : drag) {
      const std::optional<PathNearest> near = item.path.nearest(m->apply(p));
      if (!near || !(near->distance <= reach)) continue;
      const PathPos at{near->segment, near->t};
      auto [it, first] = touched.try_emplace(near->subpath, Stretch{0, at, at});
      Stretch& s = it->second;
      ++s.hits;
      if (first) continue;
      if (at.value() < s.start.value()) s.start = at;
      if (at.value() >= s.end.value()) s.end = at;
    }
    if (touched.empty()) return std::unexpected(bad(name, "the drag didn't touch the path"));
    // The subpath touched most often; of equal counts the later one.
    auto chosen = touched.begin();
    for (auto it = touched.begin(); it != touched.end(); ++it) {
      if (it->second.hits >= chosen->second.hits) chosen = it;
    }
    const std::size_t k = chosen->first;
    const Stretch& stretch = chosen->second;
    std::vector<SubPath>& subpaths = item.path.subpaths;
    if (erase) {
      std::vector<SubPath> pieces = edit_path::erase(subpaths[k], stretch.start, stretch.end);
      subpaths.erase(subpaths.begin() + static_cast<std::ptrdiff_t>(k));
      subpaths.insert(subpaths.begin() + static_cast<std::ptrdiff_t>(k), pieces.begin(), pieces.end());
    } else {
      subpaths[k] = edit_path::smooth(subpaths[k], stretch.start, stretch.end, reach);
    }
    if (!object::all_finite(item.path)) return std::unexpected(path_edit::out_of_range(name));
    path_edit::changed_shape_becomes_path(item);
    json::Object o;
    if (!subpaths.empty()) {
      o.insert_or_assign("subpaths", json::Value(static_cast<std::uint64_t>(subpaths.size())));
      return json::Value(std::move(o));
    }
    if (auto removed = doc.remove_item(item_id); !removed)
      return std::unexpected(EngineError::from(removed.error()));
    std::erase(selection.items, item_id);
    o.insert_or_assign("deleted", json::Value(true));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::anchors
