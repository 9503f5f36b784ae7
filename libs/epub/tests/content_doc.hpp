#pragma once
// The document the content tests of the exports share: what a user builds, with a table, notes,
// links and a numbered list, and what every export of it must keep.
#include <string>
#include <string_view>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "geom/shapes.hpp"

namespace qv::epub::test {

// A page of 400 × 600 points holding story 100 (frame 101) as a user builds one: a heading, a
// numbered list of three items, a paragraph with a web link and an e-mail link, a footnote, an
// endnote, a table (a header row whose first cell is merged over two columns, a body cell two rows
// high) and a link to the page. What each export must keep is listed in kContent*.
inline constexpr const char* kContentCells[] = {"Merged head", "Third head", "Tall cell", "B11", "B12", "B21", "B22"};
inline constexpr const char* kContentNotes[] = {"Footnote text here.", "Endnote text here."};
inline constexpr const char* kContentLinks[] = {"https://example.org/a?b=1&c=2", "mailto:reader@example.org"};
inline constexpr const char* kContentLabels[] = {"1.", "2.", "3."};

inline Document content_doc() {
  Document doc;
  doc.title = "Test Book";
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  Spread spread;
  spread.id = SpreadId{100000};
  Page page;
  page.id = PageId{100001};
  page.width = 400;
  page.height = 600;
  spread.pages.push_back(page);
  Story s = Story::with_text(StoryId{100},
                             "Contents of a book\nFirst item\nSecond item\nThird item\n"
                             "Visit the site or write to us.\nA claim with a footnote\nAn endnote follows\n"
                             "See page one.",
                             ParaFormat{});
  for (const std::size_t p : {1, 2, 3}) s.paras[p].para.edit().list_type = attrs::ListType::numbers;
  s.insert_note(std::string(s.text).find(" with a footnote") + 16, "Footnote text here.", ParaFormat{});
  s.insert_endnote(std::string(s.text).find("endnote follows") + 15, "Endnote text here.", ParaFormat{});
  Table t = Table::new_(7, 2, 3, 1, 0, 300);
  const char* texts[] = {"Merged head", "", "Third head", "Tall cell", "B11", "B12", "", "B21", "B22"};
  for (std::size_t i = 0; i < 9; ++i) t.cells[i].text = Story::with_text(StoryId{}, texts[i], ParaFormat{});
  t.cells[0].col_span = 2;
  t.cells[3].row_span = 2;
  s.insert_table(std::string(s.text).find("See page one."), std::move(t));
  const std::string text = s.text;
  const auto range = [&](std::string_view what) {
    const std::size_t at = text.find(what);
    return StoryTextPlace{StoryId{100}, at, at + what.size()};
  };
  doc.hyperlinks.push_back({1, "site", range("the site"), HyperlinkDest(HyperlinkDest::Url{"https://example.org/a?b=1&c=2"})});
  doc.hyperlinks.push_back({2, "mail", range("write to us"), HyperlinkDest(HyperlinkDest::Email{"reader@example.org"})});
  doc.hyperlinks.push_back({3, "page", range("page one"), HyperlinkDest(HyperlinkDest::Page{0})});
  s.frames = {ItemId{101}};
  Item frame(ItemId{101}, LayerId{1}, Shape::rectangle, shapes::rectangle({20, 20, 380, 580}));
  frame.content = Content(TextFrame{StoryId{100}, {}});
  spread.items.push_back(share(std::move(frame)));
  doc.spreads.push_back(share(std::move(spread)));
  doc.stories.insert_or_assign(s.id, share(std::move(s)));
  doc.next_id = 200000;
  return doc;
}

}  // namespace qv::epub::test
