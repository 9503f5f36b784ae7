#pragma once
// The forms generated from an engine command's argument description: the "cmd:" dialogs other than
// the two with bodies of their own (Table of Contents, Step and Repeat), and the menus' choice
// between a form and running a command at once.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv {
struct CommandSpec;
}

namespace qv::ui::dialogs {

// One argument of a generated form.
struct CommandField {
  std::string name;                  // the argument's JSON key, an identifier
  std::vector<std::string> choices;  // the allowed values when the hint lists them ("a|b|c")
  std::string hint;                  // what the description says after the name
  bool optional = false;             // the name was written with "?"
  bool boolean = false;              // a yes/no value

  friend bool operator==(const CommandField&, const CommandField&) = default;
};

// The fields of an argument description such as "{find, scope?: document|story, whole?: bool} → …":
// the brace-enclosed list (brackets of any kind nest, any closer closes any opener) split at its
// top-level commas. Pieces whose name is not an identifier, and later pieces of a name already taken,
// are skipped. Never fails: a text without "{" has no fields.
std::vector<CommandField> command_fields(std::string_view description);

// A form's label for an argument name: the first character upper-cased, every later capital a space
// and its lower case ("caseSensitive" "Case sensitive", "URL" "U r l").
std::string humanize(std::string_view name);

// The arguments OK sends for the form of `description`: each field the user filled, a typed text read
// as JSON when it is JSON other than a string (12, true, [1]) and sent as the trimmed text otherwise;
// blank texts and untouched fields are left out, and fields that are no argument are never sent.
json::Object command_args(const Dialog& dialog, std::string_view description);

// What a form's empty text field shows of an argument's hint: the hint when it is words ("page index
// (default: last)"), else only the words it gives in parentheses ("[index] (default all)" gives
// "default all"), else nothing: the notation of argument descriptions ("\"A\"|null",
// "number|{top,bottom,inside,outside}") means nothing to a person filling in a form, nor does a
// kind of value on its own ("int"; "id (place into)" gives "place into"). An English key of the
// translation tables.
std::string readable_hint(std::string_view hint);

// Whether activating the command without arguments opens its generated form: it has arguments, and
// its label asks for more ("…") or one of them is required.
bool opens_form(const CommandSpec& spec);

// A generated form's title: the command's label, translated as the menus show it and without the
// ellipsis that asks for more (the translation's own, which the tables keep wherever the key has one).
std::string form_title(std::string_view language, std::string_view label);

// The English texts the form of `command` translates where it draws them: each row's caption (a
// caption translated in a context as its i18n::context_key), the choices a drop-down offers (both made
// from the description's names) and what an empty text field shows (readable_hint's words). For the
// check that every text a person reads has its translations.
std::vector<std::string> form_texts(std::string_view command, std::string_view description);

// The registered command a "cmd:" id names; none for any other id or a name the registry lacks.
const CommandSpec* command_of(CommandContext app, std::string_view id);

// The body of a "cmd:" form: one row per argument of the command, then "status".
void command_form(CommandContext app, Context& ctx, Dialog& dialog);
// OK: the command run with the form's arguments (an unknown name with none); a failure brings the
// form back with the error in "status".
Result confirm_command_form(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
