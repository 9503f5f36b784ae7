#pragma once
// The documents the story benchmarks compose: A4 pages with a text frame each, threaded, holding
// paragraphs of words from the built-in word list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "compose/dictionary.hpp"
#include "doc/document.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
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

// Spread `index` of a document of single A4 pages: its id is index + 1, its page laid out.
inline Spread a4_spread(std::size_t index) {
  Spread s;
  s.id = SpreadId{index + 1};
  Page page;
  page.width = 595.28;
  page.height = 841.89;
  s.pages.push_back(page);
  layout_pages(s.pages);
  return s;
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
    Spread s = a4_spread(p);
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

// A book's parent spread over the pages of `doc` (a document of single A4 pages, as document() makes
// them): every page takes parent spread 1000, whose page holds a running header (story 2 in frame 90:
// the page's first paragraph in style "Head", text variable 0) and a page number (story 3 in frame
// 91: the current page's marker), and every `every`-th paragraph of story 1, the first included,
// is a heading in that style. The frames stand on `layer`.
inline void with_running_header(Document& doc, std::size_t every, LayerId layer = LayerId{1}) {
  TextVariable header;
  header.name = "Chapter";
  header.kind = VarKind::RunningHeader{"Head", Use::firstOnPage, false};
  doc.text_variables = {header};
  Spread parent = a4_spread(999);
  parent.parent = ParentInfo{"A", "A-Parent", std::nullopt};
  for (const auto& [id, story, box] : {std::tuple{90, 2, Rect{56.69, 20, 538.59, 50}}, {91, 3, Rect{56.69, 795, 538.59, 825}}}) {
    Item frame = text_frame(static_cast<std::uint64_t>(id), box);
    frame.content = TextFrame{StoryId{static_cast<std::uint64_t>(story)}, TextFrameOptions{}};
    frame.layer = layer;
    parent.items.push_back(share(std::move(frame)));
    Story s = Story::with_text(StoryId{static_cast<std::uint64_t>(story)}, story == 2 ? "\uE100" : "\uE000", ParaFormat{});
    s.frames.edit().push_back(ItemId{static_cast<std::uint64_t>(id)});
    doc.stories.insert_or_assign(s.id, share(std::move(s)));
  }
  for (auto& spread : doc.spreads) {
    Spread s = *spread;
    for (Page& page : s.pages) page.parent = parent.id;
    spread = share(std::move(s));
  }
  doc.parents.push_back(share(std::move(parent)));
  Story& body = *doc.story_mut(StoryId{1});
  for (std::size_t p = 0; p < body.paras.size(); p += every) body.paras[p].style = "Head";
}

// A table of `rows` rows (the first a header, repeated) of 5 columns under key `key`, each cell
// holding a few words: "row r cell c".
inline Table words_table(std::uint64_t key, std::uint32_t rows) {
  Table t = Table::new_(key, rows - 1, 5, 1, 0, 480);
  t.options.repeat_header = true;
  for (std::size_t r = 0; r < t.rows.size(); ++r)
    for (std::size_t c = 0; c < 5; ++c)
      t.cells[r * 5 + c].text =
          Cell::with_text("row " + std::to_string(r) + " cell " + std::to_string(c), ParaFormat{}).text;
  return t;
}

// document(40 + rows / 20, 300, 0) (pages enough for the table too) with words_table(key, rows) after
// its 150th paragraph.
inline Document document_with_table(std::uint64_t key, std::uint32_t rows) {
  Document doc = document(40 + rows / 20, 300, 0);
  Story& story = *doc.story_mut(StoryId{1});
  story.insert_table(story.para_ranges()[150].start, words_table(key, rows));
  return doc;
}

}  // namespace qv::bench
