// The footnote commands: "footnote.insert", "footnote.setText", "footnote.delete", "footnote.list" and
// "footnote.goToReference". A footnote lives in the story holding its reference (U+E00A); a caret in
// its text is a TextSel of that story whose cell is CellAddr::footnote(id).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/detail/story_text.hpp"
#include "engine/notes/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::notes {
namespace {

constexpr std::string_view kInsert = "footnote.insert";
constexpr std::string_view kSetText = "footnote.setText";
constexpr std::string_view kDelete = "footnote.delete";
constexpr std::string_view kGoTo = "footnote.goToReference";

CheckResult refuse(std::string_view text) { return std::unexpected(std::string(text)); }

json::Value story_and_id(StoryId story, std::uint64_t id) {
  json::Object o;
  o.insert_or_assign("story", json::Value(story.value));
  o.insert_or_assign("id", json::Value(id));
  return json::Value(std::move(o));
}

// The story and footnote a command names: "story" then "id", each a whole number from 0 up.
EngineResult<std::pair<StoryId, std::uint64_t>> named_note(std::string_view name, const json::Value& params) {
  const std::optional<std::uint64_t> story = id_param(params, "story");
  if (!story) return std::unexpected(bad(name, "missing story"));
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(name, "missing id"));
  return std::pair{StoryId{*story}, *id};
}

// After the bytes [at, at + 3) of the story's own text went, a caret or range there keeps pointing at
// the same characters: offsets past the mark move back by its length, offsets inside it to `at`.
std::uint64_t after_removal(std::uint64_t offset, std::size_t at) {
  if (offset <= at) return offset;
  return offset >= at + story::MARK_LENGTH ? offset - story::MARK_LENGTH : at;
}

}  // namespace

CheckResult in_story_text(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return refuse("no document open");
  if (!d->selection.text) return refuse("no text insertion point");
  if (d->selection.text->cell) return refuse("footnotes can't be inserted in table cells or other footnotes");
  return {};
}

CheckResult in_note(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return refuse("no document open");
  if (!d->selection.text) return refuse("no text insertion point");
  const std::optional<CellAddr>& cell = d->selection.text->cell;
  if (cell && (cell->is_footnote() || cell->is_cell_note())) return {};
  return refuse("the insertion point is not in footnote text");
}

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
  const std::string text = story_text_param(params);
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    if (!sel.text) return std::unexpected(bad(kInsert, "no insertion point"));
    TextSel& at = *sel.text;
    // The endnote story is written anew from the endnotes after every edit: a reference put there
    // would be gone before anyone saw it.
    if (doc.endnote_story == at.story) return std::unexpected(bad(kInsert, "the endnote frame lists the endnotes"));
    ParaFormat para;
    para.style = doc.footnote_options.para_style;
    Story* story = doc.story_mut(at.story);
    if (!story) return std::unexpected(EngineError::from(DocError::NoSuchStory{at.story}));
    const std::size_t start = story::snap(story->text, std::min(at.anchor, at.focus));
    const std::size_t end = story::snap(story->text, std::max(at.anchor, at.focus));
    story->delete_(start, end);
    const std::uint64_t id = story->insert_note(start, text, para);
    at.cell = CellAddr::footnote(id);
    at.anchor = at.focus = text.size();
    return story_and_id(at.story, id);
  });
}

EngineResult<json::Value> set_text(Session& session, const json::Value& params) {
  auto named = named_note(kSetText, params);
  if (!named) return std::unexpected(std::move(named.error()));
  const auto [story_id, id] = *named;
  const std::string text = story_text_param(params);
  auto done = session.edit([&](Document& doc, Selection& sel) -> EngineResult<void> {
    Story* story = doc.story_mut(story_id);
    if (!story) return std::unexpected(EngineError::from(DocError::NoSuchStory{story_id}));
    Footnote* note = story->note_mut(id);
    if (!note) return std::unexpected(bad(kSetText, "no footnote " + std::to_string(id)));
    note->text.replace(0, note->text.text.size(), text);
    // A caret in this footnote's text stays within the new text, on a character start.
    if (sel.text && sel.text->story == story_id && sel.text->cell == CellAddr::footnote(id)) {
      sel.text->anchor = story::snap(note->text.text, sel.text->anchor);
      sel.text->focus = story::snap(note->text.text, sel.text->focus);
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

EngineResult<json::Value> delete_(Session& session, const json::Value& params) {
  auto named = named_note(kDelete, params);
  if (!named) return std::unexpected(std::move(named.error()));
  const auto [story_id, id] = *named;
  auto done = session.edit([&](Document& doc, Selection& sel) -> EngineResult<void> {
    Story* story = doc.story_mut(story_id);
    if (!story) return std::unexpected(EngineError::from(DocError::NoSuchStory{story_id}));
    const std::optional<std::size_t> p = story->note_anchor(id);
    if (!p) return std::unexpected(bad(kDelete, "no footnote " + std::to_string(id)));
    story->delete_(*p, *p + story::MARK_LENGTH);
    if (sel.text && sel.text->story == story_id) {
      TextSel& t = *sel.text;
      if (t.cell == CellAddr::footnote(id)) {
        t.frame.reset();
        t.cell.reset();
        t.anchor = t.focus = *p;
      } else if (!t.cell) {
        t.anchor = after_removal(t.anchor, *p);
        t.focus = after_removal(t.focus, *p);
      }
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

EngineResult<json::Value> list(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  const std::optional<std::uint64_t> only = id_param(params, "story");
  json::Array out;
  const auto emit = [&](StoryId sid, const Story& story) {
    // The marks in text order pair with the notes in list order; note_anchor would search the text
    // once per note.
    std::size_t from = 0;
    for (std::size_t i = 0; i < story.notes.size(); ++i) {
      const Footnote& note = *story.notes[i];
      const std::size_t at = from == std::string::npos ? from : story::find_char(story.text, story::FOOTNOTE_MARK, from);
      from = at == std::string::npos ? at : at + story::MARK_LENGTH;
      json::Object o;
      o.insert_or_assign("story", json::Value(sid.value));
      o.insert_or_assign("id", json::Value(note.id));
      o.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(i)));
      o.insert_or_assign("anchor", at == std::string::npos ? json::Value() : json::Value(static_cast<std::uint64_t>(at)));
      o.insert_or_assign("text", json::Value(std::string(note.text.text)));
      out.push_back(json::Value(std::move(o)));
    }
  };
  if (only) {
    if (const Story* story = doc.story(StoryId{*only})) emit(StoryId{*only}, *story);
  } else {
    for (const auto& [sid, story] : doc.stories) {
      if (story) emit(sid, *story);
    }
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> go_to_reference(Session& session, const json::Value&) {
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->selection.text) return std::unexpected(bad(kGoTo, "no caret"));
  TextSel& t = *d->selection.text;
  if (!t.cell || !(t.cell->is_footnote() || t.cell->is_cell_note())) {
    return std::unexpected(bad(kGoTo, "not in footnote text"));
  }
  // A cell's footnote is referenced from the cell's text, where the caret goes.
  const bool in_cell = t.cell->is_cell_note();
  const std::optional<CellAddr> host = in_cell ? std::optional<CellAddr>(t.cell->cell()) : std::nullopt;
  const Story* story = d->document->text_story(t.story, host);
  const std::optional<std::size_t> p = story ? story->note_anchor(in_cell ? *t.cell->note : t.cell->row) : std::nullopt;
  if (!p) return std::unexpected(bad(kGoTo, "footnote not found"));
  t.cell = host;
  t.anchor = t.focus = *p + story::MARK_LENGTH;
  d->raise_selection_revision();
  json::Object o;
  o.insert_or_assign("story", json::Value(t.story.value));
  o.insert_or_assign("pos", json::Value(static_cast<std::uint64_t>(*p + story::MARK_LENGTH)));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::notes
