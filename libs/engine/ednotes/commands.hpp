#pragma once
// The editorial note commands: "note.new", "note.edit", "note.delete", "note.convertToText" and
// "note.list". An editorial note is a comment for the people working on a document, never printed:
// an author and a plain text held by the story, anchored by a U+E010 mark in the story's own text
// (the i-th mark holds the i-th note of the story's list). Every command that changes the document
// does so inside Session::edit, so a failure leaves document and selection as they were.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Story;
}  // namespace qv

namespace qv::cmd::editorial {

// "note.new", "note.edit", "note.delete", "note.convertToText", "note.list", in registry order.
std::vector<CommandSpec> specs();

// The note a command names: "story" then "id", whole numbers from 0 up ("`story` required",
// "`id` required", reported for "note").
EngineResult<std::pair<StoryId, std::uint64_t>> target(const json::Value& params);

// "note.new": a note at the end of the selected range, the selected text left in place and the caret
// after the mark; gives {story, id}. Refused in a table cell, in footnote text and in the endnote
// story, whose text is written anew from the endnotes after every edit.
EngineResult<json::Value> new_(Session& session, const json::Value& params);
// "note.edit": the note's text and author, each where given as a string.
EngineResult<json::Value> edit(Session& session, const json::Value& params);
// "note.delete": the mark goes, and the note with it.
EngineResult<json::Value> delete_(Session& session, const json::Value& params);
// "note.convertToText": the note's text takes the place of its mark, in the mark's format.
EngineResult<json::Value> convert_to_text(Session& session, const json::Value& params);
// "note.list": [{story, id, at, author, text}], stories by id, notes in text order.
EngineResult<json::Value> list(Session& session, const json::Value& params);

}  // namespace qv::cmd::editorial
