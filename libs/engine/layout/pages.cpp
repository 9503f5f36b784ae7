// The page and spread commands. The page edits themselves are the document model's (insert_pages,
// delete_pages, move_page, page_to_spread, repaginate); these read the arguments, call them inside one
// edit, copy what a duplicated spread needs and shape the results.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/layout/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::layout {
namespace {

using qv::detail::page_at;

json::Value object_of(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object o;
  for (const auto& [key, value] : members) o.insert_or_assign(std::string(key), value);
  return json::Value(std::move(o));
}

json::Value number(std::size_t n) { return json::Value(static_cast<std::uint64_t>(n)); }

bool flag(const json::Value& params, std::string_view key, bool otherwise) {
  const json::Value* v = params.find(key);
  return v && v->as_bool() ? *v->as_bool() : otherwise;
}

// The non-negative integers of the array under `key`, in order; anything else gives nothing.
std::vector<std::size_t> index_list(const json::Value& params, std::string_view key) {
  std::vector<std::size_t> out;
  const json::Value* v = params.find(key);
  if (!v || !v->if_array()) return out;
  for (const json::Value& e : *v->if_array()) {
    if (const auto n = e.as_u64()) out.push_back(static_cast<std::size_t>(*n));
  }
  return out;
}

// The pages of the spreads before document spread `spread`.
std::size_t pages_before(const Document& doc, std::size_t spread) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < spread && i < doc.spreads.size(); ++i) n += doc.spreads[i]->pages.size();
  return n;
}

// Document page `index` as its spread's index and its place in that spread; none past the last page.
std::optional<std::pair<std::size_t, std::size_t>> page_place(const Document& doc, std::size_t index) {
  const std::optional<qv::detail::PageAt> at = page_at(doc, index);
  if (!at) return std::nullopt;
  return std::pair{at->spread, static_cast<std::size_t>(at->page - doc.spreads[at->spread]->pages.data())};
}

// Lays the spread's pages out again after their widths changed; each top-level item moves with the
// page it lay on.
void relayout(Spread& s) {
  std::vector<double> was;
  was.reserve(s.pages.size());
  for (const Page& p : s.pages) was.push_back(p.x);
  std::vector<std::optional<std::size_t>> on;
  on.reserve(s.items.size());
  for (const Shared<Item>& it : s.items) on.push_back(it ? s.page_of(*it) : std::nullopt);
  layout_pages(s.pages);
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    if (!on[i]) continue;
    const double dx = s.pages[*on[i]].x - was[*on[i]];
    if (dx != 0 && std::isfinite(dx)) make_mut(s.items[i]).xf.e += dx;
  }
}

// The selection after pages went: items, anchors and the key object that no longer exist are
// dropped, and so are a text or cell selection whose story went. The Page tool's page follows its
// page, and goes when its page did. `gone` lists the deleted page indexes, sorted, each once.
void prune_selection(const Document& doc, Selection& sel, const std::vector<std::size_t>& gone) {
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(sel.items);
  std::vector<ItemId> items;
  for (std::size_t k = 0; k < sel.items.size(); ++k) {
    if (found[k]) items.push_back(sel.items[k]);
  }
  sel.items = std::move(items);
  std::erase_if(sel.anchors, [&](const SelectedAnchor& a) { return !doc.item(a.item); });
  if (sel.key && !doc.item(*sel.key)) sel.key.reset();
  if (sel.text && !doc.story(sel.text->story)) sel.text.reset();
  if (sel.cells && !doc.story(sel.cells->story)) sel.cells.reset();
  if (sel.page) {
    const auto at = std::lower_bound(gone.begin(), gone.end(), *sel.page);
    if (at != gone.end() && *at == *sel.page) {
      sel.page.reset();
    } else {
      *sel.page -= static_cast<std::uint64_t>(at - gone.begin());
      if (*sel.page >= page_count(doc)) sel.page.reset();
    }
  }
}

}  // namespace

EngineResult<json::Value> pages_insert(Session& session, const json::Value& params) {
  std::uint64_t count = id_param(params, "count").value_or(1);
  count = std::clamp<std::uint64_t>(count, 1, kMaxInsertPages);
  const std::optional<std::uint64_t> after_arg = id_param(params, "after");
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& before = *d->document;
  const std::size_t total = page_count(before);
  std::optional<std::size_t> after;
  if (after_arg) {
    after = static_cast<std::size_t>(*after_arg);
  } else if (total > 0) {
    after = total - 1;
  }
  std::optional<SpreadId> parent;
  const ParentRef ref = parent_ref(before.parents, params.find("parent"));
  if (ref.kind == ParentRef::Kind::parent) {
    parent = ref.id;
  } else if (ref.kind == ParentRef::Kind::not_given && !before.parents.empty() && before.parents.front()) {
    parent = before.parents.front()->id;
  }
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const auto made = doc.insert_pages(after, static_cast<std::size_t>(count), parent);
    if (!made) return std::unexpected(EngineError::from(made.error()));
    return object_of({{"pages", number(made->size())}, {"total", number(page_count(doc))}});
  });
}

EngineResult<json::Value> pages_delete(Session& session, const json::Value& params) {
  const std::vector<std::size_t> pages = index_list(params, "pages");
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    const std::size_t total = page_count(doc);
    std::vector<std::size_t> gone;
    for (const std::size_t p : pages) {
      if (p < total) gone.push_back(p);
    }
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    if (auto deleted = doc.delete_pages(pages); !deleted) return std::unexpected(EngineError::from(deleted.error()));
    prune_selection(doc, sel, gone);
    return json::Value();
  });
}

EngineResult<json::Value> pages_move(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> from = id_param(params, "from");
  if (!from) return std::unexpected(bad("layout.pages.move", "missing from"));
  const std::optional<std::uint64_t> to = id_param(params, "to");
  if (!to) return std::unexpected(bad("layout.pages.move", "missing to"));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (auto moved = doc.move_page(static_cast<std::size_t>(*from), static_cast<std::size_t>(*to)); !moved) {
      return std::unexpected(EngineError::from(moved.error()));
    }
    return json::Value();
  });
}

EngineResult<json::Value> duplicate_spread(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "layout.pages.duplicateSpread";
  const std::uint64_t spread = id_param(params, "spread").value_or(0);
  const bool at_end = flag(params, "atEnd", false);
  const std::optional<std::uint64_t> to = id_param(params, "to");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (spread >= doc.spreads.size()) return std::unexpected(bad(kName, "no such spread"));
    const Shared<Spread> source = doc.spreads[static_cast<std::size_t>(spread)];
    const std::size_t total = page_count(doc);
    if (to && *to > total) return std::unexpected(bad(kName, "no such page"));

    // 1. The copy's pages, after the source spread or at the end: the pages at p .. p + n - 1.
    const std::size_t n = source->pages.size();
    const std::size_t first_source = pages_before(doc, static_cast<std::size_t>(spread));
    const std::size_t p = at_end ? total : first_source + n;
    const std::optional<SpreadId> parent = n > 0 ? source->pages.front().parent : std::nullopt;
    if (auto made = doc.insert_pages(p == 0 ? std::nullopt : std::optional<std::size_t>(p - 1), n, parent); !made) {
      return std::unexpected(EngineError::from(made.error()));
    }

    // 2. Each takes its source page's size, margins, columns and liquid rule; the spreads they stand
    // in are laid out again, their items following their pages.
    for (std::size_t k = 0; k < n; ++k) {
      const auto at = page_place(doc, p + k);
      if (!at) break;
      const Page& from = source->pages[k];
      Spread& s = *doc.spread_mut(SpreadRef::doc(at->first));
      Page& page = s.pages[at->second];
      page.width = from.width;
      page.height = from.height;
      page.margins = from.margins;
      page.columns = from.columns;
      page.liquid = from.liquid;
      relayout(s);
    }

    // 3. The items, copied from a snapshot, each onto the copy of the page it lies on: regrouping may
    // have put the copy's pages into different spreads, or at other places in a spread, than the
    // source's.
    const std::optional<std::pair<std::size_t, std::size_t>> first_copy = page_place(doc, p);
    if (!first_copy) return std::unexpected(bad(kName, "insert failed"));
    std::vector<ItemId> ids;
    std::vector<std::size_t> item_page;  // the source page each lies on
    for (const Shared<Item>& it : source->items) {
      if (!it) continue;
      ids.push_back(it->id);
      item_page.push_back(std::min(source->page_of(*it).value_or(0), n == 0 ? 0 : n - 1));
    }
    const Document snapshot = doc;
    EngineResult<std::vector<ItemId>> copied =
        object::duplicate_from(doc, snapshot, ids, SpreadRef::doc(first_copy->first), {0, 0});
    if (!copied) return std::unexpected(std::move(copied).error());
    if (n > 0 && copied->size() == ids.size()) {
      // Where copy page k stands against source page k now, and the spread holding it.
      std::vector<std::pair<std::size_t, double>> place(n, {first_copy->first, 0.0});
      for (std::size_t k = 0; k < n; ++k) {
        const std::optional<qv::detail::PageAt> to_page = page_at(doc, p + k);
        const std::optional<qv::detail::PageAt> from_page = page_at(doc, first_source + k);
        if (!to_page || !from_page) continue;
        const double dx = to_page->page->x - from_page->page->x;
        place[k] = {to_page->spread, std::isfinite(dx) ? dx : 0.0};
      }
      // The copies stand last in the first copy page's spread, in the order of `ids`.
      Spread& first = *doc.spread_mut(SpreadRef::doc(first_copy->first));
      const std::size_t tail = first.items.size() - copied->size();
      std::vector<Shared<Item>> copies(first.items.begin() + static_cast<std::ptrdiff_t>(tail), first.items.end());
      first.items.resize(tail);
      for (std::size_t i = 0; i < copies.size(); ++i) {
        const auto [spread_index, dx] = place[item_page[i]];
        if (dx != 0) make_mut(copies[i]).xf.e += dx;
        doc.spread_mut(SpreadRef::doc(spread_index))->items.push_back(std::move(copies[i]));
      }
    }

    // 4. To `to`, keeping their order.
    if (to) {
      const std::size_t t = static_cast<std::size_t>(*to);
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t j = p < t ? n - 1 - k : k;  // last page first when moving towards the end
        if (auto moved = doc.move_page(p + j, t + j); !moved) return std::unexpected(EngineError::from(moved.error()));
      }
    }

    // 5. The guides, once the pages stand where they stay: vertical ones at the same place on the
    // page as on the source page (page moves leave guides where they were in their spread).
    const std::size_t final_first = to ? static_cast<std::size_t>(*to) : p;
    for (std::size_t k = 0; k < n; ++k) {
      const auto at = page_place(doc, final_first + k);
      if (!at) break;
      const Page& from = source->pages[k];
      Spread& s = *doc.spread_mut(SpreadRef::doc(at->first));
      Page& page = s.pages[at->second];
      page.guides = from.guides;
      for (Guide& g : page.guides) {
        if (g.orientation == Orientation::vertical) g.position += page.x - from.x;
      }
    }
    return object_of({{"page", number(to ? static_cast<std::size_t>(*to) : p)}});
  });
}

EngineResult<json::Value> page_to_spread(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "layout.pages.toSpread";
  const std::optional<std::uint64_t> page = id_param(params, "page");
  if (!page || *page == 0) return std::unexpected(bad(kName, "missing page"));
  const std::optional<std::uint64_t> spread = id_param(params, "spread");
  if (!spread) return std::unexpected(bad(kName, "missing spread"));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    auto moved = doc.page_to_spread(static_cast<std::size_t>(*page - 1), static_cast<std::size_t>(*spread));
    if (!moved) return std::unexpected(EngineError::from(moved.error()));
    return object_of({{"spreads", number(doc.spreads.size())}});
  });
}

EngineResult<json::Value> spread_shuffle(Session& session, const json::Value& params) {
  const std::uint64_t spread = id_param(params, "spread").value_or(0);
  const bool allow = flag(params, "allow", true);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (spread >= doc.spreads.size()) return std::unexpected(bad("layout.spreadShuffle", "no such spread"));
    doc.spread_mut(SpreadRef::doc(static_cast<std::size_t>(spread)))->allow_shuffle = allow;
    if (allow) doc.repaginate();
    return json::Value();
  });
}

EngineResult<json::Value> rotate_spread_view(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "layout.rotateSpreadView";
  const std::uint64_t spread = id_param(params, "spread").value_or(0);
  // Any JSON integer that fits 64 signed bits; a number written with a fraction or a point is not one.
  const json::Value* a = params.find("angle");
  const std::int64_t angle = a && a->kind() != json::Kind::floating ? a->as_i64().value_or(90) : 90;
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (spread >= doc.spreads.size()) return std::unexpected(bad(kName, "no such spread"));
    Spread& s = *doc.spread_mut(SpreadRef::doc(static_cast<std::size_t>(spread)));
    if (s.pages.empty()) return std::unexpected(bad(kName, "empty spread"));
    std::uint8_t& rotation = s.pages.front().view_rotation;
    if (angle == 0) {
      rotation = 0;
    } else {
      // Quarter turns rounded down (-45 is -1, 45 is 0), taken modulo 4 before adding so that no
      // angle can overflow.
      std::int64_t turns = angle / 90;
      if (angle % 90 != 0 && angle < 0) --turns;
      const std::int64_t now = (rotation % 4 + turns % 4 + 4) % 4;
      rotation = static_cast<std::uint8_t>(now);
    }
    return object_of({{"rotation", number(std::size_t{rotation} * 90)}});
  });
}

EngineResult<json::Value> select_page(Session& session, const json::Value& params) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  DocState& state = **d;
  const Document& doc = *state.document;
  const std::size_t count = page_count(doc);
  const json::Value* page = params.find("page");
  Selection next = state.selection;
  if (!page || page->is_null()) {
    next.page.reset();
  } else {
    const std::optional<std::uint64_t> number = page->as_u64();
    if (!number || *number < 1 || *number > count) {
      return std::unexpected(bad("layout.selectPage", "`page`: 1–" + std::to_string(count)));
    }
    std::vector<ItemId> ids;
    if (const json::Value* v = params.find("ids"); v && v->if_array()) {
      for (const json::Value& e : *v->if_array()) {
        if (const auto n = e.as_u64()) ids.push_back(ItemId{*n});
      }
    }
    const std::vector<std::optional<ItemLocation>> found = doc.find_each(ids);
    next = Selection{};
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (found[k]) next.items.push_back(ids[k]);
    }
    next.page = *number - 1;
  }
  state.set_selection(std::move(next));
  return object_of({{"page", page && !page->is_null() ? *page : json::Value()}});
}

}  // namespace qv::cmd::layout
