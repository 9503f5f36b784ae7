// "object.caption" and the refreshing of live captions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "engine/captions/commands.hpp"
#include "engine/detail/counts.hpp"
#include "engine/neighbours.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/checks.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv::cmd::captions {
namespace {

// Places caption frames beside page items and keeps the text of live ones in step with their
// sources. Both paths meet in fill, which expands a template for one item and its asset: caption
// calls it for each target it finds, refresh_live for each live frame whose source and story
// exist. For a live caption, caption stores the source id and the unexpanded template on the
// frame, and refresh_live reads them back to rewrite the frame's story.
constexpr std::string_view kName = "object.caption";

// An item found anywhere (document spreads first, then parent spreads): its spread and its complete
// transform to spread coordinates.
struct Located {
  SpreadRef spread;
  // Points into the document and does not own the item; caption is done with it before
  // add_text_frame changes the document.
  const Item* item = nullptr;
  Affine xf;
};

std::optional<Located> locate(const Document& doc, ItemId id) {
  const std::optional<ItemLocation> at = doc.find(id);
  const Item* item = at ? doc.item_at(*at) : nullptr;
  if (!item) return std::nullopt;
  // The item's own transform applies first, then that of its parents.
  return Located{at->spread, item, doc.parent_xf(*at) * item->xf};
}

std::string upper(std::string s) {
  // Only ASCII letters change, so the result does not depend on the locale and the bytes of
  // multi-byte UTF-8 characters pass through.
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string variable(const Item& item, const Affine& xf, const Asset* asset, std::string_view name) {
  if (name == "label") return item.label;
  if (name == "altText") return item.alt_text;
  // The two variables above come from the item itself; the rest need an asset and expand to
  // nothing without one.
  if (!asset) return {};
  if (name == "name") return asset->name;
  if (name == "path") return asset->link.value_or(std::string());
  if (name == "format") {
    // "image/jpeg" gives "JPEG"; a type without a slash is used whole.
    const std::size_t slash = asset->mime.rfind('/');
    return upper(slash == std::string::npos ? asset->mime : asset->mime.substr(slash + 1));
  }
  if (!asset->pixels) return {};
  if (name == "dimensions") {
    return std::to_string(asset->pixels->first) + " \u00d7 " + std::to_string(asset->pixels->second);
  }
  if (name == "ppi") {
    // Not null here: fill, the only caller, passes an asset only for an item that has a graphic.
    const Graphic& g = *item.content.graphic();
    // (a, b) is where the graphic's transform sends the horizontal unit vector, and `xf` carries
    // it on to the spread without translation. Taking its length keeps the shown width right for a
    // rotated picture.
    const Vec2 across = xf.apply_vector({g.xf.a, g.xf.b});
    const double shown = std::hypot(across.x, across.y) * g.size.width;
    // Both widths above 0, so the division is defined; a value that is not finite writes nothing.
    if (!(g.size.width > 0) || !(shown > 0)) return {};
    // A picture 1200 pixels wide, shown 288 points wide, gives 1200 * 72 / 288 = 300. Only the
    // horizontal direction is measured.
    const double ppi = std::round(double(asset->pixels->first) * 72 / shown);
    if (!std::isfinite(ppi)) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", ppi);
    return buf;
  }
  return {};
}

// The axis-aligned box of the item's outline box carried through `xf` (its four corners).
Rect box_of(const Item& item, const Affine& xf) {
  // A path without bounds counts as an empty box at the item's own origin.
  const Rect r = item.path.bounds().value_or(Rect{0, 0, 0, 0});
  return shapes::rectangle(r).bounds(xf).value_or(r);
}

json::Value ids_result(const std::vector<ItemId>& ids) {
  json::Array list;
  for (const ItemId id : ids) list.push_back(json::Value(id.value));
  json::Object o;
  o.insert_or_assign("ids", json::Value(std::move(list)));
  return json::Value(std::move(o));
}

}  // namespace

std::string fill(const Document& doc, const Item& item, const Affine& xf, std::string_view text) {
  const Asset* asset = nullptr;
  // `asset` stays null for an item without a graphic and for one whose asset the document does not
  // hold.
  if (const Graphic* g = item.content.graphic()) {
    if (const Shared<Asset>* a = doc.assets.get(g->asset)) asset = a->get();
  }
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    // Braces do not nest: the first "}" ends the name, so "{a{name}" looks up "a{name", which is
    // unknown and expands to nothing.
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    // The value goes straight to `out` and is not scanned again, so a label containing "{name}"
    // appears as written.
    out += variable(item, xf, asset, text.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

EngineResult<json::Value> caption(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  const std::string text = str_param(params, "text").value_or("{name}");
  const std::string position = str_param(params, "position").value_or("below");
  if (position != "below" && position != "above" && position != "left" && position != "right") {
    return std::unexpected(EngineError::bad_params(std::string(kName), "unknown position `" + position + "`"));
  }
  const json::Value* offset_v = params.find("offset");
  const double offset = offset_v && offset_v->is_number() ? *offset_v->as_f64() : 0;
  const json::Value* height_v = params.find("height");
  // At least 1, and used only above and below the item; a caption at the side takes the height of
  // the item's box and a width of 144.
  const double height = std::max(height_v && height_v->is_number() ? *height_v->as_f64() : 24, 1.0);
  const std::optional<std::string> style = str_param(params, "style");
  const bool live = bool_param(params, "live").value_or(false);
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // Checked before the edit, so an unknown style is refused before any frame is made.
  if (style) {
    const auto& styles = d->document->styles_or_default().paragraph;
    if (std::none_of(styles.begin(), styles.end(), [&](const auto& s) { return s.name == *style; })) {
      return std::unexpected(EngineError::bad_params(std::string(kName), "no paragraph style `" + *style + "`"));
    }
  }
  const LayerId layer = object::new_item_layer(*d);
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    ParaFormat para;
    para.style = style ? *style : doc.styles_or_default().default_paragraph;
    std::vector<ItemId> made;
    for (const ItemId id : *targets) {
      const std::optional<Located> at = locate(doc, id);
      // An id that names no item is passed over; only when no target is left does the command
      // fail, at the end.
      if (!at) continue;
      const Rect b = box_of(*at->item, at->xf);
      const std::string words = fill(doc, *at->item, at->xf, text);
      Rect r;
      // y grows downwards. For a box from (10, 20) to (110, 70) with offset 5 and height 24,
      // "below" gives (10, 75) to (110, 99) and "above" gives (10, -9) to (110, 15).
      if (position == "below") {
        r = {b.x0, b.y1 + offset, b.x1, b.y1 + offset + height};
      } else if (position == "above") {
        r = {b.x0, b.y0 - offset - height, b.x1, b.y0 - offset};
      } else if (position == "right") {
        r = {b.x1 + offset, b.y0, b.x1 + offset + 144, b.y1};
      } else {
        r = {b.x0 - offset - 144, b.y0, b.x0 - offset, b.y1};
      }
      // Very large offsets or transforms can overflow to infinity. One such target refuses the
      // whole command.
      if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) {
        return std::unexpected(EngineError::bad_params(std::string(kName), "the caption would lie out of range"));
      }
      auto frame = doc.add_text_frame(at->spread, r, layer, words, para);
      if (!frame) return std::unexpected(EngineError::from(frame.error()));
      // Stores the template, not the expanded words, because refresh_live has to expand it again.
      if (live) doc.item_mut(frame->first)->live_caption = LiveCaption{id, text};
      made.push_back(frame->first);
    }
    if (made.empty()) return std::unexpected(EngineError::bad_params(std::string(kName), "nothing to caption"));
    // The new frames replace the selection; starting from an empty one drops whatever else it
    // held.
    sel = Selection{};
    sel.items = made;
    return ids_result(made);
  });
}

}  // namespace qv::cmd::captions

namespace qv::captions {

bool any_live(const Spread& spread) {
  for (const Shared<Item>& top : spread.items) {
    bool found = false;
    // The walk does not stop at a hit, so the lambda carries an earlier one along; the search ends
    // between top-level items.
    if (top) top->walk([&](const Item& item) { found = found || item.live_caption.has_value(); });
    if (found) return true;
  }
  return false;
}

bool refresh_live(Document& doc) {
  // The live caption frames first, so that all their sources are found in one walk over the document.
  std::vector<std::pair<StoryId, const LiveCaption*>> live;
  // Runs parallel to `live`: entry k is the source of live[k], so both must be filled together.
  std::vector<ItemId> sources;
  for (const Shared<Spread>& spread : doc.spreads) {
    for (const Shared<Item>& top : spread->items) {
      top->walk([&](const Item& item) {
        const TextFrame* frame = item.content.text();
        if (!frame || !item.live_caption) return;
        live.emplace_back(frame->story, &*item.live_caption);
        sources.push_back(item.live_caption->source);
      });
    }
  }
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(sources);
  // Collected first and applied afterwards, because `live` holds pointers into the document that
  // must be read before any story changes.
  std::vector<std::pair<StoryId, std::string>> changes;
  for (std::size_t k = 0; k < live.size(); ++k) {
    const Item* source = found[k] ? doc.item_at(*found[k]) : nullptr;
    // A caption whose source is gone keeps its last text.
    if (!source) continue;
    const Shared<Story>* story = doc.stories.get(live[k].first);
    if (!story) continue;
    const Affine xf = doc.parent_xf(*found[k]) * source->xf;
    std::string words = cmd::captions::fill(doc, *source, xf, live[k].second->template_);
    // Recording only texts that differ leaves the other stories and their `rev` untouched, and
    // lets the result tell whether anything needed rewriting.
    if (words != (*story)->text) changes.emplace_back(live[k].first, std::move(words));
  }
  for (const auto& [id, words] : changes) {
    Story* story = doc.story_mut(id);
    if (!story) continue;
    story->replace(0, story->text.size(), words);
    story->rev = detail::saturating_inc(story->rev);
  }
  return !changes.empty();
}

}  // namespace qv::captions
