// Text layout with the toolkit's own face (ProggyClean, a fixed-width face: 7 points per character
// and 13-point rows at 13 points), which every build has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "kit/fonts.hpp"
#include "kit/text.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui {
namespace text_test {

// Passed as a wrap width, NaN must mean no wrapping: the layouts below that use it expect a single
// row.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Stands for no width limit in the wrapping table. It survives the scaling to points there, since
// infinity times 7 is still infinity.
constexpr float kInf = std::numeric_limits<float>::infinity();
const FontId kFont{13.0f, FontFamily::proportional()};

// Fonts with a pass already begun at density 1, so a test can measure and lay out at once. Each
// test builds its own, so cached galleys and the font generation never carry over from one test to
// another.
struct TextFonts {
  Fonts fonts;
  float w = 0;  // the advance of every character
  TextFonts() {
    fonts.begin_pass(1.0f);
    w = fonts.glyph_width(kFont, 'x');
  }
};

// Rebuilds the rows from the glyphs that were laid out, not from the job's text. An added ellipsis
// or a U+FFFD therefore shows up, and a newline, which has no glyph, does not. A row without
// glyphs gives an empty string instead of being skipped, so "a\n" yields two entries.
std::vector<std::string> row_texts(const Galley& g) {
  std::vector<std::string> out;
  for (const Row& r : g.rows) {
    std::string s;
    for (const Glyph& gl : r.glyphs) utf8::append(s, gl.chr);
    out.push_back(s);
  }
  return out;
}

// The other tests state widths as exact multiples of one advance, so they hold only while a narrow
// and a wide letter measure the same. Whole-number metrics are also what lets them compare floats
// with EXPECT_EQ.
TEST(TextLayout, TheTestFaceIsFixedWidth) {
  TextFonts s;
  EXPECT_EQ(s.w, 7.0f);
  EXPECT_EQ(s.fonts.glyph_width(kFont, 'i'), s.w);
  EXPECT_EQ(s.fonts.glyph_width(kFont, 'M'), s.w);
  EXPECT_EQ(s.fonts.row_height(kFont), 13.0f);
}

// One row of the wrapping table. Unfilled slots of the rows array are null, so {} expects no rows
// at all, while {""} expects one row without glyphs.
struct WrapCase {
  const char* name;
  const char* text;
  // Fractions are allowed: 5.5 characters become 38.5 points, which holds "hello" (35) but not the
  // space after it (42).
  float width_chars;  // maximum width in characters (kInf: none)
  std::size_t max_rows;
  // When false, a break goes after a space if the row has one, and a word is cut only when it is
  // too long for a row by itself. At width 4, "hello world" gives "hell", "o ", "worl", "d"; when
  // true it gives "hell", "o wo", "rld".
  bool anywhere;
  bool break_on_newline;
  const char* rows[4];  // up to the first null
  bool elided;
};

TEST(TextLayout, WrappingNewlinesAndElision) {
  constexpr auto all = std::numeric_limits<std::size_t>::max();
  const WrapCase cases[] = {
      {"no width", "hello world", kInf, all, false, true, {"hello world"}, false},
      {"wraps after the space", "hello world", 6, all, false, true, {"hello ", "world"}, false},
      {"an overflowing space stays on its row", "hello world", 5.5f, all, false, true, {"hello ", "world"}, false},
      {"a long word is cut", "abcdefghij", 5, all, false, true, {"abcde", "fghij"}, false},
      {"anywhere cuts words", "hello world", 4, all, true, true, {"hell", "o wo", "rld"}, false},
      {"words move whole", "hello world", 4, all, false, true, {"hell", "o ", "worl", "d"}, false},
      {"two words on a row", "aa bb cc dd", 6, all, false, true, {"aa bb ", "cc dd"}, false},
      {"newline", "a\nb", kInf, all, false, true, {"a", "b"}, false},
      {"final newline gives an empty row", "a\n", kInf, all, false, true, {"a", ""}, false},
      {"two newlines", "\n\n", kInf, all, false, true, {"", "", ""}, false},
      {"carriage return takes no room", "a\r\nb", kInf, all, false, true, {"a", "b"}, false},
      {"newline as space", "a\nb\rc", kInf, all, false, false, {"a b c"}, false},
      {"empty text", "", kInf, all, false, true, {""}, false},
      {"one cluster wider than the width", "W", 0.5f, all, false, true, {"W"}, false},
      {"every character its own row at width 0", "abc", 0, all, false, true, {"a", "b", "c"}, false},
      {"truncated", "hello world", 5, 1, true, true, {"hell\u2026"}, true},
      {"truncated to the ellipsis alone", "ab", 0, 1, true, true, {"\u2026"}, true},
      {"no space before the ellipsis", "hello world", 7, 1, true, true, {"hello\u2026"}, true},
      {"nor before one after the last row", "a \nb", kInf, 1, false, true, {"a\u2026"}, true},
      {"a single character is shown whole", "a", 0, 1, true, true, {"a"}, false},
      {"fits exactly", "abcde", 5, 1, true, true, {"abcde"}, false},
      {"rows beyond the limit", "a\nb\nc", kInf, 2, false, true, {"a", "b\u2026"}, true},
      {"no rows at all", "abc", kInf, 0, false, true, {}, true},
      {"CJK breaks between characters", "\u65e5\u672c\u8a9e\u6587", 2, all, false, true, {"\u65e5\u672c", "\u8a9e\u6587"}, false},
      {"no-break space holds", "ab\u00a0cd ef", 5, all, false, true, {"ab\u00a0cd ", "ef"}, false},
  };
  TextFonts s;
  for (const WrapCase& c : cases) {
    LayoutJob job = LayoutJob::simple(c.text, kFont, Color32::white());
    // The table counts in characters and the layout in points, so the width is scaled by the
    // measured advance.
    job.wrap.max_width = c.width_chars * s.w;
    job.wrap.max_rows = c.max_rows;
    job.wrap.break_anywhere = c.anywhere;
    job.break_on_newline = c.break_on_newline;
    const GalleyPtr g = s.fonts.layout(job);
    EXPECT_EQ(row_texts(*g), testing::strings_until_null(c.rows)) << c.name;
    // Checked apart from the text, because a limit of zero rows leaves no ellipsis to see and
    // still has to report that text was cut.
    EXPECT_EQ(g->elided, c.elided) << c.name;
    // Rows stack without gaps, each as tall as the font.
    float y = 0;
    for (const Row& r : g->rows) {
      EXPECT_EQ(r.rect.min.y, y) << c.name;
      EXPECT_EQ(r.rect.height(), 13.0f) << c.name;
      y = r.rect.max.y;
    }
  }
}

TEST(TextLayout, RowsKnowTheirNewlinesAndBytes) {
  TextFonts s;
  const GalleyPtr g = s.fonts.layout(LayoutJob::simple("ab\ncd", kFont, Color32::white()));
  ASSERT_EQ(g->rows.size(), 2u);
  EXPECT_TRUE(g->rows[0].ends_with_newline);
  EXPECT_FALSE(g->rows[1].ends_with_newline);
  // Offsets count bytes of the job's text, including the newline that has no glyph: a is 0, b is
  // 1, the newline is 2, so c is 3.
  EXPECT_EQ(g->rows[1].glyphs[0].byte_offset, 3u);
  // Two characters of 7 points across and two rows of 13 points down.
  EXPECT_EQ(g->rect, (Rect{{0, 0}, {14, 26}}));
}

TEST(TextLayout, SectionsLeadingSpaceAndAlignment) {
  TextFonts s;
  LayoutJob job;
  job.append("ab", 10.0f, TextFormat::simple(kFont, Color32::white()));
  job.append("cd", 3.0f, TextFormat::simple(kFont, Color32::black()));
  const GalleyPtr g = s.fonts.layout(job);
  ASSERT_EQ(g->rows.size(), 1u);
  const auto& gl = g->rows[0].glyphs;
  ASSERT_EQ(gl.size(), 4u);
  EXPECT_EQ(gl[0].pos.x, 10.0f);
  // Leading space is added where its section starts, even in the middle of a row: 10 + 14 + 3 =
  // 27.
  EXPECT_EQ(gl[2].pos.x, 10.0f + 2 * s.w + 3.0f);
  EXPECT_EQ(gl[2].section_index, 1u);
  // The width includes both leading spaces: 10 + 28 + 3 = 41.
  EXPECT_EQ(g->rect.width(), 10.0f + 4 * s.w + 3.0f);

  // Without a wrap width, alignment is about x = 0, so the row extends to the left of it: 28
  // points of text start at -14 when centred and at -28 when aligned to the maximum.
  for (const auto& [align, min_x] : {std::pair{Align::Center, -2 * s.w}, std::pair{Align::Max, -4 * s.w}}) {
    LayoutJob centred = LayoutJob::simple("abcd", kFont, Color32::white());
    centred.halign = align;
    EXPECT_EQ(s.fonts.layout(centred)->rect.min.x, min_x);
  }
}

TEST(TextLayout, BytesOutsideSectionsAndBrokenTextAreSafe) {
  TextFonts s;
  LayoutJob job;
  // The literal is split because a hex escape takes in every hex digit that follows; c, d, e and f
  // would otherwise become part of the escapes. The text is 9 bytes: a, b, two for U+00E9, c, d,
  // the stray 0xFF at 6, e, f.
  job.text = "ab\xC3\xA9" "cd\xFF" "ef";
  // A section that ends inside the two-byte sequence of U+00E9 takes the whole sequence; bytes that
  // no section covers are not laid out; a malformed byte is U+FFFD.
  job.sections.push_back({0, 0, 3, TextFormat::simple(kFont, Color32::white())});
  // The end at 50 lies past the 9 bytes of text and is cut back to them, so this section gives the
  // malformed byte, e and f.
  job.sections.push_back({0, 6, 50, TextFormat::simple(kFont, Color32::white())});
  job.sections.push_back({0, 9, 2, TextFormat::simple(kFont, Color32::white())});  // reversed: nothing
  const GalleyPtr g = s.fonts.layout(job);
  EXPECT_EQ(row_texts(*g), std::vector<std::string>{"ab\u00e9\ufffdef"});
  // The fourth glyph comes from byte 6, since the offset refers to the source text and so counts
  // the second byte of U+00E9 and the uncovered c and d.
  EXPECT_EQ(g->rows[0].glyphs[3].byte_offset, 6u);
}

TEST(TextLayout, JustifiedRowsFillTheWidth) {
  TextFonts s;
  LayoutJob job = LayoutJob::simple("aa bb cc dd ee", kFont, Color32::white(), 9 * s.w);
  job.justify = true;
  const GalleyPtr g = s.fonts.layout(job);
  // Must stop the test on failure, as the glyph and row indices below rely on exactly this split.
  ASSERT_EQ(row_texts(*g), (std::vector<std::string>{"aa bb cc ", "dd ee"}));
  const Row& first = g->rows[0];
  // Its trailing space stays as it is; the inner space takes the slack.
  EXPECT_EQ(first.glyphs[6].pos.x, 6 * s.w + 1 * s.w);
  // The visible "aa bb cc" is 8 characters, so one character of slack is spread before the last
  // word. That word then ends at 63 points, and the trailing space after it is not counted in the
  // row's width.
  EXPECT_EQ(first.rect.width(), 9 * s.w);
  EXPECT_EQ(g->rows[1].rect.width(), 5 * s.w);  // the last row of a paragraph is not stretched
}

TEST(TextLayout, NumbersThatAreNotNumbers) {
  TextFonts s;
  // The font size and the wrap width are both NaN here; the lines below add NaN spacing and row
  // height, so one layout has to cope with them together.
  LayoutJob job = LayoutJob::simple("ab cd", FontId{kNaN, FontFamily::proportional()}, Color32::white(), kNaN);
  job.sections[0].leading_space = kNaN;
  job.sections[0].format.extra_letter_spacing = kNaN;
  job.first_row_min_height = kNaN;
  const GalleyPtr g = s.fonts.layout(job);
  ASSERT_EQ(g->rows.size(), 1u);  // a width that is not a number does not wrap
  EXPECT_TRUE(g->rect.is_finite());
  // An empty rectangle would also be finite, so this makes sure the text still took up room.
  EXPECT_GT(g->rect.width(), 0.0f);

  // A negative width puts each character on its own row, hence two rows for "ab".
  LayoutJob negative = LayoutJob::simple("ab", kFont, Color32::white(), -5.0f);
  EXPECT_EQ(s.fonts.layout(negative)->rows.size(), 2u);  // like 0
}

TEST(TextLayout, AMegabyteOfText) {
  TextFonts s;
  std::string text;
  while (text.size() < (1u << 20)) text += "lorem ipsum dolor sit amet ";
  LayoutJob one = LayoutJob::simple(text, kFont, Color32::white(), kNaN);
  const GalleyPtr a = s.fonts.layout(one);
  ASSERT_EQ(a->rows.size(), 1u);
  // The text is plain ASCII without newlines, so there is one glyph per byte.
  EXPECT_EQ(a->rows[0].glyphs.size(), text.size());

  const float width = 12 * s.w;
  const GalleyPtr b = s.fonts.layout(LayoutJob::simple(text, kFont, Color32::white(), width));
  // Spaces at a wrap stay as glyphs at the end of their row, so wrapping loses no characters.
  EXPECT_EQ(b->glyph_count(), text.size());
  // Words move whole, so many rows end short of 12 characters: "dolor sit " holds 10, because
  // "amet" would not fit after it. The count of rows must then exceed the length divided by 12.
  EXPECT_GT(b->rows.size(), text.size() / 12);
  for (const Row& r : b->rows) {
    // Without the spaces that ended it, every row fits.
    std::size_t n = r.glyphs.size();
    while (n > 0 && r.glyphs[n - 1].chr == ' ') --n;
    // An assertion that stops at the first bad row, since there are tens of thousands of them.
    ASSERT_LE(n * s.w, width);
  }
}

TEST(TextLayout, GalleysAreSharedPerJob) {
  TextFonts s;
  const LayoutJob job = LayoutJob::simple("shared", kFont, Color32::white());
  const GalleyPtr a = s.fonts.layout(job);
  // Compares the pointers, which tells a galley handed out again from a new one with equal
  // contents.
  EXPECT_EQ(s.fonts.layout(job), a);

  // Colour moves no glyph, yet it is part of what identifies a galley, so a change of colour alone
  // gives another one.
  LayoutJob other_colour = job;
  other_colour.sections[0].format.color = Color32::black();
  EXPECT_NE(s.fonts.layout(other_colour), a);
  LayoutJob other_width = job;
  other_width.wrap.max_width = 100;
  EXPECT_NE(s.fonts.layout(other_width), a);

  // Asked for in every pass, it stays; a pass without it keeps it once more; then it goes.
  s.fonts.end_pass();
  // This request also marks the galley as used in the second pass. The next two calls end that
  // pass and then one without a request, which the galley outlives.
  EXPECT_EQ(s.fonts.layout(job), a);
  s.fonts.end_pass();
  s.fonts.end_pass();
  EXPECT_EQ(s.fonts.layout(job), a);
  // Ends the pass that asked for the job just above. The two calls after it end two passes in a
  // row without a request, and the second of them drops the galley.
  s.fonts.end_pass();
  s.fonts.end_pass();
  s.fonts.end_pass();
  EXPECT_NE(s.fonts.layout(job), a);

  // New fonts: a new generation, and nothing laid out before is handed out again.
  const GalleyPtr before = s.fonts.layout(job);
  // Read before the definitions are replaced, so that the checks below can expect exactly one step
  // up.
  const auto generation = s.fonts.generation();
  s.fonts.set_definitions(FontDefinitions::defaults());
  EXPECT_TRUE(s.fonts.begin_pass(1.0f));
  EXPECT_EQ(s.fonts.generation(), generation + 1);
  const GalleyPtr after = s.fonts.layout(job);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->font_generation, generation + 1);
  // A change of pixel density bakes again; the same density does not.
  EXPECT_FALSE(s.fonts.begin_pass(1.0f));
  // Returns true when the fonts were baked anew, here because the density went from 1 to 2.
  EXPECT_TRUE(s.fonts.begin_pass(2.0f));
}

// Definitions bake the same atlas only when every face, family, character and size is the same: a
// change in any one of them counts, and a face counts by the bytes it is given (equal bytes held
// apart are another face).
TEST(FontDefinitionsCompare, AChangeInAnyPartIsAnotherBake) {
  // Two arrays with equal contents at different addresses, to tell comparison by place from
  // comparison by value. Being static, they can be named in the lambdas below without a capture,
  // which would prevent the conversion to a plain function pointer.
  static const std::uint8_t kBytes[] = {1, 2, 3, 4};
  static const std::uint8_t kSameBytes[] = {1, 2, 3, 4};
  FontDefinitions base = FontDefinitions::defaults();
  base.font_data["extra"] = FontData::from_static(kBytes);
  // Gives the base one entry, which the last case needs in order to append a size to element 0.
  base.extra_sizes = {{FontFamily::proportional(), {9.0f}}};
  struct Case {
    const char* name;
    void (*change)(FontDefinitions&);
    bool same;
  };
  // Each change touches one part of a fresh copy of the base. The first two leave it equal, the
  // second by pointing at the same static array again; owned bytes live in storage of their own,
  // so they differ despite equal values.
  const Case cases[] = {
      {"unchanged", [](FontDefinitions&) {}, true},
      {"a copy of the same bytes' place", [](FontDefinitions& d) { d.font_data["extra"] = FontData::from_static(kBytes); }, true},
      {"equal bytes held apart", [](FontDefinitions& d) { d.font_data["extra"].bytes = kSameBytes; }, false},
      {"fewer bytes", [](FontDefinitions& d) { d.font_data["extra"].bytes = std::span(kBytes, 3); }, false},
      {"another index", [](FontDefinitions& d) { d.font_data["extra"].index = 1; }, false},
      {"another tweak", [](FontDefinitions& d) { d.font_data["extra"].tweak.hinting = false; }, false},
      {"owned bytes", [](FontDefinitions& d) { d.font_data["extra"] = FontData::from_owned({1, 2, 3, 4}); }, false},
      {"another key", [](FontDefinitions& d) { d.font_data["other"] = d.font_data.extract("extra").mapped(); }, false},
      {"another face order", [](FontDefinitions& d) { d.families[0].second.push_back("extra"); }, false},
      {"another family", [](FontDefinitions& d) { d.family_or_create(FontFamily::named("more")) = {"extra"}; }, false},
      {"another character", [](FontDefinitions& d) { d.glyph_ranges.push_back({0x400, 0x401}); }, false},
      {"another size", [](FontDefinitions& d) { d.sizes.push_back(15.0f); }, false},
      {"another extra size", [](FontDefinitions& d) { d.extra_sizes[0].second.push_back(10.0f); }, false},
  };
  for (const Case& c : cases) {
    FontDefinitions changed = base;
    c.change(changed);
    EXPECT_EQ(same_definitions(base, changed), c.same) << c.name;
    // Asked in both directions, because a comparison that walked only one side's entries could
    // miss an addition on the other.
    EXPECT_EQ(same_definitions(changed, base), c.same) << c.name;
  }
}

TEST(TextLayout, JobKeysCoverEveryField) {
  const LayoutJob base = LayoutJob::simple("x", kFont, Color32::white());
  // The count must match the assignments below: a variant left unchanged would hash like the base
  // and fail the loop.
  std::vector<LayoutJob> variants(12, base);
  variants[0].text = "y";
  variants[1].sections[0].leading_space = 1;
  variants[2].sections[0].format.font_id.family = FontFamily::named("semibold");
  variants[3].sections[0].format.variations.push_back({{'w', 'g', 'h', 't'}, 600});
  variants[4].wrap.max_rows = 3;
  variants[5].wrap.break_anywhere = true;
  // No overflow character at all must hash differently from the default one.
  variants[6].wrap.overflow_character.reset();
  variants[7].first_row_min_height = 2;
  variants[8].break_on_newline = false;
  variants[9].halign = Align::Max;
  variants[10].justify = true;
  variants[11].round_output_to_gui = false;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    EXPECT_NE(layout_job_hash(variants[i]), layout_job_hash(base)) << i;
  }
  // A copy has its own storage for text and sections, so equal hashes show that values are hashed
  // and not addresses.
  EXPECT_EQ(layout_job_hash(LayoutJob(base)), layout_job_hash(base));
}

}  // namespace text_test
}  // namespace qv::ui
