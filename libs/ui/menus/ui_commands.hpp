#pragma once
// The interface's own commands: the constant table of the 126 commands that only the interface can
// carry out (dialogs, file pickers, exports through a save picker, view and panel settings, the
// fill/stroke proxy, help pages, shortcut settings), each with its English label, default shortcut
// and the one-line description of its arguments that control clients are shown. Every other command
// name belongs to the engine; no id here is also an engine command's name.
//
// Of the interface's own 126 commands the file, document and page commands run (New Document, Open, Place,
// Place with Import Options with the style mapping of Word and RTF files, Place and Link beside the
// selected text frame, Convert Cell to Graphic Cell, Save to the document's file or else asking where,
// Save As, Save a Copy, Package with the files counted in the status line, Quit, Load and Save Swatches
// for Exchange, Next and Previous Document, and Delete Page, Duplicate Spread and Delete All Guides on
// what is in view), names suggested from a document's title never leaving the picker's folder and an
// engine answer without its bytes writing nothing; the commands that open the QR Code, User Dictionary,
// Frame Fitting Options, Create Table, Insert Cross-Reference, Footnote Options, Table of Contents (its
// styles, levels, entry styles and page numbers, generating the table or regenerating it in place), Ruby,
// Paragraph Rules, Find/Replace Font, Find/Change, Color Settings and Object Layer Options dialogs with
// their seed from the document or the selection run, as do split view, the second window, the palette and
// the preference commands (language, flattener preset, colour theme, interface scale, formatting reaching
// text, shortcuts and their reset, hidden menu entries, the Preferences, Menus and Keyboard Shortcuts
// dialogs), the view switches (rulers, frame edges, guides, baseline grid, text threads, hidden
// characters, tagged frames, smart guides, snapping to guides and to the document grid, tag markers, proof
// colours, overprint preview) and the three display qualities, and so do the window, panel, export,
// fitting and help commands.
#include <array>
#include <optional>
#include <string_view>

namespace qv::menus {

struct UiCommand {
  std::string_view id;                       // an area and a verb: "app.save", "window.panel.move"
  std::string_view label;                    // English; menus translate it when they draw it
  std::optional<std::string_view> shortcut;  // the default, in shortcut notation
  // "{name?, other: hint} — a sentence" or "{} → {result}": brace-enclosed argument names, "?" on the
  // optional ones.
  std::string_view params;
};

// In this order the commands enter the effective shortcut list and the palette.
extern const std::array<UiCommand, 127> UI_COMMANDS;

// The row of exactly this id (letter case counts), or null.
const UiCommand* find_ui_command(std::string_view id);

}  // namespace qv::menus
