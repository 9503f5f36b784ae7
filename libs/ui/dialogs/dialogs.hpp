#pragma once
// What opens dialogs from outside the dialog module: the form fields of an engine command's argument
// description (the generated "cmd:" forms and the menus' choice between a form and running at once),
// and the openers the menus call in place of running a command. Each opener replaces whatever dialog
// was open.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "kit/context.hpp"

namespace qv {
struct Document;
}

namespace qv::ui {
class DesignApp;
class Context;
struct Dialog;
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

// A form's label for an argument name: the first character upper-cased, every later capital a space
// and its lower case ("caseSensitive" "Case sensitive", "URL" "U r l").
std::string humanize(std::string_view name);

// The arguments OK sends for the form of `description`: each field the user filled, a typed text read
// as JSON when it is JSON other than a string (12, true, [1]) and sent as the trimmed text otherwise;
// blank texts and untouched fields are left out, and fields that are no argument are never sent.
json::Object command_args(const Dialog& dialog, std::string_view description);

// The Find/Change dialog's search parameters: find, change, grep, caseSensitive, wholeWord, scope, and
// story when the dialog has one.
json::Value find_change_params(const Dialog& dialog);

// A title as a file name in the chooser's folder: no "/", NUL or control characters, no leading dots;
// "Untitled" when nothing is left.
std::string file_name_from_title(std::string_view title);

// The Step and Repeat dialog ("cmd:edit.stepAndRepeat"): the arguments of "edit.stepAndRepeat" from
// its fields ({count, dx, dy}, or {rows, columns, dx, dy} with "grid" on; lengths in the active
// document's ruler units, 12 pt for an empty field, counts 1), or the error text of the first field
// that does not read; and its body, which seeds the fields and keeps the live preview in step.
std::expected<json::Value, std::string> step_and_repeat_params(const DesignApp& app, const Dialog& dialog);
void step_and_repeat_dialog(DesignApp& app, Context& ctx, Dialog& dialog);

// ---- Opening, drawing, confirming, cancelling ----

// Opens `dialog` in place of the open one. A replaced dialog's live preview ends as a cancel ends it,
// and replacing Find/Change drops the remembered find position.
void set_dialog(DesignApp& app, Dialog dialog);
// The open dialog's title, translated: by id, the alert's own "title", a form's command label.
std::string title(const DesignApp& app, const Dialog& dialog);
// The width the host gives a dialog, in points, before the window's own limit.
float preferred_width(std::string_view id, std::string_view language);
// Draws the open dialog for one frame (nothing when none is open), then confirms or cancels it when
// its buttons or Enter and Escape say so.
void show(DesignApp& app, Context& ctx);
// Runs the open dialog's commands. It closes whatever the outcome, except the forms generated from
// a command, Frame Size, Paragraph Rules, Preferences, Print and an unsaved-changes question (outside
// a quit) whose save failed, which come back with the error in "status", and New Cross-Reference without a
// destination. Errors: "no dialog open", "unknown dialog {id}", "`{id}` cannot be confirmed yet" for
// dialogs whose commands are still to come, or the commands' own.
std::expected<json::Value, std::string> confirm(DesignApp& app);
// Closes the open dialog without running anything: a live preview ends, a remembered find position
// and a pending PDF placement are dropped.
void cancel(DesignApp& app);
// A body takes Enter and Escape for this frame (a multi-line editor, a shortcut recorder): the host
// then neither confirms nor cancels on them.
void claim_keys();

// ---- Field widgets: each writes its field only in a frame in which the user changed it ----

// The field "status" below a body, in the secondary text colour, when it holds a text.
void status_line(Context& ctx, const Dialog& dialog);

// Records the last widget drawn, for the window's accessibility tree and the tests that find widgets.
void record_item(Context& ctx, WidgetRole role, const std::string& label, bool selected = false);

// One entry of a drop-down: the value stored and the label shown.
struct Choice {
  std::string value;
  std::string label;
};
// A one-line text box `width` points wide showing Dialog::s; a typed text is stored as a string.
void text_field(Context& ctx, Dialog& dialog, std::string_view key, float width, std::string_view hint = {});
// A multi-line text box; while it has the keyboard it takes Enter and Escape (claim_keys).
void text_area(Context& ctx, Dialog& dialog, std::string_view key, float width, float height);
// A check box ticked when the field holds true; `label` is already translated.
void check(Context& ctx, Dialog& dialog, std::string_view key, std::string_view label);
// A drop-down 170 points wide; its face shows the first matching choice's label, or the field's text.
void combo(Context& ctx, Dialog& dialog, std::string_view key, std::span<const Choice> choices);
// The same with the closed face given, `width` points wide (the toolkit's own width when 0 or less).
void combo_showing(Context& ctx, Dialog& dialog, std::string_view key, std::span<const Choice> choices,
                   const std::string& face, float width);
// The same with the choices made only while the list is open, for lists that grow with the document.
void combo_listing(Context& ctx, Dialog& dialog, std::string_view key,
                   const std::function<std::vector<Choice>()>& choices, const std::string& face, float width);
// The same with every label translated.
void translated_combo(DesignApp& app, Context& ctx, Dialog& dialog, std::string_view key,
                      std::span<const Choice> choices);
// The active document's paragraph or character styles; a character list starts with "[None]" unless
// the document has a style of that name.
void style_combo(DesignApp& app, Context& ctx, Dialog& dialog, std::string_view key, bool character);
// The choices a style drop-down offers (labels translated for the bracketed built-in names).
std::vector<Choice> style_choices(DesignApp& app, bool character);

// The body of a "cmd:" form: one row per argument of the command, then "status".
void command_form(DesignApp& app, Context& ctx, Dialog& dialog);

// The User Dictionary body ("userDictionary"): the active document's hyphenation exceptions, asked of
// "hyphenation.list" every frame, with "Add" running "hyphenation.addException" on the trimmed "word"
// (emptied on success; an error goes to the status bar) and "Remove" beside each one.
void user_dictionary(DesignApp& app, Context& ctx, Dialog& dialog);

// An opaque 8-bit RGB colour, as the Color Picker and the colour field edit it.
struct Rgb8 {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};
// The Color Picker's working colour: `hex` read as a colour (a name such as "red" too), black when it
// is none.
Rgb8 picker_colour(std::string_view hex);
// The colour's CMYK equivalent in whole percentages: "C 0%  M 0%  Y 0%  K 100%".
std::string cmyk_readout(const Rgb8& colour);
// The body of the Color Picker dialog ("colorPicker"): the picker area, R, G and B fields, the CMYK
// readout and the six hexadecimal digits, all editing the field "hex" ("#" and six lower-case digits
// once the colour changed).
void color_picker(DesignApp& app, Context& ctx, Dialog& dialog);
// A colour field's value: an [r, g, b] array of whole numbers 0 … 255, grey for anything else.
Rgb8 color_field_value(const json::Value* value);
// One colour button bound to the field `key`, which it sets to [r, g, b] when the user picks a colour.
void color_field(Context& ctx, Dialog& dialog, std::string_view key);

// The Find/Change body ("findChange"): Text, GREP and Object modes, each button running a find command
// and writing its outcome into "status".
void find_change(DesignApp& app, Context& ctx, Dialog& dialog);

// ---- Print ("print") ----

// Opens the dialog over the spooler's destinations as "file.printers" lists them (asked once, here):
// "printers" the list (null when the listing failed or gave none), "printer" the default or else the
// first name (empty: the spooler's default), one copy, all pages with "1" in the range, spreads,
// marks and bleed off.
void open_print(DesignApp& app);
// The body: the destination drop-down ("System default" without names), copies, All or Range: with
// the range text (editable either way), the three switches and "status". OK (the framework's
// confirmation) runs "file.print" and says "Sent {pages} page(s) to {printer}" in the status bar; a
// refusal brings the dialog back as it was with the error in "status".
void print_dialog(DesignApp& app, Context& ctx, Dialog& dialog);
// Document Setup ("documentSetup"), seeded from "layout.documentSetup"'s report of the active
// document; nothing opens when that fails.
void open_document_setup(DesignApp& app);
// Its body: intent, pages, binding, page size with the presets and orientation, bleed and slug.
void document_setup(DesignApp& app, Context& ctx, Dialog& dialog);
// What its OK sends to "layout.documentSetup": a count that does not read is left out (the document
// keeps it), a bleed or slug side that does not read keeps what the dialog was opened with.
json::Object document_setup_args(const Dialog& dialog);
// ---- The small dialogs that only edit their fields until OK ----

// Generate QR Code ("qrCode"): the kind of code, the texts it encodes for that kind and its colour.
// Texts typed for another kind stay in the dialog; OK sends every field.
void qr_code(DesignApp& app, Context& ctx, Dialog& dialog);
// The kind of code its face shows: "type" when it is one of the five kinds, else "url".
std::string_view shown_qr_type(const Dialog& dialog);
// Create Table ("insertTable"): body rows, columns, header and footer rows.
void insert_table(DesignApp& app, Context& ctx, Dialog& dialog);
// Polygon Settings ("polygonSettings"): the number of sides and the star inset as a percentage.
void polygon_settings(DesignApp& app, Context& ctx, Dialog& dialog);
// Go to Page ("goToPage"): the page's name as typed.
void go_to_page(DesignApp& app, Context& ctx, Dialog& dialog);
// Ruby ("ruby"): the reading set over the selected text.
void ruby(DesignApp& app, Context& ctx, Dialog& dialog);
// Frame Fitting Options ("fittingOptions"): auto-fit, the fitting, the reference point "align" (0 to
// 8 in reading order, 4 when it does not read) and the four crop amounts.
void fitting_options(DesignApp& app, Context& ctx, Dialog& dialog);
// What its face shows: the fitting's key ("none" for a missing or unknown one) and the reference
// point's index (past 8 marks no cell).
std::string_view shown_fitting(const Dialog& dialog);
std::uint64_t shown_align(const Dialog& dialog);
// Object Layer Options ("layerOptions"): a check box per layer of "layers", writing only each
// layer's "visible".
void layer_options(DesignApp& app, Context& ctx, Dialog& dialog);

// ---- What a seeded dialog showed ----

// The field in which a dialog seeded from stored values (Text Frame Options, Preferences) keeps the
// values it showed, so that OK sends only what the user changed: text read back from a rounded form
// would otherwise move a stored value the user never touched.
inline constexpr std::string_view kShown = "_shown";
// Whether a field counts as changed: its trimmed text differs from the snapshot's in kShown, or, for
// a key the snapshot lacks (a dialog a control client opened has none), it is present at all.
bool edited(const Dialog& dialog, std::string_view key);

// ---- Text Frame Options ("textFrameOptions") ----

// Fills the fields once from the target frame (the first selected item, else the frame holding the
// text selection; a new frame's values when that is no text frame): columns, gutter, the four insets,
// vertical justification and the column rule, lengths as text in the document's horizontal unit (the
// rule weight in points, the tint as a percentage). Fields already there stay; "_shown" keeps the
// values computed. Does nothing once "_shown" exists.
void seed_text_frame_options(const DesignApp& app, Dialog& dialog);
// The body: columns and gutter, inset spacing, vertical justification, the column rule.
void text_frame_options_dialog(DesignApp& app, Context& ctx, Dialog& dialog);
// OK: the changed fields as "object.textFrameOptions" arguments (with "ids" of the frame holding the
// caret when nothing is selected), run once; null without running anything when nothing changed, or
// "Text Frame Options: " and the first field's problem without running anything.
std::expected<json::Value, std::string> confirm_text_frame_options(DesignApp& app, Dialog& dialog);

// ---- Table of Contents ("cmd:toc.generate") ----

// One included paragraph style of the dialog, as its field "included" holds it: an object with the
// five keys in this order. Read back, a missing text is empty and a missing level 0; a wrong type or
// a key given twice fails the row.
struct TocRow {
  std::string style;
  std::uint8_t level = 0;
  std::string entry_style;  // empty: "TOC Level n"
  std::string page_number;  // "after", "before", "none"; empty: the command's default
  std::string separator;    // in shown notation

  friend bool operator==(const TocRow&, const TocRow&) = default;
};
// The separator as the dialog shows it ("^t" a tab, "^m" an em space, "^>" an en space) and back.
std::string toc_separator_shown(std::string_view text);
std::string toc_separator_typed(std::string_view text);
// The rows of "included"; none when it is missing, not an array or any element fails to read.
std::vector<TocRow> toc_rows(const Dialog& dialog);
// The rows as "included" holds them, every key written.
json::Value toc_rows_json(const std::vector<TocRow>& rows);
// The "entries" argument of "toc.generate" for the rows.
json::Value toc_params(const std::vector<TocRow>& rows);
// The dialog's fields for a document: its live table's title, title style and rows (every row's page
// number "none" when the table shows none), or "Contents" and no rows; its paragraph styles but
// "[No Paragraph Style]"; "hasToc" and "replace" true only for a live table.
json::Value toc_fields(const Document& doc);
// Opens the dialog for the active document; nothing without one.
void open_toc(DesignApp& app);
// A style drop-down 200 points wide: the placeholder (the empty value, the command's default style)
// first, then every style but the placeholder. True when the user chose an item this frame.
bool toc_style_combo(Context& ctx, std::string_view key, std::span<const std::string> styles,
                     std::string_view placeholder, std::string& current);
// The body: title and style, the included and other styles with Add and Remove, the selected row's
// entry style, page number, separator and level, the replace switch and "status"; the state is
// written back to the fields every frame.
void toc_dialog(DesignApp& app, Context& ctx, Dialog& dialog);
// What OK sends to "toc.generate": title, entries, replace, titleStyle when set, and the page the
// canvas shows (from 1) when it shows one.
json::Object toc_args(const DesignApp& app, const Dialog& dialog);
// ---- Footnote Options ("footnoteOptions") ----

// The body: the page buttons ("tab"), then the Numbering and Formatting page, or the Layout page
// when "tab" is "layout"; "status" below.
void footnote_options(DesignApp& app, Context& ctx, Dialog& dialog);
// What OK sends to "footnote.options": the options of both pages, "startAt" a whole number from 0 to
// 4294967295 (1 when it reads as no number), the separator in typed notation, the lengths in points
// (a bare number is points) with those that do not read left out, so the document keeps them; the
// rule's tint is never sent.
json::Object footnote_options_args(const Dialog& dialog);

// ---- Find/Replace Font ("findFont") ----

// The body: the summary of the fonts in use, the list of them ("font.list", asked once and kept in
// "_fonts"; the missing ones marked in red) choosing "family" and "style", and the replacement's
// family and style ("toFamily", "toStyle").
void find_font(DesignApp& app, Context& ctx, Dialog& dialog);
// OK: "font.replace" with {family, style, toFamily, toStyle}; nothing runs (and nothing fails) when no
// font or no replacement family was chosen.
std::expected<json::Value, std::string> confirm_find_font(DesignApp& app, const Dialog& dialog);

// ---- Keyboard Shortcuts ("keyboardShortcuts") ----

// One command the dialog lists: its id, its English label and its menu path joined by " › " (empty
// for the interface's own commands).
struct ShortcutRow {
  std::string id;
  std::string label;
  std::string menu;
  friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};
// The engine's commands that have a menu path or a default shortcut, in registry order, then the
// interface's commands in table order; only those whose label or id holds `query` in any letter case;
// sorted by label byte for byte, rows of equal labels in that order.
std::vector<ShortcutRow> shortcut_rows(const DesignApp& app, std::string_view query);
// The body: the search ("query"), the list with each command's shortcut button (a click records the
// next key press into "window.setShortcut", Escape ends the recording, Backspace alone clears the
// shortcut) and its "Default" button when it is overridden, the outcome in "message", and "Reset All
// to Defaults". While recording it takes Enter and Escape from the dialog.
void keyboard_shortcuts(DesignApp& app, Context& ctx, Dialog& dialog);

// ---- New Cross-Reference ("insertXref") ----

// The body: "Link To:" (paragraph or text anchor), the paragraph-style filter and paragraph list or
// the text-anchor list, each row a destination id in "target" ("{story}:{paragraph}" or "a:{anchor}"),
// the format drop-down (the document's first format when "format" is empty) and "status".
void insert_xref(DesignApp& app, Context& ctx, Dialog& dialog);
// OK: "xref.insert" with {anchor, format} or {story, para, format} from "target" and "format"; the
// dialog stays closed whatever the command answers. Without a destination nothing runs, and the
// dialog comes back with the message in "status" and the error "no destination chosen".
std::expected<json::Value, std::string> confirm_insert_xref(DesignApp& app, Dialog dialog);

// ---- Preferences ("preferences") ----

// The body: the section list (the document's sections too when the field "horizontalUnits" is
// there), the page of the section in "section" (General for an id that names none) and "status".
void preferences(DesignApp& app, Context& ctx, Dialog& dialog);
// OK: "prefs.set" (the engine keys the dialog holds, the autocorrect list only when its text was
// edited), the dynamic-spelling switch, "spelling.setWords" (with "userWords" other than the
// document's words), the story editor size, the display quality, "window.richBlack",
// "window.uiScale" (with a number in "uiScale"), "view.snapPreferences" (with the smart-guide fields)
// and, last, "document.preferences" (with "horizontalUnits", and only when something of the document
// was edited). The first command that fails stops the rest, and the dialog comes back as it was with
// the error in "status"; what ran before it stays done.
std::expected<json::Value, std::string> confirm_preferences(DesignApp& app, Dialog dialog);
// What OK sends to "document.preferences": only the fields edited (see `edited`), lengths in points
// (a bare number picas, the cursor key's points), each left out when it does not read; colours as
// they are; counts and percentages limited to what the document keeps. A grid or advanced-type
// object with nothing edited is left out, so a dialog with nothing changed gives no members.
json::Object document_preferences_args(const Dialog& dialog);

// The options of the named paragraph or character style ("paragraphStyleOptions",
// "characterStyleOptions" with "name"); nothing for "[No Paragraph Style]" and "[None]".
void open_style_options(DesignApp& app, bool paragraph, std::string_view name);
// The options of a new style of that kind ({"new": true, "rename": the proposed name}); nothing without
// an active document.
void open_new_style(DesignApp& app, bool paragraph);

}  // namespace qv::ui::dialogs
