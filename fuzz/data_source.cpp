// Data sources from any bytes: the first byte picks the delimited-text name (and so the delimiter
// rule) or the inline-rows reader over JSON, the rest is the content. A table read keeps its
// promises: 1 to 200 fields with unique, trimmed, non-empty names, at most 100,000 records, each
// exactly as wide as the header; a refusal is one of the known messages.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "engine/datamerge/table.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(data_source) {
  using namespace qv;
  namespace parse = cmd::datamerge::parse;
  if (data.empty()) return;
  constexpr std::string_view names[] = {"data", "list.csv", "list.TSV", "x.tab", "rows.json"};
  const std::string_view name = names[data[0] % std::size(names)];
  const auto body = data.subspan(1);
  std::expected<parse::Table, std::string> t = std::unexpected(std::string());
  if (name == "rows.json") {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    const auto v = json::parse(text);
    if (!v || !v->if_array()) return;
    const json::Array& a = *v->if_array();
    t = parse::table_from_objects(std::span<const json::Value>(a.data(), a.size()));
  } else {
    const std::optional<Delimiter> given =
        (data[0] & 0x80) ? std::optional<Delimiter>(static_cast<Delimiter>((data[0] >> 5) % 3)) : std::nullopt;
    t = parse::table_from_bytes(body, name, given);
  }
  if (!t) {
    const std::string& m = t.error();
    const bool known = m.ends_with(" is not UTF-8") || m == "the file has no header" ||
                       m.starts_with("the file has ") || m == "a field name is empty" ||
                       m.starts_with("duplicate field name \"") || m == "no records" ||
                       m == "each row must be an object" || m == "a cell must be a string, number, bool, or null";
    if (!known) std::abort();
    return;
  }
  if (t->fields.empty() || t->fields.size() > parse::kMaxFields || t->rows.size() > parse::kMaxRecords) std::abort();
  std::set<std::string> seen;
  for (const DataField& f : t->fields) {
    if (f.name.empty() || utf8::trim_white_space(f.name) != f.name || !seen.insert(f.name).second) std::abort();
  }
  for (const auto& row : t->rows) {
    if (row.size() != t->fields.size()) std::abort();
  }
}
