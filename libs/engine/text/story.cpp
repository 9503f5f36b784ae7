// The story a command means, "story.get", "text.exitToFrame", the story text and direction
// commands and the composition of a text location.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/story/markers.hpp"
#include "engine/changes/changes.hpp"
#include "base/utf8.hpp"
#include "engine/detail/counts.hpp"
#include "engine/detail/story_text.hpp"
#include "engine/detail/follow.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

}  // namespace

// Tries the "story" parameter, the "frame" parameter, the first selected item and the text
// selection, in that order. The first one present decides, even when it leads to no story. An id
// given as "story" is returned unchecked, so callers must still handle a story that does not
// exist.
std::optional<StoryId> story_of(const Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::nullopt;
  if (const std::optional<std::uint64_t> story = id_param(params, "story")) return StoryId{*story};
  const auto story_shown_by = [&](ItemId id) -> std::optional<StoryId> {
    const Item* item = d->document->item(id);
    const TextFrame* text = item ? item->content.text() : nullptr;
    if (!text) return std::nullopt;
    return text->story;
  };
  if (const std::optional<std::uint64_t> frame = id_param(params, "frame")) return story_shown_by(ItemId{*frame});
  // Only the front item is asked. If it is not a text frame the answer is none, and the text
  // selection is not tried.
  if (!d->selection.items.empty()) return story_shown_by(d->selection.items.front());
  if (d->selection.text) return d->selection.text->story;
  return std::nullopt;
}

// Answers the document's own summary of the story, extended with two values only the composition
// knows: the overset and the number of lines.
EngineResult<json::Value> story_get(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::optional<StoryId> id = story_of(session, params);
  if (!id) return std::unexpected(bad("story.get", "no story"));
  const DocPtr doc = d->document;
  std::optional<json::Value> summary = doc->story_summary(*id);
  if (!summary) return std::unexpected(EngineError::from(DocError::NoSuchStory{*id}));
  const compose::ComposedRef composed = session.cache->get(*doc, *id);
  std::uint64_t lines = 0;
  // Adds up the lines of the story's own column text over its frames: 12 and 8 give 20. Notes and
  // table cells carry compositions of their own, and their lines are not counted.
  for (const compose::FrameText& frame : composed->frames) lines += frame.lines.size();
  // Relies on the summary being a JSON object; the two entries are written straight into it.
  json::Object& o = *summary->if_object();
  // Null tells the caller that the composition reports no overset.
  o.insert_or_assign("overset", composed->overset ? json::Value(*composed->overset) : json::Value());
  o.insert_or_assign("lines", json::Value(lines));
  return std::move(*summary);
}

// Leaves text editing for the frame around it: the frame selection is made, any cell selection is
// dropped, and the revision is raised after both.
EngineResult<json::Value> exit_to_frame(Session& session, const json::Value&) {
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  d->select_text_frame();
  d->selection.cells.reset();
  d->raise_selection_revision();
  return json::Value();
}

}  // namespace qv::cmd::text

namespace qv::cmd::text {

// Finds the composition of the main text, a table cell or a note inside an already composed story.
// The reference points into `story` or to the static empty composition, so the caller must keep
// `story` alive while using it. A cell or note that is not placed gives the empty one, which has
// no frames to search.
const compose::ComposedStory& text_composition(const compose::ComposedStory& story, const std::optional<CellAddr>& cell) {
  static const compose::ComposedStory unplaced;
  if (!cell) return story;
  if (cell->is_footnote() || cell->note) {
    // A story's own footnote, or one of a cell's: the cell's notes stand at the foot of the column too.
    const std::optional<compose::PlacedNote::Cell> owner =
        cell->is_footnote() ? std::nullopt : std::optional(compose::PlacedNote::Cell{cell->table, cell->row, cell->col});
    // A story footnote keeps its key in `row`; a note within a cell keeps it in `note`.
    const std::uint64_t key = cell->is_footnote() ? cell->row : *cell->note;
    for (const compose::FrameText& frame : story.frames) {
      for (const compose::PlacedNote& note : frame.notes) {
        // The owner must match as well as the key, so a cell's note is not taken for a story
        // footnote with the same key. For the story's own notes the owner is empty.
        if (note.cell == owner && note.key == key && note.composed) return *note.composed;
      }
    }
    return unplaced;
  }
  // A cell may be placed more than once, with some placements marked as repeated. The first
  // unmarked one is returned at once; the first repeated one is kept only as a fallback.
  const compose::table::PlacedCell* found = nullptr;
  for (const compose::FrameText& frame : story.frames) {
    for (const compose::table::TableFrag& fragment : frame.tables) {
      if (fragment.table != cell->table) continue;
      for (const compose::table::PlacedCell& placed : fragment.cells) {
        // Placements without composed text are passed over, so both returns below can dereference
        // `text`.
        if (placed.row != cell->row || placed.col != cell->col || !placed.text) continue;
        if (!placed.repeated) return *placed.text;
        if (!found) found = &placed;
      }
    }
  }
  return found ? *found->text : unplaced;
}

// Replaces the whole text of a story as one edit. The parameters are read beforehand, so a missing
// story id fails without starting an edit.
EngineResult<json::Value> set_text(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> id = id_param(params, "story");
  if (!id) return std::unexpected(bad("story.setText", "missing story"));
  const StoryId story{*id};
  // The whole text is replaced, so no character follows the new one.
  const std::string text = story_text_param(params, std::nullopt);
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    if (auto done = doc.set_story_text(story, text); !done) return std::unexpected(EngineError::from(done.error()));
    // Offsets selected in the old text may lie past the end of the new one.
    qv::detail::keep_selection_inside(doc, sel, story);
    return json::Value();
  });
}

// Replaces a byte range of a story. Start defaults to 0 and end to start, so a call with only a
// start inserts there and removes nothing.
EngineResult<json::Value> replace_range(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> id = id_param(params, "story");
  if (!id) return std::unexpected(bad("story.replaceRange", "missing story"));
  const StoryId story{*id};
  const std::uint64_t start = id_param(params, "start").value_or(0);
  const std::uint64_t end = id_param(params, "end").value_or(start);
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    Story* target = doc.story_mut(story);
    if (!target) return std::unexpected(EngineError::from(DocError::NoSuchStory{story}));
    const std::string_view t = target->text;
    const auto within = [&](std::uint64_t at) {
      return story::snap(t, static_cast<std::size_t>(std::min<std::uint64_t>(at, t.size())));
    };
    const std::size_t s = within(start);
    // An end before the start collapses onto it: start 8 with end 3 becomes an insertion at 8.
    const std::size_t e = std::max(s, within(end));
    std::optional<char32_t> following;
    if (e < t.size()) {
      // Decoding advances the index it is given, so a copy is used and `e` still marks the end of
      // the range.
      std::size_t next = e;
      following = utf8::next_code_point(t, next);
    }
    const std::string text = story_text_param(params, following);
    // `t` is a view of the text changed here, so everything needed from it has been read above and
    // it must not be used afterwards.
    changes::replace_text(*target, s, e, text, doc.settings.track_changes);
    qv::detail::keep_selection_inside(doc, sel, story);
    json::Object o;
    // The story is looked up again for its size in bytes after the replacement.
    o.insert_or_assign("length", json::Value(std::uint64_t{doc.story(story)->text.size()}));
    return json::Value(std::move(o));
  });
}

// Sets the text direction of the story that story_of picks. The value is parsed before the edit
// begins, so an unreadable direction leaves the document untouched.
EngineResult<json::Value> set_direction(Session& session, const json::Value& params) {
  constexpr std::string_view kCommand = "story.setDirection";
  const std::optional<StoryId> id = story_of(session, params);
  if (!id) return std::unexpected(bad(kCommand, "no story"));
  const json::Value* given = params.find("direction");
  if (!given) return std::unexpected(bad(kCommand, "missing direction"));
  const json::Result<attrs::TextDirection> direction = json::read<attrs::TextDirection>(*given);
  if (!direction) return std::unexpected(bad(kCommand, direction.error().message));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Story* story = doc.story_mut(*id);
    if (!story) return std::unexpected(EngineError::from(DocError::NoSuchStory{*id}));
    // Raised even when the direction stays: the story is composed again either way.
    story->direction = *direction;
    // A saturating step stays at the largest value instead of wrapping round to a revision used
    // before.
    story->rev = detail::saturating_inc(story->rev);
    return json::Value();
  });
}

// Turns the addressed stories vertical or horizontal. The stories are gathered and compared in the
// current document first, and an edit starts only if at least one differs. The answer is the same
// either way.
EngineResult<json::Value> story_direction(Session& session, const json::Value& params) {
  const std::optional<bool> vertical = bool_param(params, "vertical");
  if (!vertical) return std::unexpected(bad("type.storyDirection", "missing vertical"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  const Selection& sel = d->selection;

  // The text selection's story, the cell selection's, then the selected text frames', each once.
  std::vector<StoryId> stories;
  std::set<StoryId> seen;
  // The set filters repeats while the vector keeps the order of arrival: two selected frames
  // showing the same story add it once.
  const auto add = [&](StoryId id) {
    if (seen.insert(id).second) stories.push_back(id);
  };
  if (sel.text) add(sel.text->story);
  if (sel.cells) add(sel.cells->story);
  for (const ItemId id : sel.items) {
    const Item* item = doc.item(id);
    // Selected items that are gone or hold no text are skipped rather than refused.
    if (const TextFrame* frame = item ? item->content.text() : nullptr) add(frame->story);
  }
  json::Object o;
  // Counts the stories addressed, not those changed: three stories of which one differs answer 3,
  // and a selection without text answers 0.
  o.insert_or_assign("stories", json::Value(std::uint64_t{stories.size()}));
  json::Value result(std::move(o));

  // The count is of the stories addressed; when none of them changes there is no edit to undo.
  const bool changes = std::any_of(stories.begin(), stories.end(), [&](StoryId id) {
    const Story* story = doc.story(id);
    // A story id that no longer resolves does not count as a change.
    return story && story->vertical != *vertical;
  });
  if (!changes) return result;
  return session.edit([&](Document& changed, Selection&) -> EngineResult<json::Value> {
    set_story_direction(changed, stories, *vertical);
    return result;
  });
}

}  // namespace qv::cmd::text
