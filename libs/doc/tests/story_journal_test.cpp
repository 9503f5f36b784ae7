#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "doc/story/story.hpp"

namespace qv {
namespace {

// Whether `change` holds between stories a and b, checked byte by byte: the first `prefix` and last
// `suffix` bytes agree with their formats and run boundaries, as do the formats of the paragraphs
// lying wholly there, and the first `runs_before` runs.
::testing::AssertionResult holds(const Story& a, const Story& b, const StoryChange& c) {
  const std::string_view ta = a.text, tb = b.text;
  if (c.prefix > std::min(ta.size(), tb.size()) || c.prefix + c.suffix > std::min(ta.size(), tb.size()) + c.prefix)
    return ::testing::AssertionFailure() << "bounds past the texts";
  if (ta.substr(0, c.prefix) != tb.substr(0, c.prefix)) return ::testing::AssertionFailure() << "prefix text";
  if (ta.substr(ta.size() - c.suffix) != tb.substr(tb.size() - c.suffix))
    return ::testing::AssertionFailure() << "suffix text";
  if (c.runs_before > std::min(a.chars.size(), b.chars.size())) return ::testing::AssertionFailure() << "runs_before";
  std::size_t bytes = 0;
  for (std::size_t k = 0; k < c.runs_before; ++k) {
    if (!(a.chars[k] == b.chars[k])) return ::testing::AssertionFailure() << "run " << k;
    bytes += a.chars[k].len;
  }
  if (bytes != c.runs_bytes) return ::testing::AssertionFailure() << "runs_bytes";
  // Per byte: the run index counted from the start (prefix) or end (suffix) and its format.
  const auto place = [](const Story& s, std::size_t pos, bool from_end) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < s.chars.size(); ++k) {
      if (pos < at + s.chars[k].len)
        return std::pair<std::size_t, const CharFormat*>{from_end ? s.chars.size() - k : k, &s.chars[k].format()};
      at += s.chars[k].len;
    }
    return std::pair<std::size_t, const CharFormat*>{0, nullptr};
  };
  for (std::size_t i = 0; i < c.prefix; ++i) {
    const auto pa = place(a, i, false), pb = place(b, i, false);
    if (pa.first != pb.first || !pa.second || !pb.second || !(*pa.second == *pb.second))
      return ::testing::AssertionFailure() << "prefix run at byte " << i;
  }
  for (std::size_t i = 1; i <= c.suffix; ++i) {
    const auto pa = place(a, ta.size() - i, true), pb = place(b, tb.size() - i, true);
    if (pa.first != pb.first || !pa.second || !pb.second || !(*pa.second == *pb.second))
      return ::testing::AssertionFailure() << "suffix run at byte " << i << " from the end";
  }
  const std::vector<TextRange> ra = a.para_ranges(), rb = b.para_ranges();
  if (ra.size() != a.paras.size() || rb.size() != b.paras.size()) return ::testing::AssertionFailure() << "formats";
  for (std::size_t p = 0; p < ra.size() && ra[p].end < c.prefix; ++p)
    if (!(a.paras[p] == b.paras[p])) return ::testing::AssertionFailure() << "format of paragraph " << p;
  for (std::size_t i = 1; i <= ra.size() && i <= rb.size(); ++i) {
    const TextRange r = ra[ra.size() - i];
    if (r.start == 0 || r.start - 1 < ta.size() - c.suffix) break;
    if (!(a.paras[ra.size() - i] == b.paras[rb.size() - i]))
      return ::testing::AssertionFailure() << "format of paragraph " << i << " from the end";
  }
  return ::testing::AssertionSuccess();
}

Story journal_sample() {
  ParaFormat body;
  Story s = Story::with_text(StoryId{1}, "one two three\nfour five six\nseven eight nine\nten", body);
  s.format_chars(4, 7, [](CharFormat& f) { f.over.edit().size = 14.0; });
  return s;
}

// Each edit the journal records, and what it gives against the story before.
TEST(StoryJournal, EditsSayWhatTheyChanged) {
  struct Case {
    const char* name;
    void (*edit)(Story&);
  };
  const Case cases[] = {
      {"typing inside a run", [](Story& s) { s.insert(20, "x"); }},
      {"typing at a run's end", [](Story& s) { s.insert(7, "x"); }},
      {"a paragraph break", [](Story& s) { s.insert(16, "\n"); }},
      {"pasted paragraphs", [](Story& s) { s.insert(30, "a\nb\nc"); }},
      {"a deletion inside a paragraph", [](Story& s) { s.delete_(15, 19); }},
      {"a deletion joining paragraphs", [](Story& s) { s.delete_(10, 33); }},
      {"the formatted word deleted", [](Story& s) { s.delete_(4, 8); }},
      {"a replacement", [](Story& s) { s.replace(0, 3, "uno"); }},
      {"a character format", [](Story& s) { s.format_chars(20, 25, [](CharFormat& f) { f.style = "Em"; }); }},
      {"a format undone", [](Story& s) { s.format_chars(4, 7, [](CharFormat& f) { f.over = {}; }); }},
      {"the whole text deleted", [](Story& s) { s.delete_(0, s.text.size()); }},
  };
  for (const Case& c : cases) {
    const Story before = journal_sample();
    Story after = before;
    c.edit(after);
    const std::optional<StoryChange> change = after.changes_since(before.state());
    ASSERT_TRUE(change.has_value()) << c.name;
    EXPECT_TRUE(holds(before, after, *change)) << c.name;
    // The bound is the edit's, not the whole story.
    EXPECT_LT(change->prefix + change->suffix + 40, before.text.size() + after.text.size()) << c.name;
  }
}

// Writes past the journalled edits, copies that went their own ways and states the journal does not
// reach give no answer; a copy answers as the story it copies.
TEST(StoryJournal, WhatItCannotProveGivesNone) {
  const Story base = journal_sample();
  struct Case {
    const char* name;
    void (*edit)(Story&);
  };
  const Case writes[] = {
      {"the text written", [](Story& s) { s.text[2] = 'x'; }},
      {"the text assigned", [](Story& s) { s.text = std::string(s.text.size(), 'a'); }},
      {"the text appended to", [](Story& s) { s.text += "!"; }},
      {"a format written", [](Story& s) { s.paras[1].style = "Head"; }},
      {"a format through an iterator", [](Story& s) { s.paras.begin()->style = "Head"; }},
      {"a run written", [](Story& s) { s.chars.back().style = "Em"; }},
      {"runs assigned", [](Story& s) { s.chars = {CharRun(CharFormat{}, s.text.size())}; }},
      {"runs swapped", [](Story& s) {
         std::vector<CharRun> other{CharRun(CharFormat{}, s.text.size())};
         s.chars.swap(other);
       }},
      {"a run split", [](Story& s) { s.split_at(20); }},
      {"an edit after a write", [](Story& s) {
         s.paras[0].style = "Head";
         s.insert(3, "x");
       }},
  };
  for (const Case& c : writes) {
    Story s = base;
    c.edit(s);
    EXPECT_FALSE(s.changes_since(base.state()).has_value()) << c.name;
  }

  // A copy is in the state of what it copies, and a story moved from is in none it was in.
  Story copy = base;
  EXPECT_EQ(copy.state(), base.state());
  ASSERT_TRUE(copy.changes_since(base.state()).has_value());
  Story moved = std::move(copy);
  EXPECT_EQ(moved.state(), base.state());
  EXPECT_NE(copy.state(), base.state());

  // Two copies edited apart: neither tells what changed from the other.
  Story a = base, b = base;
  a.insert(5, "a");
  b.insert(5, "b");
  EXPECT_NE(a.state(), b.state());
  EXPECT_FALSE(b.changes_since(a.state()).has_value());
  EXPECT_FALSE(a.changes_since(b.state()).has_value());
  // Undo back to the older record: the older one's journal does not lead from the newer state.
  EXPECT_FALSE(base.changes_since(a.state()).has_value());

  // More edits than the journal keeps: the first state is out of its reach, a recent one not.
  Story long_run = base;
  StoryState recent;
  for (std::size_t i = 0; i < Story::kJournalLength + 3; ++i) {
    if (i == Story::kJournalLength) recent = long_run.state();
    long_run.insert(1, "z");
  }
  EXPECT_FALSE(long_run.changes_since(base.state()).has_value());
  EXPECT_TRUE(long_run.changes_since(recent).has_value());

  // A story out of step (runs short of the text) records nothing.
  Story damaged = base;
  damaged.chars.back().len -= 1;
  const StoryState then = damaged.state();
  damaged.insert(2, "q");
  EXPECT_FALSE(damaged.changes_since(then).has_value());
}

// Random edits through every writer of the text, formats and runs, with copies, moves and returns
// to older states: whenever the journal answers, the answer holds byte by byte.
TEST(StoryJournal, RandomEditsAnswerTruly) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % std::max<std::size_t>(n, 1)); };
    std::vector<Story> history{journal_sample()};
    Story story = history.front();
    std::size_t answered = 0;
    for (int step = 0; step < 300; ++step) {
      const std::size_t n = story.text.size();
      const std::size_t at = below(n + 1);
      switch (below(12)) {
        case 0: story.insert(at, "ab"); break;
        case 1: story.insert(at, "\ncd"); break;
        case 2: story.delete_(at, at + below(12)); break;
        case 3: story.replace(at, at + below(5), "xyz\n"); break;
        case 4: story.format_chars(at, at + below(9), [](CharFormat& f) { f.over.edit().size = 11.0; }); break;
        case 5: story.format_chars(at, at + below(9), [](CharFormat& f) { f.over = {}; }); break;
        case 6: story.paras[below(story.paras.size())].style = "P" + std::to_string(below(3)); break;
        case 7: story.normalize(); break;
        case 8: story.split_at(at); break;
        case 9: story = history[below(history.size())]; break;  // back to an older state
        case 10: {
          Story other = story;  // a copy edited on its own
          other.insert(at, "o");
          if (below(2)) story = std::move(other);
          break;
        }
        default: story.insert(at, "e"); break;
      }
      for (const Story& earlier : history) {
        if (const std::optional<StoryChange> change = story.changes_since(earlier.state())) {
          ++answered;
          ASSERT_TRUE(holds(earlier, story, *change)) << "seed " << seed << ", step " << step;
        }
      }
      if (below(4) == 0) history.push_back(story);
      if (history.size() > 12) history.erase(history.begin());
    }
    EXPECT_GT(answered, 100u) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qv
