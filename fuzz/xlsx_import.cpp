// The spreadsheet reader on any bytes: placing gives one sound table of at most 1000 columns and
// 100,000 cells in a story of its marker alone, or an Unreadable error with a message; the records
// give a header of at most 200 columns and at most 100,000 data rows, none shorter than the header.
// A cell reference that reads names a real cell.
//
// Seeds in corpus/xlsx_import: a workbook LibreOffice Calc wrote, a small one with every kind of cell,
// and one with cells only at A1 and XFD1048576 (the capped grid of cells sharing one empty text).
#include <cstdlib>
#include <string_view>

#include "doc/tables/table.hpp"
#include "fuzz/fuzz_target.hpp"
#include "textimport/xlsx.hpp"

QV_FUZZ_TARGET(xlsx_import) {
  using namespace qv;
  using namespace qv::textimport;
  const auto placed = xlsx::import(data);
  if (placed) {
    const Story& s = placed->story;
    if (!s.check() || s.text != "\xEE\x80\x89\n" || s.tables.size() != 1) std::abort();
    const Table& t = *s.tables.begin()->second;
    if (!t.check() || t.columns.size() > xlsx::kMaxColumns || t.cells.size() > xlsx::kMaxCells) std::abort();
  } else if (placed.error().kind != ImportError::Kind::Unreadable || placed.error().message.empty()) {
    std::abort();
  }
  const auto rows = xlsx::records(data, std::nullopt);
  if (rows) {
    if (rows->empty() || rows->front().empty() || rows->front().size() > xlsx::kMaxHeaderColumns) std::abort();
    if (rows->size() > xlsx::kMaxDataRows + 1) std::abort();
    for (const auto& row : *rows) {
      if (row.size() < rows->front().size()) std::abort();
    }
  } else if (rows.error().message.empty()) {
    std::abort();
  }
  const std::string_view ref(reinterpret_cast<const char*>(data.data()), std::min<std::size_t>(data.size(), 24));
  if (const auto at = xlsx::cell_ref(ref); at && (at->first == UINT64_MAX || at->second == UINT64_MAX)) std::abort();
}
