/*
 * Three sources end in one table. Delimited bytes lose their byte-order mark, are checked as
 * UTF-8, get a delimiter and pass through the reader, which yields raw rows; a grid of cells is
 * wrapped into the same raw rows, and both are finished by one function that names the fields and
 * squares each record to the header's width. JSON objects build their table directly but share the
 * header rules. An error at any step goes straight back to the caller and no partial table is
 * returned.
 */
#include "engine/datamerge/table.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.hpp"
#include "base/json_write.hpp"
#include "base/utf8.hpp"

namespace qv::cmd::datamerge::parse {

namespace {

std::string too_many_columns(std::size_t count) {
  return "the file has " + std::to_string(count) + " columns; the limit is " + std::to_string(kMaxFields);
}

std::string too_many_rows() { return "the file has more than " + std::to_string(kMaxRecords) + " data rows"; }

bool blank(std::string_view cell) { return utf8::trim_white_space(cell).empty(); }

// Also true for a record with no cells at all.
bool all_blank(const std::vector<std::string>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return blank(c); });
}

// The delimited reader: one pass over the text, byte by byte. Every byte it reacts to (the delimiter,
// quotes, CR, LF) is ASCII and never part of a multi-byte sequence, so bytes are copied unchanged.
class DelimitedReader {
 public:
  // The text is viewed, not copied, so it must outlive the reader; read() moves the rows out, so a
  // reader serves one call.
  DelimitedReader(std::string_view text, char delimiter) : text_(text), delim_(delimiter) {}

  std::expected<std::vector<RawRow>, std::string> read() {
    std::size_t i = 0;
    while (i < text_.size()) {
      const char c = text_[i];
      if (in_quotes_) {
        if (c == '"') {
          // A doubled quote inside quotes is one literal quote: "a""b" reads as a"b.
          if (i + 1 < text_.size() && text_[i + 1] == '"') {
            append('"');
            i += 2;
          } else {
            // Text after the closing quote joins the same cell, and since at_start_ is false a
            // further quote there is literal.
            in_quotes_ = false;
            ++i;
          }
          continue;
        }
        append(c);
        count_break(i);
        ++i;
        continue;
      }
      if (c == delim_) {
        if (!skip_) {
          // Stops at the delimiter that would close cell 201, so the message says 201 columns
          // however many more follow.
          if (!header_ && cells_.size() == kMaxFields) return std::unexpected(too_many_columns(kMaxFields + 1));
          cells_.push_back(std::move(field_));
          field_.clear();
          // One cell past the header is kept so that table_from_raw can see the record is too wide
          // and warn. With a header of 3, the fourth cell stays, the fifth is popped, and the rest
          // of the record is skipped.
          if (header_ && cells_.size() > *header_ + 1) {
            cells_.pop_back();
            skip_ = true;
          }
        } else {
          field_.clear();
        }
        // A quote opens a quoted cell only directly after a delimiter or at the start of a record;
        // after a space it is an ordinary character.
        at_start_ = true;
        ++i;
      } else if (c == '"' && at_start_) {
        in_quotes_ = true;
        at_start_ = false;
        ++i;
      } else if (c == '\n' || c == '\r') {
        const std::size_t len = (c == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ? 2 : 1;
        if (auto done = end_record(); !done) return std::unexpected(std::move(done.error()));
        ++line_;
        record_line_ = line_;
        i += len;
      } else {
        append(c);
        at_start_ = false;
        ++i;
      }
    }
    // Closes a last record that has no final line break; after a final break nothing is pending,
    // so no extra record appears.
    if (!field_.empty() || !cells_.empty() || skip_) {
      if (auto done = end_record(); !done) return std::unexpected(std::move(done.error()));
    }
    return std::move(rows_);
  }

 private:
  void append(char c) {
    if (!skip_) field_.push_back(c);
  }

  // A line break inside quotes still counts as a line; CR LF counts once, at its LF.
  void count_break(std::size_t i) {
    const char c = text_[i];
    if (c == '\n' || (c == '\r' && !(i + 1 < text_.size() && text_[i + 1] == '\n'))) ++line_;
  }

  // Closes the last cell and files the record. The first record that isn't blank becomes the
  // header; blank ones are dropped, though their lines still count.
  std::expected<void, std::string> end_record() {
    if (!skip_) cells_.push_back(std::move(field_));
    field_.clear();
    if (!all_blank(cells_)) {
      if (header_) {
        if (++data_rows_ > kMaxRecords) return std::unexpected(too_many_rows());
        if (cells_.size() > *header_ + 1) cells_.resize(*header_ + 1);
      } else {
        // The last cell has no delimiter after it, so the check in read() can't see it: 200
        // delimiters pass there and make 201 cells here.
        if (cells_.size() > kMaxFields) return std::unexpected(too_many_columns(cells_.size()));
        header_ = cells_.size();
      }
      rows_.push_back(RawRow{std::move(cells_), record_line_});
    }
    // cells_ may just have been moved from; clearing it gives the next record a known empty start.
    cells_.clear();
    in_quotes_ = false;
    at_start_ = true;
    skip_ = false;
    return {};
  }

  std::string_view text_;
  char delim_;
  std::string field_;
  std::vector<std::string> cells_;
  std::vector<RawRow> rows_;
  // Cell count of the header, unset until the header is read; it caps what later records store.
  std::optional<std::size_t> header_;
  std::size_t data_rows_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t record_line_ = 1;
  bool in_quotes_ = false;
  bool at_start_ = true;
  // Set while the rest of an overlong record is passed over; quotes and line breaks are still
  // tracked so that its end is found.
  bool skip_ = false;
};

// A known extension decides alone. Otherwise tab wins over both others, and comma wins over
// semicolon when both qualify. A candidate with sound quoting shuts out those without: in "a";b,c
// the comma is malformed because ; follows a closing quote, so semicolon is chosen. If no
// candidate is sound, occurring is enough.
Delimiter choose_delimiter(std::string_view text, std::string_view name) {
  const std::string ext = extension(name);
  if (ext == "tsv" || ext == "tab") return Delimiter::tab;
  if (ext == "csv") return Delimiter::comma;
  const DelimiterCandidate tab = header_delimiter_candidate(text, '\t');
  const DelimiterCandidate semi = header_delimiter_candidate(text, ';');
  const DelimiterCandidate comma = header_delimiter_candidate(text, ',');
  const auto clean = [](const DelimiterCandidate& c) { return c.found && c.well_formed; };
  const bool none_clean = !clean(tab) && !clean(semi) && !clean(comma);
  const auto qualifies = [&](const DelimiterCandidate& c) { return c.found && (c.well_formed || none_clean); };
  if (qualifies(tab)) return Delimiter::tab;
  if (qualifies(semi) && !qualifies(comma)) return Delimiter::semicolon;
  return Delimiter::comma;
}

// Integers are tried first, unsigned and then signed for negatives; a float keeps its own text
// when it has one, and is formatted only without it.
std::string number_text(const json::Value& v) {
  if (const auto u = v.as_u64()) return std::to_string(*u);
  if (const auto i = v.as_i64()) return std::to_string(*i);
  if (const auto f = v.if_float(); f && !f->text.empty()) return std::string(f->text);
  return json::f64_text(v.as_f64().value_or(0));
}

// The fields of a header, each classified and none named twice.
std::expected<std::vector<DataField>, std::string> header_fields(std::span<const std::string> cells) {
  std::vector<DataField> fields;
  fields.reserve(cells.size());
  for (const std::string& cell : cells) {
    auto field = classify_header(cell);
    if (!field) return std::unexpected(std::move(field.error()));
    // Names are compared after the kind mark is removed, so "@photo" and "photo" clash. The
    // pairwise search stays small because both callers check kMaxFields first.
    const bool taken = std::any_of(fields.begin(), fields.end(), [&](const DataField& f) { return f.name == field->name; });
    if (taken) return std::unexpected("duplicate field name " + utf8::quote(field->name));
    fields.push_back(std::move(*field));
  }
  return fields;
}

}  // namespace

char delimiter_char(Delimiter d) {
  static constexpr std::array<char, 3> kChars{',', '\t', ';'};
  // Indexed by the enumerator's value, so this order must follow Delimiter's; the modulo keeps any
  // value inside the array.
  return kChars[static_cast<std::size_t>(d) % kChars.size()];
}

std::string extension(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (file == "..") return {};
  const std::size_t dot = file.rfind('.');
  // A leading dot doesn't start an extension: ".csv" has none, while "a.b.CSV" gives "csv".
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = file.substr(dot + 1);
  if (!utf8::valid(ext)) return {};
  std::string out(ext);
  for (char& c : out) c = ascii::to_lower(c);
  return out;
}

// Walks to the end of the first line with content, reading quotes as DelimitedReader would with
// this delimiter, but storing nothing.
DelimiterCandidate header_delimiter_candidate(std::string_view text, char delimiter) {
  bool in_quotes = false, at_start = true, after_close = false, content = false, found = false, well = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          content = true;
          i += 2;
        } else {
          in_quotes = false;
          after_close = true;
          ++i;
        }
        continue;
      }
      std::size_t next = i;
      const char32_t cp = utf8::next_code_point(text, next);
      // White space in quotes, line breaks included, neither counts as content nor ends the line;
      // reaching the end of the text here means the quote never closed.
      if (utf8::is_white_space(cp)) {
        i = next;
        if (i >= text.size()) return {found, false};
        continue;
      }
      content = true;
      i = next;
      continue;
    }
    // Tested before white space, since a tab may be the delimiter.
    if (c == delimiter) {
      found = true;
      at_start = true;
      after_close = false;
      ++i;
    } else if (c == '"' && at_start) {
      in_quotes = true;
      at_start = false;
      ++i;
    } else if (c == '"') {
      content = true;
      // A quote inside an unquoted cell is harmless, as in ab"c; one after a closing quote breaks
      // the form.
      if (after_close) well = false;
      ++i;
    } else if (c == '\n' || c == '\r') {
      // A line of only delimiters and white space isn't the header, so everything noted about it
      // is reset. The LF of a CR LF passes as one more blank line.
      if (content) return {found, well};
      in_quotes = false, at_start = true, after_close = false, content = false, found = false, well = true;
      ++i;
    } else if (c == ' ') {
      at_start = false;
      ++i;
    } else {
      const char32_t cp = utf8::next_code_point(text, i);
      const bool white = utf8::is_white_space(cp);
      if (after_close && !white) well = false;
      if (!white) content = true;
      at_start = false;
    }
  }
  return {found, well && !in_quotes};
}

std::expected<Table, std::string> table_from_bytes(std::span<const std::uint8_t> bytes, std::string_view name,
                                                   std::optional<Delimiter> delimiter) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Checked over the whole text before any parsing, so the header scan can step by code points.
  if (!utf8::valid(text)) return std::unexpected(std::string(name) + " is not UTF-8");
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const Delimiter used = delimiter ? *delimiter : choose_delimiter(text, name);
  auto rows = DelimitedReader(text, delimiter_char(used)).read();
  if (!rows) return std::unexpected(std::move(rows.error()));
  auto table = table_from_raw(std::move(*rows));
  // table_from_raw doesn't know the delimiter and leaves the default, so it is set here.
  if (table) table->delimiter = used;
  return table;
}

std::expected<DataField, std::string> classify_header(std::string_view cell) {
  std::string_view name = utf8::trim_white_space(cell);
  // One leading apostrophe is dropped before the kind mark is read: '@photo becomes an image field
  // named photo. Only one mark is taken, so @@a is an image field named @a.
  if (name.starts_with('\'')) name = utf8::trim_white_space(name.substr(1));
  DataFieldKind kind = DataFieldKind::text;
  if (name.starts_with('@') || name.starts_with('#')) {
    kind = name.front() == '@' ? DataFieldKind::image : DataFieldKind::qr;
    name = utf8::trim_white_space(name.substr(1));
  }
  if (name.empty()) return std::unexpected(std::string("a field name is empty"));
  return DataField{std::string(name), kind};
}

// The first row is the header even if blank, in which case its empty names refuse the source.
std::expected<Table, std::string> table_from_raw(std::vector<RawRow> rows) {
  if (rows.empty()) return std::unexpected(std::string("the file has no header"));
  const std::vector<std::string>& header = rows.front().cells;
  if (header.size() > kMaxFields) return std::unexpected(too_many_columns(header.size()));
  if (header.empty()) return std::unexpected(std::string("a field name is empty"));
  Table table;
  auto fields = header_fields(header);
  if (!fields) return std::unexpected(std::move(fields.error()));
  table.fields = std::move(*fields);
  const std::size_t width = table.fields.size();
  for (std::size_t r = 1; r < rows.size(); ++r) {
    RawRow& row = rows[r];
    // The delimited reader has already dropped blank records, but rows from a grid arrive
    // unfiltered.
    if (row.cells.empty() || all_blank(row.cells)) continue;
    if (row.cells.size() > width) {
      table.warnings.push_back("Row " + std::to_string(row.line) + " has cells past the header. Those cells were ignored.");
    }
    // Cuts a long row and pads a short one with empty strings: with 3 fields, 2 cells gain an
    // empty third.
    row.cells.resize(width);
    if (table.rows.size() == kMaxRecords) return std::unexpected(too_many_rows());
    table.rows.push_back(std::move(row.cells));
  }
  return table;
}

std::expected<Table, std::string> table_from_grid(std::vector<std::vector<std::string>> grid, Delimiter delimiter) {
  // The extra one is the header. Blank rows count towards this limit, unlike the one in
  // table_from_raw.
  if (grid.size() > kMaxRecords + 1) return std::unexpected(too_many_rows());
  std::vector<RawRow> rows;
  rows.reserve(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) rows.push_back(RawRow{std::move(grid[i]), i + 1});
  auto table = table_from_raw(std::move(rows));
  if (table) table->delimiter = delimiter;
  return table;
}

std::expected<Table, std::string> table_from_objects(std::span<const json::Value> rows) {
  if (rows.empty()) return std::unexpected(std::string("no records"));
  if (rows.size() > kMaxRecords) return std::unexpected(too_many_rows());
  const json::Object* first = rows.front().if_object();
  if (!first) return std::unexpected(std::string("each row must be an object"));
  if (first->size() > kMaxFields) return std::unexpected(too_many_columns(first->size()));
  if (first->empty()) return std::unexpected(std::string("a field name is empty"));
  std::vector<std::string> keys;
  keys.reserve(first->size());
  // Keys are kept as written, kind mark included, because the rows are looked up by them and not
  // by the cleaned field names.
  for (const auto& member : *first) keys.emplace_back(member.key.view());
  Table table;
  auto fields = header_fields(keys);
  if (!fields) return std::unexpected(std::move(fields.error()));
  table.fields = std::move(*fields);
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const json::Object* row = rows[n].if_object();
    if (!row) return std::unexpected(std::string("each row must be an object"));
    std::vector<std::string> cells;
    cells.reserve(keys.size());
    for (const std::string& key : keys) {
      const json::Value* v = row->find(key);
      // A missing key and a null both give an empty cell, so each row keeps one cell per field.
      if (!v || v->is_null()) {
        cells.emplace_back();
      } else if (const auto s = v->as_string()) {
        cells.emplace_back(*s);
      } else if (const auto b = v->as_bool()) {
        cells.emplace_back(*b ? "true" : "false");
      } else if (v->is_number()) {
        cells.push_back(number_text(*v));
      } else {
        return std::unexpected(std::string("a cell must be a string, number, bool, or null"));
      }
    }
    for (const auto& member : *row) {
      if (!first->find(member.key.view())) {
        // Rows count from 1 with no header row among them, so the first object is row 1.
        table.warnings.push_back("Row " + std::to_string(n + 1) + " has an extra field " + utf8::quote(member.key.view()) +
                                 ". It was ignored.");
      }
    }
    // Only empty strings make a row blank here; a cell of spaces keeps it. Warnings already noted
    // for a dropped row stay.
    if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); })) continue;
    table.rows.push_back(std::move(cells));
  }
  return table;
}

}  // namespace qv::cmd::datamerge::parse
