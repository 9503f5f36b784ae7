// "path.split": the Scissors. A path is cut at the point nearest to a spread position: an open
// subpath becomes two items, a closed one opens there.
#include <cstdint>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/path_edit.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::paths {
namespace {

// Within this much of a segment's end the cut falls on that anchor rather than beside it.
constexpr double kOnAnchor = 0.001;

}  // namespace

EngineResult<json::Value> split_path(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.split";
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kName, "missing id"));
  const std::optional<Point> at = point_param(params, "at");
  if (!at) return std::unexpected(bad(kName, "missing at"));
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const ItemId item_id{*id};
    const std::optional<SpreadPlace> place = spread_xf(doc, item_id);
    const Item* found = place ? doc.item_at(place->at) : nullptr;
    if (!found) return std::unexpected(path_edit::no_item(item_id));
    const Item before = *found;
    if (before.content.kind() != Content::Kind::unassigned) {
      return std::unexpected(bad(kName, "only empty paths and frames can be cut"));
    }
    const std::optional<Affine> inverse = object::invert(place->xf);
    if (!inverse) return std::unexpected(path_edit::no_inverse(kName));
    const std::optional<PathNearest> near = before.path.nearest(inverse->apply(*at));
    if (!near) return std::unexpected(bad(kName, "the object has no path"));

    SubPath sub = before.path.subpaths[near->subpath];
    std::size_t n = sub.anchors.size();
    std::size_t c = 0;
    if (near->t < kOnAnchor) {
      c = near->segment;
    } else if (near->t > 1 - kOnAnchor) {
      c = (near->segment + 1) % n;
    } else {
      sub.insert_anchor(near->segment, near->t);
      c = near->segment + 1;
      ++n;
    }
    std::vector<SubPath> pieces;
    const auto range = [&](std::size_t from, std::size_t to) {  // anchors from..to, both included
      return std::vector<Anchor>(sub.anchors.begin() + static_cast<std::ptrdiff_t>(from),
                                 sub.anchors.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    };
    if (sub.closed) {
      // One open piece from the cut round to the cut again; no direction line leaves its ends.
      std::vector<Anchor> run = range(c, n - 1);
      if (c > 0) {
        const std::vector<Anchor> head = range(0, c - 1);
        run.insert(run.end(), head.begin(), head.end());
      }
      run.push_back(sub.anchors[c]);
      run.front().in = run.front().p;
      run.back().out = run.back().p;
      pieces.push_back(SubPath{std::move(run), false});
    } else {
      if (c == 0 || c + 1 >= n) return std::unexpected(bad(kName, "that's an end point"));
      std::vector<Anchor> a = range(0, c), b = range(c, n - 1);
      a.back().out = a.back().p;
      b.front().in = b.front().p;
      pieces.push_back(SubPath{std::move(a), false});
      pieces.push_back(SubPath{std::move(b), false});
    }

    Item* item = doc.item_mut_at(place->at);
    item->path.subpaths[near->subpath] = pieces.front();
    if (item->shape != Shape::graphicLine) item->shape = Shape::path;
    json::Array ids{json::Value(item_id.value)};
    selection = Selection{};
    selection.items = {item_id};
    if (pieces.size() == 2) {
      Item second = before;
      second.id = ItemId{ids::take(doc.next_id)};
      second.path = PathData{{std::move(pieces.back())}};
      second.shape = Shape::path;
      const ItemId second_id = second.id;
      // A top-level piece goes in front of everything on the spread; a group member's stays in its
      // group, directly above the cut member.
      if (place->at.path.size() == 1) {
        if (auto inserted = doc.insert_item(place->at.spread, std::move(second)); !inserted)
          return std::unexpected(EngineError::from(inserted.error()));
      } else if (auto inserted = path_edit::insert_beside(doc, place->at, std::move(second), 1); !inserted) {
        return std::unexpected(inserted.error());
      }
      ids.push_back(json::Value(second_id.value));
      selection.items.push_back(second_id);
    }
    json::Object o;
    o.insert_or_assign("ids", json::Value(std::move(ids)));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::paths
