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
