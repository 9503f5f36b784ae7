#pragma once
// Changing the texts of a table's cells without copying what the change leaves alone.
#include <cstddef>

#include "doc/shared.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv::detail {

// Calls `change` on the text of every cell of `table` whose text `concerned` picks, in cell order.
// The table is taken for writing at the first such cell and only those cells' texts are, so a table
// with nothing to change stays shared with the document before, and so do the texts of the other
// cells (most cells of a placed sheet share one).
template <class Concerned, class Change>
void change_cell_texts(Shared<Table>& table, Concerned&& concerned, Change&& change) {
  if (!table) return;
  Table* own = nullptr;
  for (std::size_t i = 0; i < table->cells.size(); ++i) {
    const Story& text = table->cells[i].text;
    if (!concerned(text)) continue;
    if (own == nullptr) own = &make_mut(table);
    change(own->cells[i].text.mut());
  }
}

// The same over every table of `story`: the story's map of tables is taken for writing only at the
// first table with a cell to change, so a story without one keeps the map it shares.
template <class Concerned, class Change>
void change_cell_texts(Story& story, Concerned&& concerned, Change&& change) {
  // The map read goes on holding every entry while the loop runs: edit() copies it only when
  // another holds it, and then that one keeps it.
  for (const auto& [key, held] : story.tables) {
    if (!held) continue;
    Table* own = nullptr;
    for (std::size_t i = 0; i < held->cells.size(); ++i) {
      if (!concerned(static_cast<const Story&>(held->cells[i].text))) continue;
      if (own == nullptr) own = &make_mut(story.tables.edit().at(key));
      change(own->cells[i].text.mut());
    }
  }
}

}  // namespace qv::detail
