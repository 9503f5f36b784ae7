/*
 * Checks the value semantics of a selection: equality of its text and table parts, independent
 * copies, the test for emptiness and the JSON form. A Selection combines a content flag, item and
 * anchor lists, and optional text, cells, key and page. The JSON cases go through one helper that
 * writes with sorted keys, so the expected strings do not depend on the order in which members are
 * written.
 */
#include "doc/selection.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json_write.hpp"

namespace qv {
namespace {

// The reported form: compact, keys in byte order.
std::string reported(const Selection& s) {
  json::Writer w(json::Layout::compact, json::KeyOrder::sorted);
  json::write(w, s);
  // Finishing consumes the writer and may yield an error, which becomes the returned text, so a
  // failed write shows its message in the comparison.
  auto text = std::move(w).finish();
  return text ? *text : "error: " + text.error().message;
}

TEST(Selection, TextSelEquality) {
  // The two numbers are anchor and focus, here 4 and 9; the optionals after them are the frame and
  // the cell.
  const TextSel base{StoryId{3}, 4, 9, std::nullopt, std::nullopt};
  struct Case {
    const char* name;
    TextSel other;
    bool equal;
  };
  const Case cases[] = {
      {"same", base, true},
      {"frame present on one side", {StoryId{3}, 4, 9, ItemId{7}, std::nullopt}, false},
      {"opposite direction over the same bytes", {StoryId{3}, 9, 4, std::nullopt, std::nullopt}, false},
      {"other story", {StoryId{4}, 4, 9, std::nullopt, std::nullopt}, false},
      {"in a cell", {StoryId{3}, 4, 9, std::nullopt, CellAddr{1, 0, 0}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(base == c.other, c.equal) << c.name;

  const TextSel in_cell{StoryId{3}, 0, 0, ItemId{7}, CellAddr{1, 2, 3}};
  TextSel other_col = in_cell;
  // Changes one member deep inside the optional cell, so equality has to compare its contents and
  // not just its presence.
  other_col.cell->col = 4;
  EXPECT_EQ(in_cell, TextSel(in_cell));
  EXPECT_NE(in_cell, other_col);
}

TEST(Selection, TableSelEquality) {
  const TableSel a{StoryId{3}, 1, {0, 0, 2, 2}};
  EXPECT_EQ(a, (TableSel{StoryId{3}, 1, {0, 0, 2, 2}}));
  EXPECT_NE(a, (TableSel{StoryId{3}, 2, {0, 0, 2, 2}}));  // same range, other table of the story
  // The range is given as r0, c0, r1, c1, so only the last column differs.
  EXPECT_NE(a, (TableSel{StoryId{3}, 1, {0, 0, 2, 1}}));
  EXPECT_NE(a, (TableSel{StoryId{4}, 1, {0, 0, 2, 2}}));
}

TEST(Selection, CopyIsIndependent) {
  Selection a;
  a.items = {ItemId{1}};
  a.anchors = {{ItemId{1}, 0, 2}};
  Selection b = a;
  // One list grows and the other is cleared, so sharing of either with a would show.
  b.items.push_back(ItemId{2});
  b.anchors.clear();
  EXPECT_EQ(a.items, std::vector<ItemId>{ItemId{1}});
  EXPECT_EQ(a.anchors.size(), 1u);
  EXPECT_NE(a, b);
}

TEST(Selection, Empty) {
  EXPECT_TRUE(Selection{}.empty());
  Selection s;
  s.content = true;
  EXPECT_FALSE(s.empty());
  // Resets the content flag, which would otherwise make the next check pass by itself.
  s = {};
  // Page 0 is a real page: presence decides, not the value.
  s.page = 0;
  EXPECT_FALSE(s.empty());
}

TEST(Selection, JsonForm) {
  struct Case {
    const char* name;
    Selection sel;
    std::string want;
  };
  Selection two;
  two.items = {ItemId{12}, ItemId{15}};
  Selection caret;
  // A caret is a text selection whose anchor equals its focus.
  caret.text = TextSel{StoryId{3}, 5, 5, std::nullopt, std::nullopt};
  Selection in_note;
  // A footnote address reuses the cell form: the table is the largest 64-bit value,
  // 18446744073709551615, the row is the given 2 and the column is 0.
  in_note.text = TextSel{StoryId{3}, 1, 1, ItemId{8}, CellAddr::footnote(2)};
  Selection dragged_back;
  // Direction is kept: anchor 9 and focus 4 are written as they stand, not swapped into ascending
  // order.
  dragged_back.text = TextSel{StoryId{3}, 9, 4, std::nullopt, std::nullopt};
  Selection anchors;
  anchors.items = {ItemId{7}};
  // Each anchor is written as a flat array with the item first, as in [7,0,3].
  anchors.anchors = {{ItemId{7}, 0, 0}, {ItemId{7}, 0, 3}};
  Selection everything;
  everything.content = true;
  // Four different numbers reveal any mix-up of the corners: r0 is 0, c0 is 1, r1 is 2 and c1 is
  // 3.
  everything.cells = TableSel{StoryId{2}, 1, {0, 1, 2, 3}};
  everything.key = ItemId{5};
  everything.page = 0;

  // Optional parts and the anchors list appear only when filled, whereas content and items are
  // written even for an empty selection.
  const Case cases[] = {
      {"empty", {}, R"({"content":false,"items":[]})"},
      {"two frames", two, R"({"content":false,"items":[12,15]})"},
      {"caret", caret, R"({"content":false,"items":[],"text":{"anchor":5,"focus":5,"story":3}})"},
      {"footnote caret", in_note,
       R"({"content":false,"items":[],"text":{"anchor":1,"cell":{"col":0,"row":2,"table":18446744073709551615},)"
       R"("focus":1,"frame":8,"story":3}})"},
      {"dragged back", dragged_back, R"({"content":false,"items":[],"text":{"anchor":9,"focus":4,"story":3}})"},
      {"anchors", anchors, R"({"anchors":[[7,0,0],[7,0,3]],"content":false,"items":[7]})"},
      {"cells, key and page", everything,
       R"({"cells":{"range":{"c0":1,"c1":3,"r0":0,"r1":2},"story":2,"table":1},"content":true,"items":[],)"
       R"("key":5,"page":0})"},
  };
  for (const Case& c : cases) EXPECT_EQ(reported(c.sel), c.want) << c.name;
}

}  // namespace
}  // namespace qv
