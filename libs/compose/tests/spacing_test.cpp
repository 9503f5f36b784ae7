/*
 * Checks how a line's spare width is shared out, how a paragraph's desired spacing and CJK rules
 * alter its glyphs, and how runs in other languages are found and hyphenated. The glyph and text
 * helpers build glyphs with fixed widths, so expected values can be worked out by hand. The
 * spacing calls change the glyphs or arrays they are given in place, so a case that needs a clean
 * start builds new ones. The last test carries the ranges from foreign_ranges into
 * hyphenation_points and compares the break places with those libhyphen gives for the same words.
 */
#include "compose/detail/spacing.hpp"

#include <gtest/gtest.h>
#include <hyphen.h>

#include <numeric>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/attrs/kinsoku.hpp"
#include "doc/attrs/language.hpp"

namespace qv::compose::detail {
namespace {

// Space width and x_scale are set on the glyph's own run because the spacing code reads them from
// there: limits are multiples of the space width, and a desired glyph scale multiplies x_scale.
shape::Glyph glyph(char32_t ch, double advance, double space_width = 4) {
  shape::Glyph g;
  g.ch = ch;
  g.advance = advance;
  g.own_run().space_width = space_width;
  g.own_run().x_scale = 0.01;
  g.break_after = ch == ' ' ? shape::MAY_BREAK : shape::NO_BREAK;
  return g;
}

// A plain space is as wide as the run's space width, 4, and other characters take `advance`.
// U+3000 counts as another character here, so it gets 5.
std::vector<shape::Glyph> text(std::u32string_view s, double advance = 5) {
  std::vector<shape::Glyph> out;
  for (const char32_t c : s) out.push_back(glyph(c, c == ' ' ? 4 : advance));
  return out;
}

// The 0.0 makes accumulate add in double; an int 0 would cut the fraction off at each step.
double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

TEST(Distribute, SharesGoToWordsLettersAndScalingInTurn) {
  // One word of five letters: letter capacities 4 × 1 pt (the last letter takes none), scaling
  // capacities 5 × 0.6 pt.
  {
    const std::vector<shape::Glyph> word = text(U"abcde");
    breaker::Spacing s;
    s.letter_max = 0.25;  // × space width 4 = 1 pt per letter
    s.glyph_max = 1.12;   // × advance 5 = 0.6 pt per glyph
    std::vector<double> adv(5, 5.0), scale(5, 1.0);
    distribute(word, {}, s, 10, adv, scale);
    EXPECT_NEAR(sum(adv) - 25, 4, 1e-9) << "letters take 4";
    EXPECT_DOUBLE_EQ(adv[4], 5) << "the last visible glyph takes no letter spacing";
    double scaled = 0;
    // Scaling is returned as a factor in `scale` and is not added to `adv`, so the width it gives
    // a glyph is its advance 5 times (scale − 1).
    for (std::size_t i = 0; i < 5; ++i) scaled += 5 * (scale[i] - 1);
    EXPECT_NEAR(scaled, 3, 1e-9) << "scaling takes 3, and 3 pt stay unplaced";
  }
  // Scaling alone, with no room for letter spacing: the glyphs take 3 pt by scaling and none by spacing.
  {
    const std::vector<shape::Glyph> word = text(U"abcde");
    breaker::Spacing s;
    s.glyph_max = 1.12;
    std::vector<double> adv(5, 5.0), scale(5, 1.0);
    distribute(word, {}, s, 10, adv, scale);
    EXPECT_EQ(adv, std::vector<double>(5, 5.0));
    double scaled = 0;
    for (std::size_t i = 0; i < 5; ++i) scaled += 5 * (scale[i] - 1);
    EXPECT_NEAR(scaled, 3, 1e-9);
  }
  // Two word spaces with capacity 3 each (space width 4 × (1.75 − 1)).
  const std::vector<shape::Glyph> line = text(U"ab cd ef");
  // Indices of the two spaces in the line. The advances below start at 5 for the spaces too, so
  // the eight glyphs add up to 40.
  const std::vector<std::size_t> spaces = {2, 5};
  breaker::Spacing s;
  s.word_min = 0.25;
  s.word_max = 1.75;
  {
    std::vector<double> adv(8, 5.0), scale(8, 1.0);
    distribute(line, spaces, s, 10, adv, scale);
    // The two spaces take their 3 pt each, and no letter or scaling room is set, so the remaining
    // 10 − 6 = 4 pt is split between them, past word_max.
    EXPECT_DOUBLE_EQ(adv[2], 5 + 3 + 2);
    EXPECT_DOUBLE_EQ(adv[5], 5 + 3 + 2);
    EXPECT_EQ(scale, std::vector<double>(8, 1.0));
  }
  {
    std::vector<double> adv(8, 5.0), scale(8, 1.0);
    // Shrinking differs from stretching: each space can give 4 × (1 − 0.25) = 3 pt, and what is
    // left over is not forced on the spaces, which stay at their minimum.
    distribute(line, spaces, s, -10, adv, scale);
    EXPECT_DOUBLE_EQ(sum(adv), 40 - 6) << "6 pt go, 4 pt stay";
  }
  // Trailing spaces take no letter spacing; capacities that are not finite take no share.
  {
    const std::vector<shape::Glyph> trailing = text(U"ab  ");
    breaker::Spacing t;
    t.letter_max = 0.25;
    std::vector<double> adv = {5, 5, 4, 4}, scale(4, 1.0);
    distribute(trailing, {}, t, 3, adv, scale);
    // The last visible glyph is "b", so only "a" takes letter spacing: 1 of the 3 pt, the rest
    // staying unplaced as no word space is listed.
    EXPECT_EQ(adv, (std::vector<double>{6, 5, 4, 4}));
    t.letter_max = std::numeric_limits<double>::infinity();
    t.word_max = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> again = {5, 5, 4, 4};
    distribute(trailing, std::vector<std::size_t>{2}, t, 3, again, scale);
    EXPECT_EQ(again, (std::vector<double>{5, 5, 7, 4})) << "all to the remainder";
  }
}

TEST(DesiredSpacing, ChangesAdvancesOnlyWhenAsked) {
  attrs::ParaProps p;
  std::vector<shape::Glyph> g = text(U"ab c");
  const std::vector<shape::Glyph> before = g;
  apply_desired_spacing(g, p);  // 1.0, 0.0, 1.0
  for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i].advance, before[i].advance);

  p.glyph_scale_desired = 0;  // as 0.01
  p.letter_space_desired = 0.5;
  p.word_space_desired = 1.5;
  apply_desired_spacing(g, p);
  // Letter spacing is 0.5 × space width 4 = 2 and is not scaled itself; only the glyph's 5 pt is,
  // to 0.05, which makes 2.05.
  EXPECT_DOUBLE_EQ(g[0].advance, 4 * 0.5 + 5 * 0.01);
  EXPECT_DOUBLE_EQ(g[0].metrics().x_scale, 0.01 * 0.01);
  // The space grows by 4 × (1.5 − 1) = 2 to 6, and takes neither the letter spacing nor the glyph
  // scale.
  EXPECT_DOUBLE_EQ(g[2].advance, 4 + 4 * 0.5);

  p.word_space_desired = std::numeric_limits<double>::quiet_NaN();
  p.letter_space_desired = std::numeric_limits<double>::infinity();
  p.glyph_scale_desired = 1;
  std::vector<shape::Glyph> h = text(U"a b");
  apply_desired_spacing(h, p);
  EXPECT_EQ(h[0].advance, 5) << "settings that are not numbers change nothing";
  EXPECT_EQ(h[1].advance, 4);
}

TEST(DesiredSpacing, CjkBreakRules) {
  struct Case {
    const char* name;
    std::u32string text;
    bool kinsoku, bunri, rensuuji;
    std::vector<std::uint8_t> breaks;  // break_after of every glyph but the last
  };
  const std::uint8_t N = shape::NO_BREAK, B = shape::MAY_BREAK;
  // An entry says whether a line may end after that glyph, so a ban on starting a line shows on
  // the glyph before. In the small kana case the first N keeps the kana off a line start, B allows
  // a break after it, and the last N holds the full stop to its ideograph.
  const Case cases[] = {
      {"ellipses with bunriKinshi", U"\u2026\u2026", false, true, false, {N}},
      {"ellipses without", U"\u2026\u2026", false, false, false, {B}},
      {"digits with rensuuji", U"12", false, false, true, {N}},
      {"superscript digits with rensuuji", U"\u00B2\u00B3", false, false, true, {N}},
      {"kinsoku: ideographs break anywhere", U"\u6F22\u5B57\u6F22", true, false, false, {B, B}},
      {"kinsoku: no line starts with a small kana or a full stop", U"\u6F22\u3063\u5B57\u3002", true, false, false,
       {N, B, N}},
      {"kinsoku: no line ends with an opening bracket", U"\u5B57\u300C\u5B57", true, false, false, {B, N}},
  };
  for (const Case& c : cases) {
    std::vector<shape::Glyph> g = text(c.text);
    // text() forbids breaks except after plain spaces, so without this reset the N entries would
    // hold even if no rule ran.
    for (shape::Glyph& x : g) x.break_after = B;  // all allowed before the rules
    attrs::ParaProps p;
    if (c.kinsoku) p.kinsoku = attrs::Kinsoku::named("HardKinsoku");
    p.bunri_kinshi = c.bunri;
    p.rensuuji = c.rensuuji;
    apply_desired_spacing(g, p);
    std::vector<std::uint8_t> got;
    for (std::size_t i = 0; i + 1 < g.size(); ++i) got.push_back(g[i].break_after);
    EXPECT_EQ(got, c.breaks) << c.name;
  }
  // Hanging punctuation and the ideographic space as a word space.
  std::vector<shape::Glyph> g = text(U"\u5B57\u3001\u3000");
  attrs::ParaProps p;
  p.kinsoku = attrs::Kinsoku::named("HardKinsoku");
  p.kinsoku_hang = attrs::KinsokuHang::regular;
  p.treat_ideographic_space_as_space = true;
  apply_desired_spacing(g, p);
  EXPECT_EQ(g[0].hang, 0);
  // The comma may hang by its whole advance, while the ideograph before it does not hang at all.
  EXPECT_EQ(g[1].hang, g[1].advance);
  EXPECT_TRUE(g[2].as_space);
  // The two start apart, 4 for the run's space width and 5 for the advance, so their being equal
  // shows that the width was taken from the glyph.
  EXPECT_EQ(g[2].metrics().space_width, g[2].advance);
}

TEST(ForeignRanges, ListTheRunsNotInEnglish) {
  const styles::Styles styles;
  attrs::CharProps para;  // English: USA
  const auto run = [](std::string language, std::size_t len) {
    CharRun r;
    r.len = len;
    // An empty language leaves the override unset, so the run takes the paragraph's language.
    if (!language.empty()) r.over.edit().language = std::move(language);
    return r;
  };
  // The runs cover 0–4, 4–10, 10–15, 15–23 and 23–26. The last names a language too, but it is
  // English and gives no range.
  const std::vector<CharRun> runs = {run("", 4), run("Spanish", 6), run("", 5), run("German: 2006 Reform", 8),
                                     run("$ID/English: UK", 3)};
  const std::vector<hyphen::LangRange> got = foreign_ranges(styles, runs, 0, 26, para);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].start, 4u);
  EXPECT_EQ(got[0].end, 10u);
  EXPECT_EQ(got[0].lang, hyphen::Lang::spanish);
  EXPECT_EQ(got[1].start, 15u);
  // A language with no matching hyphen::Lang is still listed, with no value, which keeps it
  // distinct from English text.
  EXPECT_EQ(got[1].lang, std::nullopt);
  // Looked for from any place in the runs, a paragraph's ranges are the same.
  std::size_t at = 0;
  // Runs one step past the last run, to the place at offset 26, so the search must also work
  // backwards from its hint. `at` has to be the start offset of run i.
  for (std::size_t i = 0; i <= runs.size(); ++i) {
    const std::vector<hyphen::LangRange> from = foreign_ranges(styles, runs, 6, 16, para, shape::RunPlace{i, at});
    ASSERT_EQ(from.size(), 2u) << "from run " << i;
    using Span = std::pair<std::size_t, std::size_t>;
    // The query starts at 6, inside the Spanish run, yet the range comes back whole, from 4.
    EXPECT_EQ(Span(from[0].start, from[0].end), Span(4, 10)) << "from run " << i;
    EXPECT_EQ(Span(from[1].start, from[1].end), Span(15, 23)) << "from run " << i;
    if (i < runs.size()) at += runs[i].len;
  }
  EXPECT_TRUE(foreign_ranges(styles, runs, 0, 4, para).empty()) << "a paragraph of English runs";
  attrs::CharProps portuguese;
  portuguese.language = "Portuguese: Brazilian";
  // The same first run that gave nothing above is now foreign, since it takes its language from
  // the paragraph.
  const std::vector<hyphen::LangRange> all = foreign_ranges(styles, runs, 0, 4, portuguese);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].lang, hyphen::Lang::portuguese);
  EXPECT_TRUE(attrs::is_english("en-GB"));
  EXPECT_FALSE(attrs::is_english("Dutch"));
}

// The places libhyphen (as its example program calls it) finds in a lower-case word with Debian's
// Spanish patterns, as byte offsets after which a hyphen may stand, at least two characters from
// either end.
std::vector<std::size_t> libhyphen_places(HyphenDict* dict, const std::string& word) {
  // libhyphen needs a buffer at least five bytes longer than the word.
  std::vector<char> hyphens(word.size() + 5, '0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  hnj_hyphen_hyphenate2(dict, word.c_str(), static_cast<int>(word.size()), hyphens.data(), nullptr, &rep, &pos, &cut);
  std::vector<std::size_t> starts;  // byte offset of each character
  // next_code_point moves i on, so the loop has no step of its own. In "murciélago" the é takes
  // bytes 5 and 6, so character 6 starts at byte 7.
  for (std::size_t i = 0; i < word.size();) {
    starts.push_back(i);
    utf8::next_code_point(word, i);
  }
  std::vector<std::size_t> out;
  // c is the character after the hyphen. The bound is written as a sum because starts.size() − 2
  // would wrap round for a word of fewer than two characters.
  for (std::size_t c = 1; c + 2 <= starts.size(); ++c) {
    // With UTF-8 patterns libhyphen marks characters, not bytes: an odd digit for character c - 1 is
    // a hyphen after it.
    if (c >= 2 && starts.size() - c >= 2 && (hyphens[c - 1] - '0') % 2 == 1) out.push_back(starts[c]);
  }
  // free accepts null, so this also holds when the call left the pointers unset.
  std::free(rep);
  std::free(pos);
  std::free(cut);
  return out;
}

TEST(ForeignRanges, SpanishWordsHyphenateAsLibhyphenSays) {
  HyphenDict* dict = hnj_hyphen_load("/usr/share/hyphen/hyph_es_ES.dic");
  ASSERT_TRUE(dict) << "hyphen-es is missing: run scripts/setup";
  // In the last word e and a are written as \x65 and \x61, since a plain letter after a hex escape
  // would be read as another hex digit.
  const std::vector<std::string> spanish = {"murci\xC3\xA9lago", "hipop\xC3\xB3tamo", "desafortunadamente",
                                            "computadora", "extraordinario", "cig\xC3\xBC\x65\xC3\xB1\x61"};
  std::string text = "Words like ";
  std::vector<CharRun> runs;
  // Adds the run and its text together, because run lengths are byte counts that must add up to
  // the text's size.
  const auto add = [&](const std::string& s, const char* language) {
    CharRun r;
    r.len = s.size();
    if (language) r.over.edit().language = language;
    runs.push_back(r);
    text += s;
  };
  // The opening words are already in `text`, so their run of 11 bytes has to come before any that
  // add() appends.
  runs.push_back(CharRun{CharFormat{}, text.size()});
  std::vector<std::pair<std::size_t, std::string>> at;
  for (const std::string& w : spanish) {
    // The start is taken before add() lengthens the text; the first word starts at 11.
    at.emplace_back(text.size(), w);
    add(w, "Spanish: Castilian");
    add(" and ", nullptr);
  }
  add("hyphenation", nullptr);

  const std::vector<hyphen::LangRange> ranges = foreign_ranges(styles::Styles{}, runs, 0, text.size(), attrs::CharProps{});
  ASSERT_EQ(ranges.size(), spanish.size());
  std::vector<shape::Glyph> glyphs;
  for (std::size_t pos = 0; pos < text.size();) {
    shape::Glyph g = glyph(0, 5);
    // Must be read before next_code_point moves pos past the character; the difference is then its
    // length in bytes.
    g.text_pos = pos;
    g.ch = utf8::next_code_point(text, pos);
    g.text_len = pos - g.text_pos;
    // glyph() chose the break from the placeholder character 0, so it is set again from the real
    // one.
    g.break_after = g.ch == ' ' ? shape::MAY_BREAK : shape::NO_BREAK;
    glyphs.push_back(g);
  }
  hyphen::hyphenation_points(glyphs, text, ranges, nullptr, hyphen::Settings{});
  // The places are turned into offsets within the word, just after the glyph, to match
  // libhyphen_places: a hyphen after the é of "murciélago" is 5 + 2 = 7.
  for (const auto& [start, word] : at) {
    std::vector<std::size_t> ours;
    for (const shape::Glyph& g : glyphs)
      if (g.break_after == shape::HYPHEN_BREAK && g.text_pos >= start && g.text_pos < start + word.size())
        ours.push_back(g.text_pos + g.text_len - start);
    EXPECT_EQ(ours, libhyphen_places(dict, word)) << word;
    // Two empty lists would compare equal, so this makes sure that hyphens were found.
    EXPECT_FALSE(ours.empty()) << word;
  }
  hnj_hyphen_free(dict);
}

}  // namespace
}  // namespace qv::compose::detail
