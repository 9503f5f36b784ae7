/*
 * Checks which stretches of a paragraph nested and GREP styles cover, as byte ranges that
 * `overlays` returns for a text, a start and end, both style lists and a drop cap end. Fixed
 * tables pin down the nested stretches and their order ahead of the GREP matches. A pattern that
 * backtracks heavily checks that matching still ends. The last test takes its expected values from
 * the installed pcre2grep program, run through a shell on temporary files.
 */
#include "compose/overlay.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qv::overlay {

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, which
// would not see it inside the unnamed namespace below.
void PrintTo(const Overlay& o, std::ostream* os) { *os << "[" << o.start << ", " << o.end << ") " << o.style; }

namespace {

using attrs::GrepStyle;
using attrs::NestedStyle;
using attrs::NestedUntil;
using Kind = NestedUntil::Kind;

NestedStyle nested(std::string style, Kind until, std::uint32_t count, bool through) {
  // Filled by position: `through` comes before `count` here, the reverse of the parameters. The
  // empty second part of NestedUntil is the character set, which only the `any_of` case needs.
  return {std::move(style), through, count, NestedUntil{until, {}}};
}

TEST(Overlays, NestedStylesTakeTheirStretchesInTurn) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<NestedStyle> styles;
    // A byte offset into the text, 0 where the case has no drop cap.
    std::size_t dropcap_end;
    std::vector<Overlay> want;
  };
  // Offsets count bytes, not characters: in "a€b" the euro sign takes bytes 1 to 3, so a stretch
  // through two characters ends at 4.
  const Case cases[] = {
      {"through one word", "Hello world\n", {nested("A", Kind::words, 1, true)}, 0, {{0, 6, "A"}}},
      {"up to one word", "Hello world\n", {nested("A", Kind::words, 1, false)}, 0, {{0, 5, "A"}}},
      {"count 0 is 1", "Hello world\n", {nested("A", Kind::words, 0, true)}, 0, {{0, 6, "A"}}},
      {"a leading space is no word end", " Hi there", {nested("A", Kind::words, 1, false)}, 0, {{0, 3, "A"}}},
      {"two sentences, then a word",
       "One. Two! Three four.",
       {nested("A", Kind::sentences, 2, true), nested("B", Kind::words, 1, true)},
       0,
       {{0, 9, "A"}, {9, 16, "B"}}},  // the space the second one starts at ends no word
      {"a full stop inside a word ends no sentence", "e.g. no", {nested("A", Kind::sentences, 1, true)}, 0,
       {{0, 4, "A"}}},
      {"never reached: the rest without the line feed", "abc def\n\n", {nested("A", Kind::tab, 1, true)}, 0,
       {{0, 7, "A"}}},
      {"an empty style takes its stretch unstyled",
       "ab\tcd\tef",
       {nested("", Kind::tab, 1, true), nested("B", Kind::tab, 1, false)},
       0,
       {{3, 5, "B"}}},
      {"drop cap through", "Dropped", {nested("A", Kind::dropcap, 1, true), nested("B", Kind::characters, 1, true)}, 2,
       {{0, 2, "A"}, {2, 3, "B"}}},
      {"drop cap not through is skipped", "Dropped", {nested("A", Kind::dropcap, 1, false), nested("B", Kind::characters, 2, true)},
       2, {{0, 2, "B"}}},
      {"digits (Unicode numerals)", "ab\xC2\xB2" "c3d", {nested("A", Kind::digits, 2, true)}, 0, {{0, 6, "A"}}},
      {"letters (Unicode)", "12\xC3\xA9x", {nested("A", Kind::letters, 1, true)}, 0, {{0, 4, "A"}}},
      {"characters skip no line feed", "a\xE2\x82\xAC" "b", {nested("A", Kind::characters, 2, true)}, 0, {{0, 4, "A"}}},
      {"any of its characters", "ab;c,d", {{"A", false, 2, NestedUntil::any_of(",;")}}, 0, {{0, 4, "A"}}},
      {"en and em spaces", "a\xE2\x80\x82" "b\xE2\x80\x83" "c",
       {nested("A", Kind::enSpace, 1, true), nested("B", Kind::emSpace, 1, false)}, 0, {{0, 4, "A"}, {4, 5, "B"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overlays(c.text, 0, c.text.size(), c.styles, {}, c.dropcap_end), c.want) << c.name;
  }
}

TEST(Overlays, GrepStylesFollowNestedOnesWithinTheParagraph) {
  const std::string text = "x\nPage 12 of 345\nnext 6";
  const std::size_t start = 2, end = 17;  // the second paragraph with its line feed
  const std::vector<NestedStyle> nest = {nested("N", Kind::words, 1, false)};
  // Only D and Z may yield overlays: the second style has no name, E has no pattern, and W does
  // not compile, which must not disturb the others. Z also matches the empty string, and those
  // matches are dropped.
  const std::vector<GrepStyle> grep = {{"D", "\\d+"}, {"", "\\d"}, {"E", ""}, {"Z", "\\d*"}, {"W", "(unclosed"}};
  // Ordered by style, not by position: Z's 7 to 9 comes after D's 13 to 16. The 6 in "next 6" lies
  // past `end` and is not found.
  const std::vector<Overlay> want = {{2, 6, "N"}, {7, 9, "D"}, {13, 16, "D"}, {7, 9, "Z"}, {13, 16, "Z"}};
  EXPECT_EQ(overlays(text, start, end, nest, grep, start), want);
  // Another thread compiles for itself and finds the same.
  std::vector<Overlay> there;
  std::thread([&] { there = overlays(text, start, end, nest, grep, start); }).join();
  EXPECT_EQ(there, want);
}

TEST(Overlays, CatastrophicPatternEndsWithinItsLimits) {
  // The closing "!" keeps `(a+)+$` from ever matching, so a backtracking matcher would try
  // exponentially many ways to split the run of a's. S yields nothing, and T must still find byte
  // 30000.
  const std::string text = std::string(30000, 'a') + "!";
  const std::vector<GrepStyle> grep = {{"S", "(a+)+$"}, {"T", "!"}};
  EXPECT_EQ(overlays(text, 0, text.size(), {}, grep, 0), (std::vector<Overlay>{{30000, 30001, "T"}}));
}

// What pcre2grep -o finds in one line of text (UTF and Unicode properties on, as GREP styles have them).
std::vector<std::string> pcre2grep(const std::string& pattern, const std::string& line) {
  const auto dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes running at the same time from overwriting each other's
  // files.
  const auto subject = dir / ("overlay_subject" + std::to_string(::getpid()));
  const auto pat = dir / ("overlay_pattern" + std::to_string(::getpid()));
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before the command reads it.
  std::ofstream(subject) << line << '\n';
  // `-u` turns on UTF only; `(*UCP)` gives \w, \d and \b their Unicode meaning and must open the
  // pattern. Passing the pattern in a file spares it shell quoting.
  std::ofstream(pat) << "(*UCP)" << pattern << '\n';
  std::vector<std::string> out;
  const std::string command = "pcre2grep -u -o -f '" + pat.string() + "' '" + subject.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string all;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) all.append(buffer, got);
  ::pclose(pipe);
  std::filesystem::remove(subject);
  std::filesystem::remove(pat);
  for (std::size_t at = 0; at < all.size();) {
    // "1999\n12\n" gives "1999" and "12"; a last piece without a line feed is kept too.
    const std::size_t nl = all.find('\n', at);
    out.push_back(all.substr(at, nl - at));
    at = nl == std::string::npos ? all.size() : nl + 1;
  }
  return out;
}

TEST(Overlays, MatchAsPcre2grepDoes) {
  if (std::system("command -v pcre2grep >/dev/null") != 0) GTEST_FAIL() << "pcre2grep is missing: run scripts/setup";
  const std::string text =
      "In 1999 the caf\xC3\xA9 sold 12 \xC3\xA9" "clairs for $3.50; \xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 "
      "\xE4\xB8\x9C\xE4\xBA\xAC 2024\xE5\xB9\xB4 -- well-known, na\xC3\xAFve!";
  // "café" is a match for `\b\w{4}\b` only if é counts as a word character, and `\d*` checks that
  // empty matches are left out, as `-o` prints none.
  const char* patterns[] = {"\\d+", "\\w+", "(?<=\\$)[\\d.]+", "\\p{Lu}\\p{Ll}*", "\\p{Han}+", "\\b\\w{4}\\b",
                            "[[:alpha:]]+", "\\d*", "(?i)NA.VE", "\\w+(?=-)"};
  for (const char* p : patterns) {
    std::vector<std::string> ours;
    for (const Overlay& o : overlays(text, 0, text.size(), {}, std::vector<GrepStyle>{{"S", p}}, 0))
      ours.push_back(text.substr(o.start, o.end - o.start));
    EXPECT_EQ(ours, pcre2grep(p, text)) << p;
  }
}

}  // namespace
}  // namespace qv::overlay
