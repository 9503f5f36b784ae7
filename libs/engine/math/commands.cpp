// "math.insert" and "math.svg".
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "doc/asset.hpp"
#include "doc/ids.hpp"
#include "doc/story/story.hpp"
#include "engine/anchored/commands.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/math/commands.hpp"
#include "engine/math/svg.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv::cmd::mathexpr {
namespace {

// Turns a math expression into an SVG picture and either returns it or puts it in the document.
// `insert` tries three targets in order: the object named by `id`, the text caret, then a spread.
// All three build their graphic with `math_item`, which also registers the SVG as an asset, so it
// is called inside an edit. The expression is kept as the item's alternative text.
constexpr std::string_view kInsert = "math.insert";

json::Value id_result(ItemId id) {
  json::Object o;
  o.insert_or_assign("id", json::Value(id.value));
  return json::Value(std::move(o));
}

}  // namespace

// Returns an item that is not yet in the document; the caller inserts it, anchors it or takes its
// parts. A bad expression fails before any id is taken or asset stored.
std::expected<Item, std::string> math_item(Document& doc, std::string_view expression, double size, LayerId layer,
                                           double x, double y) {
  auto svg = math::to_svg(expression, size);
  if (!svg) return std::unexpected(std::move(svg.error()));
  Asset asset;
  asset.id = AssetId{ids::take(doc.next_id)};
  asset.name = "math.svg";
  asset.mime = "image/svg+xml";
  asset.bytes = std::make_shared<const Asset::Bytes>(svg->text.begin(), svg->text.end());
  Graphic g;
  // The graphic refers to the id that `insert_asset` returns, not to the one set above.
  g.asset = assets::insert_asset(doc.assets, std::move(asset));
  g.size = {svg->width, svg->height};
  // No scaling, just a move to the item's corner. The path below covers the same area: a 40 by 12
  // picture at 36, 36 spans 36 to 76 across and 36 to 48 down.
  g.xf = Affine{1, 0, 0, 1, x, y};
  Item item(ItemId{ids::take(doc.next_id)}, layer, Shape::rectangle,
            shapes::rectangle(Rect{x, y, x + svg->width, y + svg->height}));
  item.name = "Math";
  item.alt_text = std::string(expression);
  item.content = std::move(g);
  return item;
}

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
  const std::optional<std::string> latex = str_param(params, "latex");
  if (!latex) return std::unexpected(bad(kInsert, "`latex` required"));
  // A missing size means 12, and others are brought into range: 1 becomes 2, 1000 becomes 400.
  const double size = std::clamp(number_param(params, "size").value_or(12), 2.0, 400.0);
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // Falls back from the active layer to the document's first layer, then to id 0 when there are no
  // layers.
  const LayerId layer = d->active_layer.value_or(d->document->layers.empty() ? LayerId{0} : d->document->layers.front().id);
  const auto refused = [](std::string message) { return std::unexpected(bad(kInsert, std::move(message))); };

  // A given `id` wins over the caret and over `x` and `y`, which are not read on this path.
  if (const std::optional<std::uint64_t> id = id_param(params, "id")) {
    return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
      const Item* old = doc.item(ItemId{*id});
      if (!old) return refused("no such object");
      // Its content is replaced: a text frame would leave its story's thread naming a frame without
      // text, and a group would lose its members.
      if (old->content.kind() == Content::Kind::text) return refused("`id` names a text frame");
      if (old->content.kind() == Content::Kind::group) return refused("`id` names a group");
      // Copied before `math_item` changes the document; the new picture keeps the old top left
      // corner but takes its own size.
      const Rect box = old->bounds();
      auto made = math_item(doc, *latex, size, layer, box.x0, box.y0);
      if (!made) return refused(std::move(made.error()));
      // Looked up again for writing. Path, content and alternative text are replaced, while the
      // object's id, name and layer stay as they were.
      Item* item = doc.item_mut(ItemId{*id});
      item->path = std::move(made->path);
      item->content = std::move(made->content);
      item->alt_text = std::move(made->alt_text);
      return id_result(ItemId{*id});
    });
  }

  // Read before the caret is considered, so an invalid spread is refused even when the picture
  // would go into text.
  const EngineResult<SpreadRef> spread = spread_param(params, kInsert);
  if (!spread) return std::unexpected(spread.error());
  const std::optional<double> x = number_param(params, "x"), y = number_param(params, "y");
  const std::optional<TextSel> caret = d->selection.text;

  // A caret inside a table cell does not qualify and falls through to placement on the spread.
  if (caret && !caret->cell) {
    return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
      // Built before the selected text is deleted, so an expression that cannot be rendered is
      // refused with the text still in place.
      auto made = math_item(doc, *latex, size, layer, 0, 0);
      if (!made) return refused(std::move(made.error()));
      // The selection may run backwards: anchor 9 and focus 4 delete 4 to 9 and insert at 4. Both
      // ends are limited to the story's length.
      std::size_t lo = std::min(caret->anchor, caret->focus);
      if (Story* story = doc.story_mut(caret->story)) {
        const std::size_t length = story->text.size();
        lo = std::min<std::size_t>(lo, length);
        story->delete_(lo, std::min<std::size_t>(std::max(caret->anchor, caret->focus), length));
      }
      std::vector<Item> items;
      items.push_back(std::move(*made));
      const auto pos = cmd::anchored::anchor_items(doc, caret->story, lo, std::move(items), AnchorPosition{});
      if (!pos) return std::unexpected(EngineError::from(pos.error()));
      TextSel sel = *caret;
      // The caret collapses to the position that anchoring returned. The reply carries this
      // position and an `inline` flag instead of an id.
      sel.anchor = sel.focus = *pos;
      selection.text = sel;
      json::Object o;
      o.insert_or_assign("inline", json::Value(true));
      o.insert_or_assign("pos", json::Value(static_cast<std::uint64_t>(*pos)));
      return json::Value(std::move(o));
    });
  }

  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    Point corner{36, 36};
    const Spread* s = doc.spread(*spread);
    if (s && !s->pages.empty()) {
      const Page& p = s->pages.front();
      // Starts at the top left margin corner of the spread's first page. On a left page the
      // outside margin is on the left, on others the inside one: a right page at x 600 with an
      // inside margin of 50 gives 650.
      corner = {p.x + (p.side == PageSide::left ? p.margins.outside : p.margins.inside), p.margins.top};
    }
    // Each coordinate overrides its default separately, so giving `x` alone keeps the margin's
    // `y`.
    if (x) corner.x = *x;
    if (y) corner.y = *y;
    auto made = math_item(doc, *latex, size, layer, corner.x, corner.y);
    if (!made) return refused(std::move(made.error()));
    const auto inserted = doc.insert_item(*spread, std::move(*made));
    if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    selection = Selection{};
    selection.items = {*inserted};
    return id_result(*inserted);
  });
}

// Needs no open document: the session is unused and no asset is stored.
EngineResult<json::Value> svg(Session&, const json::Value& params) {
  const std::optional<std::string> latex = str_param(params, "latex");
  if (!latex) return std::unexpected(bad("math.svg", "`latex` required"));
  auto out = math::to_svg(*latex, number_param(params, "size").value_or(12));
  if (!out) return std::unexpected(bad("math.svg", std::move(out.error())));
  json::Object o;
  o.insert_or_assign("svg", json::Value(std::move(out->text)));
  o.insert_or_assign("width", json::Value(out->width));
  o.insert_or_assign("height", json::Value(out->height));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::mathexpr
