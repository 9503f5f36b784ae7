#pragma once
// The documents the story benchmarks compose: A4 pages with a text frame each, threaded, holding
// paragraphs of words from the built-in word list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compose/dictionary.hpp"
#include "doc/document.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"

namespace qv::bench {

inline Item text_frame(std::uint64_t id, Rect r) {
  Item it(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r));
  it.content = TextFrame{StoryId{1}, TextFrameOptions{}};
  return it;
}

inline Item wrapping_box(std::uint64_t id, Rect r) {
  Item it(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r));
  it.wrap.mode = WrapMode::boundingBox;
  it.wrap.offsets = Sides{6, 6, 6, 6};
  return it;
}

// `pages` A4 pages, one spread each, every page holding a text frame inside 20 mm margins (and
// `boxes` wrapping boxes beside it); the story threads the frames in page order and holds
// `paragraphs` paragraphs of `words` words from the built-in word list, starting at its `first`-th
// pick.
inline Document document(std::size_t pages, std::size_t paragraphs, std::size_t boxes, std::size_t words = 20,
                         std::size_t first = 0) {
  Document doc;
  std::uint64_t next = 100;
  std::vector<ItemId> thread;
  for (std::size_t p = 0; p < pages; ++p) {
    Spread s;
    s.id = SpreadId{p + 1};
    Page page;
    page.width = 595.28;
    page.height = 841.89;
    s.pages.push_back(page);
    layout_pages(s.pages);
    const std::uint64_t id = next++;
    s.items.push_back(share(text_frame(id, {56.69, 56.69, 538.59, 785.2})));
    thread.push_back(ItemId{id});
    for (std::size_t b = 0; b < boxes; ++b)
      s.items.push_back(share(wrapping_box(next++, {300, 100 + 200.0 * b, 500, 200 + 200.0 * b})));
    doc.spreads.push_back(share(std::move(s)));
  }
  const auto& dict = hyphen::Dictionary::en_us();
  std::string text;
  std::size_t w = first;
  for (std::size_t p = 0; p < paragraphs; ++p) {
    if (p) text += '\n';
    for (std::size_t i = 0; i < words; ++i, ++w) {
      if (i) text += ' ';
      text += dict.word((w * 7919 + 13) % dict.word_count());
    }
  }
  Story story = Story::with_text(StoryId{1}, text, ParaFormat{});
  story.frames = thread;
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  return doc;
}

}  // namespace qv::bench
