// The article commands: short edits of the document's article list on the edit's copy.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/articles/commands.hpp"
#include "engine/command.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/structure.hpp"

namespace qv::cmd::articles {
namespace {

constexpr std::string_view kNew = "article.new";
constexpr std::string_view kAdd = "article.add";
constexpr std::string_view kRemove = "article.remove";
constexpr std::string_view kOptions = "article.options";
constexpr std::string_view kDelete = "article.delete";

using IdSet = std::unordered_set<ItemId>;

std::string no_article(std::string_view name) { return "no article `" + std::string(name) + "`"; }

// The first article of the list with exactly this name, null when none has it.
Article* find(Document& doc, std::string_view name) {
  const auto it =
      std::find_if(doc.articles.begin(), doc.articles.end(), [&](const Article& a) { return a.name == name; });
  return it == doc.articles.end() ? nullptr : &*it;
}

bool taken(const Document& doc, std::string_view name) {
  return std::any_of(doc.articles.begin(), doc.articles.end(), [&](const Article& a) { return a.name == name; });
}

// The non-negative integers of the array under `key`, in order, others dropped; none when the key is
// absent or holds no array.
std::optional<std::vector<ItemId>> id_list(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  const json::Array* a = v ? v->if_array() : nullptr;
  if (!a) return std::nullopt;
  std::vector<ItemId> out;
  for (const json::Value& e : *a) {
    if (const std::optional<std::uint64_t> id = e.as_u64()) out.push_back(ItemId{*id});
  }
  return out;
}

// `ids`, or the items of the active document's selection in selection order.
std::vector<ItemId> ids_or_selection(const Session& session, const json::Value& params) {
  if (std::optional<std::vector<ItemId>> ids = id_list(params, "ids")) return std::move(*ids);
  const DocState* state = session.active_doc();
  return state ? state->selection.items : std::vector<ItemId>{};
}

// The ids that name an item of the document (of any spread, parent spreads and group members
// included), in order and with their repeats: one walk over the items for all of them.
std::vector<ItemId> existing(const Document& doc, const std::vector<ItemId>& ids) {
  const auto found = doc.items_each(ids);
  std::vector<ItemId> out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (found[i]) out.push_back(ids[i]);
  }
  return out;
}

// "Article n" for the smallest n from 1 to the number of articles that no article is named, else
// with the number of articles plus one; none when that is taken as well.
std::optional<std::string> free_name(const Document& doc) {
  const std::size_t count = doc.articles.size();
  // Only the names "Article n" with n up to count + 1 can stand in the way: a set of those numbers
  // keeps this linear however many articles there are.
  std::vector<bool> used(count + 2, false);
  constexpr std::string_view prefix = "Article ";
  for (const Article& a : doc.articles) {
    if (!a.name.starts_with(prefix)) continue;
    const std::string_view digits = std::string_view(a.name).substr(prefix.size());
    if (digits.empty() || digits.size() > 19 || digits.front() == '0') continue;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const std::uint64_t n = std::stoull(std::string(digits));
    if (n <= count + 1) used[n] = true;
  }
  for (std::size_t n = 1; n <= count + 1; ++n) {
    if (!used[n]) return std::string(prefix) + std::to_string(n);
  }
  return std::nullopt;
}

}  // namespace

EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  json::Array out;
  out.reserve(state->document->articles.size());
  for (const Article& a : state->document->articles) out.push_back(json::to_value(a));
  return json::Value(std::move(out));
}

EngineResult<json::Value> create(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  const std::vector<ItemId> ids = ids_or_selection(session, params);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::string chosen;
    if (name) {
      if (taken(doc, *name)) return std::unexpected(bad(kNew, "an article named `" + *name + "` exists"));
      chosen = *name;
    } else {
      std::optional<std::string> free = free_name(doc);
      if (!free) return std::unexpected(bad(kNew, "no free article name"));
      chosen = std::move(*free);
    }
    doc.articles.push_back(Article{chosen, existing(doc, ids), true});
    json::Object o;
    o.insert_or_assign("name", json::Value(std::move(chosen)));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> add(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  const std::vector<ItemId> ids = ids_or_selection(session, params);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const std::vector<ItemId> found = existing(doc, ids);
    Article* article = find(doc, name);
    if (!article) return std::unexpected(bad(kAdd, no_article(name)));
    IdSet held(article->items.begin(), article->items.end());
    for (const ItemId id : found) {
      if (held.insert(id).second) article->items.push_back(id);
    }
    return json::Value();
  });
}

EngineResult<json::Value> remove(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  const std::vector<ItemId> ids = ids_or_selection(session, params);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Article* article = find(doc, name);
    if (!article) return std::unexpected(bad(kRemove, no_article(name)));
    const IdSet gone(ids.begin(), ids.end());
    std::erase_if(article->items, [&](ItemId id) { return gone.contains(id); });
    return json::Value();
  });
}

EngineResult<json::Value> options(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  const std::optional<std::string> to = str_param(params, "to");
  const std::optional<bool> exported = bool_param(params, "export");
  const std::optional<std::vector<ItemId>> order = id_list(params, "order");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Article* article = find(doc, name);
    if (!article) return std::unexpected(bad(kOptions, no_article(name)));
    if (exported) article->export_ = *exported;
    if (order) {
      // The held ids of `order` first, in its order, then the article's other items as they were. An
      // id is moved as often as the article holds it and no more, so a reorder never adds or drops an
      // entry whatever repeats either list has.
      std::unordered_multiset<ItemId> left(article->items.begin(), article->items.end());
      std::vector<ItemId> items;
      items.reserve(article->items.size());
      for (const ItemId id : *order) {
        const auto it = left.find(id);
        if (it == left.end()) continue;
        left.erase(it);
        items.push_back(id);
      }
      for (const ItemId id : article->items) {
        const auto it = left.find(id);
        if (it == left.end()) continue;
        left.erase(it);
        items.push_back(id);
      }
      article->items = std::move(items);
    }
    if (to) article->name = *to;
    return json::Value();
  });
}

EngineResult<json::Value> erase(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (std::erase_if(doc.articles, [&](const Article& a) { return a.name == name; }) == 0) {
      return std::unexpected(bad(kDelete, no_article(name)));
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::articles
