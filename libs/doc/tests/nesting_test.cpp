// Structures nested far deeper than any real document, as a file or a script can build them: notes in
// notes, tables in table cells and bookmarks in bookmarks, 30,000 levels deep (far past what recursion
// survives). Each is built, copied, compared and freed without recursing, so none overflows the stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {
namespace {

constexpr int kNestingTestLevels = 30'000;

// Levels below `s`, following the first note, endnote or table cell of each; and the innermost text.
std::pair<int, std::string> nesting_test_depth(const Story& s) {
  const Story* at = &s;
  int depth = 0;
  for (;; ++depth) {
    if (!at->notes.empty()) {
      at = &at->notes.front()->text;
    } else if (!at->endnotes.empty()) {
      at = &at->endnotes.front()->text;
    } else if (!at->tables.empty() && !at->tables.begin()->second->cells.empty()) {
      at = &*at->tables.begin()->second->cells.front().text;
    } else {
      break;
    }
  }
  return {depth, at->text};
}

TEST(DeepNesting, NotesEndnotesAndTableCells) {
  Story s;
  s.text = "innermost";
  for (int i = 0; i < kNestingTestLevels; ++i) {
    Story outer;
    switch (i % 3) {
      case 0: outer.notes.edit().push_back(share(Footnote{1, std::move(s)})); break;
      case 1: outer.endnotes.edit().push_back(share(Footnote{1, std::move(s)})); break;
      default: {
        Table t = Table::new_(1, 1, 1, 0, 0, 72);
        t.cells.front().text = std::move(s);
        outer.tables.edit().emplace(1, share(std::move(t)));
      }
    }
    s = std::move(outer);
  }
  // A copy shares the nested parts: freeing the original leaves the copy whole, and the copy, last
  // holder of every level, frees them all.
  {
    Story copy = s;
    s = Story{};
    EXPECT_EQ(nesting_test_depth(copy), std::make_pair(kNestingTestLevels, std::string("innermost")));
    Document doc;
    doc.stories.insert_or_assign(StoryId{1}, share(std::move(copy)));
    const Document doc_copy = doc;
    EXPECT_EQ(nesting_test_depth(*doc_copy.story(StoryId{1})).first, kNestingTestLevels);
  }
  EXPECT_EQ(nesting_test_depth(s).first, 0);
}

TEST(DeepNesting, Bookmarks) {
  Bookmark root{"level 0", 0, {}};
  Bookmark* at = &root;
  for (int i = 1; i <= kNestingTestLevels; ++i) {
    at->children.push_back(Bookmark{"level " + std::to_string(i), std::uint64_t(i), {}});
    at = &at->children.back();
  }
  const auto depth = [](const Bookmark& b) {
    int n = 0;
    for (const Bookmark* x = &b; !x->children.empty(); x = &x->children.front()) ++n;
    return n;
  };

  Bookmark copy = root;
  EXPECT_EQ(depth(copy), kNestingTestLevels);
  EXPECT_TRUE(copy == root);
  Bookmark* deepest = &copy;
  while (!deepest->children.empty()) deepest = &deepest->children.front();
  EXPECT_EQ(deepest->name, "level " + std::to_string(kNestingTestLevels));
  deepest->page = 7;
  EXPECT_FALSE(copy == root);

  // Assigned over and from within itself: the old levels go without recursing.
  Bookmark moved = std::move(copy);
  root = moved;
  EXPECT_TRUE(root == moved);
  root = std::move(root.children.front());
  EXPECT_EQ(root.name, "level 1");
  EXPECT_EQ(depth(root), kNestingTestLevels - 1);
  Document doc;
  doc.bookmarks.push_back(std::move(moved));
  const Document doc_copy = doc;
  EXPECT_EQ(depth(doc_copy.bookmarks.front()), kNestingTestLevels);
}

}  // namespace
}  // namespace qv
