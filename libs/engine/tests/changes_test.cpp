// Deleting under tracked changes: what mark_deleted removes, marks and gives back.
#include "engine/changes/changes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {
namespace {

using attrs::ChangeMark;

// A story of `text` whose runs have the lengths and marks given ('i' inserted, 'd' deleted, '-' none).
Story changes_story(std::string text, const std::vector<std::pair<std::size_t, char>>& runs) {
  Story s(StoryId{1});
  s.text = std::move(text);
  s.paras.assign(story::count_line_feeds(s.text) + 1, ParaFormat{});
  s.chars.clear();
  for (const auto& [len, mark] : runs) {
    CharFormat f;
    if (mark != '-') f.over.edit().change = mark == 'i' ? ChangeMark::inserted : ChangeMark::deleted;
    s.chars.emplace_back(std::move(f), len);
  }
  return s;
}

// The runs as "text:mark" with '-' for an unmarked run.
std::string changes_runs(const Story& s) {
  std::string out;
  for (const RunSpan& r : s.runs()) {
    const auto& mark = r.format->over->change;
    const char m = !mark ? '-' : *mark == ChangeMark::inserted ? 'i' : *mark == ChangeMark::deleted ? 'd' : 'n';
    out += s.text.substr(r.start, r.end - r.start) + ":" + m + " ";
  }
  return out;
}

TEST(MarkDeleted, RemovesTrackedInsertionsAndMarksTheRest) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::pair<std::size_t, char>> runs;
    std::size_t start;
    std::size_t end;
    std::size_t result;
    const char* after;
  };
  const Case cases[] = {
      {"plain text", "abcdef", {{6, '-'}}, 1, 4, 4, "a:- bcd:d ef:- "},
      {"the middle third inserted", "aaabbbccc", {{3, '-'}, {3, 'i'}, {3, '-'}}, 0, 9, 6, "aaaccc:d "},
      {"wholly inserted", "abcdef", {{2, '-'}, {3, 'i'}, {1, '-'}}, 2, 5, 2, "abf:- "},
      {"part of an insertion", "abcdef", {{2, '-'}, {3, 'i'}, {1, '-'}}, 3, 6, 4, "ab:- c:i f:d "},
      {"already deleted text stays so", "abcdef", {{2, 'd'}, {4, '-'}}, 0, 4, 4, "abcd:d ef:- "},
      {"an empty range", "abcdef", {{6, 'i'}}, 3, 3, 3, "abcdef:i "},
      {"a reversed range", "abcdef", {{6, '-'}}, 4, 2, 4, "abcdef:- "},
      {"ends inside a character move to its start", "a\u00e9b", {{4, '-'}}, 2, 3, 3, "a:- \u00e9:d b:- "},
      {"past the end", "abc", {{1, '-'}, {2, 'i'}}, 0, 99, 1, "a:d "},
      // The empty run an emptied story keeps carries no mark into the next text typed.
      {"all of it inserted", "abc", {{3, 'i'}}, 0, 3, 0, ":- "},
  };
  for (const Case& c : cases) {
    Story s = changes_story(c.text, c.runs);
    EXPECT_EQ(cmd::changes::mark_deleted(s, c.start, c.end), c.result) << c.what;
    EXPECT_EQ(changes_runs(s), c.after) << c.what;
    EXPECT_TRUE(s.check()) << c.what;
  }
}

// A tracked insertion holding a footnote reference goes with its footnote; an unmarked one stays,
// marked deleted, with its footnote.
TEST(MarkDeleted, ObjectsGoOnlyWithTrackedInsertions) {
  Story s = changes_story("abcd", {{4, '-'}});
  s.insert_note(2, "note", ParaFormat{});
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_EQ(cmd::changes::mark_deleted(s, 1, 6), 6u);
  EXPECT_EQ(s.notes.size(), 1u);
  EXPECT_TRUE(s.check());

  Story t = changes_story("ab", {{2, '-'}});
  CharFormat inserted;
  inserted.over.edit().change = ChangeMark::inserted;
  t.insert_with_raw(1, "x" + std::string("\xEE\x80\x8A") + "y", inserted);  // x, a footnote reference, y
  ASSERT_EQ(t.notes.size(), 1u);
  EXPECT_EQ(cmd::changes::mark_deleted(t, 0, t.text.size()), 2u);
  EXPECT_EQ(t.text, "ab");
  EXPECT_TRUE(t.notes.empty());
  EXPECT_TRUE(t.check());
}

// Deleting an inserted line feed between two tables' paragraphs keeps it (each table keeps a
// paragraph of its own): the end given back counts only what was really removed, and the line feed
// stays, marked deleted.
TEST(MarkDeleted, EndFollowsWhatWasReallyRemoved) {
  Story s(StoryId{1});
  s.insert(0, "ab");
  s.insert_table(2, Table::new_(7, 1, 1, 0, 0, 100));               // "ab\n" T7 "\n"
  s.insert_table(s.text.size(), Table::new_(8, 1, 1, 0, 0, 100));  // ... T8 "\n"
  const std::size_t lf = s.table_anchor(7).value() + 3;
  ASSERT_EQ(s.text[lf], '\n');
  s.format_chars(lf, lf + 1, [](CharFormat& f) { f.over.edit().change = ChangeMark::inserted; });
  ASSERT_TRUE(s.check());
  const std::string before = s.text;
  EXPECT_EQ(cmd::changes::mark_deleted(s, lf, lf + 1), lf + 1);
  EXPECT_EQ(s.text, before);
  EXPECT_EQ(s.format_at(lf).over->change, std::optional(ChangeMark::deleted));
  EXPECT_TRUE(s.check());
}

}  // namespace
}  // namespace qv
