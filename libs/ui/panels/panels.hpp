#pragma once
// What every panel, bar and menu of the interface reads of the selection instead of asking the engine
// itself, and the swatch lists they all share:
// - sel_info summarises the selected page items of the active document (where they are on their
//   page, and the first item's kind, fill, stroke, corners, opacity and wrap);
// - text_attrs asks the engine for the attributes at the start of the text selection;
// - object_of builds the JSON arguments a panel sends with a command, and text_of and member read
//   the entries of a command's answer;
// - button and small_button are the panels' captioned buttons, row_end_button the framed button at
//   the end of a list row;
// - listing keeps the answer of a listing command ("hyperlink.list", "note.list") for as long as the
//   document stays the one it was asked of;
// - preflight_errors counts the active document's preflight errors for the status bar, and
//   preflight_report gives that count with the list for the Preflight panel, once per
//   document version;
// - swatch_label is the name a swatch is shown by, swatch_hover a colour chip's hover text;
// - swatch_menu_row draws one clickable row of a swatch list;
// - swatch_list_popup is the one swatch popup hung on a chip or button (the Properties panel's swatch
//   menus, the compact swatch picker, and later the task bar's), parameterised by its size limits;
// - swatch_picker is the compact chooser: a chip and a chevron opening that popup.
//
// None of them keeps anything between frames but what the toolkit keeps for an open popup and its
// scroll offset, the listings and the preflight memo. The lists leave hidden swatches out: those are
// the unnamed colours an object got from the Color panel, which no list offers. Interface thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "geom/corners.hpp"
#include "kit/context.hpp"
#include "kit/i18n.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/command_context.hpp"

namespace qv {
class Session;
struct Document;
struct DocState;
struct Prefs;
namespace compose::cache {
class Cache;
}
namespace fonts {
class FontDb;
}
}  // namespace qv

namespace qv::ui {
}

namespace qv::ui::panels {

// The text wrap modes in their stored order, as the Text Wrap panel, its Properties section and the
// control bar offer them: the icon, the English label (the tooltip) and the JSON name.
struct WrapModeChoice {
  std::string_view icon, label, mode;
};
inline constexpr std::array<WrapModeChoice, 5> kWrapModes{
    {{"wrap-none", i18n::mark("No Text Wrap"), "none"},
     {"wrap-bbox", i18n::mark("Wrap Around Bounding Box"), "boundingBox"},
     {"wrap-contour", i18n::mark("Wrap Around Object Shape"), "contour"},
     {"wrap-jump", i18n::mark("Jump Object"), "jumpObject"},
     {"wrap-next", i18n::mark("Jump to Next Column"), "jumpToNextColumn"}}};

// The selection summary, built anew on every call.
struct SelInfo {
  std::string fill;                 // the first item's fill swatch name, as stored
  std::string stroke;               // its stroke swatch name
  std::string stroke_type = "solid";  // the "kind" of its stroke type's JSON form
  std::optional<std::uint32_t> columns;  // a text frame's column count
  CornerShape corner_shape = CornerShape::none;  // of its first corner
  double corner_size = 0;
  std::string_view wrap = "none";  // the JSON name of its text wrap mode
  std::optional<double> wrap_offset = 0.0;  // its wrap offset in points; none when its sides differ
  std::string_view kind_label;     // "<text frame>", "<image>", "<group>", "<rectangle>", ...
  // The union box of the selected items: x from the left edge of the page under the box's centre in
  // the spread of the first item, y in spread coordinates.
  std::array<double, 4> bounds{};
  std::size_t count = 0;
  double stroke_weight = 0;
  double opacity = 1;
  bool drop_shadow = false;
  bool is_image = false;
  bool is_text_frame = false;
  bool wrap_invert = false;
  bool locked = false;
  std::string_view stroke_align = "center";
};

// The summary of the active document's selected items; none without an active document, with no
// item selected, when a selected id names no item, or when the first item lies in no spread. The
// boxes include the stroke when `dimensions_include_stroke` is on.
std::optional<SelInfo> sel_info(const Session& session);
std::optional<SelInfo> sel_info(const DocState& doc, const Prefs& prefs);

// The answer of "type.selectionAttrs" with {}; none when it fails or answers anything but an object.
std::optional<json::Value> text_attrs(Session& session);

// A JSON object of the members given; a key given twice keeps the later value.
json::Value object_of(std::initializer_list<std::pair<std::string_view, json::Value>> members);

// The resolved character attributes of a "type.selectionAttrs" answer (its "char" member); null when
// the answer has none.
const json::Value* char_attrs(const json::Value& attrs);

// The string under `key` of an object from a command's answer (a note, a preflight problem); empty when
// the value is no object or holds no string there.
std::string_view text_of(const json::Value& answer, std::string_view key);

// A toolkit button with a translated caption laid out for the interface's direction, which records
// itself for the tests; clicked (never while disabled). `id` tells buttons of one caption apart.
bool button(Context& ui, std::string_view label, std::string_view id, bool enabled = true);
// The same as the toolkit's small button, without vertical frame padding: for buttons on a row.
bool small_button(Context& ui, std::string_view label, std::string_view id, bool enabled = true);

// A small framed button at the end of a list row, beside its other row buttons: its right edge at
// `right`, vertically centred on `mid`, 18 high and as wide as its 11-point caption with 6 on each
// side but at least `min_width`; greyed and deaf while disabled. `id` is the toolkit's id for it.
// Records itself for the tests; its rectangle, whether the pointer is on it (never while disabled)
// and whether it was clicked.
struct RowButton {
  Rect rect;
  bool hovered = false;
  bool clicked = false;
};
RowButton row_end_button(Context& ui, float right, float mid, std::uint32_t id, std::string_view label,
                         float min_width, bool enabled = true);

// The value under `key` of an entry of a command's answer, as it came; JSON null when the entry is no
// object or has no such member. For ids and offsets a panel only sends back.
json::Value member(const json::Value& entry, std::string_view key);

// The answer of `command` run with {} on the active document, from the toolkit's temporary memory
// while the document is the one it was asked of: every change replaces the document whole, so the
// same document gives the same answer, and a listing that walks the whole document runs once per
// edit rather than once per frame. An empty array when it answers anything but an array; null without
// a document or when the query fails (never reported).
std::shared_ptr<const json::Value> listing(Session& session, Context& ui, std::string_view command);
// The answer of `command` run with {} about the selection (the first selected object), from the
// toolkit's temporary memory while neither the active document nor its selection has changed since it
// was asked: the lookup of the object walks the document, so it runs once per change rather than once
// per frame. Null without a document or when the query fails (never reported).
std::shared_ptr<const json::Value> selection_query(Session& session, Context& ui, std::string_view command);

// The answer of a query `command` run with {} on the active document, kept as listing keeps its
// answer (once per document version), as it came; null without a document or when the query fails.
std::shared_ptr<const json::Value> document_answer(Session& session, Context& ui, std::string_view command);

// A single-line text field `field_width` wide over the text kept in the toolkit's temporary memory
// under `name` (also the field's id and the name it records itself under), with `hint` while empty,
// then a button "New": a click with a text that is not blank runs `command` with {"name": the text
// without its leading and trailing white space}; success empties the text, a failure puts `prefix`
// and the error in the status line and keeps it. Enter runs nothing.
void new_name_row(CommandContext app, Context& ui, std::string_view name, std::string_view hint, float field_width,
                  std::string_view command, std::string_view prefix);

// The entries of a listing: an empty list for a failed one (null).
const json::Array& array_of(const std::shared_ptr<const json::Value>& listed);

// What a preflight reads: one document version, the cache its stories are composed through (null:
// composed apart) and the fonts of the session.
struct PreflightInput {
  const Document& document;
  compose::cache::Cache* cache;
  const fonts::FontDb& fonts;
};

// A preflight of one document version, images below `min_ppi` counting as low resolution: its
// problems as the preflight lists them, objects whose "severity" is "error" or "warning". It may run
// on the memo's worker thread, so it reads nothing but what it is given.
using PreflightCheck = std::function<std::vector<json::Value>(const PreflightInput& input, double min_ppi)>;

// The preflight the status bar's count runs; without one the count is 0. Installing one forgets the
// memo (a run under way for the old one finishes, and its answer is dropped). With `background` the
// check runs on a worker thread of the memo's own, over the document version and cache it was asked
// for, once that version has stood for a quarter of a second, so that a long document costs an edit
// nothing here: until it answers, the count and list are those of the last version of the same
// document counted (none for another document), and it asks for a frame when it ends. Without, it
// runs in the caller as it is asked (tests). Process-wide, under the memo's lock.
void set_preflight_check(PreflightCheck check, bool background = false);

// The number of the active document's preflight problems of severity "error" (warnings are not
// counted); 0 without an active document. The count is kept in one process-wide memo keyed by the
// document's uid and revision, which are never given out twice, so the preflight runs once per
// document version and again after any change, undo or switch of document. `wake` is asked for a
// frame when a run in the background ends.
std::size_t preflight_errors(Session& session, const RepaintHandle& wake = {});
// Lets go of the background check asked for `document` and not begun: an edit is about to write it
// in place (the next count asks for the state after it).
void drop_preflight_wish(const Document& document);

// The active document's preflight problems as the installed check lists them, from the same memo as
// preflight_errors (so the check runs once per document version for both); empty without an active
// document or a check. Shared, not copied: a long list costs nothing per frame.
std::shared_ptr<const std::vector<json::Value>> preflight_problems(Session& session, const RepaintHandle& wake = {});

// The count of preflight_errors and the list of preflight_problems for the same document version,
// taken under one hold of the memo's lock (two calls could straddle a run's answer).
struct PreflightReport {
  std::size_t errors = 0;
  std::shared_ptr<const std::vector<json::Value>> problems;  // never null
};
PreflightReport preflight_report(Session& session, const RepaintHandle& wake = {});

// The name a swatch is shown by in `language`: the four built-in swatches ("[None]",
// "[Registration]", "[Paper]", "[Black]") in the interface language, as page-layout programs show
// them, any other name as the user wrote it. Only what the interface draws changes: documents,
// exchange files, commands and the control channel keep the English names.
std::string_view swatch_label(std::string_view language, std::string_view name);
// A colour chip's hover text in `language`: "Fill: [Black]" or "Stroke: …", the name as swatch_label
// shows it.
std::string swatch_hover(std::string_view language, bool stroke, std::string_view name);

// One row of a swatch list, the available width and 22 high: the selection fill when `name` is
// `current`, else the hover fill under the pointer; the chip at (4, 3), 16 square; the name, as
// swatch_label shows it in `language`, at 28 in 12.5-point text. Whether it was clicked in this
// frame. Names longer than a row can show are laid out only as far as they can show.
bool swatch_menu_row(Context& ui, std::string_view language, const Document& doc, std::string_view name,
                     std::string_view current);

// The chip colours of a swatch of `all`, as widgets::swatch_colors gives them for its name at tint 1,
// read from its own record unless it is a tint of another: a list does not look each of its rows up
// by name (at the end of 10,000 swatches, two scans of the list per row).
ChipColors listed_chip_colors(std::span<const Swatch> all, const Swatch& swatch);

// The size limits of a swatch popup.
struct SwatchListLimits {
  float min_width = 200.0f;
  float max_width = 280.0f;
  float max_height = 320.0f;  // of the scrolled rows
};

// The popup of the document's listed swatches hung on `opener` (a widget drawn this frame): a click on
// the opener opens or closes it, a click outside closes it; rows drawn only for the part in view. The
// name of the row clicked in this frame (the popup then closes), else none.
std::optional<std::string> swatch_list_popup(Context& ui, std::string_view language, const Response& opener,
                                             const Document& doc, std::string_view current,
                                             const SwatchListLimits& limits = {});

// The compact chooser: a 30 × 18 button (the current swatch's chip, plain #a0a0a0 for no name, and a
// chevron) opening the swatch popup, its widgets scoped by `id`. A row clicked calls `action` once,
// after the popup is drawn. Draws nothing without an active document.
void swatch_picker(CommandContext app, Context& ui, std::string_view id, std::optional<std::string_view> current,
                   const std::function<void(CommandContext, const std::string&)>& action);

}  // namespace qv::ui::panels
