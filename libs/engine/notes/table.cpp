// The footnote and endnote modules' lists of commands, in the order the registry keeps them.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/notes/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd {
namespace {

// Takes the rows by value so each can be moved into its spec without touching anything of the
// caller's. The loop variable has to be a non-const reference for that move, and the output keeps
// the order of the rows.
std::vector<CommandSpec> notes_specs_of(std::vector<CommandRow> rows) {
  std::vector<CommandSpec> out;
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace

// The handlers are named without a qualifier: inside this function `insert`, `options`, `list` and
// `delete_` resolve to those of `notes` first, while the same words in `endnotes::specs` mean the
// endnote ones. A row copied between the two tables therefore changes its handler silently.
std::vector<CommandSpec> notes::specs() {
  using checks::has_doc;
  // Fills the third column, which no row here sets.
  const std::nullopt_t none = std::nullopt;
  const std::vector<std::string_view> type{"Type"};
  // The first string is the command's name. `notes::options` repeats "footnote.options" for its
  // error messages, so a renaming has to reach both places. The long string describes the
  // parameters for the reader; it is plain text, and a new option does not appear in it by itself.
  return notes_specs_of({
      {"footnote.insert", "Insert Footnote", none, type, in_story_text, true, true,
       "{text?} — a footnote reference at the insertion point; the caret moves into the new footnote's text", insert},
      {"footnote.options", "Document Footnote Options…", none, type, has_doc, true, true,
       "{style?: arabic|upperRoman|lowerRoman|upperLetters|lowerLetters|symbols, startAt?, restart?: "
       "never|page|spread|section, prefix?, suffix?, affixIn?: none|reference|text|both, refPosition?: "
       "superscript|subscript|normal|otSuperscript, refCharStyle?, paraStyle?, separator?, spaceBefore?, "
       "spaceBetween?, firstBaseline?: ascent|capHeight|leading|xHeight|emboxHeight|fixed, firstBaselineMin?, "
       "spanColumns?, rule?: {on, weight, color, tint, width, offset, leftIndent}} → the options (no params: just "
       "read them)",
       options},
      {"footnote.list", "Footnotes", none, {}, has_doc, false, false,
       "{story?} → [{story, id, index, anchor, text}] in story order", list},
      {"footnote.setText", "Set Footnote Text", none, {}, has_doc, true, true,
       "{story, id, text} — replaces the footnote's text", set_text},
      {"footnote.delete", "Delete Footnote", none, {}, has_doc, true, true,
       "{story, id} — deletes the reference (and so the footnote)", delete_},
      {"footnote.goToReference", "Go to Footnote Reference", none, type, in_note, true, false,
       "{} — from footnote text, puts the caret after the footnote's reference", go_to_reference},
  });
}

// Built the same way as the footnote table, but the conditions differ: inserting an endnote asks
// for `checks::has_text`, where inserting a footnote asks for `in_story_text`.
std::vector<CommandSpec> endnotes::specs() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  // Shared by the rows that carry it, each of which gets its own copy; rows with {} in this column
  // have an empty list.
  const std::vector<std::string_view> type{"Type"};
  return notes_specs_of({
      {"endnote.insert", "Insert Endnote", none, type, checks::has_text, true, true,
       "{text?} — a reference at the insertion point; the first one makes the endnote frame on a new last page → "
       "{story, id, frame}",
       insert},
      {"endnote.edit", "Edit Endnote", none, {}, has_doc, true, true, "{story, id, text}", edit},
      {"endnote.delete", "Delete Endnote", none, {}, has_doc, true, true,
       "{story, id} — removes the reference and its text", delete_},
      {"endnote.list", "Endnotes", none, {}, has_doc, false, false,
       "{} → [{story, id, number, text}] in numbering order", list},
      {"endnote.options", "Document Endnote Options…", none, type, has_doc, true, true,
       "{style?: arabic|upperRoman|lowerRoman|upperLetters|lowerLetters, startAt?, prefix?, suffix?, heading?, "
       "headingStyle?, paraStyle?, separator?} → the options",
       options},
  });
}

}  // namespace qv::cmd
