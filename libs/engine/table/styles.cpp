// The cell and table style commands: creating a style (a cell style may take the look of the target
// cell), applying one to the target cells or table, and editing one, which applies it again at once,
// together with every style based on it, to the cells or tables that carry one of those names.
//
// A cell or table carries the name of the style last applied to it, empty for "[None]" and
// "[Basic Table]"; that name is all an edit follows, so cells given their look by hand stay as they
// are. What applying a style does to a cell or table is the table model's (doc/tables/styles.hpp).
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/styles.hpp"
#include "doc/tables/table.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/unique_name.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"
#include "engine/table/detail/strokes.hpp"
#include "format/enums.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;
using detail::find_table;
using styles::CellStyle;
using styles::TableStyle;

// How far a based-on chain is followed: the style itself and 31 ancestors.
constexpr std::size_t kChainLength = 32;

// A name under `key`: a string sets it, any other value present clears it.
void take_name(const json::Value& params, std::string_view key, std::optional<std::string>& into) {
  const json::Value* v = params.find(key);
  if (!v) return;
  if (const std::optional<std::string_view> s = v->as_string()) {
    into = std::string(*s);
  } else {
    into.reset();
  }
}

// The cell style keys of `params` laid over `style`; refused only for a `vj` that names no vertical
// justification, null included.
EngineResult<void> cell_style_fields(CellStyle& style, const json::Value& params, std::string_view name) {
  if (!params.if_object()) return {};
  take_name(params, "basedOn", style.based_on);
  if (std::optional<std::string> fill = str_param(params, "fill")) style.fill = std::move(*fill);
  if (const std::optional<float> t = detail::tint_value(params.find("tint"))) style.fill_tint = *t;
  if (const std::optional<std::array<double, 4>> insets = detail::insets_param(params)) {
    style.insets = *insets;
    style.inset_overrides = {};
  }
  if (const json::Value* v = params.find("vj")) {
    json::Result<VerticalJustification> vj = json::read<VerticalJustification>(*v);
    if (!vj) return std::unexpected(bad(name, "vj: " + vj.error().message));
    style.vj = *vj;
  }
  if (std::optional<CellStroke> stroke = detail::stroke_param(params.find("stroke"))) {
    style.stroke = std::move(*stroke);
    style.strokes = {};
  }
  if (std::optional<std::string> p = str_param(params, "paragraphStyle"))
    style.paragraph_style = std::move(*p);
  return {};
}

// A count of a style's row pattern: a JSON integer from 0 up, its low 32 bits.
std::uint32_t count_or(const json::Value& pattern, std::string_view key, std::uint32_t otherwise) {
  const std::optional<std::uint64_t> v = id_param(pattern, key);
  return v ? static_cast<std::uint32_t>(*v) : otherwise;
}

float tint_or(const json::Value& pattern, std::string_view key) {
  return detail::tint_value(pattern.find(key)).value_or(1.0f);
}

// The table style keys of `params` laid over `style`. A row pattern given as an object replaces the
// style's whole: unlike "table.options", both colours default to "[None]" and tints are clamped.
void table_style_fields(TableStyle& style, const json::Value& params) {
  if (!params.if_object()) return;
  take_name(params, "basedOn", style.based_on);
  take_name(params, "header", style.header);
  take_name(params, "body", style.body);
  take_name(params, "footer", style.footer);
  take_name(params, "leftColumn", style.left_column);
  take_name(params, "rightColumn", style.right_column);
  if (std::optional<CellStroke> border = detail::stroke_param(params.find("border"))) {
    style.border = std::move(*border);
    style.borders = {};
  }
  if (const json::Value* alt = params.find("altRows"); alt && alt->if_object()) {
    AltFills fills;
    fills.first = count_or(*alt, "first", 1);
    fills.next = count_or(*alt, "next", 1);
    fills.skip_first = count_or(*alt, "skipFirst", 0);
    fills.skip_last = count_or(*alt, "skipLast", 0);
    fills.first_color = str_param(*alt, "firstColor").value_or("[None]");
    fills.next_color = str_param(*alt, "nextColor").value_or("[None]");
    fills.first_tint = tint_or(*alt, "firstTint");
    fills.next_tint = tint_or(*alt, "nextTint");
    style.alt_rows = std::move(fills);
  }
  for (const auto& [key, into] :
       {std::pair{"spaceBefore", &style.space_before}, std::pair{"spaceAfter", &style.space_after}}) {
    if (const json::Value* v = params.find(key)) {
      if (const std::optional<double> n = v->as_f64()) *into = *n;
    }
  }
}

// The first style of `list` named `name`, byte for byte; null when none is.
template <typename List>
auto* named(List& list, std::string_view name) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.name == name; });
  return it == list.end() ? nullptr : &*it;
}

// The style name every apply and edit command needs.
EngineResult<std::string> name_param(const json::Value& params, std::string_view command) {
  std::optional<std::string> n = str_param(params, "name");
  if (!n) return std::unexpected(bad(command, "missing name"));
  return std::move(*n);
}

// `style` appended, under `wanted` made unique, to the list `pick` gives of the working copy's styles;
// {name} as stored.
template <typename Style, typename Pick>
EngineResult<json::Value> add_style(Session& session, Style style, const std::string& wanted, Pick pick) {
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::vector<Style>& list = pick(doc.styles_mut());
    style.name = style::unique_name(list, wanted);
    list.push_back(style);
    json::Object out;
    out.insert_or_assign("name", json::Value(style.name));
    return json::Value(std::move(out));
  });
}

// The names, in list order, of the styles whose based-on chain reaches `edited` within kChainLength
// names, the edited style itself among them. A chain that names a missing style or comes round to
// itself ends there.
template <typename Style>
std::vector<std::string> dependent_styles(std::string_view edited, std::span<const Style> list) {
  std::vector<std::string> out;
  for (const Style& style : list) {
    const Style* at = &style;
    for (std::size_t looked = 0; at && looked < kChainLength; ++looked) {
      if (at->name == edited) {
        out.push_back(style.name);
        break;
      }
      at = at->based_on ? named(list, *at->based_on) : nullptr;
    }
  }
  return out;
}

// Which of `names` a recorded style name is: the index of the first equal one.
std::optional<std::size_t> index_in(const std::vector<std::string>& names, std::string_view recorded) {
  if (recorded.empty()) return std::nullopt;
  const auto it = std::find(names.begin(), names.end(), recorded);
  return it == names.end() ? std::nullopt : std::optional<std::size_t>(it - names.begin());
}

// Runs `apply` on every table of the document's top-level stories that `wanted` picks. Only the
// stories and tables picked are taken for writing, so the others stay shared with the undo state.
template <typename Wanted, typename Apply>
void restyle_tables(Document& doc, const Wanted& wanted, const Apply& apply) {
  std::vector<StoryId> ids;
  for (const auto& [id, story] : doc.stories) ids.push_back(id);
  for (const StoryId id : ids) {
    const Story* story = doc.story(id);
    if (!story) continue;
    std::vector<std::uint64_t> keys;
    for (const auto& [key, table] : story->tables) {
      if (table && wanted(*table)) keys.push_back(key);
    }
    if (keys.empty()) continue;
    Story* writable = doc.story_mut(id);
    for (const std::uint64_t key : keys) apply(*writable->table_mut(key));
  }
}

// Applies the cell styles `names` again to every cell of the document's top-level stories' tables that
// carries one of those names.
void reapply_cell_styles(Document& doc, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::vector<CellStyle> resolved;
  resolved.reserve(names.size());
  for (const std::string& n : names) resolved.push_back(styles::resolve_cell_style(doc.styles->cell, n));
  restyle_tables(
      doc,
      [&](const Table& table) {
        return std::any_of(table.cells.begin(), table.cells.end(),
                           [&](const Cell& c) { return index_in(names, c.style).has_value(); });
      },
      [&](Table& table) {
        for (Cell& cell : table.cells) {
          if (const std::optional<std::size_t> k = index_in(names, cell.style)) resolved[*k].apply_to(cell);
        }
      });
}

}  // namespace

EngineResult<json::Value> cell_style_create(Session& session, const json::Value& params) {
  constexpr std::string_view name = "style.cell.create";
  const std::string wanted = str_param(params, "name").value_or("Cell Style 1");
  CellStyle style;
  if (const json::Value* from = params.find("fromSelection"); from && from->as_bool() == true) {
    EngineResult<TableTarget> at = target(session, params, name);
    if (!at) return std::unexpected(std::move(at).error());
    const Table* table = find_table(*session.active_doc()->document, at->story, at->table);
    const std::size_t cols = table ? table->columns.size() : 0;
    const std::size_t slot = static_cast<std::size_t>(at->range.r0) * cols + at->range.c0;
    const std::vector<CellPos> owners = table ? table->owners() : std::vector<CellPos>{};
    if (!table || slot >= owners.size() ||
        owners[slot].row * cols + owners[slot].col >= table->cells.size()) {
      return std::unexpected(bad(name, "no cell"));
    }
    const Cell& cell = table->cells[owners[slot].row * cols + owners[slot].col];
    style.fill = cell.fill;
    style.fill_tint = cell.fill_tint;
    style.insets = cell.insets;
    style.vj = cell.vj;
    style.stroke = cell.strokes[0];
    if (!cell.text->paras.empty()) style.paragraph_style = cell.text->paras[0].style;
  }
  if (EngineResult<void> read = cell_style_fields(style, params, name); !read)
    return std::unexpected(read.error());
  return add_style(
      session, std::move(style), wanted, [](styles::Styles & all) -> auto& { return all.cell; });
}

EngineResult<json::Value> table_style_create(Session& session, const json::Value& params) {
  const std::string wanted = str_param(params, "name").value_or("Table Style 1");
  TableStyle style;
  table_style_fields(style, params);
  return add_style(
      session, std::move(style), wanted, [](styles::Styles & all) -> auto& { return all.table; });
}

EngineResult<json::Value> cell_style_apply(Session& session, const json::Value& params) {
  constexpr std::string_view name = "style.cell.apply";
  const EngineResult<std::string> style_name = name_param(params, name);
  if (!style_name) return std::unexpected(style_name.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::vector<CellStyle>& list = d->document->styles->cell;
  if (!named(list, *style_name)) return std::unexpected(bad(name, "no cell style `" + *style_name + "`"));
  const CellStyle resolved = styles::resolve_cell_style(list, *style_name);
  EngineResult<TableTarget> at = target(session, params, name);
  if (!at) return std::unexpected(std::move(at).error());
  return edit_table(session, *at, name, [&](Table& table, const TableTarget& t) -> EngineResult<json::Value> {
    std::uint64_t count = 0;
    const std::size_t cols = table.columns.size();
    for (const CellPos& p : table.selected_owners(t.range)) {
      if (p.row >= table.rows.size() || p.col >= cols || p.row * cols + p.col >= table.cells.size()) continue;
      resolved.apply_to(table.cells[p.row * cols + p.col]);
      ++count;
    }
    json::Object out;
    out.insert_or_assign("cells", json::Value(count));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> table_style_apply(Session& session, const json::Value& params) {
  constexpr std::string_view name = "style.table.apply";
  const EngineResult<std::string> style_name = name_param(params, name);
  if (!style_name) return std::unexpected(style_name.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const styles::Styles& all = *d->document->styles;
  if (!named(all.table, *style_name))
    return std::unexpected(bad(name, "no table style `" + *style_name + "`"));
  const TableStyle resolved = all.resolve_table_style(*style_name);
  const std::vector<CellStyle> cell_styles = all.cell;
  EngineResult<TableTarget> at = target(session, params, name);
  if (!at) return std::unexpected(std::move(at).error());
  return edit_table(session, *at, name, [&](Table& table, const TableTarget&) -> EngineResult<json::Value> {
    resolved.apply_to(table, cell_styles);
    return json::Value();
  });
}

EngineResult<json::Value> cell_style_edit(Session& session, const json::Value& params) {
  constexpr std::string_view name = "style.cell.edit";
  const EngineResult<std::string> style_name = name_param(params, name);
  if (!style_name) return std::unexpected(style_name.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    CellStyle* style = named(doc.styles_mut().cell, *style_name);
    if (!style) return std::unexpected(bad(name, "no cell style `" + *style_name + "`"));
    if (EngineResult<void> read = cell_style_fields(*style, params, name); !read)
      return std::unexpected(read.error());
    reapply_cell_styles(doc, dependent_styles<CellStyle>(*style_name, doc.styles->cell));
    return json::Value();
  });
}

EngineResult<json::Value> table_style_edit(Session& session, const json::Value& params) {
  constexpr std::string_view name = "style.table.edit";
  const EngineResult<std::string> style_name = name_param(params, name);
  if (!style_name) return std::unexpected(style_name.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    TableStyle* style = named(doc.styles_mut().table, *style_name);
    if (!style) return std::unexpected(bad(name, "no table style `" + *style_name + "`"));
    table_style_fields(*style, params);
    const styles::Styles& all = *doc.styles;
    const std::vector<std::string> names = dependent_styles<TableStyle>(*style_name, all.table);
    std::vector<TableStyle> resolved;
    resolved.reserve(names.size());
    for (const std::string& n : names) resolved.push_back(all.resolve_table_style(n));
    const std::vector<CellStyle> cell_styles = all.cell;
    restyle_tables(
        doc, [&](const Table& table) { return index_in(names, table.style).has_value(); },
        [&](Table& table) { resolved[*index_in(names, table.style)].apply_to(table, cell_styles); });
    return json::Value();
  });
}

}  // namespace qv::cmd::table
