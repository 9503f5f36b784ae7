#pragma once
// Buttons and form fields: "button.set", "button.clear", "form.set", "form.clear", "form.list",
// "button.list". The setting commands give page items, or take from them, the action a button runs
// when it is released and the form field it stands for; PDF export turns those into link actions and
// AcroForm widgets. Nothing else about the item changes.
//
// The four setting commands act on `ids`, else `id`, else the selection. Ids are not checked in
// advance: one that names no item is passed over when the change is made, but still counts in the
// result and in the positions that number the fields of one command. Every change happens in one
// Session::edit, so a refusal leaves the document as it was.
//
// Only existing items are taken in, group members and parent-spread items included); the button and
// form-field commands (the selected objects or a list of ids made buttons that go to a page, the first,
// last, next or previous page or an address when released in an exported PDF, or plain objects again
//
// Made form fields of five kinds, new fields named after their kind with the first number no field of the
// document spreads has, a name given for several targets numbered by their place in the list
//
// Fields cleared
//
// The buttons and fields of the document spreads listed
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::buttons {

// The module's six records in registry order.
std::vector<CommandSpec> specs();

// ---- Handlers ----

EngineResult<json::Value> set_button(Session& session, const json::Value& params);
EngineResult<json::Value> clear_button(Session& session, const json::Value& params);
EngineResult<json::Value> set_field(Session& session, const json::Value& params);
EngineResult<json::Value> clear_field(Session& session, const json::Value& params);
EngineResult<json::Value> list_fields(Session& session, const json::Value& params);
EngineResult<json::Value> list_buttons(Session& session, const json::Value& params);

}  // namespace qv::cmd::buttons
