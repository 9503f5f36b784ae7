// The page, spread and parent spread commands through the session over the program's registry:
// argument reading, the model's page edits behind them, the shape of their results and refusals that
// change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "engine/layout/commands.hpp"
#include "format/container.hpp"
#include "geom/shapes.hpp"
#include "creation_fixture.hpp"
#include "random_run.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

// A new document of `pages` pages (facing or not, parent "A" on every page) with a 100 × 100 square
// on each page, item 5000 + page index, on the document's layer.
Document layout_document(std::size_t pages, bool facing) {
  // Builds the pages through the model's own constructor, so parent "A" and the page order come
  // from there, then adds the squares spread by spread. The running index crosses spread borders:
  // in a facing document of four pages the square on the second page of spread 1 gets id 5002,
  // matching document page 2.
  NewDocument settings;
  settings.pages = pages;
  settings.facing_pages = facing;
  Document doc = Document::new_(settings);
  std::size_t index = 0;
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    Spread& spread = *doc.spread_mut(SpreadRef::doc(s));
    for (const Page& page : spread.pages) {
      // Items lie in spread coordinates, so the page's own x is added. Without it the squares of a
      // two-page spread would share one place.
      Item square(ItemId{5000 + index}, doc.layers.front().id, Shape::rectangle,
                  shapes::rectangle({page.x + 100, 100, page.x + 200, 200}));
      spread.items.push_back(share(std::move(square)));
      ++index;
    }
  }
  // Ids handed out later start at 6000 or above, clear of the squares. That holds for up to 1,000
  // pages, since the squares count up from 5000.
  doc.next_id = std::max<std::uint64_t>(doc.next_id, 6000);
  return doc;
}

// Page ids in document order. Comparing two such lists shows additions, removals and reordering at
// once, because a page keeps its id when it moves.
std::vector<PageId> page_ids(const Document& doc) {
  std::vector<PageId> out;
  for (const Shared<Spread>& s : doc.spreads) {
    for (const Page& p : s->pages) out.push_back(p.id);
  }
  return out;
}

// Walks the spreads, taking each one's page count off the index until it falls inside one. With
// spreads [0] [1 2] [3], index 2 becomes 1 after the first spread and picks the second page of the
// next. The reference points into the document, so it must not be kept past a command that
// replaces that document.
const Page& page_n(const Document& doc, std::size_t index) {
  for (const Shared<Spread>& s : doc.spreads) {
    if (index < s->pages.size()) return s->pages[index];
    index -= s->pages.size();
  }
  // A static page gives the reference something that outlives the call. The caller goes on with a
  // default page after the failure is recorded, and the index in the message is what is left after
  // the subtractions.
  static const Page none;
  ADD_FAILURE() << "no page " << index;
  return none;
}

// The document page index each item of the document spreads lies on, by id.
std::map<std::uint64_t, std::size_t> item_pages(const Document& doc) {
  // Items that page_of_item places on no page are left out, so a lookup with at() throws for them
  // instead of giving a wrong page.
  std::map<std::uint64_t, std::size_t> out;
  for (const Shared<Spread>& s : doc.spreads) {
    for (const Shared<Item>& it : s->items) {
      if (const auto p = doc.page_of_item(it->id)) out[it->id.value] = *p;
    }
  }
  return out;
}

// A refusal leaves the document object, the selection and the history as they were.
::testing::AssertionResult refused_unchanged(Session& s, std::string_view name, std::string_view params,
                                              std::string_view message) {
  // The document is compared by pointer, not by content, so a command that swapped in an equal
  // copy would count as a change. Holding the old pointer also keeps that object alive, so its
  // address cannot be reused by a new one.
  const DocState& d = *s.active_doc();
  const DocPtr before = d.document;
  const Selection selection = d.selection;
  const std::size_t steps = d.history.undo.size();
  const std::string got = run(s, name, params);
  // The message must match in full. A command that succeeds gives its result text here and so
  // fails the comparison as well.
  if (got != message) return ::testing::AssertionFailure() << params << " gave " << got;
  if (d.document != before || d.selection != selection || d.history.undo.size() != steps) {
    return ::testing::AssertionFailure() << params << " changed the document";
  }
  return ::testing::AssertionSuccess();
}

// ---- Parent references and parent spreads ----

TEST(LayoutParents, ParentReferences) {
  Document doc = layout_document(1, false);
  doc.add_parent("B", "Body", 1, 12, {});
  // Two parents now share the prefix "A". The bare prefix must find the first of them, while
  // "A-Twin" must reach the third parent by its full name.
  doc.add_parent("A", "Twin", 1, 12, {});
  const SpreadId a = doc.parents[0]->id;
  const SpreadId b = doc.parents[1]->id;
  using K = cmd::layout::ParentRef::Kind;
  struct Case {
    const char* json;  // null for an absent key
    K kind;
    SpreadId id;
  };
  // Three outcomes are kept apart. Text that names a parent gives it; null or text that matches
  // nothing means no parent; a value of another kind, or an absent key, counts as not given.
  // Matching is exact, so a lower case letter or a trailing space finds nothing.
  const Case cases[] = {
      {"\"A\"", K::parent, a},        {"\"A-Parent\"", K::parent, a}, {"\"B-Body\"", K::parent, b},
      {"\"A-Twin\"", K::parent, doc.parents[2]->id},
      {"\"a\"", K::none, {}},         {"\"A-parent\"", K::none, {}},  {"\"A \"", K::none, {}},
      {"\"C\"", K::none, {}},         {"\"\"", K::none, {}},          {"null", K::none, {}},
      {"\"[None]\"", K::none, {}},    {"1", K::not_given, {}},        {"[\"A\"]", K::not_given, {}},
      {nullptr, K::not_given, {}},
  };
  for (const Case& c : cases) {
    // The value is a local of the loop body because parent_ref takes a pointer to it, with a null
    // pointer standing for the absent key.
    const json::Value v = c.json ? test::js(c.json) : json::Value();
    const cmd::layout::ParentRef ref = cmd::layout::parent_ref(doc.parents.get(), c.json ? &v : nullptr);
    EXPECT_EQ(ref.kind, c.kind) << (c.json ? c.json : "absent");
    if (c.kind == K::parent) {
      EXPECT_EQ(ref.id, c.id) << c.json;
    }
  }
  // With an empty parent list even a prefix that worked above resolves to no parent, and not to
  // "not given".
  const json::Value none = test::js("\"A\"");
  EXPECT_EQ(cmd::layout::parent_ref({}, &none).kind, K::none) << "no parent spreads";
}

TEST(LayoutParents, ApplyParent) {
  auto s = session_on(layout_document(10, true));
  const SpreadId a = doc_of(*s).parents[0]->id;
  // Without a "parent" key the command clears the parent of the pages listed. The text "3", the
  // negative number and 1.0 are skipped rather than refused, so page 1 and page 3 keep theirs.
  ASSERT_EQ(run(*s, "layout.pages.applyParent", R"({"pages": [0, 2, "3", -4, 1.0]})"), "null");
  EXPECT_EQ(page_n(doc_of(*s), 0).parent, std::nullopt);
  EXPECT_EQ(page_n(doc_of(*s), 1).parent, a);
  EXPECT_EQ(page_n(doc_of(*s), 2).parent, std::nullopt);
  EXPECT_EQ(page_n(doc_of(*s), 3).parent, a);
  // Page 1 exists and comes first in the list, yet it keeps its parent: one missing page refuses
  // the whole list.
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.applyParent", R"({"pages": [1, 99], "parent": null})",
                                "no such page 99"));
  EXPECT_EQ(page_n(doc_of(*s), 1).parent, a);
  ASSERT_EQ(run(*s, "layout.pages.applyParent", R"({"pages": [0], "parent": "A-Parent"})"), "null");
  EXPECT_EQ(page_n(doc_of(*s), 0).parent, a);
  // An empty list is accepted. The label check below holds whether or not that call adds a step of
  // its own, since the last step that changed pages carries the same label.
  const DocPtr before = s->active_doc()->document;
  ASSERT_EQ(run(*s, "layout.pages.applyParent", R"({"pages": []})"), "null");
  EXPECT_EQ(page_ids(doc_of(*s)), page_ids(*before));
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Apply Parent to Pages…");
}

TEST(LayoutParents, NewParent) {
  struct Case {
    const char* name;
    std::size_t parents;  // parent spreads besides "A"
    bool facing;
    const char* params;
    std::string prefix;
    std::string parent_name;
  };
  // A name of the wrong kind falls back to "Parent", while an empty string is taken as given. The
  // same goes for the prefix, where only its absence leads to a generated one.
  const Case cases[] = {
      {"next letter", 0, true, "{}", "B", "Parent"},
      {"all 26 letters taken", 25, false, R"({"name": 5})", "P27", "Parent"},
      {"an empty prefix as given", 0, false, R"({"prefix": "", "name": ""})", "", ""},
      {"a prefix in use is not checked", 0, false, R"({"prefix": "A", "name": "Again"})", "A", "Again"},
  };
  for (const Case& c : cases) {
    Document doc = layout_document(3, c.facing);
    // For 25 extra parents this runs from "B" to "Z", which with "A" uses up the alphabet and
    // makes P27 the expected prefix.
    for (std::size_t k = 0; k < c.parents; ++k) doc.add_parent(std::string(1, static_cast<char>('B' + k)), "P", 1, 12, {});
    // The new parent is expected to take margins and columns from the document's first page, so
    // that page gets values unlike the other pages' defaults.
    Page& first = doc.spread_mut(SpreadRef::doc(0))->pages.front();
    first.margins = {10, 20, 30, 40};
    first.columns.count = 3;
    first.columns.gutter = 7;
    auto s = session_on(std::move(doc));
    const std::uint64_t next = doc_of(*s).next_id;
    const std::string got = run(*s, "layout.parents.new", c.params);
    const Spread& made = *doc_of(*s).parents.back();
    EXPECT_EQ(got, R"({"id":)" + std::to_string(made.id.value) + R"(,"prefix":")" + c.prefix + "\"}") << c.name;
    // The id must lie above the counter read before the command, so it cannot repeat one already
    // in the document.
    EXPECT_GT(made.id.value, next) << c.name;
    EXPECT_EQ(made.parent->prefix, c.prefix) << c.name;
    EXPECT_EQ(made.parent->name, c.parent_name) << c.name;
    // A facing document gets a parent of two pages, a single-sided one a parent of one page. The
    // size is asserted before the loop so that an empty spread cannot pass it unchecked.
    ASSERT_EQ(made.pages.size(), c.facing ? 2u : 1u) << c.name;
    for (const Page& p : made.pages) {
      EXPECT_EQ(p.margins, (Margins{10, 20, 30, 40})) << c.name;
      EXPECT_EQ(p.columns.count, 3u) << c.name;
      EXPECT_EQ(p.columns.gutter, 7) << c.name;
    }
    EXPECT_EQ(page_n(doc_of(*s), 1).parent, doc_of(*s).parents[0]->id) << c.name << ": no page takes it";
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.name;
  }
}

TEST(LayoutParents, EditParentsShowsParentSpreadsOutsideTheHistory) {
  auto s = session_on(layout_document(2, false));
  DocState& d = *s->active_doc();
  // Something has to be selected first, or the check that switching to parent spreads clears the
  // selection would prove nothing.
  d.selection.items = {ItemId{5000}};
  const std::uint64_t revision = d.revision;
  ASSERT_EQ(run(*s, "layout.parents.edit", R"({"on": true})"), "null");
  EXPECT_TRUE(d.show_parents);
  EXPECT_TRUE(d.selection.empty());
  ASSERT_EQ(run(*s, "layout.parents.edit", R"({"on": "off"})"), "null");
  EXPECT_FALSE(d.show_parents);
  ASSERT_EQ(run(*s, "layout.parents.edit", "{}"), "null");
  ASSERT_EQ(run(*s, "layout.parents.edit", "{}"), "null");
  EXPECT_FALSE(d.show_parents) << "twice toggles back";
  // Each of the four calls raises the revision by one, although the history stays empty and the
  // document is not marked dirty. What is shown is view state, not an edit that undo could take
  // back.
  EXPECT_EQ(d.revision, revision + 4);
  EXPECT_TRUE(d.history.undo.empty());
  EXPECT_FALSE(d.dirty());
}

// ---- Inserting, deleting and moving pages ----

TEST(LayoutPages, InsertPages) {
  struct Case {
    const char* params;
    std::size_t added;
    std::size_t at;  // index of the first new page
    bool has_parent;
  };
  // Without a usable "after" the pages go behind the last one, index 5 here; negative, fractional
  // and too large values all end up there. A parent name that matches nothing gives pages without
  // a parent, while a value of the wrong kind is ignored and the default parent stays.
  const Case cases[] = {
      {"{}", 1, 5, true},
      {R"({"count": 0})", 1, 5, true},
      {R"({"count": 9994})", 9994, 5, true},  // up to the document's limit
      {R"({"count": 18446744073709551616})", 1, 5, true},  // 2^64 is no integer count: the default
      {R"({"count": 3, "after": 0})", 3, 1, true},
      {R"({"after": 99})", 1, 5, true},
      {R"({"after": -1})", 1, 5, true},
      {R"({"after": 2.0})", 1, 5, true},
      {R"({"after": 1, "parent": "Z"})", 1, 2, false},
      {R"({"parent": null})", 1, 5, false},
      {R"({"parent": "[None]"})", 1, 5, false},
      {R"({"parent": 5})", 1, 5, true},
      {R"({"parent": "A-Parent"})", 1, 5, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh document of five pages, so the expected totals do not depend
    // on the cases before it.
    auto s = session_on(layout_document(5, false));
    const std::vector<PageId> before = page_ids(doc_of(*s));
    EXPECT_EQ(run(*s, "layout.pages.insert", c.params),
              R"({"pages":)" + std::to_string(c.added) + R"(,"total":)" + std::to_string(5 + c.added) + "}")
        << c.params;
    const std::vector<PageId> after = page_ids(doc_of(*s));
    ASSERT_EQ(after.size(), 5 + c.added) << c.params;
    std::vector<PageId> kept = after;
    // Cuts the new block out of the new order; what remains must be the old pages in their old
    // order. For three pages after page 0 the range is 1 up to but not including 4. The size
    // assertion above keeps these iterators within the list.
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(c.at), kept.begin() + static_cast<std::ptrdiff_t>(c.at + c.added));
    EXPECT_EQ(kept, before) << c.params;
    EXPECT_EQ(page_n(doc_of(*s), c.at).parent.has_value(), c.has_parent) << c.params;
    EXPECT_EQ(s->active_doc()->history.undo.back().label, "Insert Pages…");
  }
}

// Every command that adds pages refuses past the document's 9,999 and changes nothing; a count one
// command clamps is answered as inserted.
TEST(LayoutPages, ADocumentHoldsAtMostTheLimit) {
  auto s = session_on(layout_document(5, false));
  const char* const kLimit = "a document holds at most 9,999 pages";
  // Asked for more than one insertion makes, the count is cut to 9,999, which is still too many here.
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.insert", R"({"count": 20000})", kLimit));
  // Five pages and 9,995 more make 10,000, one past the limit. This count is below the cap for one
  // insertion, so it is the total that refuses it.
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.insert", R"({"count": 9995})", kLimit));
  // This fills the document to 9,998, so that the next insertion fails by total size with a small
  // count and a single page still fits afterwards.
  ASSERT_EQ(run(*s, "layout.pages.insert", R"({"count": 9993})"), R"({"pages":9993,"total":9998})");
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.insert", R"({"count": 5})", kLimit));
  // The table is set up here but run after the next insertion, when the document is exactly full
  // and even a single page is too many.
  const struct {
    const char* name;
    const char* params;
  } refused[] = {
      {"layout.pages.insert", "{}"},
      {"layout.pages.insert", R"({"count": 9999})"},
      {"layout.pages.duplicateSpread", R"({"spread": 0})"},
      {"layout.pages.duplicateSpread", R"({"spread": 3, "atEnd": true})"},
      {"layout.createAlternate", R"({"name": "Tall", "width": 400, "height": 800})"},
  };
  // Reaching exactly 9,999 must succeed, which shows that the limit itself is allowed and that the
  // refusals below begin at the page after it.
  ASSERT_EQ(run(*s, "layout.pages.insert", "{}"), R"({"pages":1,"total":9999})");
  for (const auto& c : refused) EXPECT_TRUE(refused_unchanged(*s, c.name, c.params, kLimit)) << c.name;
  // A setup asking for more keeps the 9,999 the document has.
  EXPECT_NE(run(*s, "layout.documentSetup", R"({"pages": 20000})").find("\"pages\":9999"), std::string::npos);
  EXPECT_TRUE(doc_of(*s).check());
}

TEST(LayoutPages, DeletePagesAndTheSelection) {
  auto s = session_on(layout_document(4, false));
  // Entries are counted as listed, repeats included: four zeros reach the page count of four and
  // are refused, though they name one page.
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.delete", R"({"pages": [0, 0, 0, 0]})",
                                "a document needs at least one page"));
  const std::vector<PageId> ids = page_ids(doc_of(*s));
  DocState& d = *s->active_doc();
  // A text frame on page 0 whose story has no other frame.
  {
    // The session's document is const, so the text frame goes into a copy that then replaces it.
    // This bypasses the history, which is fine because no undo follows.
    Document doc = doc_of(*s);
    auto made = doc.add_text_frame(SpreadRef::doc(0), {10, 300, 200, 400}, doc.layers.front().id, "text", ParaFormat{});
    ASSERT_TRUE(made);
    d.document = std::make_shared<const Document>(std::move(doc));
    // The pair returned by add_text_frame holds the frame first and its story second, while the
    // text selection wants the story first and the frame after the range.
    d.selection.text = TextSel{made->second, 0, 2, made->first, std::nullopt};
  }
  // The selection spans pages 0, 2 and 3, with the key item on page 0 and the page index on the
  // last page. One deletion of page 0 thus has something to drop, something to keep and something
  // to renumber.
  d.selection.items = {ItemId{5000}, ItemId{5002}, ItemId{5003}};
  d.selection.key = ItemId{5000};
  d.selection.page = 3;
  // Index 7 does not exist and "1" is text, so both are passed over, and naming page 0 twice
  // removes it once. The page behind it must survive.
  ASSERT_EQ(run(*s, "layout.pages.delete", R"({"pages": [0, 7, "1", 0]})"), "null");
  EXPECT_EQ(page_ids(doc_of(*s)), (std::vector<PageId>{ids[1], ids[2], ids[3]}));
  EXPECT_EQ(d.selection.items, (std::vector<ItemId>{ItemId{5002}, ItemId{5003}}));
  EXPECT_FALSE(d.selection.text) << "its story lost its only frame";
  EXPECT_FALSE(d.selection.key);
  EXPECT_EQ(d.selection.page, 2u) << "the Page tool's page follows its page";
  // The selected page is index 2 by now, the former page 3, so this deletes precisely the page the
  // selection points to.
  ASSERT_EQ(run(*s, "layout.pages.delete", R"({"pages": [2]})"), "null");
  EXPECT_FALSE(d.selection.page) << "a selected page that went is no longer selected";
  // An empty list and a missing list are both accepted and remove nothing. The count of two below
  // comes from the two deletions above.
  ASSERT_EQ(run(*s, "layout.pages.delete", R"({"pages": []})"), "null");
  ASSERT_EQ(run(*s, "layout.pages.delete", "{}"), "null");
  EXPECT_EQ(page_ids(doc_of(*s)).size(), 2u);
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

TEST(LayoutPages, MovePage) {
  auto s = session_on(layout_document(4, false));
  const std::vector<PageId> ids = page_ids(doc_of(*s));
  // A number written as 1.0 is no integer here and is reported as missing, just like an absent
  // key. "from" is read first, so an error in it is the one reported.
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.move", R"({"from": 1.0, "to": 2})",
                                "invalid parameters for `layout.pages.move`: missing from"));
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.move", R"({"to": 2})",
                                "invalid parameters for `layout.pages.move`: missing from"));
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.move", R"({"from": 1, "to": "2"})",
                                "invalid parameters for `layout.pages.move`: missing to"));
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.move", R"({"from": 9, "to": 2})", "no such page 9"));
  ASSERT_EQ(run(*s, "layout.pages.move", R"({"from": 2, "to": 2})"), "null");
  EXPECT_EQ(page_ids(doc_of(*s)), ids);
  // "to" is the index the page has afterwards, not a gap in the old order: page 0 moved to 3 ends
  // up last and the others each step forward by one.
  ASSERT_EQ(run(*s, "layout.pages.move", R"({"from": 0, "to": 3})"), "null");
  EXPECT_EQ(page_ids(doc_of(*s)), (std::vector<PageId>{ids[1], ids[2], ids[3], ids[0]}));
  EXPECT_EQ(item_pages(doc_of(*s)).at(5000), 3u) << "the page's items go with it";
}

// ---- Spreads ----

// A facing document of four pages: spreads [0], [1, 2], [3]. Spread 1's pages get their own sizes,
// margins, columns, liquid rules and guides, two threaded frames and different parents.
Document duplicate_source() {
  Document doc = layout_document(4, true);
  doc.add_parent("B", "Body", 1, 12, {});
  Spread& s = *doc.spread_mut(SpreadRef::doc(1));
  // Only the first page gets these values, so a copy that took the settings of one page for both
  // would be noticed.
  s.pages[0].margins = {1, 2, 3, 4};
  s.pages[0].columns.count = 2;
  s.pages[0].liquid = LiquidRule::scale;
  const auto guide = [](Orientation o, double position) {
    Guide g;
    g.orientation = o;
    g.position = position;
    return g;
  };
  // Vertical guides are placed in spread coordinates, so each includes its page's x; the
  // horizontal one further down needs no such offset.
  s.pages[0].guides.push_back(guide(Orientation::vertical, s.pages[0].x + 50));
  s.pages[1].guides.push_back(guide(Orientation::vertical, s.pages[1].x + 60));
  s.pages[1].guides.push_back(guide(Orientation::horizontal, 70));
  s.pages[1].parent = doc.parents[1]->id;
  // The threading is held on both sides: each frame names story 7000, and the story added below
  // lists both frames in reading order. The two have to agree.
  s.items.push_back(share(compose::test::frame_item(7001, 7000, {100, 300, 200, 400})));
  s.items.push_back(share(compose::test::frame_item(7002, 7000, {s.pages[1].x + 100, 300, s.pages[1].x + 200, 400})));
  compose::test::add_story(doc, compose::test::story_of(7000, "threaded text", {7001, 7002}));
  // Everything built here has an id below 8000, so any item at or above it was made by a command.
  // The duplicate checks rely on this border.
  doc.next_id = 8000;
  return doc;
}

TEST(LayoutSpreads, DuplicateSpread) {
  struct Case {
    const char* params;
    std::string result;
    std::size_t first;  // where the copy's pages end up
  };
  // By default the copy follows its source, whose pages are 1 and 2, so it starts at 3. "to" wins
  // over "atEnd", and it may equal the page count of four, which means the end.
  const Case cases[] = {
      {R"({"spread": 1})", R"({"page":3})", 3},
      {R"({"spread": 1, "atEnd": true})", R"({"page":4})", 4},
      {R"({"spread": 1, "to": 4})", R"({"page":4})", 4},
      {R"({"spread": 1, "to": 0})", R"({"page":0})", 0},
      {R"({"spread": 1, "atEnd": true, "to": 1})", R"({"page":1})", 1},
  };
  for (const Case& c : cases) {
    auto s = session_on(duplicate_source());
    // A copy by value, so the source spread can still be read after the command has replaced the
    // session's document.
    const Document before = doc_of(*s);
    const Spread& source = *before.spreads[1];
    ASSERT_EQ(run(*s, "layout.pages.duplicateSpread", c.params), c.result) << c.params;
    const Document& doc = doc_of(*s);
    ASSERT_EQ(page_ids(doc).size(), 6u) << c.params;
    const std::vector<PageId> before_ids = page_ids(before);
    const std::set<PageId> old_ids(before_ids.begin(), before_ids.end());
    for (std::size_t k = 0; k < 2; ++k) {
      const Page& copy = page_n(doc, c.first + k);
      const Page& from = source.pages[k];
      EXPECT_FALSE(old_ids.contains(copy.id)) << c.params << " page " << k;
      EXPECT_EQ(copy.margins, from.margins) << c.params;
      EXPECT_EQ(copy.columns, from.columns) << c.params;
      EXPECT_EQ(copy.liquid, from.liquid) << c.params;
      // Both copied pages take the parent of the source's first page. The second source page uses
      // parent "B", so copying parents page by page would fail here.
      EXPECT_EQ(copy.parent, source.pages[0].parent) << c.params << ": the first page's parent";
      ASSERT_EQ(copy.guides.size(), from.guides.size()) << c.params;
      for (std::size_t g = 0; g < copy.guides.size(); ++g) {
        // A page can land at another x in its new spread. Its vertical guides must move by the
        // same distance, while horizontal ones keep their position.
        const double shift = copy.guides[g].orientation == Orientation::vertical ? copy.x - from.x : 0;
        EXPECT_EQ(copy.guides[g].position, from.guides[g].position + shift) << c.params;
      }
    }
    // Copies of the two squares and the two frames lie on the copy's pages; the frames share a new
    // story, threaded in the same order.
    std::map<std::size_t, int> on_page;
    std::vector<ItemId> frames;
    for (const auto& [id, page] : item_pages(doc)) {
      // Ids below 8000 belong to the source, so what is counted from here on are copies.
      if (id < 8000) continue;
      ++on_page[page];
      const Item* it = doc.item(ItemId{id});
      if (it->content.text()) frames.push_back(it->id);
    }
    // One square and one frame on each copied page. Listing the pages in the expected map also
    // catches a copy that landed elsewhere.
    EXPECT_EQ(on_page, (std::map<std::size_t, int>{{c.first, 2}, {c.first + 1, 2}})) << c.params;
    ASSERT_EQ(frames.size(), 2u) << c.params;
    const Story* copy_story = doc.story(doc.item(frames[0])->content.text()->story);
    ASSERT_TRUE(copy_story);
    // The copied frames must not stay threaded into the source story, or editing one text would
    // change both spreads.
    EXPECT_NE(copy_story->id, StoryId{7000});
    EXPECT_EQ(copy_story->frames.size(), 2u) << c.params;
    EXPECT_EQ(copy_story->text, "threaded text");
    EXPECT_TRUE(sound_and_saves(doc)) << c.params;
  }
  auto s = session_on(duplicate_source());
  // The source has spreads 0 to 2, so 3 is the first index out of range.
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.duplicateSpread", R"({"spread": 3})",
                                "invalid parameters for `layout.pages.duplicateSpread`: no such spread"));
  // Position 4 is the end and was accepted above; 5 is the first one refused.
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.duplicateSpread", R"({"spread": 1, "to": 5})",
                                "invalid parameters for `layout.pages.duplicateSpread`: no such page"));
  // The last single page of a facing document: its copy becomes a right page beside it, and its
  // square lands on the copy, not on the page it was copied from.
  ASSERT_EQ(run(*s, "layout.pages.duplicateSpread", R"({"spread": 2})"), R"({"page":4})");
  const auto pages = item_pages(doc_of(*s));
  EXPECT_EQ(pages.at(5003), 3u);
  std::size_t copies_on_4 = 0;
  // The comparison adds 0 or 1, so this counts copied items on page 4. The original square is
  // checked separately to be still on page 3.
  for (const auto& [id, page] : pages) copies_on_4 += id >= 8000 && page == 4;
  EXPECT_EQ(copies_on_4, 1u);
}

TEST(LayoutSpreads, PageToSpreadAndShuffle) {
  auto s = session_on(layout_document(4, true));  // [0] [1 2] [3]
  // Pages count from 1 in this command but spreads from 0. Page 0 is therefore reported as missing
  // rather than as out of range.
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.toSpread", R"({"page": 0, "spread": 1})",
                                "invalid parameters for `layout.pages.toSpread`: missing page"));
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.toSpread", R"({"spread": 1})",
                                "invalid parameters for `layout.pages.toSpread`: missing page"));
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.toSpread", R"({"page": 1, "spread": -1})",
                                "invalid parameters for `layout.pages.toSpread`: missing spread"));
  // The message gives the index counted from 0, so page 5 of the parameters appears as page 4.
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.toSpread", R"({"page": 5, "spread": 1})", "no such page 4"));
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.toSpread", R"({"page": 1, "spread": 3})", "no spread 3"));
  // Page 3 is index 2, which already lies in spread 1, so the number of spreads stays at three.
  EXPECT_EQ(run(*s, "layout.pages.toSpread", R"({"page": 3, "spread": 1})"), R"({"spreads":3})");
  // Page 4 is alone in the last spread. Moving it out leaves that spread empty and it disappears,
  // which gives two spreads.
  EXPECT_EQ(run(*s, "layout.pages.toSpread", R"({"page": 4, "spread": 1})"), R"({"spreads":2})");
  EXPECT_EQ(doc_of(*s).spreads[1]->pages.size(), 3u);
  // Three pages do not fit the usual pairing, so the target spread must stop shuffling to keep
  // them together.
  EXPECT_FALSE(doc_of(*s).spreads[1]->allow_shuffle);
  EXPECT_EQ(item_pages(doc_of(*s)).at(5003), 3u) << "the square goes with its page";

  // A spread that does not shuffle stays whole when pages go in before it.
  auto t = session_on(layout_document(5, true));  // [0] [1 2] [3 4]
  EXPECT_TRUE(refused_unchanged(*t, "layout.spreadShuffle", R"({"spread": 3})",
                                "invalid parameters for `layout.spreadShuffle`: no such spread"));
  // If the starting layout were not the expected pair, this list would be empty and the search
  // below would find no spread with pages equal to it.
  const std::vector<PageId> kept = doc_of(*t).spreads[1]->pages.size() == 2
                                       ? std::vector<PageId>{page_n(doc_of(*t), 1).id, page_n(doc_of(*t), 2).id}
                                       : std::vector<PageId>{};
  ASSERT_EQ(run(*t, "layout.spreadShuffle", R"({"spread": 1, "allow": false})"), "null");
  // The new page goes directly before the pair. With shuffling on, the pages behind it would be
  // dealt out again and the pair would be split.
  ASSERT_EQ(run(*t, "layout.pages.insert", R"({"after": 0})"), R"({"pages":1,"total":6})");
  bool together = false;
  for (const Shared<Spread>& sp : doc_of(*t).spreads) {
    std::vector<PageId> got;
    for (const Page& p : sp->pages) got.push_back(p.id);
    together = together || got == kept;
  }
  EXPECT_TRUE(together);
  // The spread index is 2 now because the inserted page shifted the pair. A value that is no
  // boolean is accepted, and afterwards no spread may hold more than two pages.
  ASSERT_EQ(run(*t, "layout.spreadShuffle", R"({"spread": 2, "allow": "no"})"), "null");
  for (const Shared<Spread>& sp : doc_of(*t).spreads) EXPECT_LE(sp->pages.size(), 2u);
  EXPECT_TRUE(sound_and_saves(doc_of(*t)));
}

TEST(LayoutSpreads, RotateSpreadView) {
  auto s = session_on(layout_document(3, false));
  struct Step {
    const char* params;
    std::uint64_t rotation;
  };
  // Angles add to the rotation so far, so the order of the steps matters. They count in whole
  // quarter turns rounded down: 45 adds none and leaves 270, while -45 takes one off and brings 90
  // to 0. An angle of 0 resets, and an absent or non-integer angle turns by 90.
  const Step steps[] = {
      {R"({"angle": 90})", 90},  {R"({"angle": 90})", 180}, {R"({"angle": 90})", 270}, {R"({"angle": 90})", 0},
      {R"({"angle": -90})", 270}, {R"({"angle": 45})", 270}, {R"({"angle": 0})", 0},   {"{}", 90},
      {R"({"angle": -45})", 0},  {R"({"angle": 90.0})", 90}, {R"({"angle": 180})", 270},
      {R"({"angle": 18446744073709551615})", 0},               // too large for 64 signed bits: 90
      {R"({"angle": -9223372036854775808})", 270},             // the smallest: -102481911520608621 turns
      {R"({"angle": 270, "spread": 2})", 270},
  };
  // Steps without a "spread" key act on spread 0. The last step names spread 2, which has not been
  // turned yet, so its 270 starts from 0.
  for (const Step& st : steps) {
    EXPECT_EQ(run(*s, "layout.rotateSpreadView", st.params), R"({"rotation":)" + std::to_string(st.rotation) + "}")
        << st.params;
  }
  // The page stores quarter turns while the result reports degrees: 3 stands for 270. Spread 1 was
  // never named and stays at 0.
  EXPECT_EQ(doc_of(*s).spreads[0]->pages[0].view_rotation, 3);
  EXPECT_EQ(doc_of(*s).spreads[1]->pages[0].view_rotation, 0);
  EXPECT_EQ(doc_of(*s).spreads[2]->pages[0].view_rotation, 3);
  EXPECT_TRUE(refused_unchanged(*s, "layout.rotateSpreadView", R"({"spread": 3})",
                                "invalid parameters for `layout.rotateSpreadView`: no such spread"));
  Document empty = layout_document(1, false);
  // A spread without pages has no page to hold a rotation. It exists, so it is refused with its
  // own message and not as a missing spread.
  empty.spreads.push_back(share(Spread{}));
  auto e = session_on(std::move(empty));
  EXPECT_TRUE(refused_unchanged(*e, "layout.rotateSpreadView", R"({"spread": 1})",
                                "invalid parameters for `layout.rotateSpreadView`: empty spread"));
}

TEST(LayoutSpreads, SelectPage) {
  auto s = session_on(layout_document(3, false));
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{5000}};
  d.selection.text = TextSel{};
  d.selection.page = 1;
  // Null clears just the selected page; the items and the text selection set above have to survive
  // it.
  ASSERT_EQ(run(*s, "layout.selectPage", R"({"page": null})"), R"({"page":null})");
  EXPECT_FALSE(d.selection.page);
  EXPECT_EQ(d.selection.items, std::vector<ItemId>{ItemId{5000}});
  EXPECT_TRUE(d.selection.text);
  // Pages count from 1 in the parameters and from 0 in the selection, so 2 is stored as 1. The
  // unknown id 4242 and the text "5000" are dropped without a refusal, and giving ids ends the
  // text selection.
  ASSERT_EQ(run(*s, "layout.selectPage", R"({"page": 2, "ids": [5001, 4242, "5000", 5002]})"), R"({"page":2})");
  EXPECT_EQ(d.selection.items, (std::vector<ItemId>{ItemId{5001}, ItemId{5002}}));
  EXPECT_EQ(d.selection.page, 1u);
  EXPECT_FALSE(d.selection.text);
  // Unlike the ids, a page that is out of range, fractional or text is refused, and the message
  // names the range the document allows.
  for (const char* bad : {R"({"page": 0})", R"({"page": 4})", R"({"page": -1})", R"({"page": 1.5})",
                          R"({"page": "2"})"}) {
    EXPECT_TRUE(refused_unchanged(*s, "layout.selectPage", bad, "invalid parameters for `layout.selectPage`: `page`: 1–3"))
        << bad;
  }
  EXPECT_TRUE(d.history.undo.empty());
}

// ---- Large inputs ----

TEST(LayoutLarge, LongListsAndABigSpread) {
  auto s = session_on(layout_document(4, false));
  std::string million = R"({"pages": [)";
  // The values cycle through 0 to 6 in a document of four pages, so the list mixes repeats with
  // missing pages. The first missing one is 4, which is the page the parent command names.
  for (int k = 0; k < 1'000'000; ++k) million += (k ? "," : "") + std::to_string(k % 7);
  million += "]}";
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.delete", million, "a document needs at least one page"));
  EXPECT_TRUE(refused_unchanged(*s, "layout.pages.applyParent", million, "no such page 4"));

  // A spread of 10,000 items duplicated: every copy under a fresh id, on the copy's page.
  Document big = layout_document(1, false);
  Spread& spread = *big.spread_mut(SpreadRef::doc(0));
  // The items form a grid of 100 columns in which 4 by 4 squares stand 5 apart across and 7 down.
  // Item 1,234 is in column 34 and row 12, so at x 170 and y 84.
  for (std::uint64_t k = 0; k < 10'000; ++k) {
    const double x = static_cast<double>(k % 100) * 5;
    // The division happens on integers before the cast, which gives the row number without a
    // fraction.
    const double y = static_cast<double>(k / 100) * 7;
    spread.items.push_back(share(Item(ItemId{10'000 + k}, big.layers.front().id, Shape::rectangle,
                                      shapes::rectangle({x, y, x + 4, y + 4}))));
  }
  // The ids above run up to 19,999; starting new ones at 30,000 keeps the copies clear of them.
  big.next_id = 30'000;
  auto b = session_on(std::move(big));
  ASSERT_EQ(run(*b, "layout.pages.duplicateSpread", "{}"), R"({"page":1})");
  // The 10,000 squares of the grid plus the one that layout_document puts on the page.
  EXPECT_EQ(doc_of(*b).spreads[1]->items.size(), 10'001u);
  EXPECT_TRUE(doc_of(*b).check());
}

// Random runs of the page, selection and clipboard commands with undo and redo: after every step the
// model's check passes, a refusal changes nothing, and undo gives back the very document from before
// the step and redo the one after it.
TEST(LayoutEditRandom, CommandsUndoAndRedoKeepTheDocumentSound) {
  // The seed is not used here: each run begins with the same document and differs by its commands.
  const auto start = [](std::uint32_t) { return session_on(duplicate_source()); };
  const auto step_of = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    // Returns 0 for an empty range, which avoids a division by zero when there is nothing to
    // choose from.
    const auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
    // Page, spread and item counts are read anew for each step, because the step before may have
    // changed them.
    DocState& d = *s.active_doc();
    const std::size_t pages = page_ids(*d.document).size();
    const std::size_t spreads = d.document->spreads.size();
    const std::vector<ItemId> items = d.document->all_items();
    // With no items left, id 1 is named so that the parameters still form valid JSON.
    const auto item = [&] { return items.empty() ? std::string("1") : std::to_string(items[pick(items.size())].value); };
    // The extra count lets an index run past the last page, so refusals occur among the steps.
    // With four pages and an extra of 1 it gives 0 to 4.
    const auto page = [&](std::size_t extra) { return std::to_string(pick(pages + extra)); };
    std::string name;
    std::string params;
    switch (pick(15)) {
      case 0: name = "layout.pages.insert"; params = R"({"count": )" + std::to_string(1 + pick(3)) + R"(, "after": )" + page(2) + "}"; break;
      case 1: name = "layout.pages.delete"; params = R"({"pages": [)" + page(1) + "," + page(1) + "]}"; break;
      case 2: name = "layout.pages.move"; params = R"({"from": )" + page(1) + R"(, "to": )" + page(1) + "}"; break;
      case 3:
        name = "layout.pages.duplicateSpread";
        params = R"({"spread": )" + std::to_string(pick(spreads + 1)) + (pick(2) ? R"(, "atEnd": true)" : "") +
                 (pick(2) ? R"(, "to": )" + page(2) : std::string()) + "}";
        break;
      // This command counts pages from 1, so the range is moved up by one and reaches one past the
      // last page.
      case 4: name = "layout.pages.toSpread"; params = R"({"page": )" + std::to_string(1 + pick(pages + 1)) + R"(, "spread": )" + std::to_string(pick(spreads + 1)) + "}"; break;
      case 5: name = "layout.spreadShuffle"; params = R"({"spread": )" + std::to_string(pick(spreads)) + R"(, "allow": )" + (pick(2) ? "true" : "false") + "}"; break;
      // Gives -180 to 180 in steps of 45, which covers whole quarter turns both ways, zero, and
      // angles that have to be rounded.
      case 6: name = "layout.rotateSpreadView"; params = R"({"angle": )" + std::to_string(static_cast<int>(pick(9)) * 45 - 180) + "}"; break;
      case 7: name = "selection.set"; params = R"({"ids": [)" + item() + "," + item() + R"(], "add": )" + (pick(2) ? "true" : "false") + "}"; break;
      case 8: name = "edit.selectAll"; params = "{}"; break;
      case 9: name = "edit.clear"; params = pick(2) ? "{}" : R"({"ids": [)" + item() + "]}"; break;
      case 10: name = "edit.cut"; params = "{}"; break;
      case 11: name = "edit.copy"; params = "{}"; break;
      case 12: name = "layout.pages.applyParent"; params = R"({"pages": [)" + page(1) + R"(], "parent": )" + (pick(2) ? "\"B\"" : "null") + "}"; break;
      case 13: name = "layout.parents.new"; params = "{}"; break;
      // Takes the fifteenth value, 14. Page 0 can be drawn too and is refused, since this command
      // counts from 1.
      default: name = "layout.selectPage"; params = R"({"page": )" + std::to_string(pick(pages + 1)) + R"(, "ids": [)" + item() + "]}"; break;
    }
    return test::RandomCommand{name, test::js(params)};
  };
  // Runs 16 seeds of 40 steps. The last function is the check on the document, and its text says
  // where in a run a failure arose.
  test::random_command_runs({.seeds = 16, .steps = 40, .undo_redo_each = true}, start, step_of,
                            {}, [](Session& s, const std::string& where) { EXPECT_TRUE(sound_and_saves(*s.active_doc()->document)) << where; });
}

// The page order after moves and duplicates, as another program reads it from the saved file.
TEST(LayoutPages, PageOrderReadsTheSameInTheSavedFile) {
  if (std::system("command -v unzip >/dev/null && command -v jq >/dev/null") != 0) GTEST_SKIP() << "no unzip or jq";
  auto s = session_on(duplicate_source());
  // The three commands shift pages both ways across spreads, so the order by id is no longer the
  // order of creation and a file saved in creation order would be noticed.
  ASSERT_EQ(run(*s, "layout.pages.duplicateSpread", R"({"spread": 1, "to": 0})"), R"({"page":0})");
  ASSERT_EQ(run(*s, "layout.pages.move", R"({"from": 5, "to": 1})"), "null");
  ASSERT_EQ(run(*s, "layout.pages.insert", R"({"count": 2, "after": 2})"), R"({"pages":2,"total":8})");
  const auto bytes = format::save(doc_of(*s));
  ASSERT_TRUE(bytes);
  // The process id keeps test processes running at the same time from writing to the same file.
  const auto file = std::filesystem::temp_directory_path() / ("qv_pages_" + std::to_string(::getpid()) + ".quorvel");
  // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
  // before unzip opens the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<std::streamsize>(bytes->size()));
  // Written the way jq prints with -c, without spaces and with a closing newline, so the two texts
  // can be compared directly.
  std::string expected = "[";
  for (const PageId id : page_ids(doc_of(*s))) expected += (expected.size() > 1 ? "," : "") + std::to_string(id.value);
  expected += "]\n";
  // Reads the page ids through outside tools instead of the program's own loader, so an error
  // shared by saving and loading could not hide itself.
  FILE* pipe = ::popen(("unzip -p '" + file.string() + "' document.json | jq -c '[.spreads[].pages[].id]'").c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string got;
  char buf[4096];
  // Reads until fread gives nothing, since the output may be longer than one buffer or arrive in
  // pieces.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) got.append(buf, n);
  ::pclose(pipe);
  std::filesystem::remove(file);
  EXPECT_EQ(got, expected);
}

// Arguments of every kind under every key the commands read, a value nested 20,000 deep among them
// (built in memory: the parser refuses such text): each command gives a result or a refusal, a
// refusal changes neither document nor selection, and the document passes its check.
TEST(LayoutEditArguments, WrongKindsChangeNothing) {
  json::Value deep = test::deep_array(20'000);
  std::vector<json::Value> values = {json::Value(),      json::Value(true), json::Value(-1),
                                     json::Value(1.5),   test::js("2.0"),   json::Value("7"),
                                     json::Value(1e308), json::Value(std::uint64_t{18446744073709551615u}),
                                     test::js("[]"),     test::js("{}"),    deep,
                                     test::js(R"([5000, "x", -2, 7.5])")};
  // Each command with the keys it reads ("x" for those that read none).
  const std::pair<const char*, std::vector<const char*>> commands[] = {
      {"edit.undo", {"x"}},
      {"edit.redo", {"x"}},
      {"selection.set", {"ids", "add", "content"}},
      {"selection.toggle", {"id"}},
      {"edit.selectAll", {"x"}},
      {"edit.deselectAll", {"x"}},
      {"edit.clear", {"ids", "id"}},
      {"edit.copy", {"x"}},
      {"edit.cut", {"ids"}},
      {"layout.pages.insert", {"count", "after", "parent"}},
      {"layout.pages.delete", {"pages"}},
      {"layout.pages.move", {"from", "to"}},
      {"layout.pages.duplicateSpread", {"spread", "atEnd", "to"}},
      {"layout.pages.toSpread", {"page", "spread"}},
      {"layout.spreadShuffle", {"spread", "allow"}},
      {"layout.rotateSpreadView", {"spread", "angle"}},
      {"layout.selectPage", {"page", "ids"}},
      {"layout.pages.applyParent", {"pages", "parent"}},
      {"layout.parents.new", {"prefix", "name"}},
      {"layout.parents.edit", {"on"}},
  };
  auto s = session_on(duplicate_source());
  DocState& d = *s->active_doc();
  // One document serves as the starting point of each case. Putting the pointer back is enough to
  // undo a case, because the document behind it is const.
  const DocPtr start = d.document;
  std::size_t refused = 0;
  for (const auto& [name, keys] : commands) {
    for (const char* key : keys) {
      for (const json::Value& value : values) {
        d.document = start;
        d.history = History{};
        // A step is put on the cleared history so that undo has something to go back to.
        push_undo(d, {"Start", start, Selection{}});
        d.selection = Selection{};
        // The selection covers a plain square, a threaded frame and a range of its text, so
        // commands that work on the selection have real content to act on.
        d.selection.items = {ItemId{5000}, ItemId{7001}};
        d.selection.text = TextSel{StoryId{7000}, 0, 4, ItemId{7001}, std::nullopt};
        json::Object o;
        // One key is set at a time. A command that needs two, such as the page move, is then
        // refused for the missing one whatever the value is.
        o.insert_or_assign(key, value);
        const DocPtr before = d.document;
        const Selection selection = d.selection;
        const EngineResult<json::Value> r = s->execute(name, json::Value(std::move(o)));
        if (!r) {
          ++refused;
          // Compared by pointer, so a refusal must not even replace the document with an equal
          // one.
          ASSERT_EQ(d.document, before) << name << " " << key << ": " << r.error().message();
          ASSERT_EQ(d.selection, selection) << name << " " << key;
        }
        ASSERT_TRUE(d.document->check()) << name << " " << key;
      }
    }
  }
  // Guards the loop itself: if each call succeeded, the checks for refusals would never have run.
  EXPECT_GT(refused, 0u);
  // Params that are no object count as {}.
  for (const auto& [name, keys] : commands) {
    for (const json::Value& value : values) {
      // The document and the selection are put back here but not the history, so undo and redo
      // meet whatever the earlier calls left.
      d.document = start;
      d.selection = Selection{};
      const EngineResult<json::Value> r = s->execute(name, value);
      if (!r) {
        ASSERT_EQ(d.document, start) << name;
      }
    }
  }
}

}  // namespace
}  // namespace qv
