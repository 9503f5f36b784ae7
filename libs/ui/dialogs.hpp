#pragma once
// What opens dialogs from outside the dialog module: the form fields of an engine command's argument
// description (the generated "cmd:" forms and the menus' choice between a form and running at once),
// and the openers the menus call in place of running a command. Each opener replaces whatever dialog
// was open.
#include <string>
#include <string_view>
#include <vector>

namespace qv::ui {
class DesignApp;
}  // namespace qv::ui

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

// The print dialog ("print").
void open_print(DesignApp& app);
// Document Setup ("documentSetup").
void open_document_setup(DesignApp& app);
// Table of Contents ("cmd:toc.generate").
void open_toc(DesignApp& app);
// The options of the named paragraph or character style ("paragraphStyleOptions",
// "characterStyleOptions" with "name"); nothing for "[No Paragraph Style]" and "[None]".
void open_style_options(DesignApp& app, bool paragraph, std::string_view name);
// The options of a new style of that kind ({"new": true}); nothing without an active document.
void open_new_style(DesignApp& app, bool paragraph);

}  // namespace qv::ui::dialogs
