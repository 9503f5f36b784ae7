#include "doc/story/story.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <span>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "doc/story/marks.hpp"
#include "doc/tables/table.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

TEST(Story, NewStoryIsEmptyAndConsistent) {
  const Story s(StoryId{5});
  EXPECT_EQ(s.id.value, 5u);
  EXPECT_EQ(s.text, "");
  ASSERT_EQ(s.paras.size(), 1u);
  EXPECT_EQ(s.paras[0], ParaFormat{});
  EXPECT_EQ(s.paras[0].style, "[Basic Paragraph]");
  ASSERT_EQ(s.chars.size(), 1u);
  EXPECT_EQ(s.chars[0].len, 0u);
  EXPECT_EQ(s.chars[0].style, "[None]");
  EXPECT_TRUE(s.chars[0].over.is_empty());
  EXPECT_EQ(s.direction, attrs::TextDirection::leftToRight);
  EXPECT_FALSE(s.vertical);
  EXPECT_EQ(s.rev, 0u);
  EXPECT_TRUE(s.tables.empty() && s.notes.empty() && s.endnotes.empty() && s.anchors.empty() && s.xrefs.empty() &&
              s.index_refs.empty() && s.objects.empty() && s.editorial.empty() && s.frames.empty());
  EXPECT_FALSE(s.link.has_value());
  EXPECT_EQ(s.para_ranges(), (std::vector<TextRange>{{0, 0}}));
  EXPECT_EQ(check_message(s), "ok");
}

TEST(Story, ParagraphRangesAndParagraphAtPosition) {
  const Story a = make_story("a\nb", {3});
  EXPECT_EQ(a.para_ranges(), (std::vector<TextRange>{{0, 1}, {2, 3}}));
  EXPECT_EQ(a.para_at(0), 0u);
  EXPECT_EQ(a.para_at(1), 0u);  // the line feed belongs to the paragraph it ends
  EXPECT_EQ(a.para_at(2), 1u);
  EXPECT_EQ(a.para_at(99), 1u);

  const Story b = make_story("ab\n", {3});
  EXPECT_EQ(b.para_ranges(), (std::vector<TextRange>{{0, 2}, {3, 3}}));

  const Story c = make_story(u8(U"a\u2028b"), {5});
  EXPECT_EQ(c.para_ranges().size(), 1u);

  // Inside a two-byte character only the line feeds before the character count.
  const Story d = make_story(u8(U"x\n\u00E9\ny"), {7});  // x LF C3 A9 LF y
  EXPECT_EQ(d.para_at(3), 1u);
  EXPECT_EQ(d.para_at(4), 1u);
  EXPECT_EQ(d.para_at(5), 2u);
}

TEST(Story, RunsGiveTheirRangesAndFormats) {
  const Story s = make_story("abcdef", {2, 0, 4});
  std::vector<std::pair<TextRange, std::string>> seen;
  for (const RunSpan& r : s.runs()) seen.push_back({{r.start, r.end}, r.format->style});
  EXPECT_EQ(seen, (std::vector<std::pair<TextRange, std::string>>{{{0, 2}, "A"}, {{2, 2}, "B"}, {{2, 6}, "C"}}));
}

TEST(Story, InsertionFormat) {
  const Story s = make_story("abcdef", {3, 3});  // A: 0..3, B: 3..6
  struct Case {
    std::size_t pos;
    const char* style;
  };
  const Case cases[] = {{0, "A"}, {2, "A"}, {3, "A"}, {4, "B"}, {6, "B"}, {99, "B"}};
  for (const Case& c : cases) EXPECT_EQ(s.insertion_format(c.pos).style, c.style) << c.pos;

  // At 0 the first non-empty run, not an empty one before it.
  EXPECT_EQ(make_story("abc", {0, 3}).insertion_format(0).style, "B");
  // A story whose only run is empty: that run.
  Story empty = make_story("", {0});
  EXPECT_EQ(&empty.insertion_format(0), &empty.chars[0].format());
  // No runs at all: the shared default.
  empty.chars.clear();
  EXPECT_EQ(&empty.insertion_format(0), &no_format());
  EXPECT_EQ(no_format(), CharFormat{});
}

// The run holding a byte: at a boundary the run after it, unlike the insertion format.
TEST(Story, FormatAt) {
  const Story s = make_story("abcdef", {3, 0, 3});  // A: 0..3, B empty at 3, C: 3..6
  const std::pair<std::size_t, const char*> cases[] = {{0, "A"}, {2, "A"}, {3, "C"}, {5, "C"}, {6, "C"}, {99, "C"}};
  for (const auto& [pos, style] : cases) EXPECT_EQ(s.format_at(pos).style, style) << pos;
  Story none = make_story("", {});
  EXPECT_EQ(&none.format_at(0), &no_format());
}

TEST(Story, NormalizeMergesEqualRunsAndDropsEmptyOnes) {
  auto styles = [](const Story& s) {
    std::string out;
    for (const CharRun& r : s.chars) out += r.style + ":" + std::to_string(r.len) + " ";
    return out;
  };
  struct Case {
    std::vector<std::pair<const char*, std::size_t>> runs;
    const char* want;
  };
  const Case cases[] = {
      {{{"A", 2}, {"B", 0}, {"A", 3}}, "A:5 "},
      {{{"A", 0}, {"B", 0}}, "A:0 "},
      {{{"A", 0}, {"B", 3}}, "B:3 "},
      {{}, "[None]:0 "},
      {{{"A", 1}, {"B", 1}, {"B", 1}, {"A", 1}}, "A:1 B:2 A:1 "},
      {{{"A", 0}, {"A", 2}, {"B", 0}, {"B", 1}}, "A:2 B:1 "},
  };
  for (const Case& c : cases) {
    Story s;
    s.chars.clear();
    for (auto [style, len] : c.runs) s.chars.emplace_back(styled(style), len);
    s.rev = 7;
    s.normalize();
    EXPECT_EQ(styles(s), c.want);
    EXPECT_EQ(s.rev, 7u);
  }
  // Runs that differ only in their overrides stay apart.
  Story s = make_story("ab", {1, 1});
  s.chars[1].style = "A";
  s.chars[1].over.edit().underline = true;
  s.normalize();
  EXPECT_EQ(s.chars.size(), 2u);
}

TEST(Story, CheckReportsEachBrokenRule) {
  const std::string anchor = u8(U"\uE009");
  const std::string xref = u8(U"\uE00C");
  struct Case {
    const char* name;
    Story story;
    std::string want;
  };
  std::vector<Case> cases;
  {
    Story s = make_story("ab\n", {3}, 4);
    s.paras.emplace_back();
    cases.push_back({"paragraph count", s, "story 4: 3 paragraph formats for 2 paragraphs"});
  }
  {
    Story s = make_story("", {});
    cases.push_back({"no runs, empty text", s, "no char runs"});
  }
  {
    Story s = make_story("abc", {}, 2);
    cases.push_back({"no runs, text", s, "story 2: runs cover 0 bytes, text has 3"});
  }
  cases.push_back({"short runs", make_story("abc", {1, 1}, 2), "story 2: runs cover 2 bytes, text has 3"});
  cases.push_back({"empty run", make_story("abc", {2, 0, 1}), "empty run in non-empty story"});
  cases.push_back({"two empty runs, empty text", make_story("", {0, 0}), "ok"});
  cases.push_back({"split character", make_story(u8(U"\u00E9x"), {1, 2}), "run boundary 1 splits a character"});
  {
    // Lengths that wrap around 2^64 to the text length are still caught.
    Story s = make_story("abc", {0, 4}, 1);
    s.chars[0].len = std::numeric_limits<std::size_t>::max();
    cases.push_back({"wrapping lengths", s, "story 1: runs cover 18446744073709551619 bytes, text has 3"});
  }
  {
    Story s = make_story("a" + anchor + "\nb", {6}, 3);
    s.paras[1].table = 4;
    cases.push_back({"missing table", s, "story 3: paragraph 1 points at missing table 4"});
  }
  {
    Story s = make_story(anchor, {3}, 3);
    s.paras[0].table = 4;
    s.tables.edit()[4] = table_with_id(5);
    cases.push_back({"key and id", s, "story 3: table key 4 != id 5"});
  }
  {
    Story s = make_story(anchor + anchor, {6}, 3);
    s.paras[0].table = 4;
    s.tables.edit()[4] = table_with_id(4);
    cases.push_back({"two anchors", s, "story 3: table 4 paragraph must hold exactly one anchor"});
  }
  {
    Story s = make_story(anchor + "\ny", {5}, 3);  // the anchor sits in the other paragraph
    s.paras[1].table = 4;
    s.tables.edit()[4] = table_with_id(4);
    cases.push_back({"anchor elsewhere", s, "story 3: table 4 paragraph must hold exactly one anchor"});
  }
  {
    Story s = make_story(anchor + "\n" + anchor, {7}, 3);
    s.paras[0].table = 4;
    s.paras[1].table = 4;
    s.tables.edit()[4] = table_with_id(4);
    cases.push_back({"anchored twice", s, "story 3: table 4 anchored twice"});
  }
  {
    Story s = make_story(anchor, {3}, 3);
    s.paras[0].table = 4;
    s.tables.edit()[4] = table_with_id(4);
    s.tables.edit()[9] = table_with_id(9);
    cases.push_back({"unanchored table", s, "story 3: 2 tables but 1 anchored"});
  }
  {
    Story s = make_story("a\n" + anchor, {5}, 3);
    s.paras[1].table = 4;
    s.tables.edit()[4] = table_with_id(4);
    cases.push_back({"table", s, "ok"});
  }
  {
    // The table's own check runs in paragraph order and its message passes unchanged.
    Story s = make_story("a\n" + anchor, {5}, 3);
    s.paras[1].table = 4;
    Table t;
    t.id = 4;
    s.tables.edit()[4] = share(std::move(t));
    cases.push_back({"table grid", s, "table 4: no rows or columns"});
  }
  {
    Story s = make_story(u8(U"\uE00A"), {3}, 6);
    cases.push_back({"footnote count", s, "story 6: 1 footnote references, 0 footnotes"});
  }
  {
    Story s = make_story(u8(U"\uE00A\uE00A"), {6}, 6);
    s.notes = {share(Footnote{2, Story{}}), share(Footnote{2, Story{}})};
    cases.push_back({"footnote ids", s, "story 6: footnote id 2 used twice"});
  }
  {
    Story s = make_story(u8(U"\uE00A"), {3}, 6);
    Story inner = make_story("ab", {1});
    s.notes = {share(Footnote{1, inner})};
    cases.push_back({"footnote text", s, "story 0: runs cover 1 bytes, text has 2"});
  }
  {
    Story s = make_story(u8(U"\uE00F"), {3}, 6);
    cases.push_back({"endnote count", s, "story 6: 1 endnote references, 0 endnotes"});
  }
  {
    // Endnote texts are not examined.
    Story s = make_story(u8(U"\uE00F"), {3}, 6);
    s.endnotes = {share(Footnote{1, make_story("ab", {1})})};
    cases.push_back({"endnote text", s, "ok"});
  }
  {
    Story s = make_story(u8(U"\uE00B"), {3}, 8);
    cases.push_back({"anchor marks", s, "story 8: 1 anchor / 0 xref marks for 0 anchors / 0 xrefs"});
  }
  {
    Story s = make_story(xref + xref, {6}, 8);
    s.xrefs = {share(CrossRef{})};
    cases.push_back({"xref marks", s, "story 8: 0 anchor / 2 xref marks for 0 anchors / 1 xrefs"});
  }
  {
    Story s = make_story("x", {1}, 8);
    s.objects = {share(AnchoredObject{})};
    cases.push_back({"object marks", s, "story 8: 0 object marks for 1 anchored objects"});
  }
  {
    Story s = make_story(u8(U"\uE010"), {3}, 8);
    cases.push_back({"editorial marks", s, "story 8: 1 note marks for 0 notes"});
  }
  {
    Story s = make_story(u8(U"\uE00D"), {3}, 8);
    cases.push_back({"index marks", s, "story 8: 1 index marks for 0 references"});
  }
  {
    // Every kind present and paired.
    Story s = make_story(u8(U"\uE00A\uE00B\uE00C\uE00D\uE00E\uE00F\uE010"), {21}, 8);
    s.notes = {share(Footnote{1, Story{}})};
    s.endnotes = {share(Footnote{1, Story{}})};
    s.anchors = {share(TextAnchor{})};
    s.xrefs = {share(CrossRef{})};
    s.index_refs = {share(IndexRef{})};
    s.objects = {share(AnchoredObject{})};
    s.editorial = {share(EditorialNote{})};
    cases.push_back({"all paired", s, "ok"});
  }
  for (const Case& c : cases) EXPECT_EQ(check_message(c.story), c.want) << c.name;

  // check_marks alone looks at nothing but the marks.
  Story s = make_story(u8(U"\uE00A\uE00D"), {1});
  s.index_refs = {share(IndexRef{})};
  EXPECT_TRUE(s.check_marks());
}

// Footnotes inside footnotes, `levels` deep.
Story nested_notes(int levels) {
  Story s;
  for (int i = 0; i < levels; ++i) {
    Story outer = make_story(u8(U"\uE00A"), {3});
    outer.notes = {share(Footnote{1, std::move(s)})};
    s = std::move(outer);
  }
  return s;
}

TEST(Story, CheckStopsAtTheNestingLimit) {
  EXPECT_EQ(check_message(nested_notes(limits::MAX_NESTING)), "ok");
  EXPECT_EQ(check_message(nested_notes(limits::MAX_NESTING + 1)), "story 0: notes and tables nested more than 64 levels deep");
  // A crafted depth far beyond the limit is refused the same way, without deep recursion.
  EXPECT_EQ(check_message(nested_notes(1000)), "story 0: notes and tables nested more than 64 levels deep");
}

TEST(Story, CopiesShareObjectsUntilChanged) {
  Story a = make_story(u8(U"\uE00A\uE00B"), {6}, 3);
  a.notes = {share(Footnote{1, Story{}})};
  a.anchors = {share(TextAnchor{50331649, "Anchor 1"})};
  a.tables.edit()[2] = table_with_id(2);
  Story b = a;
  EXPECT_EQ(b.notes[0].get(), a.notes[0].get());
  EXPECT_EQ(b.tables.at(2).get(), a.tables.at(2).get());
  make_mut(b.anchors.edit()[0]).name = "changed";
  EXPECT_EQ(a.anchors[0]->name, "Anchor 1");
  EXPECT_EQ(b.anchors[0]->name, "changed");
}

// A story's copies share its text, formats and runs, and an edit writes only what it changes into
// the copy it edits: seeded random edits, each on a copy of the story before it, after which every
// earlier copy still holds what plain copies of its text, formats and runs taken then hold, and an
// edit that leaves the formats or the text alone still shares them. The seed is fixed, so a failure
// comes back; QV_STORY_SEED runs another.
TEST(Story, CopiesShareTextFormatsAndRunsUntilWritten) {
  const char* const given = std::getenv("QV_STORY_SEED");
  const std::uint32_t seed = given ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : 20270102u;
  std::printf("seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  struct Plain {
    std::string text;
    std::vector<ParaFormat> paras;
    std::vector<CharRun> chars;
    StoryState state;
  };
  const auto plain = [](const Story& s) { return Plain{s.text.get(), s.paras.get().to_vector(), s.chars.get(), s.state()}; };
  Story s = make_story("one two\nthree four five\nsix\nseven eight nine ten", {4, 10, 14, 20}, 1);
  // Paragraphs enough for several blocks of formats.
  std::string more;
  for (int p = 0; p < 400; ++p) more += "\npara " + std::to_string(p);
  s.insert(s.text.size(), more);
  std::vector<std::pair<Story, Plain>> kept;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    kept.emplace_back(s, plain(s));
    const Story& before = kept.back().first;
    const std::size_t size = s.text.size();
    const std::size_t at = rng() % (size + 1);
    const std::size_t to = std::min(size, at + rng() % 12);
    const std::string_view gone = std::string_view(before.text).substr(at, to - at);
    const bool joins = gone.find('\n') != std::string_view::npos;
    switch (rng() % 7) {
      case 0:
        s.insert(at, "e");
        EXPECT_TRUE(s.paras.shares_with(before.paras)) << "a letter copied the formats";
        break;
      case 1: {
        s.insert(at, rng() % 2 ? "\n" : "a\nb");
        // An Enter writes the block of formats it lands in (split in two when full), no other.
        const ParaList& now = s.paras.get();
        EXPECT_GE(now.shared_prefix(before.paras.get()) + now.shared_suffix(before.paras.get()) + 2 * ParaList::kMaxBlock,
                  now.size())
            << "an Enter copied the formats";
        break;
      }
      case 2:
        s.delete_(at, to);
        if (!joins) {
          EXPECT_TRUE(s.paras.shares_with(before.paras)) << "a deletion within a paragraph copied the formats";
        }
        break;
      case 3: s.replace(at, to, "xyz"); break;
      case 4:
        s.format_chars(at, to, [&](CharFormat& f) { f.style = std::string(1, char('A' + rng() % 5)); });
        EXPECT_TRUE(s.text.shares_with(before.text)) << "a format change copied the text";
        break;
      case 5: s.split_at(at); break;
      default: s.paras[s.para_at(at)].style = std::string(1, char('P' + rng() % 5)); break;
    }
    const auto c = s.check();
    ASSERT_TRUE(c) << c.error();
  }
  for (std::size_t k = 0; k < kept.size(); ++k) {
    SCOPED_TRACE("copy " + std::to_string(k));
    const auto& [copy, want] = kept[k];
    EXPECT_EQ(copy.text.get(), want.text);
    EXPECT_TRUE(copy.paras.get() == want.paras);
    EXPECT_TRUE(copy.chars.get() == want.chars);
    EXPECT_TRUE(copy.state() == want.state);
  }
}

// A long text copied ahead of its next edit: a write to a value sharing the text takes the copy made
// ahead and leaves the value it shares with as it was, whatever shape the copy was made in and
// whether the edit is the one the shape expects or another; each gives the text a copy of its own
// gives. A copy is taken once, and never by a value holding another text.
TEST(Story, AnEditWritesTheTextCopiedAheadOfIt) {
  std::string long_text;
  while (long_text.size() < 2 * detail::kCopyAheadFrom) long_text += "words of a long story\n";
  const std::size_t mid = long_text.size() / 2;
  struct Case {
    const char* name;
    std::ptrdiff_t growth;  // the shape the copy is asked in, at `mid`
    std::size_t at;
    std::size_t removed;
    std::string_view added;
    bool shaped;  // the edit finds the copy in its own shape: it writes only its bytes
  };
  const Case cases[] = {
      {"as it is, a letter", 0, mid, 0, "e", false},
      {"as it is, a letter typed over one", 0, mid, 1, "e", false},
      {"a letter expected and typed", 1, mid, 0, "e", true},
      {"a letter expected, a Backspace made", 1, mid - 1, 1, "", false},
      {"a letter expected, two bytes typed", 1, mid, 0, "\xC3\xA9", false},
      {"a letter expected, a word replaced across the caret by one a byte longer", 1, mid - 2, 3, "abcd", true},
      {"a letter expected, the text's start edited", 1, 0, 4, "e", false},
      {"a Backspace expected and made", -1, mid - 1, 1, "", true},
      {"a Backspace expected, a letter typed", -1, mid, 0, "e", false},
      {"two bytes deleted expected, a letter typed at the end", -2, long_text.size(), 0, "e", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tracked<std::string> before(long_text);
    before.copy_ahead(mid, c.growth);
    const std::string* const ahead = detail::wait_text_copy();
    ASSERT_NE(ahead, nullptr);
    Tracked<std::string> edited = before;
    const std::size_t shaped_before = detail::shaped_copies_taken();
    edited.replace_untracked(c.at, c.removed, std::span(c.added.data(), c.added.size()));
    EXPECT_EQ(detail::shaped_copies_taken() - shaped_before, c.shaped ? 1u : 0u) << "the copy's shape was missed";
    std::string want = long_text;
    want.replace(c.at, c.removed, c.added);
    EXPECT_EQ(&edited.get(), ahead) << "the edit copied the text itself";
    EXPECT_TRUE(edited.get() == want) << "the edit gave another text";
    EXPECT_TRUE(before.get() == long_text) << "the text shared was written";
    // Taken once: another write to a value sharing the text copies for itself, as every write to a
    // value holding another text does.
    EXPECT_EQ(detail::take_text_copy(&before.get()), nullptr) << "the copy was offered twice";
    Tracked<std::string> again = before;
    again.untracked() += "x";
    EXPECT_NE(&again.get(), ahead);
    EXPECT_TRUE(again.get() == long_text + "x");
  }
  const Tracked<std::string> one(long_text);
  one.copy_ahead(mid, 1);
  const std::string* const ahead = detail::wait_text_copy();
  const Tracked<std::string> other(long_text + "more");
  Tracked<std::string> written = other;
  written.replace_untracked(mid, 0, std::span("e", 1));
  EXPECT_NE(&written.get(), ahead) << "an edit of another text took the copy";
  EXPECT_TRUE(written.get() == long_text.substr(0, mid) + "e" + long_text.substr(mid) + "more");

  // A story's edit at the caret, as a keystroke makes it.
  const Story story = Story::with_text(StoryId{1}, long_text, ParaFormat{});
  story.text.copy_ahead(mid, 1);
  const std::string* const story_ahead = detail::wait_text_copy();
  Story typed = story;
  typed.insert(mid, "\n");
  EXPECT_EQ(&typed.text.get(), story_ahead);
  EXPECT_TRUE(typed.text.get() == long_text.substr(0, mid) + "\n" + long_text.substr(mid));
  EXPECT_TRUE(typed.check());
  EXPECT_EQ(typed.paras.size(), story.paras.size() + 1);
  EXPECT_TRUE(story.text.get() == long_text);
}

// Seeded edits of a long text whose copy was made ahead in a random shape: near the caret it was made
// for and far from it, growing or shrinking the text by as much as the shape or not, some longer than
// the room the copy keeps. Each gives the text a copy of its own gives, and the text shared keeps its
// bytes. The text's bytes are random, so a stretch left at the wrong place cannot look right.
TEST(Story, RandomEditsOfATextCopiedAheadGiveWhatACopyOfItsOwnGives) {
  // QV_AHEAD_SEED runs a failing seed again.
  const char* const given = std::getenv("QV_AHEAD_SEED");
  const std::uint32_t seed = given ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::string long_text(detail::kCopyAheadFrom + 4096, ' ');
  for (char& c : long_text) c = static_cast<char>('a' + rng() % 26);
  const Tracked<std::string> before(long_text);
  const std::size_t size = long_text.size();
  std::size_t shaped = 0;
  for (int step = 0; step < 120; ++step) {
    const std::size_t caret = rng() % (size + 1);
    const std::ptrdiff_t growth = static_cast<std::ptrdiff_t>(rng() % 9) - 4;
    // A third the edit the shape expects (a keystroke going on as it went), most of the rest near the
    // caret, the others anywhere.
    const std::uint32_t kind = rng() % 6;
    // A shape that would move the text before the caret, or past the start, is made as no shape.
    const bool shaped_copy = growth > 0 || (growth < 0 && caret >= static_cast<std::size_t>(-growth));
    const std::size_t kept = growth < 0 && shaped_copy ? caret - static_cast<std::size_t>(-growth) : caret;
    const bool expected = kind < 2 && shaped_copy;
    std::size_t at = rng() % (size + 1);
    if (kind < 5) {
      const std::size_t off = rng() % 9;
      at = std::min(size, caret + off >= 4 ? caret + off - 4 : 0);
    }
    std::size_t removed = std::min<std::size_t>(size - at, rng() % 3 == 0 ? rng() % 64 : rng() % 5);
    std::size_t added_size = rng() % 16 == 0 ? 64 * 1024 + rng() % 1024 : rng() % 6;
    if (expected) {
      at = kept;
      removed = caret - kept;
      added_size = growth > 0 ? static_cast<std::size_t>(growth) : 0;
    }
    std::string added(added_size, ' ');
    for (char& c : added) c = static_cast<char>('A' + rng() % 26);
    SCOPED_TRACE("step " + std::to_string(step) + ": shape at " + std::to_string(caret) + " by " +
                 std::to_string(growth) + ", " + std::to_string(removed) + " bytes at " + std::to_string(at) +
                 " replaced by " + std::to_string(added_size));
    before.copy_ahead(caret, growth);
    const std::string* const ahead = detail::wait_text_copy();
    ASSERT_NE(ahead, nullptr);
    Tracked<std::string> edited = before;
    const std::size_t shaped_before = detail::shaped_copies_taken();
    edited.replace_untracked(at, removed, std::span(added.data(), added.size()));
    const std::size_t in_shape = detail::shaped_copies_taken() - shaped_before;
    EXPECT_EQ(&edited.get(), ahead) << "the edit copied the text itself";
    if (expected) {
      EXPECT_EQ(in_shape, 1u) << "the edit the copy's shape expects moved the text";
    }
    shaped += in_shape;
    std::string want = long_text;
    want.replace(at, removed, added);
    ASSERT_TRUE(edited.get() == want) << "the edit gave another text";
    ASSERT_TRUE(before.get() == long_text) << "the text shared was written";
  }
  std::printf("%zu of 120 edits in the copy's shape\n", shaped);
}

// What a story remembers to spare an edit a walk over the whole text or all formats (where a
// paragraph was last seen, that no paragraph names a table) changes no edit's result: seeded edits
// near a moving caret and far from it give the story what a twin that forgets both before every
// edit gets. The caret starts just after a table's marker, so the first edits split its paragraph,
// join it to its neighbours and remove its marker, and the story then goes on without tables.
TEST(Story, WhatAnEditRemembersChangesNoResult) {
  std::mt19937 rng(20270104u);
  std::string text = "start";
  for (int p = 0; p < 300; ++p) text += "\nparagraph " + std::to_string(p);
  Story s = Story::with_text(StoryId{1}, text, ParaFormat{});
  for (std::size_t p = 0; p < s.paras.size(); p += 3) s.paras[p].style = "P" + std::to_string(p % 7);
  const std::size_t middle = s.text.find('\n', s.text.size() / 2) + 1;
  std::size_t caret = s.insert_table(middle, Table::new_(7, 1, 1, 0, 0, 72)) + 3;
  ASSERT_FALSE(s.names_no_table());
  Story twin = s;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    twin.para_seen = {};
    twin.no_table_refs_at = 0;
    if (rng() % 8 == 0) caret = rng() % (s.text.size() + 1);  // the caret moves away
    caret = std::min(caret, s.text.size());
    const std::uint32_t what = rng() % 5;
    const auto both = [&](auto edit) {
      edit(s);
      edit(twin);
    };
    if (what == 0) {
      both([&](Story& x) { x.insert(caret, "\n"); });
      caret += 1;
    } else if (what == 1) {
      both([&](Story& x) { x.insert(caret, "a\nb"); });
      caret += 3;
    } else if (what == 2) {
      both([&](Story& x) { x.insert(caret, "e"); });
      caret += 1;
    } else if (caret > 0) {
      const std::size_t from = caret - std::min<std::size_t>(caret, what == 3 ? 1 : 1 + rng() % 40);
      both([&](Story& x) { x.delete_(from, caret); });
      caret = from;
    }
    ASSERT_EQ(s.text.get(), twin.text.get());
    ASSERT_TRUE(s.paras.get() == twin.paras.get()) << "the formats differ";
    ASSERT_TRUE(s.chars.get() == twin.chars.get());
    const auto c = s.check();
    ASSERT_TRUE(c) << c.error();
  }
}

// Seeded random edits of a list in shared blocks, each on a copy of the one before: every copy
// still holds what a plain vector taken then holds, by index, by iteration and as a whole, and two
// lists equal as their vectors are. Inserts long enough to split blocks and erasures across blocks.
TEST(ParaLists, EditsOnCopiesLeaveEveryCopyAsAPlainVector) {
  std::mt19937 rng(20270103u);
  BlockList<int> list;
  std::vector<int> plain;
  std::vector<std::pair<BlockList<int>, std::vector<int>>> kept;
  int next = 0;
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    kept.emplace_back(list, plain);
    const std::size_t at = rng() % (plain.size() + 1);
    switch (rng() % 6) {
      case 0:
      case 1: {
        std::vector<int> added(rng() % 3 == 0 ? rng() % 300 : rng() % 4);
        for (int& v : added) v = next++;
        list.replace(at, 0, added);
        plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        break;
      }
      case 2: {
        const std::size_t to = std::min(plain.size(), at + (rng() % 3 == 0 ? rng() % 400 : rng() % 5));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at), list.begin() + static_cast<std::ptrdiff_t>(to));
        plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at), plain.begin() + static_cast<std::ptrdiff_t>(to));
        break;
      }
      case 3:
        if (at < plain.size()) list[at] = plain[at] = next++;
        break;
      case 4:
        list.push_back(next);
        plain.push_back(next++);
        break;
      default:
        if (!plain.empty() && rng() % 4 == 0) {
          list.pop_back();
          plain.pop_back();
        }
        break;
    }
    ASSERT_EQ(list.size(), plain.size());
  }
  for (std::size_t k = 0; k < kept.size(); ++k) {
    SCOPED_TRACE("copy " + std::to_string(k));
    const auto& [copy, want] = kept[k];
    ASSERT_EQ(copy.to_vector(), want);
    ASSERT_TRUE(copy == want);
    ASSERT_TRUE(std::equal(copy.begin(), copy.end(), want.begin(), want.end()));
    for (std::size_t i = 0; i < want.size(); i += 7) {
      ASSERT_EQ(copy[i], want[i]) << "at " << i;
    }
    if (k > 0) {
      ASSERT_EQ(copy == kept[k - 1].first, want == kept[k - 1].second);
    }
  }
}

// A copied story's paragraph formats share their style names with the original's, and renaming one
// paragraph of either gives that paragraph alone a new name: the other story, and the other
// paragraphs that shared the name, keep theirs. Names compare, order and hash by their text, shared
// or not, and a name moved from is the empty name.
TEST(StyleNames, CopiesShareNamesThatChangeApart) {
  Story a = Story::with_text(StoryId{1}, "one\ntwo\nthree", ParaFormat{});
  a.paras.untracked()[1].style = "Heading 1 with a long name";
  a.paras.untracked()[2].style = a.paras[1].style;
  const Story b = a;
  EXPECT_TRUE(b.paras[0].style.shares_with(a.paras[0].style));
  EXPECT_TRUE(b.paras[0].style.shares_with(basic_paragraph_name()));
  EXPECT_TRUE(b.paras[1].style.shares_with(a.paras[2].style));
  a.paras.untracked()[1].style = "Body";
  EXPECT_EQ(a.paras[1].style, "Body");
  EXPECT_EQ(a.paras[2].style, "Heading 1 with a long name");
  EXPECT_EQ(b.paras[1].style, "Heading 1 with a long name");
  EXPECT_EQ(b.paras[0].style, "[Basic Paragraph]");
  EXPECT_EQ(a.paras[2], b.paras[2]);
  EXPECT_NE(a.paras[1], b.paras[1]);

  const StyleName made(std::string("Heading 1 with a long name"));
  EXPECT_FALSE(made.shares_with(b.paras[1].style));
  EXPECT_EQ(made, b.paras[1].style);
  EXPECT_EQ(std::hash<StyleName>()(made), std::hash<StyleName>()(b.paras[1].style));
  EXPECT_LT(StyleName("Body"), made);
  EXPECT_LT(made, "Z");
  EXPECT_EQ(made.str() + "!", made + "!");
  StyleName moved = made;
  const StyleName taken = std::move(moved);
  EXPECT_EQ(taken, made);
  EXPECT_TRUE(moved.empty());  // NOLINT: what a moved-from name reads as
  EXPECT_EQ(moved, "");
  EXPECT_EQ(StyleName(), StyleName(""));
}

}  // namespace
}  // namespace qv
