#pragma once
// The text commands: caret placement, selection, typing, deleting and formatting of text, and the
// story commands. `specs` is the module's list for the command registry; the handlers and helpers
// other command modules share are declared here.
//
// Commands that only place the caret or change the text selection write the active document's
// selection directly (and raise its selection revision); every change of content runs through
// Session::edit, so one command is one undo step.
#include <optional>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "engine/text/hit.hpp"

namespace qv {
class Session;
struct DocState;
}

namespace qv::cmd::text {

// The module's 41 records in registry order. Those whose handler is not part of the program yet are
// listed disabled ("not available yet").
std::vector<CommandSpec> specs();

// The story a command means: none without a document; else "story" when it holds a whole number from
// 0 up (whether or not such a story exists); else "frame" likewise, the story of that item when it is
// a text frame and none for any other item (the selection is not consulted then); else the first
// selected item's story when items are selected (none when it is no text frame); else the text
// selection's story.
std::optional<StoryId> story_of(const Session& session, const json::Value& params);

// "text.placeCaret" ({frame, point}) and, with `extend`, "text.extendTo": an unassigned frame becomes
// a text frame ("object.content"), then the point is hit. A press inside the selected text only arms
// a text drag ({story, dragging: true}), as does every extension while a drag is armed; otherwise the
// caret is placed at the hit or the selection extended to it ({story, pos, cell}), or, from one cell
// of a table to another, a block of cells is selected ({story, cells}). Parameter errors are reported
// for "text.placeCaret" in both cases: "missing frame", "not a text frame".
EngineResult<json::Value> place(Session& session, const json::Value& params, bool extend);

// The part of `place` after the hit, for a hit in `frame` already found: arms or keeps a drag, places
// the caret, extends the text selection or selects cells in `doc` (the active document), and gives the
// command's result.
json::Value place_hit(Session& session, DocState& doc, const TextHit& hit, ItemId frame, bool extend);

// "story.get": the story summary of Document::story_summary with "overset" (null when the text fits)
// and "lines" (composed lines over all frames) from the shared composition. "no story" when
// `story_of` finds none.
EngineResult<json::Value> story_get(Session& session, const json::Value& params);

// "text.exitToFrame": a text selection becomes the selection of its frame; the cell selection goes.
EngineResult<json::Value> exit_to_frame(Session& session, const json::Value& params);

}  // namespace qv::cmd::text
