#pragma once
// The registry: the one list of every engine command, in a fixed order, built once on first use and
// never changed afterwards. Menus, shortcuts, the palette, the control channel's listing and the
// dialog forms read it; Session::execute looks commands up in it.
//
// Command execution with the edit transaction, undo history, command log, Transform Again and Smart Text
// Reflow
//
// Of the commands, only making, opening, saving, reverting, closing and recovering documents (the file
// commands; IDML packages open, revert and place as documents with their preferences, pages, margins and
// columns, parent spreads, layers, sections, footnote options, cross-reference formats, colours and
// swatches, styles and their attributes, text frames, groups, shapes and placed graphics with their paint,
// and threaded stories with their text, formatting, break characters, footnotes, tables, anchored objects,
// text anchors, cross-references, index entries and the table of contents), exporting PDF, reflowable and
// fixed-layout EPUB, HTML and one story's text ("file.exportPdf", "file.exportEpub",
// "file.exportFixedEpub", "file.exportHtml", "file.exportText"), printer spreads as a booklet PDF,
// saddle-stitched or two-up consecutive with a space between the pages ("file.printBooklet"; no creep,
// bleed or marks), packaging the document ("file.package": the relinked document, its placed files in
// Links, the font files that draw its text in Document Fonts unless their licence restricts embedding, an
// IDML copy, an optional PDF and Instructions.txt with the fonts, links and preflight issues; placed files
// whose bytes the document does not hold keep their old links and are not copied), listing the print
// spooler's destinations and printing the document through it, or previewing the job's lp command line
// ("file.printers", "file.print"; neither the command nor the Print dialog asks for duplex, monochrome or
// other spooler options, and without CUPS's lp and lpstat there are no printers), placing the caret,
// extending the text selection, selecting the word, line, sentence, paragraph or story at a point and a
// range by offsets ("text.selectWord", "text.selectAt", "text.selectSentence", "text.selectParagraph",
// "text.selectStory", "text.select"), moving the caret ("text.move"), typing ("text.insert"), deleting
// ("text.delete"), dragging selected text ("text.release"), character formatting ("type.char",
// "type.underline", "type.allCaps"), bold and italic by the family's linked styles ("type.bold",
// "type.italic"), point-size steps ("type.sizeUp", "type.sizeDown"), placeholder text
// ("type.fillWithPlaceholder"), change case ("type.changeCase"), swapping text fill and stroke
// ("type.swapFillStroke"), OpenType features ("type.openType"), tate-chu-yoko, ruby, kenten and warichu
// ("type.tateChuYoko", "type.ruby", "type.kenten", "type.warichu"), breaking the link to a style
// ("style.breakLink"), the fonts of a document and their replacement ("font.list", "font.replace"), the
// numbered list definitions ("list.define", "list.delete"), math expressions typeset and placed
// ("math.insert", "math.svg"), paragraph formatting and alignment ("type.para", "type.align",
// "type.alignLeft", "type.alignCenter", "type.alignRight", "type.justify"), the selection attributes
// ("type.selectionAttrs"), reading a story and setting or replacing its text ("story.get",
// "story.setText", "story.replaceRange"), a story's column direction and vertical stories
// ("story.setDirection", "type.storyDirection"), leaving text for its frame, and the object commands that
// lock, hide, unlock and show objects, set those flags, copy one object's look to others, set their fill
// (a misspelt swatch name gets the closest existing one suggested), swap or reset fill and stroke, set
// their stroke (swatch, tint, weight, alignment, type, caps, joins, miter limit, arrowheads and gap
// colour), opacity and blend mode, transparency effects (shadows, glows, bevel, satin, directional and
// basic feather), group transparency, the document's global light, corner effects, text wrap, export
// options, overprint and non-printing, names, script labels and alternative text, choose the primary text
// frame, set text frame options (columns, insets, justification, first baseline, auto-size, column rules,
// story direction), find objects by script label, move them to another layer, change their stacking order,
// group and ungroup them, turn frames into text, graphic or empty frames, and fit placed graphics to their
// frames (or frames to their graphics) with their fitting options, create frames, lines, grids of frames
// and paths, build paths point by point, set the polygon settings, clear transformations, move (with
// copies, onto another spread), resize, rotate, scale, shear and flip objects, repeat the last transform
// or the whole sequence ("transform.again"), measure and set them as the Transform panel does
// ("transform.info", "transform.set"), align them to the selection, the key object, the margins, the page
// or the spread and distribute them by centres or spacing ("object.align", "object.distribute"), move the
// gap between objects or to the page edge with the Gap tool ("gap.move"), step and repeat them in a row or
// a grid of at most 1,000 copies ("edit.stepAndRepeat"), create, edit (rename included: every use
// follows), apply and delete paragraph and character styles ("style.paragraph.create",
// "style.paragraph.edit", "style.paragraph.apply", "style.paragraph.delete" and the character forms, which
// cannot delete), list the styles of every kind, move paragraph and character styles into groups (every
// use renamed), set their export tags and define composite fonts ("style.list", "style.group",
// "style.exportTag", "style.compositeFont.list", "style.compositeFont.set"), make object styles from a
// selected item and apply them to items and their text ("style.object.create", "style.object.apply"),
// define, list and delete custom dash, dot and stripe stroke styles ("strokeStyle.new",
// "strokeStyle.list", "strokeStyle.delete"), undo and redo, set, toggle, select all and deselect the
// selection, copy, cut and clear objects or text into the engine's own clipboard, paste from it
// ("edit.paste": into text with its formatting, copied objects anchored at the caret, a text from outside
// typed plain or made a new text frame fitted to its text, or the copied objects onto the first spread;
// "edit.pasteInPlace", "edit.pasteInto" into a graphic or empty frame, "edit.pasteWithoutFormatting"),
// duplicate objects ("edit.duplicate"), insert, delete, move and duplicate pages and spreads, add a page
// to a spread, switch a spread's shuffling, turn a spread on screen, select a page, make, apply and show
// parent spreads, override a page's parent items with editable copies, remove those copies or detach them
// ("layout.overrideParentItems", "layout.removeOverrides", "layout.detachAll"), step the selection through
// the stacking order and through groups and frames (the eight "select." commands), convert shapes
// ("object.convertShape"), trace a placed picture's clipping path into its frame's outline
// ("object.clippingPath"), make static and live captions ("object.caption"; live ones rewritten within the
// undo step of each command that changes their source) and QR codes ("object.qrCode": new, into an empty
// frame, or a selected code re-encoded in its place), start numbering sections ("layout.section"), manage
// layers (the nine "layer." commands), change the document setup, give pages a size of their own, set
// margins and columns with the objects following the margins, add, move, delete and list ruler guides and
// lay out grids of them ("guide.add", "guide.move", "guide.delete", "guide.deleteAll", "guide.list",
// "layout.createGuides"), set liquid page rules, objects' liquid settings and liquid guides
// ("liquid.pageRule", "liquid.object", "guide.liquid"), build an alternate layout
// ("layout.createAlternate": every page copied after the last at a new size in a section of its own, the
// copies' objects following their page's liquid rule and their text linked to the text it came from),
// place linked copies of a story and keep them in step with their parents ("story.placeAndLink",
// "story.links", "story.updateLink", "story.unlink"; a copy's tables and anchored objects take keys and
// ids of their own), and move objects into text as anchored objects, change how they are placed, release
// them onto the page and list them ("anchored.insert", "anchored.options", "anchored.release",
// "anchored.list"), change the application preferences, a document's preferences and its transparency
// blend space ("prefs.set", "document.preferences", "edit.transparencyBlendSpace"), its footnote and
// endnote options ("footnote.options", "endnote.options") and its footnotes: a reference inserted at the
// caret, which moves into the new footnote's text, a footnote's text replaced, footnotes deleted and
// listed, and the caret taken from footnote text back to its reference ("footnote.insert",
// "footnote.setText", "footnote.delete", "footnote.list", "footnote.goToReference"), and its endnotes: a
// reference inserted after the selection (the first one making the endnote frame on the margin box of a
// new last page), an endnote's text replaced, endnotes deleted and listed in numbering order
// ("endnote.insert", "endnote.edit", "endnote.delete", "endnote.list"), and its table of contents and
// index: the paragraphs of chosen styles collected from the composed pages with their page names, written
// into a new frame on a page's margins or rewritten in place, and listed without a change ("toc.generate",
// "toc.update", "toc.entries"), page references put at the caret and listed with the pages they are set
// on, and the index written from them with section heads, topics in sort order, page ranges and
// cross-references ("index.addReference", "index.list", "index.generate", "index.update"), its text
// variables: defined or redefined in place by name (at most 256), listed with their first-page values,
// inserted at the caret as typing, and deleted with their markers turned into their text and the later
// variables' markers renumbered, in footnotes and table cells too ("variables.define", "variables.list",
// "variables.insert", "variables.delete"), and its editorial notes: added after the selection, edited,
// deleted, turned into text at their mark and listed ("note.new", "note.edit", "note.delete",
// "note.convertToText", "note.list")) run yet; a Tab typed in a table cell moves to the next cell (a row
// added after the last one): every command written in the registry or in the text, style and table
// commands' tables has its handler (a row without one would be disabled with "not available yet"); of the
// canvas tools the selection, direct selection, frame, shape, line, type, page, place gun, rotate, scale,
// shear, pencil, gradient swatch, gradient feather, eyedropper, type on a path, smooth, erase, gap,
// content collector and content placer tools work, and every other tool of the catalogue does nothing yet.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/command.hpp"

namespace qv {

// The registry list, built on first use (concurrent first uses build it once).
std::span<const CommandSpec> command_specs();

// find_command over the registry: a linear scan, first match wins.
const CommandSpec* find_command(std::string_view name);

// The check of a command whose handler is not part of the program yet: it always refuses, so the
// command is listed as disabled and never runs.
CheckResult not_available_yet(const Session& session);
inline constexpr std::string_view kNotAvailableYet = "not available yet";

// One command as a module's table writes it, in the order of CommandSpec's fields.
struct CommandRow {
  std::string_view name;
  std::string_view label;
  std::optional<std::string_view> shortcut;
  std::vector<std::string_view> menu;
  Check check = nullptr;  // the check it takes once it has a handler
  bool recorded = false;
  bool undoable = false;
  std::string_view params;
  Handler run = {};  // empty while the handler is not part of the program
};

// The spec of a row. A row without a handler is listed disabled: its check is not_available_yet, and
// its handler, should anything call it directly, refuses the same way.
CommandSpec command_spec(CommandRow row);

}  // namespace qv
