#include "format/compare.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "format/story.hpp"

namespace qv {
namespace {

// A story of one paragraph holding a table of 3 rows by 3, each cell with a word.
Document table_document() {
  Document doc;
  Story story{StoryId{1}};
  story.insert(0, "Before the table.\n");
  Table t = Table::new_(500, 3, 3, 0, 0, 300);
  for (std::size_t i = 0; i < t.cells.size(); ++i)
    t.cells[i].text = Cell::with_text("cell " + std::to_string(i), ParaFormat{}).text;
  story.insert_table(story.text.size(), std::move(t));
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  return doc;
}

// The story's JSON form, as the comparison once wrote whole stories to tell them apart.
std::string written(const Document& doc) {
  auto text = json::to_compact(json::to_value(*doc.story(StoryId{1})));
  return text ? *text : "error";
}

// Every member of a cell and of its table takes part: an edit of any of them is a change, and an
// edit that leaves the values as they were (the table and cells copied) is none; each answer is
// the one comparing the stories' JSON forms gives.
TEST(SameContent, ATableEditIsSeenInEveryMemberOfItsCells) {
  const auto cell = [](Document& doc) -> Cell& {
    return make_mut(doc.story_mut(StoryId{1})->tables.edit().at(500)).cells[4];
  };
  const auto table = [](Document& doc) -> Table& {
    return make_mut(doc.story_mut(StoryId{1})->tables.edit().at(500));
  };
  struct Case {
    const char* what;
    std::function<void(Document&)> edit;
    bool same;
  };
  const Case cases[] = {
      {"the table copied, nothing changed", [&](Document& d) { (void)table(d); }, true},
      {"a cell's text copied, nothing changed", [&](Document& d) { (void)cell(d).text.mut(); }, true},
      {"a cell's text copied, another cell's fill changed",
       [&](Document& d) {
         (void)cell(d).text.mut();
         make_mut(d.story_mut(StoryId{1})->tables.edit().at(500)).cells[1].fill = "[Black]";
       },
       false},
      {"a fill set to the one it had", [&](Document& d) { cell(d).fill = Cell().fill; }, true},
      {"a character typed in a cell", [&](Document& d) { cell(d).text.mut().insert(2, "x"); }, false},
      {"a cell's character style, its text kept",
       [&](Document& d) { cell(d).text.mut().format_chars(0, 4, [](CharFormat& f) { f.style = "Strong"; }); },
       false},
      {"row span", [&](Document& d) { cell(d).row_span = 2; }, false},
      {"column span", [&](Document& d) { cell(d).col_span = 2; }, false},
      {"fill", [&](Document& d) { cell(d).fill = "[Black]"; }, false},
      {"fill tint", [&](Document& d) { cell(d).fill_tint = 0.5f; }, false},
      {"an inset", [&](Document& d) { cell(d).insets[2] = 9; }, false},
      {"vertical justification", [&](Document& d) { cell(d).vj = VerticalJustification::bottom; }, false},
      {"rotation", [&](Document& d) { cell(d).rotation = 90; }, false},
      {"a stroke", [&](Document& d) { cell(d).strokes[1].weight = 3; }, false},
      {"a border override", [&](Document& d) { cell(d).border_overrides[0] = true; }, false},
      {"a stroke defined", [&](Document& d) { cell(d).stroke_defined[3] = true; }, false},
      {"a stroke priority", [&](Document& d) { cell(d).stroke_priorities[2] = 4; }, false},
      {"the cell style", [&](Document& d) { cell(d).style = "Header"; }, false},
      {"a picture", [&](Document& d) { cell(d).graphic.emplace(); }, false},
      {"a row's height", [&](Document& d) { table(d).rows[1].height = 40; }, false},
      {"a column's width", [&](Document& d) { table(d).columns[0].width = 50; }, false},
      {"the table options", [&](Document& d) { table(d).options.repeat_header = false; }, false},
      {"the table style", [&](Document& d) { table(d).style = "Grid"; }, false},
      {"the story's text", [&](Document& d) { d.story_mut(StoryId{1})->insert(0, "x"); }, false},
      {"the story's paragraph format, its text kept",
       [&](Document& d) { d.story_mut(StoryId{1})->paras[0].style = "Heading"; }, false},
  };
  for (const Case& c : cases) {
    const Document before = table_document();
    Document after = before;
    c.edit(after);
    EXPECT_EQ(format::same_content(before, after), c.same) << c.what;
    EXPECT_EQ(written(before) == written(after), c.same) << c.what;
  }
}

}  // namespace
}  // namespace qv
