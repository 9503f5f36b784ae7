#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "doc/detail/local_ids.hpp"
#include "doc/ids.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::vector<std::uint64_t> note_ids(const std::vector<Shared<Footnote>>& notes) {
  std::vector<std::uint64_t> out;
  for (const auto& n : notes) out.push_back(n->id);
  return out;
}

TEST(StoryMarks, CountsMarkersBeforeSnappedPositions) {
  // E00A | é | E00A | 😊 | E00A
  const Story s = story_of(u8(U"\uE00A\u00E9\uE00A\U0001F60A\uE00A"));
  struct Case {
    std::size_t pos, before;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {8, 2}, {9, 2}, {11, 2}, {12, 2}, {15, 3}, {99, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.notes_before(c.pos), c.before) << c.pos;
    EXPECT_EQ(s.marks_before(story::FOOTNOTE_MARK, c.pos), c.before) << c.pos;
  }
  const Story e = story_of(u8(U"a\uE00F\uE00Fb"));
  EXPECT_EQ(e.endnotes_before(4), 1u);
  EXPECT_EQ(e.endnotes_before(99), 2u);
  EXPECT_EQ(e.notes_before(99), 0u);
}

TEST(StoryMarks, NewFootnotesTakeConsecutiveIds) {
  Story s = story_of(u8(U"\uE00A"));
  s.notes = {share(Footnote{4, Story{}})};
  EXPECT_EQ(s.next_note_id(), 5u);
  s.notes_inserted(0, 2);
  EXPECT_EQ(note_ids(s.notes), (std::vector<std::uint64_t>{5, 6, 4}));
  EXPECT_EQ(s.notes[0]->text.text, "");
  EXPECT_EQ(s.notes[0]->text.id.value, 0u);
  EXPECT_EQ(s.notes[0]->text.paras.size(), 1u);
  // An index past the end appends.
  s.notes_inserted(99, 1);
  EXPECT_EQ(note_ids(s.notes), (std::vector<std::uint64_t>{5, 6, 4, 7}));

  Story empty;
  EXPECT_EQ(empty.next_note_id(), 1u);

  // With the largest id taken, the lowest free ids from 1.
  Story full;
  full.notes = {share(Footnote{kMax, Story{}}), share(Footnote{1, Story{}}), share(Footnote{2, Story{}})};
  EXPECT_EQ(full.next_note_id(), 3u);
  full.notes_inserted(0, 2);
  EXPECT_EQ(note_ids(full.notes), (std::vector<std::uint64_t>{3, 4, kMax, 1, 2}));
}

TEST(StoryMarks, IdRunsAgreeWithTheLocalIdRule) {
  // A run of ids handed out one by one must equal next_local_id over the growing collection.
  std::mt19937_64 rng(5);
  const std::vector<std::uint64_t> specials = {1, 2, 3, kMax, kMax - 1, kMax - 2};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint64_t> ids;
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) ids.push_back(rng() % 2 ? specials[rng() % specials.size()] : rng() % 8);
    detail::LocalIds run(ids);
    for (int k = 0; k < 6; ++k) {
      const std::uint64_t want = ids::next_local_id(ids);
      ASSERT_EQ(run.next(), want) << "round " << round << " step " << k;
      ids.push_back(want);
    }
  }
}

TEST(StoryMarks, AnchorIdsCarryTheStoryId) {
  constexpr std::uint64_t B = std::uint64_t{1} << 24;
  auto story_with_anchors = [](std::uint64_t id, std::vector<std::uint64_t> anchor_ids) {
    Story s{StoryId{id}};
    for (std::uint64_t a : anchor_ids) s.anchors.edit().push_back(share(TextAnchor{a, ""}));
    return s;
  };
  struct Case {
    const char* name;
    std::uint64_t story;
    std::vector<std::uint64_t> anchors;
    std::uint64_t elsewhere;
    std::uint64_t want;
  };
  const std::uint64_t big = std::uint64_t{1} << 40;  // the first story id whose block does not fit
  const Case cases[] = {
      {"first", 5, {}, 0, 5 * B + 1},
      {"story 0", 0, {}, 0, 1},
      // Nested stories share block 0: ids other notes hold count, those of other blocks do not.
      {"story 0 after another note's", 0, {}, 3, 4},
      {"story 0 after its own", 0, {7}, 3, 8},
      {"story 0 beside story blocks", 0, {}, 5 * B + 2, 1},
      {"next in block", 7, {7 * B + 1, 7 * B + 3, 9 * B + 8}, 0, 7 * B + 4},
      {"others do not count", 5, {9 * B + 8}, 0, 5 * B + 1},
      {"below the block", 7, {3}, 0, 7 * B + 1},
      {"last id of the block", 7, {7 * B + B - 2}, 0, 7 * B + B - 1},
      // The block is full: one above every id known, here and elsewhere.
      {"full block", 7, {7 * B + B - 1, 8 * B + 5}, 0, 8 * B + 6},
      {"full block, document", 7, {7 * B + B - 1}, 20 * B, 20 * B + 1},
      // Story ids from 2^40 on have no block in 64 bits.
      {"story 2^40", big, {}, 0, 1},
      {"story 2^40 with anchors", big, {12, 4}, 0, 13},
      {"story 2^53", std::uint64_t{1} << 53, {}, 99 * B, 99 * B + 1},
      {"last story with a block", big - 1, {}, 0, (big - 1) * B + 1},
      {"last block full", big - 1, {kMax}, 0, 1},
      {"every id up to the largest", big + 3, {kMax, 1, 2}, 0, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(story_with_anchors(c.story, c.anchors).next_anchor_id(c.elsewhere), c.want) << c.name;
  }
}

TEST(StoryMarks, FixTablesKeepsTheFirstAnchoredReference) {
  const std::string anchor = u8(U"\uE009");
  auto table = [](std::uint64_t id) {
    Table t;
    t.id = id;
    return share(std::move(t));
  };
  {
    // Two paragraphs name table 7, each holding a marker: the first keeps it.
    Story s = story_of(anchor + "\n" + anchor);
    s.paras[0].table = 7;
    s.paras[1].table = 7;
    s.tables.edit()[7] = table(7);
    s.fix_tables();
    EXPECT_EQ(s.paras[0].table, 7u);
    EXPECT_FALSE(s.paras[1].table);
    EXPECT_TRUE(s.tables.contains(7));
  }
  {
    // A reference without a marker is cleared, and the table no one keeps goes.
    Story s = story_of("a\n" + anchor);
    s.paras[0].table = 7;
    s.tables.edit()[7] = table(7);
    s.tables.edit()[8] = table(8);
    s.fix_tables();
    EXPECT_FALSE(s.paras[0].table);
    EXPECT_FALSE(s.paras[1].table);
    EXPECT_TRUE(s.tables.empty());
  }
  {
    // A reference to a table that is not stored is cleared.
    Story s = story_of(anchor);
    s.paras[0].table = 3;
    s.fix_tables();
    EXPECT_FALSE(s.paras[0].table);
  }
  {
    // No tables, no references: nothing changes.
    Story s = story_of("a\nb");
    const Story before = s;
    s.fix_tables();
    EXPECT_EQ(s.paras, before.paras);
  }
  {
    // More formats than paragraphs: the extra ones hold no marker.
    Story s = story_of(anchor);
    s.paras.resize(3);
    s.paras[2].table = 7;
    s.tables.edit()[7] = table(7);
    s.fix_tables();
    EXPECT_FALSE(s.paras[2].table);
    EXPECT_TRUE(s.tables.empty());
  }
}

// Which paragraph names which table, and the keys the story holds: what fix_tables decides.
struct Anchoring {
  std::vector<std::optional<std::uint64_t>> refs;
  std::vector<std::uint64_t> keys;
  friend bool operator==(const Anchoring&, const Anchoring&) = default;
};
Anchoring anchoring_of(const Story& s) {
  Anchoring out;
  for (const ParaFormat& f : s.paras) out.refs.push_back(f.table);
  for (const auto& [key, table] : s.tables) out.keys.push_back(key);
  return out;
}
// The anchoring a whole fix_tables gives the story, forgetting what it knew of the state.
Anchoring fixed_whole(const Story& s) {
  Story whole = s;
  whole.tables_sound_at = {};
  whole.fix_tables();
  return anchoring_of(whole);
}

// Seeded edits of a story holding tables: typing, replacing and deleting within a paragraph (which
// leave every table anchored, and after which the story trusts the state it recorded instead of
// looking over its paragraphs again), line feeds typed and deleted, markers deleted, and between them
// tables put into the map and references set by hand without a paragraph or marker to hold them.
// After every edit the story's tables are anchored as a whole fix_tables anchors them.
TEST(StoryMarks, EditsLeaveTablesAnchoredAsAWholeFixWould) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto below = [&](std::size_t n) {
      return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::string text;
    for (int p = 0; p < 30; ++p) text += (p ? "\n" : "") + std::string("paragraph ") + std::to_string(p);
    Story s = story_of(text);
    for (std::uint64_t key = 40; key < 46; ++key)
      s.insert_table(s.para_ranges()[below(s.paras.size())].start, table_of(key));
    ASSERT_EQ(check_message(s), "ok");
    std::uint64_t next_key = 100;
    std::size_t trusted = 0;
    for (int step = 0; step < 400; ++step) {
      const std::size_t size = s.text.size();
      const std::size_t at = below(size + 1);
      const std::size_t end = std::min(size, at + below(6));
      const bool sound = s.tables_known_sound();
      const std::size_t kind = below(10);
      // The states made by hand are the next edit's to mend.
      if (kind == 0) {
        s.tables.edit()[next_key] = table_with_id(next_key);  // held by no paragraph
        ++next_key;
        continue;
      }
      if (kind == 1) {
        if (!s.tables.empty()) s.paras[below(s.paras.size())].table = s.tables.begin()->first;
        continue;
      }
      if (kind == 3 && at == end) continue;  // an empty deletion changes nothing
      switch (kind) {
        case 2:
          s.insert(at, "\n");
          break;
        case 3:
          s.delete_(at, end);
          break;
        case 4:
          s.replace(at, end, "\n");
          break;
        case 5:
          s.replace(at, end, "xy");
          break;
        default:
          s.insert(at, "e");
          break;
      }
      if (sound && s.tables_known_sound()) ++trusted;
      EXPECT_EQ(anchoring_of(s), fixed_whole(s)) << "step " << step;
      EXPECT_EQ(check_message(s), "ok") << "step " << step;
    }
    EXPECT_GT(trusted, 100u) << "the edits within a paragraph looked over the paragraphs every time";
  }
}

// A keystroke and a deletion within a paragraph of a story holding tables write neither its
// paragraph formats nor its map of tables: both stay shared with the copy from before the edit (the
// history's record of the story), however many tables the story holds.
TEST(StoryMarks, EditsWithinAParagraphLeaveTheFormatsAndTablesShared) {
  std::string text;
  for (int p = 0; p < 50; ++p) text += (p ? "\n" : "") + std::string("paragraph ") + std::to_string(p);
  Story s = story_of(text);
  for (std::uint64_t key = 10; key < 30; ++key)
    s.insert_table(s.para_ranges()[2 * (key - 10)].start, table_of(key));
  s.fix_tables();
  const std::size_t middle = s.para_ranges()[45].start + 3;
  for (int k = 0; k < 3; ++k) {
    const Story before = s;
    ASSERT_TRUE(s.tables.shares(before.tables));
    if (k == 0) s.insert(middle, "e");
    if (k == 1) s.replace(middle, middle + 2, "xyz");
    if (k == 2) s.delete_(middle, middle + 1);
    EXPECT_TRUE(s.tables.shares(before.tables)) << k;
    // The formats of the tables' paragraphs are the very records of the copy: their blocks were not
    // written.
    for (std::size_t i = 0; i < s.paras.size(); ++i) {
      if (!std::as_const(s.paras)[i].table) continue;
      EXPECT_EQ(&std::as_const(s.paras)[i], &std::as_const(before.paras)[i])
          << k << ": paragraph " << i << " written";
    }
    EXPECT_EQ(anchoring_of(s), fixed_whole(s)) << k;
    EXPECT_EQ(s.tables.size(), 20u);
  }
  // Writing one table gives the story a map of its own; the copy keeps the table it had.
  const Story before = s;
  s.table_mut(12)->style = "Changed";
  EXPECT_FALSE(s.tables.shares(before.tables));
  EXPECT_EQ(before.tables.at(12)->style, "");
  EXPECT_EQ(s.tables.at(12)->style, "Changed");
  EXPECT_EQ(s.tables.at(13), before.tables.at(13));
}

}  // namespace
}  // namespace qv
