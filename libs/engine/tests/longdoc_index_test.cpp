// The index commands run through Session::execute over the program's registry: page references put
// at the insertion point with their exact refusals, their pages resolved from the composition (ranges
// over paragraphs and to the end of a story, overset text without a page), the index written in
// sort order with section heads and page ranges, rewritten in place, undo, and the settings
// surviving a save and a load.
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

using test::js;

// Four single-page spreads (600 × 800, margins 36): story 1 "Apples and pears.\nZebra crossing." in
// frame 10 on page 0; story 2 "One\nTwo\nThree\nFour" threaded from frame 11 on page 1, one line
// high, into frame 12 on page 2; story 3 "Shown\nhidden" in frame 13 on page 3, one line high, so
// its second paragraph is overset. Page 0 is numbered "i", the others from 1.
Document index_document() {
  using compose::test::add_story;
  using compose::test::frame_item;
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  // One list of items for each page. The frames at 50 to 66 are 16 points high, room for a single
  // line, which is what pushes text on to the next frame or makes it overset.
  const std::vector<std::vector<Item>> pages = [] {
    std::vector<std::vector<Item>> p(4);
    p[0].push_back(frame_item(10, 1, {50, 50, 350, 750}));
    p[1].push_back(frame_item(11, 2, {50, 50, 350, 66}));
    p[2].push_back(frame_item(12, 2, {50, 50, 350, 750}));
    p[3].push_back(frame_item(13, 3, {50, 50, 350, 66}));
    return p;
  }();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    Spread s = compose::test::spread_of(1, pages[i], i + 1);
    s.pages[0].margins = Margins{.top = 36, .bottom = 36, .inside = 36, .outside = 36};
    doc.spreads.push_back(share(std::move(s)));
  }
  add_story(doc, compose::test::story_of(1, "Apples and pears.\nZebra crossing.", {10}));
  add_story(doc, compose::test::story_of(2, "One\nTwo\nThree\nFour", {11, 12}));
  add_story(doc, compose::test::story_of(3, "Shown\nhidden", {13}));
  // The second section starts at page index 1 and counts from 1 again, so the indices 0 to 3 have
  // the names "i", "1", "2" and "3". Index and name agree from the second page on.
  doc.sections.push_back(Section{.start = 0, .style = attrs::NumberStyle::lowerRoman});
  doc.sections.push_back(Section{.start = 1, .start_number = 1});
  // Ids for new things are taken from here. The tests rely on it: the first frame made for an
  // index is 1001 and its story 1002.
  doc.next_id = 1000;
  return doc;
}

// The range comes before the sort keys, unlike in IndexRef, because more of the tests need a
// range.
IndexRef ref_of(std::vector<std::string> topics, IndexRange range = {}, std::vector<std::string> sort = {}) {
  return IndexRef{.topics = std::move(topics), .sort = std::move(sort), .range = std::move(range)};
}

// The references the generation tests index, put in from the last position to the first of each
// story so the positions stay those of the text above.
void add_index_refs(Document& doc) {
  // Positions are byte offsets and a marker takes 3 bytes, so going from the back leaves the
  // positions still to be used unchanged. Of two put in at the same position the later one ends up
  // first: "apple pie" is at 0, "Apple" at 3, and "zebra" moves from 18 to 24.
  Story& one = *doc.story_mut(StoryId{1});
  one.insert_index_ref(18, ref_of({"zebra"}));
  one.insert_index_ref(0, ref_of({"Apple"}));
  one.insert_index_ref(0, ref_of({"apple pie"}, {}, {"Aardvark"}));
  Story& two = *doc.story_mut(StoryId{2});
  // The paragraphs of story 2 start at 0, 4, 8 and 14. Four markers go in at 0, so the one for
  // "Two" ends at 4 + 12 = 16.
  two.insert_index_ref(14, ref_of({"#hash"}));
  two.insert_index_ref(8, ref_of({"Fruit"}, IndexRange(IndexRange::See{"Apple"})));
  two.insert_index_ref(8, ref_of({"Apple"}, IndexRange(IndexRange::SeeAlso{"Fruit"})));
  two.insert_index_ref(4, ref_of({"Apple"}));
  two.insert_index_ref(0, ref_of({"Banana"}, IndexRange(IndexRange::NextParagraphs{0})));
  two.insert_index_ref(0, ref_of({"Apple", "Green"}, IndexRange(IndexRange::ToEndOfStory{})));
  two.insert_index_ref(0, ref_of({"Cherry"}, IndexRange(IndexRange::NextParagraphs{1})));
  two.insert_index_ref(0, ref_of({"Date"}, IndexRange(IndexRange::SuppressPageRange{})));
  Story& three = *doc.story_mut(StoryId{3});
  three.insert_index_ref(7, ref_of({"Zebra"}));
  // The first topic level is blank. Listing gives it back as it is, while the generated index
  // drops it and puts "Elder" at the top level.
  three.insert_index_ref(0, ref_of({"  ", "Elder"}));
}

class IndexCommands : public test::CommandTest {
 protected:
  IndexCommands() : CommandTest(index_document()) {}

  std::string text_of(StoryId id) { return std::string(doc().story(id)->text); }

  // Sets the selection in story 1 without checking it: the anchor may lie after the focus, as when
  // text is selected backwards, and both may be past the end. A `cell` puts the insertion point in
  // a footnote or a table cell instead of the story's own text.
  void caret(std::uint64_t anchor, std::uint64_t focus, std::optional<CellAddr> cell = std::nullopt) {
    state().selection = Selection{};
    state().selection.text = TextSel{StoryId{1}, anchor, focus, ItemId{10}, cell};
  }
};

// A `topic` is split at ">", trimmed, and emptied of blank levels; `topics` is taken as written,
// blanks included, and wins if it is a list. Items that aren't strings are dropped from `topics`
// and `sort`. A paragraph count that is negative or a fraction falls back to 1, but 0 is kept.
// Position 90 is past the text of 33 bytes, so that marker goes at its end.
TEST_F(IndexCommands, AddReferencePutsAMarkerWithItsTopicsAndRange) {
  const struct {
    std::uint64_t anchor, focus;
    const char* params;
    std::uint64_t pos;
    IndexRef ref;
  } cases[] = {
      {7, 7, R"({"topic": " > pears > "})", 7, ref_of({"pears"})},
      {0, 0, R"({"topic": "Fruit > Pear", "sort": ["fruit", 3, "pear"]})", 0, ref_of({"Fruit", "Pear"}, {}, {"fruit", "pear"})},
      {0, 0, R"({"topics": [" a ", 1, ""], "topic": "ignored"})", 0, ref_of({" a ", ""})},
      {0, 0, R"({"topics": "x", "topic": "y"})", 0, ref_of({"y"})},
      // The selected text, cleaned, when no topic is given; the marker goes at the range's start.
      {17, 10, "{}", 10, ref_of({"pears."})},
      {17, 10, "[1]", 10, ref_of({"pears."})},
      {0, 0, R"({"topic": "t", "range": "nextParagraphs", "paragraphs": -2})", 0,
       ref_of({"t"}, IndexRange(IndexRange::NextParagraphs{1}))},
      {0, 0, R"({"topic": "t", "range": "nextParagraphs", "paragraphs": 1.5})", 0,
       ref_of({"t"}, IndexRange(IndexRange::NextParagraphs{1}))},
      {0, 0, R"({"topic": "t", "range": "nextParagraphs", "paragraphs": 0})", 0,
       ref_of({"t"}, IndexRange(IndexRange::NextParagraphs{0}))},
      {0, 0, R"({"topic": "t", "range": "seeAlso", "target": "u"})", 0, ref_of({"t"}, IndexRange(IndexRange::SeeAlso{"u"}))},
      {0, 0, R"({"topic": "t", "range": "see"})", 0, ref_of({"t"}, IndexRange(IndexRange::See{""}))},
      {90, 90, R"({"topic": "end"})", 33, ref_of({"end"})},
  };
  for (const auto& c : cases) {
    // Bytes 10 to 17 of the text are " pears.", which is why the cases without a topic expect
    // "pears." once the space is trimmed.
    caret(c.anchor, c.focus);
    const DocPtr before = state().document;
    EXPECT_EQ(run("index.addReference", c.params), R"({"pos":)" + std::to_string(c.pos) + "}") << c.params;
    const Story& story = *doc().story(StoryId{1});
    ASSERT_EQ(story.index_refs.size(), 1u) << c.params;
    EXPECT_EQ(*story.index_refs[0], c.ref) << c.params;
    // The marker is U+E00D, three bytes in UTF-8, so three bytes are compared.
    EXPECT_EQ(std::string(story.text).substr(c.pos, 3), "\uE00D") << c.params;
    // Both ends of the selection move by the marker's length, keeping their direction: 17 and 10
    // become 20 and 13. The shift is applied to the offsets as they were given, so 90 becomes 93
    // although the marker went in at 33.
    EXPECT_EQ(state().selection.text->anchor, c.anchor + 3) << c.params;
    EXPECT_EQ(state().selection.text->focus, c.focus + 3) << c.params;
    EXPECT_EQ(state().history.undo.back().label, "New Page Reference…");
    // The undo also clears the way for the next case, which expects its reference to be the only
    // one in the story.
    ASSERT_TRUE(session_.execute("edit.undo", js("{}")));
    EXPECT_EQ(state().document, before) << c.params;
  }
}

// An explicit empty list is refused even with text selected: the selection stands in when no topic
// is given, not when a bad one is. The names of ranges are case-sensitive, so "CurrentPage" is
// unknown.
TEST_F(IndexCommands, AddReferenceRefusesWithExactMessages) {
  const struct {
    std::uint64_t anchor, focus;
    const char* params;
    const char* message;
  } cases[] = {
      {0, 0, "{}", "invalid parameters for `index.addReference`: give `topic` or select the text to index"},
      {0, 0, R"({"topic": ">"})", "invalid parameters for `index.addReference`: 1 to 4 topic levels"},
      {3, 9, R"({"topics": []})", "invalid parameters for `index.addReference`: 1 to 4 topic levels"},
      {0, 0, R"({"topics": ["a", "b", "c", "d", "e"]})", "invalid parameters for `index.addReference`: 1 to 4 topic levels"},
      {0, 0, R"({"topic": "t", "range": "CurrentPage"})", "invalid parameters for `index.addReference`: unknown range `CurrentPage`"},
  };
  for (const auto& c : cases) {
    caret(c.anchor, c.focus);
    EXPECT_EQ(refused("index.addReference", c.params), c.message) << c.params;
  }
  // The insertion point is in a footnote, where markers aren't allowed, so the command is
  // unavailable whatever its parameters are.
  caret(0, 0, CellAddr::footnote(1));
  EXPECT_EQ(refused("index.addReference", R"({"topic": "t"})"),
            "command `index.addReference` is not available right now: index markers go in story text");
  state().selection = Selection{};
  EXPECT_EQ(refused("index.addReference", R"({"topic": "t"})"),
            "command `index.addReference` is not available right now: no text insertion point");
  // Called directly, the function isn't covered by the session's check of availability, so it has
  // to notice the missing insertion point itself and gives a message of its own.
  EXPECT_EQ(cmd::index::add_reference(session_, js(R"({"topic": "t"})")).error().message(),
            "invalid parameters for `index.addReference`: no insertion point");
}

// Rows go by story and then by position, where the positions count the markers already put in. The
// last reference sits in overset text and so has a position but no page.
TEST_F(IndexCommands, ListGivesEveryReferenceWithThePageItWasLaidOutOn) {
  test::change_document(session_, add_index_refs);
  const std::string listed = run("index.list");
  EXPECT_EQ(listed,
            R"([{"page":"i","pos":0,"range":{"type":"currentPage"},"story":1,"topics":["apple pie"]},)"
            R"({"page":"i","pos":3,"range":{"type":"currentPage"},"story":1,"topics":["Apple"]},)"
            R"({"page":"i","pos":24,"range":{"type":"currentPage"},"story":1,"topics":["zebra"]},)"
            R"({"page":"1","pos":0,"range":{"type":"suppressPageRange"},"story":2,"topics":["Date"]},)"
            R"({"page":"1","pos":3,"range":{"type":"nextParagraphs","value":1},"story":2,"topics":["Cherry"]},)"
            R"({"page":"1","pos":6,"range":{"type":"toEndOfStory"},"story":2,"topics":["Apple","Green"]},)"
            R"({"page":"1","pos":9,"range":{"type":"nextParagraphs","value":0},"story":2,"topics":["Banana"]},)"
            R"({"page":"2","pos":16,"range":{"type":"currentPage"},"story":2,"topics":["Apple"]},)"
            R"({"page":"2","pos":23,"range":{"type":"seeAlso","value":"Fruit"},"story":2,"topics":["Apple"]},)"
            R"({"page":"2","pos":26,"range":{"type":"see","value":"Apple"},"story":2,"topics":["Fruit"]},)"
            R"({"page":"2","pos":35,"range":{"type":"currentPage"},"story":2,"topics":["#hash"]},)"
            R"({"page":"3","pos":0,"range":{"type":"currentPage"},"story":3,"topics":["  ","Elder"]},)"
            R"({"page":null,"pos":10,"range":{"type":"currentPage"},"story":3,"topics":["Zebra"]}])");
  // The page spans behind them.
  const std::vector<cmd::index::ResolveRow> rows = cmd::index::resolve(*session_.cache, doc(), std::nullopt);
  // Three references in story 1, eight in story 2 and two in story 3. The spans below are page
  // indices from 0, not page names. "One" is alone in the frame on page 1 and the next paragraph
  // falls on page 2, so a range one paragraph further covers {1, 2}, while a range within its own
  // paragraph stays at {1, 1}.
  ASSERT_EQ(rows.size(), 13u);
  using Span = std::optional<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(rows[4].resolved.pages, (Span{{1, 2}})) << "one paragraph further";
  EXPECT_EQ(rows[5].resolved.pages, (Span{{1, 2}})) << "to the end of the story";
  EXPECT_EQ(rows[6].resolved.pages, (Span{{1, 1}})) << "its own paragraph";
  EXPECT_EQ(rows[12].resolved.pages, Span{}) << "overset";
  // Listing and resolving read the document and leave no undo step; the references put in by
  // change_document don't count as one either.
  EXPECT_EQ(state().history.undo.size(), 0u);
}

TEST_F(IndexCommands, GenerateWritesTheIndexInSortOrderWithSectionsAndRanges) {
  test::change_document(session_, add_index_refs);
  const DocPtr before = state().document;
  // Pages are counted from 1 here, so 4 is the spread with index 3. The 11 entries are topic
  // lines: the title and the eight section heads aren't counted.
  EXPECT_EQ(run("index.generate", R"({"page": 4})"), R"({"entries":11,"story":1002})");
  // "apple pie" comes before "Apple" because its sort key is "Aardvark". "Date" has its page
  // suppressed and "Zebra" is overset, so both stand without one. "Zebra" and "zebra" remain two
  // entries, as topics that differ in case aren't merged.
  EXPECT_EQ(text_of(StoryId{1002}),
            "Index\nSymbols\n#hash  2\nA\napple pie  i\nApple  i, 2. See also Fruit\nGreen  1\u20132\nB\nBanana  1\n"
            "C\nCherry  1\u20132\nD\nDate\nE\nElder  3\nF\nFruit. See Apple\nZ\nZebra\nzebra  i");
  std::vector<std::string> styles;
  for (const ParaFormat& p : doc().story(StoryId{1002})->paras) styles.push_back(p.style);
  EXPECT_EQ(styles, (std::vector<std::string>{"Index Title", "Index Section Head", "Index Level 1", "Index Section Head",
                                              "Index Level 1", "Index Level 1", "Index Level 2", "Index Section Head",
                                              "Index Level 1", "Index Section Head", "Index Level 1",
                                              "Index Section Head", "Index Level 1", "Index Section Head",
                                              "Index Level 1", "Index Section Head", "Index Level 1",
                                              "Index Section Head", "Index Level 1", "Index Level 1"}));
  EXPECT_EQ(doc().find(ItemId{1001})->spread, SpreadRef::doc(3));
  // No rectangle was given, so the frame fills the margin box: a page of 600 × 800 less 36 on each
  // side.
  EXPECT_EQ(doc().item(ItemId{1001})->bounds(), (Rect{36, 36, 564, 764}));
  EXPECT_EQ(state().selection.items, std::vector<ItemId>{ItemId{1001}});
  const styles::Styles& st = doc().styles_or_default();
  // The style for level 4 is made although the index doesn't go that deep. Its negative first-line
  // indent makes wrapped lines hang.
  ASSERT_NE(st.para("Index Level 4"), nullptr);
  EXPECT_EQ(st.para("Index Level 4")->para->left_indent, 48.0);
  EXPECT_EQ(st.para("Index Level 4")->para->first_line_indent, -12.0);
  EXPECT_EQ(st.para("Index Section Head")->chars->size, 11.0);
  ASSERT_TRUE(doc().index);
  EXPECT_EQ(doc().index->story, StoryId{1002});
  EXPECT_EQ(state().history.undo.back().label, "Generate Index…");
  ASSERT_TRUE(session_.execute("edit.undo", js("{}")));
  EXPECT_EQ(state().document, before);

  // Without section heads and with run-in entries, under a title of its own.
  EXPECT_EQ(run("index.generate", R"({"sectionHeadings": false, "runIn": true, "title": "Topics\nA-Z", "rect": [1, 2, 3]})"),
            R"({"entries":10,"story":1002})");
  EXPECT_EQ(text_of(StoryId{1002}),
            "Topics A-Z\n#hash  2\napple pie  i\nApple  i, 2. See also Fruit; Green  1\u20132\nBanana  1\nCherry  1\u20132\n"
            "Date\nElder  3\nFruit. See Apple\nZebra\nzebra  i");
  EXPECT_EQ(doc().find(ItemId{1001})->spread, SpreadRef::doc(0));
}

TEST_F(IndexCommands, UpdateRewritesTheStoryInPlaceAndKeepsTheSettings) {
  EXPECT_EQ(refused("index.update"), "command `index.update` is not available right now: the document has no index");
  EXPECT_EQ(cmd::index::update(session_, js("{}")).error().message(), "invalid parameters for `index.update`: no index");
  // An index without entries or title is still made, as an empty story, so there is something for
  // index.update to fill later.
  EXPECT_EQ(run("index.generate", R"({"title": "", "sectionHeadings": false})"), R"({"entries":0,"story":1002})");
  EXPECT_EQ(text_of(StoryId{1002}), "");
  // A user's change to an index style stays.
  test::change_document(session_, [](Document& d) {
    d.styles_mut().para_mut("Index Level 2")->para.edit().left_indent = 5.0;
    d.story_mut(StoryId{1})->insert_index_ref(0, ref_of({"Apple", "Red"}));
  });
  // The selection is cleared so the check below can show that an update, unlike making a new
  // index, doesn't select the frame.
  state().selection = Selection{};
  // "Apple" has no reference of its own here. It is written without a page as the parent of "Red"
  // and counts as an entry.
  EXPECT_EQ(run("index.update"), R"({"entries":2,"story":1002})");
  EXPECT_EQ(text_of(StoryId{1002}), "Apple\nRed  i");
  EXPECT_EQ(doc().styles_or_default().para("Index Level 2")->para->left_indent, 5.0);
  EXPECT_TRUE(state().selection.items.empty());
  // With a live index, "page" and "rect" are ignored and no frame is added; "title": 5 keeps the title.
  const std::size_t items = doc().spreads[0]->items.size();
  // Page 999 would be refused if a new frame had to be made. The section heads stay off although
  // the parameter isn't given, because settings left out keep their stored values.
  EXPECT_EQ(run("index.generate", R"({"page": 999, "rect": [0, 0, 10, 10], "title": 5})"), R"({"entries":2,"story":1002})");
  EXPECT_EQ(doc().spreads[0]->items.size(), items);
  EXPECT_EQ(text_of(StoryId{1002}), "Apple\nRed  i");
  EXPECT_EQ(doc().index->title, "");
  EXPECT_EQ(doc().index->section_headings, false);
}

TEST_F(IndexCommands, ANewFrameNeedsItsPage) {
  EXPECT_EQ(refused("index.generate", R"({"page": 999})"), "invalid parameters for `index.generate`: no page 999");
  // Page 0 isn't refused like 999 but taken as the first page.
  EXPECT_EQ(run("index.generate", R"({"page": 0})"), R"({"entries":0,"story":1002})");
  EXPECT_EQ(doc().find(ItemId{1001})->spread, SpreadRef::doc(0));
  // A rectangle without a size, or turned inside out, gives the margin box.
  for (const char* rect : {"[10, 10, 10, 50]", "[10, 50, 90, 20]"}) {
    // The index from the round before must go first. With one in place the command would rewrite
    // it and ignore both the page and the rectangle.
    session_.execute("edit.undo", js("{}"));
    EXPECT_EQ(run("index.generate", std::string(R"({"page": 2, "rect": )") + rect + "}"), R"({"entries":0,"story":1002})")
        << rect;
    EXPECT_EQ(doc().item(ItemId{1001})->bounds(), (Rect{36, 36, 564, 764})) << rect;
  }
}

TEST_F(IndexCommands, SettingsAndTheStorySurviveASaveAndALoad) {
  test::change_document(session_, add_index_refs);
  ASSERT_EQ(run("index.generate", R"({"title": "Register", "runIn": true})"), R"({"entries":10,"story":1002})");
  const auto bytes = format::save(doc());
  ASSERT_TRUE(bytes);
  auto loaded = format::load(*bytes);
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_TRUE(loaded->index);
  EXPECT_EQ(*loaded->index, *doc().index);
  ASSERT_EQ(loaded->story(StoryId{2})->index_refs.size(), doc().story(StoryId{2})->index_refs.size());
  // The references are compared by value and in order, since the loaded story has objects of its
  // own. This must happen before `loaded` is moved into the session below.
  for (std::size_t i = 0; i < loaded->story(StoryId{2})->index_refs.size(); ++i)
    EXPECT_EQ(*loaded->story(StoryId{2})->index_refs[i], *doc().story(StoryId{2})->index_refs[i]) << i;
  // Read while the first document is still active; after add_document, text_of reads from the
  // loaded one.
  const std::string written = text_of(StoryId{1002});
  session_.add_document(DocState(std::move(*loaded), std::nullopt));
  // The update names no settings, so the same text can come out only if the title and run-in were
  // loaded with the document.
  EXPECT_EQ(run("index.update"), R"({"entries":10,"story":1002})");
  EXPECT_EQ(text_of(StoryId{1002}), written);
}

// Equal pages are written once and in rising order: 4, 1, 4 gives "2, 5". A page inside a range
// disappears into it: 2 within 1 to 3 gives "2–4". A page just before a range isn't joined to it:
// 0 beside 1 to 3 stays "1, 2–4".
TEST(IndexBuild, PagesAreSortedJoinedAndRangesSwallowTheirPages) {
  const auto name = [](std::size_t p) { return std::to_string(p + 1); };
  // The references share the topic "T", so their spans have to come together in a single line.
  const auto refs = [](std::vector<std::pair<std::size_t, std::size_t>> spans) {
    std::vector<cmd::index::Resolved> out;
    for (const auto& s : spans) out.push_back(cmd::index::Resolved{.pages = s, .topics = {"T"}, .sort = {}, .range = {}});
    return out;
  };
  const struct {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const char* text;
  } cases[] = {
      {{{4, 4}, {1, 1}, {4, 4}}, "T  2, 5"},
      {{{2, 2}, {1, 3}, {5, 5}}, "T  2\u20134, 6"},
      {{{1, 3}, {1, 3}, {0, 0}}, "T  1, 2\u20134"},
  };
  IndexSpec spec;
  // Without a title and section heads the result is the topic's line alone, which the check on the
  // size relies on.
  spec.title.clear();
  spec.section_headings = false;
  for (const auto& c : cases) {
    const std::vector<cmd::index::Line> lines = cmd::index::build(spec, refs(c.spans), name);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.text);
  }
}

}  // namespace
}  // namespace qv
