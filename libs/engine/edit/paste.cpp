// The paste commands: objects from the clip document, the text clip into text or into a new text
// frame, plain text through typing, the clip's items into a frame, and duplicating the selection.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/anchored/commands.hpp"
#include "engine/changes/changes.hpp"
#include "engine/checks.hpp"
#include "engine/edit/commands.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv::cmd::edit {
namespace {

constexpr std::string_view kPaste = "edit.paste";
constexpr double kPasteOffset = 12;
constexpr double kMinFrame = 12;
constexpr double kFitSlack = 0.5;
constexpr double kPointLimit = 100000;

// CR LF pairs as one LF: how a text from the system clipboard is compared with the text clip.
std::string crlf_as_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

bool is_clip_text(const Session& session, const std::string& text) {
  return session.text_clipboard && crlf_as_lf(text) == session.text_clipboard->text;
}

// The items a paste takes from the clip document: the top-level items of its first document spread.
std::vector<ItemId> clip_item_ids(const Document& clip) {
  std::vector<ItemId> out;
  if (clip.spreads.empty() || !clip.spreads.front()) return out;
  for (const Shared<Item>& item : clip.spreads.front()->items) {
    if (item) out.push_back(item->id);
  }
  return out;
}

bool holds_text_frame(const Item& item) {
  bool found = false;
  item.walk([&](const Item& it) { found = found || it.content.text() != nullptr; });
  return found;
}

// The union of two boxes, an edge that is not a number giving way to the other box's (fmin and fmax
// pass over a NaN).
Rect united_ignoring_nan(const Rect& a, const Rect& b) {
  return {std::fmin(a.x0, b.x0), std::fmin(a.y0, b.y0), std::fmax(a.x1, b.x1), std::fmax(a.y1, b.y1)};
}

Selection only_items(std::vector<ItemId> items) {
  Selection sel;
  sel.items = std::move(items);
  return sel;
}

json::Value ids_value(const std::vector<ItemId>& ids) {
  json::Array a;
  a.reserve(ids.size());
  for (const ItemId id : ids) a.push_back(json::Value(id.value));
  return json::Value(std::move(a));
}

// The selected range of `t` on character starts of `text`.
std::pair<std::size_t, std::size_t> range_in(const Story& text, const TextSel& t) {
  const std::uint64_t lo = std::min(t.anchor, t.focus);
  const std::uint64_t hi = std::max(t.anchor, t.focus);
  return {story::snap(text.text, static_cast<std::size_t>(std::min<std::uint64_t>(lo, text.text.size()))),
          story::snap(text.text, static_cast<std::size_t>(std::min<std::uint64_t>(hi, text.text.size())))};
}

// Clears the selected range for what is pasted over it and gives where the paste goes in. In a
// story's own text under tracked changes the range stays, marked deleted, as typing leaves it.
std::size_t clear_range(Story& target, const TextSel& t, bool tracked) {
  const auto [start, end] = range_in(target, t);
  if (tracked) return cmd::changes::mark_deleted(target, start, end);
  target.delete_(start, end);
  return start;
}

json::Value pos_result(std::size_t pos, std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign("pos", json::Value(static_cast<std::uint64_t>(pos)));
  o.insert_or_assign(std::string(key), std::move(value));
  return json::Value(std::move(o));
}

// The text clip's story made ready for `doc`: its anchored items under fresh ids, its assets adopted.
Story clip_story_for(Document& doc, const TextClip& clip) {
  Document holder;
  holder.assets = clip.assets;
  Story story = *clip.story;
  object::adopt_story(doc, holder, story);
  return story;
}

EngineResult<json::Value> paste_story(Session& session, const TextClip& clip, bool in_cell) {
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    TextSel& t = *sel.text;
    Story* target = doc.text_story_mut(t.story, t.cell);
    if (!target) return std::unexpected(EngineError::from(DocError(DocError::NoSuchStory{t.story})));
    Story pasted = clip_story_for(doc, clip);
    if (in_cell) pasted = strip_objects(pasted);
    // Taken again: adopting may have added assets, which leaves the text itself where it was.
    target = doc.text_story_mut(t.story, t.cell);
    const bool tracked = doc.settings.track_changes && !t.cell;
    const std::size_t at = clear_range(*target, t, tracked);
    const std::size_t end = target->insert_story(at, pasted, doc.next_id);
    if (tracked) cmd::changes::mark_inserted(*target, at, end);
    t.anchor = t.focus = end;
    return pos_result(end, "formatted", json::Value(true));
  });
}

EngineResult<json::Value> paste_anchored(Session& session, const Document& clip, const std::vector<ItemId>& ids) {
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    TextSel& t = *sel.text;
    if (!doc.story(t.story)) return std::unexpected(EngineError::from(DocError(DocError::NoSuchStory{t.story})));
    std::vector<Item> copies;
    copies.reserve(ids.size());
    object::StoryMap stories;
    for (const ItemId id : ids) {
      const Item* original = clip.item(id);
      if (!original) continue;
      Item copy = *original;
      object::renumber(doc, clip, copy, stories);
      const bool layer_exists =
          std::any_of(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == copy.layer; });
      if (!layer_exists) copy.layer = doc.layers.empty() ? LayerId{0} : doc.layers.front().id;
      copies.push_back(std::move(copy));
    }
    const std::size_t count = copies.size();
    Story& target = *doc.story_mut(t.story);
    const bool tracked = doc.settings.track_changes;
    const std::size_t at = clear_range(target, t, tracked);
    const auto end = anchored::anchor_items(doc, t.story, at, std::move(copies), AnchorPosition{});
    if (!end) return std::unexpected(EngineError::from(end.error()));
    // The markers go in in the format of the run before them; with tracking off they are no change,
    // whatever change that run is.
    Story& anchored = *doc.story_mut(t.story);
    if (tracked) cmd::changes::mark_inserted(anchored, at, *end);
    else if (anchored.format_at(at).over->change) anchored.format_chars(at, *end, cmd::changes::clear_mark);
    t.anchor = t.focus = *end;
    return pos_result(*end, "anchored", json::Value(static_cast<std::uint64_t>(count)));
  });
}

EngineResult<json::Value> paste_objects(Session& session, bool in_place) {
  if (!session.clipboard) return std::unexpected(bad(kPaste, "clipboard is empty"));
  const DocPtr clip = session.clipboard;
  const std::vector<ItemId> ids = clip_item_ids(*clip);
  const double offset = in_place ? 0 : kPasteOffset;
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    if (!doc.spread(SpreadRef::doc(0))) return std::unexpected(EngineError::from(DocError::other("no spread " + debug_string(SpreadRef::doc(0)))));
    EngineResult<std::vector<ItemId>> copies =
        object::duplicate_from(doc, *clip, ids, SpreadRef::doc(0), Vec2{offset, offset});
    if (!copies) return std::unexpected(std::move(copies).error());
    sel = only_items(*copies);
    json::Object o;
    o.insert_or_assign("ids", ids_value(*copies));
    return json::Value(std::move(o));
  });
}

// The area a pasted text frame takes on `page`: its margin box (the outside margin on the left of a
// left page), or its first column's left and right edges when it has columns.
Rect frame_box(const Page& page) {
  const bool left = page.side == PageSide::left;
  const double left_margin = left ? page.margins.outside : page.margins.inside;
  const double right_margin = left ? page.margins.inside : page.margins.outside;
  Rect box;
  box.x0 = page.x + left_margin;
  box.x1 = std::max(box.x0, page.x + page.width - right_margin);
  box.y0 = page.margins.top;
  box.y1 = std::max(box.y0, page.height - page.margins.bottom);
  if (const std::vector<Rect> columns = page.column_rects(); !columns.empty()) {
    box.x0 = columns.front().x0;
    box.x1 = columns.front().x1;
  }
  return box;
}

}  // namespace

// ---- Routines ----

EngineResult<json::Value> paste_text(Session& session, const std::optional<std::string>& text, PasteMode mode) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->selection.text) return std::unexpected(bad(kPaste, "no insertion point"));
  const TextSel& t = *d->selection.text;

  if (mode == PasteMode::formatted) {
    if (!session.text_clipboard && !t.cell && session.clipboard) {
      const DocPtr clip = session.clipboard;
      const std::vector<ItemId> ids = clip_item_ids(*clip);
      // A text frame cannot go into text, nor a group holding one.
      const bool anchorable = !ids.empty() && std::none_of(ids.begin(), ids.end(), [&](ItemId id) {
        const Item* item = clip->item(id);
        return !item || holds_text_frame(*item);
      });
      if (anchorable) return paste_anchored(session, *clip, ids);
    }
    if (session.text_clipboard && (!text || is_clip_text(session, *text))) {
      const TextClip clip = *session.text_clipboard;
      return paste_story(session, clip, t.cell.has_value());
    }
  }

  std::string source;
  if (text) {
    source = *text;
  } else if (session.text_clipboard) {
    source = session.text_clipboard->text;
  } else {
    return std::unexpected(bad(kPaste, "clipboard is empty"));
  }
  EngineResult<std::string> cleaned = outside_text(source);
  if (!cleaned) return std::unexpected(std::move(cleaned).error());
  json::Object args;
  args.insert_or_assign("text", json::Value(std::move(*cleaned)));
  args.insert_or_assign("raw", json::Value(true));
  return session.execute("text.insert", json::Value(std::move(args)));
}

EngineResult<json::Value> paste_text_frame(Session& session, const json::Value& params, const TextClip* clip,
                                           const std::string& text) {
  EngineResult<SpreadRef> which = spread_param(params, kPaste);
  if (!which) return std::unexpected(std::move(which).error());
  std::optional<Point> at = point_param(params, "at");
  if (at && std::isfinite(at->x) && std::isfinite(at->y)) {
    at->x = std::clamp(at->x, -kPointLimit, kPointLimit);
    at->y = std::clamp(at->y, -kPointLimit, kPointLimit);
  } else {
    at.reset();
  }
  std::string cleaned;
  if (!clip) {
    EngineResult<std::string> c = outside_text(text);
    if (!c) return std::unexpected(std::move(c).error());
    cleaned = std::move(*c);
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const LayerId layer =
      d->active_layer.value_or(d->document->layers.empty() ? LayerId{0} : d->document->layers.front().id);

  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    const Spread* spread = doc.spread(*which);
    if (!spread) return std::unexpected(bad(kPaste, "no such spread"));
    std::optional<std::size_t> page_index;
    if (at) {
      page_index = spread->page_at_x(at->x);
    } else if (!spread->pages.empty()) {
      page_index = 0;
    }
    if (!page_index || *page_index >= spread->pages.size()) return std::unexpected(bad(kPaste, "the spread has no pages"));
    const Rect box = frame_box(spread->pages[*page_index]);
    const Point centre = at.value_or(box.center());
    const double width = std::max(box.width(), kMinFrame);
    const double height = std::max(box.height(), kMinFrame);
    const Rect rect{centre.x - width / 2, centre.y - height / 2, centre.x + width / 2, centre.y + height / 2};

    ParaFormat para;
    std::optional<Story> pasted;
    if (clip) {
      pasted = clip_story_for(doc, *clip);
      if (!pasted->paras.empty()) para = pasted->paras.front();
      para.table.reset();  // the new story's own paragraph anchors no table
    } else {
      para.style = doc.styles->default_paragraph;
    }
    auto made = doc.add_text_frame(*which, rect, layer, cleaned, para);
    if (!made) return std::unexpected(EngineError::from(made.error()));
    const auto [frame, story] = *made;
    if (pasted) doc.story_mut(story)->insert_story(0, *pasted, doc.next_id);

    // Shrunk from top and bottom to the depth of its text, unless that leaves text over.
    if (session.cache) {
      const compose::ComposedRef composed = session.cache->get(doc, story);
      const auto shown = std::find_if(composed->frames.begin(), composed->frames.end(),
                                      [&](const compose::FrameText& f) { return f.frame == frame; });
      const Item* item = doc.item(frame);
      const TextFrame* options = item ? item->content.text() : nullptr;
      if (!composed->overset && shown != composed->frames.end() && options) {
        const double needed = std::clamp(shown->depth + options->options.inset.top + options->options.inset.bottom + kFitSlack,
                                         kMinFrame, rect.height());
        if (std::isfinite(needed) && needed < rect.height()) {
          const double mid = rect.center().y;
          doc.item_mut(frame)->path = shapes::rectangle({rect.x0, mid - needed / 2, rect.x1, mid + needed / 2});
          if (session.cache->get(doc, story)->overset) doc.item_mut(frame)->path = shapes::rectangle(rect);
        }
      }
    }
    sel = only_items({frame});
    json::Object o;
    o.insert_or_assign("id", json::Value(frame.value));
    o.insert_or_assign("story", json::Value(story.value));
    return json::Value(std::move(o));
  });
}

// ---- Handlers ----

EngineResult<json::Value> paste(Session& session, const json::Value& params) {
  std::optional<std::string> text = str_param(params, "text");
  if (text && text->empty()) text.reset();
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (d->selection.text) return paste_text(session, text, PasteMode::formatted);
  if (text) {
    if (is_clip_text(session, *text)) {
      const TextClip clip = *session.text_clipboard;
      return paste_text_frame(session, params, &clip, {});
    }
    return paste_text_frame(session, params, nullptr, *text);
  }
  const json::Value* in_place = params.find("inPlace");
  return paste_objects(session, in_place && in_place->as_bool().value_or(false));
}

EngineResult<json::Value> paste_in_place(Session& session, const json::Value&) {
  json::Object args;
  args.insert_or_assign("inPlace", json::Value(true));
  return session.execute("edit.paste", json::Value(std::move(args)));
}

EngineResult<json::Value> paste_without_formatting(Session& session, const json::Value& params) {
  return paste_text(session, str_param(params, "text"), PasteMode::plain);
}

EngineResult<json::Value> duplicate(Session& session, const json::Value&) {
  json::Object args;
  args.insert_or_assign("dx", json::Value(kPasteOffset));
  args.insert_or_assign("dy", json::Value(kPasteOffset));
  args.insert_or_assign("copy", json::Value(true));
  return session.execute("transform.move", json::Value(std::move(args)));
}

EngineResult<json::Value> paste_into(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "edit.pasteInto";
  if (!session.clipboard) return std::unexpected(bad(kName, "the clipboard holds no objects"));
  const DocPtr clip = session.clipboard;
  std::optional<ItemId> frame_id;
  if (const std::optional<std::uint64_t> id = id_param(params, "id")) {
    frame_id = ItemId{*id};
  } else {
    const DocState* d = session.active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    if (d->selection.items.size() != 1) return std::unexpected(bad(kName, "select one frame to paste into"));
    frame_id = d->selection.items.front();
  }
  const std::vector<ItemId> ids = clip_item_ids(*clip);
  if (ids.empty()) return std::unexpected(bad(kName, "the clipboard holds no objects"));

  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    const std::optional<ItemLocation> at = doc.find(*frame_id);
    const Item* frame = at ? doc.item_at(*at) : nullptr;
    if (!frame) return std::unexpected(EngineError::from(DocError(DocError::NoSuchItem{*frame_id})));
    if (frame->content.text() || frame->is_group()) {
      return std::unexpected(bad(kName, "paste into a graphic or empty frame (not a group or text frame)"));
    }
    // From the frame's own coordinates to the spread's.
    const Affine full = doc.parent_xf(*at) * frame->xf;
    const std::optional<Affine> inverse = std::abs(full.determinant()) < 1e-12 ? std::nullopt : full.inverse();
    if (!inverse) return std::unexpected(bad(kName, "the frame's transform can't be inverted"));
    // The frame's box where the copies are measured, on the spread: for a frame inside a group the
    // groups' transforms count too.
    Item seen = *frame;
    seen.xf = full;
    const Rect frame_box = seen.bounds();

    EngineResult<std::vector<ItemId>> copies = object::duplicate_from(doc, *clip, ids, at->spread, Vec2{0, 0});
    if (!copies) return std::unexpected(std::move(copies).error());
    // The copies went on top of the frame's spread in order: taken off its end together (their
    // stories stay) rather than looked up one by one.
    std::vector<Item> detached;
    detached.reserve(copies->size());
    std::vector<Shared<Item>>& top = doc.spread_mut(at->spread)->items;
    const bool on_top = top.size() >= copies->size() &&
                        std::equal(copies->begin(), copies->end(), top.end() - static_cast<std::ptrdiff_t>(copies->size()),
                                   [](ItemId id, const Shared<Item>& it) { return it && it->id == id; });
    if (on_top) {
      const auto first = top.end() - static_cast<std::ptrdiff_t>(copies->size());
      for (auto it = first; it != top.end(); ++it) detached.push_back(**it);
      top.erase(first, top.end());
    } else {
      for (const ItemId id : *copies) {
        std::expected<Item, EngineError> item = object::remove_item_keep_story(doc, id);
        if (!item) return std::unexpected(std::move(item).error());
        detached.push_back(std::move(*item));
      }
    }
    std::optional<Rect> all;
    for (const Item& item : detached) {
      const Rect b = item.bounds();
      all = all ? united_ignoring_nan(*all, b) : b;
    }
    const Rect pasted = all.value_or(frame_box);
    const double overlap_w = std::max(0.0, std::min(pasted.x1, frame_box.x1) - std::max(pasted.x0, frame_box.x0));
    const double overlap_h = std::max(0.0, std::min(pasted.y1, frame_box.y1) - std::max(pasted.y0, frame_box.y0));
    Vec2 offset{0, 0};
    if (!(overlap_w * overlap_h > 0)) {
      offset = {frame_box.center().x - pasted.center().x, frame_box.center().y - pasted.center().y};
    }
    std::vector<Shared<Item>> members;
    members.reserve(detached.size());
    for (Item& item : detached) {
      item.xf = *inverse * Affine::translate(offset.x, offset.y) * item.xf;
      if (!object::all_finite(item.xf)) return std::unexpected(bad(kName, "the copy's position is out of range"));
      members.push_back(share(std::move(item)));
    }
    const std::size_t count = members.size();
    // What the frame held before goes. Items pasted into it earlier leave as removed items do: their
    // text frames out of their threads, stories left without frames deleted, so no thread names a
    // frame that is gone.
    if (const Content::Group* held = doc.item_at(*at)->content.group()) {
      std::vector<ItemId> old;
      for (const Shared<Item>& m : held->items) {
        if (m) old.push_back(m->id);
      }
      for (const ItemId id : old) (void)doc.remove_item(id);
    }
    doc.item_mut_at(*at)->content = Content::Group(std::move(members));
    sel = only_items({*frame_id});
    json::Object o;
    o.insert_or_assign("id", json::Value(frame_id->value));
    o.insert_or_assign("items", json::Value(static_cast<std::uint64_t>(count)));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::edit
