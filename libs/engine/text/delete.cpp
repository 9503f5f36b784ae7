// Deleting text: "text.delete", and the selected text for the clipboard commands.
#include <algorithm>
#include <tuple>

#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/changes/changes.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"
#include "engine/text/units.hpp"

namespace qv::cmd::text {

// Removes the selected text, or the character or word beside a bare caret, and leaves a collapsed
// caret behind. Both commands snap the selection to character starts inside session.edit, then
// either mark the range deleted or take it out. The helper here widens a range of exactly one
// character so that a break marker and the line feed after it go together: with a three-byte
// marker at 2 and its line feed at 5, {5, 6} becomes {2, 6}. Other ranges come back unchanged.
std::pair<std::size_t, std::size_t> with_break_pair(std::string_view text, std::size_t start, std::size_t end) {
  if (!(start < end && end <= text.size()) || story::is_continuation(text[start]) ||
      (end < text.size() && story::is_continuation(text[end])) || next_char(text, start) != end) {
    return {start, end};
  }
  if (story::is_break_at(text, start) && end < text.size() && text[end] == '\n') return {start, end + 1};
  if (text[start] == '\n' && start >= 3 && story::is_break_at(text, start - 3)) return {start - 3, end};
  return {start, end};
}

EngineResult<json::Value> delete_text(Session& session, const json::Value& params) {
  const bool forward = bool_param(params, "forward").value_or(false);
  const bool by_word = bool_param(params, "word").value_or(false);
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    if (!sel.text) return std::unexpected(bad("text.delete", "no text"));
    TextSel& t = *sel.text;
    Story* target = doc.text_story_mut(t.story, t.cell);
    if (!target) return std::unexpected(EngineError::from(DocError::NoSuchStory{t.story}));
    const std::string_view text = target->text;
    std::size_t start = story::snap(text, static_cast<std::size_t>(std::min(t.anchor, t.focus)));
    std::size_t end = story::snap(text, static_cast<std::size_t>(std::max(t.anchor, t.focus)));
    // Only an empty range grows by a unit; a real selection is deleted as it stands, whatever
    // `forward` and `word` say.
    if (start == end) {
      if (forward) end = by_word ? next_word(text, start) : next_char(text, start);
      else start = by_word ? prev_word(text, start) : prev_char(text, start);
    }
    std::tie(start, end) = with_break_pair(text, start, end);
    std::size_t caret = start;
    // Changes are tracked in a story's own text only; in a cell or footnote the text goes at once.
    if (doc.settings.track_changes && !t.cell) {
      const std::size_t kept = changes::mark_deleted(*target, start, end);
      // Marked text stays in the story, so a forward delete must step past it or the next one
      // would meet the same characters again.
      if (forward) caret = kept;
    } else {
      target->delete_(start, end);
    }
    t.anchor = caret;
    t.focus = caret;
    return json::Value();
  });
}

EngineResult<json::Value> delete_selection(Session& session, bool track) {
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    if (!sel.text) return std::unexpected(bad("text.delete", "no text"));
    TextSel& t = *sel.text;
    // Used as it is when the story is not found: the selection still collapses and the call
    // succeeds, where delete_text returns an error.
    std::uint64_t caret = std::min(t.anchor, t.focus);
    if (Story* target = doc.text_story_mut(t.story, t.cell)) {
      // The range as the story's edits read it: within the text, on character starts. The caret
      // lands where the deletion began, never past the text.
      const std::size_t start = story::snap(target->text, static_cast<std::size_t>(std::min(t.anchor, t.focus)));
      const std::size_t end = story::snap(target->text, static_cast<std::size_t>(std::max(t.anchor, t.focus)));
      if (track && !t.cell) {
        changes::mark_deleted(*target, start, end);
      } else {
        target->delete_(start, end);
      }
      caret = start;
    }
    t.anchor = caret;
    t.focus = caret;
    return json::Value();
  });
}

}  // namespace qv::cmd::text
