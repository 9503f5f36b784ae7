// Deleting the selected text as one edit, for the clipboard commands.
#include <algorithm>

#include "doc/document.hpp"
#include "doc/markers.hpp"
#include "doc/story.hpp"
#include "engine/changes/changes.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {

EngineResult<json::Value> delete_selection(Session& session, bool track) {
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    if (!sel.text) return std::unexpected(bad("text.delete", "no text"));
    TextSel& t = *sel.text;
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
