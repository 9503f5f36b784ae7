/*
 * Checks how language names and tag-shaped strings become language tags, with one table that
 * serves both the direct comparison and the round trip through ICU. Other tests cover many
 * distinct tags in a row, calls from several threads, the white space used for trimming, and the
 * extraction of the language subtag.
 */
#include "doc/attrs/language.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>

#include <string>
#include <thread>
#include <vector>

#include "base/utf8.hpp"

namespace qv::attrs {
namespace {

// Turns a missing result into "(none)", so the table can hold plain strings for both outcomes.
std::string tag_or_none(std::string_view language) {
  auto t = language_tag(language);
  return t ? std::string(*t) : "(none)";
}

struct LanguageCase {
  const char* language;
  const char* tag;
};

// Some names lose detail: "German: Austrian" gives just de, and "de-DE-1996" drops its last part,
// while "de-DE-19" is refused as a whole. Chinese regions become scripts, as in zh-TW to zh-Hant.
// The literal with \xFF is split in two because d and e are hex digits and would be read as part
// of the escape.
const LanguageCase cases[] = {
    {"English: USA", "en-US"},
    {"$ID/English: USA", "en-US"},
    {" \t english:usa\u3000 ", "en-US"},
    {"English: UK", "en-GB"},
    {"English: Canadian", "en-CA"},
    {"German: Swiss 2006 Reform", "de-CH"},
    {"German: Swiss", "de-CH"},
    {"German: 2006 Reform", "de"},
    {"German: Austrian", "de"},
    {"French: Canadian", "fr-CA"},
    {"French", "fr"},
    {"Italian: Swiss", "it-CH"},
    {"Spanish: Castilian", "es-ES"},
    {"Portuguese: Brazilian", "pt-BR"},
    {"Norwegian: Bokmal", "nb"},
    {"Norwegian: Bokm\u00E5l", "nb"},
    {"NORWEGIAN: BOKM\u00C5L", "nb"},
    {"Norwegian: Nynorsk", "nn"},
    {"Norwegian", "no"},
    {"Chinese: Traditional", "zh-Hant"},
    {"Chinese: Simplified", "zh-Hans"},
    {"Chinese", "zh"},
    {"zh-TW", "zh-Hant"},
    {"zh-CN", "zh-Hans"},
    {"zh-Hans-HK", "zh-Hans"},
    {"zh", "zh"},
    {"en-us", "en-US"},
    {"EN-US", "en-US"},
    {"en us", "en-US"},
    {"de", "de"},
    {"haw", "haw"},
    {"de-DE-1996", "de-DE"},
    {"de-DE-19", "(none)"},
    {"es-419", "es-419"},
    {"en-GB2", "(none)"},
    {"Thai", "(none)"},
    {"Hindi", "(none)"},
    {"", "(none)"},
    {"$ID/", "(none)"},
    {" :-: ", "(none)"},
    {"$id/English: USA", "(none)"},  // the prefix is case-sensitive; "id" and "english" is no tag shape
    {"Japanese", "ja"},
    {"Persian", "fa"},
    {"Hebrew", "he"},
    {"\xFF" "de", "de"},  // a malformed byte separates words
};

TEST(LanguageTags, NamesAndTags) {
  for (const LanguageCase& c : cases) EXPECT_EQ(tag_or_none(c.language), c.tag) << c.language;
}

// A document full of tag-shaped names (here 700 distinct ones) changes nothing for the names that
// come after it, in this document or any other.
TEST(LanguageTags, ManyDistinctTagsAllComeOut) {
  for (int i = 0; i < 700; ++i) {
    // The letters repeat after 676 rounds, but the number keeps growing, so all 700 tags differ.
    // For i = 27 the tag is "bbx-127". It is already in its final case, so it must come back
    // unchanged.
    const std::string language = {char('a' + i / 26 % 26), char('a' + i % 26), 'x'};
    EXPECT_EQ(tag_or_none(language + "-" + std::to_string(100 + i % 900)), language + "-" + std::to_string(100 + i % 900));
  }
  EXPECT_EQ(tag_or_none("qq-zz"), "qq-ZZ");
  EXPECT_EQ(tag_or_none("English: USA"), "en-US");
}

TEST(LanguageTags, ManyThreadsGetTheSameTags) {
  constexpr int threads = 4;
  // Sized before the threads start: each one appends to its own element, so no lock is needed and
  // the outer vector never moves.
  std::vector<std::vector<std::string>> seen(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t, &seen] {
      for (const char* name : {"pt-pt", "sw", "ca-ES", "pt-PT"}) seen[t].push_back(*language_tag(name));
    });
  }
  // Joining comes before reading: until then the threads may still be writing to `seen`.
  for (auto& th : pool) th.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(seen[t], (std::vector<std::string>{"pt-PT", "sw", "ca-ES", "pt-PT"}));
}

// Every tag the function makes is one ICU writes back unchanged.
TEST(LanguageTags, TagsAreCanonical) {
  std::vector<std::string> tags;
  for (const LanguageCase& c : cases)
    if (std::string(c.tag) != "(none)") tags.push_back(c.tag);
  for (const char* name : {"nb", "nn", "fr-CA", "sr", "mk", "uk", "el", "cs", "es-419", "haw"}) {
    tags.push_back(std::string(*language_tag(name)));
  }
  for (const std::string& tag : tags) {
    char locale[ULOC_FULLNAME_CAPACITY];
    UErrorCode err = U_ZERO_ERROR;
    int32_t parsed = 0;
    // `parsed` receives how much of the tag ICU understood. It can succeed on a leading part
    // alone, hence the comparison with the full length below.
    uloc_forLanguageTag(tag.c_str(), locale, sizeof locale, &parsed, &err);
    ASSERT_TRUE(U_SUCCESS(err)) << tag;
    EXPECT_EQ(parsed, static_cast<int32_t>(tag.size())) << tag;
    char back[ULOC_FULLNAME_CAPACITY];
    // With strict set, ICU reports an ill-formed part as an error instead of leaving it out.
    uloc_toLanguageTag(locale, back, sizeof back, /*strict=*/true, &err);
    ASSERT_TRUE(U_SUCCESS(err)) << tag;
    EXPECT_EQ(std::string(back), tag);
  }
}

// Names are trimmed with the shared white-space set, which must be Unicode's White_Space as ICU has it.
TEST(LanguageTags, TrimmingUsesUnicodeWhiteSpace) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // ASSERT ends the loop at the first mismatch, which keeps one wrong range from printing
    // thousands of failures.
    ASSERT_EQ(utf8::is_white_space(c), static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)))
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(LanguageTags, Subtags) {
  EXPECT_EQ(language_subtag("pt-BR"), "pt");
  EXPECT_EQ(language_subtag("zh-Hant"), "zh");
  EXPECT_EQ(language_subtag("haw"), "haw");
  EXPECT_EQ(language_subtag(""), "");
  // The subtag is what stands before the first hyphen, so a leading hyphen gives an empty one.
  EXPECT_EQ(language_subtag("-x"), "");
}

}  // namespace
}  // namespace qv::attrs
