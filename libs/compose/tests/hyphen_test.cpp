#include "compose/hyphen.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compose/detail/hyphen_data.hpp"
#include "compose/detail/liang.hpp"
#include "compose/dictionary.hpp"
#include "compose/tests/unit_glyphs.hpp"
#include "test/source_dir.hpp"

namespace qv::hyphen {
namespace {

// Break places as characters before each break (the form the tables are written in).
std::vector<std::uint32_t> char_places(std::string_view word, const std::vector<std::size_t>& offsets) {
  std::vector<std::uint32_t> out;
  for (const std::size_t off : offsets) {
    std::uint32_t chars = 0;
    for (std::size_t pos = 0; pos < off;) {
      utf8::next_code_point(word, pos);
      ++chars;
    }
    out.push_back(chars);
  }
  return out;
}

// The words of a paragraph of unit glyphs as they are marked: "hy-phen-ation ex-am-ple".
std::string marked(std::string_view text, const std::vector<shape::Glyph>& glyphs) {
  std::string out;
  for (const shape::Glyph& g : glyphs) {
    out += text.substr(g.text_pos, g.text_len);
    if (g.break_after == shape::HYPHEN_BREAK) out += '-';
  }
  return out;
}

std::string hyphenate(std::string_view text, const Settings& settings, std::span<const LangRange> ranges = {},
                      const ExceptionMap* exceptions = nullptr) {
  auto glyphs = test::unit_glyphs(text);
  hyphenation_points(glyphs, text, ranges, exceptions, settings);
  return marked(text, glyphs);
}

TEST(Hyphen, ExceptionsComeFirst) {
  const std::vector<std::string> entries = {"ex~am~ple", "  hyphen~ation ", "paragraph", "~~", "Ty~pe~Set~ting",
                                            "İs~tanbul"};
  const ExceptionMap map = exception_map(entries);
  EXPECT_EQ(map.size(), 5u);  // "~~" holds no word
  EXPECT_EQ(map.at("example"), (std::vector<std::uint32_t>{2, 4}));
  EXPECT_EQ(map.at("typesetting"), (std::vector<std::uint32_t>{2, 4, 7}));
  EXPECT_EQ(map.at("i\u0307stanbul"), (std::vector<std::uint32_t>{3}));  // İ lower-cases to two code points

  const Settings s;
  struct Case {
    const char* word;
    std::vector<std::uint32_t> with, without;  // places with and without the exceptions
  };
  const Case cases[] = {
      {"example", {2, 4}, {2, 4}},
      {"hyphenation", {6}, {2, 6}},  // only where marked
      {"Hyphenation", {6}, {2, 6}},
      {"paragraph", {}, {4}},        // no marks: never broken
      {"TYPESETTING", {2, 4, 7}, {4, 7}},
      {"İstanbul", {2}, {2, 5}},  // marked after "İs" in the two-code-point key: after two letters here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(char_places(c.word, word_points(c.word, Lang::english, s, &map)), c.with) << c.word;
    EXPECT_EQ(char_places(c.word, word_points(c.word, Lang::english, s)), c.without) << c.word;
  }
  // A place inside one character's lower-case form cannot be reached from the word as written.
  const ExceptionMap inside = {{"i\u0307stanbul", {1, 3}}};
  EXPECT_EQ(word_points("İstanbul", Lang::english, s, &inside), (std::vector<std::size_t>{3}));

  // In a paragraph: "ex~am~ple" breaks only there, "paragraph" never.
  EXPECT_EQ(hyphenate("an example paragraph of hyphenation", s, {}, &map),
            "an ex-am-ple paragraph of hyphen-ation");
  EXPECT_EQ(hyphenate("an example paragraph of hyphenation", s), "an ex-am-ple para-graph of hy-phen-ation");
}

TEST(Hyphen, WordsTakeTheLanguageOfTheirRange) {
  const std::string text = "the hipopótamo and the Donaudampfschifffahrt hyphenation";
  const std::size_t es = text.find("hipo");
  const std::size_t de = text.find("Donau");
  const LangRange ranges[] = {{es, es + std::string("hipopótamo").size(), Lang::spanish},
                              {de, de + std::string("Donaudampfschifffahrt").size(), std::nullopt}};
  Settings s;
  EXPECT_EQ(hyphenate(text, s, ranges), "the hi-po-pó-ta-mo and the Donaudampfschifffahrt hy-phen-ation");
  // The same Spanish word under the English patterns breaks elsewhere.
  EXPECT_EQ(char_places("hipopótamo", word_points("hipopótamo", Lang::spanish, s)),
            (std::vector<std::uint32_t>{2, 4, 6, 8}));
  EXPECT_NE(word_points("hipopótamo", Lang::english, s), word_points("hipopótamo", Lang::spanish, s));
  const LangRange portuguese[] = {{0, text.size(), Lang::portuguese}};
  EXPECT_EQ(hyphenate("a angélica", s, portuguese), "a an-gé-li-ca");
}

TEST(Hyphen, SettingsAreHonoured) {
  const std::string text = "Hyphenation of the paragraph typesetting";
  struct Case {
    const char* name;
    Settings settings;
    const char* want;
  };
  Settings off;
  off.hyphenate = false;
  Settings long_words;
  long_words.min_word = 10;
  Settings no_capitals;
  no_capitals.capitalized = false;
  Settings not_last;
  not_last.last_word = false;
  Settings wide;
  wide.after_first = 3;
  wide.before_last = 5;
  const Case cases[] = {
      {"defaults", Settings{}, "Hy-phen-ation of the para-graph type-set-ting"},
      {"off", off, "Hyphenation of the paragraph typesetting"},
      {"min word 10", long_words, "Hy-phen-ation of the paragraph type-set-ting"},
      {"no capitals", no_capitals, "Hyphenation of the para-graph type-set-ting"},
      {"not the last word", not_last, "Hy-phen-ation of the para-graph typesetting"},
      {"3 before, 5 after", wide, "Hyphen-ation of the para-graph type-setting"},
  };
  for (const Case& c : cases) EXPECT_EQ(hyphenate(text, c.settings), c.want) << c.name;

  // Marks from an earlier pass go when hyphenation is switched off.
  auto glyphs = test::unit_glyphs(text);
  hyphenation_points(glyphs, text, {}, nullptr, Settings{});
  hyphenation_points(glyphs, text, {}, nullptr, off);
  EXPECT_EQ(marked(text, glyphs), text);
}

// A glyph whose text ends inside a character has the glyph after it read from there on, as a
// character that is no letter: here "hipopó" and "tamo" are two words, not one.
TEST(Hyphen, GlyphEndingInsideACharacterSplitsTheWord) {
  const std::string text = "hipopótamo";
  auto glyphs = test::unit_glyphs(text);
  ASSERT_EQ(glyphs[5].text_len, 2u);  // "ó"
  glyphs[4].text_len = 2;             // "p" and the first byte of "ó"
  glyphs[5].text_pos = 6;
  glyphs[5].text_len = 1;
  const LangRange spanish{0, text.size(), Lang::spanish};
  hyphenation_points(glyphs, text, std::span(&spanish, 1), nullptr, Settings{});
  std::vector<std::size_t> marks;
  for (const shape::Glyph& g : glyphs)
    if (g.break_after == shape::HYPHEN_BREAK) marks.push_back(g.text_pos + g.text_len);
  EXPECT_EQ(marks, word_points("hipopó", Lang::spanish, Settings{}));
  EXPECT_NE(marks, word_points(text, Lang::spanish, Settings{}));
  EXPECT_FALSE(marks.empty());
}

// Breaks are marked only between glyphs that can part: not inside noBreak text, not where a break
// class is already set, not before a cluster's tail, not across left-out text.
TEST(Hyphen, MarksOnlyWhereGlyphsCanPart) {
  const std::string text = "hyphenation hyphenation hyphenation hyphenation";
  auto glyphs = test::unit_glyphs(text);
  for (std::size_t i = 12; i < 23; ++i) glyphs[i].own_run().no_break = true;
  glyphs[24 + 1].break_after = shape::MAY_BREAK;  // after "hy" of the third word
  glyphs[36 + 2].cluster_tail = true;             // "p" of the fourth word continues "y"
  glyphs.erase(glyphs.begin() + 6);               // "a" of the first word is not shown
  hyphenation_points(glyphs, text, {}, nullptr, Settings{});
  std::vector<std::size_t> marks;
  for (const shape::Glyph& g : glyphs)
    if (g.break_after == shape::HYPHEN_BREAK) marks.push_back(g.text_pos + g.text_len);
  // First word: "hyphen" is all that shows before the gap (so "hy-phen"); second: noBreak; third: "hy"
  // was a break already; fourth: "hy" ends inside a cluster.
  EXPECT_EQ(marks, (std::vector<std::size_t>{2, 24 + 6, 36 + 6}));
}

TEST(Hyphen, DictionaryIsSortedLowerCaseAndFindsWords) {
  const Dictionary& d = Dictionary::en_us();
  ASSERT_GT(d.word_count(), 70000u);
  for (std::size_t i = 0; i < d.word_count(); ++i) {
    const std::string_view w = d.word(i);
    ASSERT_FALSE(w.empty()) << i;
    if (i > 0) {
      ASSERT_LT(d.word(i - 1), w) << i;  // ascending by bytes, no repeats
    }
    ASSERT_EQ(lower_case(w), w) << w;
    ASSERT_EQ(d.find(w), i) << w;
    const auto marks = d.find_breaks(w);
    ASSERT_TRUE(marks) << w;
    ASSERT_TRUE(std::equal(marks->begin(), marks->end(), d.breaks(i).begin(), d.breaks(i).end())) << w;
  }
  const auto at = d.find("hyphenation");
  ASSERT_TRUE(at);
  EXPECT_EQ(d.word(*at), "hyphenation");
  EXPECT_EQ(std::vector<std::uint8_t>(d.breaks(*at).begin(), d.breaks(*at).end()),
            (std::vector<std::uint8_t>{2, 6}));
  EXPECT_TRUE(d.find("aardvark"));
  EXPECT_TRUE(d.find("\xC3\xA9tude"));  // "étude", with its accent
  EXPECT_FALSE(d.find("Hyphenation"));
  EXPECT_FALSE(d.find("hyphenationx"));
  EXPECT_FALSE(d.find_breaks("hyphenationx"));
  EXPECT_FALSE(d.find_breaks(""));
  EXPECT_EQ(d.word(d.word_count()), "");
  EXPECT_EQ(&Dictionary::en_us(), &d);
  EXPECT_NE(data_notice().find("Kevin Atkinson"), std::string_view::npos);  // the word list's notice
  EXPECT_NE(data_notice().find("hyph_pt_BR.dic"), std::string_view::npos);
}

// A word list in the compiled-in form, of the words with "=" at their break marks.
std::vector<unsigned char> hyphen_test_word_list(const std::vector<std::string>& lines) {
  std::string raw;
  for (const std::string& line : lines) raw += line + "\n";
  uLongf packed_size = compressBound(raw.size());
  std::vector<unsigned char> out(16 + packed_size);
  const auto put_u32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  std::memcpy(out.data(), "QVWL", 4);
  put_u32(4, 1);
  put_u32(8, static_cast<std::uint32_t>(raw.size()));
  put_u32(12, static_cast<std::uint32_t>(lines.size()));
  EXPECT_EQ(compress(out.data() + 16, &packed_size, reinterpret_cast<const Bytef*>(raw.data()), raw.size()), Z_OK);
  out.resize(16 + packed_size);
  return out;
}

// The program reads the tables the build step saved instead of building them: they are, byte for byte,
// the tables built from the compiled-in list now, and the dictionary read from them finds every word
// with the same marks.
TEST(Hyphen, CompiledInTablesAreTheBuiltOnes) {
  const Dictionary built = Dictionary::build_en_us();
  const std::span<const unsigned char> saved = detail::en_us_table();
  const std::string table = built.table();
  ASSERT_EQ(table.size(), saved.size());
  EXPECT_EQ(std::memcmp(table.data(), saved.data(), saved.size()), 0);
  const Dictionary& d = Dictionary::en_us();
  EXPECT_EQ(d.table(), table);
  ASSERT_EQ(d.word_count(), built.word_count());
  for (std::size_t i = 0; i < built.word_count(); i += 97) {
    const std::string_view w = built.word(i);
    ASSERT_EQ(d.word(i), w);
    const auto marks = d.find_breaks(w);
    ASSERT_TRUE(marks) << w;
    ASSERT_TRUE(std::equal(marks->begin(), marks->end(), built.breaks(i).begin(), built.breaks(i).end())) << w;
  }
  EXPECT_TRUE(Dictionary().table().empty());
}

// Lists of every word count's parity load and find their words with their marks: the tables of the
// loaded list share one block, and the 64-bit one among them stays aligned (an even count misplaced
// it by four bytes).
TEST(Hyphen, WordListsOfAnyCountLoad) {
  const std::vector<std::string> all = {"hy=phen=ation", "al=go=rithm", "\xC3\xA9l\xC3\xA9=phant", "a"};
  const std::vector<std::vector<std::uint8_t>> marks = {{2, 6}, {2, 4}, {3}, {}};
  const std::string long_word(300, 'a');
  const std::vector<std::string_view> ahead = {"hyphenation", "", "hyphen", long_word, "a"};
  for (std::size_t n = 1; n <= all.size(); ++n) {
    const std::vector<std::string> lines(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    const Dictionary d = Dictionary::from_data(hyphen_test_word_list(lines));
    ASSERT_EQ(d.word_count(), n);
    d.prefetch(ahead);  // a hint: the look-ups below find what they find without it
    for (std::size_t i = 0; i < n; ++i) {
      std::string word = lines[i];
      std::erase(word, '=');
      const auto found = d.find_breaks(word);
      ASSERT_TRUE(found) << word;
      EXPECT_EQ(std::vector<std::uint8_t>(found->begin(), found->end()), marks[i]) << word;
      EXPECT_EQ(d.find(word), i) << word;
    }
    EXPECT_FALSE(d.find("hyphen"));
  }
  std::vector<unsigned char> short_count = hyphen_test_word_list(all);
  short_count[12] = 3;  // one line more than counted
  const Dictionary empty = Dictionary::from_data(short_count);
  EXPECT_EQ(empty.word_count(), 0u);
  empty.prefetch(ahead);
  EXPECT_FALSE(empty.find_breaks("hyphenation"));
}

// The pattern machines compiled in load back to machines that save the same bytes, and any shorter
// or mislabelled copy is refused.
TEST(Hyphen, PatternMachinesLoadWholeOrNotAtAll) {
  for (const Lang lang : {Lang::english, Lang::spanish, Lang::portuguese}) {
    const std::span<const unsigned char> bytes = detail::pattern_machine(lang);
    const auto set = detail::load_machine(bytes);
    ASSERT_TRUE(set) << static_cast<int>(lang);
    EXPECT_TRUE(std::ranges::equal(detail::save_machine(*set), bytes)) << static_cast<int>(lang);
  }
  const std::span<const unsigned char> es = detail::pattern_machine(Lang::spanish);
  for (std::size_t n = 0; n < es.size(); n += n < 64 ? 1 : 61)
    EXPECT_FALSE(detail::load_machine(es.first(n))) << n;
  std::vector<unsigned char> longer(es.begin(), es.end());
  longer.push_back(0);
  EXPECT_FALSE(detail::load_machine(longer));
  std::vector<unsigned char> renamed(es.begin(), es.end());
  renamed[0] = 'X';
  EXPECT_FALSE(detail::load_machine(renamed));
}

// Pattern files libhyphen would not read as written are refused: a line longer than its line buffer,
// and a second NOHYPHEN line in one level (libhyphen then kept a list shorter than its entry count,
// and saving the machine read past it).
TEST(Hyphen, PatternFilesLibhyphenMisreadsAreRefused) {
  const auto load = [](std::string_view text) {
    const auto set = detail::load_patterns({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    if (set) {
      EXPECT_TRUE(detail::load_machine(detail::save_machine(*set))) << text;
    }
    return set != nullptr;
  };
  EXPECT_TRUE(load("UTF-8\nNOHYPHEN a,b,c,d\n1a1\n"));
  EXPECT_TRUE(load("UTF-8\nNOHYPHEN a,b\nNEXTLEVEL\nNOHYPHEN c,d,e\n1a1\n"));
  EXPECT_TRUE(load("UTF-8\n" + std::string(98, 'a') + "\n"));
  EXPECT_FALSE(load("UTF-8\nNOHYPHEN a,b,c,d\nNOHYPHEN e\n1a1\n"));
  EXPECT_FALSE(load("UTF-8\n" + std::string(99, 'a') + "\n"));
}

// Expected places from python3-pyphen, an independent implementation of Liang's algorithm, reading the
// same Debian pattern files with the same minimum lengths: tests/data/pyphen_points.tsv, written once
// by tests/data/make_pyphen_points.py (10,000 words of wamerican, 1,500 each of wspanish and
// wbrazilian).
TEST(Hyphen, AgreesWithPyphen) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/libs/compose/tests/data/pyphen_points.tsv");
  ASSERT_TRUE(in);
  std::size_t counts[3] = {};
  std::size_t failures = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string lang_name, word, places_text;
    std::getline(fields, lang_name, '\t');
    std::getline(fields, word, '\t');
    std::getline(fields, places_text);
    std::vector<std::uint32_t> want;
    std::istringstream places(places_text);
    for (std::uint32_t p; places >> p;) want.push_back(p);
    const Lang lang = lang_name == "en" ? Lang::english : lang_name == "es" ? Lang::spanish : Lang::portuguese;
    Settings s;
    s.min_word = 1;
    s.before_last = lang == Lang::english ? 3 : 2;
    ++counts[static_cast<int>(lang)];

    // The patterns alone, and the whole lookup (the word list first, for English).
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < word.size(); ++n) utf8::next_code_point(word, pos);
    std::vector<std::uint32_t> patterns;
    for (const std::uint32_t p : pattern_points(word, lang))
      if (p >= s.after_first && n - p >= s.before_last) patterns.push_back(p);
    const auto found = char_places(word, word_points(word, lang, s));
    if (patterns != want || found != want) {
      if (++failures <= 10) ADD_FAILURE() << lang_name << " " << word;
    }
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(counts[static_cast<int>(Lang::english)], 10000u);
  EXPECT_EQ(counts[static_cast<int>(Lang::spanish)], 1500u);
  EXPECT_EQ(counts[static_cast<int>(Lang::portuguese)], 1500u);
}

// The word list and the patterns are built once and read from several threads at once.
TEST(Hyphen, ThreadsShareTheData) {
  const char* words[] = {"hyphenation", "typesetting", "hipopótamo", "angélica", "paragraph", "composition"};
  const Lang langs[] = {Lang::english, Lang::english, Lang::spanish, Lang::portuguese, Lang::english, Lang::english};
  std::vector<std::vector<std::vector<std::size_t>>> got(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round)
        for (std::size_t i = 0; i < 6; ++i) got[t].push_back(word_points(words[i], langs[i], Settings{}));
    });
  }
  for (std::thread& th : threads) th.join();
  std::vector<std::vector<std::size_t>> want;
  for (std::size_t i = 0; i < 6; ++i) want.push_back(word_points(words[i], langs[i], Settings{}));
  for (const auto& results : got) {
    ASSERT_EQ(results.size(), 1200u);
    for (std::size_t k = 0; k < results.size(); ++k) EXPECT_EQ(results[k], want[k % 6]);
  }
}

// A word asked for again under another language, other settings or other exceptions gets its own
// places however often and in whatever order it is asked for: each request answered on a fresh thread
// and then all of them, twice, on one thread.
TEST(Hyphen, RepeatedWordsKeepTheirOwnPlaces) {
  Settings tight;
  tight.after_first = 4;
  tight.before_last = 4;
  Settings lower;
  lower.capitalized = false;
  const ExceptionMap exceptions = exception_map(std::vector<std::string>{"hipo~pótamo"});
  struct Request {
    const char* word;
    Lang lang;
    Settings settings;
    const ExceptionMap* exceptions;
  };
  const Request requests[] = {
      {"hipopótamo", Lang::spanish, {}, nullptr},   {"hipopótamo", Lang::english, {}, nullptr},
      {"hipopótamo", Lang::portuguese, {}, nullptr}, {"hipopótamo", Lang::spanish, tight, nullptr},
      {"hipopótamo", Lang::spanish, {}, &exceptions}, {"Hipopótamo", Lang::spanish, lower, nullptr},
      {"Hipopótamo", Lang::spanish, {}, nullptr},   {"hyphenation", Lang::english, {}, nullptr},
      {"hyphenation", Lang::spanish, {}, nullptr},  {"hyphenation", Lang::english, tight, nullptr},
  };
  const auto points = [](const Request& r) { return word_points(r.word, r.lang, r.settings, r.exceptions); };
  // Each request also as a paragraph of its own (the word twice), marked with the buffers a thread
  // keeps from one paragraph to the next: nothing of the paragraph before may show in the next.
  const auto paragraph = [](const Request& r) {
    const std::string text = std::string(r.word) + " " + r.word;
    const LangRange range{0, text.size(), r.lang};
    return hyphenate(text, r.settings, std::span(&range, 1), r.exceptions);
  };
  std::vector<std::vector<std::size_t>> fresh, again;
  std::vector<std::string> fresh_marks, again_marks;
  for (const Request& r : requests) std::thread([&] {
    fresh.push_back(points(r));
    fresh_marks.push_back(paragraph(r));
  }).join();
  std::thread([&] {
    for (int round = 0; round < 2; ++round)
      for (const Request& r : requests) {
        again.push_back(points(r));
        again_marks.push_back(paragraph(r));
      }
  }).join();
  ASSERT_EQ(again.size(), 2 * fresh.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i], fresh[i % fresh.size()]) << requests[i % fresh.size()].word << " #" << i % fresh.size();
    EXPECT_EQ(again_marks[i], fresh_marks[i % fresh.size()]) << "#" << i % fresh.size();
  }
  EXPECT_NE(fresh_marks[7].find('-'), std::string::npos) << fresh_marks[7];
  // The requests differ where a memo that mixed them up would show it.
  EXPECT_NE(fresh[0], fresh[1]);
  EXPECT_NE(fresh[0], fresh[3]);
  EXPECT_NE(fresh[0], fresh[4]);
  EXPECT_TRUE(fresh[5].empty());
  EXPECT_EQ(fresh[6], fresh[0]);
  EXPECT_NE(fresh[7], fresh[8]);
  EXPECT_NE(fresh[7], fresh[9]);
}

// A paragraph's words are marked where word_points, which looks every word up afresh, places them,
// whatever was marked before on the same thread or on another: the words come again under other
// languages and settings, in other cases, and with the exception list changed in place between
// paragraphs; in the last pass each paragraph is marked on a thread of its own, which starts with
// nothing remembered but what the other threads left.
TEST(Hyphen, ParagraphsMarkWhatEachWordLooksUp) {
  const std::string words[] = {"hyphenation", "Hyphenation", "HYPHENATION", "typesetting's", "don't",
                               "paragraph",   "hipopótamo",  "angélica",    "İstanbul",      "composition"};
  // Each of these differs from the defaults in one setting only.
  Settings four_before;
  four_before.after_first = 4;
  Settings four_after;
  four_after.before_last = 4;
  Settings no_capitals;
  no_capitals.capitalized = false;
  Settings long_words;
  long_words.min_word = 10;
  Settings after_one;
  after_one.after_first = 1;
  after_one.before_last = 1;
  after_one.min_word = 2;
  ExceptionMap exceptions;  // changed in place between the rounds below
  struct Round {
    const char* name;
    Lang lang;
    Settings settings;
    std::vector<std::string> entries;  // the exception list, when not empty
  };
  const Round rounds[] = {
      {"english", Lang::english, {}, {}},
      {"spanish", Lang::spanish, {}, {}},
      {"portuguese", Lang::portuguese, {}, {}},
      {"four before", Lang::english, four_before, {}},
      {"four after", Lang::english, four_after, {}},
      {"no capitals", Lang::english, no_capitals, {}},
      {"long words", Lang::english, long_words, {}},
      {"after one", Lang::english, after_one, {}},
      {"exceptions", Lang::english, {}, {"hy~phen~ation", "para~graph"}},
      {"exceptions changed", Lang::english, {}, {"hyphena~tion", "composition"}},
      {"exceptions gone", Lang::english, {}, {}},
      {"spanish exceptions", Lang::spanish, four_after, {"hipo~pótamo", "hyphen~ation"}},
  };
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  for (int pass = 0; pass < 3; ++pass) {
    for (const Round& r : rounds) {
      exceptions = exception_map(r.entries);
      const ExceptionMap* given = r.entries.empty() ? nullptr : &exceptions;
      std::string want;
      for (const std::string& w : words) {
        if (!want.empty()) want += ' ';
        std::size_t from = 0;
        for (const std::size_t at : word_points(w, r.lang, r.settings, given)) {
          want += w.substr(from, at - from) + "-";
          from = at;
        }
        want += w.substr(from);
      }
      const LangRange range{0, text.size(), r.lang};
      std::string got;
      const auto mark = [&] { got = hyphenate(text, r.settings, std::span(&range, 1), given); };
      if (pass == 2)
        std::thread(mark).join();
      else
        mark();
      EXPECT_EQ(got, want) << r.name << ", pass " << pass;
    }
  }
  // The rounds differ where a memo that mixed them up would show it.
  const LangRange english{0, text.size(), Lang::english};
  for (const Settings& s : {four_before, four_after, no_capitals, long_words})
    EXPECT_NE(hyphenate(text, Settings{}, std::span(&english, 1)), hyphenate(text, s, std::span(&english, 1)));
}

}  // namespace
}  // namespace qv::hyphen
