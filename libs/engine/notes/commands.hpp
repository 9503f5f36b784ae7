#pragma once
// The footnote and endnote commands' tables, and the two option commands. "footnote.options" and
// "endnote.options" read the document's options, or lay their arguments over the options' JSON form
// and read the result back with the options' own reader (format/notes.hpp, format/story.hpp): a
// refused value changes nothing, and options read back equal to the current ones make no edit, so no
// undo step.
//
// A caret in footnote text is a TextSel of the story holding the reference, its cell
// CellAddr::footnote(id) and its offsets into the footnote's text. Every command that changes the
// document does so inside Session::edit, so a failure leaves document and selection as they were.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}  // namespace qv

namespace qv::cmd::notes {

// "footnote.insert", "footnote.options", "footnote.list", "footnote.setText", "footnote.delete",
// "footnote.goToReference", in registry order.
std::vector<CommandSpec> specs();

// A caret or range in a story's own text, where a footnote reference can go.
CheckResult in_story_text(const Session& session);
// A caret or range in footnote text.
CheckResult in_note(const Session& session);

// "footnote.insert": the selected text gives way to a reference whose footnote holds "text" (each
// line feed a paragraph in the footnote paragraph style); the caret goes to the end of that text.
// Refused in the endnote story, whose text is written anew from the endnotes after every edit.
EngineResult<json::Value> insert(Session& session, const json::Value& params);
// "footnote.setText": the footnote's whole text replaced, in the format its text began with.
EngineResult<json::Value> set_text(Session& session, const json::Value& params);
// "footnote.delete": the reference goes, and the footnote with it. A caret in that footnote goes to
// where the reference stood; one in the story's own text keeps to its characters.
EngineResult<json::Value> delete_(Session& session, const json::Value& params);
// "footnote.list": [{story, id, index, anchor, text}] by story id, then in text order.
EngineResult<json::Value> list(Session& session, const json::Value& params);
// "footnote.goToReference": from footnote text, the caret just after the footnote's reference. The
// document is not changed.
EngineResult<json::Value> go_to_reference(Session& session, const json::Value& params);

// "footnote.options": without arguments (not an object, or an empty one) the options; otherwise the
// arguments merged deeply into the written options (a partial "rule" changes only the rule members it
// names; a "rule" given as an array is the whole rule in declaration order), read back, stored when
// they differ, and answered.
EngineResult<json::Value> options(Session& session, const json::Value& params);

// Lays `patch` over `target` in place: where both are objects each member of `patch` is merged into
// the member of the same key by the same rule (added when `target` has none); anywhere else `target`
// becomes a copy of `patch`. A null is stored as null. Recursion follows `target`, whose depth the
// caller bounds (the written options nest two levels).
void merge(json::Value& target, const json::Value& patch);

}  // namespace qv::cmd::notes

namespace qv::cmd::endnotes {

// "endnote.insert", "endnote.edit", "endnote.delete", "endnote.list", "endnote.options", in registry
// order.
std::vector<CommandSpec> specs();

// The endnote a command names: "story" then "id", whole numbers from 0 up ("`story` required",
// "`id` required", reported for "endnote").
EngineResult<std::pair<StoryId, std::uint64_t>> target(const json::Value& params);

// "endnote.insert": a reference after the selected range, the caret after it. The first endnote of a
// document makes the frame of the endnote story on a new last page (the last page's parent, its
// margin box). Gives {story, id, frame}, frame null when the endnote story was there already.
EngineResult<json::Value> insert(Session& session, const json::Value& params);
// "endnote.edit": the endnote's text made anew from "text" in the endnote paragraph style.
EngineResult<json::Value> edit(Session& session, const json::Value& params);
// "endnote.delete": the reference goes, and the endnote with it; a caret in the story's text keeps to
// its characters.
EngineResult<json::Value> delete_(Session& session, const json::Value& params);
// "endnote.list": [{story, id, number, text}] in numbering order.
EngineResult<json::Value> list(Session& session, const json::Value& params);

// "endnote.options": each argument member replaces the option of its key whole ("unknown option {key}"
// for a key the options lack, the first in key order); the result is read back, stored when it
// differs from the written options, and answered.
EngineResult<json::Value> options(Session& session, const json::Value& params);

}  // namespace qv::cmd::endnotes
