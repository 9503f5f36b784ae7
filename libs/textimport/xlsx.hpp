#pragma once
// The spreadsheet reader: the cell values of one worksheet of an Office Open XML workbook (.xlsx),
// as a story holding one table for placing, or as rows of strings for data merge. Only values are
// read (the stored results of formulas, never the formulas); number formats, styles, merged ranges
// and every other worksheet feature are ignored.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textimport/detail/table_grid.hpp"
#include "textimport/import.hpp"
#include "textimport/office_xml.hpp"

namespace qv::textimport::xlsx {

// The first worksheet as a table of its used cells (leading empty rows and columns left out), one
// 72 pt column per sheet column, at most kMaxColumns columns and kMaxCells cells, with a warning for
// what was left out.
std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes);

// The worksheet `sheet` (by its exact name; the first one without a name) as rows: the header (the
// first row that holds cells) first, then the data rows in order, each as long as the header at
// least (values outside the header's columns follow it). At most kMaxHeaderColumns header columns
// and kMaxDataRows data rows; more is an error.
using Rows = std::vector<std::vector<std::string>>;
std::expected<Rows, ImportError> records(std::span<const std::uint8_t> bytes, std::optional<std::string_view> sheet);

// The text of one cell element (c) with the workbook's shared strings: Booleans as TRUE and FALSE,
// shared and inline strings as they are, numbers in plain decimals (integers without a fraction,
// others to ten decimals at most, never an exponent), anything that does not read as a number as
// written.
std::string value(const docx::El& cell, const std::vector<std::string>& shared);

// An A1-style reference as zero-based (row, column): letters then a row number; none for anything
// else, for row or column 0 and past 64 bits.
std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_ref(std::string_view text);

// The part path of a workbook relationship's target: leading slashes dropped, under "xl/" unless
// it is there already.
std::string part_path(std::string_view target);

inline constexpr std::size_t kMaxColumns = detail::kMaxGridColumns;
inline constexpr std::size_t kMaxCells = detail::kMaxGridCells;
// Grid slots the merging of the sheet's merged cells may look at (each merge looks at the whole grid).
inline constexpr std::size_t kMaxMergeWork = detail::kMaxGridMergeWork;
inline constexpr std::string_view kMergesWarning =
    "Some merged cells of the sheet were placed as separate cells: the sheet has too many merges.";
inline constexpr std::size_t kMaxHeaderColumns = 200;
inline constexpr std::size_t kMaxDataRows = 100'000;
// The most cell text a sheet may hold in all: a shared string counts once for every cell showing it.
inline constexpr std::size_t kMaxText = std::size_t{64} << 20;

}  // namespace qv::textimport::xlsx
