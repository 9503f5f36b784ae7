// The engine's clipboard: clip documents, the text clip, and the copy, cut and clear commands.
#include <algorithm>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/edit/commands.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"
#include "engine/xml/plain.hpp"

namespace qv::cmd::edit {
namespace {

json::Value text_result(std::string text) {
  json::Object o;
  o.insert_or_assign("text", json::Value(std::move(text)));
  return json::Value(std::move(o));
}

// The ids of the groups enclosing the item at `at`, outermost first; empty for a top-level item or a
// path that leads nowhere. A walk down the path, as deep as the nesting goes.
std::vector<ItemId> enclosing_groups(const Document& doc, const ItemLocation& at) {
  std::vector<ItemId> out;
  const Spread* spread = doc.spread(at.spread);
  if (!spread || at.path.empty()) return out;
  const std::vector<Shared<Item>>* list = &spread->items;
  for (std::size_t k = 0; k + 1 < at.path.size(); ++k) {
    if (at.path[k] >= list->size() || !(*list)[at.path[k]]) return {};
    const Item& group = *(*list)[at.path[k]];
    const Content::Group* members = group.content.group();
    if (!members) return {};
    out.push_back(group.id);
    list = &members->items;
  }
  return out;
}

// The selected items a clip takes, as copies ready to go onto its first spread: each id once, in
// selection order, and no member whose enclosing group is taken too (the group brings it along).
// `found` holds where each of `selected` lies (Document::find_each).
std::vector<Shared<Item>> clip_items(const Document& doc, std::span<const ItemId> selected,
                                     std::span<const std::optional<ItemLocation>> found) {
  std::unordered_set<ItemId> taken;
  std::vector<std::size_t> picks;
  for (std::size_t k = 0; k < selected.size(); ++k) {
    if (found[k] && taken.insert(selected[k]).second) picks.push_back(k);
  }
  std::vector<Shared<Item>> out;
  out.reserve(picks.size());
  for (const std::size_t k : picks) {
    const ItemLocation& at = *found[k];
    const Item* item = doc.item_at(at);
    if (!item) continue;
    if (at.path.size() < 2) {
      out.push_back(doc.spread(at.spread)->items[at.path.front()]);
      continue;
    }
    const std::vector<ItemId> groups = enclosing_groups(doc, at);
    if (std::any_of(groups.begin(), groups.end(), [&](ItemId g) { return taken.contains(g); })) continue;
    // Taken out of its groups, a member keeps its place on the page: their transform goes into its own.
    Item copy = *item;
    copy.xf = doc.parent_xf(at) * copy.xf;
    out.push_back(share(std::move(copy)));
  }
  return out;
}

// Empties a spread's item list; a spread already empty stays shared.
void drop_items(Shared<Spread>& s) {
  if (s && !s->items.empty()) make_mut(s).items.clear();
}

// What every clip of one document starts from, made once however many clips are cut from it: the
// document with no item on any spread, no story, asset, hyperlink or bookmark, and the story whose
// thread holds each text frame.
struct ClipBase {
  const Document& source;
  Document empty;
  std::unordered_map<ItemId, StoryId> story_of_frame;

  explicit ClipBase(const Document& doc) : source(doc), empty(doc) {
    for (Shared<Spread>& s : empty.spreads) drop_items(s);
    for (Shared<Spread>& s : empty.parents) drop_items(s);
    empty.stories = {};
    empty.assets = {};
    empty.hyperlinks.clear();
    empty.bookmarks.clear();
    for (const auto& [id, story] : doc.stories) {
      if (!story) continue;
      for (const ItemId f : story->frames) story_of_frame.emplace(f, id);
    }
  }
};

// The clip holding `items` on its first spread (none when the document has no spread), with the
// stories whose threads hold a copied text frame, their threads cut down to those frames and their
// text whole, and the assets the clip still refers to.
Document clip_of(const ClipBase& base, std::vector<Shared<Item>> items) {
  Document clip = base.empty;  // shares every emptied spread and the rest of the document
  if (clip.spreads.empty()) items.clear();

  // The text frames among the copies, at any depth, and the stories showing them.
  std::unordered_set<ItemId> frames;
  std::vector<StoryId> shown;
  for (const Shared<Item>& top : items) {
    top->walk([&](const Item& it) {
      if (!it.content.text() || !frames.insert(it.id).second) return;
      if (const auto s = base.story_of_frame.find(it.id); s != base.story_of_frame.end()) shown.push_back(s->second);
    });
  }
  if (!clip.spreads.empty()) make_mut(clip.spreads.front()).items = std::move(items);
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  for (const StoryId id : shown) {
    const Shared<Story>* story = base.source.stories.get(id);
    if (!story || !*story) continue;
    std::vector<ItemId> kept;
    for (const ItemId f : (*story)->frames) {
      if (frames.contains(f)) kept.push_back(f);
    }
    Shared<Story> s = *story;
    if (kept.size() != s->frames.size()) make_mut(s).frames = std::move(kept);
    clip.stories.insert_or_assign(id, std::move(s));
  }

  // Only the assets the clip still refers to: the graphics and posters of the copies and whatever the
  // kept stories place (anchored pictures, picture cells), which a paste brings along with them.
  for (const AssetId id : clip.used_assets()) {
    if (const Shared<Asset>* asset = base.source.assets.get(id)) clip.assets.insert_or_assign(id, *asset);
  }
  return clip;
}

}  // namespace

CheckResult has_selection_or_text(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(std::string("no document open"));
  const Selection& sel = d->selection;
  if (sel.text && sel.text->anchor != sel.text->focus) return {};
  if (!sel.items.empty()) return {};
  return std::unexpected(std::string("nothing selected"));
}

CheckResult has_clip(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(std::string("no document open"));
  if (session.clipboard) return {};
  if (session.text_clipboard && d->selection.text) return {};
  return std::unexpected(std::string("clipboard is empty"));
}

EngineResult<Document> clip_doc(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  return clip_doc(session, d->selection.items);
}

EngineResult<Document> clip_doc(const Session& session, std::span<const ItemId> ids) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // A copy made during a data-merge preview (only an unrecorded export runs then) takes the template.
  const Document& source = d->unfilled();
  return clip_of(ClipBase(source), clip_items(source, ids, source.find_each(ids)));
}

EngineResult<void> clip_each(const Session& session, std::span<const ItemId> ids,
                             const std::function<EngineResult<void>(std::size_t, Document)>& take) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& source = d->unfilled();
  const ClipBase base(source);
  // One walk finds every object.
  const std::vector<std::optional<ItemLocation>> found = source.find_each(ids);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    EngineResult<void> taken =
        take(k, clip_of(base, clip_items(source, ids.subspan(k, 1), std::span(found).subspan(k, 1))));
    if (!taken) return taken;
  }
  return {};
}

EngineResult<std::optional<std::string>> copy_text(Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::optional<TextSel>& t = d->selection.text;
  if (!t || t->anchor == t->focus) return std::optional<std::string>();
  const Story* text = d->document->text_story(t->story, t->cell);
  if (!text) return std::optional<std::string>();
  Story range = text->extract(static_cast<std::size_t>(std::min(t->anchor, t->focus)),
                              static_cast<std::size_t>(std::max(t->anchor, t->focus)));
  std::string plain = xml::plain(range.text);
  AssetMap placed;
  for (const AssetId ref : assets::story_asset_refs(range)) {
    const auto found = d->document->assets.find(ref);
    if (found != d->document->assets.end()) placed.insert_or_assign(ref, found->second);
  }
  session.text_clipboard = TextClip{share(std::move(range)), plain, std::move(placed)};
  return std::optional<std::string>(std::move(plain));
}

EngineResult<std::string> outside_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else if (xml::is_private_marker_at(text, i)) {
      i += 2;
    } else {
      out += text[i];
    }
  }
  if (out.empty()) return std::unexpected(bad("edit.paste", "the clipboard holds no text"));
  return out;
}

Story strip_objects(const Story& story) {
  Story out = story;
  // All in one pass: deleting a marker at a time went over the whole text for each, so a clip of
  // 10^5 footnotes took seconds.
  static constexpr char32_t kStripped[] = {story::TABLE_MARK, story::FOOTNOTE_MARK, story::XREF_MARK,
                                           story::ENDNOTE_MARK, story::EDITORIAL_MARK};
  out.delete_marks(kStripped);
  return out;
}

EngineResult<json::Value> clear(Session& session, const json::Value& params) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  const bool names_ids = params.if_object() && params.find("ids");
  if ((*d)->selection.text && !names_ids) {
    return text::delete_selection(session, (*d)->document->settings.track_changes);
  }
  EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(std::move(targets).error());
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    // An id naming nothing is passed over; so is one whose group goes too. All in one walk: one
    // search per id made a select-all and delete of a big spread quadratic.
    doc.remove_items(*targets);
    sel = Selection{};
    json::Object o;
    o.insert_or_assign("deleted", json::Value(static_cast<std::uint64_t>(targets->size())));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> copy(Session& session, const json::Value&) {
  EngineResult<std::optional<std::string>> text = copy_text(session);
  if (!text) return std::unexpected(std::move(text).error());
  if (*text) return text_result(std::move(**text));
  EngineResult<Document> clip = clip_doc(session);
  if (!clip) return std::unexpected(std::move(clip).error());
  session.clipboard = std::make_shared<const Document>(std::move(*clip));
  session.text_clipboard.reset();
  return json::Value();
}

EngineResult<json::Value> cut(Session& session, const json::Value& params) {
  EngineResult<std::optional<std::string>> text = copy_text(session);
  if (!text) return std::unexpected(std::move(text).error());
  if (*text) {
    EngineResult<DocState*> d = session.doc_mut();
    if (!d) return std::unexpected(std::move(d).error());
    EngineResult<json::Value> deleted = text::delete_selection(session, (*d)->document->settings.track_changes);
    if (!deleted) return deleted;
    return text_result(std::move(**text));
  }
  EngineResult<Document> clip = clip_doc(session);
  if (!clip) return std::unexpected(std::move(clip).error());
  session.clipboard = std::make_shared<const Document>(std::move(*clip));
  // The deletion is a command of its own (its check and log entry first); inside this undoable command
  // it makes no step of its own, so the cut is one step, "Cut".
  return session.execute("edit.clear", params);
}

}  // namespace qv::cmd::edit
