// The table of contents commands run through Session::execute over the program's registry: the
// entry lists read from parameters with their exact refusals, headings collected in page order with
// the names their sections give the pages, the TOC story written and rewritten in place, the styles
// it adds only where they are missing, undo, and the settings surviving a save and a load.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_write.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "engine/longdoc/commands.hpp"
#include "engine/session.hpp"
#include "command_fixture.hpp"
#include "engine_fixture.hpp"
#include "format/container.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using compose::test::add_story;
using compose::test::frame_item;
using compose::test::spread_of;
using test::js;

// Three single-page spreads (600 × 800, margins 36) and a spread of two facing pages. Page 0 holds
// story 1 ("Preface" in Heading 1, then body text) in frame 10; page 1 story 2 ("Chapter One" H1,
// body, "Early days" H2) in frame 11; page 2 story 3 in frame 12, whose "Aside" (H2) stands at the
// same height as "Chapter Two" (H1) of story 4 in frame 13 to its left. The sections number page 0
// in lower-case roman and the rest from 1 with the prefix "A-".
Document toc_document() {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  const auto spread = [](std::uint64_t id, std::vector<Item> items, std::size_t pages = 1) {
    Spread s = spread_of(pages, std::move(items), id);
    for (Page& p : s.pages) p.margins = Margins{.top = 36, .bottom = 36, .inside = 36, .outside = 36};
    return share(std::move(s));
  };
  doc.spreads.push_back(spread(1, {frame_item(10, 1, {50, 50, 350, 750})}));
  doc.spreads.push_back(spread(2, {frame_item(11, 2, {50, 50, 350, 750})}));
  doc.spreads.push_back(spread(3, {frame_item(12, 3, {320, 100, 560, 700}), frame_item(13, 4, {40, 100, 300, 700})}));
  doc.spreads.push_back(spread(4, {}, 2));
  const auto story = [&](std::uint64_t id, std::vector<std::pair<const char*, const char*>> paras, std::uint64_t frame) {
    std::string text;
    for (std::size_t i = 0; i < paras.size(); ++i) text += (i ? "\n" : "") + std::string(paras[i].second);
    Story s = Story::with_text(StoryId{id}, text, ParaFormat{});
    for (std::size_t i = 0; i < paras.size(); ++i) s.paras[i].style = paras[i].first;
    s.frames.edit().push_back(ItemId{frame});
    add_story(doc, std::move(s));
  };
  story(1, {{"Heading 1", "Preface"}, {"[Basic Paragraph]", "Some words."}}, 10);
  story(2, {{"Heading 1", "Chapter\tOne"}, {"[Basic Paragraph]", "Body."}, {"Heading 2", " Early days "}}, 11);
  story(3, {{"Heading 2", "Aside"}}, 12);
  story(4, {{"Heading 1", "Chapter Two"}}, 13);
  styles::Styles& st = doc.styles_mut();
  for (const char* name : {"Heading 1", "Heading 2", "Own Entry"}) {
    styles::ParagraphStyle s;
    s.name = name;
    st.paragraph.push_back(s);
  }
  doc.sections.push_back(Section{.start = 0, .style = attrs::NumberStyle::lowerRoman});
  doc.sections.push_back(Section{.start = 1, .start_number = 1, .prefix = "A-", .include_prefix = true});
  doc.next_id = 1000;
  return doc;
}

class TocCommands : public test::CommandTest {
 protected:
  TocCommands() : CommandTest(toc_document()) {}

  std::string text_of(StoryId id) { return std::string(doc().story(id)->text); }
  std::vector<std::string> styles_of(StoryId id) {
    std::vector<std::string> out;
    for (const ParaFormat& p : doc().story(id)->paras) out.push_back(p.style);
    return out;
  }
};

std::string long_name(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "\u00e9";  // two bytes, one character
  return s;
}

TEST_F(TocCommands, EntryListsAreReadCheckedAndNormalised) {
  const std::string name256 = long_name(256), name257 = long_name(257);
  const std::string sep64(64, '-'), sep65(65, '-');
  std::string sixty_five = "[";
  for (int i = 0; i < 65; ++i) sixty_five += std::string(i ? "," : "") + "5";
  sixty_five += "]";
  const struct {
    std::string params;
    std::string expect;  // the entries as JSON, or the message
  } cases[] = {
      {R"({"styles": ["A", 7, "B"]})", R"([{"style":"A","level":1},{"style":"B","level":3}])"},
      {R"({"styles": ["a","b","c","d","e","f","g","h","i","j","k","l"]})", "levels 1 2 3 4 5 6 7 8 9 9 9 9"},
      {R"({"entries": [{"style": "A", "level": 2, "entryStyle": "", "separator": "\t"}], "styles": ["B"]})",
       R"([{"style":"A","level":2}])"},
      {R"({"entries": [{"style": "A", "separator": "x\ny\r\u2029z"}]})", R"([{"style":"A","level":1,"separator":"x y  z"}])"},
      {R"({"entries": [{"style": "A", "pageNumber": "before", "other": 1}]})",
       R"([{"style":"A","level":1,"pageNumber":"before"}])"},
      {R"({"entries": [{"style": ")" + name256 + R"(", "separator": ")" + sep64 + R"("}]})", "ok"},
      {R"({"entries": null, "styles": ["A"]})", "reader"},
      {R"({"entries": )" + sixty_five + "}", "invalid parameters for `toc.generate`: at most 64 entries"},
      {R"({"styles": )" + sixty_five + "}", "invalid parameters for `toc.generate`: at most 64 styles"},
      {R"({})", "invalid parameters for `toc.generate`: give `entries` or `styles`"},
      {R"({"styles": "A"})", "invalid parameters for `toc.generate`: give `entries` or `styles`"},
      {R"({"entries": [{"level": 2}]})", "reader"},
      {R"({"entries": [{"style": "A", "level": 0}]})", "invalid parameters for `toc.generate`: level 0 of `A` is not 1–9"},
      {R"({"entries": [{"style": "A", "level": 10}]})", "invalid parameters for `toc.generate`: level 10 of `A` is not 1–9"},
      {R"({"entries": [{"style": ")" + name257 + R"("}]})",
       "invalid parameters for `toc.generate`: style names are at most 256 characters"},
      {R"({"entries": [{"style": "A", "entryStyle": ")" + name257 + R"("}]})",
       "invalid parameters for `toc.generate`: style names are at most 256 characters"},
      {R"({"entries": [{"style": "A", "separator": ")" + sep65 + R"("}]})",
       "invalid parameters for `toc.generate`: the separator is at most 64 characters"},
  };
  for (const auto& c : cases) {
    auto read = cmd::toc::entries_param(js(c.params));
    std::string got;
    if (!read) {
      got = read.error().message();
      // The reader's own text, whatever its words: a refusal for toc.generate that is not one of ours.
      if (c.expect == "reader" && got.starts_with("invalid parameters for `toc.generate`: ") &&
          got.find("give `entries`") == std::string::npos)
        got = "reader";
    } else if (c.expect == "ok") {
      got = "ok";
    } else if (c.expect.starts_with("levels")) {
      got = "levels";
      for (const TocEntry& e : *read) got += " " + std::to_string(e.level);
    } else {
      got = "[";
      for (const TocEntry& e : *read) {
        got += std::string(got.size() > 1 ? "," : "") + R"({"style":")" + e.style + R"(","level":)" + std::to_string(e.level);
        if (e.entry_style) got += R"(,"entryStyle":")" + *e.entry_style + "\"";
        if (e.page_number == TocPageNumber::before) got += R"(,"pageNumber":"before")";
        if (e.separator) got += R"(,"separator":")" + *e.separator + "\"";
        got += "}";
      }
      got += "]";
    }
    EXPECT_EQ(got, c.expect) << c.params;
  }
}

TEST_F(TocCommands, EntriesListHeadingsInPageOrderWithSectionPageNames) {
  const struct {
    const char* params;
    const char* expect;
  } cases[] = {
      // Page 2: "Chapter Two" (story 4) stands left of "Aside" (story 3) on the same line top.
      {R"({"styles": ["Heading 1", "Heading 2"]})",
       R"([{"level":1,"page":"i","text":"Preface"},{"level":1,"page":"A-1","text":"Chapter One"},)"
       R"({"level":2,"page":"A-1","text":"Early days"},{"level":1,"page":"A-2","text":"Chapter Two"},)"
       R"({"level":2,"page":"A-2","text":"Aside"}])"},
      // Two entries of one style: the first collects it.
      {R"({"entries": [{"style": "Heading 2", "level": 4}, {"style": "Heading 2", "level": 2}]})",
       R"([{"level":4,"page":"A-1","text":"Early days"},{"level":4,"page":"A-2","text":"Aside"}])"},
      {R"({"styles": ["No Such Style"]})", "[]"},
      {R"({"styles": []})", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(run("toc.entries", c.params), c.expect) << c.params;
  EXPECT_EQ(state().history.undo.size(), 0u);
}

TEST_F(TocCommands, ParagraphsThatAreNotLaidOutOnADocumentPageAreLeftOut) {
  test::change_document(session_, [](Document& d) {
    // A heading of white space alone; one in a frame on a parent spread; one in a story with no frame.
    d.story_mut(StoryId{1})->insert(0, " \t\n");
    d.story_mut(StoryId{1})->paras[0].style = "Heading 1";
    d.parents.push_back(share(spread_of(1, {frame_item(60, 6, {50, 50, 350, 750})}, 9)));
    Story parent = Story::with_text(StoryId{6}, "On the parent", ParaFormat{});
    parent.paras[0].style = "Heading 1";
    parent.frames.edit().push_back(ItemId{60});
    add_story(d, std::move(parent));
    Story loose = Story::with_text(StoryId{7}, "Nowhere", ParaFormat{});
    loose.paras[0].style = "Heading 1";
    add_story(d, std::move(loose));
  });
  EXPECT_EQ(run("toc.entries", R"({"styles": ["Heading 1"]})"),
            R"([{"level":1,"page":"i","text":"Preface"},{"level":1,"page":"A-1","text":"Chapter One"},)"
            R"({"level":1,"page":"A-2","text":"Chapter Two"}])");
}

TEST_F(TocCommands, GenerateWritesTheStoryOnANewFrameAndAddsOnlyMissingStyles) {
  test::change_document(session_, [](Document& d) {
    styles::ParagraphStyle own;
    own.name = "TOC Level 1";
    own.para.edit().left_indent = 99.0;
    d.styles_mut().paragraph.push_back(own);
  });
  const DocPtr before = state().document;
  EXPECT_EQ(run("toc.generate", R"({"entries": [{"style": "Heading 1"}, {"style": "Heading 2", "level": 3,
              "pageNumber": "before", "separator": ". "}], "page": 2})"),
            R"({"entries":5,"story":1002})");
  EXPECT_EQ(text_of(StoryId{1002}),
            "Contents\nPreface\ti\nChapter One\tA-1\nA-1. Early days\nChapter Two\tA-2\nA-2. Aside");
  EXPECT_EQ(styles_of(StoryId{1002}), (std::vector<std::string>{"TOC Title", "TOC Level 1", "TOC Level 1",
                                                                "TOC Level 3", "TOC Level 1", "TOC Level 3"}));
  // The frame fills page 2's margin box, on the first layer, and is selected alone.
  const Item* frame = doc().item(ItemId{1001});
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->bounds(), (Rect{36, 36, 564, 764}));
  EXPECT_EQ(doc().find(ItemId{1001})->spread, SpreadRef::doc(1));
  EXPECT_EQ(state().selection.items, std::vector<ItemId>{ItemId{1001}});
  // The user's level-1 style stays; the others come in order, the tab at the frame's text width.
  const styles::Styles& st = doc().styles_or_default();
  EXPECT_EQ(st.para("TOC Level 1")->para->left_indent, 99.0);
  std::vector<std::string> added;
  for (std::size_t i = st.paragraph.size() - 3; i < st.paragraph.size(); ++i) added.push_back(st.paragraph[i].name);
  EXPECT_EQ(added, (std::vector<std::string>{"TOC Title", "TOC Level 2", "TOC Level 3"}));
  const styles::ParagraphStyle& level3 = *st.para("TOC Level 3");
  EXPECT_EQ(level3.based_on, std::optional<std::string>("[Basic Paragraph]"));
  EXPECT_EQ(level3.para->left_indent, 24.0);
  EXPECT_EQ(level3.para->space_before, 0.0);
  ASSERT_TRUE(level3.para->tabs);
  EXPECT_EQ(*level3.para->tabs, (std::vector<attrs::TabStop>{{528, attrs::TabAlign::right, ". ", ""}}));
  EXPECT_EQ(st.para("TOC Title")->chars->size, 16.0);
  ASSERT_TRUE(doc().toc);
  EXPECT_EQ(doc().toc->story, StoryId{1002});
  EXPECT_TRUE(doc().toc->page_numbers);
  EXPECT_EQ(state().history.undo.back().label, "Table of Contents…");
  ASSERT_TRUE(session_.execute("edit.undo", js("{}")));
  EXPECT_EQ(state().document, before);
}

TEST_F(TocCommands, GenerateOptionsShapeTheText) {
  const struct {
    const char* params;
    const char* text;
  } cases[] = {
      {R"({"styles": ["Heading 2"], "title": ""})", "Early days\tA-1\nAside\tA-2"},
      {R"({"styles": ["Heading 2"], "title": 5, "pageNumbers": false})", "Contents\nEarly days\nAside"},
      {R"({"entries": [{"style": "Heading 2", "pageNumber": "none"}], "title": "Table\nof"})", "Table of\nEarly days\nAside"},
      // Marker characters in a title would make objects of the generated text: they are left out.
      {R"({"styles": ["Heading 2"], "title": "A\ue00aB\ue100"})", "AB\nEarly days\tA-1\nAside\tA-2"},
  };
  for (const auto& c : cases) {
    const std::string r = run("toc.generate", c.params);
    ASSERT_TRUE(doc().toc) << c.params << " " << r;
    EXPECT_EQ(text_of(doc().toc->story), c.text) << c.params;
    session_.execute("edit.undo", js("{}"));
  }
  // A heading with nothing after it and an empty title: an empty story.
  EXPECT_EQ(run("toc.generate", R"({"styles": ["Own Entry"], "title": ""})"), R"({"entries":0,"story":1002})");
  EXPECT_EQ(text_of(StoryId{1002}), "");
}

TEST_F(TocCommands, GenerateRefusesWithExactMessagesAndChangesNothing) {
  const std::string title1025(1025, 't');
  const struct {
    std::string params;
    const char* message;
  } cases[] = {
      {R"({"styles": []})", "invalid parameters for `toc.generate`: no entries"},
      {R"({"styles": ["Heading 1"], "title": ")" + title1025 + "\"}",
       "invalid parameters for `toc.generate`: the title is at most 1024 characters"},
      {R"({"styles": ["Heading 1"], "titleStyle": ")" + long_name(257) + "\"}",
       "invalid parameters for `toc.generate`: style names are at most 256 characters"},
      {R"({"styles": ["Heading 1"], "rect": [10, 10, 10, 50]})",
       "invalid parameters for `toc.generate`: `rect` must be finite with a positive size"},
      {R"({"styles": ["Heading 1"], "page": 6})", "invalid parameters for `toc.generate`: no page 6"},
      {R"({"styles": ["Heading 1", "Missing"]})", "invalid parameters for `toc.generate`: no paragraph style `Missing`"},
      {R"({"entries": [{"style": "Heading 1", "entryStyle": "Gone"}]})",
       "invalid parameters for `toc.generate`: no paragraph style `Gone`"},
      // Checked after the TOC styles were offered, which go with the rest of the change.
      {R"({"styles": ["Heading 1"], "titleStyle": "Gone"})", "invalid parameters for `toc.generate`: no paragraph style `Gone`"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("toc.generate", c.params), c.message) << c.params;
  EXPECT_EQ(refused("toc.update"), "command `toc.update` is not available right now: the document has no table of contents");
}

TEST_F(TocCommands, PlacementOfANewFrame) {
  const struct {
    const char* params;
    SpreadRef spread;
    Rect bounds;
  } cases[] = {
      {R"({"styles": ["Heading 1"], "page": 0})", SpreadRef::doc(0), {36, 36, 564, 764}},
      {R"({"styles": ["Heading 1"], "page": 1, "rect": [1, 2, 3]})", SpreadRef::doc(0), {36, 36, 564, 764}},
      {R"({"styles": ["Heading 1"], "page": 5, "rect": [700, 10, 900, 300]})", SpreadRef::doc(3), {700, 10, 900, 300}},
  };
  for (const auto& c : cases) {
    const std::string r = run("toc.generate", c.params);
    ASSERT_EQ(r, R"({"entries":3,"story":1002})") << c.params;
    EXPECT_EQ(doc().find(ItemId{1001})->spread, c.spread) << c.params;
    EXPECT_EQ(doc().item(ItemId{1001})->bounds(), c.bounds) << c.params;
    session_.execute("edit.undo", js("{}"));
  }
}

TEST_F(TocCommands, UpdateAndRegenerateRewriteTheSameStory) {
  ASSERT_EQ(run("toc.generate", R"({"styles": ["Heading 1"]})"), R"({"entries":3,"story":1002})");
  // Frame 11 moves to page 2, below "Chapter Two"; the TOC is rewritten from the new composition.
  test::change_document(session_, [](Document& d) {
    Spread* from = d.spread_mut(SpreadRef::doc(1));
    Item moved = *from->items.front();
    from->items.clear();
    moved.xf = Affine::translate(0, 700);
    d.spread_mut(SpreadRef::doc(2))->items.push_back(share(std::move(moved)));
    d.story_mut(StoryId{1})->replace(0, 7, "Foreword");
  });
  state().selection = Selection{};
  const std::size_t spreads_items = doc().spreads[0]->items.size();
  EXPECT_EQ(run("toc.update"), R"({"entries":3,"story":1002})");
  EXPECT_EQ(text_of(StoryId{1002}), "Contents\nForeword\ti\nChapter Two\tA-2\nChapter One\tA-2");
  EXPECT_EQ(doc().spreads[0]->items.size(), spreads_items);
  EXPECT_EQ(state().history.undo.back().label, "Update Table of Contents");
  // Generating again with replace rewrites it in place and leaves the selection alone.
  EXPECT_EQ(run("toc.generate", R"({"styles": ["Heading 2"], "title": "In Brief"})"), R"({"entries":2,"story":1002})");
  EXPECT_EQ(text_of(StoryId{1002}), "In Brief\nAside\tA-2\nEarly days\tA-2");
  EXPECT_TRUE(state().selection.items.empty());
  // The TOC story's own paragraphs are never collected, even of a collected style.
  EXPECT_EQ(run("toc.entries", R"({"styles": ["TOC Level 1"]})"), "[]");
  // With replace false a new frame takes the settings; the old story stays as ordinary text.
  EXPECT_EQ(run("toc.generate", R"({"styles": ["Heading 2"], "replace": false})"), R"({"entries":2,"story":1004})");
  EXPECT_EQ(doc().toc->story, StoryId{1004});
  EXPECT_EQ(text_of(StoryId{1002}), "In Brief\nAside\tA-2\nEarly days\tA-2");
}

TEST_F(TocCommands, ACaretInTheRewrittenStoryStaysInItsText) {
  ASSERT_EQ(run("toc.generate", R"({"styles": ["Heading 1"]})"), R"({"entries":3,"story":1002})");
  const std::uint64_t end = text_of(StoryId{1002}).size();
  state().selection = Selection{};
  state().selection.text = TextSel{StoryId{1002}, end, end - 4, ItemId{1001}, std::nullopt};
  test::change_document(session_, [](Document& d) { d.story_mut(StoryId{4})->replace(0, 11, "X"); });
  EXPECT_EQ(run("toc.update"), R"({"entries":3,"story":1002})");
  const std::uint64_t shorter = text_of(StoryId{1002}).size();
  ASSERT_LT(shorter, end - 4);
  EXPECT_EQ(state().selection.text, (TextSel{StoryId{1002}, shorter, shorter, ItemId{1001}, std::nullopt}));
}

TEST_F(TocCommands, SettingsAndTheStorySurviveASaveAndALoad) {
  ASSERT_EQ(run("toc.generate", R"({"entries": [{"style": "Heading 1", "entryStyle": "Own Entry", "separator": ""},
              {"style": "Heading 2", "level": 2, "pageNumber": "none"}], "titleStyle": "Heading 2", "pageNumbers": true})"),
            R"({"entries":5,"story":1002})");
  const auto bytes = format::save(doc());
  ASSERT_TRUE(bytes);
  auto loaded = format::load(*bytes);
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_TRUE(loaded->toc);
  EXPECT_EQ(*loaded->toc, *doc().toc);
  EXPECT_EQ(std::string(loaded->story(StoryId{1002})->text), text_of(StoryId{1002}));
  // Opened again, the TOC can be updated: the stored settings are whole.
  session_.add_document(DocState(std::move(*loaded), std::nullopt));
  EXPECT_EQ(run("toc.update"), R"({"entries":5,"story":1002})");
  EXPECT_EQ(text_of(StoryId{1002}), "Contents\nPrefacei\nChapter OneA-1\nEarly days\nChapter TwoA-2\nAside");
}

TEST_F(TocCommands, WithoutADocument) {
  Session empty;
  EXPECT_EQ(cmd::toc::entries(empty, js(R"({"styles": ["A"]})")).error().message(), "no active document");
  EXPECT_EQ(cmd::toc::entries(empty, js("{}")).error().message(),
            "invalid parameters for `toc.generate`: give `entries` or `styles`");
  EXPECT_EQ(cmd::toc::update(empty, js("{}")).error().message(), "no active document");
  EXPECT_EQ(empty.execute("toc.generate", js(R"({"styles": ["A"]})")).error().message(),
            "command `toc.generate` is not available right now: no document open");
}

}  // namespace
}  // namespace qv
