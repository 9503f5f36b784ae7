#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"
#include "doc/tables/table.hpp"
#include "item_fixtures.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using testing::kAnchor;
using testing::u8;


TextVariable variable(VarKind kind, std::string before = "", std::string after = "") {
  TextVariable v;
  v.name = "v";
  v.kind = std::move(kind);
  v.before = std::move(before);
  v.after = std::move(after);
  return v;
}

// `pages` one-page spreads.
Document with_pages(std::size_t pages) {
  Document d;
  for (std::size_t p = 0; p < pages; ++p) d.spreads.push_back(share(testing::spread_with(1, {}, p + 1)));
  return d;
}

TEST(Variables, EveryKind) {
  Document d = with_pages(10);
  d.title = "Report";
  d.settings.chapter_number = 0;
  d.created = 1234567890;  // 2009-02-13 23:31:30 UTC
  d.modified = 0;
  Section roman;
  roman.start = 0;
  roman.style = attrs::NumberStyle::lowerRoman;
  Section main;
  main.start = 6;
  // A section starting past the last page ends the document's last section at the last page, not at
  // a page the document does not have.
  Section beyond;
  beyond.start = 20;
  d.sections = {roman, main, beyond};
  d.text_variables = {
      variable(VarKind::Custom{"text"}, "[", "]"),
      variable(VarKind::LastPageNumber{false}, "<", ">"),
      variable(VarKind::LastPageNumber{true}),
      variable(VarKind::ChapterNumber{}),
      variable(VarKind::FileName{false}),
      variable(VarKind::FileName{true}),
      variable(VarKind::CreationDate{"MM/dd/yy"}),
      variable(VarKind::ModificationDate{"MMMM d, yyyy h:mm aa"}),
      variable(VarKind::RunningHeader{"[Basic Paragraph]", Use::firstOnPage, false}),
      variable(VarKind::OutputDate{"'year' yyyy"}),
  };
  EXPECT_EQ(d.variable_value(0, std::nullopt), "[text]");
  EXPECT_EQ(d.variable_value(1, std::nullopt), "<" + d.page_name(9) + ">");
  // The section holding page 4 (index 3) ends with index 5; the one holding index 7 with the last.
  EXPECT_EQ(d.variable_value(2, 3), d.page_name(5));
  EXPECT_EQ(d.variable_value(2, 3), "vi");
  EXPECT_EQ(d.variable_value(2, 7), d.page_name(9));
  EXPECT_EQ(d.variable_value(2, std::nullopt), d.page_name(5));
  EXPECT_EQ(d.variable_value(3, std::nullopt), "1");
  EXPECT_EQ(d.variable_value(4, std::nullopt), "Report");
  EXPECT_EQ(d.variable_value(5, std::nullopt), "Report.quorvel");
  EXPECT_EQ(d.variable_value(6, std::nullopt), "02/13/09");
  EXPECT_EQ(d.variable_value(7, std::nullopt), "February 13, 2009 11:31 PM");
  EXPECT_EQ(d.variable_value(8, std::nullopt), std::nullopt);
  const std::optional<std::string> output = d.variable_value(9, std::nullopt);
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->starts_with("year ")) << *output;
  EXPECT_EQ(d.variable_value(10, std::nullopt), std::nullopt);
  EXPECT_EQ(VarKind::debug_name(d.text_variables[1].kind.kind()), "LastPageNumber");
  EXPECT_EQ(debug_name(Use::lastOnPage), "LastOnPage");

  d.modified = 951782400;  // 2000-02-29
  EXPECT_EQ(d.variable_value(7, std::nullopt), "February 29, 2000 12:00 AM");
  d.settings.chapter_number = 7;
  EXPECT_EQ(d.variable_value(3, std::nullopt), "7");

  // Without pages the last page number is empty, before and after included.
  Document none;
  none.text_variables = {variable(VarKind::LastPageNumber{false}, "<", ">")};
  EXPECT_EQ(none.variable_value(0, std::nullopt), "");
}

// Story `id` with the given text, every paragraph in style "[Basic Paragraph]".
Shared<Story> text_story(std::uint64_t id, const std::string& text) {
  return share(Story::with_text(StoryId{id}, text, ParaFormat{}));
}

TEST(Anchors, FoundByIdAndByFullScan) {
  Document d;
  Story a = *text_story(2, "one " + kAnchor + "two");
  a.anchors.edit()[0] = share(TextAnchor{(std::uint64_t{2} << 24) + 1, "own"});
  Story b = *text_story(3, kAnchor + "x" + kAnchor);
  b.anchors.edit()[0] = share(TextAnchor{99, "elsewhere"});  // carries no story id
  b.anchors.edit()[1] = share(TextAnchor{(std::uint64_t{2} << 24) + 5, "moved"});
  d.stories.insert_or_assign(StoryId{2}, share(std::move(a)));
  d.stories.insert_or_assign(StoryId{3}, share(std::move(b)));

  EXPECT_EQ(d.find_anchor((std::uint64_t{2} << 24) + 1), (std::pair(StoryId{2}, std::size_t{4})));
  EXPECT_EQ(d.find_anchor(99), (std::pair(StoryId{3}, std::size_t{0})));
  EXPECT_EQ(d.find_anchor((std::uint64_t{2} << 24) + 5), (std::pair(StoryId{3}, std::size_t{4})));
  EXPECT_EQ(d.find_anchor(0), std::nullopt);
  EXPECT_EQ(d.find_anchor(12345), std::nullopt);
}

// Anchors put into notes and cells, each given the largest nested anchor of the document, all differ.
TEST(Anchors, NestedStoriesShareOneBlockWithoutRepeats) {
  Document d;
  Story s = *text_story(4, "a note here, another there");
  s.insert_note(1, "first", ParaFormat{});
  s.insert_note(6, "second", ParaFormat{});
  Table t = Table::new_(7, 1, 1, 0, 0, 100);
  t.cells[0].text = Story::with_text(StoryId{}, "cell", ParaFormat{});
  s.insert_table(s.text.get().size(), std::move(t));
  s.insert_anchor(0, "own");
  d.stories.insert_or_assign(StoryId{4}, share(std::move(s)));
  EXPECT_EQ(d.largest_nested_anchor(), 0u);

  std::vector<std::uint64_t> ids;
  const auto add_to = [&](Story& nested) {
    ids.push_back(nested.insert_anchor(0, "in", d.largest_nested_anchor()));
    EXPECT_EQ(d.largest_nested_anchor(), ids.back());
  };
  Story& story = make_mut(*d.stories.get(StoryId{4}));
  add_to(make_mut(story.notes.edit()[0]).text);
  add_to(make_mut(story.notes.edit()[1]).text);
  add_to(make_mut(story.notes.edit()[1]).text);
  add_to(make_mut(story.tables.edit().begin()->second).cells[0].text.mut());
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(d.largest_anchor_outside(StoryId{}), (std::uint64_t{4} << 24) + 1) << "the story's own block";
}

TEST(Xref, ValuesOfTheTargetParagraph) {
  Document d;
  d.title = "Book";
  d.settings.chapter_number = 0;
  styles::Styles set;
  styles::ParagraphStyle numbered;
  numbered.name = "Numbered";
  numbered.para.edit().list_type = attrs::ListType::numbers;
  numbered.para.edit().number_expression = "^#.^t";
  set.paragraph.push_back(numbered);
  d.styles = share(std::move(set));

  // Three numbered paragraphs, an empty numbered one, then a fourth; a body paragraph; one more.
  Story s = *text_story(4, "one\ntwo\nthree\n\n" + kAnchor + "four\tfive\nbody\n" + kAnchor + "after");
  for (std::size_t i : {0, 1, 2, 3, 4, 6}) s.paras[i].style = "Numbered";
  s.anchors.edit()[0] = share(TextAnchor{10, "fourth"});
  s.anchors.edit()[1] = share(TextAnchor{11, "after body"});
  d.stories.insert_or_assign(StoryId{4}, share(std::move(s)));

  const std::optional<xref::XrefValues> v = d.xref_values(10);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->paragraph_number, "4.");
  EXPECT_EQ(v->paragraph_text, "four five");
  EXPECT_EQ(v->page_number, "");
  EXPECT_EQ(v->anchor_name, "fourth");
  EXPECT_EQ(v->chapter_number, "0");
  EXPECT_EQ(v->file_name, "Book");

  const std::optional<xref::XrefValues> after = d.xref_values(11);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->paragraph_number, "1.");
  EXPECT_EQ(after->paragraph_text, "after");
  EXPECT_EQ(d.xref_values(12), std::nullopt);
}

// The values of many anchors asked for at once are those asked for one by one, in seeded random
// documents: anchors in several stories, ids two records share (in one story or two), records past
// the markers, missing records, ids whose own story does not hold them, unknown ids and 0, and
// numbered paragraphs, with the anchor markers anywhere in a paragraph and a story short of a
// paragraph format; and, asked for without the paragraphs, the same values but their texts and numbers.
TEST(Xref, ValuesOfManyAnchorsAreThoseOfEach) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    Document d;
    d.title = "Book";
    styles::Styles set;
    styles::ParagraphStyle numbered;
    numbered.name = "Numbered";
    numbered.para.edit().list_type = attrs::ListType::numbers;
    set.paragraph.push_back(numbered);
    d.styles = share(std::move(set));
    std::vector<std::uint64_t> asked{0, 999};
    for (std::uint64_t id = 1; id <= 3; ++id) {
      std::string text;
      const std::size_t paragraphs = 1 + below(6);
      for (std::size_t p = 0; p < paragraphs; ++p) {
        if (p) text += "\n";
        for (std::size_t w = below(4); w-- > 0;) text += below(3) == 0 ? kAnchor : std::string("word ");
      }
      Story s = *text_story(id, text);
      for (ParaFormat& f : s.paras)
        if (below(2) == 0) f.style = "Numbered";
      // A story short of its last paragraph's format (as a damaged file holds): no value there.
      if (below(6) == 0) s.paras.pop_back();
      std::vector<Shared<TextAnchor>>& anchors = s.anchors.edit();
      for (std::size_t k = 0; k < anchors.size(); ++k) {
        // Ids of this story's block, of another's, or one shared with other records.
        const std::uint64_t mine = (id << 24) + 1 + k;
        const std::uint64_t other = ((1 + below(3)) << 24) + 1 + below(3);
        const std::uint64_t id_of = below(4) == 0 ? other : below(5) == 0 ? 7 : mine;
        anchors[k] = below(8) == 0 ? nullptr : share(TextAnchor{id_of, "n" + std::to_string(below(5))});
        asked.push_back(id_of);
      }
      if (below(3) == 0) {
        anchors.push_back(share(TextAnchor{(id << 24) + 50, "past"}));
        asked.push_back((id << 24) + 50);
      }
      d.stories.insert_or_assign(StoryId{id}, share(std::move(s)));
    }
    std::shuffle(asked.begin(), asked.end(), rng);
    const std::vector<std::optional<xref::XrefValues>> all = d.xref_values_of(asked);
    ASSERT_EQ(all.size(), asked.size()) << "seed " << seed;
    const std::vector<std::optional<xref::XrefValues>> without = d.xref_values_of(asked, false);
    ASSERT_EQ(without.size(), asked.size()) << "seed " << seed;
    for (std::size_t i = 0; i < asked.size(); ++i) {
      std::optional<xref::XrefValues> each = d.xref_values(asked[i]);
      EXPECT_EQ(all[i], each) << "seed " << seed << ", anchor " << asked[i];
      // Without the paragraphs: the same values but their texts and numbers.
      if (each) {
        each->paragraph_text.clear();
        each->paragraph_number.clear();
      }
      EXPECT_EQ(without[i], each) << "seed " << seed << ", anchor " << asked[i] << " without paragraphs";
    }
  }
}

// The paragraph number a cross-reference quotes is the list label composition sets: named lists
// continued from earlier stories, startAt, and an unnamed list that bullets do not end.
TEST(Xref, ParagraphNumberIsTheLabelsNumber) {
  enum Kind { body, number, bullet };
  struct P {
    P(Kind k, std::string l = "", std::optional<std::uint32_t> s = std::nullopt)
        : kind(k), list(std::move(l)), start_at(s) {}
    Kind kind;
    std::string list;
    std::optional<std::uint32_t> start_at;
  };
  struct Case {
    const char* name;
    std::vector<P> earlier;  // a story on page 1, before the target's story in reading order
    std::vector<P> target;   // the anchor sits in the last paragraph
    bool continued;
    std::string want;
  };
  const Case cases[] = {
      {"continued across stories", {{number, "steps"}, {number, "steps"}}, {{number, "steps"}}, true, "3."},
      {"not continued", {{number, "steps"}, {number, "steps"}}, {{number, "steps"}}, false, "1."},
      {"named list goes on past a body paragraph", {}, {{number, "steps"}, {body}, {number, "steps"}}, true, "2."},
      {"other lists do not count", {}, {{number, "other"}, {number, "steps"}}, true, "1."},
      {"startAt", {}, {{number, "", 7}, {number}}, true, "8."},
      {"bullets do not end the unnamed list", {}, {{number}, {bullet}, {number}}, true, "2."},
      {"a body paragraph ends it", {}, {{number}, {body}, {number}}, true, "1."},
  };
  for (const Case& c : cases) {
    Document d = with_pages(2);
    d.settings.lists = {NumberedList{"steps", c.continued}, NumberedList{"other", true}};
    const auto make = [&](std::uint64_t id, const std::vector<P>& paras, std::size_t page) {
      std::string text;
      for (std::size_t i = 0; i < paras.size(); ++i) text += (i ? "\n" : "") + std::string(i + 1 == paras.size() && id == 2 ? kAnchor : "") + "item";
      Story s = *text_story(id, text);
      for (std::size_t i = 0; i < paras.size(); ++i) {
        auto& e = s.paras[i].para.edit();
        e.list_type = paras[i].kind == number ? attrs::ListType::numbers
                      : paras[i].kind == bullet ? attrs::ListType::bullets
                                                : attrs::ListType::none;
        e.list_name = paras[i].list;
        e.number_expression = "^#.";
        if (paras[i].start_at) e.start_at = *paras[i].start_at;
      }
      if (id == 2) s.anchors.edit()[0] = share(TextAnchor{(std::uint64_t{2} << 24) + 1, "target"});
      make_mut(d.spreads[page]).items.push_back(share(testing::text_frame(100 + id, id, {50, 50, 300, 300})));
      s.frames.edit().push_back(ItemId{100 + id});
      d.stories.insert_or_assign(StoryId{id}, share(std::move(s)));
    };
    make(1, c.earlier, 0);
    make(2, c.target, 1);
    const std::optional<xref::XrefValues> v = d.xref_values((std::uint64_t{2} << 24) + 1);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(v->paragraph_number, c.want) << c.name;
    EXPECT_EQ(d.list_number(StoryId{2}, c.target.size() - 1), static_cast<std::uint32_t>(std::stoul(c.want))) << c.name;
  }
}

TEST(Xref, ParagraphAnchors) {
  Document d;
  const std::string fifty(50, 'z');
  d.stories.insert_or_assign(StoryId{5}, text_story(5, "first\n" + kAnchor + "held\n\t" + fifty + "\xE2\x80\xA8"));
  Story& s = make_mut(*d.stories.get(StoryId{5}));
  s.anchors.edit()[0] = share(TextAnchor{77, "held"});

  // A paragraph that begins with an anchor gives it and changes nothing.
  const Shared<Story> before = *d.stories.get(StoryId{5});
  EXPECT_EQ(d.paragraph_anchor(StoryId{5}, 9), 77u);
  EXPECT_EQ(d.stories.get(StoryId{5})->get(), before.get());

  // Otherwise a new anchor named after the cleaned text, 40 characters at most.
  const std::optional<std::uint64_t> made = d.paragraph_anchor(StoryId{5}, 20);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, (std::uint64_t{5} << 24) + 1);
  const Story& after = **d.stories.get(StoryId{5});
  EXPECT_EQ(after.text, "first\n" + kAnchor + "held\n" + kAnchor + "\t" + fifty + "\xE2\x80\xA8");
  EXPECT_EQ(after.anchors[1]->id, *made);
  EXPECT_EQ(after.anchors[1]->name, std::string(40, 'z'));
  EXPECT_EQ(d.find_anchor(*made), (std::pair(StoryId{5}, std::size_t{14})));
  // Asked again, the paragraph now gives the same anchor.
  EXPECT_EQ(d.paragraph_anchor(StoryId{5}, 20), made);

  const std::optional<std::uint64_t> first = d.paragraph_anchor(StoryId{5}, 2);
  ASSERT_TRUE(first);
  EXPECT_EQ((**d.stories.get(StoryId{5})).anchors[0]->name, "first");
  EXPECT_EQ(d.paragraph_anchor(StoryId{9}, 0), std::nullopt);
  EXPECT_EQ((**d.stories.get(StoryId{5})).check(), (std::expected<void, std::string>{}));
}

}  // namespace
}  // namespace qv
