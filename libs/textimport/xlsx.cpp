// Both readings walk the worksheet's cells into entries first, then shape them: a grid for the
// table, rows under a header for the records.
#include "textimport/xlsx.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "base/utf8.hpp"
#include "textimport/detail/story_builder.hpp"

namespace qv::textimport::xlsx {
namespace {

// first_sheet_path falls back to this name when the workbook's own links lead nowhere;
// sheet_target reports an error instead.
constexpr std::string_view kDefaultSheet = "xl/worksheets/sheet1.xml";

// One cell with its position from 0 and its text already resolved by value. The position comes
// straight from the file and may be close to 2^64, so nothing may be sized from it before it is
// clipped.
struct Entry {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::string text;
};

// A merged range of the sheet: its first and last rows and columns, from 0.
struct Merge {
  // Both ends are inclusive, and read_sheet sorts the corners so that r0 <= r1 and c0 <= c1.
  std::uint64_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
};

struct Sheet {
  std::vector<Entry> entries;
  std::vector<Merge> merges;  // in the file's order; ranges whose references cannot be read are left out
  bool has_data = false;  // a sheetData element
  bool any_cell = false;  // a c element, whatever it holds
};

ImportError unreadable(std::string m) { return ImportError::unreadable(std::move(m)); }

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// An unsigned decimal number: an optional "+" and digits, nothing else.
std::optional<std::uint64_t> read_index(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  // The first character must be a digit once a single "+" is gone, so "", "++1" and "-1" are all
  // refused.
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Both checks are needed: "12a" parses but stops early, while 18446744073709551616 reaches the
  // end and reports an overflow.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A number as spreadsheets store one: an optional sign, then digits with a fraction and an exponent,
// or inf, infinity or nan in any case. Values past the double range are infinite or zero.
std::optional<double> read_double(std::string_view s) {
  // The sign is taken off by hand because from_chars accepts a leading "-" but not a "+".
  bool negative = false;
  if (s.starts_with('+') || s.starts_with('-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // With one sign removed, from_chars would still accept another "-", so "--5" has to be stopped
  // here. The parenthesis test keeps out the "nan(...)" spelling, which from_chars also reads.
  if (s.empty() || s.front() == '+' || s.front() == '-' || s.find('(') != std::string_view::npos) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Tested before the error code, so trailing text is refused even when the number in front of it
  // is out of range.
  if (end != s.data() + s.size()) return std::nullopt;
  // from_chars leaves v untouched when the value is out of range, so the sign of the exponent
  // picks the result: "1e-400" becomes 0 and "1e400" becomes infinity.
  if (ec == std::errc::result_out_of_range) {
    const std::size_t e = s.find_first_of("eE");
    v = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-' ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

std::string number_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Below 1e15 the cast to a 64-bit integer cannot overflow and each whole value is exact.
  // Negative zero also leaves here, as "0".
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) return std::to_string(static_cast<std::int64_t>(x));
  // Ten decimals at most. From 1e15 on a double holds no such digits, and scaling could overflow.
  const double r = std::fabs(x) < 1e15 ? std::round(x * 1e10) / 1e10 : x;
  // Whole values have already returned, so a zero here is a tiny number that rounding removed:
  // 3e-11 gives "0" and -3e-11 gives "-0".
  if (r == 0) return x < 0 ? "-0" : "0";
  // The shortest digits that read back, written out in plain decimals.
  char buf[32];
  // The shortest form of a positive double needs at most 17 digits, a point and an exponent such
  // as "e-308", which the 32 bytes hold, so the result needs no error check.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(r), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string digits(sci.substr(0, e));
  std::erase(digits, '.');
  int exponent = 0;
  // to_chars writes the exponent with its sign, as in "e+03". from_chars refuses the "+", so it is
  // stepped over, while a "-" is left in place to be read.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
  std::string out = r < 0 ? "-" : "";
  // The point is placed by counting digits. 1234.5 arrives as "1.2345e+03": digits "12345", whole
  // 4, text "1234.5". 0.05 arrives as "5e-02": whole is -1, so one zero goes between "0." and "5".
  const int whole = exponent + 1;  // digits before the point
  if (whole <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-whole), '0');
    out += digits;
  } else if (static_cast<std::size_t>(whole) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(whole) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(whole));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(whole));
  }
  return out;
}

// A missing child reads as empty text, so value cannot tell a cell without a v element from one
// whose v is empty.
std::string first_text(const docx::El& cell, std::string_view child) {
  const auto v = cell.child(child);
  return v ? v->text() : std::string();
}

// There are two layers of result: the outer error is a part that could not be read, the empty
// optional a part the archive does not have. Callers decide whether absence matters; shared
// strings may be absent, the worksheet may not.
std::expected<std::optional<docx::Xml>, ImportError> parsed(zip::Archive& archive, std::string_view name) {
  return docx::parsed_part(archive, name);
}

// The worksheet `path` and the shared strings, walked into entries; `keep_empty` keeps cells without
// text.
std::expected<Sheet, ImportError> read_sheet(zip::Archive& archive, const std::string& path, bool keep_empty) {
  auto sheet_xml = parsed(archive, path);
  if (!sheet_xml) return std::unexpected(std::move(sheet_xml.error()));
  if (!*sheet_xml) return std::unexpected(unreadable("no " + path + " (not an Excel workbook)"));
  std::vector<std::string> shared;
  {
    auto strings = parsed(archive, "xl/sharedStrings.xml");
    if (!strings) return std::unexpected(std::move(strings.error()));
    if (*strings) {
      for (const docx::El& si : (*strings)->root().els()) {
        // Cells name shared strings by position, so an si with empty text must still be pushed;
        // dropping it would shift every later index.
        if (si.name() == "si") shared.push_back(si.text());
      }
    }
  }
  Sheet out;
  if (const auto merges = (*sheet_xml)->root().child("mergeCells")) {
    for (const docx::El& m : merges->els()) {
      const auto ref = m.name() == "mergeCell" ? m.attr("ref") : std::nullopt;
      if (!ref) continue;
      const std::size_t colon = ref->find(':');
      // A reference without a colon names a single cell, which leaves nothing to merge.
      if (colon == std::string_view::npos) continue;
      const auto a = cell_ref(ref->substr(0, colon));
      const auto b = cell_ref(ref->substr(colon + 1));
      if (!a || !b) continue;
      // The two corners may come in any order: "C3:A1" gives rows 0 to 2 and columns 0 to 2, the
      // same as "A1:C3".
      out.merges.push_back(Merge{std::min(a->first, b->first), std::min(a->second, b->second),
                                 std::max(a->first, b->first), std::max(a->second, b->second)});
    }
  }
  const auto data = (*sheet_xml)->root().child("sheetData");
  // Not an error at this level: import turns the empty result into a warning, records into an
  // error.
  if (!data) return out;
  out.has_data = true;
  // One budget for the whole sheet. Shared strings are copied into each cell that shows them, so a
  // small file could otherwise expand without bound.
  std::size_t text_left = kMaxText;
  std::uint64_t row_no = 0;
  for (const docx::El& row : data->els()) {
    if (row.name() != "row") continue;
    std::uint64_t cell_no = 0;
    for (const docx::El& c : row.els()) {
      if (c.name() != "c") continue;
      // Set before an empty cell can be dropped, so a sheet of blank cells still counts as having
      // cells.
      out.any_cell = true;
      // The counted position is only a starting value; a readable r attribute replaces both row
      // and column below, and an unreadable one leaves the count in place.
      Entry e{row_no, cell_no, value(c, shared)};
      ++cell_no;
      if (const auto r = c.attr("r")) {
        if (const auto at = cell_ref(*r)) std::tie(e.row, e.column) = *at;
      }
      // import drops empty cells so that formatted but blank ones do not widen the used area.
      // records keeps them because a blank header cell still counts towards the header's width.
      if (e.text.empty() && !keep_empty) continue;
      // Comparing with what is left, rather than adding to a total, means the sum cannot overflow
      // and the subtraction below cannot wrap.
      if (e.text.size() > text_left) {
        return std::unexpected(unreadable("the sheet's cells hold more than " + std::to_string(kMaxText >> 20) +
                                          " MiB of text"));
      }
      text_left -= e.text.size();
      out.entries.push_back(std::move(e));
    }
    ++row_no;
  }
  return out;
}

// The part of the first sheet the workbook names, or the default one: any failure to find it falls
// back to the default, though a part that cannot be read is an error.
std::expected<std::string, ImportError> first_sheet_path(zip::Archive& archive) {
  const std::string fallback(kDefaultSheet);
  // The raw part is fetched here and parsed separately further down, so that a read failure can be
  // an error while XML that does not parse falls back to the default.
  auto workbook = docx::part(archive, "xl/workbook.xml");
  if (!workbook) return std::unexpected(std::move(workbook.error()));
  if (!*workbook) return fallback;
  auto rels = docx::part(archive, "xl/_rels/workbook.xml.rels");
  if (!rels) return std::unexpected(std::move(rels.error()));
  if (!*rels) return fallback;
  auto book = docx::parse(std::move(**workbook));
  if (!book) return fallback;
  const auto sheets = book->root().child("sheets");
  const auto sheet = sheets ? sheets->child("sheet") : std::nullopt;
  const auto id = sheet ? sheet->attr("id") : std::nullopt;
  if (!id) return fallback;
  auto links = docx::parse(std::move(**rels));
  if (!links) return fallback;
  for (const docx::El& rel : links->root().els()) {
    // An element without an Id compares unequal and is passed over. The first match decides: if it
    // has no Target, the default is used and later links are not tried.
    if (rel.attr("Id") != *id) continue;
    const auto target = rel.attr("Target");
    return target ? part_path(*target) : fallback;
  }
  return fallback;
}

// The part of the sheet named `wanted` (the first without a name); every failure is an error.
std::expected<std::string, ImportError> sheet_target(zip::Archive& archive, std::optional<std::string_view> wanted) {
  auto book = parsed(archive, "xl/workbook.xml");
  if (!book) return std::unexpected(std::move(book.error()));
  if (!*book) return std::unexpected(unreadable("no xl/workbook.xml (not an Excel workbook)"));
  std::vector<std::pair<std::string, std::string>> sheets;
  if (const auto list = (*book)->root().child("sheets")) {
    for (const docx::El& s : list->els()) {
      const auto name = s.attr("name");
      const auto id = s.attr("id");
      // Elements lacking a name or an id are left out, so "the first sheet" below means the first
      // one that has both.
      if (s.name() == "sheet" && name && id) sheets.emplace_back(*name, *id);
    }
  }
  const std::pair<std::string, std::string>* chosen = nullptr;
  if (wanted) {
    // The comparison is exact, case included; among duplicate names the first in workbook order
    // wins.
    const auto it = std::find_if(sheets.begin(), sheets.end(), [&](const auto& s) { return s.first == *wanted; });
    if (it == sheets.end()) return std::unexpected(unreadable("no worksheet " + in_quotes(*wanted)));
    // This points into sheets, which must not be changed from here on.
    chosen = &*it;
  } else {
    if (sheets.empty()) return std::unexpected(unreadable("the workbook has no sheets"));
    chosen = &sheets.front();
  }
  auto rels = parsed(archive, "xl/_rels/workbook.xml.rels");
  if (!rels) return std::unexpected(std::move(rels.error()));
  if (!*rels) return std::unexpected(unreadable("no workbook relationships"));
  for (const docx::El& rel : (*rels)->root().els()) {
    if (rel.attr("Id") != chosen->second) continue;
    if (const auto target = rel.attr("Target")) return part_path(*target);
    // Only the first relationship with the sheet's id counts; without a target it leads to the
    // error below.
    break;
  }
  return std::unexpected(unreadable("worksheet " + in_quotes(chosen->first) + " has no file"));
}

// Turns the archive's own error into an ImportError, keeping its message.
std::expected<zip::Archive, ImportError> open(std::span<const std::uint8_t> bytes) {
  auto archive = zip::Archive::open(bytes);
  if (!archive) return std::unexpected(unreadable(archive.error().message));
  return std::move(*archive);
}

}  // namespace

// Letters count in base 26 with A as 1 and no zero digit. "AB12" gives 1, then 1 * 26 + 2 = 28, so
// the result is row 11, column 27.
std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_ref(std::string_view text) {
  std::size_t letters = 0;
  std::uint64_t column = 0;
  for (; letters < text.size(); ++letters) {
    const char c = text[letters];
    const bool upper = c >= 'A' && c <= 'Z';
    if (!upper && !(c >= 'a' && c <= 'z')) break;
    const auto v = static_cast<std::uint64_t>((upper ? c - 'A' : c - 'a') + 1);
    // Tests in advance that column * 26 + v still fits in 64 bits.
    if (column > (UINT64_MAX - v) / 26) return std::nullopt;
    column = column * 26 + v;
  }
  const auto row = read_index(text.substr(letters));
  // Without letters the column stays 0. Refusing 0 for both also keeps the subtractions below from
  // wrapping.
  if (!row || *row == 0 || column == 0) return std::nullopt;
  return std::pair{*row - 1, column - 1};
}

// "/xl/worksheets/sheet2.xml" and "worksheets/sheet2.xml" both become "xl/worksheets/sheet2.xml".
std::string part_path(std::string_view target) {
  while (target.starts_with('/')) target.remove_prefix(1);
  if (target.starts_with("xl/")) return std::string(target);
  return "xl/" + std::string(target);
}

std::string value(const docx::El& cell, const std::vector<std::string>& shared) {
  const std::string_view type = cell.attr("t").value_or("");
  // Only "1" is true; any other content, or no v element, reads as FALSE.
  if (type == "b") return utf8::trim_white_space(first_text(cell, "v")) == "1" ? "TRUE" : "FALSE";
  if (type == "s") {
    const auto i = read_index(utf8::trim_white_space(first_text(cell, "v")));
    // An index that cannot be read or lies past the table gives empty text rather than an error.
    return i && *i < shared.size() ? shared[*i] : std::string();
  }
  if (type == "inlineStr") return first_text(cell, "is");
  // Every other type, and a cell without one, is tried as a number: "1.50" becomes "1.5", while
  // "#N/A" stays. The trimming serves only the attempt, so text that is not a number keeps its
  // outer spaces.
  std::string raw = first_text(cell, "v");
  const auto n = read_double(utf8::trim_white_space(raw));
  return n ? number_text(*n) : raw;
}

std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes) {
  auto archive = open(bytes);
  if (!archive) return std::unexpected(std::move(archive.error()));
  const auto path = first_sheet_path(*archive);
  if (!path) return std::unexpected(path.error());
  auto sheet = read_sheet(*archive, *path, false);
  if (!sheet) return std::unexpected(std::move(sheet.error()));

  Imported out;
  std::vector<std::vector<std::string>> grid;
  std::vector<CellRange> merges;
  // A single empty cell stands in for the sheet, so the table still has a cell and grid.front()
  // below is valid. The sheet's merges are not looked at in this case.
  if (sheet->entries.empty()) {
    out.warnings.emplace_back("the worksheet is empty");
    grid = {{""}};
  } else {
    std::uint64_t top = UINT64_MAX, left = UINT64_MAX, bottom = 0, right = 0;
    for (const Entry& e : sheet->entries) {
      top = std::min(top, e.row);
      bottom = std::max(bottom, e.row);
      left = std::min(left, e.column);
      right = std::max(right, e.column);
    }
    // Both spans fit: a difference of two 64-bit values plus one overflows only for the full range.
    const std::uint64_t columns = right - left == UINT64_MAX ? UINT64_MAX : right - left + 1;
    const std::uint64_t rows = bottom - top == UINT64_MAX ? UINT64_MAX : bottom - top + 1;
    const std::size_t kept_columns = static_cast<std::size_t>(std::min<std::uint64_t>(columns, kMaxColumns));
    if (columns > kMaxColumns) out.warnings.push_back("only the first " + std::to_string(kMaxColumns) + " columns were placed");
    // Columns are clipped first and the rows share what is left of the cell budget. At least one
    // entry exists, so the column count is not zero and the division holds.
    const std::size_t row_cap = std::max<std::size_t>(1, kMaxCells / kept_columns);
    const std::size_t kept_rows = static_cast<std::size_t>(std::min<std::uint64_t>(rows, row_cap));
    if (rows > row_cap) out.warnings.push_back("only the first " + std::to_string(row_cap) + " rows were placed");
    // The grid is dense, so it is allocated only after clipping; one cell at A1 and another a
    // billion rows down would otherwise ask for every row between.
    grid.assign(kept_rows, std::vector<std::string>(kept_columns));
    bool markers = false;
    for (Entry& e : sheet->entries) {
      const std::uint64_t r = e.row - top, c = e.column - left;
      if (r >= kept_rows || c >= kept_columns) continue;
      // Runs after the clipping test, so the warning speaks only of text that was placed. The |=
      // calls replace_markers for each such cell, even once markers is true.
      markers |= detail::replace_markers(e.text);
      // When two cells claim the same position, the later one in the file wins.
      grid[r][c] = std::move(e.text);
    }
    if (markers) out.warnings.emplace_back(kMarkerWarning);
    // The merged ranges over the placed cells, cut to them: the grid starts at the first cell that
    // holds text, so a merge may reach past its edges into empty cells.
    for (const Merge& m : sheet->merges) {
      // Drops merges that end above or left of the grid; it also guarantees that m.r1 - top and
      // m.c1 - left below do not wrap.
      if (m.r1 < top || m.c1 < left) continue;
      // An unsigned subtraction that stops at 0. With top at 2, a merge of rows 0 to 4 starts at
      // grid row 0 and ends at 4 - 2 = 2, or at the last kept row if that is smaller.
      const std::uint64_t r0 = m.r0 - std::min(m.r0, top), c0 = m.c0 - std::min(m.c0, left);
      if (r0 >= kept_rows || c0 >= kept_columns) continue;
      const std::uint64_t r1 = std::min<std::uint64_t>(m.r1 - top, kept_rows - 1);
      const std::uint64_t c1 = std::min<std::uint64_t>(m.c1 - left, kept_columns - 1);
      // Cut down to one cell, the merge has nothing left to join.
      if (r0 == r1 && c0 == c1) continue;
      merges.push_back(CellRange{static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(c0),
                                 static_cast<std::uint32_t>(r1), static_cast<std::uint32_t>(c1)});
    }
  }
  const double width = 72.0 * static_cast<double>(grid.front().size());
  detail::StoryBuilder story(false);
  Table table = Table::from_strings(1, grid, ParaFormat{}, CharFormat{}, width);
  // Past the budget of slots looked at, the cells stay apart, each in its own column, and the merges
  // left are named.
  std::size_t merge_work = kMaxMergeWork;
  if (!detail::merge_within(table, merges, merge_work)) out.warnings.emplace_back(kMergesWarning);
  // The table is moved away here, so the merging has to come first.
  story.append_table(std::move(table));
  out.story = std::move(story).finish();
  return out;
}

std::expected<Rows, ImportError> records(std::span<const std::uint8_t> bytes, std::optional<std::string_view> sheet_name) {
  auto archive = open(bytes);
  if (!archive) return std::unexpected(std::move(archive.error()));
  const auto path = sheet_target(*archive, sheet_name);
  if (!path) return std::unexpected(path.error());
  auto sheet = read_sheet(*archive, *path, true);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  // read_sheet kept the empty cells, so any_cell means at least one entry; by_row.begin() below
  // depends on that.
  if (!sheet->has_data || !sheet->any_cell) return std::unexpected(unreadable("the worksheet is empty"));

  // Entries by row, in document order within each.
  std::map<std::uint64_t, std::vector<Entry*>> by_row;
  // The map puts rows in ascending order even if the file does not. It holds pointers into
  // sheet->entries, which must not grow while by_row is in use.
  for (Entry& e : sheet->entries) by_row[e.row].push_back(&e);
  const std::vector<Entry*>& header = by_row.begin()->second;
  std::uint64_t first = UINT64_MAX, last = 0;
  for (const Entry* e : header) {
    first = std::min(first, e->column);
    last = std::max(last, e->column);
  }
  const std::uint64_t span = last - first;
  if (span >= kMaxHeaderColumns) {
    // For the full 64-bit range span + 1 would wrap to 0, so that count is written out as a
    // literal.
    const std::string count = span == UINT64_MAX ? "18446744073709551616" : std::to_string(span + 1);
    return std::unexpected(unreadable("the sheet has " + count + " columns; the limit is " +
                                      std::to_string(kMaxHeaderColumns)));
  }
  const auto columns = static_cast<std::size_t>(span + 1);
  // Rows are counted before any are built, so an oversized sheet fails before a header-wide vector
  // is allocated for each. Rows without text do not count towards the limit.
  std::size_t data_rows = 0;
  for (auto it = std::next(by_row.begin()); it != by_row.end(); ++it) {
    data_rows += std::any_of(it->second.begin(), it->second.end(), [](const Entry* e) { return !e->text.empty(); });
  }
  if (data_rows > kMaxDataRows) {
    return std::unexpected(unreadable("the sheet has " + std::to_string(data_rows) + " data rows; the limit is " +
                                      std::to_string(kMaxDataRows)));
  }
  Rows out;
  out.reserve(data_rows + 1);
  for (auto& [row, entries] : by_row) {
    std::vector<std::string> stored(columns);
    std::vector<std::string> extra;
    for (Entry* e : entries) {
      // With a header in columns B to D, a data row holding "x" in A and "y" in C becomes "", "y",
      // "", "x": values inside the header's range keep their place, the others follow in document
      // order.
      if (e->column >= first && e->column <= last) {
        stored[static_cast<std::size_t>(e->column - first)] = std::move(e->text);
      } else if (!e->text.empty()) {
        extra.push_back(std::move(e->text));
      }
    }
    const bool blank = extra.empty() && std::all_of(stored.begin(), stored.end(), [](const auto& s) { return s.empty(); });
    // out is empty only for the header, which is therefore kept even when all its cells are blank;
    // later blank rows are dropped.
    if (!out.empty() && blank) continue;
    stored.insert(stored.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
    out.push_back(std::move(stored));
  }
  return out;
}

}  // namespace qv::textimport::xlsx
