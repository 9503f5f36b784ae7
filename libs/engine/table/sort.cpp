// "table.sortRows": the body rows of a table ordered by the text of one column, numbers as numbers and
// other text case-folded. Whole rows move with their cells, height, mode and kind; the header rows at
// the top and the footer rows at the bottom stay.
//
// The comparison reads numbers as numbers only against other numbers, so a column mixing numbers and
// words has no consistent order (9 < 10 as numbers, "10" < "9a" < "9" ... as text). std::stable_sort
// may run past its range on such a comparison; the merge sort here only ever takes the smaller head of
// two runs, so it ends with every row exactly once whatever the comparison answers.
#include <algorithm>
#include <charconv>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/tables/table.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// A key read as a decimal number once its commas are gone: [+-] digits [. digits] [(e|E) [+-] digits]
// with a digit on at least one side of the point, or [+-] inf, infinity or nan in any case. Nothing may
// follow. A number past the doubles' range is the infinity or zero of its sign, as IEEE rounding makes
// it.
std::optional<double> number_of(std::string_view key) {
  std::string s;
  s.reserve(key.size());
  for (const char c : key) {
    if (c != ',') s.push_back(c);
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::string_view rest = std::string_view(s).substr(i);
  if (ascii::equals_ignore_case(rest, "inf") || ascii::equals_ignore_case(rest, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ascii::equals_ignore_case(rest, "nan")) {
    return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  }
  const std::size_t int_start = i;
  while (i < s.size() && digit(s[i])) ++i;
  const std::size_t int_digits = i - int_start;
  std::size_t frac_digits = 0;
  std::size_t frac_start = i;
  if (i < s.size() && s[i] == '.') {
    frac_start = ++i;
    while (i < s.size() && digit(s[i])) ++i;
    frac_digits = i - frac_start;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  // The decimal exponent of the first significant digit, for numbers from_chars cannot hold; its
  // terms stay far inside 64 bits, the exponent being saturated at 10^12.
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    const std::size_t exp_start = i;
    while (i < s.size() && digit(s[i])) {
      exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000'000);
      ++i;
    }
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;

  double value = 0;
  const char* first = s.data() + int_start;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value, std::chars_format::general);
  if (ec == std::errc() && end == s.data() + s.size()) return negative ? -value : value;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: too large or too small. Where the first nonzero digit stands tells which.
  std::int64_t lead = 0;
  bool nonzero = false;
  for (std::size_t k = int_start; k < int_start + int_digits && !nonzero; ++k) {
    if (s[k] != '0') {
      nonzero = true;
      lead = static_cast<std::int64_t>(int_start + int_digits - k);
    }
  }
  for (std::size_t k = frac_start; k < frac_start + frac_digits && !nonzero; ++k) {
    if (s[k] != '0') {
      nonzero = true;
      lead = -static_cast<std::int64_t>(k - frac_start);
    }
  }
  const bool huge = nonzero && lead + exponent > 0;
  const double magnitude = huge ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

// Full Unicode lower-case mapping, in UTF-8.
std::string folded(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

struct Key {
  std::optional<double> number;
  std::string text;  // folded
};

// Whether row a's key sorts before row b's.
bool before(const Key& a, const Key& b) {
  if (a.number && b.number) return std::strong_order(*a.number, *b.number) < 0;
  return a.text < b.text;  // std::string compares as unsigned bytes
}

// A stable merge sort of `order` by `less` on `keys`, bottom up. Each merge takes the right head only
// when it sorts strictly before the left head, so equal keys keep their order; it always takes exactly
// one head, so the result is a permutation whatever `less` answers.
void merge_sort(std::vector<std::size_t>& order, const std::vector<Key>& keys, bool descending) {
  const auto less = [&](std::size_t a, std::size_t b) {
    return descending ? before(keys[b], keys[a]) : before(keys[a], keys[b]);
  };
  std::vector<std::size_t> buffer(order.size());
  for (std::size_t width = 1; width < order.size(); width *= 2) {
    for (std::size_t lo = 0; lo < order.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, order.size());
      const std::size_t hi = std::min(lo + 2 * width, order.size());
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = less(order[j], order[i]) ? order[j++] : order[i++];
      while (i < mid) buffer[k++] = order[i++];
      while (j < hi) buffer[k++] = order[j++];
    }
    order.swap(buffer);
  }
}

}  // namespace

EngineResult<json::Value> sort_rows(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.sortRows";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  const std::uint64_t column = id_param(params, "column").value_or(t->range.c0);
  const bool descending = bool_param(params, "descending").value_or(false);
  return edit_table(session, *t, name, [&](Table& table, const TableTarget&) -> EngineResult<json::Value> {
    const std::size_t cols = table.columns.size();
    if (column >= cols) return std::unexpected(bad(name, "no column " + std::to_string(column)));
    if (detail::spans_rows(table)) return std::unexpected(bad(name, "unmerge cells that span rows first"));
    const std::size_t n = table.rows.size();
    std::size_t header = 0;
    while (header < n && table.rows[header].kind == RowKind::header) ++header;
    std::size_t footer = 0;
    while (footer < n - header && table.rows[n - 1 - footer].kind == RowKind::footer) ++footer;
    const std::size_t body = n - header - footer;
    // A table that passes its check has all its cells; a damaged one is refused before anything moves.
    if (table.cells.size() < n * cols) return std::unexpected(bad(name, "the table's cells are incomplete"));

    std::vector<Key> keys(body);
    std::vector<std::size_t> order(body);
    for (std::size_t k = 0; k < body; ++k) {
      order[k] = k;
      const std::size_t slot = (header + k) * cols + column;
      const std::string_view text = utf8::trim_white_space(table.cells[slot].text->text);
      keys[k] = Key{number_of(text), folded(text)};
    }
    merge_sort(order, keys, descending);

    std::vector<Row> rows(table.rows.begin() + static_cast<std::ptrdiff_t>(header),
                          table.rows.begin() + static_cast<std::ptrdiff_t>(header + body));
    std::vector<Cell> cells;
    cells.reserve(body * cols);
    for (std::size_t k = 0; k < body * cols; ++k) cells.push_back(std::move(table.cells[header * cols + k]));
    for (std::size_t k = 0; k < body; ++k) {
      const std::size_t from = order[k];
      table.rows[header + k] = rows[from];
      for (std::size_t c = 0; c < cols; ++c) {
        table.cells[(header + k) * cols + c] = std::move(cells[from * cols + c]);
      }
    }
    json::Object out;
    out.insert_or_assign("sorted", body);
    return json::Value(std::move(out));
  });
}

}  // namespace qv::cmd::table
