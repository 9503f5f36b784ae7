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
// A button goes, when released in an exported PDF, to a page, to the first, last, next or previous
// page, or to an address; "button.clear" takes the action off again. A form field is of one of five
// kinds (text field, check box, combo box, list box, signature). A new field without a name is
// named after its kind with the first number no field of the document spreads has; a name given for
// several targets is numbered by each target's place in the list. "form.clear" takes the field off
// again, and the two listing commands report the buttons and fields of the document spreads.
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
