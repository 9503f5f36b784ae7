#pragma once
// The style and colour commands: creating, editing, applying, deleting and renaming paragraph and
// character styles, and the services the colour commands share (swatch renaming in stories, styles
// and items; the availability check of the colour commands). `specs` is the module's list for the
// command registry; records whose handler is not part of the program yet are listed disabled.
//
// Every handler reads and checks its parameters first, then makes its whole change in one
// Session::edit, so a failure leaves the document and selection as they were.
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/para_attrs.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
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
