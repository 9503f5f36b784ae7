// The button and form-field commands.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/buttons/commands.hpp"
#include "engine/checks.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/button_action.hpp"
#include "format/enums.hpp"

namespace qv::cmd::buttons {
namespace {

// Reads the parameters of the button and form-field commands, then changes or lists the `button`
// and `form_field` of page items. The setting handlers resolve their targets and parse their
// arguments before Session::edit, so bad parameters return without opening an edit; inside it they
// locate the targets with one find_each and write through item_mut_at. Clearing a button runs
// "button.set" again with another action, while clearing a field has an edit of its own. The
// listing handlers only read the active document and share each_item with set_field, which uses it
// to gather the names in use.
constexpr std::string_view kSet = "button.set";
constexpr std::string_view kSetField = "form.set";

json::Value count(std::string_view key, std::size_t n) {
  json::Object o;
  o.insert_or_assign(std::string(key), json::Value(static_cast<std::uint64_t>(n)));
  return json::Value(std::move(o));
}

// The action "button.set" asks for; none for "none". A missing or mistyped `action` asks for the
// next page.
EngineResult<std::optional<ButtonAction>> action_param(const json::Value& params) {
  const std::optional<std::string> action = str_param(params, "action");
  if (!action || *action == "nextPage") return ButtonAction(ButtonAction::GoToNextPage{});
  if (*action == "page") {
    // Unlike `action`, `page` has no fallback: a "page" action without a readable index is
    // refused, not sent to some default page.
    const std::optional<std::uint64_t> page = id_param(params, "page");
    if (!page) return std::unexpected(bad(kSet, "`page` (0-based) required"));
    return ButtonAction(ButtonAction::GoToPage{static_cast<std::size_t>(*page)});
  }
  if (*action == "firstPage") return ButtonAction(ButtonAction::GoToFirstPage{});
  if (*action == "lastPage") return ButtonAction(ButtonAction::GoToLastPage{});
  if (*action == "previousPage") return ButtonAction(ButtonAction::GoToPreviousPage{});
  if (*action == "url") {
    std::optional<std::string> url = str_param(params, "url");
    if (!url) return std::unexpected(bad(kSet, "`url` required"));
    return ButtonAction(ButtonAction::GoToUrl{std::move(*url)});
  }
  // A successful result holding an empty optional means "take the action off", which set_button
  // must keep apart from the error below.
  if (*action == "none") return std::optional<ButtonAction>();
  return std::unexpected(bad(kSet, "unknown action `" + *action + "`"));
}

// What a new field of `kind` is named after.
std::string_view name_base(FieldKind kind) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a kind is added. The return after the switch covers values outside the enumerators.
  switch (kind) {
    case FieldKind::textField:
      return "Text Field";
    case FieldKind::checkBox:
      return "Check Box";
    case FieldKind::comboBox:
      return "Combo Box";
    case FieldKind::listBox:
      return "List Box";
    case FieldKind::signature:
      return "Signature";
  }
  return "Field";
}

// Calls f on every item of the document spreads in listing order: spread by spread, each spread's
// items in stacking order, each group before its members.
template <class F>
void each_item(const Document& doc, F&& f) {
  for (const Shared<Spread>& spread : doc.spreads) {
    if (!spread) continue;
    // `f` is passed on as an lvalue, not forwarded, because the same callable serves every
    // top-level item.
    for (const Shared<Item>& top : spread->items) {
      if (top) top->walk(f);
    }
  }
}

// Whether `pred` holds for one of the items `ids` names in the active document (null for an id
// that names none).
template <class Pred>
bool any_item(const Session& session, const std::vector<ItemId>& ids, Pred&& pred) {
  const DocState* state = session.active_doc();
  if (!state) return true;  // the edit reports the missing document
  // Callers ask this before they open an edit, and the first hit settles it.
  for (const auto& found : state->document->items_each(ids)) {
    if (pred(found ? found->first : nullptr)) return true;
  }
  // An empty id list also ends here, so the caller returns without an edit.
  return false;
}

}  // namespace

EngineResult<json::Value> set_button(Session& session, const json::Value& params) {
  EngineResult<std::vector<ItemId>> ids = targets(session, params);
  if (!ids) return std::unexpected(std::move(ids.error()));
  EngineResult<std::optional<ButtonAction>> action = action_param(params);
  if (!action) return std::unexpected(std::move(action.error()));
  // Compares whole optionals: an item without a button equals the empty action but differs from
  // "nextPage", so "none" leaves it alone and "nextPage" changes it. The test is used twice, first
  // to decide whether an edit is needed and then for each item inside it.
  const auto changes = [&](const Item* item) { return item && item->button != *action; };
  // Clearing items that are no buttons changes nothing and makes no undo step.
  if (!any_item(session, *ids, changes)) return count("buttons", ids->size());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // One walk finds every target, however many there are.
    for (const std::optional<ItemLocation>& at : doc.find_each(*ids)) {
      // Only an item whose action changes is made private to the edit.
      if (at && changes(doc.item_at(*at))) doc.item_mut_at(*at)->button = *action;
    }
    // Counts targets, not changes: with three ids, of which one already has the action and one
    // names no item, the result is still {"buttons": 3}.
    return count("buttons", ids->size());
  });
}

EngineResult<json::Value> clear_button(Session& session, const json::Value& params) {
  // action_param turns "none" into an empty action, so set_button does the clearing and the result
  // carries its "buttons" count.
  return session.execute(kSet, with_param(params, "action", json::Value("none")));
}

EngineResult<json::Value> set_field(Session& session, const json::Value& params) {
  EngineResult<std::vector<ItemId>> ids = targets(session, params);
  if (!ids) return std::unexpected(std::move(ids.error()));
  FieldKind kind = FieldKind::textField;
  if (const json::Value* given = params.find("kind")) {
    json::Result<FieldKind> read = json::read<FieldKind>(*given, json::Setting::buffered);
    if (!read)
      return std::unexpected(bad(kSetField, "`kind`: textField|checkBox|comboBox|listBox|signature"));
    kind = *read;
  }
  const std::optional<std::string> name = str_param(params, "name");
  const std::optional<std::string> value = str_param(params, "value");
  std::optional<std::vector<std::string>> options;
  // `options` stays unset when the parameter is absent or no array, which keeps a field's present
  // choices; an empty array is set and clears them. Entries that are not strings are dropped, so
  // ["A", 2, "B"] gives A and B.
  if (const json::Value* list = params.find("options"); list && list->if_array()) {
    options.emplace();
    for (const json::Value& v : *list->if_array()) {
      if (const std::optional<std::string_view> text = v.as_string()) options->emplace_back(*text);
    }
  }
  const std::optional<bool> multiline = bool_param(params, "multiline");
  const std::optional<bool> required = bool_param(params, "required");
  const std::optional<double> font_size = number_param(params, "fontSize");

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // Gathered before any field changes. Only automatic names are tested against this set; a name
    // given by the caller is used even if another field has it.
    std::unordered_set<std::string> taken;
    each_item(doc, [&](const Item& it) {
      if (it.form_field) taken.insert(it.form_field->name);
    });
    // Entry k belongs to id k. The locations stay usable through the loop because it changes items
    // in place and neither adds nor removes any.
    const std::vector<std::optional<ItemLocation>> found = doc.find_each(*ids);
    for (std::size_t k = 0; k < found.size(); ++k) {
      const std::size_t position = k + 1;  // ids that name no item count too
      Item* item = found[k] ? doc.item_mut_at(*found[k]) : nullptr;
      if (!item) continue;
      // Starting from the present field lets each property whose parameter is absent keep its
      // value.
      FormField field = item->form_field.value_or(FormField{});
      // Written even when `kind` was not given, so in that case an existing field becomes a text
      // field.
      field.kind = kind;
      // "Qty" for three ids, the second naming no item, gives "Qty1" and "Qty3"; a single target
      // gets plain "Qty".
      if (name) field.name = ids->size() <= 1 ? *name : *name + std::to_string(position);
      if (field.name.empty()) {
        const std::string base = std::string(name_base(kind)) + " ";
        // The search restarts at 1 for each target. With "Check Box 1" and "Check Box 3" taken,
        // the first new field becomes "Check Box 2" and the next "Check Box 4".
        for (std::uint64_t n = 1;; ++n) {
          std::string candidate = base + std::to_string(n);
          if (!taken.contains(candidate)) {
            field.name = std::move(candidate);
            break;
          }
        }
      }
      // Added at once, or the next target could get the same automatic name. The old name of a
      // renamed field stays in the set and is not handed out again by this command.
      taken.insert(field.name);
      if (value) field.value = *value;
      if (options) field.options = *options;
      if (multiline) field.multiline = *multiline;
      if (required) field.required = *required;
      // Never negative; -0 is stored as 0.
      if (font_size) field.font_size = *font_size > 0 ? *font_size : 0;
      item->form_field = std::move(field);
    }
    return count("fields", ids->size());
  });
}

EngineResult<json::Value> clear_field(Session& session, const json::Value& params) {
  EngineResult<std::vector<ItemId>> ids = targets(session, params);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const auto changes = [](const Item* item) { return item && item->form_field; };
  // With nothing to clear, the result is the same null as after a real change.
  if (!any_item(session, *ids, changes)) return json::Value();
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const std::optional<ItemLocation>& at : doc.find_each(*ids)) {
      if (at && changes(doc.item_at(*at))) doc.item_mut_at(*at)->form_field.reset();
    }
    return json::Value();
  });
}

EngineResult<json::Value> list_fields(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  json::Array out;
  each_item(*state->document, [&](const Item& it) {
    if (!it.form_field) return;
    const FormField& f = *it.form_field;
    // The multiline, required and font size settings are stored by set_field but not reported
    // here.
    json::Object o;
    o.insert_or_assign("id", json::Value(it.id.value));
    o.insert_or_assign("kind", json::to_value(f.kind));
    o.insert_or_assign("name", json::Value(f.name));
    o.insert_or_assign("value", json::Value(f.value));
    o.insert_or_assign("options", json::to_value(f.options));
    out.push_back(json::Value(std::move(o)));
  });
  return json::Value(std::move(out));
}

EngineResult<json::Value> list_buttons(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  json::Array out;
  each_item(*state->document, [&](const Item& it) {
    if (!it.button) return;
    json::Object o;
    o.insert_or_assign("id", json::Value(it.id.value));
    // This is the item's own name, whereas list_fields reports the name held by the field.
    o.insert_or_assign("name", json::Value(it.name));
    o.insert_or_assign("action", json::to_value(*it.button));
    out.push_back(json::Value(std::move(o)));
  });
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::buttons
