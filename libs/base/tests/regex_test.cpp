/*
 * Checks compiled patterns against tables of subjects and expected strings, mostly through
 * matches(), which walks a subject and gathers the text of each match. The tests for refused text
 * and for limits also look at how the walk ended, and the last one calls find and expand directly.
 */
#include "base/regex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::regex {
namespace {

// A pattern that does not compile fails the test and gives no matches, leaving `ended` as the
// caller set it.
std::vector<std::string> matches(std::string_view pattern, std::string_view subject, Ended* ended = nullptr,
                                 Options options = {}) {
  std::vector<std::string> out;
  const auto p = Pattern::compile(pattern, options);
  EXPECT_TRUE(p.has_value()) << pattern;
  if (!p) return out;
  const Ended e = p->each_match(subject, Limits::for_subject(subject.size()), [&](const Match& m) {
    out.emplace_back(subject.substr(m.start(), m.end() - m.start()));
    // True goes on to the next match.
    return true;
  });
  if (ended) *ended = e;
  return out;
}

TEST(Regex, MatchesLeftmostAndStepsOverEmptyMatches) {
  struct Case {
    const char* pattern;
    const char* subject;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"\\d+", "12 apples, 345 pears", {"12", "345"}},
      {"a*", "baab", {"", "aa", "", ""}},  // empty at 0, "aa" at 1, empty at 3 and at the end
      {"\\w+", "caf\xC3\xA9 na\xC3\xAFve", {"caf\xC3\xA9", "na\xC3\xAFve"}},  // Unicode word characters
      {"(?<=\\$)\\d+", "$5 and 6 and $70", {"5", "70"}},
      {"\\p{Lu}", "\xC3\x89t\xC3\xA9 Ab", {"\xC3\x89", "A"}},
      {"^.", "ab\ncd", {"a"}},
      {"(?m)^.", "ab\ncd", {"a", "c"}},
      {"x|", "\xE2\x82\xAC" "x", {"", "x", ""}},  // an empty match steps a whole character
  };
  for (const Case& c : cases) EXPECT_EQ(matches(c.pattern, c.subject), c.want) << c.pattern;
}

TEST(Regex, OptionsOfTheWholePattern) {
  struct Case {
    const char* pattern;
    const char* subject;
    Options options;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"cat", "Cat CAT cat", {}, {"cat"}},
      {"cat", "Cat CAT cat", {.caseless = true}, {"Cat", "CAT", "cat"}},
      {"\u00e9t\u00e9", "\u00c9T\u00c9", {.caseless = true}, {"\u00c9T\u00c9"}},
      {"^\\w", "ab\ncd\u2028ef", {}, {"a"}},
      {"^\\w", "ab\ncd\u2028ef", {.multiline = true}, {"a", "c"}},
      {"\\w$", "ab\ncd", {.multiline = true}, {"b", "d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(c.pattern, c.subject, nullptr, c.options), c.want) << c.pattern;
  const auto named = Pattern::compile("(a)(?<word>b)");
  ASSERT_TRUE(named);
  // Named groups are numbered along with the unnamed ones, so "word" comes second, after (a).
  EXPECT_EQ(named->group_number("word"), 2u);
  EXPECT_EQ(named->group_number("none"), std::nullopt);
  EXPECT_EQ(named->group_number(""), std::nullopt);
}

TEST(Regex, RefusesBadPatternsAndText) {
  EXPECT_FALSE(Pattern::compile("(a").has_value());
  EXPECT_FALSE(Pattern::compile("[z-a]").has_value());
  EXPECT_FALSE(Pattern::compile("\xC3(").has_value()) << "a pattern that is not UTF-8";
  EXPECT_FALSE(Pattern::compile(std::string(70000, 'a')).has_value());
  Ended ended = Ended::done;
  // The "a" before the bad byte is not reported either: the subject is refused as a whole.
  EXPECT_TRUE(matches("a", "a\xFF" "a", &ended).empty());
  EXPECT_EQ(ended, Ended::bad_text);
}

TEST(Regex, CatastrophicPatternStopsAtItsLimit) {
  Ended ended = Ended::done;
  // The nested repeats can split a run of a's in exponentially many ways, and the closing "b"
  // makes $ fail for every one.
  const std::string subject = std::string(30000, 'a') + "b";
  EXPECT_TRUE(matches("(a+)+$", subject, &ended).empty());
  EXPECT_EQ(ended, Ended::limit);
  // Matches found before the limit stand.
  const std::string two = "x" + std::string(40, 'a') + "b";
  // "x" matches at 0; the attempt from 1, on the 40 a's, is what runs into the limit.
  EXPECT_EQ(matches("x|(a+)+$", two, &ended), std::vector<std::string>{"x"});
  EXPECT_EQ(ended, Ended::limit);
}

TEST(Regex, FindsFromAnOffsetAndExpandsGroups) {
  const auto p = Pattern::compile("(\\w+)@(\\w+)?(x)?");
  ASSERT_TRUE(p);
  const std::string s = "mail bob@home now";
  // Offset 2 lies inside "mail", which no @ follows, so the match is "bob@home" from 5.
  const std::optional<Match> m = p->find(s, 2, Limits{});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start(), 5u);
  // $2 is "home", $1 and ${1} are "bob", and $$ is one dollar sign. Group 3 took no part and group
  // 9 does not exist, so both give nothing, while $x and the unclosed ${ stay as written.
  EXPECT_EQ(expand("$2:$1 $$ ${1}! $3$9 $x ${", *m, s), "home:bob $ bob!  $x ${");
  // From 9 on only "home now" is left, without an @.
  EXPECT_FALSE(p->find(s, 9, Limits{}));
}

}  // namespace
}  // namespace qv::regex
