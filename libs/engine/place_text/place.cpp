// Placing a text file at the caret, into a frame or into a new frame.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/params.hpp"
#include "engine/place_text/place_text.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "textimport/import.hpp"

namespace qv::place_text {
namespace {

constexpr std::string_view kPlace = "file.place";
constexpr std::size_t kPlaceMaxPages = 2000;

using cmd::bad;

// Where the text goes, in order of precedence.
struct Target {
  std::optional<TextSel> caret;   // the text insertion point, outside table cells and footnotes
  std::optional<ItemId> frame;    // else this frame
  std::size_t page = 0;           // else a new frame on this page (0-based, clamped to the last)
  std::optional<Rect> rect;       // at this rectangle, else inside the page's margins
};

std::optional<bool> bool_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v ? v->as_bool() : std::nullopt;
}

// `rect` when its corners and size are finite numbers.
std::optional<Rect> finite_rect(const json::Value& params) {
  const std::optional<Rect> r = cmd::rect_param(params, "rect");
  if (!r) return std::nullopt;
  for (const double v : {r->x0, r->y0, r->x1, r->y1, r->x1 - r->x0, r->y1 - r->y0}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return r;
}

// Puts the imported story in place of the whole text of `frame`'s story (which a frame without text
// content is given first). The frame alone is selected after.
std::expected<StoryId, EngineError> place_in_frame(Document& doc, Selection& selection, ItemId frame,
                                                   const Story& imported) {
  const Item* item = doc.item(frame);
  if (!item) return std::unexpected(bad(kPlace, "no such frame"));
  StoryId id;
  if (const TextFrame* text = item->content.text()) {
    id = text->story;
  } else {
    const auto given = doc.give_empty_story(frame);
    if (!given) return std::unexpected(EngineError::from(given.error()));
    id = *given;
    if (Story* s = doc.story_mut(id)) {
      s->direction = doc.new_story_direction();
    }
  }
  Story* story = doc.story_mut(id);
  if (!story) return std::unexpected(EngineError::from(DocError::NoSuchStory{id}));
  story->delete_(0, story->text.size());
  story->insert_story(0, imported, doc.next_id);
  if (!imported.paras.empty() && !story->paras.empty()) {
    const std::optional<std::uint64_t> table = story->paras.front().table;
    story->paras.front() = imported.paras.front();
    story->paras.front().table = table;
  }
  selection = Selection{};
  selection.items = {frame};
  return id;
}

}  // namespace

EngineResult<json::Value> place_text(Session& session, const json::Value& params, std::string_view name,
                                     std::span<const std::uint8_t> bytes) {
  return place_parsed(session, params, textimport::import(name, bytes));
}

EngineResult<json::Value> place_parsed(Session& session, const json::Value& params,
                                       std::expected<textimport::Imported, textimport::ImportError> imported) {
  if (!imported) return std::unexpected(bad(kPlace, imported.error().display()));
  if (params.if_object() && bool_param(params, "removeStyles").value_or(false)) strip(*imported);
  const EngineResult<Conflicts> mode = read_conflicts(params, kPlace);
  if (!mode) return std::unexpected(mode.error());
  const StyleMap map = read_style_map(params);

  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  map_styles(*imported, *mode, map, d->document->styles_or_default());

  const bool flow = bool_param(params, "autoflow").value_or(false);
  Target target;
  if (d->selection.text && !d->selection.text->cell) {
    target.caret = d->selection.text;
  } else if (const std::optional<std::uint64_t> frame = cmd::id_param(params, "frame")) {
    target.frame = ItemId{*frame};
    // Giving a group a story would drop its members.
    const Item* item = d->document->item(*target.frame);
    if (item && item->content.group()) return std::unexpected(bad(kPlace, "`frame` names a group"));
  } else {
    for (const ItemId id : d->selection.items) {
      const Item* item = d->document->item(id);
      if (!item) continue;
      const Content::Kind kind = item->content.kind();
      if (kind == Content::Kind::text || kind == Content::Kind::unassigned) {
        target.frame = id;
        break;
      }
    }
  }
  if (const std::optional<std::uint64_t> page = cmd::id_param(params, "page")) {
    target.page = *page == 0 ? 0 : static_cast<std::size_t>(*page - 1);
  }
  target.rect = finite_rect(params);
  const fonts::FontDb& fonts = session.fonts();

  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    add_styles(doc, *imported, *mode == Conflicts::redefine);
    // Taken out of the import and dropped once it is in place: the document holds its own copy, and
    // the measuring below need not find both in memory (a table of a hundred thousand cells).
    std::optional<Story> taken(std::move(imported->story));
    const Story& text = *taken;
    StoryId story;
    if (target.caret) {
      story = target.caret->story;
      Story* s = doc.story_mut(story);
      if (!s) return std::unexpected(EngineError::from(DocError::NoSuchStory{story}));
      const std::size_t lo = std::min(target.caret->anchor, target.caret->focus);
      const std::size_t hi = std::max(target.caret->anchor, target.caret->focus);
      s->delete_(lo, hi);
      const std::size_t end = s->insert_story(lo, text, doc.next_id);
      TextSel& sel = *selection.text;
      sel.anchor = sel.focus = end;
    } else {
      std::optional<ItemId> frame = target.frame;
      if (!frame) {
        const std::size_t pages = qv::page_count(doc);
        const std::optional<detail::PageAt> at = detail::page_at(doc, std::min(target.page, pages == 0 ? 0 : pages - 1));
        if (!at) return std::unexpected(bad(kPlace, "no such page"));
        const Rect rect = target.rect.value_or(at->page->margin_rect());
        const LayerId layer = doc.layers.empty() ? LayerId{0} : doc.layers.front().id;
        const auto made = doc.add_text_frame(SpreadRef::doc(at->spread), rect, layer, "", ParaFormat{});
        if (!made) return std::unexpected(EngineError::from(made.error()));
        frame = made->first;
      }
      const auto placed = place_in_frame(doc, selection, *frame, text);
      if (!placed) return std::unexpected(placed.error());
      story = *placed;
    }
    taken.reset();

    // Measured through the shared composition cache where there is one: the export or the canvas
    // that shows the document next finds the story composed as it is left.
    compose::cache::Cache* const cache = session.cache.get();
    std::size_t added = 0;
    if (flow) {
      const EngineResult<std::size_t> flowed = cache ? autoflow(doc, story, kPlaceMaxPages, kPlace, *cache)
                                                     : autoflow(doc, story, kPlaceMaxPages, kPlace, fonts);
      if (!flowed) return std::unexpected(flowed.error());
      added = *flowed;
    }
    // An autoflow that succeeded leaves the story fitting; composing it once more would only say so.
    const bool overset = !flow && (cache ? fit(doc, story, *cache) : fit(doc, story, fonts)).overset.has_value();
    json::Array warnings;
    for (const std::string& w : imported->warnings) warnings.emplace_back(w);
    json::Object out;
    out.insert_or_assign("story", json::Value(story.value));
    out.insert_or_assign("pagesAdded", json::Value(static_cast<std::uint64_t>(added)));
    out.insert_or_assign("overset", json::Value(overset));
    out.insert_or_assign("warnings", json::Value(std::move(warnings)));
    return json::Value(std::move(out));
  });
}

}  // namespace qv::place_text
