/*
 * Checks the CSS that stylesheet() builds from a document's paragraph and character styles, and
 * the selectors that class_selector() builds from an element and a class string. Each sheet test
 * fills a Document's style lists by hand, generates the whole sheet and compares either all of it
 * or single rules in it. Paragraph rules go through rule_of, which puts one style in a small
 * document and cuts its line out of the sheet. Lengths come out in rem, as points divided by the
 * basic size, so the expected numbers hold only for the base each test uses.
 */
#include "epub/stylesheet.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "epub/tests/epub_test_util.hpp"

namespace qv::epub {
namespace {

using namespace qv::epub::test;

// One test compares this text whole and another as a prefix, so order and spacing count. It ends
// in a newline, which lets a search that starts with "\n" find the first style's rule too.
constexpr std::string_view kFixed =
    "body { margin: 0 5%; font-size: 1em; }\n"
    "figure { margin: 1em 0; text-align: center; }\n"
    "figure img { max-width: 100%; }\n"
    "h1, h2, h3 { font-size: inherit; margin: 0; }\n";

// Whitespace splits the class into words and each word adds one ".word"; whitespace alone gives no
// selector. A digit cannot start a CSS identifier, so "1st" becomes "\31 st": 31 is the hex code
// of "1", and the space ends the escape so that later characters are not read as more hex digits.
// The same holds for a digit after a leading hyphen. Non-ASCII bytes pass through unchanged.
TEST(ClassSelector, WordsAndEscapes) {
  const struct {
    std::string element, cls;
    std::optional<std::string> want;
  } cases[] = {
      {"p", "body-text", "p.body-text"},
      {"h2", "big  title\t", "h2.big.title"},
      {"p", "   \n", std::nullopt},
      {"p", "", std::nullopt},
      {"p", "1st", "p.\\31 st"},
      {"p", "-1x", "p.-\\31 x"},
      {"p", "-", "p.\\2d "},
      {"p", "a.b", "p.a\\2e b"},
      {"span", "caf\xC3\xA9", "span.caf\xC3\xA9"},
      {"p", "x<y", "p.x\\3c y"},
  };
  for (const auto& c : cases) EXPECT_EQ(class_selector(c.element, c.cls), c.want) << c.cls;
}

TEST(Stylesheet, OnlyTheBuiltInStylesGiveTheFixedLines) {
  Document doc = doc_with({1});
  styles::Styles& st = doc.styles_mut();
  // The bracketed built-in entries get no rule of their own, so nothing follows the fixed lines.
  st.paragraph = {{.name = "[No Paragraph Style]"}};
  st.character = {{.name = "[None]"}};
  EXPECT_EQ(stylesheet(doc), kFixed);
}

// The rule of the one paragraph style "S" beside a [Basic Paragraph] of `basic` points.
std::string rule_of(styles::ParagraphStyle s, double basic = 10) {
  Document doc = doc_with({1});
  styles::Styles& st = doc.styles_mut();
  styles::ParagraphStyle bp{.name = "[Basic Paragraph]"};
  bp.chars.edit().size = basic;
  // Both lists are replaced, not extended, so the sheet depends on these styles alone. `s` came by
  // value, so a caller can go on changing its style and call again.
  st.paragraph = {{.name = "[No Paragraph Style]"}, bp, std::move(s)};
  st.character = {{.name = "[None]"}};
  const std::string css = stylesheet(doc);
  // The newline ties the match to the start of a line. The cut begins after it and stops before
  // the next one. When the rule is absent the whole sheet is returned, so a failed comparison
  // prints it.
  const std::size_t at = css.find("\np.s {");
  return at == std::string::npos ? css : css.substr(at + 1, css.find('\n', at + 1) - at - 1);
}

TEST(Stylesheet, ParagraphRules) {
  styles::ParagraphStyle s{.name = "S"};
  // Only the size is set, so the rest of the expected rule shows what unset attributes give. 12
  // points over the base of 10 makes 1.200rem.
  s.chars.edit().size = 12;
  EXPECT_EQ(rule_of(s), "p.s { text-align: left; margin: 0.000rem 0.000rem 0.000rem 0.000rem; text-indent: 0.000rem; "
                        "line-height: 1.200; hyphens: auto; -webkit-hyphens: auto; font-family: \"Source Serif 4\", "
                        "serif; font-size: 1.200rem; color: #343334; }");
  // A base below 1 point counts as 1.
  EXPECT_NE(rule_of(s, 0.5).find("font-size: 12.000rem; "), std::string::npos);
  // Line height is a ratio to the style's own size, not to the base: 14.4 / 12 = 1.200. Tracking
  // counts thousandths of an em, so 50 becomes 0.050em.
  s.chars.edit().leading = attrs::Leading::points(14.4);
  s.chars.edit().tracking = 50;
  s.chars.edit().font_style = "Semibold Italic";
  // The quote and the backslash must come out as \22 and \5c, or they would end or alter the
  // quoted CSS string.
  s.chars.edit().font_family = "Odd \"Family\\";
  s.chars.edit().capitalization = attrs::Capitalization::smallCaps;
  s.chars.edit().underline = true;
  s.chars.edit().strikethrough = true;
  s.chars.edit().fill = "Red";
  s.para.edit().align = attrs::Align::awayFromSpine;
  s.para.edit().hyphenate = false;
  // CSS lists margins as top, right, bottom, left. The four values differ, so a swapped side
  // shows: 5, 10, 20 and 2.5 over 10 give 0.500, 1.000, 2.000 and 0.250rem.
  s.para.edit().space_before = 5;
  s.para.edit().right_indent = 10;
  s.para.edit().space_after = 20;
  s.para.edit().left_indent = 2.5;
  s.para.edit().first_line_indent = -3;
  EXPECT_EQ(rule_of(s), "p.s { text-align: right; margin: 0.500rem 1.000rem 2.000rem 0.250rem; text-indent: -0.300rem; "
                        "line-height: 1.200; hyphens: manual; font-family: \"Odd \\22 Family\\5c \", serif; "
                        "font-weight: 600; font-style: italic; font-size: 1.200rem; letter-spacing: 0.050em; "
                        "font-variant: small-caps; text-decoration: underline line-through; "
                        "color: #ff0000; }");
  // What XML cannot carry is escaped too: the HTML page holds the sheet in its markup.
  s.chars.edit().font_family = "a\xEF\xBF\xBE\x7F";
  // The bytes EF BF BE are the UTF-8 form of U+FFFE, escaped as one code point and not byte by
  // byte.
  EXPECT_NE(rule_of(s).find("font-family: \"a\\fffe \\7f \", serif; "), std::string::npos) << rule_of(s);
  // A damaged record's numbers that are not finite are written as 0.
  styles::ParagraphStyle damaged{.name = "S"};
  // Printed as they are, these would put words such as "inf" or "nan" where CSS needs a number.
  damaged.para.edit().space_before = std::numeric_limits<double>::infinity();
  damaged.para.edit().first_line_indent = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(rule_of(damaged).find("margin: 0.000rem 0.000rem 0.000rem 0.000rem; text-indent: 0.000rem; "), std::string::npos)
      << rule_of(damaged);
  // `s` keeps its other settings. Zero tracking writes no letter-spacing at all, and "Bold" gives
  // the keyword where "Semibold" gave 600.
  s.chars.edit().tracking = 0;
  s.chars.edit().font_style = "Bold";
  s.para.edit().align = attrs::Align::fullyJustified;
  const std::string r = rule_of(s);
  EXPECT_EQ(r.find("letter-spacing"), std::string::npos) << r;
  EXPECT_NE(r.find("text-align: justify; "), std::string::npos) << r;
  EXPECT_NE(r.find("font-weight: bold; "), std::string::npos) << r;
}

TEST(Stylesheet, SelectorsFollowTheMarkupAndCharacterRules) {
  Document doc = doc_with({1});
  styles::Styles& st = doc.styles_mut();
  st.paragraph.push_back({.name = "Spaces"});
  st.paragraph.push_back({.name = "Digit"});
  st.export_tags["p:Spaces"] = {"h3", "   "};  // no word: no rule
  // Export tags are keyed "p:" or "c:" plus the style name and replace the element and class. This
  // class holds two words, so the selector is h2 with two classes, the first with its digit
  // escaped.
  st.export_tags["p:Digit"] = {"h2", "9lives two"};
  styles::CharacterStyle bare{.name = "Bare"};
  styles::CharacterStyle set{.name = "Set"};
  set.chars.edit().font_style = "Bold Italic";
  set.chars.edit().fill = "Red";
  // These styles join those doc_with made, whose base is 12 points here: 24 gives 2.000rem, and
  // the shift of 3 further down gives 0.250rem.
  set.chars.edit().size = 24;
  // What a character style sets of tracking, capitals and lines reaches the sheet, as a paragraph
  // style's does: its runs carry none of it themselves.
  styles::CharacterStyle under{.name = "Under"};
  under.chars.edit().underline = true;
  styles::CharacterStyle effects{.name = "Effects"};
  effects.chars.edit().strikethrough = true;
  effects.chars.edit().tracking = -20.0;
  effects.chars.edit().capitalization = attrs::Capitalization::allCaps;
  styles::CharacterStyle off{.name = "Off"};
  // Underline and tracking are set, but to values that need no declaration, so the rule is
  // expected empty.
  off.chars.edit().underline = false;
  off.chars.edit().tracking = 0.0;
  // A baseline shift raises the text without changing its line's height, as print does.
  styles::CharacterStyle shifted{.name = "Shifted"};
  // `top` is negative because moving text up means a negative offset in CSS.
  shifted.chars.edit().baseline_shift = 3.0;
  st.character.push_back(shifted);
  // A style's font, quoted and with the paragraph rules' fallback.
  styles::CharacterStyle code{.name = "Code Word"};
  code.chars.edit().font_family = "Liberation Mono";
  st.character.push_back(code);
  st.character.push_back(bare);
  st.character.push_back(set);
  st.character.push_back(under);
  st.character.push_back(effects);
  st.character.push_back(off);
  st.export_tags["c:Set"] = {"strong", ""};
  const std::string css = stylesheet(doc);
  EXPECT_TRUE(css.starts_with(kFixed));
  // The fixed lines also name h3, but not at the start of a line, so the newline keeps them from
  // matching.
  EXPECT_EQ(css.find("\nh3"), std::string::npos);
  EXPECT_NE(css.find("\nh2.\\39 lives.two { "), std::string::npos) << css;
  // A character style that sets nothing still gets its rule, with an empty body.
  EXPECT_NE(css.find("\nspan.bare { }\n"), std::string::npos) << css;
  EXPECT_NE(css.find("\nstrong.set { font-weight: bold; font-style: italic; color: #ff0000; font-size: 2.000rem; }\n"),
            std::string::npos)
      << css;
  EXPECT_NE(css.find("\nspan.under { text-decoration: underline; }\n"), std::string::npos) << css;
  EXPECT_NE(css.find("\nspan.effects { letter-spacing: -0.020em; text-transform: uppercase; "
                     "text-decoration: line-through; }\n"),
            std::string::npos)
      << css;
  EXPECT_NE(css.find("\nspan.off { }\n"), std::string::npos) << css;
  // The style name "Code Word" makes the single class "code-word", unlike a space in an export
  // tag's class, which separates two classes.
  EXPECT_NE(css.find("\nspan.code-word { font-family: \"Liberation Mono\", serif; }\n"), std::string::npos) << css;
  EXPECT_NE(css.find("\nspan.shifted { position: relative; top: -0.250rem; }\n"), std::string::npos) << css;
}

}  // namespace
}  // namespace qv::epub
