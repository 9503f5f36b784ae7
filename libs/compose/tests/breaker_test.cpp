#include "compose/breaker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compose/tests/unit_glyphs.hpp"

namespace qv::breaker {
namespace {

using test::lines_of;
using test::unit_glyphs;

LineWidth fixed(double w) {
  return [w](std::size_t) { return w; };
}

// Ragged lines measured as composition measures them: a gap of 2 em (size 3) has badness 100.
Params ragged(double hyphen_penalty = 275) {
  Params p;
  p.penalty_length = 6;
  p.hyphen_penalty = hyphen_penalty;
  return p;
}

// A seeded source of small random numbers for the random paragraphs: next(n) is below n.
struct Random {
  std::uint32_t seed;
  std::uint32_t operator()(std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  }
};
// Hyphen penalties from none to one that outweighs most loose lines.
constexpr double kPenalties[] = {0, 50, 275, 1000};

// True when every line ends where a break is allowed: after a glyph whose break class is not
// NO_BREAK, at a forced break, or at the paragraph's end, or (for a line cut from a stretch too wide
// for it) before a glyph that starts a cluster; and the lines cover the glyphs in order.
bool breaks_are_allowed(const std::vector<shape::Glyph>& g, const std::vector<Break>& breaks) {
  std::size_t at = 0;
  for (const Break& b : breaks) {
    if (b.first != at || b.end <= b.first || b.end > g.size()) return false;
    const shape::Glyph& last = g[b.end - 1];
    const bool opportunity = b.end == g.size() ||
                             ((last.break_after != shape::NO_BREAK || shape::is_forced_break(last.ch)) &&
                              !g[b.end].cluster_tail);
    if (b.cut ? b.end == g.size() || g[b.end].cluster_tail || b.hyphenated : !opportunity) return false;
    at = b.end;
  }
  return at == g.size();
}

// The width of unit glyphs [first, end) as a line, and how far it may shrink: trailing spaces take
// none, a word space shrinks by 0.2 in a justified line (ragged()'s spacing).
double unit_width(const std::vector<shape::Glyph>& g, std::size_t first, std::size_t end, bool justified) {
  while (end > first && g[end - 1].ch == U' ') --end;
  double w = 0;
  for (std::size_t i = first; i < end; ++i) w += g[i].advance - (justified && g[i].ch == U' ' ? 0.2 : 0);
  return w;
}

// True when every cut line had to be: it lies inside a stretch with no break opportunity, starts the
// stretch or follows a cut line, and takes as many of its clusters as fit `width` (at least one),
// while the stretch from the line's start is wider than that.
bool cuts_are_last_resort(const std::vector<shape::Glyph>& g, const std::vector<Break>& breaks, double width,
                          bool justified) {
  const auto cluster_end = [&](std::size_t i) {
    do ++i;
    while (i < g.size() && g[i].cluster_tail);
    return i;
  };
  const auto opportunity = [&](std::size_t i) {  // after glyph i
    return i + 1 == g.size() || ((g[i].break_after != shape::NO_BREAK || shape::is_forced_break(g[i].ch)) &&
                                 !g[i + 1].cluster_tail);
  };
  for (std::size_t k = 0; k < breaks.size(); ++k) {
    const Break& b = breaks[k];
    if (!b.cut) continue;
    if (k > 0 && !breaks[k - 1].cut && !opportunity(b.first - 1)) return false;
    for (std::size_t i = b.first; i + 1 < b.end; ++i)
      if (opportunity(i)) return false;
    std::size_t stretch = b.end;
    while (!opportunity(stretch)) ++stretch;
    if (!(unit_width(g, b.first, stretch + 1, justified) > width + 0.01)) return false;
    const bool one_cluster = cluster_end(b.first) == b.end;
    if (!one_cluster && unit_width(g, b.first, b.end, justified) > width + 0.01) return false;
    if (unit_width(g, b.first, cluster_end(b.end), justified) <= width + 0.01) return false;
  }
  return true;
}

TEST(Breaker, FirstFitTakesWhatFits) {
  const TabAdvance to_4 = [](std::size_t, std::size_t, double pen) { return 4 - pen; };
  const LineWidth narrow_first = [](std::size_t line) { return line == 0 ? 4.0 : 10.0; };
  Params zone7 = ragged(50);
  zone7.hyph_zone = 7;
  Params zone5 = ragged(50);
  zone5.hyph_zone = 5;
  Params optical = ragged();
  optical.optical_margin = true;
  struct Case {
    const char* spec;
    LineWidth width;
    TabAdvance tab;
    Params params;
    const char* want;
  };
  const Case cases[] = {
      {"aaa bbb ccc ddd", fixed(7), {}, ragged(), "aaa bbb|ccc ddd"},
      {"aaa bbb ccc ddd", fixed(6), {}, ragged(), "aaa|bbb|ccc|ddd"},
      {"aaa bbb   ", fixed(7), {}, ragged(), "aaa bbb"},                 // trailing spaces take no room
      {"aaaaaaaaaa bb", fixed(4), {}, ragged(), "aaaa|aaaa|aa|bb"},      // too long even alone: cut, no hyphen
      {"aa\nbb cc", fixed(10), {}, ragged(), "aa|bb cc"},                // forced line end
      {"aa#bb", fixed(10), {}, ragged(), "aa|bb"},                       // column break
      {"aaaa_bb cc", fixed(6), {}, ragged(), "aaaa b|b cc"},             // no break after '_': cut instead
      {"aaa ^bb cc", fixed(7), {}, ragged(), "aaa ^bb|cc"},              // never before a cluster's tail ...
      {"aaa ^bb cc", fixed(4), {}, ragged(), "aa|a ^b|b cc"},            // ... nor before a space where cut
      {"aaa bbb ccc ddd", narrow_first, {}, ragged(), "aaa|bbb ccc|ddd"},  // per-line widths
      {"a\tb c", fixed(6), to_4, ragged(), "a\tb|c"},                    // the tab goes to 4
      {"aa bbbb=cc dd", fixed(8), {}, ragged(50), "aa bbbb-|cc dd"},     // a cheap hyphen beats a gap of 6
      {"aa bbbb=cc dd", fixed(8), {}, ragged(), "aa|bbbbcc|dd"},         // a dear one does not
      {"aa bbbb=cc dd", fixed(8), {}, zone7, "aa|bbbbcc|dd"},            // the gap of 6 is inside the zone
      {"aa bbbb=cc dd", fixed(8), {}, zone5, "aa bbbb-|cc dd"},          // ... and outside this one
      {"aaa bb.", fixed(6), {}, ragged(), "aaa|bb."},
      {"aaa bb.", fixed(6), {}, optical, "aaa bb."},                     // the full stop hangs
  };
  for (const Case& c : cases) {
    const auto g = unit_glyphs(c.spec);
    const auto breaks = greedy(g, c.width, c.tab, c.params);
    EXPECT_EQ(lines_of(g, breaks), c.want) << c.spec;
    EXPECT_TRUE(breaks_are_allowed(g, breaks)) << c.spec;
  }
}

// First fit keeps only a window of a long paragraph's measures (the lines still to be set), so a
// paragraph of thousands of lines, each unit starting with blanks that reach back before the line,
// must break exactly as each unit alone does.
TEST(Breaker, LongParagraphBreaksEachPartAsAlone) {
  const std::string unit = "  aaa bb=cc dd\n";
  const std::size_t repeats = 4000;
  std::string spec;
  for (std::size_t i = 0; i < repeats; ++i) spec += unit;
  const auto g = unit_glyphs(spec);
  const std::size_t unit_size = unit_glyphs(unit).size();
  // Two units alone: the first is set as every unit but the last, the second as the last. First fit
  // measures a long paragraph a stretch at a time, and both breakers work out each line's word-space
  // factor along the lines: every unit's lines must come out as alone all the same.
  const auto two = unit_glyphs(unit + unit);
  using Breaker = std::vector<Break> (*)(std::span<const shape::Glyph>, const LineWidth&, const TabAdvance&,
                                         const Params&);
  const std::array<std::pair<const char*, Breaker>, 2> breakers{{{"first fit", &greedy}, {"total fit", &knuth_plass}}};
  Params p = ragged(50);
  for (const auto& [name, breaker] : breakers) {
    for (const bool justified : {false, true}) {
      p.justified = justified;
      const auto alone = breaker(two, fixed(8), {}, p);
      const std::size_t per = alone.size() / 2;
      const auto all = breaker(g, fixed(8), {}, p);
      ASSERT_EQ(all.size(), per * repeats) << name << " " << justified;
      for (std::size_t i = 0; i < all.size(); ++i) {
        const bool last = i / per == repeats - 1;
        const Break& want = alone[i % per + (last ? per : 0)];
        const std::size_t shift = (i / per - (last ? 1 : 0)) * unit_size;
        EXPECT_EQ(all[i].first, want.first + shift) << name << " " << i;
        EXPECT_EQ(all[i].end, want.end + shift) << name << " " << i;
        EXPECT_EQ(all[i].hyphenated, want.hyphenated) << name << " " << i;
        EXPECT_NEAR(all[i].word_space, want.word_space, 1e-9) << name << " " << i;  // prefix sums round a little
      }
    }
  }
}

// A stretch with no break opportunity too wide for its line even alone is cut as a last resort, by
// every breaker alike: it starts a line, each of its lines ends after the last cluster that fits
// (never inside a cluster, at least one a line), no hyphen is added, and its last piece goes on as a
// word. A word that fits on a line of its own, or at its hyphenation points, is not cut.
TEST(Breaker, StretchesTooWideEvenAloneAreCut) {
  const LineWidth narrow_first = [](std::size_t line) { return line == 0 ? 3.0 : 5.0; };
  Params justified = ragged();
  justified.justified = true;
  Params limit = ragged(50);
  limit.hyph_limit = 1;
  struct Case {
    const char* name;
    const char* spec;
    LineWidth width;
    Params params;
    const char* want;      // first fit and total fit
    const char* balanced;  // where balanced lines differ
    double advance = 1;    // of every glyph but spaces
  };
  const Case cases[] = {
      {"a word", "aaaaaaaaaa bb", fixed(4), ragged(), "aaaa|aaaa|aa|bb", nullptr},
      {"its last piece goes on as a word", "xx aaaaaaaaa bb", fixed(4), ragged(), "xx|aaaa|aaaa|a bb", nullptr},
      {"a URL", "see https://example.org/a/b/c ok", fixed(12), ragged(), "see|https://exam|ple.org/a/b/|c ok",
       nullptr},
      {"words joined by no-break spaces", "aa bb_cc_dd ee", fixed(4), ragged(), "aa|bb c|c dd|ee", nullptr},
      {"justified", "aaaaaaaaaa bb cc", fixed(5), justified, "aaaaa|aaaaa|bb cc", nullptr},
      {"lines of their own widths", "aaaaaaaa bb", narrow_first, ragged(), "aaa|aaaaa|bb", nullptr},
      {"two in a row", "aaaaaa bbbbbb", fixed(4), ragged(), "aaaa|aa|bbbb|bb", nullptr},
      {"a cluster is never split", "a^^aaa^aa", fixed(2), ragged(), "a^^|aa|a^|aa", nullptr},
      {"nothing beside an anchored object", "aaa\uE00Eaaa", fixed(2), ragged(), "aa|a\uE00Ea|aa", nullptr},
      {"a measure narrower than a letter", "abc de", fixed(1), ragged(), "a|b|c|d|e", nullptr, 3},
      {"a syllable too wide", "ab=cdefgh=ij=kl", fixed(5), limit, "ab-|cdefg|hijkl", nullptr},
      {"hyphenation points first", "aa bbb=bbb", fixed(4), ragged(), "aa|bbb-|bbb", nullptr},
      {"a word that fits alone", "aa bbbb cc", fixed(4), ragged(), "aa|bbbb|cc", nullptr},
      {"balanced after the cut", "aaaaaaaaaa bb cc dd ee ff g", fixed(8), ragged(), "aaaaaaaa|aa bb cc|dd ee ff|g",
       "aaaaaaaa|aa bb|cc dd|ee ff g"},
  };
  for (const Case& c : cases) {
    auto g = unit_glyphs(c.spec);
    for (shape::Glyph& x : g)
      if (x.ch != U' ') x.advance = c.advance;
    const std::string want = c.want;
    const auto first_fit = greedy(g, c.width, {}, c.params);
    const auto total = knuth_plass(g, c.width, {}, c.params);
    const auto even = balanced(g, c.width, {}, c.params);
    EXPECT_EQ(lines_of(g, first_fit), want) << c.name << ", first fit";
    EXPECT_EQ(lines_of(g, total), want) << c.name << ", total fit";
    EXPECT_EQ(lines_of(g, even), c.balanced ? c.balanced : want.c_str()) << c.name << ", balanced";
    for (const auto* breaks : {&first_fit, &total, &even}) {
      EXPECT_TRUE(breaks_are_allowed(g, *breaks)) << c.name;
      for (const Break& b : *breaks) EXPECT_FALSE(b.cut && b.hyphenated) << c.name;
    }
  }
  // A cut line says so; the lines before and after it do not.
  const auto g = unit_glyphs("xx aaaaaaaaa bb");
  for (const auto& breaks : {greedy(g, fixed(4), {}, ragged()), knuth_plass(g, fixed(4), {}, ragged()),
                             balanced(g, fixed(4), {}, ragged())}) {
    ASSERT_EQ(breaks.size(), 4u);
    EXPECT_FALSE(breaks[0].cut);
    EXPECT_TRUE(breaks[1].cut);
    EXPECT_TRUE(breaks[2].cut);
    EXPECT_FALSE(breaks[3].cut);
  }
}

// A stretch that may be cut nowhere (one cluster) too wide for any line is set as an overfull line
// of its own, and total fit breaks the lines around it as it would without it: the overfull line's
// cost does not swamp the lines after it (swamped, they would be set a word to a line), nor does it take
// the words before it along.
TEST(Breaker, AStretchThatCannotBeCutStandsAlone) {
  Params justified = ragged();
  justified.justified = true;
  struct Case {
    const char* name;
    const char* spec;
    Params params;
    const char* want;
  };
  const Case cases[] = {
      {"ragged", "ab cd ef X^^^^^^^^^^^^^^^ gh ij kl mn op qr st uv wx", ragged(),
       "ab cd ef|X^^^^^^^^^^^^^^^|gh ij kl|mn op qr|st uv wx"},
      {"justified", "ab cd ef X^^^^^^^^^^^^^^^ gh ij kl mn op qr st uv wx", justified,
       "ab cd ef|X^^^^^^^^^^^^^^^|gh ij kl|mn op qr|st uv wx"},
      {"two of them", "ab X^^^^^^^^^^^^^^^ cd ef gh Y^^^^^^^^^^^^ ij kl mn op", ragged(),
       "ab|X^^^^^^^^^^^^^^^|cd ef gh|Y^^^^^^^^^^^^|ij kl mn|op"},
      {"at the paragraph's start", "X^^^^^^^^^^^^^^^ ab cd ef gh ij", ragged(), "X^^^^^^^^^^^^^^^|ab cd ef|gh ij"},
  };
  for (const Case& c : cases) {
    const auto g = unit_glyphs(c.spec);
    EXPECT_EQ(lines_of(g, greedy(g, fixed(10), {}, c.params)), c.want) << c.name << ", first fit";
    EXPECT_EQ(lines_of(g, knuth_plass(g, fixed(10), {}, c.params)), c.want) << c.name << ", total fit";
  }
}

// A stretch of a million letters is cut into its lines in time proportional to its length, by every
// breaker, each line as full as the measure allows.
TEST(Breaker, AVeryLongStretchIsCutInLinearTime) {
  const std::string spec(1'000'010, 'a');
  const auto g = unit_glyphs(spec + " bb");
  for (const auto& breaks : {greedy(g, fixed(40), {}, ragged()), knuth_plass(g, fixed(40), {}, ragged()),
                             balanced(g, fixed(40), {}, ragged())}) {
    ASSERT_EQ(breaks.size(), 25'001u);
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i) ASSERT_EQ(breaks[i].end - breaks[i].first, 40u) << i;
    EXPECT_TRUE(breaks_are_allowed(g, breaks));
  }
}

TEST(Breaker, HangingGlyphMayPassTheLineEnd) {
  auto g = unit_glyphs("aaa bb\xE3\x80\x82");  // ends with an ideographic full stop
  EXPECT_EQ(lines_of(g, greedy(g, fixed(6), {}, ragged())), "aaa|bb\xE3\x80\x82");
  g.back().hang = 1;
  EXPECT_EQ(lines_of(g, greedy(g, fixed(6), {}, ragged())), "aaa bb\xE3\x80\x82");
}

TEST(Breaker, WordSpaceFactorFollowsJustification) {
  Params p = ragged();
  p.justified = true;
  // "aa bb" in 6: one space takes its 0.33 of stretch and the remaining 0.67 as well.
  auto g = unit_glyphs("aa bb cc");
  auto b = greedy(g, fixed(6), {}, p);
  ASSERT_EQ(lines_of(g, b), "aa bb|cc");
  EXPECT_NEAR(b[0].word_space, 2.0, 1e-9);
  EXPECT_EQ(b[1].word_space, 1);  // no word space
  // The last line is squeezed by 0.1 of its 0.2 of shrink.
  g = unit_glyphs("aaaa bb");
  b = knuth_plass(g, fixed(6.9), {}, p);
  ASSERT_EQ(lines_of(g, b), "aaaa bb");
  EXPECT_NEAR(b[0].word_space, 0.9, 1e-9);
  // A line ending at U+2028 is stretched, one ending at a column break is not.
  g = unit_glyphs("aa bb\ncc");
  EXPECT_NEAR(knuth_plass(g, fixed(10), {}, p)[0].word_space, 6.0, 1e-9);
  g = unit_glyphs("aa bb#cc");
  EXPECT_NEAR(knuth_plass(g, fixed(10), {}, p)[0].word_space, 1.0, 1e-9);
}

TEST(Breaker, TotalFitWeighsTheWholeParagraph) {
  struct Case {
    const char* spec;
    double width;
    bool justified;
    const char* want;
  };
  const Case cases[] = {
      // First fit leaves gaps of 0 and 4; total fit evens them to 3 and 1.
      {"aaa bb cc ddddd", 6, false, "aaa|bb cc|ddddd"},
      {"aa bb\ncc dd", 100, false, "aa bb|cc dd"},
      {"aa#bb cc", 100, true, "aa|bb cc"},
      {"aaaa_bb cc", 6, false, "aaaa b|b cc"},  // cut where the line ends, not at the unbreakable space
      {"aaaa_bb cc_dd ee", 9, false, "aaaa bb|cc dd ee"},
  };
  for (const Case& c : cases) {
    Params p = ragged();
    p.justified = c.justified;
    const auto g = unit_glyphs(c.spec);
    const auto breaks = knuth_plass(g, fixed(c.width), {}, p);
    EXPECT_EQ(lines_of(g, breaks), c.want) << c.spec;
  }
  const auto g = unit_glyphs("aaa bb cc ddddd");
  EXPECT_EQ(lines_of(g, greedy(g, fixed(6), {}, ragged())), "aaa bb|cc|ddddd");
}

// Whatever the widths, no breaker ends a line after a glyph whose break class is NO_BREAK but to cut
// a stretch too wide for the line even alone.
TEST(Breaker, NoBreakerBreaksWhereBreaksAreForbidden) {
  const char* specs[] = {"aa_bb cc_dd_ee ff gg_hh", "aaaa_bbbb_cccc dd", "a_b_c_d_e_f g", "x_y z\nw_v u#t_s"};
  for (const char* spec : specs) {
    const auto g = unit_glyphs(spec);
    for (double w = 1; w <= 14; w += 1) {
      for (const bool justified : {false, true}) {
        Params p = ragged();
        p.justified = justified;
        for (const auto& breaks : {greedy(g, fixed(w), {}, p), knuth_plass(g, fixed(w), {}, p),
                                   balanced(g, fixed(w), {}, p)}) {
          EXPECT_TRUE(breaks_are_allowed(g, breaks)) << spec << " " << w << ": " << lines_of(g, breaks);
          EXPECT_TRUE(cuts_are_last_resort(g, breaks, w, justified)) << spec << " " << w << ": " << lines_of(g, breaks);
        }
      }
    }
  }
}

TEST(Breaker, HyphenLimitForbidsHyphensInARow) {
  // Justified: a line that does not end hyphenated here is a word stretched across the measure.
  const auto k = unit_glyphs("aaaa bb=cccc ee=ffff gg");
  Params j = ragged(50);
  j.justified = true;
  j.hyph_limit = 0;  // no limit
  EXPECT_EQ(lines_of(k, knuth_plass(k, fixed(8), {}, j)), "aaaa bb-|cccc ee-|ffff gg");
  j.hyph_limit = 1;
  EXPECT_EQ(lines_of(k, knuth_plass(k, fixed(8), {}, j)), "aaaa bb-|cccc|eeffff|gg");
  Params p = ragged(50);
  const auto g = unit_glyphs("aa=aa bbbb=bbb ccc=ccccc");
  // First fit keeps the limit too: its second line, which would hyphenate within the zone, may not.
  const auto h = unit_glyphs("abcde=fg hi=jklm");
  Params zone = ragged(50);
  zone.hyph_zone = 3;
  zone.hyph_limit = 0;
  EXPECT_EQ(lines_of(h, greedy(h, fixed(6), {}, zone)), "abcde-|fg hi-|jklm");
  zone.hyph_limit = 1;
  EXPECT_EQ(lines_of(h, greedy(h, fixed(6), {}, zone)), "abcde-|fg|hijklm");
  // Composition forbids a hyphen on a line that ends a column.
  p.hyph_limit = 0;
  p.hyphen_allowed = [](std::size_t line) { return line != 0; };
  EXPECT_EQ(lines_of(g, knuth_plass(g, fixed(11), {}, p)), "aaaa|bbbbbbb|cccccccc");
}

// Where the limit leaves a line no break that fits (a word that breaks only at its hyphenation
// points), it gives way: one hyphen too many rather than the rest of the word on one overfull line.
TEST(Breaker, HyphenLimitGivesWayWhereNothingElseFits) {
  const auto h = unit_glyphs("ab=cd=ef=gh=ij=kl");
  for (const std::uint32_t limit : {0u, 1u, 2u}) {
    Params p = ragged(50);
    p.hyph_limit = limit;
    EXPECT_EQ(lines_of(h, greedy(h, fixed(5), {}, p)), "abcd-|efgh-|ijkl") << limit;
    EXPECT_EQ(lines_of(h, knuth_plass(h, fixed(5), {}, p)), "abcd-|efgh-|ijkl") << limit;
    p.justified = true;
    EXPECT_EQ(lines_of(h, knuth_plass(h, fixed(5), {}, p)), "abcd-|efgh-|ijkl") << limit;
    // A line that may not end hyphenated gives way as well.
    p.hyphen_allowed = [](std::size_t line) { return line != 1; };
    EXPECT_EQ(lines_of(h, knuth_plass(h, fixed(5), {}, p)), "abcd-|efgh-|ijkl") << limit;
  }
  // A syllable wider than the line alone is cut where the line ends, and the word goes on after it.
  const auto wide = unit_glyphs("ab=cdefgh=ij=kl");
  Params p = ragged(50);
  p.hyph_limit = 1;
  EXPECT_EQ(lines_of(wide, greedy(wide, fixed(5), {}, p)), "ab-|cdefg|hijkl");
}

// A justified paragraph whose lines alone are cheapest as "aaaa|bbb-|bbbb cc-|ccc ddd-|dddd eee":
// the demerits of hyphenated lines in a row are what moves the breaks to one hyphen between
// unhyphenated lines.
// Without the demerits of hyphenated lines in a row the paragraph would be set as
// "aaaa b-|bbbb cc-|c".
TEST(Breaker, ConsecutiveHyphensCostTheirDemerits) {
  const auto g = unit_glyphs("aaa=a b=bb=bb c=c=c");
  Params p = ragged(50);
  p.justified = true;
  EXPECT_EQ(lines_of(g, knuth_plass(g, fixed(8.25), {}, p)), "aaaa b-|bbbb ccc");
}

// A second hyphenated line in a row costs more than a looser line or two: justified, the breaker takes
// the looser lines where TeX's weights would take the hyphens.
TEST(Breaker, HyphensInARowGiveWayToLooserLines) {
  const struct Case {
    const char* spec;
    double width;
    const char* want;  // with TeX's weights: two and three hyphenated lines in a row
  } cases[] = {
      {"aa b=b=bb=b c=c ddd e f=fff ggg", 10.75, "aa bbbbb cc|ddd e ffff|ggg"},  // "aa bbbbb c-|c ddd e f-|fff ggg"
      {"aaaa bbb=b c=c d=dd=d e ff=fff g=g", 7.5, "aaaa|bbbb c-|c dddd|e fffff|gg"},  // "aaaa|bbbb c-|c ddd-|d e ff-|fff gg"
  };
  for (const Case& c : cases) {
    const auto g = unit_glyphs(c.spec);
    Params p = ragged(50);
    p.justified = true;
    EXPECT_EQ(lines_of(g, knuth_plass(g, fixed(c.width), {}, p)), c.want) << c.spec;
  }
}

// Justified paragraphs each decided by one demerits rule of total fit: the rule's demerits (or the
// fitness class a line falls in by the rule's threshold, which decides whether adjacent demerits
// apply) are all that separates the wanted breaks from another way of setting the paragraph.
TEST(Breaker, TotalFitDemeritsRulesEachDecideABreak) {
  struct Case {
    const char* rule;
    const char* spec;
    double width;
    double hyphen_penalty;
    const char* want;
  };
  const Case cases[] = {
      // Otherwise "aaa|b ccc|dddd": a very loose line between decent ones.
      {"adjacent fitness classes", "aa=a b ccc d=ddd", 5, 275, "aaa b|ccc|dddd"},
      // Otherwise "aaa|bbbb|cc-|c d-|dddd|e".
      {"two hyphenated lines in a row", "aaa b=bbb cc=c d=dd=d=d e", 4, 50, "aaa|bbbb|ccc|ddd-|dd e"},
      // Otherwise "a bb cccc|ddddd e-|eee".
      {"a hyphen on the last full line", "a bb c=ccc ddd=dd e=ee=e", 9, 50, "a bb c-|ccc ddddd|eeee"},
      // Otherwise "a b|c d-|d": without its demerits the hyphen before the last line is cheaper than
      // the one stretched line.
      {"a hyphen on the last full line", "a b c d=d", 4.25, 50, "a b|c dd"},
      // A line stretched to 0.76 of its stretch is loose, not very loose, beside the decent last line
      // (otherwise one line shrunk all it can) ...
      {"very loose past a ratio of 1", "a b c d e f", 10, 50, "a b c d e|f"},
      // ... and one stretched a little past its stretch is very loose (otherwise "aaaa bb-|b ccc d e|fffff gggg").
      {"very loose past a ratio of 1", "a=aa=a bb=b ccc d e f=ffff gg=gg", 10, 275, "aaaa bbb|ccc d e f-|ffff gggg"},
      // Otherwise "aaaaa bbb|ccc d e f".
      {"loose past a ratio of 0.5", "a=a=aaa bb=b c=cc d e f", 9.5, 50, "aaaaa bb-|b ccc d e|f"},
      // Otherwise "aa bb|c d e-|e".
      {"loose past a ratio of 0.5", "a=a bb c d e=e", 6.25, 50, "aa bb|c d ee"},
      // ... not at a tenth less (otherwise "aa-|a bb|c").
      {"loose past a ratio of 0.5", "aa=a bb c", 4.15, 50, "aaa|bb c"},
      // A line shrunk by less than half its shrink is decent (otherwise "aa bb-|b cc d e").
      {"decent down to a ratio of -0.5", "aa bb=b cc d e", 7.75, 50, "aa bbb|cc d e"},
      // A line stretched by up to half its stretch is decent (otherwise "aaa bbb cc|d e f gg h-|h").
      {"decent up to a ratio of 0.5", "aaa bb=b c=c d e f gg h=h", 11.25, 50, "aaa bbb cc|d e f gg hh"},
      // A line shrunk by two thirds of its shrink is tight, so beside a loose line it costs adjacent
      // demerits (otherwise "aaa b cccc|d e ffff gg", a loose line and one shrunk by 0.67) ...
      {"tight below a ratio of -0.5", "aaa b c=cc=c d e ffff gg", 10.6, 50, "aaa b ccc-|c d e ffff|gg"},
      // ... and one shrunk by 0.35 of it is decent and costs none beside the loose line after it
      // (otherwise "aaaaa bbbb-|b c d ee f-|ff gg").
      {"tight below a ratio of -0.5", "aaaaa bbbb=b c d ee f=ff gg", 10.93, 0, "aaaaa bbbbb|c d ee fff|gg"},
      // The threshold is half the shrink, neither a tenth of it more (otherwise "a b ccc d|e f gg hhh")
      // nor a tenth less (otherwise "aaaa b ccc|dd ee f g-|ggg").
      {"tight below a ratio of -0.5", "a b ccc d e f gg h=hh", 9.65, 50, "a b ccc d|e f gg h-|hh"},
      {"tight below a ratio of -0.5", "aa=aa b cc=c d=d ee f g=ggg", 9.8, 0, "aaaa b cc-|c dd ee f|gggg"},
      // A first line shrunk by 0.525 of its shrink is tight, not decent, so the loose line after it
      // would cost adjacent demerits: the second line shrinks instead (otherwise "… hh i-|iii"; the
      // threshold a twentieth lower moves the breaks).
      {"tight below a ratio of -0.5", "a bb=b c d e f gg hh i=i=i=i", 10.58, 50, "a bbb c d e|f gg hh ii-|ii"},
  };
  for (const Case& c : cases) {
    Params p = ragged(c.hyphen_penalty);
    p.justified = true;
    p.hyph_limit = 0;
    const auto g = unit_glyphs(c.spec);
    EXPECT_EQ(lines_of(g, knuth_plass(g, fixed(c.width), {}, p)), c.want) << c.rule << ": " << c.spec;
  }
}

// Past the ratio where badness reaches 10000 it goes on growing as steeply as it grew there, and a
// lone word costs more than a line with one word space and as much slack, so a paragraph whose lines
// cannot all be set well shares its slack out over a few loose lines instead of pouring it into one:
// a lone word spread across the measure, or a line of a few words with gaps of many spaces. The first
// line is two narrower, as a first-line indent leaves it.
TEST(Breaker, TotalFitSharesOutTheSlackOfLooseLines) {
  struct Case {
    const char* spec;
    double width;
    const char* want;
  };
  const Case cases[] = {
      // Otherwise "aaaa|bbbbbb ccc ddd eee|fffffff ggggggg": the first word alone.
      {"aaaa bbbbbb ccc ddd eee fffffff ggggggg", 19, "aaaa bbbbbb ccc|ddd eee fffffff|ggggggg"},
      // Otherwise "aaaaa bbb ccc d|eeeee|fffffff ggggg": a lone word within the paragraph.
      {"aaaaa bbb ccc d eeeee fffffff ggggg", 18, "aaaaa bbb ccc|d eeeee fffffff|ggggg"},
      // Otherwise "aaaaaa bbb|cc ddd eee fffffff|ggg hhh": one word space set seven spaces wide.
      {"aaaaaa bbb cc ddd eee fffffff ggg hhh", 18, "aaaaaa bbb cc|ddd eee fffffff|ggg hhh"},
  };
  for (const Case& c : cases) {
    Params p = ragged();
    p.justified = true;
    const double w = c.width;
    const LineWidth indented = [w](std::size_t line) { return line == 0 ? w - 2 : w; };
    const auto g = unit_glyphs(c.spec);
    EXPECT_EQ(lines_of(g, knuth_plass(g, indented, {}, p)), c.want) << c.spec;
    Params merged = p;
    merged.same_width_from = 1;
    EXPECT_EQ(lines_of(g, knuth_plass(g, indented, {}, merged)), c.want) << c.spec << ", lines alike past the first";
  }
}

// The demerits of justified unit-glyph lines, worked out here from the rules on their own: a line's
// badness from how far its spaces stretch (a third of a space) or shrink (a fifth), 100 r³ up to
// 10000 and on at that curve's slope past it, its fitness class,
// (10 + badness)² plus the square of the hyphen penalty, 85000 after a hyphenated line for another
// hyphenated one (5000 for the last line), 10000 beside a line two classes apart. Nothing when the line
// is too long.
struct UnitLine {
  bool fits = false;
  double demerits = 0;  // what the line costs whatever came before it
  int fitness = 2;
};
UnitLine unit_line(const std::vector<shape::Glyph>& g, std::size_t first, std::size_t end, bool last, bool hyphen,
                   double width, double hyphen_penalty) {
  std::size_t kept = end;
  while (kept > first && g[kept - 1].ch == U' ') --kept;
  double natural = hyphen ? 1 : 0;  // a hyphen a third of the size 3 wide
  double spaces = 0;
  for (std::size_t i = first; i < kept; ++i) {
    natural += g[i].advance;
    spaces += g[i].ch == U' ' ? 1 : 0;
  }
  const double slack = width - natural, stretch = last ? 0 : 0.33 * spaces, shrink = 0.2 * spaces;
  UnitLine out;
  double b = 0;
  if (slack < -0.01) {
    if (shrink <= 1e-9 || -slack > shrink + 0.01) return out;
    const double r = std::max(slack / shrink, -1.0);
    b = -100 * r * r * r;
    out.fitness = r < -0.5 ? 3 : 2;
  } else if (!last && slack > 1e-9) {
    const double awful = std::cbrt(100.0);
    const double r = stretch > 1e-9 ? slack / stretch : awful + slack / 0.33;
    b = r <= awful ? 100 * r * r * r : 10000 + 300 * awful * awful * (r - awful);
    out.fitness = r > 1 ? 0 : r > 0.5 ? 1 : 2;
  }
  out.fits = true;
  out.demerits = (10 + b) * (10 + b) + (hyphen ? hyphen_penalty * hyphen_penalty : 0);
  return out;
}
double unit_step(const UnitLine& l, bool last, bool hyphen, bool prev_hyphen, int prev_fitness) {
  double d = l.demerits;
  if (prev_hyphen && hyphen) d += 85000;
  if (prev_hyphen && last) d += 5000;
  if (std::abs(l.fitness - prev_fitness) > 1) d += 10000;
  return d;
}

// Total fit finds the cheapest setting: on random justified paragraphs with hyphenation points, the
// demerits of its breaks equal the least a search over every break, fitness class and hyphen state
// finds, so no rule's demerits (those of hyphens in a row among them) are lost on the way to the
// choice.
TEST(Breaker, TotalFitFindsTheCheapestSetting) {
  Random next{7};
  int compared = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string spec;
    const std::uint32_t words = 4 + next(10);
    for (std::uint32_t w = 0; w < words; ++w) {
      if (w) spec += ' ';
      const std::uint32_t letters = 1 + next(8);
      for (std::uint32_t k = 0; k < letters; ++k) {
        if (k > 0 && next(3) == 0) spec += '=';
        spec += static_cast<char>('a' + w % 26);
      }
    }
    const double width = 5 + next(12) + 0.25 * next(4);
    const double penalty = kPenalties[next(4)];
    const auto g = unit_glyphs(spec);
    Params p = ragged(penalty);
    p.justified = true;
    p.hyph_limit = 0;
    // The cheapest way to each line end by (fitness, hyphenated): d[end][fitness * 2 + hyphen].
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < g.size(); ++i)
      if (g[i].break_after != shape::NO_BREAK || i + 1 == g.size()) ends.push_back(i + 1);
    const double none = std::numeric_limits<double>::infinity();
    std::vector<std::array<double, 8>> best(ends.size() + 1);
    for (auto& b : best) b.fill(none);
    best[0][2 * 2] = 0;  // the paragraph's start: decent, not hyphenated
    for (std::size_t a = 0; a <= ends.size(); ++a) {
      const std::size_t first = a == 0 ? 0 : ends[a - 1];
      for (std::size_t e = a; e < ends.size(); ++e) {
        const std::size_t end = ends[e];
        const bool last = end == g.size();
        const bool hyphen = !last && g[end - 1].break_after == shape::HYPHEN_BREAK;
        const UnitLine l = unit_line(g, first, end, last, hyphen, width, penalty);
        if (!l.fits) continue;
        for (int s = 0; s < 8; ++s) {
          if (best[a][s] == none) continue;
          const double d = best[a][s] + unit_step(l, last, hyphen, s % 2 == 1, s / 2);
          double& to = best[e + 1][l.fitness * 2 + (hyphen ? 1 : 0)];
          to = std::min(to, d);
        }
      }
    }
    const double least = *std::min_element(best.back().begin(), best.back().end());
    if (least == none) continue;  // no setting without an overfull line
    double chosen = 0;
    bool prev_hyphen = false;
    int prev_fitness = 2;
    const std::vector<Break> breaks = knuth_plass(g, fixed(width), {}, p);
    for (const Break& b : breaks) {
      const bool last = b.end == g.size();
      const UnitLine l = unit_line(g, b.first, b.end, last, b.hyphenated, width, penalty);
      ASSERT_TRUE(l.fits) << spec << " at " << width << ": " << lines_of(g, breaks);
      chosen += unit_step(l, last, b.hyphenated, prev_hyphen, prev_fitness);
      prev_hyphen = b.hyphenated;
      prev_fitness = l.fitness;
    }
    EXPECT_NEAR(chosen, least, 1e-9 * least) << spec << " at " << width << ", penalty " << penalty << ": "
                                               << lines_of(g, breaks);
    ++compared;
  }
  EXPECT_GT(compared, 200);
}

// Total fit leaves out the ways that already cost more than one whole way it found first: it must
// choose as the search that weighs every way does, for justified and ragged paragraphs, hyphen
// limits, lines that may not end hyphenated, narrower first lines, forced breaks and words too long
// for any line.
TEST(Breaker, TotalFitsBoundKeepsEveryBreak) {
  Random next{11};
  int alike = 0, better = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string spec;
    const std::uint32_t words = 3 + next(40);
    for (std::uint32_t w = 0; w < words; ++w) {
      if (w) spec += next(25) == 0 ? '\n' : ' ';
      const std::uint32_t letters = 1 + next(next(12) == 0 ? 30 : 9);
      for (std::uint32_t k = 0; k < letters; ++k) {
        if (k > 0 && next(3) == 0) spec += '=';
        spec += static_cast<char>('a' + w % 26);
      }
    }
    const double width = 6 + next(30) + 0.25 * next(4);
    const double first = next(3) == 0 ? width - 3 : width;
    const LineWidth widths = [width, first](std::size_t line) { return line == 0 ? first : width; };
    Params p = ragged(kPenalties[next(4)]);
    p.justified = next(2) == 0;
    p.hyph_limit = next(4);
    if (next(4) == 0) p.hyphen_allowed = [](std::size_t line) { return line % 3 != 2; };
    if (next(3) == 0) p.same_width_from = 1;
    const auto g = unit_glyphs(spec);
    detail::Weighed with{}, without{};
    const std::vector<Break> bounded = detail::knuth_plass_weighed(g, widths, {}, p, true, with);
    const std::vector<Break> every = detail::knuth_plass_weighed(g, widths, {}, p, false, without);
    EXPECT_EQ(lines_of(g, bounded), lines_of(g, knuth_plass(g, widths, {}, p)));
    // Where the search that weighs every way misses the cheapest (it keeps a few ways per break), the
    // bound may leave it nothing but better ways: never a dearer one.
    if (without.over > 0 || without.demerits > with.bound) {
      EXPECT_TRUE(with.over < without.over || (with.over == without.over && with.demerits <= without.demerits))
          << spec;
      ++better;
      continue;
    }
    // Under the bound the search weighs the same ways, and keeps the same cheapest one but where
    // two cost exactly the same (which unit glyphs make common; it keeps one of them either way).
    EXPECT_EQ(with.over, without.over) << spec;
    EXPECT_EQ(with.demerits, without.demerits) << spec << " at " << width << ": " << lines_of(g, bounded) << " / "
                                               << lines_of(g, every);
    if (lines_of(g, bounded) != lines_of(g, every)) continue;
    ++alike;
    ASSERT_EQ(bounded.size(), every.size());
    for (std::size_t i = 0; i < bounded.size(); ++i) {
      EXPECT_EQ(bounded[i].first, every[i].first) << spec;
      EXPECT_EQ(bounded[i].end, every[i].end) << spec;
      EXPECT_EQ(bounded[i].hyphenated, every[i].hyphenated) << spec;
      EXPECT_EQ(bounded[i].word_space, every[i].word_space) << spec;
    }
  }
  EXPECT_GT(alike, 2000) << better;
}

TEST(Breaker, BalancedEvensOutRaggedLines) {
  struct Case {
    const char* spec;
    double width;
    const char* first_fit;
    const char* even;
  };
  const Case cases[] = {
      {"aaaa bbbb cccc dddd eeee", 20, "aaaa bbbb cccc dddd|eeee", "aaaa bbbb|cccc dddd eeee"},
      {"aa bb cc dd ee ff gg hh ii jj kk", 12, "aa bb cc dd|ee ff gg hh|ii jj kk", "aa bb cc|dd ee ff gg|hh ii jj kk"},
      {"aaa bbb", 20, "aaa bbb", "aaa bbb"},  // one line stays one line
  };
  for (const Case& c : cases) {
    const auto g = unit_glyphs(c.spec);
    EXPECT_EQ(lines_of(g, greedy(g, fixed(c.width), {}, ragged())), c.first_fit) << c.spec;
    EXPECT_EQ(lines_of(g, balanced(g, fixed(c.width), {}, ragged())), c.even) << c.spec;
  }
}

TEST(Breaker, EmptyParagraphHasOneEmptyLine) {
  for (const auto& breaks : {greedy({}, fixed(10), {}, ragged()), knuth_plass({}, fixed(10), {}, ragged()),
                             balanced({}, fixed(10), {}, ragged())}) {
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].first, 0u);
    EXPECT_EQ(breaks[0].end, 0u);
  }
}

// A long paragraph is broken in bounded time whatever the widths: lines so wide that no node ever
// dies, lines narrower than any word (every word cut into lines of one letter), and widths that are
// not numbers.
TEST(Breaker, LongParagraphsStayBounded) {
  std::string spec;
  for (int i = 0; i < 600; ++i) spec += i % 7 ? "abc=de " : "a ";
  const auto g = unit_glyphs(spec);
  const LineWidth odd = [](std::size_t line) { return line % 3 ? std::nan("") : 1e300; };
  for (const LineWidth& w : {fixed(1e12), fixed(0.5), fixed(40), odd}) {
    for (const bool justified : {false, true}) {
      Params p = ragged();
      p.justified = justified;
      EXPECT_TRUE(breaks_are_allowed(g, knuth_plass(g, w, {}, p)));
      EXPECT_TRUE(breaks_are_allowed(g, balanced(g, w, {}, p)));
    }
  }
  EXPECT_EQ(knuth_plass(g, fixed(1e12), {}, ragged()).size(), 1u);
}

// Letters of different widths, as a font has them, so that no two ways of breaking cost the same.
std::vector<shape::Glyph> proportional(const char* spec) {
  std::vector<shape::Glyph> g = unit_glyphs(spec);
  for (shape::Glyph& x : g)
    if (x.ch != U' ') x.advance = 0.55 + 0.031 * static_cast<double>((x.ch * 7) % 23);
  return g;
}

// Once every line is as wide as the next, total fit keeps only the cheapest way of reaching a break
// whatever its line count; the breaks must stay those of the search that tells every line count apart
// (same_width_from unset), which is where the wanted lines were recorded from.
TEST(Breaker, TotalFitPastTheDifferingLinesKeepsItsBreaks) {
  const char* text =
      "The com=po=si=tor sets each par=a=graph as a whole: it weighs ev=ery way of break=ing the lines "
      "and takes the one whose spac=ing is most even, so that no line is much loos=er or tight=er than "
      "its neigh=bours. A nar=row first line, a drop cap or a wrap=ping pic=ture short=ens the first few "
      "lines; af=ter them ev=ery line of the col=umn is as wide as the next, and the ways of reach=ing a "
      "break that dif=fer on=ly in how ma=ny lines they took can no long=er turn out dif=fer=ent=ly.";
  struct Case {
    double body;               // the width of the lines from first_lines on
    double first;              // and of the lines before
    std::size_t first_lines;
    bool justified;
    const char* want;
  };
  const Case cases[] = {
      {30, 26, 1, true,
       "The compositor sets each par-|agraph as a whole: it weighs ev-|ery way of breaking the lines|and takes the one whose spacing|is most even, so that no line is|much looser or tighter than its|neighbours. A narrow first line,|a drop cap or a wrapping picture|shortens the first few lines; af-|ter them every line of the col-|umn is as wide as the next, and|the ways of reaching a break that|differ only in how many lines|they took can no longer turn out|differently."},
      {30, 26, 1, false,
       "The compositor sets each|paragraph as a whole: it weighs|every way of breaking the|lines and takes the one whose|spacing is most even, so that|no line is much looser or|tighter than its neighbours. A|narrow first line, a drop cap|or a wrapping picture shortens|the first few lines; after them|every line of the column is as|wide as the next, and the ways|of reaching a break that differ|only in how many lines they|took can no longer turn out|differently."},
      {30, 33, 1, true,
       "The compositor sets each paragraph as|a whole: it weighs every way of|breaking the lines and takes the|one whose spacing is most even, so|that no line is much looser or|tighter than its neighbours. A|narrow first line, a drop cap or|a wrapping picture shortens the|first few lines; after them ev-|ery line of the column is as|wide as the next, and the ways of|reaching a break that differ on-|ly in how many lines they took|can no longer turn out differ-|ently."},
      {30, 33, 1, false,
       "The compositor sets each paragraph|as a whole: it weighs every|way of breaking the lines and|takes the one whose spacing is|most even, so that no line is|much looser or tighter than|its neighbours. A narrow first|line, a drop cap or a wrapping|picture shortens the first few|lines; after them every line|of the column is as wide as the|next, and the ways of reaching|a break that differ only in|how many lines they took can no|longer turn out differently."},
      {24, 17, 3, true,
       "The compositor sets|each paragraph as a|whole: it weighs|every way of breaking|the lines and takes the|one whose spacing is most|even, so that no line|is much looser or tight-|er than its neighbours.|A narrow first line, a|drop cap or a wrapping pic-|ture shortens the first few|lines; after them every|line of the column is as|wide as the next, and the|ways of reaching a break|that differ only in how|many lines they took can|no longer turn out dif-|ferently."},
      {24, 17, 3, false,
       "The compositor sets|each paragraph as a|whole: it weighs|every way of breaking|the lines and takes the|one whose spacing is most|even, so that no line is|much looser or tighter|than its neighbours. A|narrow first line, a drop|cap or a wrapping picture|shortens the first few|lines; after them every|line of the column is|as wide as the next, and|the ways of reaching a|break that differ only|in how many lines they|took can no longer turn|out differently."},
      {41, 36.5, 2, true,
       "The compositor sets each paragraph as a|whole: it weighs every way of breaking|the lines and takes the one whose spacing is|most even, so that no line is much looser or|tighter than its neighbours. A narrow first|line, a drop cap or a wrapping picture short-|ens the first few lines; after them every|line of the column is as wide as the next,|and the ways of reaching a break that differ|only in how many lines they took can no|longer turn out differently."},
      {41, 36.5, 2, false,
       "The compositor sets each paragraph|as a whole: it weighs every way of|breaking the lines and takes the one|whose spacing is most even, so that no|line is much looser or tighter than its|neighbours. A narrow first line, a drop|cap or a wrapping picture shortens the first|few lines; after them every line of the|column is as wide as the next, and the ways|of reaching a break that differ only in|how many lines they took can no longer|turn out differently."},
      {18, 14, 1, true,
       "The compositor|sets each paragraph|as a whole: it|weighs every way of|breaking the lines|and takes the one|whose spacing is most|even, so that no|line is much looser|or tighter than its|neighbours. A nar-|row first line, a|drop cap or a wrap-|ping picture short-|ens the first few|lines; after them|every line of the|column is as wide as|the next, and the|ways of reaching a|break that differ|only in how many|lines they took can|no longer turn out|differently."},
      {18, 22, 4, false,
       "The compositor sets|each paragraph as a|whole: it weighs every|way of breaking the|lines and takes the|one whose spacing|is most even, so|that no line is|much looser or|tighter than its|neighbours. A|narrow first line,|a drop cap or a|wrapping picture|shortens the first|few lines; after|them every line|of the column is as|wide as the next,|and the ways of|reaching a break|that differ only|in how many lines|they took can no|longer turn out|differently."},
  };
  const auto g = proportional(text);
  for (const Case& c : cases) {
    const LineWidth width = [&](std::size_t line) { return line < c.first_lines ? c.first : c.body; };
    Params p = ragged();
    p.justified = c.justified;
    const std::string where = std::to_string(c.body) + " " + std::to_string(c.first) + " " + std::to_string(c.first_lines);
    EXPECT_EQ(lines_of(g, knuth_plass(g, width, {}, p)), c.want) << where;
    p.same_width_from = c.first_lines;
    EXPECT_EQ(lines_of(g, knuth_plass(g, width, {}, p)), c.want) << where;
  }
}

TEST(Breaker, CjkPairs) {
  const auto glyph = [](char32_t c, const char* lang = "") {
    shape::Glyph g;
    g.ch = c;
    g.own_run().lang = shape::primary_subtag(lang);
    return g;
  };
  struct Case {
    const char* name;
    shape::Glyph a, b;
    bool plain, korean;  // without and with koreanCharBreaks
  };
  const Case cases[] = {
      {"kana kana", glyph(U'あ'), glyph(U'い'), true, true},
      {"kana Latin", glyph(U'カ'), glyph(U'a'), true, true},
      {"Latin kana", glyph(U'a'), glyph(U'あ'), true, true},
      {"Latin Latin", glyph(U'a'), glyph(U'b'), false, false},
      {"ideographic full stop", glyph(U'。'), glyph(U'a'), true, true},
      {"full-width digit", glyph(U'１'), glyph(U'1'), true, true},
      {"Hangul Hangul", glyph(U'한'), glyph(U'국'), false, true},
      {"Hangul Latin", glyph(U'한'), glyph(U'a'), false, true},
      {"first Hangul Jamo then Latin", glyph(U'\u1100'), glyph(U'a'), false, true},
      {"Georgian Latin (below every CJK class)", glyph(U'\u10FF'), glyph(U'a'), false, false},
      {"Han Japanese", glyph(U'漢', "ja"), glyph(U'字', "ja"), true, true},
      {"Han untagged", glyph(U'漢'), glyph(U'字'), true, true},
      {"Han Korean", glyph(U'漢', "ko-KR"), glyph(U'字', "ko"), false, true},
      {"Han Korean then kana", glyph(U'漢', "ko"), glyph(U'あ'), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cjk_pair(c.a, c.b, false), c.plain) << c.name;
    EXPECT_EQ(cjk_pair(c.a, c.b, true), c.korean) << c.name;
  }
}

// Korean words break at spaces unless koreanCharBreaks lets lines break between syllables.
TEST(Breaker, KoreanBreaksBetweenSyllablesOnlyWhenAllowed) {
  auto g = unit_glyphs("한국어 문장을 나눕니다");
  for (shape::Glyph& gl : g) gl.break_after = shape::MAY_BREAK;  // as a line breaker marks Hangul
  Params p = ragged();
  EXPECT_EQ(lines_of(g, greedy(g, fixed(5), {}, p)), "한국어|문장을|나눕니다");
  p.korean_char_breaks = true;
  EXPECT_EQ(lines_of(g, greedy(g, fixed(5), {}, p)), "한국어 문|장을 나눕|니다");
}

TEST(Breaker, PrimarySubtags) {
  struct Case {
    const char* tag;
    std::array<char, 4> want;
  };
  const Case cases[] = {{"ko-KR", {'k', 'o', 0, 0}}, {"pt-BR", {'p', 't', 0, 0}}, {"EN", {'e', 'n', 0, 0}},
                        {"haw", {'h', 'a', 'w', 0}}, {"", {}},  {"k", {}}, {"english", {}}, {"e1", {}}};
  for (const Case& c : cases) EXPECT_EQ(shape::primary_subtag(c.tag), c.want) << c.tag;
}

}  // namespace
}  // namespace qv::breaker
