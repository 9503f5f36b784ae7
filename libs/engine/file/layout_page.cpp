// Placing one page of another layout document: its visible items, copied under fresh ids with the
// styles they need, then grouped by "object.group" when there is more than one. The copy is one edit
// and the grouping a nested command, so "file.place" leaves one undo step for both.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/file/bytes.hpp"
#include "engine/file/place.hpp"
#include "engine/interchange/interchange.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace qv::cmd::file {
namespace {

constexpr std::string_view kLayoutCommand = "file.place";

bool ends_with_lower(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The source document: an IDML package through the IDML reader, a native file through the native
// reader. A file named .idml that is in fact a native container is read as one.
EngineResult<Document> read_layout(const Session& session, std::span<const std::uint8_t> bytes, std::string_view name,
                                   const PlaceRoads& roads) {
  EngineResult<Document> native = from_bytes(bytes);
  if (native || !ends_with_lower(name, ".idml")) return native;
  if (!roads.import_idml) {
    // The program's IDML reader; its linked files follow the file rule of opening a package.
    EngineResult<const interchange::IdmlBackend*> backend = interchange::backend(session, kLayoutCommand);
    if (!backend) return std::unexpected(backend.error());
    EngineResult<interchange::IdmlImport> imported = interchange::import_report(**backend, bytes, std::nullopt);
    if (!imported) return std::unexpected(bad(kLayoutCommand, imported.error().text));
    return std::move(imported->document);
  }
  std::expected<Document, std::string> idml = roads.import_idml(bytes);
  if (!idml) return std::unexpected(bad(kLayoutCommand, std::move(idml).error()));
  return std::move(*idml);
}

std::optional<Point> both_numbers(const json::Value& params) {
  const json::Value* x = params.find("x");
  const json::Value* y = params.find("y");
  if (!x || !y || !x->is_number() || !y->is_number()) return std::nullopt;
  return Point{*x->as_f64(), *y->as_f64()};
}

}  // namespace

EngineResult<json::Value> place_layout_page(Session& session, const json::Value& params,
                                            std::span<const std::uint8_t> bytes, std::string_view name,
                                            const PlaceRoads& roads) {
  EngineResult<Document> read = read_layout(session, bytes, name, roads);
  if (!read) return std::unexpected(read.error());
  const Document& src = *read;

  const std::uint64_t total = qv::page_count(src);
  const std::uint64_t n = id_param(params, "layoutPage").value_or(1);
  if (n - 1 >= total) return std::unexpected(bad(kLayoutCommand, "the document has " + std::to_string(total) + " page(s)"));

  // The spread holding page n − 1 and the page's index in it.
  std::uint64_t before = 0;
  const Spread* spread = nullptr;
  std::size_t page = 0;
  for (const Shared<Spread>& s : src.spreads) {
    const std::uint64_t count = s ? s->pages.size() : 0;
    if (n - 1 < before + count) {
      spread = s.get();
      page = static_cast<std::size_t>(n - 1 - before);
      break;
    }
    before += count;
  }
  const double page_x = spread->pages[page].x;

  std::vector<ItemId> ids;
  for (const Shared<Item>& item : spread->items) {
    if (item->hidden) continue;
    const Rect b = item->bounds();
    if (spread->page_at_x((b.x0 + b.x1) / 2) == page) ids.push_back(item->id);
  }
  if (ids.empty()) return std::unexpected(bad(kLayoutCommand, "page " + std::to_string(n) + " has no objects"));

  const EngineResult<SpreadRef> dest = spread_param(params, kLayoutCommand);
  if (!dest) return std::unexpected(dest.error());
  Vec2 offset{-page_x, 0};
  if (const std::optional<Point> at = both_numbers(params)) offset = Vec2{at->x - page_x, at->y};
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) {
    return std::unexpected(bad(kLayoutCommand, "`x` and `y` put the page out of range"));
  }

  EngineResult<std::vector<ItemId>> made =
      session.edit([&](Document& doc, Selection& selection) -> EngineResult<std::vector<ItemId>> {
        carry_styles(doc, src);
        EngineResult<std::vector<ItemId>> copies = object::duplicate_from(doc, src, ids, *dest, offset);
        if (!copies) return copies;
        selection = Selection{};
        selection.items = *copies;
        return copies;
      });
  if (!made) return std::unexpected(made.error());

  json::Object out;
  out.insert_or_assign("items", json::Value(static_cast<std::uint64_t>(made->size())));
  if (made->size() == 1) {
    out.insert_or_assign("id", json::Value(made->front().value));
    return json::Value(std::move(out));
  }
  json::Array group_ids;
  for (const ItemId id : *made) group_ids.push_back(json::Value(id.value));
  json::Object group_params;
  group_params.insert_or_assign("ids", json::Value(std::move(group_ids)));
  EngineResult<json::Value> grouped = session.execute("object.group", json::Value(std::move(group_params)));
  if (!grouped) return std::unexpected(grouped.error());
  const json::Value* id = grouped->find("id");
  out.insert_or_assign("id", id ? *id : json::Value());
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::file
