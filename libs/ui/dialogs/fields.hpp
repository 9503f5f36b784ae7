#pragma once
// What the dialog bodies are built from: a dialog's fields named once with their reads, and the
// widgets bound to a field. Each widget writes its field only in a frame in which the user changed
// it, so a value a control client or the opener put there stays until then.
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "kit/context.hpp"
#include "ui/command_context.hpp"
#include "ui/dialogs/record.hpp"

namespace qv {
class Session;
}

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::dialogs {

// ---- A dialog's fields, named once ----
//
// Each dialog file opens with a struct of the fields it reads, one constant per field: the key and
// the read its dialog gives that field. A body binds a widget to the constant (it converts to the
// key) and reads the field by calling it, so the key is spelled in one place and the choice between
// a flag, a number and a length in picas or points is made once:
//
//   struct GoToPageFields {
//     static constexpr Text page{"page"};
//   };
//   text_field(ctx, d, GoToPageFields::page, 80);
//   const std::string typed = GoToPageFields::page(d);
template <auto Read>
struct Field {
  std::string_view key;

  constexpr operator std::string_view() const { return key; }
  auto operator()(const Dialog& dialog) const { return (dialog.*Read)(key); }
  // Whether the dialog holds the field at all, whatever its value.
  bool in(const Dialog& dialog) const { return dialog.field(key) != nullptr; }
};
using Flag = Field<&Dialog::b>;      // true only for the JSON boolean true
using Text = Field<&Dialog::s>;      // a string as it stands, any other value its JSON text
using Number = Field<&Dialog::n>;    // a number, or a text that reads as one
using Picas = Field<&Dialog::m>;     // a length in points; a bare number is picas
using Points = Field<&Dialog::pt>;   // a length in points; a bare number is points
using Json = Field<&Dialog::field>;    // the JSON value itself, null when missing

// The fields any dialog may hold: the line for the person (an error the confirmation put back, or a
// result the body wrote), and the mark of a live preview that a cancel or a replacing dialog ends.
inline constexpr Text kStatus{"status"};
inline constexpr Json kPreviewed{"_previewed"};

// A constant default of a dialog's seed: stored under its key unless the opener gave that field.
struct Default {
  std::string_view key;
  json::Value value;
};
void fill_defaults(Dialog& dialog, std::initializer_list<Default> defaults);

// ---- What a seeded dialog showed ----

// The field in which a dialog seeded from stored values (Text Frame Options, Preferences) keeps the
// values it showed, so that OK sends only what the user changed: text read back from a rounded form
// would otherwise move a stored value the user never touched.
inline constexpr std::string_view kShown = "_shown";
// Whether a field counts as changed: its trimmed text differs from the snapshot's in kShown, or, for
// a key the snapshot lacks (a dialog a control client opened has none), it is present at all.
bool edited(const Dialog& dialog, std::string_view key);

// ---- Field widgets ----

// Called by each editable widget of the bodies just before it is drawn (the text boxes below, the
// style dialogs' numeric field, and a body's own boxes and dragged values): in the first frame that
// draws an open dialog's body, the first such widget takes the keyboard, its text selected so that
// what is typed replaces it, as a desktop dialog's first field does; Return then confirms with what
// was typed. Nothing in any other frame, nor for the widgets after the first. Defined by the host.
void take_first_focus();
// Gives the next widget the keyboard as a Tab onto it does, its whole text selected: the toolkit
// would otherwise carry over the caret of the box's last edit (the same dialog opened before), and
// what is typed would go in beside the old text rather than replace it.
void focus_next_afresh();
// A body's own box `id` (as given to the toolkit) about to show `shown`: true, the box having let go
// of the keyboard, when it has it and what it showed in the last frame (remember_shown, called after
// the box) was something else, written from outside meanwhile (a control client's ui.dialog.set, the
// body's own after a button). The toolkit would otherwise write the box's own text back over the new
// value. The caller then gives the box the keyboard again with focus_next_afresh, just before it.
bool let_go_if_written(std::string_view id, std::string_view shown);
void remember_shown(std::string_view id, std::string_view shown);

// `text` with Unicode's full case folding, so that two texts typed in different cases compare equal
// ("Toutes", "TOUTES" and "toutes"; "УСІ" and "усі"; "STRASSE" and "Straße") and a folded needle is
// found in a folded haystack. Bytes that are not UTF-8 come out as U+FFFD.
std::string case_folded(std::string_view text);

// The field "status" below a body, in the secondary text colour, when it holds a text: kept as the
// step that failed wrote it, shown in the interface language (chrome::shown_message).
void status_line(std::string_view language, Context& ctx, const Dialog& dialog);

// Records the last widget drawn, for the window's accessibility tree and the tests that find widgets.
void record_item(Context& ctx, WidgetRole role, const std::string& label, bool selected = false);

// A button `width` points wide (as wide as its label when 0), recorded under `recorded` (the label
// when empty); true when clicked. Under mirrored rows it stands at the mirror image of its place.
bool button(Context& ctx, const std::string& label, float width = 0, std::string_view recorded = {});

// A check box or a radio button whose label is already translated, under the toolkit id `id`, recorded
// as a check box ticked while it is on, under `recorded` (the label when empty); true when it was clicked this frame (a check box's caller
// flips its value). Under mirrored rows the box stands at the right of its label and a click on the
// label counts as one on the box, as the toolkit's own label does.
bool check_box(Context& ctx, std::string_view label, std::string_view id, bool on, std::string_view recorded = {});
bool radio(Context& ctx, std::string_view label, std::string_view id, bool chosen);

// The closed face of a drop-down under the toolkit id `id` ("##" and a name), showing `face` in display
// order, `width` points wide (the toolkit's own width when 0 or less), recorded under `recorded` (the
// face when empty); true while its list is open (EndCombo follows). Under mirrored rows it stands at
// the mirror image of its place and its list opens there.
bool begin_combo(Context& ctx, std::string_view id, const std::string& face, float width,
                 std::string_view recorded = {});

// A dialog's title, the one title style of every dialog and of the path picker: the semibold face at
// 16 points in every language, laid out as every other text of the interface and recorded as a
// label, with 10 points below it. With `right_aligned` (Arabic) it stands at the right of a row
// `width` points wide, on one row (measured in the toolkit's font instead, an Arabic title came out
// narrower than its room and broke onto a second line). An empty title keeps its row.
void heading(Context& ctx, std::string_view text, float width, bool right_aligned);
// The width a title takes as `heading` lays it out.
float heading_width(Context& ctx, std::string_view text);

// A text wrapped at `width` points where its language lets a line end (wrap_lines), drawn a line at a
// time so that only the lines in view cost anything however long it is (a file name, an error, a list
// of import warnings). The lines are found once for each text, width and font.
void wrapped_text(std::string_view text, float width);

// One entry of a drop-down: the value stored and the label shown.
struct Choice {
  std::string value;
  std::string label;
};
// A one-line text box `width` points wide showing Dialog::s; a typed text is stored as a string.
void text_field(Context& ctx, Dialog& dialog, std::string_view key, float width, std::string_view hint = {});
// The same showing `shown` (what the field stands for while it holds nothing of its own, or a value
// in another notation); a typed text is stored as a string.
void text_field_showing(Context& ctx, Dialog& dialog, std::string_view key, float width, const std::string& shown,
                        std::string_view hint = {});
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
void translated_combo(std::string_view language, Context& ctx, Dialog& dialog, std::string_view key,
                      std::span<const Choice> choices);
// A drop-down `width` points wide showing `face`, every label translated.
void translated_combo_showing(std::string_view language, Context& ctx, Dialog& dialog, std::string_view key,
                              std::span<const Choice> choices, const std::string& face, float width);
// The active document's paragraph or character styles; a character list starts with "[None]" unless
// the document has a style of that name.
void style_combo(const Session& session, std::string_view language, Context& ctx, Dialog& dialog,
                 std::string_view key, bool character);
// The choices a style drop-down offers (labels translated for the bracketed built-in names).
std::vector<Choice> style_choices(const Session& session, std::string_view language, bool character);
// The active document's swatches by stored name, each labelled as the interface shows it (the
// built-in ones translated, a user's as written); `gradients` false leaves out the gradients, for a
// field that takes a flat colour only.
std::vector<Choice> swatch_choices(const Session& session, std::string_view language, bool gradients = true);

// What a dialog whose own body is still to come shows: its fields as text boxes and check boxes (a
// text of several lines in a box of several lines), without the interface's own fields, "status",
// lists and objects.
void field_list(CommandContext app, Context& ctx, Dialog& dialog);

}  // namespace qv::ui::dialogs
