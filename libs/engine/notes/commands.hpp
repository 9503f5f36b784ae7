#pragma once
// The footnote and endnote commands' tables, and the two option commands. "footnote.options" and
// "endnote.options" read the document's options, or lay their arguments over the options' JSON form
// and read the result back with the options' own reader (format/notes.hpp, format/story.hpp): a
// refused value changes nothing, and options read back equal to the current ones make no edit, so no
// undo step. The other note commands are listed, disabled, until their handlers are part of the
// program.
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}  // namespace qv

namespace qv::cmd::notes {

// "footnote.insert", "footnote.options", "footnote.list", "footnote.setText", "footnote.delete",
// "footnote.goToReference", in registry order.
std::vector<CommandSpec> specs();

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

// "endnote.options": each argument member replaces the option of its key whole ("unknown option {key}"
// for a key the options lack, the first in key order); the result is read back, stored when it
// differs from the written options, and answered.
EngineResult<json::Value> options(Session& session, const json::Value& params);

}  // namespace qv::cmd::endnotes
