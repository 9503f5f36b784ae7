/*
 * Calls Importer::spread on single elements and checks the Spread it returns: page boxes, sides,
 * margins, parents and overrides. Importer::run is not involved, so the tests fill the members
 * that spread reads, such as master_ids and item_ids, and store the results in spreads or masters
 * themselves. The last argument of spread tells whether the element is a parent spread. The
 * smaller tests cover the lookups is_parent_item and frame_story and two free functions that read
 * margins and anchor edges.
 */
#include <gtest/gtest.h>

#include "idml/importer.hpp"
#include "idml/names.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using testing::element;
using testing::frame;
using testing::importer;

struct PageWant {
  double x, width, height;
  PageSide side;
  bool operator==(const PageWant&) const = default;
};

std::vector<PageWant> pages_of(const Spread& s) {
  std::vector<PageWant> out;
  for (const Page& p : s.pages) out.push_back({p.x, p.width, p.height, p.side});
  return out;
}

// Bounds run top, left, bottom, right, so 0 0 100 50 is a page 50 wide and 100 high. There must be
// four numbers once unreadable pieces are dropped; three or five give the document's 612 by 792.
TEST(IdmlSpreads, PlacesPagesFromTheirBoundsAndTransforms) {
  const struct {
    const char* name;
    std::string xml;
    bool facing;
    // x is measured from the spread's leftmost page: offsets of -612 and 0 become 0 and 612. For
    // the rotated page the corner 50, 100 maps to -100, 50, which makes a box 100 wide and 50
    // high, again moved to x 0. In the overflow case the numbers are finite, but scaling 1e308 by
    // 1e10 is not, so sizes have to be checked after the transform.
    std::vector<PageWant> want;
  } cases[] = {
      {"no pages", "<Spread/>", true, {}},
      {"three numbers", "<Spread><Page GeometricBounds='0 0 100'/></Spread>", false, {{0, 612, 792, PageSide::single}}},
      {"four numbers", "<Spread><Page GeometricBounds='0 0 100 50'/></Spread>", false, {{0, 50, 100, PageSide::single}}},
      {"five numbers", "<Spread><Page GeometricBounds='0 0 100 50 7'/></Spread>", false, {{0, 612, 792, PageSide::single}}},
      {"unreadable pieces skipped", "<Spread><Page GeometricBounds='0 x 0 100 50'/></Spread>", false,
       {{0, 50, 100, PageSide::single}}},
      {"five-number transform", "<Spread><Page GeometricBounds='0 0 100 50' ItemTransform='1 0 0 1 30'/></Spread>",
       false, {{0, 50, 100, PageSide::single}}},
      {"facing spread",
       "<Spread><Page GeometricBounds='0 0 792 612' ItemTransform='1 0 0 1 -612 -396'/>"
       "<Page GeometricBounds='0 0 792 612' ItemTransform='1 0 0 1 0 -396'/></Spread>",
       true, {{0, 612, 792, PageSide::left}, {612, 612, 792, PageSide::right}}},
      {"rotated page: the box of its mapped diagonal",
       "<Spread><Page GeometricBounds='0 0 100 50' ItemTransform='0 1 -1 0 0 0'/></Spread>", false,
       {{0, 100, 50, PageSide::single}}},
      // A page size that is no positive finite number is the document's, never 0.
      {"zero-size bounds", "<Spread><Page GeometricBounds='0 0 0 0'/></Spread>", false, {{0, 612, 792, PageSide::single}}},
      {"bounds overflowing to infinity",
       "<Spread><Page GeometricBounds='-1e308 -1e308 1e308 1e308' ItemTransform='1e10 0 0 1e10 0 0'/></Spread>", false,
       {{0, 612, 792, PageSide::single}}},
      {"not a number and infinity refused",
       "<Spread><Page GeometricBounds='nan 0 inf 1e999' ItemTransform='NaN 0 0 1 0 0'/></Spread>", false,
       {{0, 612, 792, PageSide::single}}},
  };
  for (const auto& c : cases) {
    Importer im = importer();
    // Must be set before the call, since spread picks the page sides by it: single without facing
    // pages, left and right with them.
    im.settings.facing_pages = c.facing;
    const Spread s = im.spread(element(c.xml), SpreadId{99}, false);
    EXPECT_EQ(pages_of(s), c.want) << c.name;
    EXPECT_EQ(s.id, SpreadId{99}) << c.name;
    EXPECT_FALSE(s.parent) << c.name;
  }
}

TEST(IdmlSpreads, ReadsSpreadAndPageOptions) {
  Importer im = importer();
  // Stands in for a parent spread read earlier. The page finds its parent here by Self, and none
  // is not in the map, so the second page has no parent.
  im.master_ids = {{"ms1", SpreadId{50}}};
  const Spread s = im.spread(element("<Spread ShowMasterItems='false' AllowPageShuffle='false'>"
                                     "<Page Self='p1' AppliedMaster='ms1'>"
                                     "<MarginPreference Top='10' Bottom='11' Left='12' Right='13' ColumnCount='0' ColumnGutter='6'/>"
                                     "</Page><Page Self='p2' AppliedMaster='none'/></Spread>"),
                             SpreadId{1}, false);
  ASSERT_EQ(s.pages.size(), 2u);
  EXPECT_FALSE(s.allow_shuffle);
  // ShowMasterItems is an attribute of the spread but is kept on its pages, so both pages must
  // carry it.
  EXPECT_FALSE(s.pages[0].show_parent_items);
  EXPECT_FALSE(s.pages[1].show_parent_items);
  EXPECT_EQ(s.pages[0].margins, (Margins{10, 11, 12, 13}));
  // A count of 0 is raised to 1, while the gutter of 6 beside it is kept.
  EXPECT_EQ(s.pages[0].columns, (Columns{1, 6, std::nullopt}));
  EXPECT_EQ(s.pages[1].margins, (Margins{36, 36, 36, 36}));
  EXPECT_EQ(s.pages[1].columns, (Columns{1, 12, std::nullopt}));
  EXPECT_EQ(s.pages[0].parent, SpreadId{50});
  EXPECT_FALSE(s.pages[1].parent);
  EXPECT_EQ(s.pages[0].id.value, 1u);  // pages take ids in page order
  EXPECT_EQ(s.pages[1].id.value, 2u);
  EXPECT_EQ(im.page_index.at("p1"), 0u);
  EXPECT_EQ(im.page_index.at("p2"), 1u);

  // Only the exact text "false" hides parent items.
  for (const char* v : {"False", "0"}) {
    const Spread t = im.spread(element(std::string("<Spread ShowMasterItems='") + v + "'><Page/></Spread>"), SpreadId{2}, false);
    EXPECT_TRUE(t.pages[0].show_parent_items) << v;
    EXPECT_TRUE(t.allow_shuffle) << v;
  }
  // The document-wide margins stand where a page has none.
  im.margin_prefs = import::margins_of(element("<MarginPreference Top='1' ColumnCount='500'/>"));
  const Spread u = im.spread(element("<Spread><Page/></Spread>"), SpreadId{3}, false);
  EXPECT_EQ(u.pages[0].margins, (Margins{1, 36, 36, 36}));
  EXPECT_EQ(u.pages[0].columns.count, 216u);
}

// A page's index is the number of pages in im.spreads plus its place in its own spread, so each
// result has to be pushed before the next spread is read. Here c gets 2; counting the parent page
// m would make it 3.
TEST(IdmlSpreads, CountsPagesOfEarlierSpreadsOnly) {
  Importer im = importer();
  im.spreads.push_back(im.spread(element("<Spread><Page Self='a'/><Page Self='b'/></Spread>"), SpreadId{1}, false));
  im.masters.push_back(im.spread(element("<MasterSpread><Page Self='m'/></MasterSpread>"), SpreadId{2}, true));
  im.spreads.push_back(im.spread(element("<Spread><Page Self='c'/></Spread>"), SpreadId{3}, false));
  // Master pages stay out of the index, so page references to them resolve to nothing.
  EXPECT_EQ(im.page_index, (std::unordered_map<std::string, std::size_t>{{"a", 0}, {"b", 1}, {"c", 2}}));
}

// The name is split at its first hyphen, so X-Y-Z gives X and Y-Z, and a name without one serves
// as both prefix and name. NamePrefix and BaseName take precedence over the split, and with
// nothing given the result is A and Parent.
TEST(IdmlSpreads, NamesParentSpreads) {
  const struct {
    std::string attrs;
    std::string prefix, name;
  } cases[] = {
      {"Name='B-Body'", "B", "Body"},
      {"Name='Body'", "Body", "Body"},
      {"", "A", "Parent"},
      {"Name='B-Body' NamePrefix='C' BaseName='Text'", "C", "Text"},
      {"Name='X-Y-Z'", "X", "Y-Z"},
  };
  for (const auto& c : cases) {
    Importer im = importer();
    const Spread s = im.spread(element("<MasterSpread " + c.attrs + "><Page/></MasterSpread>"), SpreadId{1}, true);
    ASSERT_TRUE(s.parent) << c.attrs;
    EXPECT_EQ(s.parent->prefix, c.prefix) << c.attrs;
    EXPECT_EQ(s.parent->name, c.name) << c.attrs;
  }
  Importer im = importer();
  im.master_ids = {{"A", SpreadId{1}}, {"B", SpreadId{2}}};
  // The element's own id is 1, the same as that of the parent it names, so the link is dropped; a
  // spread based on itself would form a loop.
  const Spread self = im.spread(element("<MasterSpread><Page AppliedMaster='A'/></MasterSpread>"), SpreadId{1}, true);
  EXPECT_FALSE(self.parent->based_on);
  EXPECT_FALSE(self.pages[0].parent);  // parent pages apply no parent
  const Spread based = im.spread(element("<MasterSpread><Page AppliedMaster='A'/></MasterSpread>"), SpreadId{2}, true);
  // On a parent spread the page's AppliedMaster says what the whole spread is based on, and the
  // page itself stays without a parent.
  EXPECT_EQ(based.parent->based_on, SpreadId{1});
  EXPECT_FALSE(based.pages[0].parent);
}

Shared<Item> group(ItemId id, std::vector<Shared<Item>> members) {
  Item it;
  it.id = id;
  it.shape = Shape::group;
  it.content = Content::Group(std::move(members));
  return share(std::move(it));
}

// The frame f sits inside the group g on a parent spread, so the search has to go into groups. The
// item o is on an ordinary spread and is dropped, the unknown name has no id, and the double space
// makes no empty entry. The result keeps the listed order, f before g.
TEST(IdmlSpreads, KeepsOverridesOfParentItemsOnly) {
  Importer im = importer();
  Spread parent;
  parent.items = {group(ItemId{10}, {frame(ItemId{11}, StoryId{1})})};
  im.masters.push_back(parent);
  Spread ordinary;
  ordinary.items = {frame(ItemId{20}, StoryId{1})};
  im.spreads.push_back(ordinary);
  im.item_ids = {{"g", ItemId{10}}, {"f", ItemId{11}}, {"o", ItemId{20}}};
  const Spread s = im.spread(element("<Spread><Page OverrideList='f  o unknown g'/></Spread>"), SpreadId{3}, false);
  EXPECT_EQ(s.pages[0].overridden, (std::vector<ItemId>{ItemId{11}, ItemId{10}}));
  EXPECT_TRUE(im.is_parent_item(ItemId{11}));
  EXPECT_FALSE(im.is_parent_item(ItemId{20}));
  // Spreads first, then parents; members depth first; an item that is no text frame passed over.
  EXPECT_EQ(im.frame_story(ItemId{20}), StoryId{1});
  EXPECT_EQ(im.frame_story(ItemId{11}), StoryId{1});
  // A group has no story of its own, even though its member has one.
  EXPECT_FALSE(im.frame_story(ItemId{10}));
}

// Bad values fall back one field at a time, to 36 for a margin and 12 for the gutter. The column
// count loses its fraction, 2.7 becoming 2, and is held between 1 and 216.
TEST(IdmlSpreads, ReadsMarginPreferences) {
  const struct {
    const char* xml;
    MarginPrefs want;
  } cases[] = {
      {"<MarginPreference/>", {{36, 36, 36, 36}, {1, 12, std::nullopt}}},
      {"<MarginPreference Top='1' Bottom='2' Left='3' Right='4' ColumnCount='2.7' ColumnGutter='5'/>",
       {{1, 2, 3, 4}, {2, 5, std::nullopt}}},
      {"<MarginPreference Top='NaN' Bottom='1e999' ColumnCount='0' ColumnGutter='x'/>", {{36, 36, 36, 36}, {1, 12, std::nullopt}}},
      {"<MarginPreference ColumnCount='500'/>", {{36, 36, 36, 36}, {216, 12, std::nullopt}}},
  };
  for (const auto& c : cases) EXPECT_EQ(import::margins_of(element(c.xml)), c.want) << c.xml;
}

// Text that names none of the listed edges, the empty text included, means the anchor itself.
TEST(IdmlSpreads, NamesAnchorReferenceEdges) {
  const std::pair<const char*, AnchorRelative> cases[] = {
      {"TextFrame", AnchorRelative::textFrame},   {"ColumnEdge", AnchorRelative::columnEdge},
      {"PageMargins", AnchorRelative::pageMargin}, {"PageEdge", AnchorRelative::pageEdge},
      {"AnchorLocation", AnchorRelative::anchor},  {"LineBaseline", AnchorRelative::anchor},
      {"", AnchorRelative::anchor}};
  for (const auto& [text, want] : cases) EXPECT_EQ(names::anchor_rel_in(text), want) << text;
}

}  // namespace
}  // namespace qv::idml
