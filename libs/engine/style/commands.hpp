#pragma once
// The style and colour commands: creating, editing, applying, deleting and renaming paragraph and
// character styles, and the services the colour commands share (swatch renaming in stories, styles
// and items; the availability check of the colour commands). `specs` is the module's list for the
// command registry; records whose handler is not part of the program yet are listed disabled.
//
// Every handler reads and checks its parameters first, then makes its whole change in one
// Session::edit, so a failure leaves the document and selection as they were.
//
// The colour commands make colour swatches, list unnamed colours as swatches (under a new name that every
// use follows, or all at once), put a colour given as a value on objects, text or the typing format, edit
// the gradient of object fills, sample the pixel of the frontmost placed raster picture (never fills,
// strokes, text or vector pictures; the picture is decoded again for each sample), load and save swatch
// exchange (.ase) files (colours only: tints, gradients, groups and unnamed colours are not written, and a
// file's groups are flattened), delete swatches (what used one keeps naming it and draws nothing there),
// keep colour groups (each name in at most one) and the ink settings, and set the process-wide colour
// settings, load ICC profiles and convert colours through the working spaces.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "color/color.hpp"
#include "doc/attrs/para.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
struct Gradient;
struct Item;
struct Story;
}  // namespace qv

namespace qv::cmd::style {

// The module's 29 records in registry order.
std::vector<CommandSpec> specs();

// ---- Creating, editing and applying styles ----

// "style.paragraph.create", "style.character.create": {name} of the new style, made unique in its list.
EngineResult<json::Value> create_para(Session& session, const json::Value& params);
EngineResult<json::Value> create_char(Session& session, const json::Value& params);
// "style.paragraph.edit", "style.character.edit": null.
EngineResult<json::Value> edit_para(Session& session, const json::Value& params);
EngineResult<json::Value> edit_char(Session& session, const json::Value& params);
// "style.paragraph.apply", "style.character.apply": the style on the format targets; null.
EngineResult<json::Value> apply_para(Session& session, const json::Value& params);
EngineResult<json::Value> apply_char(Session& session, const json::Value& params);
// "style.paragraph.delete": null.
EngineResult<json::Value> delete_para(Session& session, const json::Value& params);

// ---- Style lists, groups, export tags and composite fonts ----

// "style.list": the names of the paragraph, character, object, cell and table styles, in list order.
EngineResult<json::Value> list_styles(Session& session, const json::Value& params);
// "style.group": paragraph or character styles renamed into a group ("Group/Leaf") with every use;
// {renamed: {old: new}}.
EngineResult<json::Value> group_styles(Session& session, const json::Value& params);
// "style.exportTag": the style's export tag after the change, {tag, class}; an empty one is dropped.
EngineResult<json::Value> export_tag(Session& session, const json::Value& params);
// "style.compositeFont.list": the composite fonts. "style.compositeFont.set": defines or replaces
// one in place; {name}.
EngineResult<json::Value> list_composite_fonts(Session& session, const json::Value& params);
EngineResult<json::Value> set_composite_font(Session& session, const json::Value& params);

// ---- Object styles ----

// "style.object.create": a style captured from the first selected item (unless `fromSelection` is
// false), with an optional fill swatch and paragraph style; {name}, made unique.
EngineResult<json::Value> create_object(Session& session, const json::Value& params);
// "style.object.apply": the style's settings on the target items, its paragraph style on every
// paragraph of their text frames' stories; null.
EngineResult<json::Value> apply_object(Session& session, const json::Value& params);

// ---- Colours given as values ----

// The colour notation every colour-taking command reads: a string ("#rgb", "#rrggbb", "#rrggbbaa" with
// the alpha ignored, or black, white, red, green, blue; blanks around it and letter case ignored), an
// array of three or more numbers (RGB, taken as 0..255 when any of the first three is above 1, else
// as fractions) or an object with numbers under c, m, y and k (CMYK, taken as percentages when any is
// above 1). None for anything else, and for a component that a 32-bit float cannot hold once scaled.
std::optional<Color> parse_color(const json::Value& value);

// The name a swatch of `color` gets when its caller gives none: "C={} M={} Y={} K={}" in whole percent
// for CMYK, else "R={} G={} B={}" of the display RGB in 0..255, rounded halves away from zero and not
// clamped.
std::string automatic_name(const Color& color);

// The swatch that holds `color` for fills, strokes and text given a colour without a name: the first
// process colour swatch of exactly that colour, listed or not (a spot swatch never is), else a new
// hidden, unnamed swatch under the automatic name made unique.
std::string color_swatch(Document& doc, const Color& color);

// What "object.gradient" reports of a gradient held by the swatch `swatch`: {swatch, kind ("radial" or
// "linear"), stops: [{location (percent, one decimal), color ("#rrggbb" of the display RGB),
// opacity, midpoint (whole percent)}]}, a number that is not finite as null.
json::Value gradient_json(std::string_view swatch, const Gradient& gradient);

// "swatch.create": {name}. "swatch.addToSwatches": {name}, every use following a rename.
EngineResult<json::Value> create_swatch(Session& session, const json::Value& params);
EngineResult<json::Value> add_to_swatches(Session& session, const json::Value& params);
// "object.color": the colour as an unnamed colour on items or text, or at a caret in the typing format;
// {swatch}. "object.gradient": the fill gradient of items; the gradient_json of the first one changed.
EngineResult<json::Value> apply_color(Session& session, const json::Value& params);
EngineResult<json::Value> apply_gradient(Session& session, const json::Value& params);

// ---- The swatch list, colour groups and inks ----

// "swatch.addUnnamed": every hidden swatch listed; {added}. "swatch.delete": every swatch of the name
// removed, and the name from every colour group; uses of it stay; null.
EngineResult<json::Value> add_unnamed(Session& session, const json::Value& params);
EngineResult<json::Value> delete_swatch(Session& session, const json::Value& params);
// The colour groups, each name in at most one: "swatch.newColorGroup" ({name}), "swatch.moveToGroup",
// "swatch.ungroupColorGroup", "swatch.renameColorGroup" (null).
EngineResult<json::Value> new_color_group(Session& session, const json::Value& params);
EngineResult<json::Value> move_to_group(Session& session, const json::Value& params);
EngineResult<json::Value> ungroup_color_group(Session& session, const json::Value& params);
EngineResult<json::Value> rename_color_group(Session& session, const json::Value& params);
// "ink.list": {allToProcess, inks: [{name, process, alias}]} of the spot swatches in list order.
// "ink.options": spot inks to process and ink aliases; null.
EngineResult<json::Value> list_inks(Session& session, const json::Value& params);
EngineResult<json::Value> ink_options(Session& session, const json::Value& params);

// ---- Swatch exchange files ----

// "swatch.load": the colours of a file ({path} or {base64}) appended under new names, or with
// `replace` given to the unlocked swatches of the same name; {added, replaced}.
// "swatch.save": the listed colour swatches (of `names`, in list order) to `path`, {path, bytes}, or
// {base64}.
EngineResult<json::Value> load_swatches(Session& session, const json::Value& params);
EngineResult<json::Value> save_swatches(Session& session, const json::Value& params);

// ---- Colour sampling ----

// "color.sample": the pixel of the frontmost placed raster image under `at` on `spread`, applied by
// apply_color to the selected text or objects as an unnamed colour of the pixel's 8-bit values;
// apply_color's {swatch} with {color: "#rrggbb", from: the frame's id}.
EngineResult<json::Value> sample_color(Session& session, const json::Value& params);

// ---- Renaming styles ----

enum class StyleKind : std::uint8_t { paragraph, character };

// Gives every style of the kind named `old_name` the name `new_name` and makes every reference to it
// follow, so none is left naming the old one:
//   paragraph: the styles' basedOn and nextStyle, object and cell styles' paragraph style, the default
//     paragraph style, the footnote and endnote options' styles, the table of contents' styles, the
//     "p:" export tag, and the paragraph formats of every text (stories, table cells, footnotes and
//     endnotes, at every depth);
//   character: the styles' basedOn, the nested, line, pattern and drop-cap character styles in every
//     paragraph style and paragraph format, the default character style, the footnote reference style,
//     the "c:" export tag, and the runs of every text.
// Every top-level story is taken for writing and every visited text's revision advanced. The caller
// checks the new name first; nothing fails here.
void rename_style(Document& doc, StyleKind kind, std::string_view old_name, std::string_view new_name);

// The character style names a paragraph set holds (nested, pattern and line styles, the drop cap's
// style) that equal `old_name` become `new_name`; the set is written only when one does. Gives whether
// it was.
bool rename_char_refs(attrs::ParaAttrs& para, std::string_view old_name, std::string_view new_name);

// ---- Swatch references ----

// The swatch references of one story that equal `old_name` become `new_name`: run and paragraph-wide
// character colours (fill, stroke, underline and strikethrough colour), paragraph shading, border and
// rule colours, and in every anchored table its border, side borders, alternating fills and strokes
// and its cells' fills and strokes, and every nested text (cells, footnotes, endnotes) with depth + 1.
// Only the parts that hold the name are taken for writing; the story's revision goes up when anything
// changed. Gives whether anything did. A story nested more than 32 levels deep fails (BadParams for
// "swatch.addToSwatches": "story nesting exceeds 32 levels") and changes nothing.
EngineResult<bool> rename_in_story(Story& story, std::string_view old_name, std::string_view new_name, int depth = 0);

// The item's fill, stroke and stroke-gap swatches, and those of every group member at any depth (on a
// work list, not by recursion), that equal `old_name` become `new_name`. Members are taken for writing
// only where something below them changes.
void rename_in(Item& item, std::string_view old_name, std::string_view new_name);

// Every swatch reference of the document: the base of tint swatches, the colours held by character,
// paragraph, object, cell and table styles, every top-level story (rename_in_story, taken for writing
// only when it holds the name) and the items of document and parent spreads (rename_in). Gives whether
// anything changed; the nesting error of rename_in_story, after which the caller drops the document.
EngineResult<bool> rename_swatch_refs(Document& doc, std::string_view old_name, std::string_view new_name);

// The availability check of the colour commands: a text caret or range, table cells or selected items;
// else "nothing selected" ("no document open" without a document).
CheckResult has_text_or_selection(const Session& session);

}  // namespace qv::cmd::style
