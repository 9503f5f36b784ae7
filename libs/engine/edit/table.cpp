// The edit module's list of commands, in the order the registry keeps them.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/edit/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::edit {
namespace {

// Builds the edit and selection commands as positional rows, each tying a command id to its title,
// optional shortcut, menu path, availability check, parameter summary and handler; specs() then
// turns the rows into what the registry takes. Ids are also called by name, as when paste_in_place
// runs "edit.paste" through Session::execute, so renaming one here breaks such calls. "edit.paste"
// asks only for a document, not for has_clip, because its text may arrive in the params while the
// session holds no copied objects.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  using checks::has_selection;
  using checks::has_text;
  const std::nullopt_t none = std::nullopt;
  // Rows that pass {} instead of this path, the two selection commands, carry no menu path.
  const std::vector<std::string_view> menu{"Edit"};
  return {
      {"edit.undo", "Undo", "Cmd+Z", menu, can_undo, true, false, "{}", undo},
      {"edit.redo", "Redo", "Cmd+Shift+Z", menu, can_redo, true, false, "{}", redo},
      {"selection.set", "Select", none, {}, has_doc, true, false, "{ids: [id], add?: bool, content?: bool}",
       select_set},
      {"selection.toggle", "Toggle Selection", none, {}, has_doc, true, false, "{id}", select_toggle},
      {"edit.selectAll", "Select All", "Cmd+A", menu, has_doc, true, false,
       "{} — all items on the active spreads, or all text in the story", select_all},
      {"edit.deselectAll", "Deselect All", "Cmd+Shift+A", menu, has_doc, true, false, "{}", deselect_all},
      {"edit.clear", "Clear", "Delete", menu, has_doc, true, true,
       "{ids?} — delete selected items (or the selected text)", clear},
      {"edit.copy", "Copy", "Cmd+C", menu, has_selection_or_text, true, false,
       "{} → {text} when text is selected (with formatting, footnotes, markers)", copy},
      {"edit.cut", "Cut", "Cmd+X", menu, has_selection_or_text, true, true, "{}", cut},
      {"edit.paste", "Paste", "Cmd+V", menu, has_doc, true, true,
       "{inPlace?: bool, text?: the system clipboard's text (pastes it unless it is what was copied here; with no "
       "insertion point it becomes a new text frame), spread?, at?: [x, y] (spread coords: the new text frame's "
       "centre)}",
       paste},
      {"edit.pasteInto", "Paste Into", "Cmd+Alt+V", menu, has_clip, true, true,
       "{id?} — the copied objects become the content of the selected frame (or `id`), clipped by it", paste_into},
      {"edit.pasteInPlace", "Paste in Place", "Cmd+Alt+Shift+V", menu, has_clip, true, true, "{}", paste_in_place},
      {"edit.pasteWithoutFormatting", "Paste without Formatting", "Cmd+Shift+V", menu, has_text, true, true,
       "{text?} — plain text at the insertion point, in the format there", paste_without_formatting},
      {"edit.duplicate", "Duplicate", "Cmd+Alt+Shift+D", menu, has_selection, true, true, "{}", duplicate},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The vector from rows() lives until the loop ends, so each row can be moved from, and the specs
  // keep the order of the rows.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::edit
