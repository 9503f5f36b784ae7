// The placeholder hook of every edit: a table of the document states an edit leaves, random states
// against the hook's plain left-to-right definition, the hook on the road of real commands (typing,
// deleting, threading, undo), and placeholders by the ten thousand over a megabyte of text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/datamerge/datamerge.hpp"
#include "creation_fixture.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

constexpr std::uint64_t kFar = ~std::uint64_t{0};

Placeholder at_text(std::uint64_t id, std::string field, std::uint64_t story, std::uint64_t start, std::uint64_t end,
                    PlaceholderRole role = PlaceholderRole::text) {
  Placeholder p;
  p.id = id;
  p.source_id = 1;
  p.field = std::move(field);
  p.role = role;
  p.anchor = TextOrItem::Text{StoryId{story}, start, end};
  return p;
}

Placeholder at_item(std::uint64_t id, std::uint64_t item, PlaceholderRole role = PlaceholderRole::image) {
  Placeholder p;
  p.id = id;
  p.source_id = 1;
  p.field = "Photo";
  p.role = role;
  p.anchor = TextOrItem::Item{ItemId{item}};
  return p;
}

// "id@start-end" or "id@iN" for each placeholder, in list order.
std::string shown(const std::vector<Placeholder>& list) {
  std::string out;
  for (const Placeholder& p : list) {
    out += (out.empty() ? "" : " ") + std::to_string(p.id) + "@";
    if (const auto* t = std::get_if<TextOrItem::Text>(&p.anchor.value)) {
      out += std::to_string(t->start) + "-" + std::to_string(t->end);
      if (t->story != StoryId{1}) out += "/" + to_string(t->story);
    } else {
      out += to_string(std::get<TextOrItem::Item>(p.anchor.value).id);
    }
  }
  return out;
}

// The hook as defined: each placeholder on its own, the story text searched left to right a
// character at a time.
std::vector<Placeholder> plain_sync(const Document& doc) {
  std::vector<Placeholder> out;
  for (const Placeholder& p : doc.data_merge.placeholders) {
    if (const auto* item = std::get_if<TextOrItem::Item>(&p.anchor.value)) {
      if (doc.item(item->id)) out.push_back(p);
      continue;
    }
    const auto& t = std::get<TextOrItem::Text>(p.anchor.value);
    const Story* s = doc.story(t.story);
    const std::string text = s ? s->text.get() : std::string();
    if (p.role != PlaceholderRole::text) {
      if (t.start <= t.end && t.end <= text.size()) out.push_back(p);
      continue;
    }
    const std::string marker = "<<" + p.field + ">>";
    const auto boundary = [&](std::uint64_t at) { return at >= text.size() || !story::is_continuation(text[at]); };
    if (t.start <= t.end && t.end <= text.size() && boundary(t.start) && boundary(t.end) &&
        text.substr(t.start, t.end - t.start) == marker) {
      out.push_back(p);
      continue;
    }
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < text.size();) {
      if (text.compare(i, marker.size(), marker) == 0) {
        found.push_back(i);
        i += marker.size();
      } else {
        i += std::max<std::size_t>(1, utf8::decode(text, i).len);
      }
    }
    if (found.size() == 1) {
      Placeholder moved = p;
      moved.anchor = TextOrItem::Text{t.story, found[0], found[0] + marker.size()};
      out.push_back(std::move(moved));
    }
  }
  return out;
}

Document with_story_text(std::string_view text) {
  Document doc = test::text_document();
  EXPECT_TRUE(doc.set_story_text(StoryId{1}, text));
  return doc;
}

// Each row is the state an edit left: story 1's text and the placeholders as they were stored.
TEST(SyncPlaceholders, EdgeCases) {
  using R = PlaceholderRole;
  struct Case {
    const char* what;
    const char* text;
    std::vector<Placeholder> list;
    const char* expected;
  };
  const Case cases[] = {
      {"no placeholders", "<<Name>>", {}, ""},
      {"intact", "Dear <<Name>>,", {at_text(1, "Name", 1, 5, 13)}, "1@5-13"},
      {"typed before the marker", "Dear Sir <<Name>>,", {at_text(1, "Name", 1, 5, 13)}, "1@9-17"},
      {"typed inside the field name", "Dear <<Nxame>>,", {at_text(1, "Name", 1, 5, 13)}, ""},
      {"twin markers in place", "<<A>> <<A>>", {at_text(1, "A", 1, 0, 5), at_text(2, "A", 1, 6, 11)}, "1@0-5 2@6-11"},
      {"twin markers moved", "x<<A>> <<A>>", {at_text(1, "A", 1, 0, 5), at_text(2, "A", 1, 6, 11)}, ""},
      {"damaged beside intact", "<<Nme>> <<Name>>", {at_text(1, "Name", 1, 0, 8), at_text(2, "Name", 1, 8, 16)},
       "1@8-16 2@8-16"},
      {"missing story", "",
       {at_text(1, "A", 99, 0, 5), at_text(2, "A", 99, 0, 0, R::hyperlink), at_text(3, "A", 99, 0, 1, R::hyperlink),
        at_text(4, "A", 99, 0, 0)},
       "2@0-0/s99"},
      {"hyperlink ranges", "abc",
       {at_text(1, "L", 1, 1, 3, R::hyperlink), at_text(2, "L", 1, 1, 4, R::hyperlink),
        at_text(3, "L", 1, 2, 1, R::hyperlink), at_text(4, "L", 1, 3, 3, R::hyperlink)},
       "1@1-3 4@3-3"},
      {"hyperlink splitting a character", "a\xc3\xa9", {at_text(1, "L", 1, 0, 2, R::hyperlink)}, "1@0-2"},
      {"text roles only are tied to markers", "no marker", {at_text(1, "A", 1, 0, 2, R::image)}, "1@0-2"},
      {"offsets at 2^64 - 1", "x<<A>>", {at_text(1, "A", 1, kFar, kFar), at_text(2, "A", 1, kFar, kFar, R::qr)},
       "1@1-6"},
      {"reversed range", "<<A>>", {at_text(1, "A", 1, 5, 0)}, "1@0-5"},
      {"range one byte off", "<<A>>!", {at_text(1, "A", 1, 1, 6)}, "1@0-5"},
      {"field of angle brackets", "<<<<>>>>", {at_text(1, "<", 1, 0, 5), at_text(2, ">", 1, 0, 5)}, "1@1-6 2@2-7"},
      {"empty field", "a<<>>", {at_text(1, "", 1, 0, 4)}, "1@1-5"},
      {"overlapping occurrences count once", "<<a>><<a>><<a>>", {at_text(1, "a>><<a", 1, 1, 11)}, "1@0-10"},
      {"two apart count twice", "<<a>><<a>><<a>><<a>>", {at_text(1, "a>><<a", 1, 1, 11)}, ""},
      {"marker after multibyte text", "\xc3\xa9\xe2\x82\xac<<A>>", {at_text(1, "A", 1, 0, 5)}, "1@5-10"},
      {"frames kept wherever they are found", "",
       {at_item(1, 10), at_item(2, 22), at_item(3, 60), at_item(4, 999), at_item(5, 20, R::hyperlink)},
       "1@i10 2@i22 3@i60 5@i20"},
      {"order kept", "<<B>> <<A>>",
       {at_item(1, 999), at_text(2, "A", 1, 0, 5), at_text(3, "B", 1, 0, 5), at_item(4, 41), at_text(5, "C", 1, 0, 5)},
       "2@6-11 3@0-5 4@i41"},
  };
  for (const Case& c : cases) {
    Document doc = with_story_text(c.text);
    doc.data_merge.placeholders = c.list;
    const Document before = doc;
    cmd::datamerge::sync_placeholders(doc);
    EXPECT_EQ(shown(doc.data_merge.placeholders), c.expected) << c.what;
    // Only the list changes; the placeholders it keeps keep their other fields.
    Document rest = doc;
    rest.data_merge.placeholders = before.data_merge.placeholders;
    EXPECT_TRUE(rest.data_merge == before.data_merge && rest.stories == before.stories) << c.what;
    for (const Placeholder& p : doc.data_merge.placeholders) {
      const auto was = std::find_if(c.list.begin(), c.list.end(), [&](const Placeholder& q) { return q.id == p.id; });
      ASSERT_NE(was, c.list.end()) << c.what;
      EXPECT_TRUE(p.field == was->field && p.role == was->role && p.source_id == was->source_id) << c.what;
    }
  }
}

// Random texts over angle brackets and a few letters, random fields, offsets and roles: the hook
// answers as the plain definition does.
TEST(SyncPlaceholders, RandomStatesAgreeWithThePlainDefinition) {
  std::mt19937 rng(3810);
  const char* pieces[] = {"<", ">", "a", "b", "<<", ">>", "\xc3\xa9"};
  const auto random_text = [&](int most) {
    std::string t;
    const int n = static_cast<int>(rng() % (most + 1));
    for (int i = 0; i < n; ++i) t += pieces[rng() % std::size(pieces)];
    return t;
  };
  for (int round = 0; round < 2000; ++round) {
    Document doc = with_story_text(random_text(30));
    const std::size_t size = doc.story(StoryId{1})->text.size();
    const int count = static_cast<int>(rng() % 8);
    for (int k = 0; k < count; ++k) {
      const auto offset = [&] { return rng() % 8 == 0 ? kFar : rng() % (size + 3); };
      const std::uint64_t story = rng() % 6 == 0 ? 2 + rng() % 90 : 1;
      const PlaceholderRole role = static_cast<PlaceholderRole>(rng() % 6 < 3 ? 0 : rng() % 4);
      if (rng() % 5 == 0) {
        doc.data_merge.placeholders.push_back(at_item(k, rng() % 2 ? 10 : 999));
      } else {
        std::uint64_t start = offset(), end = offset();
        if (rng() % 2 && start > end) std::swap(start, end);
        doc.data_merge.placeholders.push_back(at_text(k, random_text(3), story, start, end, role));
      }
    }
    const std::vector<Placeholder> expected = plain_sync(doc);
    cmd::datamerge::sync_placeholders(doc);
    ASSERT_EQ(shown(doc.data_merge.placeholders), shown(expected))
        << "round " << round << " text " << doc.story(StoryId{1})->text;
  }
}

// Through the session: typing in front of a marker moves its placeholder in the same step, undo
// brings the old place back with the old document, a refused command leaves the list as it was.
TEST(SyncPlaceholders, RunsAfterEveryEditOfACommand) {
  Document doc = with_story_text("Hello <<Name>>");
  doc.data_merge.placeholders = {at_text(1, "Name", 1, 6, 14), at_item(2, 41)};
  auto s = session_on(std::move(doc));
  DocState& d = *s->active_doc();
  d.selection.text = TextSel{StoryId{1}, 0, 0, ItemId{10}, std::nullopt};
  const DocPtr before = d.document;
  ASSERT_EQ(run(*s, "text.insert", R"({"text": "Dear "})"), R"({"pos":5})");
  EXPECT_EQ(shown(doc_of(*s).data_merge.placeholders), "1@11-19 2@i41");
  ASSERT_EQ(run(*s, "edit.undo", "{}"), R"({"undone":"Type"})");
  EXPECT_EQ(d.document, before);

  // The frame of placeholder 2 deleted: the placeholder goes with it.
  d.selection = Selection{};
  d.selection.items = {ItemId{41}};
  ASSERT_EQ(run(*s, "edit.clear", "{}"), R"({"deleted":1})");
  EXPECT_EQ(shown(doc_of(*s).data_merge.placeholders), "1@6-14");

  // A refused command runs no hook: typing without a caret.
  const DocPtr kept = d.document;
  EXPECT_EQ(run(*s, "text.insert", R"({"text": "x"})"),
            "command `text.insert` is not available right now: no text insertion point");
  EXPECT_EQ(d.document, kept);
}

// Threading story 1 after story 3 moves its text, and the placeholders in it, to where it now
// begins in story 3; the hook finds the marker there intact.
TEST(SyncPlaceholders, FollowsTextThreadedIntoAnotherStory) {
  Document doc = with_story_text("Hello <<Name>>");
  doc.data_merge.placeholders = {at_text(1, "Name", 1, 6, 14), at_text(2, "Link", 1, 0, 5, PlaceholderRole::hyperlink)};
  auto s = session_on(std::move(doc));
  ASSERT_EQ(run(*s, "text.thread", R"({"from": 30, "to": 10})"),
            R"({"from":30,"overset":false,"pagesAdded":0,"story":3,"to":10})");
  EXPECT_EQ(doc_of(*s).story(StoryId{3})->text, "Rotated\nHello <<Name>>");
  EXPECT_EQ(shown(doc_of(*s).data_merge.placeholders), "1@14-22/s3 2@8-13/s3");
}

// Ten thousand placeholders over a megabyte of text, every one a byte off its marker: each is found
// again, in one pass over the story. Then a megabyte of "<" and ">" against fields made of them.
TEST(SyncPlaceholders, TenThousandMovedMarkersInAMegabyte) {
  std::string text;
  std::vector<Placeholder> list;
  for (std::uint64_t k = 0; k < 10'000; ++k) {
    const std::string field = "f<<" + std::to_string(k) + ">>";
    text += "x<<" + field + ">>";
    list.push_back(at_text(k, field, 1, text.size() - field.size() - 4 - 1, text.size() - 1));
    text += std::string(90, k % 2 ? 'a' : '>');
  }
  ASSERT_GT(text.size(), 1'000'000u);
  Document doc = with_story_text(text);
  doc.data_merge.placeholders = list;
  cmd::datamerge::sync_placeholders(doc);
  ASSERT_EQ(doc.data_merge.placeholders.size(), list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    const auto& was = std::get<TextOrItem::Text>(list[k].anchor.value);
    const auto& now = std::get<TextOrItem::Text>(doc.data_merge.placeholders[k].anchor.value);
    ASSERT_EQ(now.start, was.start + 1) << k;
    ASSERT_EQ(now.end, was.end + 1) << k;
  }

  // Runs of "<" and ">" that hold the markers of short runs many times over, and one long run at the
  // end that holds each longer marker exactly once.
  std::string brackets;
  for (std::size_t i = 0; brackets.size() < (std::size_t{1} << 20); ++i) {
    brackets += std::string(i % 9 + 2, '<') + std::string(i % 4 + 2, '>');
  }
  brackets += std::string(400, '<') + std::string(9, '>');
  const auto field_of = [](std::uint64_t k) { return std::string(k % 300, '<') + ">>" + std::string(k % 5, '>'); };
  Document hostile = with_story_text(brackets);
  for (std::uint64_t k = 0; k < 10'000; ++k) hostile.data_merge.placeholders.push_back(at_text(k, field_of(k), 1, 1, 2));
  Document sample = hostile;
  sample.data_merge.placeholders.clear();
  for (const std::uint64_t k : {0, 2, 3, 7, 9, 299, 1502, 9999}) {
    sample.data_merge.placeholders.push_back(at_text(k, field_of(k), 1, 1, 2));
  }
  const std::vector<Placeholder> expected = plain_sync(sample);
  ASSERT_EQ(expected.size(), 7u);  // with k % 5 from 2 on, once in the long run; below that, many times
  cmd::datamerge::sync_placeholders(hostile);
  for (const Placeholder& p : sample.data_merge.placeholders) {
    const auto kept = [&](const std::vector<Placeholder>& in) {
      const auto it = std::find_if(in.begin(), in.end(), [&](const Placeholder& q) { return q.id == p.id; });
      return it == in.end() ? std::string("dropped") : shown({*it});
    };
    EXPECT_EQ(kept(hostile.data_merge.placeholders), kept(expected)) << p.id;
  }
}

}  // namespace
}  // namespace qv
