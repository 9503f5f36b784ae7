// Stacking order and grouping: "object.arrange" with its four shortcuts, "object.group",
// "object.ungroup", and detaching a top-level item without touching its story thread.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::object {
namespace {

// The spread and index of a top-level item; none for unknown ids and group members.
std::optional<std::pair<SpreadRef, std::size_t>> top_level(const Document& doc, ItemId id) {
  const std::optional<ItemLocation> at = doc.find(id);
  if (!at || at->path.size() != 1) return std::nullopt;
  return std::pair{at->spread, at->path.front()};
}

bool finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
         std::isfinite(m.f);
}

// "forward" or "backward": each target steps past the next item of its own layer that is not a target.
void step(Document& doc, const std::vector<ItemId>& targets, bool forward) {
  const std::set<ItemId> set(targets.begin(), targets.end());
  struct Entry {
    SpreadRef spread;
    std::size_t index;
  };
  std::vector<Entry> entries;
  // One walk of the document for all targets, not one per target.
  const std::vector<ItemId> ids(set.begin(), set.end());
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(ids);
  for (const std::optional<ItemLocation>& at : found) {
    if (at && at->path.size() == 1) entries.push_back({at->spread, at->path.front()});
  }
  // The frontmost target moves first going forward, the backmost going backward, so a block of
  // targets moves as one and a block already at the end of its layer stays.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.index < y.index; });
  if (forward) std::reverse(entries.begin(), entries.end());
  for (const Entry& e : entries) {
    std::vector<Shared<Item>>& items = doc.spread_mut(e.spread)->items;
    const LayerId layer = items[e.index]->layer;
    std::optional<std::size_t> j;
    if (forward) {
      for (std::size_t k = e.index + 1; k < items.size(); ++k) {
        if (items[k]->layer == layer) {
          j = k;
          break;
        }
      }
    } else {
      for (std::size_t k = e.index; k-- > 0;) {
        if (items[k]->layer == layer) {
          j = k;
          break;
        }
      }
    }
    if (!j || set.contains(items[*j]->id)) continue;
    std::swap(items[e.index], items[*j]);
  }
}

// "front", "back" or another value: each target in turn out of its spread's list and back in at the
// end, at the start, or one place back, whatever the layers.
void move(Document& doc, const std::vector<ItemId>& targets, std::string_view to) {
  // The spread of every target in one walk of the document; moving reorders a spread's top-level
  // list only, so each target is then looked up in that list alone.
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(targets);
  for (std::size_t k = 0; k < targets.size(); ++k) {
    if (!found[k] || found[k]->path.size() != 1) continue;
    std::vector<Shared<Item>>& items = doc.spread_mut(found[k]->spread)->items;
    const auto it = std::find_if(items.begin(), items.end(), [&](const Shared<Item>& i) { return i->id == targets[k]; });
    if (it == items.end()) continue;
    const std::size_t index = static_cast<std::size_t>(it - items.begin());
    Shared<Item> item = std::move(*it);
    items.erase(it);
    const std::size_t to_index = to == "front" ? items.size() : to == "back" ? 0 : (index > 0 ? index - 1 : 0);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(to_index), std::move(item));
  }
}

EngineResult<json::Value> arrange_to(Session& session, std::string_view to) {
  json::Object o;
  o.insert_or_assign("to", json::Value(to));
  return session.execute("object.arrange", json::Value(std::move(o)));
}

}  // namespace

std::expected<Item, EngineError> remove_item_keep_story(Document& doc, ItemId id) {
  const std::optional<ItemLocation> at = doc.find(id);
  if (!at) return std::unexpected(EngineError::from(DocError::NoSuchItem{id}));
  if (at->path.size() != 1) return std::unexpected(bad("object", "nested items can't be detached"));
  std::vector<Shared<Item>>& items = doc.spread_mut(at->spread)->items;
  Item item = *items[at->path.front()];
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(at->path.front()));
  return item;
}

EngineResult<json::Value> arrange(Session& session, const json::Value& params) {
  const std::string to = str_param(params, "to").value_or("front");
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (to == "forward" || to == "backward") {
      step(doc, *targets, to == "forward");
    } else {
      move(doc, *targets, to);
    }
    return json::Value();
  });
}

EngineResult<json::Value> bring_to_front(Session& session, const json::Value&) { return arrange_to(session, "front"); }
EngineResult<json::Value> bring_forward(Session& session, const json::Value&) { return arrange_to(session, "forward"); }
EngineResult<json::Value> send_backward(Session& session, const json::Value&) { return arrange_to(session, "backward"); }
EngineResult<json::Value> send_to_back(Session& session, const json::Value&) { return arrange_to(session, "back"); }

EngineResult<json::Value> group(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "object.group";
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  if (targets->size() < 2) return std::unexpected(bad(kName, "select at least two objects"));
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const std::optional<ItemLocation> first = doc.find(targets->front());
    if (!first) return std::unexpected(EngineError::from(DocError::NoSuchItem{targets->front()}));
    const std::set<ItemId> wanted(targets->begin(), targets->end());
    std::vector<ItemId> members;
    std::size_t frontmost = 0;
    for (std::size_t i = 0; const Shared<Item>& item : doc.spread(first->spread)->items) {
      if (wanted.contains(item->id)) {
        members.push_back(item->id);
        frontmost = i;
      }
      ++i;
    }
    // The first target lies in a group and no target is a top-level item of its spread.
    if (members.empty()) return std::unexpected(bad(kName, "nothing to group"));
    const std::size_t position = frontmost + 1 - members.size();
    const LayerId layer = doc.item(members.front())->layer;
    std::vector<Shared<Item>> content;
    for (const ItemId id : members) {
      std::expected<Item, EngineError> taken = remove_item_keep_story(doc, id);
      if (!taken) return std::unexpected(taken.error());
      content.push_back(share(std::move(*taken)));
    }
    Item g(ItemId{ids::take(doc.next_id)}, layer, Shape::group, PathData{});
    g.content = Content::Group(std::move(content));
    const ItemId id = g.id;
    if (auto inserted = doc.insert_item(first->spread, std::move(g), position); !inserted) {
      return std::unexpected(EngineError::from(inserted.error()));
    }
    selection = Selection{};
    selection.items = {id};
    json::Object o;
    o.insert_or_assign("id", json::Value(id.value));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> ungroup(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    std::vector<ItemId> released;
    for (const ItemId id : *targets) {
      const auto at = top_level(doc, id);
      if (!at) continue;
      const Item& item = *doc.spread(at->first)->items[at->second];
      const auto* members = item.content.group();
      if (!members) continue;
      // Each member keeps its place on the page: its own transform, then the group's. A group whose
      // composed transforms overflow stays a group rather than store a transform that is no number.
      std::vector<Shared<Item>> placed;
      for (const Shared<Item>& m : members->items) {
        Item member = *m;
        member.xf = item.xf * member.xf;
        placed.push_back(share(std::move(member)));
      }
      if (!std::all_of(placed.begin(), placed.end(), [](const Shared<Item>& m) { return finite(m->xf); })) continue;
      std::vector<Shared<Item>>& items = doc.spread_mut(at->first)->items;
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(at->second));
      for (std::size_t k = 0; k < placed.size(); ++k) released.push_back(placed[k]->id);
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(at->second), placed.begin(), placed.end());
    }
    selection = Selection{};
    selection.items = std::move(released);
    return json::Value();
  });
}

}  // namespace qv::cmd::object
