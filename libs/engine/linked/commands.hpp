#pragma once
// Linked stories: a story copied from another (its parent) that remembers the parent and the parent's
// `rev` when it last took the parent's content, so that it can be brought up to date later.
// "story.placeAndLink" places a new frame with a linked copy, "story.links" lists the linked stories,
// "story.updateLink" copies the parents' content again and "story.unlink" forgets the parent. A
// linked story is out of date when its parent is gone or the parent's `rev` is not the one recorded.
// The changing commands run in one Session::edit, so a refusal leaves the document as it was.
//
// The copy takes the parent's whole content; its tables get new keys and its anchored objects fresh
// ids, since both are document-wide and the parent stays beside it.
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
}  // namespace qv

namespace qv::cmd::linked {

// The module's four records in registry order.
std::vector<CommandSpec> specs();

// Makes story `child` a fresh linked copy of story `parent`: the parent's text, formats, runs,
// tables, notes and other marks, direction and vertical setting replace the child's content; the
// child keeps its id and frames, its `rev` goes up by one and its link records the parent's current
// `rev`. The copied tables take new keys and the copied anchored objects fresh ids, since both name
// their record in the whole document. "no story {}" (under "story.link") when either is missing.
EngineResult<void> copy_into(Document& doc, StoryId parent, StoryId child);

// ---- Handlers ----

EngineResult<json::Value> place_and_link(Session& session, const json::Value& params);
EngineResult<json::Value> links(Session& session, const json::Value& params);
EngineResult<json::Value> update_link(Session& session, const json::Value& params);
EngineResult<json::Value> unlink(Session& session, const json::Value& params);

}  // namespace qv::cmd::linked
