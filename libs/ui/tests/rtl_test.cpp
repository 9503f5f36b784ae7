// The right-to-left layout and its entry points, with the toolkit's own face (ProggyClean: every
// character it lacks, Hebrew and Arabic among them, is its fallback glyph, 7 points wide at 13 points),
// so that widths count characters.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "kit/detail/rtl_layout.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui {
namespace rtl_test {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
const FontId kFont{13.0f, FontFamily::proportional()};
constexpr float kW = 7.0f;  // every glyph's advance

// Hebrew letters (class R, no shaping): alef, bet, gimel, dalet, he.
#define ALEF "\u05d0"
#define BET "\u05d1"
#define GIMEL "\u05d2"
#define DALET "\u05d3"
#define HE "\u05d4"

std::string row_text(const Row& r) {
  std::string s;
  for (const Glyph& g : r.glyphs) utf8::append(s, g.chr);
  return s;
}

std::vector<std::string> rows_of(const Galley& g) {
  std::vector<std::string> out;
  for (const Row& r : g.rows) out.push_back(row_text(r));
  return out;
}

std::string job_text(const LayoutJob& j) { return j.text; }

LayoutJob job_of(std::string text, float width = kInf, std::size_t rows = kAll, bool anywhere = false,
                 bool break_on_newline = true) {
  LayoutJob job = LayoutJob::simple(std::move(text), kFont, Color32::white(), width);
  job.wrap.max_rows = rows;
  job.wrap.break_anywhere = anywhere;
  job.break_on_newline = break_on_newline;
  return job;
}

TEST(RtlTest, TheTestFaceDrawsEveryMissingCharacterSevenPointsWide) {
  Context ctx;
  for (char32_t c : {U'a', U'\u05d0', U'\u0628', U'\ufe91', U'\u2026', U'\u05b8'}) {
    EXPECT_EQ(ctx.fonts().glyph_width(kFont, c), kW) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(RtlTest, MayHaveRtl) {
  struct Case {
    const char* name;
    std::string text;
    bool rtl;
  };
  std::vector<Case> cases = {
      {"empty", "", false},
      {"ASCII", "Export PDF\u2026", false},
      {"accented Latin", "caf\u00e9 na\u00efve", false},
      {"Cyrillic and CJK", "\u0423\u043a\u0440 \u65e5\u672c", false},
      {"left-to-right mark", "a\u200eb", false},
      {"right-to-left mark", "a\u200fb", true},
      {"Arabic letter mark", "a\u061cb", true},
      {"Arabic-Indic digit", "\u0660", true},
      {"Hebrew letter", ALEF, true},
      {"Arabic letter", "\u0628", true},
      {"European digits", "1234", false},
      {"invalid bytes", "ab\xff\xfe\xd7", false},
  };
  for (const char* control : {"\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066", "\u2067", "\u2068", "\u2069"}) {
    cases.push_back({"explicit control", std::string("abc") + control, true});
  }
  // The first byte of 128 or above at the edges of the words and blocks of the scan.
  for (std::size_t at : {0u, 7u, 8u, 63u, 64u, 65u, 127u}) {
    std::string text(130, 'x');
    cases.push_back({"Hebrew after ASCII", text.substr(0, at) + BET + text.substr(at), true});
    cases.push_back({"e acute after ASCII", text.substr(0, at) + "\u00e9" + text.substr(at), false});
    cases.push_back({"a stray byte after ASCII", text.substr(0, at) + "\xd7" + text.substr(at), false});
    cases.push_back({"short text", std::string(at % 9, 'y') + BET, true});
  }
  for (const Case& c : cases) EXPECT_EQ(rtl::may_have_rtl(c.text), c.rtl) << c.name << " (" << c.text.size() << " bytes)";
  // No character below the Hebrew block has one of the twelve classes (the test skips them unasked).
  for (UChar32 c = 0; c < 0x590; ++c) {
    const auto d = u_charDirection(c);
    EXPECT_TRUE(d != U_RIGHT_TO_LEFT && d != U_RIGHT_TO_LEFT_ARABIC && d != U_ARABIC_NUMBER &&
                d != U_LEFT_TO_RIGHT_EMBEDDING && d != U_RIGHT_TO_LEFT_EMBEDDING && d != U_LEFT_TO_RIGHT_OVERRIDE &&
                d != U_RIGHT_TO_LEFT_OVERRIDE && d != U_POP_DIRECTIONAL_FORMAT && d != U_LEFT_TO_RIGHT_ISOLATE &&
                d != U_RIGHT_TO_LEFT_ISOLATE && d != U_FIRST_STRONG_ISOLATE && d != U_POP_DIRECTIONAL_ISOLATE)
        << c;
  }
}

TEST(RtlTest, Isolate) {
  EXPECT_EQ(rtl::isolate("Untitled 2"), "Untitled 2");
  EXPECT_EQ(rtl::isolate("\u0661\u0662"), "\u0661\u0662");  // Arabic-Indic digits only
  EXPECT_EQ(rtl::isolate(ALEF BET), "\u2068" ALEF BET "\u2069");
  EXPECT_EQ(rtl::isolate("a " ALEF), "\u2068a " ALEF "\u2069");
  EXPECT_EQ(rtl::isolate("\u0645\u0644\u0641"), "\u2068\u0645\u0644\u0641\u2069");
  EXPECT_EQ(rtl::isolate(""), "");
}

TEST(RtlTest, AnalysisParagraphsLevelsAndRuns) {
  const std::string text = ALEF BET " 12 cd\nxy";
  const rtl::BidiAnalysis a(text);
  ASSERT_EQ(a.paragraphs().size(), 2u);
  EXPECT_EQ(a.paragraphs()[0].level, 1);
  EXPECT_EQ(a.paragraphs()[0].begin, 0u);
  EXPECT_EQ(a.paragraphs()[0].end, 11u);  // after its line feed
  EXPECT_EQ(a.paragraphs()[1].level, 0);
  EXPECT_EQ(a.level(0), 1);
  EXPECT_EQ(a.level(1), 1);  // the second byte of alef
  EXPECT_EQ(a.level(5), 2);  // the digits
  EXPECT_EQ(a.level(8), 2);  // "cd"
  EXPECT_EQ(a.level(11), 0);
  EXPECT_TRUE(a.has_odd_level());
  EXPECT_EQ(a.paragraph_at(10), &a.paragraphs()[0]);
  EXPECT_EQ(a.paragraph_at(11), &a.paragraphs()[1]);
  EXPECT_EQ(a.paragraph_at(99), nullptr);
  // Display order: "cd", the space, the number, then the letters with their space (read from the right).
  const auto runs = a.visual_runs(0, 10);
  std::vector<std::pair<std::size_t, std::size_t>> got;
  for (const auto& r : runs) got.emplace_back(r.begin, r.end);
  EXPECT_EQ(got, (std::vector<std::pair<std::size_t, std::size_t>>{{8, 10}, {7, 8}, {5, 7}, {0, 5}}));
  EXPECT_EQ(runs[0].level, 2);
  EXPECT_EQ(runs[3].level, 1);
  // A line across both paragraphs: each part ordered by itself, the parts in logical order.
  EXPECT_EQ(a.visual_runs(8, 13).size(), 3u);
  // A given level.
  const rtl::BidiAnalysis ltr("ab " ALEF, 0);
  EXPECT_EQ(ltr.paragraphs()[0].level, 0);
  EXPECT_FALSE(rtl::BidiAnalysis("abc").has_odd_level());
  EXPECT_TRUE(rtl::BidiAnalysis("").paragraphs().empty());
}

struct VisualCase {
  const char* name;
  const char* text;
  const char* rows[3];  // the rows in visual order, up to the first null
  float width = kInf;
  std::size_t max_rows = kAll;
  bool anywhere = false;
  bool break_on_newline = true;
  bool elided = false;
};

TEST(RtlTest, LayoutOrdersBreaksAndElides) {
  const VisualCase cases[] = {
      {"a number in Hebrew reads left to right", ALEF BET " 123 " GIMEL DALET, {DALET GIMEL " 123 " BET ALEF}},
      {"Arabic-Indic digits too", ALEF BET " \u0661\u0662\u0663", {"\u0661\u0662\u0663 " BET ALEF}},
      {"a left-to-right word in a right-to-left paragraph", ALEF " abc " BET, {BET " abc " ALEF}},
      {"brackets are mirrored", ALEF "(" BET ")", {"(" BET ")" ALEF}},
      {"a left-to-right paragraph with a Hebrew word", "ab " ALEF BET " cd", {"ab " BET ALEF " cd"}},
      {"line feeds show as spaces without break-on-newline", ALEF "\n" BET "\r" GIMEL,
       {GIMEL " " BET " " ALEF}, kInf, kAll, false, false},
      {"each paragraph its own row", ALEF BET "\n" GIMEL, {BET ALEF, GIMEL}},
      {"a final line feed gives an empty row", ALEF "\n", {ALEF, ""}},
      {"an empty paragraph between two line feeds", ALEF "\n\n" BET, {ALEF, "", BET}},
      {"paragraphs take their own direction", ALEF " b\nc " ALEF, {"b " ALEF, "c " ALEF}},
      {"a carriage return draws nothing", ALEF BET "\r\n" GIMEL, {BET ALEF, GIMEL}},
      {"bidi controls and marks draw nothing", "\u2068" ALEF "\u200f" BET "\u2069\u200d", {BET ALEF}},
      // Breaking at 2 characters' width: the space that overflows starts the next row.
      {"an overflowing space starts the next line", ALEF BET " " GIMEL DALET, {BET ALEF, " ", DALET GIMEL}, 2 * kW},
      {"spaces at the end of a line count", ALEF BET " " GIMEL DALET, {" " BET ALEF, DALET GIMEL}, 3 * kW},
      {"a cluster wider than the width stays alone", ALEF BET, {ALEF, BET}, 3.0f},
      {"a base with its marks is one cluster", ALEF "\u05b8\u05b8" BET, {ALEF "\u05b8\u05b8", BET}, 3 * kW},
      {"break-anywhere cuts at the first cluster that does not fit", ALEF BET " " GIMEL DALET,
       {BET ALEF, GIMEL " ", DALET}, 2.5f * kW, kAll, true},
      {"without it the word moves whole", ALEF BET " " GIMEL DALET, {BET ALEF, " ", DALET GIMEL}, 2.5f * kW},
      {"a width that is not a number breaks nothing", ALEF BET " " GIMEL, {GIMEL " " BET ALEF}, kNaN},
      // Elision: the logical end is cut and the ellipsis stands at the left of a right-to-left row.
      {"the ellipsis at the left", ALEF BET GIMEL DALET HE, {"\u2026" GIMEL BET ALEF}, 4 * kW, 1, true, true, true},
      {"the ellipsis at the right of a left-to-right paragraph", "abcd" ALEF, {"abc\u2026"}, 4 * kW, 1, true, true,
       true},
      {"one cluster is shown whole, without an ellipsis", ALEF, {ALEF}, 0.0f, 1, true},
      {"the ellipsis alone when nothing fits beside it", ALEF BET, {"\u2026"}, 0.0f, 1, true, true, true},
      {"rows past the limit", ALEF "\n" BET "\n" GIMEL, {ALEF, "\u2026" BET}, kInf, 2, false, true, true},
      {"the row limit stops a wrapped paragraph", ALEF " " BET " " GIMEL " " DALET, {" " ALEF, "\u2026" BET}, 2 * kW,
       2, false, true, true},
      {"no rows at all", ALEF, {}, kInf, 0, false, true, true},
  };
  Context ctx;
  for (const VisualCase& c : cases) {
    const GalleyPtr g =
        rtl::layout_uncached(ctx, job_of(c.text, c.width, c.max_rows, c.anywhere, c.break_on_newline));
    EXPECT_EQ(rows_of(*g), testing::strings_until_null(c.rows)) << c.name;
    EXPECT_EQ(g->elided, c.elided) << c.name;
    EXPECT_EQ(g->job.text, c.text) << c.name << ": the result keeps the caller's text";
    // Rows are stacked and end at the right edge of the widest.
    float y = 0.0f;
    for (const Row& r : g->rows) {
      EXPECT_EQ(r.rect.min.y, y) << c.name;
      EXPECT_EQ(r.rect.height(), 13.0f) << c.name;
      EXPECT_EQ(r.rect.max.x, g->rect.max.x) << c.name;
      if (!r.glyphs.empty()) {
        EXPECT_EQ(r.glyphs.back().pos.x + r.glyphs.back().advance_width, g->rect.max.x) << c.name;
      }
      y = r.rect.max.y;
    }
  }
}

TEST(RtlTest, TextWithoutRightToLeftLevelsIsTheToolkitsOwn) {
  Context ctx;
  for (const char* text : {"Export", "caf\u00e9", "\u202aabc\u202c", "abc \u0661\u0662", "ab \u202d" ALEF BET "\u202c"}) {
    LayoutJob job = job_of(text, 3 * kW);
    const GalleyPtr g = rtl::layout_uncached(ctx, job);
    EXPECT_FALSE(g->reordered) << text;
    EXPECT_EQ(g, ctx.layout(job)) << text << ": the toolkit's cached layout itself";
  }
  EXPECT_TRUE(rtl::layout_uncached(ctx, job_of(ALEF))->reordered);
}

TEST(RtlTest, RightAlignedRowsAndTheirGlyphs) {
  Context ctx;
  // A long right-to-left row over a short left-to-right one: the short one moves to the right edge.
  const GalleyPtr g = rtl::layout_uncached(ctx, job_of(ALEF BET GIMEL DALET "\nab"));
  ASSERT_EQ(g->rows.size(), 2u);
  EXPECT_EQ(g->rect, (Rect{{0, 0}, {4 * kW, 26}}));
  EXPECT_EQ(g->rows[1].glyphs[0].pos.x, 2 * kW);
  EXPECT_EQ(g->rows[1].rect.min.x, 2 * kW);
  EXPECT_TRUE(g->rows[0].ends_with_newline);
  // Glyphs point back at the caller's bytes: dalet (bytes 6..8) stands first.
  EXPECT_EQ(g->rows[0].glyphs[0].byte_offset, 6u);
  EXPECT_EQ(g->rows[0].glyphs[3].byte_offset, 0u);
  EXPECT_EQ(g->rows[1].glyphs[1].byte_offset, 10u);
  EXPECT_GT(g->mesh_bounds.max.x, 3 * kW);
  EXPECT_LE(g->mesh_bounds.max.x, g->rect.max.x);
}

TEST(RtlTest, PiecesCutBySectionsAndLeadingSpaces) {
  Context ctx;
  const TextFormat red = TextFormat::simple(kFont, Color32::from_rgb(255, 0, 0));
  const TextFormat blue = TextFormat::simple(kFont, Color32::from_rgb(0, 0, 255));
  LayoutJob job;
  job.append(ALEF BET, 0.0f, red);
  job.append(GIMEL DALET, 0.0f, blue);
  job.append("!", 0.0f, red);
  const GalleyPtr g = rtl::layout_uncached(ctx, job);
  ASSERT_EQ(g->rows.size(), 1u);
  // The run's pieces in reverse section order; the exclamation mark, a piece of its own, comes first.
  EXPECT_EQ(row_text(g->rows[0]), "!" DALET GIMEL BET ALEF);
  std::vector<std::uint32_t> sections;
  for (const Glyph& gl : g->rows[0].glyphs) sections.push_back(gl.section_index);
  EXPECT_EQ(sections, (std::vector<std::uint32_t>{2, 1, 1, 0, 0}));

  // One section cut into three runs takes its leading space before each.
  LayoutJob lead;
  lead.append(ALEF BET " cd " GIMEL DALET, 5.0f, red);
  const GalleyPtr l = rtl::layout_uncached(ctx, lead);
  ASSERT_EQ(l->rows.size(), 1u);
  EXPECT_EQ(row_text(l->rows[0]), DALET GIMEL " cd " BET ALEF);
  EXPECT_EQ(l->rect.width(), 3 * 5.0f + 8 * kW);
  EXPECT_EQ(l->rows[0].glyphs[0].pos.x, 5.0f);
}

TEST(RtlTest, VisualLineSetsRightToLeftPiecesInTheirFamilies) {
  const FontId semibold{12.0f, FontFamily::named("semibold")};
  LayoutJob job;
  job.append(ALEF " ab ", 0.0f, TextFormat::simple(kFont, Color32::white()));
  job.append(BET, 2.0f, TextFormat::simple(semibold, Color32::white()));
  job.sections[0].format.variations = {FontVariation{{'o', 'p', 's', 'z'}, 12.0f}};
  const rtl::BidiAnalysis a(job.text);
  const LayoutJob v = rtl::visual_line(job, a, 0, job.text.size());
  EXPECT_EQ(v.text, BET " ab " ALEF);
  ASSERT_EQ(v.sections.size(), 4u);
  // bet in "arabic-semibold" at 600, the space before it and alef in "arabic", "ab" in its own family.
  EXPECT_EQ(v.sections[0].format.font_id.family, FontFamily::named("arabic-semibold"));
  EXPECT_EQ(v.sections[0].format.variations, (std::vector<FontVariation>{{{'w', 'g', 'h', 't'}, 600.0f}}));
  EXPECT_EQ(v.sections[0].leading_space, 2.0f);
  EXPECT_EQ(v.sections[0].format.font_id.size, 12.0f);
  EXPECT_EQ(v.sections[1].format.font_id.family, FontFamily::named("arabic"));
  EXPECT_EQ(job_text(v).substr(v.sections[2].begin, v.sections[2].end - v.sections[2].begin), "ab");
  EXPECT_EQ(v.sections[2].format.font_id.family, FontFamily::proportional());
  EXPECT_EQ(v.sections[3].format.font_id.family, FontFamily::named("arabic"));
  EXPECT_EQ(v.sections[3].format.variations, job.sections[0].format.variations);  // kept outside semibold
  EXPECT_TRUE(std::isinf(v.wrap.max_width));
  EXPECT_EQ(v.wrap.max_rows, kAll);
  EXPECT_FALSE(v.break_on_newline);
  EXPECT_EQ(v.wrap.overflow_character, U'\u2026');
  // An empty line: one empty section of the format at the position.
  const LayoutJob empty = rtl::visual_line(job, a, 3, 3);
  ASSERT_EQ(empty.sections.size(), 1u);
  EXPECT_EQ(empty.sections[0].format.font_id, kFont);
  EXPECT_TRUE(empty.text.empty());
}

TEST(RtlTest, ArabicIsShapedIntoJoinedFormsAndLigatures) {
  const LayoutJob job = LayoutJob::simple("\u0645\u0644\u0641 \u0644\u0627", kFont, Color32::white());
  const LayoutJob v = rtl::visual_line(job, rtl::BidiAnalysis(job.text), 0, job.text.size());
  // "ملف لا": meem initial, lam medial, feh final; the lam-alef ligature; in display order.
  EXPECT_EQ(v.text, "\ufefb \ufed2\ufee0\ufee3");
}

// The toolkit's own widgets draw their labels left to right as given: they are handed them in display
// order, line by line, with a toolkit id kept as written. Each text is ordered once and kept: asked
// again, after the kept texts were let go, or among hundreds of others, it comes back the same.
TEST(RtlTest, DisplayOrderForTheToolkitsOwnWidgets) {
  struct Case {
    std::string_view text, want;
    bool from_right;
  };
  const Case cases[] = {
      {"Cancel##ok", "Cancel##ok", false},
      {"\u0645\u0644\u0641 \u0644\u0627", "\ufefb \ufed2\ufee0\ufee3", true},
      {"\u0645\u0644\u0641 \u0644\u0627##\u0645x", "\ufefb \ufed2\ufee0\ufee3##\u0645x", true},
      {"\u0644\u0627\nPDF", "\ufefb\nPDF", true},
      {"PDF \u0644\u0627", "PDF \ufefb", false},
      {"PDF\n\u0644\u0627", "PDF\n\ufefb", false},
      {"", "", false},
  };
  std::vector<std::string> others;
  for (int i = 0; i < 1200; ++i) others.push_back("\u0645" + std::to_string(i));
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(rtl::display_order(c.text), c.want) << c.text << " round " << round;
      const rtl::DisplayLine line = rtl::display_line(c.text);
      EXPECT_EQ(line.text, c.want) << c.text << " round " << round;
      EXPECT_EQ(line.from_right, c.from_right) << c.text << " round " << round;
    }
    // Digits after the letter: each text its own, the digits kept left to right after it on the left.
    for (std::size_t i = static_cast<std::size_t>(round) * 400; i < static_cast<std::size_t>(round + 1) * 400; ++i) {
      ASSERT_EQ(rtl::display_order(others[i]), std::to_string(i) + "\ufee1") << others[i];
    }
  }
}

// The interface's own texts read as the interface does: in a right-to-left interface one that begins
// with a Latin word is still a right-to-left phrase, its first word at the right (the Help menu's
// "Vantrel Design على GitHub…", Export PDF's "PDF موسوم"). A name the user gave, and every text of a
// left-to-right interface, takes the direction of its first strong character. The laid-out rows, the
// toolkit widgets' display order and the cache all follow the direction.
TEST(RtlTest, InterfaceTextsTakeTheInterfacesDirection) {
  struct Case {
    const char* what;
    std::string text;
    bool interface_from_right;
    ParagraphDirection direction;
    std::string want;  // in display order
  };
  const Case cases[] = {
      {"Latin first, right-to-left interface", "PDF " ALEF BET, true, ParagraphDirection::interface, BET ALEF " PDF"},
      {"Latin first, left-to-right interface", "PDF " ALEF BET, false, ParagraphDirection::interface, "PDF " BET ALEF},
      {"a user's name in a right-to-left interface", "PDF " ALEF BET, true, ParagraphDirection::first_strong,
       "PDF " BET ALEF},
      {"two Latin words and an ellipsis", "Ab " ALEF " Cd…", true, ParagraphDirection::interface,
       "…Cd " ALEF " Ab"},
      {"right to left asked for", "PDF " ALEF, false, ParagraphDirection::right_to_left, ALEF " PDF"},
      {"right-to-left first", ALEF BET " PDF", true, ParagraphDirection::interface, "PDF " BET ALEF},
      {"no right-to-left letter", "PDF (x)", true, ParagraphDirection::interface, "PDF (x)"},
  };
  testing::Harness h;
  for (const bool from_right : {false, true}) {
    h.frame([&](Context& ctx, Rect) {
      rtl::set_interface_from_right(ctx, from_right);
      for (const Case& c : cases) {
        if (c.interface_from_right != from_right) continue;
        const GalleyPtr g = rtl::plain(ctx, c.text, kFont, Color32::white(), c.direction);
        EXPECT_EQ(rows_of(*g), std::vector<std::string>{c.want}) << c.what;
        const GalleyPtr cut = rtl::truncated(ctx, c.text, kFont, Color32::white(), 100 * kW, c.direction);
        EXPECT_EQ(rows_of(*cut), std::vector<std::string>{c.want}) << c.what;
        EXPECT_EQ(rtl::display_order(c.text, c.direction), c.want) << c.what;
        if (c.direction == ParagraphDirection::interface) {
          const GalleyPtr label = rtl::label_galley(ctx, rtl::WidgetText(c.text));
          EXPECT_EQ(rows_of(*label), std::vector<std::string>{c.want}) << c.what;
        }
      }
    });
  }
}

// ICU's shaper takes U+0000 for room a lam-alef ligature made and drops it with what follows: such
// characters are kept out of its way, and nothing of the piece is lost.
TEST(RtlTest, ShapingLosesNoCharacter) {
  LayoutJob job;
  job.text = std::string("\u0644\u0627", 4) + std::string(1, '\0') + "x\uffff\u0628\u0644\u0627";
  job.sections.push_back({0.0f, 0, job.text.size(), TextFormat::simple(kFont, Color32::white())});
  const LayoutJob v = rtl::visual_line(job, rtl::BidiAnalysis(job.text), 0, job.text.size());
  std::u32string got;
  for (std::size_t pos = 0; pos < v.text.size();) got.push_back(utf8::next_code_point(v.text, pos));
  // Display order: the second ligature (final) after beh (initial), the noncharacter, the NUL (which
  // takes the level of the x after it), x, the first ligature.
  EXPECT_EQ(got, (std::u32string{U'\ufefc', U'\ufe91', U'\uffff', U'\0', U'x', U'\ufefb'}));
}

TEST(RtlTest, TheCacheKeepsLayoutsUntilTheFontsChange) {
  testing::Harness h;
  h.frame([&](Context& ctx, Rect) {
    const LayoutJob job = job_of(ALEF BET " " GIMEL, 2 * kW);
    const GalleyPtr a = rtl::layout(ctx, job);
    EXPECT_EQ(rtl::layout(ctx, job), a) << "the same object twice";
    LayoutJob wider = job;
    wider.wrap.max_width = 3 * kW;
    const GalleyPtr b = rtl::layout(ctx, wider);
    EXPECT_NE(b, a);
    LayoutJob other_colour = job;
    other_colour.sections[0].format.color = Color32::black();
    EXPECT_NE(rtl::layout(ctx, other_colour), a);
    EXPECT_EQ(ctx.memory().get_temp_mut<rtl::LayoutCache>(rtl::layout_cache_id())->size(), 3u);
    // Text without right-to-left content never enters it.
    rtl::layout(ctx, job_of("plain"));
    EXPECT_EQ(ctx.memory().get_temp_mut<rtl::LayoutCache>(rtl::layout_cache_id())->size(), 3u);
  });
  // New fonts: a new probe, and the next lookup finds the cache empty.
  GalleyPtr before;
  h.frame([&](Context& ctx, Rect) {
    before = rtl::layout(ctx, job_of(ALEF));
    ctx.set_fonts(FontDefinitions::defaults());
  });
  h.frame([&](Context& ctx, Rect) {
    const GalleyPtr after = rtl::layout(ctx, job_of(ALEF));
    EXPECT_NE(after, before);
    EXPECT_EQ(ctx.memory().get_temp_mut<rtl::LayoutCache>(rtl::layout_cache_id())->size(), 1u);
  });
}

TEST(RtlTest, TheCacheEvictsTheLeastRecentlyAskedFor) {
  rtl::LayoutCache cache;
  const auto laid = [](int i) {
    auto g = std::make_shared<Galley>();
    g->job = job_of(ALEF + std::to_string(i));
    return GalleyPtr(g);
  };
  const auto key = [](const GalleyPtr& g) { return layout_job_hash(g->job); };
  std::vector<GalleyPtr> layouts;
  for (int i = 0; i < 256; ++i) {
    layouts.push_back(laid(i));
    EXPECT_EQ(cache.lookup(7, key(layouts[i]), layouts[i]->job, 1), nullptr);
    cache.insert(key(layouts[i]), layouts[i], 1);
  }
  EXPECT_EQ(cache.size(), 256u);
  // Frames later: looking the first up protects it; the second is then the least recent and goes.
  EXPECT_EQ(cache.lookup(7, key(layouts[0]), layouts[0]->job, 5), layouts[0]);
  const GalleyPtr extra = laid(256);
  EXPECT_EQ(cache.lookup(7, key(extra), extra->job, 5), nullptr);
  cache.insert(key(extra), extra, 5);
  EXPECT_EQ(cache.size(), 256u);
  EXPECT_EQ(cache.lookup(7, key(layouts[0]), layouts[0]->job, 5), layouts[0]);
  EXPECT_EQ(cache.lookup(7, key(layouts[1]), layouts[1]->job, 5), nullptr);
  EXPECT_EQ(cache.lookup(7, key(layouts[2]), layouts[2]->job, 5), layouts[2]);
  // A key shared by another job is a miss, never the other job's layout.
  EXPECT_EQ(cache.lookup(7, key(layouts[2]), layouts[3]->job, 5), nullptr);

  // The texts of the current and the previous frame stay, past 256: a frame of 300 finds them all in
  // the next one.
  for (int i = 300; i < 600; ++i) cache.insert(key(laid(i)), laid(i), 9);
  EXPECT_EQ(cache.size(), 300u);
  for (int i = 300; i < 600; ++i) {
    const GalleyPtr again = laid(i);
    EXPECT_NE(cache.lookup(7, key(again), again->job, 10), nullptr) << i;
  }
  // Two frames on, the cache is back to 256, the least recently used gone.
  EXPECT_NE(cache.lookup(7, key(laid(599)), laid(599)->job, 12), nullptr) << "the last looked up in frame 10";
  EXPECT_EQ(cache.size(), 256u);
  EXPECT_EQ(cache.lookup(7, key(laid(300)), laid(300)->job, 12), nullptr) << "the first looked up in frame 10";
  cache.insert(key(laid(1000)), laid(1000), 12);
  EXPECT_EQ(cache.size(), 256u);
  // Without frames (a context that runs none), no more than the hard limit.
  rtl::LayoutCache frameless;
  for (int i = 0; i < 5000; ++i) frameless.insert(key(laid(i)), laid(i), 0);
  EXPECT_EQ(frameless.size(), rtl::LayoutCache::kMaxFrameEntries);
  // Another probe empties it.
  EXPECT_EQ(cache.lookup(8, key(layouts[2]), layouts[2]->job, 12), nullptr);
  EXPECT_EQ(cache.size(), 0u);
}

TEST(RtlTest, JobsPastTheCachesLimitsAreLaidOutRightAndKeptApart) {
  Context ctx;
  std::string long_text;
  while (long_text.size() < 4097) long_text += ALEF " ";
  long_text.resize(4097);  // ends in the middle of nothing: the last byte is a space or alef's first
  LayoutJob big = job_of(long_text, 40 * kW);
  LayoutJob sections;
  for (int i = 0; i < 257; ++i) sections.append(BET, 0.0f, TextFormat::simple(kFont, Color32::white()));
  for (LayoutJob* job : {&big, &sections}) {
    const GalleyPtr g = rtl::layout(ctx, *job);
    EXPECT_EQ(rows_of(*g), rows_of(*rtl::layout_uncached(ctx, *job)));
    EXPECT_EQ(ctx.memory().get_temp_mut<rtl::LayoutCache>(rtl::layout_cache_id()), nullptr) << "the cache is not made";
    EXPECT_EQ(rtl::layout(ctx, *job), g) << "kept in the memo of large layouts";
  }
  EXPECT_GT(rtl::layout(ctx, big)->rows.size(), 10u);
  EXPECT_EQ(rtl::layout(ctx, sections)->rows[0].glyphs.size(), 257u);
}

TEST(RtlTest, TruncatedAndPlain) {
  Context ctx;
  for (const float width : {0.0f, -1.0f, kNaN}) {
    const GalleyPtr two = rtl::truncated(ctx, ALEF BET, kFont, Color32::white(), width);
    EXPECT_EQ(rows_of(*two), std::vector<std::string>{"\u2026"}) << width;
    EXPECT_TRUE(two->elided) << width;
    EXPECT_EQ(two->job.wrap.max_width, 0.0f) << width;
    const GalleyPtr one = rtl::truncated(ctx, ALEF, kFont, Color32::white(), width);
    EXPECT_EQ(rows_of(*one), std::vector<std::string>{ALEF}) << width;
    EXPECT_FALSE(one->elided) << width;
  }
  const GalleyPtr title = rtl::truncated(ctx, ALEF BET GIMEL DALET HE, kFont, Color32::white(), 4 * kW);
  EXPECT_EQ(rows_of(*title), std::vector<std::string>{"\u2026" GIMEL BET ALEF});
  EXPECT_EQ(rows_of(*rtl::truncated(ctx, "abcdef", kFont, Color32::white(), 4 * kW)), std::vector<std::string>{"abc\u2026"});
  EXPECT_EQ(rows_of(*rtl::plain(ctx, ALEF "\n" BET, kFont, Color32::white())), std::vector<std::string>{BET " " ALEF});
}

TEST(RtlTest, WidgetTextFollowsTheWrapMode) {
  testing::Harness h({400, 300});
  const std::string text = ALEF " " BET " " GIMEL " " DALET " " HE " " ALEF " " BET " " GIMEL " " DALET " " HE;
  std::optional<TextWrapMode> mode;
  std::vector<GalleyPtr> got;
  rtl::WidgetText ltr;
  float avail = 0.0f;
  const auto draw = [&](Context& ctx, Rect) {
    Style style = ctx.style();
    style.wrap_mode = mode;
    style.text_style(TextStyle::Body) = kFont;
    ctx.set_style(style);
    ImGui::SetNextWindowSize(ImVec2(80, 200));
    ImGui::Begin("narrow", nullptr, ImGuiWindowFlags_NoDecoration);
    avail = ImGui::GetContentRegionAvail().x;
    got.clear();
    got.push_back(std::get<GalleyPtr>(rtl::widget(ctx, text)));
    ImGui::Button("x");
    ImGui::SameLine();
    got.push_back(std::get<GalleyPtr>(rtl::widget(ctx, text)));
    ltr = rtl::widget(ctx, std::string("left to right"));
    ImGui::End();
  };
  h.frame(draw);
  // By default: wrapped at the window's width, extended after SameLine.
  EXPECT_GT(got[0]->rows.size(), 1u);
  EXPECT_EQ(got[0]->job.wrap.max_width, avail);
  EXPECT_EQ(got[1]->rows.size(), 1u);
  EXPECT_TRUE(std::isinf(got[1]->job.wrap.max_width));
  EXPECT_EQ(std::get<std::string>(ltr), "left to right");
  mode = TextWrapMode::Truncate;
  h.frame(draw);
  for (const GalleyPtr& g : got) {
    EXPECT_EQ(g->rows.size(), 1u);
    EXPECT_TRUE(g->elided);
    EXPECT_LE(g->rect.width(), avail);
    EXPECT_EQ(g->rows[0].glyphs.front().chr, U'\u2026');
  }
  mode = TextWrapMode::Extend;
  h.frame(draw);
  EXPECT_EQ(got[0]->rows.size(), 1u);
  EXPECT_EQ(got[0]->rect.width(), 19 * kW);
  mode = TextWrapMode::Wrap;
  h.frame(draw);
  EXPECT_GT(got[1]->rows.size(), 1u);
}

TEST(RtlTest, ElidedRightToLeftLabelsShowTheirWholeTextOnHover) {
  testing::Harness h({600, 300});
  const std::string text = ALEF BET GIMEL " " DALET HE " " ALEF BET GIMEL " " DALET HE " " ALEF BET GIMEL;
  const auto draw = [&](Context& ctx, Rect) {
    Style style = ctx.style();
    style.wrap_mode = TextWrapMode::Truncate;
    style.text_style(TextStyle::Body) = kFont;
    ctx.set_style(style);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(60, 100));
    ImGui::Begin("labels", nullptr, ImGuiWindowFlags_NoDecoration);
    rtl::label(ctx, text);
    rtl::label(ctx, "a left-to-right label that is cut");
    ImGui::End();
  };
  h.frame(draw);
  const auto label = h.find(WidgetRole::Label, text);
  ASSERT_TRUE(label.has_value());
  EXPECT_LE(label->rect.width(), 60.0f);
  h.move_to(label->rect.center());
  h.frame(draw);
  h.frame(draw);
  // The tooltip holds the text again, as a label of its own, wrapped at the tooltip's width.
  std::vector<WidgetRecord> same;
  for (const WidgetRecord& w : h.widgets()) {
    if (w.role == WidgetRole::Label && w.label == text) same.push_back(w);
  }
  ASSERT_EQ(same.size(), 2u);
  EXPECT_TRUE(same[0].state.hovered);
  EXPECT_GT(same[1].rect.width(), label->rect.width());
  EXPECT_LE(same[1].rect.width(), 360.0f);
}

// A label stands on the line of the framed widget beside it: its text is lowered by the frame's
// padding, as the toolkit lowers its own Text, where AlignTextToFramePadding asked for it and after a
// framed widget on its line, so that it is centred on the frame rather than at the frame's top. A
// caption placed by hand at the top of a group begun beside them (the text offset dropped) stands
// where it was put. In rows laid out from the left and mirrored, left-to-right and right-to-left text.
TEST(RtlTest, LabelsStandOnTheLineOfTheFramedWidgetBesideThem) {
  for (const bool mirrored : {false, true}) {
    testing::Harness h({600, 300});
    Rect frame;
    float group_top = 0.0f, padding = 0.0f;
    const auto draw = [&](Context& ctx, Rect) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 300));
      ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
      const rtl::MirroredRows rows(mirrored);
      ImGui::AlignTextToFramePadding();
      rtl::label(ctx, "Width");
      ImGui::SameLine();
      ImGui::Button("frame", ImVec2(80, 0));
      frame = {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y}, {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
      ImGui::SameLine();
      rtl::label(ctx, ALEF BET);
      ImGui::SameLine();
      ImGui::BeginGroup();
      group_top = ImGui::GetCursorScreenPos().y;
      ui::detail::drop_text_offset();
      rtl::label(ctx, "caption");
      ImGui::EndGroup();
      padding = ImGui::GetStyle().FramePadding.y;
      ImGui::End();
    };
    h.frame(draw);
    ASSERT_GT(padding, 2.0f);
    for (const std::string text : {"Width", ALEF BET}) {
      const auto label = h.find(WidgetRole::Label, text);
      ASSERT_TRUE(label) << text;
      EXPECT_NEAR(label->rect.min.y, frame.min.y + padding, 0.01f) << text << (mirrored ? " mirrored" : "");
      EXPECT_NEAR(label->rect.center().y, frame.center().y, 1.0f) << text << (mirrored ? " mirrored" : "");
    }
    const auto width = h.find(WidgetRole::Label, "Width");
    EXPECT_EQ(width->rect.min.x > 300.0f, mirrored);
    const auto caption = h.find(WidgetRole::Label, "caption");
    ASSERT_TRUE(caption);
    EXPECT_NEAR(caption->rect.min.y, group_top, 0.01f) << (mirrored ? "mirrored" : "");
  }
}

TEST(RtlTest, HostileInputIsLaidOutSafely) {
  testing::Harness h({600, 400});
  std::string arabic;
  const std::string words[] = {"\u0645\u0644\u0641 ", "\u0644\u0627\u0628 ", "\u0628\u0650\u0633\u0645 ", "(\u0661\u0662) "};
  for (std::size_t i = 0; arabic.size() < (1u << 20); ++i) arabic += words[i % 4];
  h.frame([&](Context& ctx, Rect) {
    const GalleyPtr cut = rtl::truncated(ctx, arabic, kFont, Color32::white(), 300.0f);
    ASSERT_EQ(cut->rows.size(), 1u);
    EXPECT_TRUE(cut->elided);
    EXPECT_LE(cut->rect.width(), 300.0f);
    EXPECT_EQ(cut->rows[0].glyphs.front().chr, U'\u2026');
    const Response r = rtl::label(ctx, arabic);
    EXPECT_GT(r.rect.height(), 1000.0f);
  });
  Context ctx;
  // Broken UTF-8, sections reversed, out of range, cutting sequences, NaN everywhere.
  LayoutJob job;
  job.text = ALEF "\xff" BET "\xd7 (a\xe2\x80" GIMEL "\n" DALET;
  TextFormat f = TextFormat::simple(kFont, Color32::white());
  f.extra_letter_spacing = kNaN;
  f.line_height = kNaN;
  job.sections = {{kNaN, 3, 1, f}, {-4.0f, 1, 9, f}, {1.0f, 5, 1000, f}, {0.0f, 999, 2000, f}, {2.0f, 0, 20, f}};
  for (const float width : {kNaN, kInf, -kInf, 0.0f, 10.0f, 1e30f}) {
    for (const std::size_t rows : {std::size_t(0), std::size_t(1), std::size_t(2), kAll}) {
      for (const bool anywhere : {false, true}) {
        for (const bool newline : {false, true}) {
          job.wrap = {width, rows, anywhere, U'\u2026'};
          job.break_on_newline = newline;
          const GalleyPtr g = rtl::layout(ctx, job);
          EXPECT_LE(g->rows.size(), rows);
          for (const Row& r : g->rows) {
            for (const Glyph& gl : r.glyphs) {
              EXPECT_TRUE(gl.pos.is_finite());
              EXPECT_LE(gl.byte_offset, job.text.size());
            }
          }
        }
      }
    }
  }
  job.wrap.overflow_character = std::nullopt;
  job.wrap.max_rows = 1;
  EXPECT_EQ(rtl::layout(ctx, job)->rows.size(), 1u);
  job.sections.clear();
  EXPECT_TRUE(rtl::layout(ctx, job)->elided);
}

// The width bound lets the breaker skip measuring lines that surely fit: the rows must be those of the
// breaker that measures every line.
TEST(RtlTest, TheBreakersBoundChangesNoRow) {
  Context ctx;
  const std::vector<std::string> alphabet = {ALEF,     BET,      GIMEL,    "\u0628", "\u0644", "\u0627", "\u0645",
                                             "\u0650", "\u05b8", " ",      " ",      "  ",     "ab",     "12",
                                             "(",      ")",      "\u200f", "\u200d", "\n",     "\u0661", "\u00a0"};
  std::mt19937 rng(85);
  for (int round = 0; round < 300; ++round) {
    LayoutJob job;
    const int pieces = 1 + static_cast<int>(rng() % 4);
    for (int p = 0; p < pieces; ++p) {
      std::string part;
      const int n = static_cast<int>(rng() % 24);
      for (int i = 0; i < n; ++i) part += alphabet[rng() % alphabet.size()];
      TextFormat f = TextFormat::simple(rng() % 3 == 0 ? FontId{13.0f, FontFamily::named("semibold")} : kFont,
                                        Color32::white());
      f.extra_letter_spacing = static_cast<float>(rng() % 3);
      job.append(part, static_cast<float>(rng() % 2) * 3.0f, f);
    }
    job.wrap.max_width = static_cast<float>(rng() % 120);
    job.wrap.max_rows = rng() % 3 == 0 ? 1 + rng() % 3 : kAll;
    job.wrap.break_anywhere = rng() % 2 == 0;
    job.break_on_newline = rng() % 2 == 0;
    const GalleyPtr fast = detail::lay_out_rtl(ctx, job, false);
    const GalleyPtr every = detail::lay_out_rtl(ctx, job, true);
    ASSERT_EQ(rows_of(*fast), rows_of(*every)) << "round " << round << ": " << job.text;
    EXPECT_EQ(fast->rect, every->rect) << "round " << round;
  }
}

#undef ALEF
#undef BET
#undef GIMEL
#undef DALET
#undef HE

}  // namespace rtl_test
}  // namespace qv::ui
