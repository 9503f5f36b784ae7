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

}  // namespace qv::detail
