// The threading commands' handlers. Arguments are read, and refused, before the edit; the document
// model's check_thread then refuses a pair before anything is linked, so every refusal names the
// first thing wrong and changes nothing.
#include "engine/thread/commands.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "compose/cache.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/params.hpp"
#include "engine/place_text/place_text.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"

namespace qv::cmd::thread {
namespace {

// The command names that refusals are reported under; kThread also labels the edits autoflow
// makes.
constexpr std::string_view kThread = "text.thread";
constexpr std::string_view kUnthread = "text.unthread";
constexpr std::string_view kRemove = "text.removeFromThread";

const Layer* layer_of(const Document& doc, LayerId id) {
  const auto it =
      std::find_if(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == id; });
  // The pointer goes into the document's own layer list, so it must not be kept across a change to
  // that list.
  return it == doc.layers.end() ? nullptr : &*it;
}

bool is_text_frame(const Document& doc, ItemId id) {
  const Item* item = doc.item(id);
  // An id without an item gives false, so a selection naming a missing item is passed over rather
  // than failing.
  return item && item->content.text();
}

// The rectangle of a new frame: corners in order, at least half a point wide and high. None when a
// corner or the size is not a finite number (corners near the largest double overflow in the size).
std::optional<Rect> thread_frame_rect(const Rect& r) {
  for (const double v : {r.x0, r.y0, r.x1, r.y1}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  const double x0 = std::min(r.x0, r.x1), y0 = std::min(r.y0, r.y1);
  // Corners (10, 5) and (4, 5) give x from 4 to 10 and y from 5 to 5.5: the far corner is pushed
  // out to the least size and the near one stays.
  const Rect out{x0, y0, std::max({r.x0, r.x1, x0 + 0.5}), std::max({r.y0, r.y1, y0 + 0.5})};
  if (!std::isfinite(out.x1 - out.x0) || !std::isfinite(out.y1 - out.y0)) return std::nullopt;
  return out;
}

// Whether the story runs past its last frame, through the session's composition cache when it has
// one: the canvas then takes that composition rather than composing the story whole a second time.
bool overset_with(const Document& doc, StoryId story, compose::cache::Cache* cache, const fonts::FontDb& fonts) {
  return cache ? place_text::fit(doc, story, *cache).overset.has_value() : overset(doc, story, fonts);
}

json::Value story_result(const Document& doc, StoryId story, compose::cache::Cache* cache,
                         const fonts::FontDb& fonts) {
  json::Object out;
  out.insert_or_assign("story", json::Value(story.value));
  out.insert_or_assign("overset", json::Value(overset_with(doc, story, cache, fonts)));
  return json::Value(std::move(out));
}

}  // namespace

bool overset(const Document& doc, StoryId story, const fonts::FontDb& fonts) {
  return place_text::fit(doc, story, fonts).overset.has_value();
}

bool overset(const Document& doc, StoryId story) {
  return overset(doc, story, fonts::FontDb::global());
}

EngineResult<void> check_editable(const Document& doc, ItemId id, std::string_view name) {
  const Item* item = doc.item(id);
  if (!item) return std::unexpected(EngineError::from(DocError(DocError::NoSuchItem{id})));
  const Layer* layer = layer_of(doc, item->layer);
  if (item->locked || (layer && layer->locked)) {
    return std::unexpected(bad(name, to_string(id) + " is locked or on a locked layer"));
  }
  return {};
}

EngineResult<ItemId> frame_param(const Session& session, const json::Value& params, std::string_view name) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  std::optional<ItemId> frame;
  if (const auto given = id_param(params, "frame")) {
    // A given id is final: when it is no text frame the command is refused below, without falling
    // back to the selection.
    frame = ItemId{*given};
  } else {
    const auto& items = d->selection.items;
    // The first text frame in selection order is taken even when it is locked; check_editable then
    // refuses it, and later frames are not tried.
    const auto it =
        std::find_if(items.begin(), items.end(), [&](ItemId id) { return is_text_frame(doc, id); });
    if (it == items.end()) return std::unexpected(bad(name, "no text frame given or selected"));
    frame = *it;
  }
  if (!is_text_frame(doc, *frame))
    return std::unexpected(bad(name, to_string(*frame) + " is not a text frame"));
  if (auto ok = check_editable(doc, *frame, name); !ok) return std::unexpected(ok.error());
  return *frame;
}

// Two of `from`, `to` and `rect` settle the pair (a, b), where a comes right before b and a new
// frame made from `rect` stands in for the missing end. Making the frame, linking, autoflow and
// measuring share one edit, so an error returned by a late step also undoes the frame made
// earlier.
EngineResult<json::Value> thread(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> from = id_param(params, "from");
  const std::optional<std::uint64_t> to = id_param(params, "to");
  std::optional<Rect> rect;
  if (const std::optional<Rect> given = rect_param(params, "rect")) {
    rect = thread_frame_rect(*given);
    if (!rect) return std::unexpected(bad(kThread, "rect must be finite"));
  }
  // Read even when no rect is given, so a bad spread is refused for two existing frames as well.
  const EngineResult<SpreadRef> spread = spread_param(params, kThread);
  if (!spread) return std::unexpected(spread.error());
  const json::Value* flow_value = params.find("autoflow");
  // An absent `autoflow`, or one that gives no bool, means no pages are added.
  const bool flow = flow_value && flow_value->as_bool().value_or(false);
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // Taken from the session before the edit, whose callback is handed just the document and the
  // selection. The layer is kept as an id and looked up again in the document being edited.
  const std::optional<LayerId> active_layer = d->active_layer;
  const fonts::FontDb& fonts = session.fonts();
  compose::cache::Cache* const cache = session.cache.get();

  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const int given = int(from.has_value()) + int(to.has_value()) + int(rect.has_value());
    // `from` with `to` counts 2 and passes; a lone `from` counts 1 and all three count 3, and both
    // are refused. Past this check, a missing `from` or `to` means that `rect` is set, which the
    // dereference of `rect` below relies on.
    if (given != 2) return std::unexpected(bad(kThread, "give two of from, to and rect"));
    ItemId a, b;
    if (from && to) {
      a = ItemId{*from};
      b = ItemId{*to};
    } else {
      // The active layer matters only when a frame is made; linking two existing frames does not
      // look at it.
      const Layer* layer = active_layer ? layer_of(doc, *active_layer) : nullptr;
      if (!layer || !layer->visible || layer->locked) {
        return std::unexpected(bad(kThread, "the active layer is locked or hidden"));
      }
      ParaFormat para;
      para.style = doc.styles_or_default().default_paragraph;
      const auto made = doc.add_text_frame(*spread, *rect, layer->id, "", std::move(para));
      if (!made) return std::unexpected(EngineError::from(made.error()));
      // With `from` 7 and a rect that becomes item 12, a is 7 and b is 12; with `to` 7 instead, a
      // is 12 and b is 7.
      a = from ? ItemId{*from} : made->first;
      b = from ? made->first : ItemId{*to};
    }
    if (auto ok = doc.check_thread(a, b); !ok) return std::unexpected(EngineError::from(ok.error()));
    if (auto ok = doc.thread_keeping_story(a, b); !ok) return std::unexpected(EngineError::from(ok.error()));
    // The story is read from b after linking, because joining the thread can change which story b
    // shows.
    const Item* joined_to = doc.item(b);
    const TextFrame* text = joined_to ? joined_to->content.text() : nullptr;
    if (!text) return std::unexpected(bad(kThread, "threading lost the story"));
    const StoryId story = text->story;

    std::size_t added = 0;
    if (flow) {
      // Autoflow measures with the same cache or fonts as the overset answer below, so the two
      // agree on what fits.
      const EngineResult<std::size_t> flowed =
          cache ? place_text::autoflow(doc, story, kAutoflowMaxPages, kThread, *cache)
                : place_text::autoflow(doc, story, kAutoflowMaxPages, kThread, fonts);
      if (!flowed) return std::unexpected(flowed.error());
      added = *flowed;
    }

    // Starting from an empty selection also drops a text caret, which could point into a story the
    // threading has changed.
    selection = Selection{};
    // A new frame is selected whichever end it took: `rect` with `to` put it at a, `from` with
    // `rect` at b. For two existing frames it is b.
    selection.items = {rect && to ? a : b};  // the frame that joined the thread

    json::Object out;
    out.insert_or_assign("story", json::Value(story.value));
    out.insert_or_assign("from", json::Value(a.value));
    out.insert_or_assign("to", json::Value(b.value));
    // Measured after autoflow, so true together with 2000 pages added means the page limit came
    // before the story fitted.
    out.insert_or_assign("overset", json::Value(overset_with(doc, story, cache, fonts)));
    out.insert_or_assign("pagesAdded", json::Value(static_cast<std::uint64_t>(added)));
    return json::Value(std::move(out));
  });
}

// Both sides come down to one cut position. In a thread A, B, C, `before` on B cuts after A, and
// `after` on B, the default, cuts after B.
EngineResult<json::Value> unthread(Session& session, const json::Value& params) {
  const EngineResult<ItemId> frame = frame_param(session, params, kUnthread);
  if (!frame) return std::unexpected(frame.error());
  bool before = false;
  if (const std::optional<std::string> side = str_param(params, "side")) {
    if (*side == "before") {
      before = true;
    } else if (*side != "after") {
      return std::unexpected(bad(kUnthread, "unknown side `" + *side + "` (after, before)"));
    }
  }
  // frame_param has already refused when no document is active, so the pointer can be followed
  // here.
  const Document& doc = *session.active_doc()->document;
  ItemId cut = *frame;  // the thread is cut after this frame
  if (before) {
    const std::optional<ItemId> prev = doc.prev_frame(*frame);
    if (!prev)
      return std::unexpected(bad(kUnthread, "no frame comes before " + to_string(*frame) + " in its thread"));
    cut = *prev;
  } else if (!doc.next_frame(*frame)) {
    return std::unexpected(bad(kUnthread, "no frame follows " + to_string(*frame) + " in its thread"));
  }
  // The cut touches the frames on both sides of it, so both must be editable. frame_param checked
  // just the one named: for `before` that leaves the previous frame, for `after` the next.
  if (auto ok = check_editable(doc, cut, kUnthread); !ok) return std::unexpected(ok.error());
  if (const std::optional<ItemId> next = doc.next_frame(cut)) {
    if (auto ok = check_editable(doc, *next, kUnthread); !ok) return std::unexpected(ok.error());
  }
  const fonts::FontDb& fonts = session.fonts();
  compose::cache::Cache* const cache = session.cache.get();
  return session.edit([&](Document& edited, Selection&) -> EngineResult<json::Value> {
    if (auto ok = edited.unthread_after(cut); !ok) return std::unexpected(EngineError::from(ok.error()));
    const Item* item = edited.item(cut);
    const TextFrame* text = item ? item->content.text() : nullptr;
    if (!text) return std::unexpected(bad(kUnthread, "no story"));
    // The answer describes the story of the frame before the cut, measured after it; the part that
    // was split off is not reported.
    return story_result(edited, text->story, cache, fonts);
  });
}

EngineResult<json::Value> remove_from_thread(Session& session, const json::Value& params) {
  const EngineResult<ItemId> frame = frame_param(session, params, kRemove);
  if (!frame) return std::unexpected(frame.error());
  const Document& doc = *session.active_doc()->document;
  // A frame at either end of its thread has one neighbour, and a frame on its own has none; it
  // then passes this loop and the document model decides what removing it means.
  for (const std::optional<ItemId> neighbour : {doc.prev_frame(*frame), doc.next_frame(*frame)}) {
    if (!neighbour) continue;
    if (auto ok = check_editable(doc, *neighbour, kRemove); !ok) return std::unexpected(ok.error());
  }
  return session.edit([&](Document& edited, Selection&) -> EngineResult<json::Value> {
    if (auto ok = edited.remove_from_thread(*frame); !ok)
      return std::unexpected(EngineError::from(ok.error()));
    return json::Value(json::Object{});
  });
}

}  // namespace qv::cmd::thread
