#pragma once
// The docked Character and Paragraph panels and the two menu bodies the text panels share (the
// OpenType menu and the language list). Each draws from the selection's text attributes
// ("type.selectionAttrs") every frame, keeps nothing of its own (the toolkit keeps open sections,
// combo lists and field edits under fixed ids), and changes the text only through DesignApp::run:
// "type.char", "type.para", "type.bold", "type.italic", "type.openType" and "style.paragraph.apply".
// Results and errors of those commands are left to DesignApp::run. Interface thread only.
//
// The Character panel shows the selected text's family (the font menu: the families of the document's view
// of the font database in their groups, searched in both names of a family, a Favorites filter and stars
// kept in `prefs.json`, the arrow keys, Enter and Escape, and a rendered sample of each family in view),
// its style, the variable-font axes as sliders, the language, the digits, size, leading, tracking,
// baseline shift, the text colour, the bold, italic, all caps, underline, strikethrough and superscript
// toggles, the OpenType menu (features, figure styles, stylistic sets) and the underline and strikethrough
// options; the Paragraph panel shows alignment, direction, indents and spaces, drop caps, hyphenation, the
// baseline grid, the composer, shading and border with their swatches, tint, weight and offsets and the
// paragraph style (applied with its overrides cleared), each change one command.
#include <span>
#include <string>
#include <string_view>

#include "kit/context.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
}

namespace qv::ui::properties {

// The body of the "character" dock panel.
void character_panel(CommandContext app, Context& ui);
// The body of the "paragraph" dock panel.
void paragraph_panel(CommandContext app, Context& ui);

// The OpenType menu's content for the selection's feature list: fifteen feature switches, the figure
// styles and the Stylistic Sets submenu, each choice one "type.openType"; the menu closes after it.
void open_type_menu(CommandContext app, Context& ui, std::span<const std::string> features);
// The 31 languages, `current` marked; a choice runs "type.char" {"attrs": {"language": name}} and
// closes the enclosing popup.
void language_menu(CommandContext app, Context& ui, std::string_view current);

// The variation axes of the family's face for the style, one slider each; moving one sets the style
// to its base part followed by every axis's value (" {wght:650,wdth:100}"). Nothing for a face
// without axes.
void variable_font_axes(CommandContext app, Context& ui, std::string_view family, std::string_view style);

}  // namespace qv::ui::properties
