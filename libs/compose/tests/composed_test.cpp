#include "compose/composed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace qv::compose {
namespace {

// Nested compositions (cell texts, footnotes) compare by value, so two runs over the same input give
// equal stories even though each made its own nested records.
TEST(ComposedStory, NestedCompositionsCompareByValue) {
  auto note_text = [] {
    ComposedStory s;
    s.text_len = 5;
    s.frames.emplace_back().lines.edit().emplace_back().end = 5;
    return std::make_shared<const ComposedStory>(std::move(s));
  };
  auto host = [&](ComposedRef note) {
    ComposedStory s;
    PlacedNote placed;
    placed.label = "1";
    placed.composed = std::move(note);
    placed.source = std::make_shared<const std::string>("hello");
    s.frames.emplace_back().notes.push_back(placed);
    table::TableFrag frag;
    frag.cells.emplace_back().text = note_text();
    s.frames.back().tables.push_back(frag);
    return s;
  };
  EXPECT_EQ(host(note_text()), host(note_text()));
  ComposedStory changed = host(note_text());
  ComposedStory other = host(note_text());
  auto longer = std::make_shared<ComposedStory>(*other.frames[0].notes[0].composed);
  longer->text_len = 6;
  other.frames[0].notes[0].composed = longer;
  EXPECT_NE(changed, other);
  EXPECT_FALSE(same_composition(nullptr, note_text()));
  EXPECT_TRUE(same_composition(nullptr, nullptr));
}

}  // namespace
}  // namespace qv::compose

namespace qv::compose {
namespace {

// A frame's lines moved by an edit before them: read with their offsets and paragraph moved, equal to
// lines set there, the glyphs still shared; copies share the moved lines once made, a change makes
// the list its own, and threads reading it at once all see the same moved lines.
TEST(LineList, MovedLinesReadAsSetThere) {
  std::vector<Line> set;
  for (std::uint64_t i = 0; i < 50; ++i) {
    Line l;
    l.start = 100 + 10 * i;
    l.end = l.start + 9;
    l.paragraph = 3 + i / 4;
    PlacedGlyph g;
    g.offset = 2;
    g.len = 1;
    g.gid = static_cast<std::uint32_t>(i);
    l.glyphs = GlyphList({g});
    if (i == 0) l.drop_cap = DropCap{{0, 0, 10, 10}, 101, 8};
    set.push_back(std::move(l));
  }
  const LineList lines(set);
  const LineList::Shift shift{static_cast<std::uint64_t>(-7), 2};  // seven bytes fewer, two paragraphs more
  const LineList moved = LineList::moved(lines, shift);
  std::vector<Line> expect = set;
  for (Line& l : expect) {
    l.start -= 7;
    l.end -= 7;
    l.paragraph += 2;
    if (l.drop_cap) l.drop_cap->end -= 7;
  }
  EXPECT_EQ(moved, LineList(expect));
  EXPECT_EQ(moved.size(), 50u);
  EXPECT_EQ(moved[3].byte_of(moved[3].glyphs[0]), 100 + 30 - 7 + 2u);
  EXPECT_TRUE(moved[3].glyphs.shares(lines[3].glyphs));
  EXPECT_EQ(lines[3].start, 130u) << "the shared lines keep their own offsets";
  EXPECT_EQ(LineList::moved(moved, {7, static_cast<std::uint64_t>(-2)}), lines) << "shifts add up";

  const LineList copy = moved;  // after the moved lines were made: shares them
  EXPECT_EQ(copy.data(), moved.data());
  LineList own = moved;
  own.edit()[0].baseline = 5;
  EXPECT_NE(own.data(), moved.data());
  EXPECT_EQ(own[0].start, 93u);
  EXPECT_EQ(moved[0].baseline, 0);

  const LineList fresh = LineList::moved(lines, shift);
  std::vector<std::thread> readers;
  std::vector<const Line*> seen(4);
  std::vector<std::uint64_t> sums(4);
  for (std::size_t t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      seen[t] = fresh.data();
      for (const Line& l : fresh) sums[t] += l.start;
    });
  for (std::thread& r : readers) r.join();
  for (std::size_t t = 0; t < 4; ++t) {
    EXPECT_EQ(seen[t], fresh.data()) << "one moved copy for every reader";
    EXPECT_EQ(sums[t], 50 * 93 + 10 * (49 * 50 / 2)) << t;
  }
}

}  // namespace
}  // namespace qv::compose
