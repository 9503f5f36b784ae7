// The button and form-field module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/buttons/commands.hpp"
#include "engine/checks.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::buttons {
namespace {

// Lists the commands as rows, each joining a command's name, title, availability check, parameter
// help and handler, and turns them into CommandSpec records. specs() builds the table afresh on
// each call and passes it row by row through command_spec, so the order written here is the order
// returned. The setting commands carry has_selection and two true flags; the listing ones carry
// has_doc and two false flags.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  using checks::has_selection;
  const std::nullopt_t none = std::nullopt;
  return {
      {"button.set",
       "Convert to Button",
       none,
       {"Object", "Interactive"},
       has_selection,
       true,
       true,
       "{ids?, action: page|firstPage|lastPage|nextPage|previousPage|url|none, page?, url?} — the selected "
       "objects "
       "act on release in interactive PDF",
       set_button},
      {"button.clear",
       "Convert to Object",
       none,
       {"Object", "Interactive"},
       has_selection,
       true,
       true,
       "{ids?}",
       clear_button},
      {"form.set",
       "Convert to Form Field",
       none,
       {"Object", "Interactive"},
       has_selection,
       true,
       true,
       "{ids?, kind: textField|checkBox|comboBox|listBox|signature, name?, value?, options?: [string], "
       "multiline?, "
       "required?, fontSize?} — interactive PDF form fields",
       set_field},
      {"form.clear",
       "Convert to Object",
       none,
       {},
       has_selection,
       true,
       true,
       "{ids?} — no longer a form field",
       clear_field},
      {"form.list",
       "Form Fields",
       none,
       {},
       has_doc,
       false,
       false,
       "{} → [{id, kind, name, value, options}]",
       list_fields},
      {"button.list", "Buttons", none, {}, has_doc, false, false, "{} → [{id, name, action}]", list_buttons},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // Moving out of `row` is allowed because rows() returns by value: the loop keeps that temporary
  // vector alive, and no row is read again.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::buttons
