// The endnote commands: "endnote.insert", "endnote.edit", "endnote.delete" and "endnote.list". Endnotes
// live in the story holding their references (U+E00F) and are shown together in the generated endnote
// story, which the edit transaction writes anew after every edit; the first endnote makes its frame
// on a new last page.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/endnote_start.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/detail/story_text.hpp"
#include "engine/notes/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::endnotes {
namespace {

constexpr std::string_view kInsert = "endnote.insert";
constexpr std::string_view kEdit = "endnote.edit";
constexpr std::string_view kDelete = "endnote.delete";

// The style is read from the options of the document being edited, at the moment of the edit.
// insert and edit share this, so new and rewritten endnotes start out in the same format.
ParaFormat note_format(const Document& doc) {
  ParaFormat para;
  para.style = doc.endnote_options.para_style;
  return para;
}

// The document spread and page at document page index `index`.
std::optional<std::pair<std::size_t, const Page*>> page_at(const Document& doc, std::size_t index) {
  // Each spread's page count is taken off the index until it falls inside a spread: with spreads
  // of 1, 2 and 2 pages, index 3 becomes 2, then 0, the first page of the third spread. Empty
  // spread slots count no pages but keep their place in the spread index. The page pointer refers
  // into the document, so look it up again after pages are inserted.
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    if (!doc.spreads[s]) continue;
    const std::vector<Page>& pages = doc.spreads[s]->pages;
    if (index < pages.size()) return std::pair{s, &pages[index]};
    index -= pages.size();
  }
  return std::nullopt;
}


// The frame that shows the endnote story: on a new page after the last one, with the last page's
// parent, filling that page's margin box. Gives the frame's id.
EngineResult<ItemId> make_endnote_frame(Document& doc) {
  const std::size_t n = qv::page_count(doc);
  // The test for zero keeps the unsigned subtraction from wrapping round. With no pages the lookup
  // below finds nothing and the new page gets no parent.
  const std::size_t last = n == 0 ? 0 : n - 1;
  std::optional<SpreadId> parent;
  if (const auto found = page_at(doc, last)) parent = found->second->parent;
  // The parent was copied out beforehand because this call changes the pages that the lookup
  // pointed into. With five pages, last is 4 and the new page is then looked up at index 5.
  if (auto made = doc.insert_pages(last, 1, parent); !made) return std::unexpected(EngineError::from(made.error()));
  const auto added = page_at(doc, last + 1);
  if (!added) return std::unexpected(bad(kInsert, "page insert failed"));
  const Rect box = added->second->margin_rect();
  // The frame goes on the first layer in the list, or on layer id 0 when the document has no
  // layers.
  const LayerId layer = doc.layers.empty() ? LayerId{0} : doc.layers.front().id;
  auto made = doc.add_text_frame(SpreadRef::doc(added->first), box, layer, "", ParaFormat{});
  if (!made) return std::unexpected(EngineError::from(made.error()));
  // Recording the story is what makes later inserts skip the frame and refuse a caret placed in
  // the endnote story itself.
  doc.endnote_story = made->second;
  return made->first;
}

}  // namespace

// Only the parameters are checked here. Whether the story and the endnote exist is for edit and
// delete_ to find out inside their transactions.
EngineResult<std::pair<StoryId, std::uint64_t>> target(const json::Value& params) {
  const std::optional<std::uint64_t> story = id_param(params, "story");
  if (!story) return std::unexpected(bad("endnote", "`story` required"));
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad("endnote", "`id` required"));
  return std::pair{StoryId{*story}, *id};
}

// The caret is checked before the edit opens, and the callback relies on that when it dereferences
// the text selection. Inside, the order is frame if needed, then mark and note, then caret.
EngineResult<json::Value> insert(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->selection.text) return std::unexpected(bad(kInsert, "place the insertion point in text"));
  if (d->selection.text->cell) return std::unexpected(bad(kInsert, "endnotes go in story text, not tables or footnotes"));
  // While the document has no endnote story yet, the optional is empty and never equals the
  // caret's story, so the first endnote gets through.
  if (d->document->endnote_story == d->selection.text->story) {
    return std::unexpected(bad(kInsert, "the endnote frame lists the endnotes"));
  }
  const std::string text = story_text_param(params);
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    TextSel& at = *sel.text;
    std::optional<ItemId> frame;
    if (!doc.endnote_story) {
      auto made = make_endnote_frame(doc);
      if (!made) return std::unexpected(std::move(made.error()));
      frame = *made;
    }
    // The story is fetched after the frame is made, since making the frame adds a story of its
    // own; a pointer taken earlier would be held across that change.
    Story* story = doc.story_mut(at.story);
    if (!story) return std::unexpected(bad(kInsert, "no such story"));
    // The end of the range, on a character start within the text: where the mark goes, and so where
    // the caret after it stands.
    const std::size_t pos = story::snap(story->text, std::max(at.anchor, at.focus));
    const std::uint64_t id = story->insert_endnote(pos, text, note_format(doc));
    // Anchor and focus collapse just past the mark, which is three bytes long: a range with anchor
    // 12 and focus 5 puts the mark at 12 and the caret at 15.
    at.anchor = at.focus = pos + story::MARK_LENGTH;
    json::Object o;
    o.insert_or_assign("story", json::Value(at.story.value));
    o.insert_or_assign("id", json::Value(id));
    o.insert_or_assign("frame", frame ? json::Value(frame->value) : json::Value());
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> edit(Session& session, const json::Value& params) {
  auto named = target(params);
  if (!named) return std::unexpected(std::move(named.error()));
  const auto [story_id, id] = *named;
  const std::string text = story_text_param(params);
  auto done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    Story* story = doc.story_mut(story_id);
    if (!story) return std::unexpected(bad(kEdit, "no such story"));
    Footnote* note = story->endnote_mut(id);
    if (!note) return std::unexpected(bad(kEdit, "no endnote " + std::to_string(id)));
    // Only the text is replaced, so the endnote keeps its id and its reference. Formatting inside
    // the old text is lost, where footnote.setText would keep the format the text began with.
    note->text = Story::with_text(StoryId{}, text, note_format(doc));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

// An endnote is removed through its mark. The marks in text order pair with the list of endnotes,
// so the note's position in the list tells which mark to cut.
EngineResult<json::Value> delete_(Session& session, const json::Value& params) {
  auto named = target(params);
  if (!named) return std::unexpected(std::move(named.error()));
  const auto [story_id, id] = *named;
  auto done = session.edit([&](Document& doc, Selection& sel) -> EngineResult<void> {
    Story* story = doc.story_mut(story_id);
    if (!story) return std::unexpected(bad(kDelete, "no such story"));
    const auto it = std::find_if(story->endnotes.begin(), story->endnotes.end(),
                                 [&](const Shared<Footnote>& n) { return n && n->id == id; });
    if (it == story->endnotes.end()) return std::unexpected(bad(kDelete, "no endnote " + std::to_string(id)));
    const auto index = static_cast<std::size_t>(it - story->endnotes.begin());
    // The first search finds mark 0 and each turn of the loop moves on by one: with marks at 4, 20
    // and 31, index 2 ends at 31. The search resumes after the whole mark so that it doesn't find
    // the same one again.
    std::size_t at = story::find_char(story->text, story::ENDNOTE_MARK);
    for (std::size_t k = 0; k < index && at != std::string::npos; ++k) {
      at = story::find_char(story->text, story::ENDNOTE_MARK, at + story::MARK_LENGTH);
    }
    // Without this stop, the "not found" value would be used as an offset in the deletion below.
    if (at == std::string::npos) {
      return std::unexpected(bad(kDelete, "endnote " + std::to_string(id) + " has no reference in the text"));
    }
    // The iterator into the endnotes must not be used from here on, because the note leaves the
    // list together with its mark.
    story->delete_(at, at + story::MARK_LENGTH);
    // A caret or range in this story's text keeps pointing at the same characters.
    if (sel.text && sel.text->story == story_id && !sel.text->cell) {
      for (std::uint64_t* offset : {&sel.text->anchor, &sel.text->focus}) {
        // With the mark at 10, offset 10 stays, 11 and 12 fall back to 10, 13 becomes 10 and 20
        // becomes 17.
        if (*offset > at) *offset = *offset >= at + story::MARK_LENGTH ? *offset - story::MARK_LENGTH : at;
      }
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

// Reads the document without opening an edit. Rows are gathered story by story with their numbers,
// then sorted into numbering order.
EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  // Each story's first number: the start number plus the endnotes of the stories read before it.
  const std::vector<std::pair<StoryId, std::uint64_t>> starts = endnote_starts(doc);
  const std::unordered_map<StoryId, std::uint64_t> first(starts.begin(), starts.end());
  std::vector<std::pair<std::uint64_t, json::Value>> rows;
  for (const auto& [sid, story] : doc.stories) {
    if (!story || story->endnotes.empty()) continue;
    const auto found = first.find(sid);
    // A story missing from the computed starts falls back to the document's start number.
    const std::uint64_t start = found == first.end() ? doc.endnote_options.start_at : found->second;
    for (std::size_t i = 0; i < story->endnotes.size(); ++i) {
      const Footnote& note = *story->endnotes[i];
      json::Object o;
      o.insert_or_assign("story", json::Value(sid.value));
      o.insert_or_assign("id", json::Value(note.id));
      // Numbers follow the position in the story's list: a story that starts at 5 and has three
      // endnotes gives 5, 6 and 7.
      o.insert_or_assign("number", json::Value(start + i));
      o.insert_or_assign("text", json::Value(std::string(note.text.text)));
      rows.emplace_back(start + i, json::Value(std::move(o)));
    }
  }
  // The stories come in the order of their container, which need not be the numbering order. The
  // stable sort keeps rows with equal numbers, possible through the fallback above, in the order
  // they were gathered.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json::Array out;
  for (auto& row : rows) out.push_back(std::move(row.second));
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::endnotes
