#pragma once
// What a generated form knows of a command's arguments beyond their description: the widget each
// value calls for (a length in the document's unit, a page, a list of pages, a parent, a choice, a
// yes or no) and the values the document holds now, which the form shows before anything is typed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "ui/command_context.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/record.hpp"

namespace qv {
struct Document;
}

namespace qv::ui {
class DesignApp;
}

namespace qv::ui::dialogs {

enum class FormWidget : std::uint8_t {
  text,     // a line of text, sent as the JSON it reads as (12, true) or as the text
  check,    // a check box
  choice,   // a drop-down of the values the description lists
  length,   // a length in the document's unit, sent in points
  page,     // one document page, sent as its index counted from `base`
  pages,    // a list of document pages, one page or all of them
  parent,   // a parent spread by its prefix, or none
  margins,  // the four page margins, each a length, sent together as one object
};

// One row of a generated form: the argument, its widget and, for a choice, the values offered.
struct FormRow {
  CommandField field;
  FormWidget widget = FormWidget::text;
  std::uint64_t base = 0;            // what the first page is called, for a page
  std::vector<std::string> choices;  // for a choice
};

// The rows of `command`'s form, from its argument description. Where the description's own words
// do not say what kind of value an argument is ("dx", "gutter", "page (1-based …)"), a table of the
// commands' arguments does; where it lists values in quotes ("after"|"before") or says only the
// default ("false"), those still make a drop-down or a check box. A drop-down offers each value of a
// series the description names by a pattern ("ssNN": "ss01" to "ss20") and leaves out a word that
// stands for any value typed ("any tag").
std::vector<FormRow> form_rows(std::string_view command, std::string_view description);

// What a form shows for an argument or a value it lists: the readable caption the program gives the
// name in `command` (or in every command) where the name does not read as words, else humanize's
// words. An English key of the translation tables.
std::string form_caption(std::string_view command, std::string_view name);
// form_caption in `language`, translated in the caption's context where it has one.
std::string form_caption_label(std::string_view language, std::string_view command, std::string_view name);
// The key form_caption_label looks up: form_caption, or its i18n::context_key where it is translated in
// a context.
std::string form_caption_key(std::string_view command, std::string_view name);

// What a drop-down of `command`'s form shows for a value it offers, in `language`: a value of a
// numbered series ("ss03") as its series' entry ("Stylistic Set 3"), any other as form_caption's
// translation. choice_text gives the English key it is translated from.
std::string choice_label(std::string_view language, std::string_view command, std::string_view value);
std::string choice_text(std::string_view command, std::string_view value);

// The dialog fields the four margins of a margins row are shown in: "margins.top" and so on.
inline constexpr std::string_view kMarginSides[] = {"top", "bottom", "inside", "outside"};
std::string margin_key(std::string_view side);

// What the form shows for an argument (or a margin side, by its `key`) while the dialog holds no
// field of that name: the document's value now (the margins, columns and gutter of the page in view,
// the first parent), or what the command does without it (after the last page), as the widget's
// field would hold it: lengths as text in the document's unit, pages and parents as the value their
// drop-down stores, yes or no as a boolean. None where the form has nothing to show. Drawing never
// writes it into the dialog, so OK sends only what the person changed.
std::optional<json::Value> current_value(CommandContext app, const Dialog& dialog, const FormRow& row,
                                         std::string_view key);
// The field a form is opened with by the window, which knows the page in view: "_page", its index
// (bookkeeping, never sent). A form opened without it (by a control client) shows the first page's.
inline constexpr std::string_view kFormPage = "_page";
json::Value form_seed(const DesignApp& app);

// The text a field shows: its own value (a length given as a number of points in the document's
// unit), else current_value's.
std::string shown_text(CommandContext app, const Dialog& dialog, const FormRow& row, std::string_view key);

// The arguments OK sends: those of command_args, and the required ones the form shows a value for,
// with the lengths typed in the document's unit read into points and the margins joined into one
// object (the sides not typed into as shown).
json::Object form_args(CommandContext app, const Dialog& dialog, std::string_view description);

}  // namespace qv::ui::dialogs
