// "layout.overrideParentItems", "layout.removeOverrides" and "layout.detachAll".
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/detail/counts.hpp"
#include "engine/object/creation.hpp"
#include "engine/overrides/commands.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace qv::cmd::overrides {
namespace {

// The override copies of a page: top-level items of its spread with `overrides` set whose page is it.
std::vector<ItemId> overriding(const Document& doc, const detail::PageAt& at) {
  std::vector<ItemId> out;
  const Spread& s = *doc.spreads[at.spread];
  for (const Shared<Item>& item : s.items) {
    // The test compares the page's index within its spread, not its document-wide number. Ids are
    // returned rather than references, so callers can remove or change the items while walking the
    // result.
    if (item->overrides && s.page_of(*item) == at.index) out.push_back(item->id);
  }
  return out;
}

json::Value ids_json(const std::vector<ItemId>& ids) {
  json::Array list;
  for (const ItemId id : ids) list.push_back(json::Value(id.value));
  return json::Value(std::move(list));
}

json::Value field(std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign(std::string(key), std::move(value));
  return json::Value(std::move(o));
}

json::Value count_json(std::string_view key, std::size_t n) {
  return field(key, json::Value(static_cast<std::uint64_t>(n)));
}

}  // namespace

// An explicit page wins over the selection. The result is below the page count, and
// `remove_overrides` and `detach_all` rely on that when they dereference `page_at` without a test.
EngineResult<std::size_t> page_param(const Session& session, const json::Value& params, std::string_view command) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  std::size_t page = 0;
  if (const std::optional<std::uint64_t> given = id_param(params, "page")) {
    page = static_cast<std::size_t>(*given);
  } else if (!d->selection.items.empty()) {
    page = doc.page_of_item(d->selection.items.front()).value_or(0);
  }
  // This also covers the fallback to 0, so a document without pages is refused. With three pages,
  // 2 passes and 3 gives "no page 3".
  if (page >= qv::page_count(doc)) {
    return std::unexpected(EngineError::bad_params(std::string(command), "no page " + std::to_string(page)));
  }
  return page;
}

// No value means there is no parent to take from; a pair with an empty list means the parent
// exists but offers nothing for this page. `override_items` reports only the first case as an
// error.
std::optional<std::pair<std::vector<ItemId>, double>> parent_items(const Document& doc, std::size_t page) {
  const std::optional<detail::PageAt> at = detail::page_at(doc, page);
  if (!at) return std::nullopt;
  const Page& p = *at->page;
  if (!p.parent) return std::nullopt;
  const auto parent = std::find_if(doc.parents.begin(), doc.parents.end(),
                                   [&](const Shared<Spread>& s) { return s->id == *p.parent; });
  if (parent == doc.parents.end()) return std::nullopt;
  const Spread& ps = **parent;
  std::pair<std::vector<ItemId>, double> out{{}, 0};
  const std::size_t n = ps.pages.size();
  if (n == 0) return out;
  // With two parent pages a left page gets index 0 and any other page index 1. With three, the
  // choice is 0 or 2, so items on the middle page are not taken. With one page, `n - 1` is 0 for
  // either side.
  const std::size_t pi = n >= 2 && p.side == PageSide::left ? 0 : n - 1;
  // Both x values are positions within their own spreads: a page at x 600 whose parent page is at
  // x 0 gives a shift of 600, while two pages at the same x give 0.
  out.second = p.x - ps.pages[pi].x;
  for (const Shared<Item>& item : ps.items) {
    if (n == 1) {
      out.first.push_back(item->id);
      continue;
    }
    if (ps.page_of(*item) == pi) out.first.push_back(item->id);
  }
  return out;
}

EngineResult<json::Value> override_items(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "layout.overrideParentItems";
  const EngineResult<std::size_t> page = page_param(session, params, kName);
  if (!page) return std::unexpected(page.error());
  // An unset filter means every parent item, while an empty array sets an empty filter that
  // matches none. Entries that are not unsigned integers are dropped.
  std::optional<std::set<ItemId>> filter;
  if (const json::Value* ids = params.find("ids"); ids && ids->if_array()) {
    filter.emplace();
    for (const json::Value& v : *ids->if_array()) {
      if (const std::optional<std::uint64_t> n = v.as_u64()) filter->insert(ItemId{*n});
    }
  }
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    const std::optional<detail::PageAt> at = detail::page_at(doc, *page);
    if (!at) return std::unexpected(EngineError::bad_params(std::string(kName), "no such page"));
    const auto parents = parent_items(doc, *page);
    if (!parents) return std::unexpected(EngineError::bad_params(std::string(kName), "the page has no parent"));
    const std::vector<ItemId>& taken = at->page->overridden;
    std::vector<ItemId> candidates;
    for (const ItemId id : parents->first) {
      if (filter && !filter->contains(id)) continue;
      // Skipping ids already overridden keeps a repeated command from making a second copy of the
      // same parent item.
      if (std::find(taken.begin(), taken.end(), id) != taken.end()) continue;
      candidates.push_back(id);
    }
    // Returning here leaves both the document and the selection as they were.
    if (candidates.empty()) return field("ids", json::Value(json::Array{}));
    // Each copy is read from this unchanged state while `doc` gains the new items.
    const Document snapshot = doc;
    std::vector<ItemId> copies;
    // Duplicating one id per call ties each result to its parent item, so the link set below is
    // certain to name the right one.
    for (const ItemId id : candidates) {
      EngineResult<std::vector<ItemId>> made = object::duplicate_from(doc, snapshot, std::span<const ItemId>(&id, 1),
                                                                       SpreadRef::doc(at->spread), {parents->second, 0});
      if (!made) return std::unexpected(made.error());
      if (made->empty()) continue;
      doc.item_mut(made->front())->overrides = id;
      copies.push_back(made->front());
    }
    // An override is recorded twice: `overrides` on the copy names its parent item, and
    // `overridden` on the page lists the parent items it hides. The list is fetched again for
    // writing, after the copies are made.
    std::vector<ItemId>& list = doc.spread_mut(SpreadRef::doc(at->spread))->pages[at->index].overridden;
    list.insert(list.end(), candidates.begin(), candidates.end());
    sel = Selection{};
    sel.items = copies;
    return field("ids", ids_json(copies));
  });
}

EngineResult<json::Value> remove_overrides(Session& session, const json::Value& params) {
  const EngineResult<std::size_t> page = page_param(session, params, "layout.removeOverrides");
  if (!page) return std::unexpected(page.error());
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    const detail::PageAt at = *detail::page_at(doc, *page);
    const std::vector<ItemId> copies = overriding(doc, at);
    for (const ItemId id : copies) {
      if (auto r = doc.remove_item(id); !r) return std::unexpected(EngineError::from(r.error()));
    }
    // The whole list is emptied, not just the ids of the copies found, so parent items whose
    // copies were detached earlier show again too.
    doc.spread_mut(SpreadRef::doc(at.spread))->pages[at.index].overridden.clear();
    // Removed ids must leave the selection, or it would name items that no longer exist; other
    // selected items stay selected.
    std::erase_if(sel.items, [&](ItemId id) { return std::find(copies.begin(), copies.end(), id) != copies.end(); });
    return count_json("removed", copies.size());
  });
}

EngineResult<json::Value> detach_all(Session& session, const json::Value& params) {
  const EngineResult<std::size_t> page = page_param(session, params, "layout.detachAll");
  if (!page) return std::unexpected(page.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const detail::PageAt at = *detail::page_at(doc, *page);
    const std::vector<ItemId> copies = overriding(doc, at);
    // Only the link on the copy is cut. The page's `overridden` list stays, so the parent items
    // remain hidden behind the detached ones, and `override_items` keeps skipping them until
    // `remove_overrides` clears the list.
    for (const ItemId id : copies) doc.item_mut(id)->overrides.reset();
    return count_json("detached", copies.size());
  });
}

std::vector<CommandSpec> specs() {
  const std::vector<std::string_view> menu{"Layout", "Pages"};
  std::vector<CommandRow> rows{
      {"layout.overrideParentItems", "Override All Parent Page Items", "Cmd+Alt+Shift+L", menu, checks::has_doc, true,
       true,
       "{page (0-based), ids?: parent items (default: all on the page's parent page)} → {ids} the page's editable copies",
       override_items},
      {"layout.removeOverrides", "Remove All Local Overrides", std::nullopt, menu, checks::has_doc, true, true,
       "{page (0-based)} — deletes the page's overridden copies; the parent items show again", remove_overrides},
      {"layout.detachAll", "Detach All Objects from Parent", std::nullopt, menu, checks::has_doc, true, true,
       "{page (0-based)} — the page's overridden copies become ordinary items", detach_all},
  };
  std::vector<CommandSpec> out;
  // Each row is moved from, so `rows` must not be read after this loop.
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::overrides
