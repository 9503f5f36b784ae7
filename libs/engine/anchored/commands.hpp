#pragma once
// The anchored object commands: moving page items into a story's text, changing how an anchored
// object is placed, releasing one back onto its spread, and listing them; and the routine that puts
// items into a story at a text position, shared with pasting.
//
// An anchored object is named by its story and its index among the story's anchored objects: the
// k-th object marker (U+E00E) of the text stands for the k-th object. The changing commands run in
// one Session::edit, so a refusal leaves document and selection as they were. Refusals of the
// placement arguments carry the name "anchored" rather than the command's.
//
// An item moved into text keeps the look it had through its groups. It is placed inline, above the
// line, or by reference points (custom); releasing it puts it on the spread where composition last
// set it.
#include <cstddef>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "doc/items/item.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
}  // namespace qv

namespace qv::cmd::anchored {

// The module's four records in registry order.
std::vector<CommandSpec> specs();

// The placement that `params` make of `current`: `position` ("inline", "aboveLine" or "custom") first,
// then only the keys of the chosen kind. Values of a kind that stays start from `current`; a kind that
// changes starts from its defaults (custom: x from the text frame, y from the anchor). Numbers that are
// not finite count as absent, as values of another type do; reference points above 8 are taken as 8.
// Refusals, under "anchored": "unknown position `{}`", "unknown align `{}`", and
// "`{key}`: anchor|textFrame|columnEdge|pageMargin|pageEdge" for any value of `xRelative` or
// `yRelative` that is not one of those names.
EngineResult<AnchorPosition> position_param(const json::Value& params, const AnchorPosition& current);

// An anchored object: its story and its index in the story's list.
struct ObjectRef {
  StoryId story;
  std::size_t index = 0;
};

// `story` and `index` when both are non-negative integers; otherwise the object at the insertion
// point (a text selection outside table cells): the one whose marker begins at the range start, else
// the one whose marker ends there, else the first whose marker lies wholly inside the range. Refusals
// under `command`: "give `story` and `index`, or put the insertion point next to an anchored object",
// "no such story", "no anchored object at the insertion point"; "no active document".
EngineResult<ObjectRef> object_ref(const Session& session, const json::Value& params, std::string_view command);

// Puts `items` into story `story` of `doc` at byte `pos` (clamped to the text, moved back to a
// character start), each under its own marker after the one before, with a copy of `placement`. Each
// item's transform is shifted first so that the top-left corner of its bounds lies at (0, 0). Gives
// the position after the last marker (the clamped position for no items). The markers go in as one
// text edit, so the story's change counter rises once. The story must exist ("no such story s{}").
// The items go in as given: the caller sees to their ids and assets.
std::expected<std::size_t, DocError> anchor_items(Document& doc, StoryId story, std::size_t pos, std::vector<Item> items,
                                                  const AnchorPosition& placement);

// The items `ids` name, taken off their spreads as anchored.insert takes them: each copied as it
// stands when its turn comes, through the groups holding it (its transform composed with theirs),
// and taken out then, so a member named before its group goes alone and the group without it, and
// no id is taken twice. Refusals, first over the document as it stands, in the order of the ids:
// "no item {}" and "text frames can't be anchored yet" (an item holding one at any depth), under
// "anchored.insert"; then the model's "no such item" for an id gone by its turn (named again, or
// inside a group named before it). On a refusal the document is unchanged. One walk over the
// document finds every item and one pass removes them (Document::remove_items), whatever the number.
EngineResult<std::vector<Item>> take_items(Document& doc, std::span<const ItemId> ids);

// ---- Handlers ----

// "anchored.insert" ({ids, story?, pos?, placement…}) → {story, pos}, the items taken as take_items
// takes them.
EngineResult<json::Value> insert(Session& session, const json::Value& params);
// "anchored.options" ({story?, index?, placement…}) → {position}.
EngineResult<json::Value> options(Session& session, const json::Value& params);
// "anchored.release" ({story?, index?}) → {id}.
EngineResult<json::Value> release(Session& session, const json::Value& params);
// "anchored.list" ({story?}) → [{story, index, pos, position, size}].
EngineResult<json::Value> list(Session& session, const json::Value& params);

}  // namespace qv::cmd::anchored
