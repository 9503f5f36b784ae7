#include "compose/composed.hpp"

#include <gtest/gtest.h>

#include "fonts/face.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qv::compose {
namespace {

// The glyphs a list's reader walks, each made whole, with the values it gives on its own checked
// against the glyph's.
std::vector<PlacedGlyph> read_all(const GlyphList& list) {
  std::vector<PlacedGlyph> out;
  out.reserve(list.size());
  for (GlyphList::Reader r(list); !r.done(); r.next()) {
    const PlacedGlyph g = r.glyph();
    EXPECT_EQ(r.index(), out.size());
    EXPECT_EQ(r.size(), list.size());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.x()), std::bit_cast<std::uint64_t>(g.x)) << out.size();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.advance()), std::bit_cast<std::uint64_t>(g.advance)) << out.size();
    EXPECT_EQ(r.gid(), g.gid) << out.size();
    EXPECT_EQ(r.offset(), g.offset) << out.size();
    EXPECT_EQ(r.len(), g.len) << out.size();
    EXPECT_LT(r.shared_index(), r.shared_values().size()) << out.size();
    EXPECT_EQ(r.shared_values().size(), list.shared_values());
    out.push_back(g);
  }
  return out;
}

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

// A glyph names its face by address: the list keeps every face its glyphs name alive, and only
// those, through edits and copies.
TEST(GlyphList, HoldsTheFacesItsGlyphsName) {
  std::weak_ptr<const fonts::FontFace> a_seen, b_seen, c_seen;
  GlyphList list;
  {
    const fonts::FaceRef a = fonts::FontFace::empty("A", "Regular");
    const fonts::FaceRef b = fonts::FontFace::empty("B", "Regular");
    a_seen = a;
    b_seen = b;
    std::vector<PlacedGlyph> glyphs(5);
    glyphs[0].face = a;
    glyphs[1].face = b;
    glyphs[2].face = a;  // glyphs[3] has none
    glyphs[4].face = b;
    list = GlyphList(std::move(glyphs));
  }
  ASSERT_FALSE(a_seen.expired());
  ASSERT_FALSE(b_seen.expired());
  EXPECT_EQ(list.faces().size(), 2u);
  EXPECT_EQ(list[1].face->family(), "B");
  EXPECT_EQ(list[1].face.shared(), b_seen.lock());

  GlyphList before = list;
  {
    const fonts::FaceRef c = fonts::FontFace::empty("C", "Regular");
    c_seen = c;
    auto edit = list.edit();
    edit[1].face = c;
    edit[4].face = c;
  }
  ASSERT_FALSE(c_seen.expired());
  EXPECT_EQ(list[4].face->family(), "C");
  EXPECT_EQ(list.faces().size(), 2u);  // A and C
  EXPECT_FALSE(b_seen.expired());      // the copy taken before still names B
  EXPECT_EQ(before[1].face->family(), "B");
  EXPECT_NE(list, before);

  { const GlyphList gone = std::move(before); }
  EXPECT_TRUE(b_seen.expired());
  list.clear();
  EXPECT_TRUE(a_seen.expired());
  EXPECT_TRUE(c_seen.expired());
}

// A list two lines share, renamed in one of them, is copied for that line first: the copy holds the
// faces its glyphs name on its own, after the first list and every other holder are gone, and the
// first list reads as it was.
TEST(GlyphList, ACopyMadeOwnHoldsItsFacesOnItsOwn) {
  std::weak_ptr<const fonts::FontFace> seen;
  GlyphList renamed;
  const std::uint32_t styles[] = {5, 6, 7};
  {
    const fonts::FaceRef a = fonts::FontFace::empty("A", "Regular");
    seen = a;
    std::vector<PlacedGlyph> glyphs(3);
    for (std::uint32_t i = 0; i < 3; ++i) {
      glyphs[i].face = a;
      glyphs[i].style = i;
      glyphs[i].x = 2.5 * i;
      glyphs[i].advance = 2.5;
    }
    const GlyphList list(glyphs);
    renamed = list;
    ASSERT_TRUE(renamed.shares(list));
    ASSERT_TRUE(renamed.rename_styles(styles));
    EXPECT_FALSE(renamed.shares(list));
    for (std::uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(list[i], glyphs[i]) << i;
      EXPECT_EQ(renamed[i].style, styles[i]) << i;
      EXPECT_EQ(renamed[i].x, glyphs[i].x) << i;
    }
  }
  ASSERT_FALSE(seen.expired());
  ASSERT_EQ(renamed.faces().size(), 1u);
  EXPECT_EQ(renamed[2].face->family(), "A");
  GlyphList moved = std::move(renamed);
  const GlyphList& same = moved;
  moved = same;
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[1].style, styles[1]);
  EXPECT_FALSE(seen.expired());
  moved.clear();
  EXPECT_TRUE(seen.expired());
}

// Upright-block markers sit beside the glyphs; lists compare them by value, whatever order they are
// counted in, and a count past them reads as no marker.
TEST(GlyphList, ComparesUprightBlocksByValue) {
  const shape::UprightBlock one{true, 1, 2, 12};
  const shape::UprightBlock two{true, 3, 4, 12};
  auto list = [](std::uint32_t first, std::uint32_t second, std::vector<shape::UprightBlock> blocks) {
    std::vector<PlacedGlyph> glyphs(3);
    glyphs[0].block = first;
    glyphs[1].block = second;
    return GlyphList(std::move(glyphs), std::move(blocks));
  };
  const GlyphList a = list(1, 2, {one, two});
  EXPECT_EQ(*a.block_of(a[0]), one);
  EXPECT_EQ(*a.block_of(a[1]), two);
  EXPECT_EQ(a.block_of(a[2]), nullptr);
  EXPECT_EQ(a, list(2, 1, {two, one}));
  EXPECT_NE(a, list(1, 1, {one, two}));
  EXPECT_NE(a, list(1, 2, {one, shape::UprightBlock{true, 3, 4, 10}}));
  EXPECT_NE(a, list(1, 0, {one}));
  const GlyphList past = list(1, 5, {one});
  EXPECT_EQ(past.block_of(past[1]), nullptr);
  EXPECT_EQ(past, list(1, 0, {one}));  // a count past the markers reads as the default marker
}

// The list keeps its glyphs packed, what a line's glyphs share kept once: every field reads back bit
// for bit, by index, by iteration and unpacked whole, whatever the list was built by, including the values a comparison would merge or lose (a
// zero's sign, a NaN's payload, offsets past 2^32 and offsets wrapped below the line's start).
TEST(GlyphList, KeepsEveryFieldBitForBit) {
  const fonts::FaceRef a = fonts::FontFace::empty("A", "Regular");
  const fonts::FaceRef b = fonts::FontFace::empty("B", "Regular");
  const double nan = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<PlacedGlyph> glyphs;
  const auto glyph = [&](auto set) {
    PlacedGlyph g;
    g.face = a;
    g.x = 10.0 * static_cast<double>(glyphs.size());
    g.advance = 5.25;
    g.sx = g.sy = 0.011;
    g.offset = glyphs.size();
    g.len = 1;
    g.gid = 40 + static_cast<std::uint32_t>(glyphs.size());
    set(g);
    glyphs.push_back(g);
  };
  glyph([](PlacedGlyph&) {});
  glyph([](PlacedGlyph&) {});  // the same shared values as the one before
  glyph([](PlacedGlyph& g) { g.y = -0.0; });
  glyph([&](PlacedGlyph& g) { g.y = nan; g.x = -inf; g.advance = nan; });
  glyph([&](PlacedGlyph& g) { g.sx = -0.0; g.sy = inf; });
  glyph([](PlacedGlyph& g) { g.offset = (std::uint64_t{1} << 40) + 3; g.len = (std::uint64_t{1} << 33) + 1; });
  glyph([](PlacedGlyph& g) { g.offset = std::numeric_limits<std::uint64_t>::max() - 4; });  // before the start
  glyph([](PlacedGlyph& g) { g.gid = std::numeric_limits<std::uint32_t>::max(); g.len = 0; });
  glyph([&](PlacedGlyph& g) { g.face = b; g.style = 7; g.block = 2; });
  glyph([](PlacedGlyph& g) { g.face = nullptr; g.visible = false; });
  glyph([](PlacedGlyph& g) { g.shaper_flag = true; });
  glyph([](PlacedGlyph& g) { g.rtl = true; });
  glyph([](PlacedGlyph& g) { g.filler = true; });
  glyph([](PlacedGlyph&) {});  // shares the first glyph's values again
  // Each a value of its own after a glyph that shares the first glyph's, but for the one that differs
  // from the glyph before only where no shared value looks (its x, advance, and the low halves of its
  // offset and id).
  glyph([](PlacedGlyph& g) { g.gid += 1u << 16; });  // the high half of the id alone
  glyph([](PlacedGlyph& g) { g.gid += 1u << 16; g.x += 0.5; g.advance = 7.75; });  // as the glyph before
  glyph([](PlacedGlyph& g) { g.style = 1; });
  glyph([](PlacedGlyph& g) { g.block = 1; });
  glyph([](PlacedGlyph& g) { g.len = 2; });

  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const auto expect_same = [&](const PlacedGlyph& got, const PlacedGlyph& want, std::size_t i) {
    EXPECT_EQ(got.face, want.face) << i;
    EXPECT_EQ(bits(got.x), bits(want.x)) << i;
    EXPECT_EQ(bits(got.y), bits(want.y)) << i;
    EXPECT_EQ(bits(got.advance), bits(want.advance)) << i;
    EXPECT_EQ(bits(got.sx), bits(want.sx)) << i;
    EXPECT_EQ(bits(got.sy), bits(want.sy)) << i;
    EXPECT_EQ(got.offset, want.offset) << i;
    EXPECT_EQ(got.len, want.len) << i;
    EXPECT_EQ(got.gid, want.gid) << i;
    EXPECT_EQ(got.style, want.style) << i;
    EXPECT_EQ(got.block, want.block) << i;
    EXPECT_EQ(got.visible, want.visible) << i;
    EXPECT_EQ(got.shaper_flag, want.shaper_flag) << i;
    EXPECT_EQ(got.rtl, want.rtl) << i;
    EXPECT_EQ(got.filler, want.filler) << i;
  };
  const auto expect_all = [&](const GlyphList& list) {
    ASSERT_EQ(list.size(), glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) expect_same(list[i], glyphs[i], i);
    std::size_t i = 0;
    for (const PlacedGlyph& g : list) expect_same(g, glyphs[i], i), ++i;
    i = glyphs.size();
    for (auto it = list.rbegin(); it != list.rend(); ++it) --i, expect_same(*it, glyphs[i], i);
    EXPECT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(glyphs.size()));
    EXPECT_EQ(list.begin()[3].gid, glyphs[3].gid);
    EXPECT_EQ((list.begin() + 5)->offset, glyphs[5].offset);
    // Unpacked into a list that held more glyphs before: those are gone.
    std::vector<PlacedGlyph> unpacked(glyphs.size() + 3);
    list.unpack_into(unpacked);
    ASSERT_EQ(unpacked.size(), glyphs.size());
    for (std::size_t k = 0; k < glyphs.size(); ++k) expect_same(unpacked[k], glyphs[k], k);
    // Walked in its packed form by a reader.
    const std::vector<PlacedGlyph> read = read_all(list);
    ASSERT_EQ(read.size(), glyphs.size());
    for (std::size_t k = 0; k < glyphs.size(); ++k) expect_same(read[k], glyphs[k], k);
  };

  const GlyphList from_vector(glyphs);
  expect_all(from_vector);
  // Glyphs 0, 1 and 13 share one entry, and so do 14 and 15; each other glyph has its own (glyph 5 by
  // its len and the high half of its offset, 6 by that half alone, 7 by its len and the high half of
  // its id, 14 by that half alone).
  EXPECT_EQ(from_vector.shared_values(), glyphs.size() - 3);
  EXPECT_EQ(from_vector.faces().size(), 2u);

  GlyphList edited = from_vector;
  { auto edit = edited.edit(); }  // unpacked and packed again unchanged
  expect_all(edited);
  expect_all(from_vector);
  {
    auto edit = edited.edit();
    edit[0].y = 1.5;
  }
  EXPECT_EQ(edited[0].y, 1.5);
  EXPECT_EQ(edited[1].y, 0.0);  // its neighbour, which shared its values, kept its own
  expect_all(from_vector);       // the copy edited was made its own first
  std::vector<PlacedGlyph> unpacked(2);
  GlyphList().unpack_into(unpacked);
  EXPECT_TRUE(unpacked.empty()) << "an empty list unpacked left glyphs behind";
  EXPECT_TRUE(GlyphList::Reader(GlyphList()).done());
}

// A glyph's x comes back bit for bit whether it stands where the glyph before it ends (the list then
// keeps no x of its own for it) or not: a glyph moved back or on, a zero of the other sign where the
// glyph before ends at zero, NaNs and infinities running on, glyphs on either side of a step of
// glyphs the list keeps one x for, lines of one glyph and of a few steps, and a line of more distinct
// advances than a glyph's index names; read by index, walked both ways (and on from inside the list),
// unpacked, and packed again by an edit.
TEST(GlyphList, KeepsEachGlyphsXWhereverItStands) {
  const double nan = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::size_t count;
    std::vector<std::pair<std::size_t, double>> moved;  // glyph, x set apart from where it would run on
    bool many_advances = false;
  };
  const Case cases[] = {
      {"one glyph", 1, {}},
      {"a step", 16, {}},
      {"a step and one", 17, {{16, 99.0}}},
      {"moved on either side of a step", 70, {{15, 1.0}, {16, 2.0}, {17, -3.0}, {31, 4.5}, {32, 4.5}, {47, 0.0}}},
      {"the other zero where the glyph before ends at zero", 20, {{4, -0.0}, {5, 0.0}, {18, -0.0}}},
      {"a NaN and infinities running on", 40, {{3, nan}, {20, inf}, {36, -inf}}},
      {"every glyph moved", 33, {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {30, 1.0}, {31, 1.0}, {32, 1.0}}},
      {"more distinct advances than an index names", 70'000, {{5, 1.0}, {65'600, -2.0}, {69'999, 3.0}}, true},
  };
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const Case& c : cases) {
    std::vector<PlacedGlyph> glyphs(c.count);
    double x = 0.5;
    for (std::size_t i = 0; i < c.count; ++i) {
      PlacedGlyph& g = glyphs[i];
      g.advance = c.many_advances ? 0.125 * static_cast<double>(i) : (i % 3 == 0 ? 0.1 : i % 3 == 1 ? 2.7 : -0.3);
      g.offset = i;
      g.len = 1;
      g.x = x;
      for (const auto& [at, moved] : c.moved)
        if (at == i) g.x = moved;
      x = g.x + g.advance;
    }
    if (c.name == std::string_view("the other zero where the glyph before ends at zero")) {
      glyphs[3].x = -glyphs[3].advance;  // glyph 3 ends at +0, glyph 4 stands at -0
      glyphs[17].x = -glyphs[17].advance;
    }
    const auto expect_all = [&](const GlyphList& list, const char* how) {
      ASSERT_EQ(list.size(), glyphs.size()) << c.name << how;
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        ASSERT_EQ(bits(list[i].x), bits(glyphs[i].x)) << c.name << how << " " << i;
        ASSERT_EQ(bits(list[i].advance), bits(glyphs[i].advance)) << c.name << how << " " << i;
      }
      std::size_t i = 0;
      for (const PlacedGlyph& g : list) {
        ASSERT_EQ(bits(g.x), bits(glyphs[i].x)) << c.name << how << " " << i;
        ++i;
      }
      for (auto it = list.rbegin(); it != list.rend(); ++it) {
        --i;
        ASSERT_EQ(bits(it->x), bits(glyphs[i].x)) << c.name << how << " " << i;
      }
      // Walked on from a glyph inside the list, reading each glyph or only some, with a copy read one
      // ahead: the x an iterator carries on are those of the glyphs.
      for (const std::size_t from : {0, 1, 15, 16, 17, 33}) {
        for (const std::size_t every : {1, 2, 3}) {
          if (from >= glyphs.size()) continue;
          auto it = list.begin() + static_cast<std::ptrdiff_t>(from);
          for (std::size_t k = from; k < glyphs.size(); ++k, ++it) {
            if ((k - from) % every != 0) continue;
            ASSERT_EQ(bits(it->x), bits(glyphs[k].x)) << c.name << how << " " << from << " " << every << " " << k;
            if (k + 1 < glyphs.size()) {
              ASSERT_EQ(bits(std::next(it)->x), bits(glyphs[k + 1].x)) << c.name << how << " " << from << " " << k;
            }
          }
        }
      }
      std::vector<PlacedGlyph> unpacked(3);
      list.unpack_into(unpacked);
      ASSERT_EQ(unpacked.size(), glyphs.size()) << c.name << how;
      for (std::size_t k = 0; k < glyphs.size(); ++k) {
        ASSERT_EQ(bits(unpacked[k].x), bits(glyphs[k].x)) << c.name << how << " " << k;
        ASSERT_EQ(unpacked[k].offset, glyphs[k].offset) << c.name << how << " " << k;
      }
      const std::vector<PlacedGlyph> read = read_all(list);
      ASSERT_EQ(read.size(), glyphs.size()) << c.name << how;
      for (std::size_t k = 0; k < glyphs.size(); ++k) {
        ASSERT_EQ(bits(read[k].x), bits(glyphs[k].x)) << c.name << how << " " << k;
        ASSERT_EQ(bits(read[k].advance), bits(glyphs[k].advance)) << c.name << how << " " << k;
      }
    };
    const GlyphList list(glyphs);
    expect_all(list, "");
    GlyphList edited = list;
    {
      auto edit = edited.edit();
      edit[0].x = -7.0;  // the first glyph moved: the one after it no longer runs on from it
    }
    glyphs[0].x = -7.0;
    expect_all(edited, " edited");
  }
}

// Two lists compare as their glyphs compare one by one, whether they are packed alike or not: lists of
// the same glyphs are equal (with many distinct values or advances too), lists apart in one value of
// one glyph (its own, a value its run shares, its advance, its x, a face) are not, a NaN anywhere
// makes lists of the same glyphs unequal, and a zero of either sign or an infinity leaves them equal.
TEST(GlyphList, ComparesAsItsGlyphsCompare) {
  const fonts::FaceRef face_a = fonts::FontFace::empty("A", "Regular");
  const fonts::FaceRef face_b = fonts::FontFace::empty("B", "Regular");
  // A line of `n` glyphs, each run on from the one before, in runs of ten sharing a baseline offset.
  const auto line = [&](std::size_t n, std::size_t distinct_values, std::size_t distinct_advances) {
    std::vector<PlacedGlyph> glyphs(n);
    double x = 1.5;
    for (std::size_t i = 0; i < n; ++i) {
      PlacedGlyph& g = glyphs[i];
      g.face = i % 20 < 10 ? face_a : face_b;
      g.y = static_cast<double>(i % distinct_values / 10);
      g.len = i % distinct_values;
      g.advance = 0.25 * static_cast<double>(i % distinct_advances);
      g.offset = i;
      g.gid = static_cast<std::uint32_t>(100 + i % 7);
      g.sx = g.sy = 0.01;
      g.x = x;
      x += g.advance;
    }
    return glyphs;
  };
  using Change = void (*)(std::vector<PlacedGlyph>&);
  const struct Case {
    const char* name;
    std::size_t n, values, advances;
    Change both;   // made to both lines
    Change other;  // made to the second line only
  } cases[] = {
      {"the same glyphs", 40, 40, 4, nullptr, nullptr},
      {"the same glyphs, more distinct values than an index names", 600, 600, 4, nullptr, nullptr},
      {"the same glyphs, more distinct advances than an index names", 600, 30, 600, nullptr, nullptr},
      {"a glyph's own value", 40, 40, 4, nullptr, [](auto& g) { g[17].gid = 999; }},
      {"a value a run shares", 40, 40, 4, nullptr, [](auto& g) { g[12].y = 7.25; }},
      {"the high half of an id", 40, 40, 4, nullptr, [](auto& g) { g[3].gid += 1u << 16; }},
      {"an advance", 40, 40, 4, nullptr, [](auto& g) { g[39].advance = 9.0; }},
      {"an x", 40, 40, 4, nullptr, [](auto& g) { g[20].x += 1.0; }},
      {"a face", 40, 40, 4, nullptr, [](auto& g) { g[5].face = nullptr; }},
      {"a value among many", 600, 600, 4, nullptr, [](auto& g) { g[450].len = 1; }},
      {"an advance among many", 600, 30, 600, nullptr, [](auto& g) { g[450].advance = -1.0; }},
      {"a NaN advance in both", 40, 40, 4, [](auto& g) { g[30].advance = std::numeric_limits<double>::quiet_NaN(); },
       nullptr},
      {"a NaN x in both", 40, 40, 4, [](auto& g) { g[8].x = std::numeric_limits<double>::quiet_NaN(); }, nullptr},
      {"a NaN baseline offset in both", 40, 40, 4, [](auto& g) { g[2].y = std::numeric_limits<double>::quiet_NaN(); },
       nullptr},
      {"a NaN scale in both", 40, 40, 4, [](auto& g) { g[2].sy = std::numeric_limits<double>::quiet_NaN(); }, nullptr},
      {"infinities running on to a NaN in both", 40, 40, 4,
       [](auto& g) {
         g[10].advance = std::numeric_limits<double>::infinity();
         g[11].x = g[10].x + g[10].advance;
         g[11].advance = -std::numeric_limits<double>::infinity();
         g[12].x = g[11].x + g[11].advance;
       },
       nullptr},
      {"an infinite advance in both", 40, 40, 4,
       [](auto& g) {
         g[39].advance = std::numeric_limits<double>::infinity();
       },
       nullptr},
      {"a zero of the other sign", 40, 40, 4, [](auto& g) { g[0].y = 0.0; }, [](auto& g) { g[0].y = -0.0; }},
  };
  for (const Case& c : cases) {
    std::vector<PlacedGlyph> a = line(c.n, c.values, c.advances);
    if (c.both) c.both(a);
    std::vector<PlacedGlyph> b = a;
    if (c.other) c.other(b);
    const bool equal = a == b;  // glyph by glyph, as PlacedGlyph compares
    const GlyphList x(a), y(b);
    EXPECT_EQ(x == y, equal) << c.name;
    EXPECT_EQ(y == x, equal) << c.name;
  }
}

// Renaming a list's styles gives the list packed from the glyphs renamed alike, value for value and
// shared value for shared value, and leaves a list that another line shares as it was; a renaming
// that would name two of its styles alike changes nothing.
TEST(GlyphList, RenamesItsStylesAsPackingTheRenamedGlyphs) {
  std::vector<PlacedGlyph> glyphs(12);
  const std::uint32_t styles[] = {1, 2, 1, 3, 3, 0, 2, 1, 7, 0, 3, 2};  // 7: past the renaming
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    glyphs[i].x = static_cast<double>(i);
    glyphs[i].y = i % 2 ? 1.0 : 0.0;
    glyphs[i].style = styles[i];
  }
  struct Case {
    const char* name;
    std::vector<std::uint32_t> renaming;
    bool renamed;
    bool kept;  // every style named as it was
  };
  const Case cases[] = {
      {"one to one", {9, 4, 5, 6}, true, false},
      {"onto indices the list held already", {3, 2, 1, 4}, true, false},
      {"longer than the styles it names", {8, 4, 5, 6, 7}, true, false},
      {"two styles named alike", {9, 4, 4, 6}, false, false},
      {"a style named as the ones past the renaming", {0, 4, 5, 6}, false, false},
      {"each style as itself", {0, 1, 2, 3, 4, 5, 6, 7}, true, true},
      {"each as itself but the last, past the renaming", {0, 1, 2, 3}, false, false},
      {"as itself but one", {0, 1, 2, 3, 4, 5, 6, 8}, true, false},
  };
  for (const Case& c : cases) {
    std::vector<PlacedGlyph> want = glyphs;
    for (PlacedGlyph& g : want) g.style = g.style < c.renaming.size() ? c.renaming[g.style] : 0;
    GlyphList list(glyphs);
    const GlyphList shared = list;
    EXPECT_EQ(list.keeps_styles(c.renaming), c.kept) << c.name;
    EXPECT_EQ(list.keeps_styles(c.renaming), want == glyphs) << c.name;
    ASSERT_EQ(list.rename_styles(c.renaming), c.renamed) << c.name;
    const GlyphList& expected = c.renamed ? GlyphList(want) : GlyphList(glyphs);
    EXPECT_TRUE(list == expected) << c.name;
    EXPECT_EQ(list.shared_values(), expected.shared_values()) << c.name;
    for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(list[i].style, expected[i].style) << c.name << " " << i;
    EXPECT_TRUE(shared == GlyphList(glyphs)) << c.name;
  }
}

// A line of more distinct values than the list searches one by one still packs each value once when
// set from a vector, and reads back whole.
TEST(GlyphList, ManyDistinctValues) {
  std::vector<PlacedGlyph> glyphs(400);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    glyphs[i].x = static_cast<double>(i);
    glyphs[i].y = static_cast<double>(i % 100);  // 100 distinct, then again from the first
  }
  const GlyphList list(glyphs);
  ASSERT_EQ(list.size(), glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(list[i], glyphs[i]) << i;
  EXPECT_EQ(list.shared_values(), 100u);
}

// A line of more distinct values than a glyph's own index can name (just past it, or by far) reads
// back whole, by index and unpacked, the glyphs before the one that went past it too, and so does the
// line unpacked by an edit and packed again; so does a line of as many as it names.
TEST(GlyphList, MoreDistinctValuesThanAGlyphIndexHolds) {
  for (const std::size_t distinct : {std::size_t{256}, std::size_t{257}, std::size_t{66'000}}) {
    SCOPED_TRACE(distinct);
    std::vector<PlacedGlyph> glyphs(70'000);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      glyphs[i].x = static_cast<double>(i);
      glyphs[i].len = i < distinct ? i : i % 7;  // distinct, then a few shared again
      glyphs[i].gid = static_cast<std::uint32_t>(40'000 + i % 1000);
    }
    const GlyphList list(glyphs);
    GlyphList edited = list;
    {
      auto edit = edited.edit();
      edit[0].y = 2;
    }
    std::vector<PlacedGlyph> want = glyphs;
    want[0].y = 2;
    ASSERT_EQ(edited.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(edited[i], want[i]) << i;
    ASSERT_EQ(list.size(), glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) ASSERT_EQ(list[i], glyphs[i]) << i;
    std::vector<PlacedGlyph> unpacked;
    list.unpack_into(unpacked);
    EXPECT_TRUE(unpacked == glyphs);
    edited.unpack_into(unpacked);
    EXPECT_TRUE(unpacked == want);
    EXPECT_TRUE(read_all(list) == glyphs);
    EXPECT_TRUE(read_all(edited) == want);
    EXPECT_EQ(list.shared_values(), distinct);
    EXPECT_EQ(edited.shared_values(), distinct + 1);
  }
}

// A line of more distinct advances than a glyph's own index names (just past it, or by far), whose
// offsets run on past 16 bits, reads back whole, by index and unpacked, the glyphs before the one that
// went past it too, and so does the line unpacked by an edit and packed again; so does a line of as
// many as it names; a line of a few advances keeps each once.
TEST(GlyphList, MoreDistinctAdvancesThanAGlyphIndexHolds) {
  for (const std::size_t distinct : {std::size_t{255}, std::size_t{256}, std::size_t{66'000}}) {
    SCOPED_TRACE(distinct);
    std::vector<PlacedGlyph> glyphs(70'000);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      glyphs[i].x = static_cast<double>(i);
      // distinct, then two (the -0 one more)
      glyphs[i].advance = i < distinct ? 0.25 * static_cast<double>(i) : (i % 2 ? -0.0 : 0.0);
      glyphs[i].offset = 3 * i;
    }
    const GlyphList list(glyphs);
    GlyphList edited = list;
    {
      auto edit = edited.edit();
      edit[1].advance = 7.5;
    }
    std::vector<PlacedGlyph> want = glyphs;
    want[1].advance = 7.5;
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    ASSERT_EQ(list.size(), glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      ASSERT_EQ(bits(list[i].advance), bits(glyphs[i].advance)) << i;
      ASSERT_EQ(list[i], glyphs[i]) << i;
      ASSERT_EQ(bits(edited[i].advance), bits(want[i].advance)) << i;
    }
    std::vector<PlacedGlyph> unpacked;
    list.unpack_into(unpacked);
    EXPECT_TRUE(unpacked == glyphs);
    edited.unpack_into(unpacked);
    EXPECT_TRUE(unpacked == want);
    EXPECT_TRUE(read_all(list) == glyphs);
    EXPECT_TRUE(read_all(edited) == want);
  }

  std::vector<PlacedGlyph> unpacked;
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  std::vector<PlacedGlyph> few(300);
  for (std::size_t i = 0; i < few.size(); ++i) {
    few[i].x = static_cast<double>(i);
    few[i].advance = i % 3 == 0 ? 4.0 : i % 3 == 1 ? -0.0 : 0.0;  // a zero of either sign stays apart
  }
  const GlyphList short_list(few);
  for (std::size_t i = 0; i < few.size(); ++i)
    ASSERT_EQ(bits(short_list[i].advance), bits(few[i].advance)) << i;
  short_list.unpack_into(unpacked);
  EXPECT_TRUE(unpacked == few);
}

// The digest and the extent of the glyphs a list is made from, each on its own, both in one pass or
// both as the list is packed, are the list's own, bit for bit: with values no digest stands for, with
// NaNs the extent passes over, and past what a glyph's index names; the list packed with them is the
// list packed alone.
TEST(GlyphList, DigestAndExtentOfItsGlyphsAreItsOwn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto line = [](std::size_t n, auto set) {
    std::vector<PlacedGlyph> glyphs(n);
    for (std::size_t i = 0; i < n; ++i) {
      glyphs[i].x = 6.5 * static_cast<double>(i);
      glyphs[i].advance = 6.5;
      glyphs[i].gid = static_cast<std::uint32_t>(40 + i % 30);
      glyphs[i].style = static_cast<std::uint32_t>(i % 3);
      set(glyphs[i], i);
    }
    return glyphs;
  };
  const struct {
    const char* name;
    std::vector<PlacedGlyph> glyphs;
  } cases[] = {
      {"empty", {}},
      {"plain", line(80, [](PlacedGlyph&, std::size_t) {})},
      {"raised and lowered", line(20, [](PlacedGlyph& g, std::size_t i) { g.y = i % 2 ? -3.25 : -0.0; })},
      {"a NaN advance", line(5, [&](PlacedGlyph& g, std::size_t i) { g.advance = i == 2 ? nan : g.advance; })},
      {"a NaN baseline offset", line(5, [&](PlacedGlyph& g, std::size_t i) { g.y = i == 1 ? nan : 0; })},
      {"an infinite x", line(5, [&](PlacedGlyph& g, std::size_t i) { g.x = i == 4 ? -inf : g.x; })},
      {"ids past 16 bits", line(9, [](PlacedGlyph& g, std::size_t i) { g.gid = 70'000 + static_cast<std::uint32_t>(i); })},
      {"more values than an index names", line(70'000, [](PlacedGlyph& g, std::size_t i) { g.y = static_cast<double>(i); })},
  };
  for (const auto& c : cases) {
    const GlyphList list(c.glyphs);
    EXPECT_EQ(glyph_digest(std::span<const PlacedGlyph>(c.glyphs)), glyph_digest(list)) << c.name;
    const GlyphExtent::Value want = glyph_extent(list);
    const GlyphExtent::Value got = glyph_extent(std::span<const PlacedGlyph>(c.glyphs));
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    EXPECT_TRUE(bits(got.x0) == bits(want.x0) && bits(got.x1) == bits(want.x1) && bits(got.lift) == bits(want.lift))
        << c.name;
    const GlyphSummary both = glyph_digest_and_extent(c.glyphs);
    EXPECT_EQ(both.digest, glyph_digest(list)) << c.name << ", in one pass";
    EXPECT_TRUE(bits(both.extent.x0) == bits(want.x0) && bits(both.extent.x1) == bits(want.x1) &&
                bits(both.extent.lift) == bits(want.lift))
        << c.name << ", in one pass";
    GlyphSummary packing;
    packing.digest = Digest::Value{1, 2};  // what it held before is not kept
    const GlyphList packed(c.glyphs, {}, packing);
    EXPECT_EQ(packing.digest, glyph_digest(list)) << c.name << ", as packed";
    EXPECT_TRUE(bits(packing.extent.x0) == bits(want.x0) && bits(packing.extent.x1) == bits(want.x1) &&
                bits(packing.extent.lift) == bits(want.lift))
        << c.name << ", as packed";
    // Bit for bit: a NaN glyph compares equal to none, itself included.
    std::vector<PlacedGlyph> a, b;
    packed.unpack_into(a);
    list.unpack_into(b);
    EXPECT_TRUE(a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(PlacedGlyph)) == 0))
        << c.name;
    EXPECT_EQ(packed.shared_values(), list.shared_values()) << c.name;
  }
}

}  // namespace
}  // namespace qv::compose

namespace qv::compose {
namespace {

// A frame's lines moved by an edit before them: read with their offsets and paragraph moved, equal to
// lines set there, the glyphs still shared; copies share the moved lines once made, a change makes
// the list its own, and threads reading it at once all see the same moved lines.
TEST(ColumnRects, ReadAsTheirListAndCompareByValue) {
  const std::vector<Rect> two = {{0, 0, 100, 200}, {110, 0, 210, 200}};
  const auto held = std::make_shared<const std::vector<Rect>>(two);
  const ColumnRects shared(held), again(held), own(two), listed = {{0, 0, 100, 200}, {110, 0, 210, 200}};
  const ColumnRects none, empty(std::vector<Rect>{});
  const std::vector<Rect> one = {{0, 0, 100, 200}};
  const struct {
    const char* name;
    const ColumnRects& a;
    const ColumnRects& b;
    bool equal;
    bool shares;
  } cases[] = {
      {"one list read twice", shared, again, true, true},
      {"a list and a copy of its values", shared, own, true, false},
      {"set from a braced list", own, listed, true, false},
      {"none and an empty list", none, empty, true, false},
      {"other values", shared, ColumnRects(one), false, false},
      {"some and none", shared, none, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.a.shares(c.b), c.shares) << c.name;
  }
  EXPECT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[1].x0, 110);
  EXPECT_EQ(shared.back().x1, 210);
  EXPECT_EQ(&shared.get(), held.get()) << "read in place, not copied";
  const std::vector<Rect>& as_vector = own;
  EXPECT_EQ(as_vector, two);
  double width = 0;
  for (const Rect& r : shared) width += r.x1 - r.x0;
  EXPECT_EQ(width, 200);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());
}

// Frame f of a made-up thread: two lines from byte 100 f on, an anchored object, its own id.
FrameText numbered_frame(std::uint64_t f) {
  FrameText frame;
  for (std::uint64_t i = 0; i < 2; ++i) {
    Line l;
    l.start = 100 * f + 50 * i;
    l.end = l.start + 40;
    l.paragraph = 2 * f + i;
    l.baseline = 12.0 * static_cast<double>(i + 1);
    frame.lines.push_back(l);
  }
  frame.objects.push_back(PlacedObject{1, 2, 3, 4, f, 0, 1, 2});
  frame.frame = ItemId{1000 + f};
  frame.start = 100 * f;
  frame.end = 100 * f + 90;
  frame.depth = static_cast<double>(f);
  return frame;
}

// The frames of `list` as one vector of values, read through the list's own reading.
std::vector<FrameText> values(const FrameList& list) { return {list.begin(), list.end()}; }

TEST(FrameList, SharesStretchesAndReadsThemMoved) {
  std::vector<FrameText> set;
  for (std::uint64_t f = 0; f < 40; ++f) set.push_back(numbered_frame(f));
  const FrameList whole(set);
  EXPECT_EQ(whole.size(), 40u);
  EXPECT_EQ(values(whole), set);

  // An edit in frame 20 that added 7 bytes, a paragraph and an object: frames before it as they were,
  // its own two frames, and the rest moved.
  const FrameList::Shift shift{7, 1, 1};
  FrameList::Builder b;
  b.take(whole, 0, 19, {});
  b.add(numbered_frame(19));
  b.add(numbered_frame(20));
  b.take(whole, 21, 40, shift);
  const FrameList again = b.finish();
  ASSERT_EQ(again.size(), 40u);
  EXPECT_EQ(&again[3], &whole[3]) << "a frame before the edit is the earlier list's own";
  EXPECT_LE(again.pieces(), 3u);
  std::vector<FrameText> expect = set;
  for (std::size_t f = 21; f < 40; ++f) {
    FrameText& e = expect[f];
    e.start += 7;
    e.end += 7;
    for (PlacedObject& o : e.objects) o.index += 1;
    std::vector<Line>& lines = e.lines.edit();
    for (Line& l : lines) {
      l.start += 7;
      l.end += 7;
      l.paragraph += 1;
    }
  }
  EXPECT_EQ(values(again), expect);
  EXPECT_EQ(again.unmoved(30).start, 3000u) << "read as set";
  EXPECT_EQ(again[30].start, 3007u);
  EXPECT_EQ(&again[30], &again[30]) << "a moved frame is made once";
  const FrameList copy = again;
  EXPECT_EQ(&copy[30], &again[30]) << "copies share what was made";

  // Shifts add up: a later edit taking the moved stretch back by as much reads the frames as set.
  FrameList::Builder back;
  back.take(again, 0, 40, {static_cast<std::uint64_t>(-7), static_cast<std::uint64_t>(-1), static_cast<std::uint64_t>(-1)});
  const FrameList undone = back.finish();
  EXPECT_EQ(values(undone).back(), set.back());
  EXPECT_EQ(&undone[39], &whole[39]) << "no shift left: read in place";

  // A change makes the list its own: the list it shared with reads as before.
  FrameList own = again;
  own[30].depth = -1;
  EXPECT_EQ(again[30].depth, 30);
  EXPECT_EQ(own[30].depth, -1);
  EXPECT_EQ(own[31], again[31]);
  FrameList taken_from_own;
  {
    FrameList::Builder t;
    t.take(own, 0, 40, {});
    taken_from_own = t.finish();
  }
  own[31].depth = -2;
  EXPECT_EQ(taken_from_own[31].depth, 31) << "a list taken from keeps its values when changed later";

  // Readers on several threads get one moved frame.
  FrameList::Builder m;
  m.take(whole, 0, 40, shift);
  const FrameList fresh = m.finish();
  std::vector<std::thread> readers;
  std::vector<const FrameText*> seen(4);
  for (std::size_t t = 0; t < 4; ++t) readers.emplace_back([&, t] { seen[t] = &fresh[17]; });
  for (std::thread& t : readers) t.join();
  for (const FrameText* f : seen) EXPECT_EQ(f, seen[0]);
  EXPECT_EQ(seen[0]->start, 1707u);
}

TEST(FrameList, PiecesStayFewAcrossEdits) {
  // Edits at random frames of a 300-frame thread, each setting one to three frames of its own: the
  // list reads as the same frames moved as the edits moved them, the pieces stay no more than one
  // per kLeast frames, plus one, and few frames are copied for it.
  std::vector<FrameText> set;
  for (std::uint64_t f = 0; f < 300; ++f) set.push_back(numbered_frame(f));
  FrameList list(set);
  std::vector<FrameText> expect = set;
  std::uint64_t rng = 12345;
  const auto below = [&](std::uint64_t n) {
    rng = rng * 6364136223846793005ULL + 1442695040888963407ULL;
    return (rng >> 33) % n;
  };
  for (int step = 0; step < 400; ++step) {
    const std::size_t at = static_cast<std::size_t>(below(297));
    const std::size_t own = 1 + static_cast<std::size_t>(below(3));
    const FrameList::Shift shift{below(2) == 0 ? 1u : static_cast<std::uint64_t>(-1), 0, 0};
    FrameList::Builder b;
    b.take(list, 0, at, {});
    for (std::size_t f = at; f < at + own; ++f) {
      FrameText frame = list[f];
      frame.depth += 1;
      expect[f] = frame;
      b.add(std::move(frame));
    }
    b.take(list, at + own, 300, shift);
    for (std::size_t f = at + own; f < 300; ++f) {
      FrameText& e = expect[f];
      e.start += shift.bytes;
      e.end += shift.bytes;
      for (Line& l : e.lines.edit()) {
        l.start += shift.bytes;
        l.end += shift.bytes;
      }
    }
    list = b.finish();
    ASSERT_LE(list.pieces(), 300 / FrameList::kLeast + 1) << "step " << step;
  }
  EXPECT_EQ(values(list), expect);
}

TEST(FrameList, FramesSetAgainBetweenSharedStretchesCopyNoOther) {
  // Typing in one table cell, key after key: the run sets the frame the table begins in and the
  // frame of the cell again, and shares those between and after them. Only those two are made (and
  // the frames between them when too few to share); every other frame stays the first list's own,
  // and the pieces stay few. Cases: the table beginning after a stretch shorter than 2 kLeast frames
  // and after a longer one, its cell far on or a few frames on.
  struct Case {
    std::size_t begins, cell;
  };
  for (const Case c : {Case{8, 38}, Case{24, 60}, Case{8, 11}}) {
    std::vector<FrameText> set;
    for (std::uint64_t f = 0; f < 80; ++f) set.push_back(numbered_frame(f));
    const FrameList first(set);
    FrameList list = first;
    for (int key = 0; key < 6; ++key) {
      FrameList::Builder b;
      b.take(list, 0, c.begins, {});
      b.add(std::as_const(list)[c.begins]);
      b.take(list, c.begins + 1, c.cell, {});
      b.add(std::as_const(list)[c.cell]);
      b.take(list, c.cell + 1, 80, {});
      list = b.finish();
      ASSERT_EQ(values(list), set) << c.begins << " key " << key;
      EXPECT_LE(list.pieces(), 5u) << c.begins << " key " << key;
    }
    const bool between_copied = c.cell - c.begins <= FrameList::kLeast;
    for (std::size_t f = 0; f < 80; ++f) {
      if (f == c.begins || f == c.cell || (between_copied && f > c.begins && f < c.cell)) continue;
      EXPECT_EQ(&list.unmoved(f), &first[f]) << c.begins << " frame " << f;
    }
  }
}

// The furthest end of a list's lines, found without the moved copy, is what a walk over them finds:
// lines out of order, lists moved back to the start of the text and forward, none at all.
TEST(LineList, FurthestEndIsTheWalksOverTheMovedLines) {
  const auto list = [](std::vector<std::uint64_t> ends) {
    std::vector<Line> lines;
    for (const std::uint64_t e : ends) {
      Line l;
      l.start = e - 3;
      l.end = e;
      lines.push_back(std::move(l));
    }
    return LineList(std::move(lines));
  };
  const struct {
    std::vector<std::uint64_t> ends;
    std::uint64_t shift;
  } cases[] = {
      {{20, 40, 60}, 0},
      {{60, 20, 40}, 0},  // the furthest not last
      {{20, 40, 60}, static_cast<std::uint64_t>(-17)},  // the first line moved to the text's start
      {{60, 20, 40}, 1000},
      {{}, 5},
  };
  for (const auto& c : cases) {
    const LineList moved = LineList::moved(list(c.ends), {c.shift, 0});
    const std::uint64_t found = moved.max_end();
    std::uint64_t walked = 0;
    for (const Line& l : moved) walked = std::max(walked, l.end);
    EXPECT_EQ(found, walked) << c.ends.size() << " lines moved by " << c.shift;
  }
}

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
