#pragma once
// The edit commands: undo and redo, the selection commands, and the engine's clipboard (copy, cut and
// clear), with the routines the paste commands, snippets and libraries build on.
//
// Undo and redo exchange whole documents with the history; the selection commands write the active
// document's selection directly. Neither runs inside Session::edit and neither makes a history step;
// each success raises the document's revision so that views and the find state see the change. The
// clipboard belongs to the session (Session::clipboard, Session::text_clipboard), never to a document
// or an undo step, so a copy made in one document pastes into any other.
//
// Below the top of its list, an undo or redo step keeps of a long story only the part its edit
// changed, and is made whole again when it comes to the top (history.hpp).
//
// A copy makes a clip document reduced to the copied items and what they need, each item once, and
// a text clip with its plain text and the assets its objects place. Cutting text under tracked
// changes marks it as a tracked deletion in the story's own text.
//
// Pasted objects get fresh ids. Text is pasted with its formatting (tracked as typing is; tables
// and notes are left out inside a cell), copied objects anchored in text, or plain; text pasted
// onto no text makes a new text frame shrunk to it. Objects pasted into a frame are re-expressed in
// its coordinates.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
struct Story;
struct TextClip;
}  // namespace qv

namespace qv::cmd::edit {

// The module's 14 records in registry order.
std::vector<CommandSpec> specs();

// ---- Availability ----

// The active document's undo (redo) list holds a step; "nothing to undo" ("nothing to redo") also
// when no document is open.
CheckResult can_undo(const Session& session);
CheckResult can_redo(const Session& session);
// A text range (a caret alone does not count) or selected objects: "no document open", "nothing
// selected".
CheckResult has_selection_or_text(const Session& session);
// A clip document, or a text clip while the selection holds a text selection (a caret counts): "no
// document open", "clipboard is empty".
CheckResult has_clip(const Session& session);

// ---- Handlers ----

EngineResult<json::Value> undo(Session& session, const json::Value& params);
EngineResult<json::Value> redo(Session& session, const json::Value& params);
// "selection.set" ({ids, add?, content?}): the ids that name an item (document or parent spreads,
// group members included) in their order, repeats kept; with `add` appended to the selected items
// unless already there. The text and cell selections go.
EngineResult<json::Value> select_set(Session& session, const json::Value& params);
// "selection.toggle" ({id}): removes the first occurrence of `id` from the selected items or appends
// it; the id is not looked up. "missing id" comes before the document test.
EngineResult<json::Value> select_toggle(Session& session, const json::Value& params);
// "edit.selectAll": the whole text a text selection lies in (story, footnote or cell), else every
// top-level item of the shown spreads (document or parent spreads) that is neither locked nor hidden
// and whose layer is visible and unlocked (an item on a layer the document lacks counts).
EngineResult<json::Value> select_all(Session& session, const json::Value& params);
EngineResult<json::Value> deselect_all(Session& session, const json::Value& params);
// "edit.clear" ({ids?}): with a text selection and no key "ids", deletes the selected text (null);
// otherwise removes the targets that name an item and empties the selection ({"deleted": n}, n
// counting every target).
EngineResult<json::Value> clear(Session& session, const json::Value& params);
// "edit.copy": the selected text into the text clip ({"text"}), else the selected objects into the
// clip document (null, the text clip emptied).
EngineResult<json::Value> copy(Session& session, const json::Value& params);
// "edit.cut": a text copy, then the text deleted in one edit ({"text"}); or an object copy, then
// "edit.clear" run nested with the same params (its result). Either is one undo step, "Cut".
EngineResult<json::Value> cut(Session& session, const json::Value& params);

// "edit.paste" ({inPlace?, text?, spread?, at?}): into text at a text selection (paste_text,
// formatted); else, with a non-empty `text`, as a new text frame (paste_text_frame); else the clip
// document's items as objects onto document spread 0, 12 points right and down unless `inPlace`
// ({"ids"}, the new items selected).
EngineResult<json::Value> paste(Session& session, const json::Value& params);
// "edit.pasteInPlace": "edit.paste" run nested with {"inPlace": true}; one undo step.
EngineResult<json::Value> paste_in_place(Session& session, const json::Value& params);
// "edit.pasteInto" ({id?}): the clip document's items become the content of a graphic or empty frame
// as one group, re-expressed in the frame's coordinates so they show where they were copied (or
// centred on the frame when they do not overlap it) ({"id", "items"}).
EngineResult<json::Value> paste_into(Session& session, const json::Value& params);
// "edit.pasteWithoutFormatting" ({text?}): paste_text in plain mode.
EngineResult<json::Value> paste_without_formatting(Session& session, const json::Value& params);
// "edit.duplicate": "transform.move" run nested with {dx: 12, dy: 12, copy: true}; one undo step.
EngineResult<json::Value> duplicate(Session& session, const json::Value& params);

// ---- Routines ----

enum class PasteMode : std::uint8_t { formatted, plain };

// The paste at the text selection. Formatted: the clip document's items anchored inline (no text
// clip, not in a cell, no text frame among them), else the text clip's story when `text` is absent or
// is the clip's text (CR LF counted as LF), stripped of tables and notes in a cell; otherwise, and
// always in plain mode, `text` (or the text clip's plain text) cleaned by outside_text and typed by
// "text.insert" with `raw`, run nested. The items and assets a story or anchored paste brings take
// fresh ids and are adopted; with tracked changes on in a story's own text the replaced range is
// marked deleted and the pasted content inserted. Refusals name "edit.paste".
EngineResult<json::Value> paste_text(Session& session, const std::optional<std::string>& text, PasteMode mode);
// A new text frame on the page of `spread` under `at` (clamped to ±100000; the first page without
// it), the size of its margin area or first column, centred on `at` or on that area, on the active
// layer, holding the text clip's story (when `clip` is given) or the cleaned `text`, then shrunk to the depth of its text
// unless that leaves text over. The frame is selected ({"id", "story"}). Refusals name "edit.paste".
EngineResult<json::Value> paste_text_frame(Session& session, const json::Value& params, const TextClip* clip,
                                           const std::string& text);

// The clip document of the active document and its selection: a copy of the document whose first
// document spread holds, in selection order, a copy of each selected item found (document or parent
// spreads, any depth) and whose other spreads hold none. Each item goes in once: a repeated id, or a
// member whose enclosing group goes in too, adds nothing, so no two items of a clip share an id. A
// member taken alone carries its groups' transform in its own, so it pastes where it was seen. Only
// the stories whose threads hold a copied text frame stay (their threads cut down to those frames),
// only the assets the clip still refers to, and no hyperlinks or bookmarks. Changes nothing;
// "no active document".
EngineResult<Document> clip_doc(const Session& session);
// The same clip of the items `ids` names in place of the selection (ids naming nothing add nothing).
EngineResult<Document> clip_doc(const Session& session, std::span<const ItemId> ids);
// For each of `ids` in order, `take(k, clip)` with the clip of that object alone, as clip_doc of that
// one id gives it (for the conveyor, which keeps each collected object apart); the first error of
// `take` ends the walk and is returned. The document is walked once for them all, so collecting many
// objects of a large document costs the document once and then each object's own size, not the
// document for each object.
EngineResult<void> clip_each(const Session& session, std::span<const ItemId> ids,
                             const std::function<EngineResult<void>(std::size_t, Document)>& take);
// The plain text of the selected text range, which it also stores as the session's text clip (the
// range as a story of its own with its formats and objects); none for a caret, no text selection or
// a text that does not exist. "no active document".
EngineResult<std::optional<std::string>> copy_text(Session& session);
// Text from outside (the system clipboard) made fit to paste: CR LF and then every lone CR become LF,
// and the story marker characters (U+E000 to U+E1FF) go. An empty result is the error "the clipboard
// holds no text" of "edit.paste".
EngineResult<std::string> outside_text(std::string_view text);
// A copy of `story` without its tables, footnote references, cross-references, endnote references
// and editorial notes (their markers and objects); text anchors, index entries and anchored objects
// stay.
Story strip_objects(const Story& story);

}  // namespace qv::cmd::edit
