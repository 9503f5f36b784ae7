#pragma once
// A data source as read: delimited text (comma, tab or semicolon; UTF-8), a grid of cell strings, or
// inline rows given as JSON objects, all ending in one table of named, typed fields and records.
//
// The readers are pure (bytes or values in, a table or a message out) and bounded whatever the input:
// at most 200 fields and 100,000 records, a delimited record never stores more than one cell past the
// header however long its line, and blank records are dropped before they are stored. Every failure
// refuses the whole source with one message; ignored input becomes a warning in the table.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/data_merge.hpp"

namespace qv::cmd::datamerge::parse {

inline constexpr std::size_t kMaxFields = 200;
inline constexpr std::size_t kMaxRecords = 100'000;

struct Table {
  std::vector<DataField> fields;               // header order, unique names
  std::vector<std::vector<std::string>> rows;  // one string per field each
  std::vector<std::string> warnings;           // in the order met
  Delimiter delimiter = Delimiter::comma;
};

// One record before the header is known: its cells as read and the 1-based line (or grid row) it
// starts on.
struct RawRow {
  std::vector<std::string> cells;
  std::uint64_t line = 0;
};

struct DelimiterCandidate {
  bool found = false;        // occurs outside quotes in the header line
  bool well_formed = false;  // the header line's quoting holds with it as the delimiter
};

// The character of a delimiter.
char delimiter_char(Delimiter d);

// Delimited text named `name` (its extension picks tab or comma; otherwise the header line decides);
// `delimiter` given is used as it is. A leading byte-order mark is dropped (a doubled one once more).
std::expected<Table, std::string> table_from_bytes(std::span<const std::uint8_t> bytes, std::string_view name,
                                                   std::optional<Delimiter> delimiter);
DelimiterCandidate header_delimiter_candidate(std::string_view text, char delimiter);
std::expected<Table, std::string> table_from_raw(std::vector<RawRow> rows);
std::expected<DataField, std::string> classify_header(std::string_view cell);
std::expected<Table, std::string> table_from_grid(std::vector<std::vector<std::string>> grid, Delimiter delimiter);
std::expected<Table, std::string> table_from_objects(std::span<const json::Value> rows);
// The ASCII-lower-cased extension of the last component of `name`; empty without one.
std::string extension(std::string_view name);

}  // namespace qv::cmd::datamerge::parse
