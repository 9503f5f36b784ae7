#pragma once
// The inspection and listing commands: read-only views of the session as JSON for scripts, control
// clients and the interface. None changes a document.
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Item;
}  // namespace qv

namespace qv::cmd::inspect {

// The module's six records in registry order; "app.links" answers the build's help links
// (links::all).
std::vector<CommandSpec> specs();

// What an item is, as its record's "kind" and the interface's selection summary name it: by its
// content ("<text frame>", "<image>", "<group>"), else by its shape ("<rectangle>", "<ellipse>",
// "<polygon>", "<line>", "<path>").
std::string_view kind_label(const Item& item);

// "document.inspect": the active document's pages, spreads, item records, parent spreads, layers,
// stories with their composed figures, style and swatch names, selection, active layer, current
// tool and whether it can undo. Item records nest through groups of any depth without recursion; an
// item's output attributes ("nonprinting", "overprintFill", "overprintStroke", "overprintGap") are in
// its record, as true, only while they are on.
EngineResult<json::Value> inspect(Session& session, const json::Value& params);
// "document.list": [{index, title, dirty, active}] in the session's order.
EngineResult<json::Value> list(Session& session, const json::Value& params);
// "document.history": {undo, redo}, the labels of the active document's steps, oldest first.
EngineResult<json::Value> history(Session& session, const json::Value& params);
// "tool.select": {tool} (a string, else "selection"), a catalogue id or "placeGun", made the current
// tool; {"tool": the current tool's id}. "unknown tool `{}`" for any other id, the tool unchanged.
EngineResult<json::Value> select_tool(Session& session, const json::Value& params);
// "tool.list": the catalogue's 21 groups of tool records.
EngineResult<json::Value> list_tools(Session& session, const json::Value& params);

}  // namespace qv::cmd::inspect
