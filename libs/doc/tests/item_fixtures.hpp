#pragma once
// Small builders of page items, spreads and documents shared by the document-model tests.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"

namespace qv::testing {

// Item ids from plain numbers.
inline std::vector<ItemId> item_ids(std::initializer_list<std::uint64_t> v) {
  std::vector<ItemId> out;
  for (auto i : v) out.push_back(ItemId{i});
  return out;
}

// A rectangle item on layer 1 with nothing in it.
inline Item rect_item(std::uint64_t id, Rect r, Affine xf = {}, std::uint64_t layer = 1) {
  Item it(ItemId{id}, LayerId{layer}, Shape::rectangle, shapes::rectangle(r));
  it.xf = xf;
  return it;
}

// A group (shape and content) of the given members.
inline Item group_item(std::uint64_t id, std::vector<Shared<Item>> members, Affine xf = {}, std::uint64_t layer = 1) {
  Item g(ItemId{id}, LayerId{layer}, Shape::group, PathData{});
  g.content = Content::Group(std::move(members));
  g.xf = xf;
  return g;
}

// A rectangular text frame showing `story`.
inline Item text_frame(std::uint64_t id, std::uint64_t story, Rect r = {0, 0, 100, 50}, Affine xf = {}) {
  Item it = rect_item(id, r, xf);
  it.content = TextFrame{StoryId{story}, TextFrameOptions{}};
  return it;
}

// A rectangular graphic frame showing `asset`, placed 200 × 100.
inline Item graphic_frame(std::uint64_t id, std::uint64_t asset, Rect r = {0, 0, 100, 50}) {
  Item it = rect_item(id, r);
  Graphic g;
  g.asset = AssetId{asset};
  g.size = {200, 100};
  it.content = g;
  return it;
}

inline Page page_of_size(double width, double height) {
  Page p;
  p.width = width;
  p.height = height;
  return p;
}

// A spread of `pages` pages of 612 × 792, laid out side by side, holding `items`.
inline Spread spread_with(std::size_t pages, std::vector<Item> items = {}, std::uint64_t id = 0) {
  Spread s;
  s.id = SpreadId{id};
  for (std::size_t i = 0; i < pages; ++i) s.pages.push_back(page_of_size(612, 792));
  layout_pages(s.pages);
  for (Item& it : items) s.items.push_back(share(std::move(it)));
  return s;
}

// A story flowing through `frames`.
inline Shared<Story> story_through(std::uint64_t id, std::vector<std::uint64_t> frames) {
  Story s{StoryId{id}};
  for (const std::uint64_t f : frames) s.frames.edit().push_back(ItemId{f});
  return share(std::move(s));
}

// Layers 1, 2, ... in that order (the first frontmost), all visible and unlocked.
inline std::vector<Layer> layers(std::size_t n) {
  std::vector<Layer> out;
  for (std::size_t i = 1; i <= n; ++i) {
    Layer l;
    l.id = LayerId{i};
    l.name = "Layer " + std::to_string(i);
    out.push_back(l);
  }
  return out;
}

// The invariants the rest of the system relies on: unique item ids, the counter ahead of them,
// stories filed under their own ids and sound by their own check, every text frame listed in the
// thread of the story it names and every thread entry a text frame of that story.
inline std::string broken_invariant(const Document& d) {
  std::map<ItemId, const Item*> items;
  std::string error;
  for (const auto* list : {&d.spreads, &d.parents}) {
    for (const Shared<Spread>& s : *list) {
      for (const Shared<Item>& top : s->items) {
        top->walk([&](const Item& it) {
          if (!items.emplace(it.id, &it).second) error = "duplicate item " + to_string(it.id);
        });
      }
    }
  }
  if (!error.empty()) return error;
  if (!items.empty() && d.next_id < items.rbegin()->first.value) return "next_id behind";
  for (const auto& [id, story] : d.stories) {
    if (story->id != id) return "story filed under another id";
    if (auto ok = story->check(); !ok) return ok.error();
    for (const ItemId f : story->frames) {
      const auto it = items.find(f);
      if (it == items.end()) return "thread of " + to_string(id) + " names missing " + to_string(f);
      const TextFrame* t = it->second->content.text();
      if (!t || t->story != id) return to_string(f) + " is not a frame of " + to_string(id);
    }
  }
  for (const auto& [id, it] : items) {
    const TextFrame* t = it->content.text();
    if (!t) continue;
    const Story* s = d.story(t->story);
    if (!s || std::find(s->frames.begin(), s->frames.end(), id) == s->frames.end()) {
      return to_string(id) + " is not in its story's thread";
    }
  }
  return "";
}

// The document's own consistency check as text: "ok" or its message.
inline std::string check_outcome(const Document& d) {
  const auto r = d.check();
  return r ? "ok" : r.error().message();
}

}  // namespace qv::testing
