// The editorial note commands and their table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/detail/follow.hpp"
#include "engine/ednotes/commands.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace qv::cmd::editorial {
namespace {

// Creates, edits, removes, converts and lists notes that are tied to the text by order alone: a
// note's place in the story's list matches its mark's place among the marks, and no position is
// stored. Commands that name a note read the ids with target(), then find the list entry with
// note_index, and where the text is touched the mark with mark_of. Deleting and converting share
// replace_mark and differ only in the string put in place of the mark. Changes look the story up
// again inside Session::edit, while list reads the active document directly.
constexpr std::string_view kNew = "note.new";
constexpr std::string_view kEdit = "note.edit";
constexpr std::string_view kDelete = "note.delete";
constexpr std::string_view kConvert = "note.convertToText";

std::string no_note(std::uint64_t id) { return "no note " + std::to_string(id); }

// The position in the story's list of the note with that id.
std::optional<std::size_t> note_index(const Story& story, std::uint64_t id) {
  const auto& notes = story.editorial;
  // Empty entries are passed over but still counted, which keeps the index in step with the marks:
  // with an empty entry first and note 7 second, note 7 gives index 1 and so the second mark.
  const auto it = std::find_if(notes.begin(), notes.end(), [&](const Shared<EditorialNote>& n) { return n && n->id == id; });
  if (it == notes.end()) return std::nullopt;
  return static_cast<std::size_t>(it - notes.begin());
}

// The byte position of the mark of the story's note `index`: its `index`-th U+E010.
std::optional<std::size_t> mark_of(const Story& story, std::size_t index) {
  // A story with fewer marks than `index` needs gives npos, turned into nullopt so that callers
  // test one kind of absence.
  const std::size_t at = story::nth_char(story.text, story::EDITORIAL_MARK, index);
  if (at == std::string::npos) return std::nullopt;
  return at;
}

// "note.delete" and "note.convertToText": the mark of the note the params name gives way to
// `text(note)` in the mark's format (Story::replace, which drops the note with its mark).
template <class F>
EngineResult<json::Value> replace_mark(Session& session, const json::Value& params, std::string_view command,
                                       F&& text) {
  auto named = target(params);
  if (!named) return std::unexpected(std::move(named.error()));
  const auto [story_id, id] = *named;
  auto done = session.edit([&](Document& doc, Selection& sel) -> EngineResult<void> {
    Story* story = doc.story_mut(story_id);
    if (!story) return std::unexpected(bad(command, "no such story"));
    const std::optional<std::size_t> index = note_index(*story, id);
    // A note that is not in the list and a note whose mark is not in the text end in the same
    // error, before anything is changed.
    const std::optional<std::size_t> at = index ? mark_of(*story, *index) : std::nullopt;
    if (!at) return std::unexpected(bad(command, no_note(id)));
    // Taken before the replace below, which drops the note this reads from.
    const std::string replacement = text(*story->editorial[*index]);
    const std::size_t before = story->text.size();
    story->replace(*at, *at + story::MARK_LENGTH, replacement);
    // The inserted length is measured from the change in size. With a 3-byte mark, a 100-byte text
    // that becomes 102 gives 102 + 3 - 100 = 5, and a plain deletion gives 97 + 3 - 100 = 0.
    // Adding the mark's length first keeps the unsigned sum from dropping below zero.
    const detail::Replaced replaced{*at, story::MARK_LENGTH, story->text.size() + story::MARK_LENGTH - before};
    // Runs after the replace, since it needs the finished extent to carry the selection over to
    // the new text.
    detail::follow(sel, story_id, std::span(&replaced, 1));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

}  // namespace

// Checks only that both ids are given, `story` first, so a call lacking both is told about
// `story`. Whether they name something real is for the callers to find out inside their edit.
EngineResult<std::pair<StoryId, std::uint64_t>> target(const json::Value& params) {
  const std::optional<std::uint64_t> story = id_param(params, "story");
  if (!story) return std::unexpected(bad("note", "`story` required"));
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad("note", "`id` required"));
  return std::pair{StoryId{*story}, *id};
}

EngineResult<json::Value> new_(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // The edit below dereferences sel.text without a test of its own and relies on this check.
  if (!d->selection.text) return std::unexpected(bad(kNew, "place the insertion point in text"));
  if (d->selection.text->cell) return std::unexpected(bad(kNew, "notes go in story text"));
  // The endnote story is written anew from the endnotes after every edit, which would drop the note
  // the moment it was made.
  if (d->document->endnote_story == d->selection.text->story) {
    return std::unexpected(bad(kNew, "the endnote frame lists the endnotes"));
  }
  std::string text = text_param(params, "text");
  // A missing author is stored as an empty string, not refused.
  std::string author = str_param(params, "author").value_or("");
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    TextSel& at = *sel.text;
    Story* story = doc.story_mut(at.story);
    if (!story) return std::unexpected(bad(kNew, "no such story"));
    // The end of the range, on a character start within the text.
    const std::size_t pos = story::snap(story->text, std::max(at.anchor, at.focus));
    const std::uint64_t id = story->insert_editorial(pos, std::move(text), std::move(author));
    // Both ends collapse to just past the mark, whichever way the range was drawn: anchor 10 and
    // focus 4 put a 3-byte mark at 10 and the caret at 13.
    at.anchor = at.focus = pos + story::MARK_LENGTH;
    json::Object o;
    o.insert_or_assign("story", json::Value(at.story.value));
    o.insert_or_assign("id", json::Value(id));
    return json::Value(std::move(o));
  });
}

// Needs only the list entry, not the mark, because the story's text stays the same. A field that
// is absent or not a string keeps its old value; with neither given the call still succeeds and
// still raises the story's counter.
EngineResult<json::Value> edit(Session& session, const json::Value& params) {
  auto named = target(params);
  if (!named) return std::unexpected(std::move(named.error()));
  const auto [story_id, id] = *named;
  const json::Value* text_value = params.if_object() ? params.find("text") : nullptr;
  // text_param gives a plain string, which cannot tell an absent text from an empty one, so the
  // value is tested first. An empty string that is given does clear the note's text.
  const std::optional<std::string> text =
      text_value && text_value->as_string() ? std::optional<std::string>(text_param(params, "text")) : std::nullopt;
  const std::optional<std::string> author = str_param(params, "author");
  auto done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    Story* story = doc.story_mut(story_id);
    if (!story) return std::unexpected(bad(kEdit, "no such story"));
    const std::optional<std::size_t> index = note_index(*story, id);
    if (!index) return std::unexpected(bad(kEdit, no_note(id)));
    // note_index matches only entries that hold a note, so there is one here to write to.
    EditorialNote& note = make_mut(story->editorial.edit()[*index]);
    if (text) note.text = *text;
    if (author) note.author = *author;
    // The text itself is as it was: the counter tells the story's readers that something changed.
    ++story->rev;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

EngineResult<json::Value> delete_(Session& session, const json::Value& params) {
  return replace_mark(session, params, kDelete, [](const EditorialNote&) { return std::string(); });
}

// A note with empty text leaves nothing in place of its mark, the same result as "note.delete".
EngineResult<json::Value> convert_to_text(Session& session, const json::Value& params) {
  // Tables come only from the table commands: a table mark in the note's text does not become one.
  return replace_mark(session, params, kConvert,
                      [](const EditorialNote& note) { return story::strip_table_marks(note.text); });
}

// Walks marks and list entries side by side in one pass, so it does not search the text from the
// start for each note.
EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  json::Array out;
  for (const auto& [sid, story] : d->document->stories) {
    if (!story || story->editorial.empty()) continue;
    const std::string_view text = story->text;
    std::size_t i = 0;
    // Ends when either the marks or the entries run out: two marks and three entries give two
    // results. Each search starts past the mark just found, or it would find that one again.
    for (std::size_t at = story::find_char(text, story::EDITORIAL_MARK);
         at != std::string::npos && i < story->editorial.size();
         at = story::find_char(text, story::EDITORIAL_MARK, at + story::MARK_LENGTH), ++i) {
      const Shared<EditorialNote>& note = story->editorial[i];
      // The loop header still advances both the mark and the index, so an empty entry uses up its
      // mark and later notes keep theirs.
      if (!note) continue;
      json::Object o;
      o.insert_or_assign("story", json::Value(sid.value));
      o.insert_or_assign("id", json::Value(note->id));
      // A byte offset into the story's text, not a count of characters.
      o.insert_or_assign("at", json::Value(static_cast<std::uint64_t>(at)));
      o.insert_or_assign("author", json::Value(note->author));
      o.insert_or_assign("text", json::Value(note->text));
      out.push_back(json::Value(std::move(o)));
    }
  }
  return json::Value(std::move(out));
}

std::vector<CommandSpec> specs() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  const std::vector<std::string_view> menu{"Type", "Notes"};
  // Not const, because the loop below moves each row into its spec.
  std::vector<CommandRow> rows = {
      {"note.new", "New Note", none, menu, checks::has_text, true, true,
       "{text, author?} — at the insertion point → {story, id}", new_},
      {"note.edit", "Edit Note", none, {}, has_doc, true, true, "{story, id, text?, author?}", edit},
      {"note.delete", "Delete Note", none, menu, has_doc, true, true, "{story, id}", delete_},
      {"note.convertToText", "Convert Note to Text", none, menu, has_doc, true, true,
       "{story, id} — the note's text replaces its anchor", convert_to_text},
      {"note.list", "Notes", none, {}, has_doc, false, false, "{} → [{story, id, at, author, text}] in story order",
       list},
  };
  std::vector<CommandSpec> out;
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::editorial
