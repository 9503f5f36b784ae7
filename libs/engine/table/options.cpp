// "table.options": the options of one table (direction, outer border, spacing, repeated header and
// footer rows, alternating fills) and its number of header and footer rows. The answer is the options
// as they stand after the change, so a dialog can show them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_read.hpp"
#include "doc/attrs/enums.hpp"
#include "doc/tables/table.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"
#include "engine/table/detail/strokes.hpp"
#include "format/table.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;

// The most header or footer rows a table takes from this command.
constexpr std::uint64_t kMostRegionRows = 100;

// A count of a pattern: a JSON integer from 0 up, of which the low 32 bits are kept.
void take_count(const json::Value& pattern, std::string_view key, std::uint32_t& into) {
  if (const std::optional<std::uint64_t> v = id_param(pattern, key)) into = static_cast<std::uint32_t>(*v);
}

// A tint of a pattern: any number, unclamped; one that a 32-bit float cannot hold keeps the default
// as a value of another type does, since it could not be drawn or saved.
void take_tint(const json::Value& pattern, std::string_view key, float& into) {
  const json::Value* v = pattern.find(key);
  const std::optional<double> n = v ? v->as_f64() : std::nullopt;
  if (n && std::abs(*n) <= static_cast<double>(std::numeric_limits<float>::max()))
    into = static_cast<float>(*n);
}

// An alternating fill pattern: none for null; otherwise the table-options defaults (1 in "[Black]" at
// 0.2, then 1 in "[None]" at 1, no skips) with what an object gives laid over them.
std::optional<AltFills> parse_alt(const json::Value& value) {
  if (value.is_null()) return std::nullopt;
  AltFills alt;
  if (!value.if_object()) return alt;
  take_count(value, "first", alt.first);
  take_count(value, "next", alt.next);
  take_count(value, "skipFirst", alt.skip_first);
  take_count(value, "skipLast", alt.skip_last);
  if (std::optional<std::string> c = str_param(value, "firstColor")) alt.first_color = std::move(*c);
  if (std::optional<std::string> c = str_param(value, "nextColor")) alt.next_color = std::move(*c);
  take_tint(value, "firstTint", alt.first_tint);
  take_tint(value, "nextTint", alt.next_tint);
  return alt;
}

// Header rows h at the top and footer rows f at the bottom, rows added at the end while the table has
// fewer than h + f + 1; at least one body row stays.
void set_region_rows(Table& table, std::optional<std::uint64_t> header, std::optional<std::uint64_t> footer) {
  std::size_t h = 0, f = 0;
  while (h < table.rows.size() && table.rows[h].kind == RowKind::header) ++h;
  while (f < table.rows.size() && table.rows[table.rows.size() - 1 - f].kind == RowKind::footer) ++f;
  if (header) h = static_cast<std::size_t>(std::min(*header, kMostRegionRows));
  if (footer) f = static_cast<std::size_t>(std::min(*footer, kMostRegionRows));
  if (table.rows.size() < h + f + 1) table.insert_rows(table.rows.size(), h + f + 1 - table.rows.size());
  const std::size_t n = table.rows.size();
  const std::size_t hc = std::min(h, n - 1);
  const std::size_t fc = std::min(f, n - 1 - hc);
  for (std::size_t r = 0; r < n; ++r) {
    table.rows[r].kind = r < hc ? RowKind::header : r >= n - fc ? RowKind::footer : RowKind::body;
  }
}

}  // namespace

EngineResult<json::Value> options(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.options";
  EngineResult<TableTarget> at = target(session, params, name);
  if (!at) return std::unexpected(std::move(at).error());
  return edit_table(session, *at, name, [&](Table& table, const TableTarget&) -> EngineResult<json::Value> {
    TableOptions& o = table.options;
    if (params.if_object()) {
      if (const json::Value* v = params.find("direction")) {
        const json::Result<attrs::TextDirection> direction = json::read<attrs::TextDirection>(*v);
        if (!direction) return std::unexpected(bad(name, direction.error().message));
        o.direction = *direction;
      }
      if (const json::Value* v = params.find("border")) {
        o.border = detail::parse_stroke(*v, o.border);
        o.borders = {};
      }
      for (const auto& [key, into] :
           {std::pair{"spaceBefore", &o.space_before}, std::pair{"spaceAfter", &o.space_after}}) {
        if (const json::Value* v = params.find(key)) {
          if (const std::optional<double> n = v->as_f64()) *into = *n;
        }
      }
      if (const std::optional<bool> b = bool_param(params, "repeatHeader")) o.repeat_header = *b;
      if (const std::optional<bool> b = bool_param(params, "repeatFooter")) o.repeat_footer = *b;
      if (const json::Value* v = params.find("altRows")) o.alt_rows = parse_alt(*v);
      if (const json::Value* v = params.find("altCols")) o.alt_cols = parse_alt(*v);
      const std::optional<std::uint64_t> header = id_param(params, "headerRows");
      const std::optional<std::uint64_t> footer = id_param(params, "footerRows");
      if (header || footer) set_region_rows(table, header, footer);
    }
    json::Object out;
    out.insert_or_assign("options", json::to_value(table.options));
    return json::Value(std::move(out));
  });
}

}  // namespace qv::cmd::table
