#pragma once
// Text export: one story written as plain text, as RTF or as tagged text. None fails or changes the
// story. Text deleted under tracked changes is left out of all three; RTF and tagged text also leave
// out text that hidden conditions hide.
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv::textimport::exports {

// What a story shows that its text does not hold and only the program's numbering and composition
// know, as print shows it: each paragraph's list label (its number or bullet, white space trimmed, ""
// where it has none), by paragraph, and each cross-reference's text (its page included), by the order
// of the references' markers. The engine takes both from where the PDF and EPUB exports take them.
// A writer given fewer writes no label for the paragraphs past the list and leaves the references past
// it out. A footnote's own labels and references are its entry in `notes`, by the order of the story's
// notes, and an endnote's its entry in `endnotes`; a note past its list is written without them.
struct Shown {
  std::vector<std::string> labels;
  std::vector<std::string> xrefs;
  std::vector<Shown> notes;
  std::vector<Shown> endnotes;
};

// Paragraphs joined by CR LF (no line end after the last), each after its list label and a tab when
// it has one. Page-number markers become "#", forced line breaks line feeds, anchored tables their
// table_text rows joined by CR LF, a cross-reference its shown text, a text variable its text where
// the document gives it one without a page; every other marker (U+E000 to U+E0FF) and a variable
// without such a text are dropped, everything else copied. A run's own tracked deletion mark leaves
// its text out.
std::string plain_text(const Document& document, const Story& story, const Shown& shown = {});

// Each row of the table's grid: its cells' texts joined by tabs, each on one line (line feeds and
// forced line breaks made spaces), page numbers "#" and the program's other markers left out.
std::vector<std::string> table_text(const Table& table);

// A Rich Text Format document in 7-bit ASCII: a font table, a colour table of the text's colours
// (none for the reader's automatic black), a style sheet of the paragraph styles (each with its own
// look) and character styles the story uses, each paragraph's style, alignment, indents and spacing,
// and per run its character style, the font (a run holding East Asian text names it as its East
// Asian font as well, which readers take for such text), size, bold and italic (from the font style's name),
// underline, strikethrough, super- or subscript, small or all capitals, tracking, baseline shift and
// colour. Tables are written as RTF tables at paragraph level: each row's definition (header rows
// marked, cells' right edges from the column widths, merges across and down, each cell's edges and
// solid fill) and its cells' paragraphs, formatted as the story's are; a table inside a cell stays
// text of its cell (cells by tabs, rows by line breaks), and footnotes and endnotes as
// RTF footnotes (an endnote marked \ftnalt) of their text where their references stand, each with its
// own labels and references from `shown.notes` and `shown.endnotes`; no pictures, and a gradient fill keeps the automatic
// colour. A paragraph's list label stands before its text, followed by a tab, and a
// cross-reference is written as its shown text. A text variable is written as its text where the
// document gives it one without a page, else left out. Lengths past what RTF's integers hold
// saturate. `colours_left_out`, when given, is set to the number of distinct colours (swatch and
// tint) of the written text that the colour table cannot give text (a gradient, no fill, a swatch the
// document lacks), which a reader shows in its automatic colour.
std::string rtf(const Document& document, const Story& story, const Shown& shown = {},
                std::size_t* colours_left_out = nullptr);

// The objects of a story that text files do not hold, counted by their markers outside text deleted
// under tracked changes (those leave with the deleted text): what an export names as left out. The
// variables are those the document gives no text without a page (a running header, which only
// composition sets). The tables are kept as their cells' text only (table_text) in plain and tagged
// text; `cell_tables` counts the tables inside the cells of the story's tables, which RTF writes so.
struct Objects {
  std::size_t footnotes = 0, endnotes = 0, anchored = 0, variables = 0, tables = 0, cell_tables = 0;
};
Objects objects_in(const Document& document, const Story& story);

}  // namespace qv::textimport::exports
