// Snippets: the bytes of a clip document, placing a snippet's items under fresh ids, and the style
// carry-over every copy between documents makes.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/edit/commands.hpp"
#include "engine/file/bytes.hpp"
#include "engine/file/place.hpp"
#include "engine/object/creation.hpp"
#include "engine/session.hpp"
#include "format/container.hpp"

namespace qv::cmd::file {
namespace {

constexpr std::string_view kSnippetPlace = "snippet.place";

// Both numbers, or none: a lone x or y moves nothing.
std::optional<Point> both_xy(const json::Value& params) {
  const json::Value* x = params.find("x");
  const json::Value* y = params.find("y");
  if (!x || !y || !x->is_number() || !y->is_number()) return std::nullopt;
  return Point{*x->as_f64(), *y->as_f64()};
}

}  // namespace

// On a clash of names the destination's own swatch or style stays and the source's is left out.
// Inserting into `names` while copying also means that a swatch name occurring twice in the source
// is added once.
void carry_styles(Document& dest, const Document& source) {
  std::set<std::string, std::less<>> names;
  for (const Swatch& s : dest.swatches) names.insert(s.name);
  for (const Swatch& s : source.swatches) {
    if (names.insert(s.name).second) dest.swatches.push_back(s);
  }
  if (!source.styles) return;
  const styles::Styles& from = *source.styles;
  // Missing styles are gathered in local vectors first, so `to` is no longer read once styles_mut
  // has been called, and a destination that lacks nothing never reaches that call.
  const styles::Styles& to = dest.styles_or_default();
  std::vector<styles::ParagraphStyle> paras;
  for (const styles::ParagraphStyle& p : from.paragraph) {
    if (!to.para(p.name)) paras.push_back(p);
  }
  std::vector<styles::CharacterStyle> chars;
  for (const styles::CharacterStyle& c : from.character) {
    if (!to.char_style(c.name)) chars.push_back(c);
  }
  if (paras.empty() && chars.empty()) return;
  styles::Styles& mut = dest.styles_mut();
  mut.paragraph.insert(mut.paragraph.end(), std::make_move_iterator(paras.begin()), std::make_move_iterator(paras.end()));
  mut.character.insert(mut.character.end(), std::make_move_iterator(chars.begin()), std::make_move_iterator(chars.end()));
}

// An empty result counts as a failure, so a caller that gets bytes has at least one.
EngineResult<std::vector<std::uint8_t>> snippet_bytes_of(const Document& clip) {
  auto bytes = format::save(clip);
  if (!bytes) return std::unexpected(EngineError::doc(bytes.error().text()));
  if (bytes->empty()) return std::unexpected(EngineError::doc("the snippet could not be written"));
  return std::move(*bytes);
}

EngineResult<std::vector<std::uint8_t>> snippet_bytes(const Session& session) {
  EngineResult<Document> clip = edit::clip_doc(session);
  if (!clip) return std::unexpected(std::move(clip.error()));
  return snippet_bytes_of(*clip);
}

// Parsing, the spread and the offset are all checked before session.edit starts, so input refused
// there leaves the document untouched. Only the first spread of the snippet is placed.
EngineResult<json::Value> snippet_place_bytes(Session& session, const json::Value& params,
                                              std::span<const std::uint8_t> bytes) {
  EngineResult<Document> snippet = from_bytes(bytes);
  if (!snippet) return std::unexpected(snippet.error());
  const Document& src = *snippet;
  if (src.spreads.empty() || !src.spreads.front() || src.spreads.front()->items.empty()) {
    return std::unexpected(bad(kSnippetPlace, "the snippet is empty"));
  }
  const EngineResult<SpreadRef> spread = spread_param(params, kSnippetPlace);
  if (!spread) return std::unexpected(spread.error());

  std::vector<ItemId> ids;
  // Finds the top-left corner of all items together, taking x and y separately, so it may belong
  // to no single item. Items at (10, 50) and (30, 20) give (10, 20); with x and y both 100 the
  // offset is (90, 80), and they land at (100, 130) and (120, 100).
  double cx = std::numeric_limits<double>::infinity(), cy = cx;
  for (const Shared<Item>& item : src.spreads.front()->items) {
    ids.push_back(item->id);
    const Rect b = item->bounds();
    if (!std::isnan(b.x0)) cx = std::min(cx, b.x0);
    if (!std::isnan(b.y0)) cy = std::min(cy, b.y0);
  }
  // Still positive infinity means no item had a usable edge; 0 then makes the offset the given
  // coordinate itself. A corner at negative infinity is left alone and, when x and y are given,
  // fails the finite check below.
  if (std::isinf(cx) && cx > 0) cx = 0;
  if (std::isinf(cy) && cy > 0) cy = 0;
  Vec2 offset{0, 0};
  if (const std::optional<Point> at = both_xy(params)) offset = Vec2{at->x - cx, at->y - cy};
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) {
    return std::unexpected(bad(kSnippetPlace, "`x` and `y` put the snippet out of range"));
  }

  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    // Swatches and styles go in before the duplicates, so their names are already there when the
    // new items arrive.
    carry_styles(doc, src);
    EngineResult<std::vector<ItemId>> made = object::duplicate_from(doc, src, ids, *spread, offset);
    if (!made) return std::unexpected(made.error());
    // The old selection is dropped whole, leaving just the placed items selected.
    selection = Selection{};
    selection.items = *made;
    json::Array out;
    for (const ItemId id : *made) out.push_back(json::Value(id.value));
    json::Object o;
    o.insert_or_assign("ids", json::Value(std::move(out)));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::file
