#pragma once
// Small documents for the composition tests: pages, text frames threaded through a story, other items
// that wrap text, and a font database without font data, whose every glyph is half an em wide (so a
// 12 pt character takes 6 pt, lines take 9.6 pt above and 2.4 pt below the baseline, 14.4 pt leading).
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"

namespace qv::compose::test {

inline const fonts::FontDb& plain_fonts() {
  static const fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  return db;
}

inline Item shape_item(std::uint64_t id, Rect r, Affine xf = {}, std::uint64_t layer = 1) {
  Item it(ItemId{id}, LayerId{layer}, Shape::rectangle, shapes::rectangle(r));
  it.xf = xf;
  return it;
}

inline Item frame_item(std::uint64_t id, std::uint64_t story, Rect r, TextFrameOptions options = {}, Affine xf = {}) {
  Item it = shape_item(id, r, xf);
  it.content = TextFrame{StoryId{story}, std::move(options)};
  return it;
}

// A text frame on page `page` of a spread_of spread (pages 600 wide side by side), at (x, y) within it.
inline Item frame_on(std::uint64_t id, std::uint64_t story, std::size_t page, double x = 50, double y = 50,
                     double w = 300, double h = 700) {
  const double left = 600.0 * static_cast<double>(page) + x;
  return frame_item(id, story, {left, y, left + w, y + h});
}

inline Item wrap_item(std::uint64_t id, Rect r, WrapMode mode = WrapMode::boundingBox, Sides offsets = {}) {
  Item it = shape_item(id, r);
  it.wrap.mode = mode;
  it.wrap.offsets = offsets;
  return it;
}

inline Item group_of(std::uint64_t id, std::vector<Item> members, Affine xf = {}) {
  std::vector<Shared<Item>> shared;
  for (Item& m : members) shared.push_back(share(std::move(m)));
  Item g(ItemId{id}, LayerId{1}, Shape::group, PathData{});
  g.content = Content::Group(std::move(shared));
  g.xf = xf;
  return g;
}

// A spread of `pages` pages of 600 × 800 side by side, with `items`.
inline Spread spread_of(std::size_t pages, std::vector<Item> items, std::uint64_t id = 1) {
  Spread s;
  s.id = SpreadId{id};
  for (std::size_t i = 0; i < pages; ++i) {
    Page p;
    p.width = 600;
    p.height = 800;
    s.pages.push_back(p);
  }
  layout_pages(s.pages);
  for (Item& it : items) s.items.push_back(share(std::move(it)));
  return s;
}

// A story of `text` threaded through `frames`; the text's line feeds separate its paragraphs.
inline Story story_of(std::uint64_t id, std::string_view text, std::vector<std::uint64_t> frames) {
  Story s = Story::with_text(StoryId{id}, text, ParaFormat{});
  for (std::uint64_t f : frames) s.frames.edit().push_back(ItemId{f});
  return s;
}

inline void add_story(Document& doc, Story story) {
  const StoryId id = story.id;
  doc.stories.insert_or_assign(id, share(std::move(story)));
}

// Debian's GPL-3 text as running paragraphs, one per block of the licence with its lines joined by
// spaces, the paragraphs separated by line feeds; empty when the file is missing.
inline std::string gpl_paragraphs() {
  std::ifstream in("/usr/share/common-licenses/GPL-3", std::ios::binary);
  std::string text, para, line;
  const auto flush = [&] {
    if (para.empty()) return;
    if (!text.empty()) text += '\n';
    text += para;
    para.clear();
  };
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
      flush();
      continue;
    }
    if (!para.empty()) para += ' ';
    para += line.substr(first);
  }
  flush();
  return text;
}

}  // namespace qv::compose::test
