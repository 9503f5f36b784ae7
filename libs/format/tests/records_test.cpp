/*
 * Checks the JSON codecs of the document's records: pages with their columns, guides and
 * transitions, sections, spreads and assets. Most cases go through records_test_round, which reads
 * a text as one record and returns either the record written back or the error, so the tables need
 * just two strings a case. The page tests share one base text, extended through records_test_page.
 * Where written text can't show enough, the tests read into a value and compare fields, page lists
 * or items directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/tests/json_test_util.hpp"
#include "doc/items/item.hpp"
#include "format/assets.hpp"
#include "format/pages.hpp"

namespace qv {
namespace {

using json::test::compact;
using json::test::json;

// What a text reads as by T's codec, written back in the writer's own key order; or the error.
template <typename T>
std::string records_test_round(std::string_view text) {
  // The text is first parsed to a tree and the codec then reads from that tree. This matters for
  // repeated keys, since the codec sees just the one value that the tree kept.
  auto r = json::read<T>(json(text));
  return r ? compact(*r) : r.error().text();
}

// The result is the record written back on success and the message on failure; nothing marks which
// of the two a case expects.
struct RecordsTestCase {
  const char* json;
  const char* result;
};

constexpr const char* kMargins = R"({"top": 36, "bottom": 36, "inside": 36, "outside": 36})";
constexpr const char* kColumns = R"({"count": 1, "gutter": 12})";

// Builds a page from the six required keys, with the given text put in before the closing brace.
// That text must start with its own comma. Because it comes last, it can also override a base key:
// adding , "id": 8 yields page 8 and not page 7.
std::string records_test_page(std::string_view more) {
  return std::string(R"({"id": 7, "width": 612, "height": 792, "x": 0, "margins": )") + kMargins +
         R"(, "columns": )" + kColumns + std::string(more) + "}";
}

// The two keys beyond the base text are side and showParentItems, which are written even at their
// defaults. Lengths gain a fraction, 612 becoming 612.0, while id and count stay whole.
constexpr const char* kPageWritten =
    R"({"id":7,"width":612.0,"height":792.0,"x":0.0,"margins":{"top":36.0,"bottom":36.0,"inside":36.0,)"
    R"("outside":36.0},"columns":{"count":1,"gutter":12.0},"side":"single","showParentItems":true})";

TEST(PageRecordJson, SixKeysReadAsASinglePageAndWriteEight) {
  EXPECT_EQ(records_test_round<Page>(records_test_page("")), kPageWritten);
  // Keys at their defaults, null optional values and empty lists are not written back.
  EXPECT_EQ(records_test_round<Page>(records_test_page(
                R"(, "parent": null, "transition": null, "guides": [], "overridden": [], "showParentOverlay": false,)"
                R"( "viewRotation": 0, "liquid": "off", "name": "ignored")")),
            kPageWritten);
  // Positional form of the same page, with margins and columns as arrays too. Six elements suffice
  // because the later ones have defaults.
  EXPECT_EQ(records_test_round<Page>(R"([7, 612, 792, 0, [36, 36, 36, 36], [1, 12]])"), kPageWritten);
}

TEST(PageRecordJson, EveryKeyWrittenInOrder) {
  // Each optional key gets a value other than its default, since a default would be left out and
  // its place in the order would go unchecked. The enum values side and liquid use the object form
  // here and are expected back as plain strings.
  const std::string full = records_test_page(
      R"(, "parent": 3, "side": {"left": null}, "overridden": [9, 8],)"
      R"( "guides": [{"orientation": "vertical", "position": 10.5, "layer": 1, "liquid": true}],)"
      R"( "showParentItems": false, "liquid": {"reCenter": null}, "showParentOverlay": true,)"
      R"( "transition": {"kind": "split", "duration": 2}, "viewRotation": 7)");
  // The overridden ids keep the order given, [9,8], and aren't sorted. The guide and the
  // transition gain the members they left out: spread and locked, and horizontal.
  EXPECT_EQ(records_test_round<Page>(full),
            R"({"id":7,"width":612.0,"height":792.0,"x":0.0,"margins":{"top":36.0,"bottom":36.0,"inside":36.0,)"
            R"("outside":36.0},"columns":{"count":1,"gutter":12.0},"parent":3,"side":"left","overridden":[9,8],)"
            R"("guides":[{"orientation":"vertical","position":10.5,"spread":false,"locked":false,"layer":1,)"
            R"("liquid":true}],"showParentItems":false,"liquid":"reCenter","showParentOverlay":true,)"
            R"("transition":{"kind":"split","duration":2.0,"horizontal":false},"viewRotation":7})");
  // Read back from what it wrote: the same page.
  const auto page = json::read<Page>(json(full));
  ASSERT_TRUE(page);
  // This goes through the tree alone, without text, so it checks that to_value and read agree with
  // each other.
  EXPECT_EQ(json::read<Page>(json::to_value(*page)), *page);
}

TEST(PageRecordJson, Refusals) {
  // The first absent field in the record's order is the one reported: the second case lacks both
  // width and margins, and the message says width. By position five elements are too few, because
  // the columns come sixth and are required. Fifteen are accepted and a sixteenth is refused.
  const RecordsTestCase cases[] = {
      {R"({"id": 7, "width": 612, "height": 792, "margins": [0, 0, 0, 0], "columns": [1, 0]})",
       "missing field `x`"},
      {R"({"id": 7, "height": 792, "x": 0, "columns": [1, 0]})", "missing field `width`"},
      {"5", "invalid type: integer `5`, expected struct Page"},
      {R"([7, 612, 792, 0, {"top": 0, "bottom": 0, "inside": 0, "outside": 0}])",
       "invalid length 5, expected struct Page with 15 elements"},
      {R"([7, 612, 792, 0, [0, 0, 0, 0], [1, 0], null, "single", [], [], true, "off", false, null, 0, 1])",
       "invalid length 16, expected fewer elements in array"},
      {R"([7, 612, 792, 0, [0, 0, 0, 0], [1, 0], null, "single", [], [], true, "off", false, null, 0])",
       R"({"id":7,"width":612.0,"height":792.0,"x":0.0,"margins":{"top":0.0,"bottom":0.0,"inside":0.0,)"
       R"("outside":0.0},"columns":{"count":1,"gutter":0.0},"side":"single","showParentItems":true})"},
  };
  for (const RecordsTestCase& c : cases) EXPECT_EQ(records_test_round<Page>(c.json), c.result) << c.json;
  // Each text is appended to the complete base page, so a refusal can come only from the value it
  // adds. Whole numbers must be written as such: 7.0 is refused as an id and 1.0 as a rotation. A
  // rotation must also fit in 8 bits, so 256 is just one too many.
  const RecordsTestCase more[] = {
      {R"(, "viewRotation": 256)", "invalid value: integer `256`, expected u8"},
      {R"(, "viewRotation": -1)", "invalid value: integer `-1`, expected u8"},
      {R"(, "viewRotation": 1.0)", "invalid type: floating point `1.0`, expected u8"},
      {R"(, "id": 7.0)", "invalid type: floating point `7.0`, expected u64"},
      {R"(, "width": true)", "invalid type: boolean `true`, expected f64"},
      {R"(, "width": null)", "invalid type: null, expected f64"},
      {R"(, "showParentItems": 1)", "invalid type: integer `1`, expected a boolean"},
      {R"(, "overridden": {})", "invalid type: map, expected a sequence"},
      {R"(, "side": 2)", "invalid type: integer `2`, expected string or map"},
      {R"(, "side": {})", "invalid value: map, expected map with a single key"},
      {R"(, "side": "Left")", "unknown variant `Left`, expected one of `single`, `left`, `right`"},
      {R"(, "side": "top")", "unknown variant `top`, expected one of `single`, `left`, `right`"},
      {R"(, "liquid": "Scale")",
       "unknown variant `Scale`, expected one of `off`, `scale`, `reCenter`, `guideBased`, `objectBased`, "
       "`controlledByParent`"},
      {R"(, "parent": -3)", "invalid value: integer `-3`, expected u64"},
      {R"(, "transition": {"duration": 2})", "missing field `kind`"},
  };
  for (const RecordsTestCase& c : more) {
    // A later key of the same name replaces the one before, as the parsed tree keeps the last.
    EXPECT_EQ(records_test_round<Page>(records_test_page(c.json)), c.result) << c.json;
  }
}

TEST(PageRecordJson, ColumnsGuidesAndMargins) {
  // Here an empty list and an absent one are different values: positions given as [] are written
  // back as [], while null is left out. A count of 0 is accepted as it stands. By position the
  // count and the gutter are both required, so [2] is too short.
  const RecordsTestCase columns[] = {
      {R"({"count": 0, "gutter": 12})", R"({"count":0,"gutter":12.0})"},
      {R"({"count": 2, "gutter": 12, "positions": []})", R"({"count":2,"gutter":12.0,"positions":[]})"},
      {R"({"count": 2, "gutter": 12, "positions": [0, 100.5]})",
       R"({"count":2,"gutter":12.0,"positions":[0.0,100.5]})"},
      {R"({"count": 2, "gutter": 12, "positions": null})", R"({"count":2,"gutter":12.0})"},
      {R"({"count": 2.0, "gutter": 12})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"gutter": 12})", "missing field `count`"},
      {"[2]", "invalid length 1, expected struct Columns with 3 elements"},
      {R"("two")", R"(invalid type: string "two", expected struct Columns)"},
  };
  for (const RecordsTestCase& c : columns) EXPECT_EQ(records_test_round<Columns>(c.json), c.result) << c.json;
  // The flags spread and locked are written even when false, whereas liquid is left out when false
  // and layer when it is null. The orientation and the position are required.
  const RecordsTestCase guides[] = {
      {R"({"orientation": "horizontal", "position": 100})",
       R"({"orientation":"horizontal","position":100.0,"spread":false,"locked":false})"},
      {R"({"orientation": "vertical", "position": 1, "liquid": false, "layer": null})",
       R"({"orientation":"vertical","position":1.0,"spread":false,"locked":false})"},
      {R"({"orientation": "diagonal", "position": 1})",
       "unknown variant `diagonal`, expected `horizontal` or `vertical`"},
      {R"({"position": 1})", "missing field `orientation`"},
      {R"(["vertical"])", "invalid length 1, expected struct Guide with 6 elements"},
      {"true", "invalid type: boolean `true`, expected struct Guide"},
  };
  for (const RecordsTestCase& c : guides) EXPECT_EQ(records_test_round<Guide>(c.json), c.result) << c.json;
}

TEST(TransitionRecordJson, DurationDefaultsToOneSecond) {
  // Only the kind is required, so ["zoomOut"] is complete while [] is not. The duration and the
  // horizontal flag are written even at their defaults, and a duration of 90 is kept as given. In
  // the object form the kind's value must be null: {"wipe": null} reads, {"wipe": 1} doesn't.
  const RecordsTestCase cases[] = {
      {R"({"kind": "fade"})", R"({"kind":"fade","duration":1.0,"horizontal":false})"},
      {R"({"kind": "split", "duration": 2})", R"({"kind":"split","duration":2.0,"horizontal":false})"},
      {R"({"kind": "blinds", "duration": 90, "horizontal": true})",
       R"({"kind":"blinds","duration":90.0,"horizontal":true})"},
      {R"({"kind": {"wipe": null}})", R"({"kind":"wipe","duration":1.0,"horizontal":false})"},
      {R"(["zoomOut"])", R"({"kind":"zoomOut","duration":1.0,"horizontal":false})"},
      {R"(["box", 0.5])", R"({"kind":"box","duration":0.5,"horizontal":false})"},
      {R"({"kind": {"wipe": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"kind": "ZoomIn"})",
       "unknown variant `ZoomIn`, expected one of `blinds`, `box`, `comb`, `cover`, `dissolve`, `fade`, `push`, "
       "`split`, `uncover`, `wipe`, `zoomIn`, `zoomOut`"},
      {R"({"duration": 1})", "missing field `kind`"},
      {R"({"kind": "fade", "duration": "1"})", R"(invalid type: string "1", expected f64)"},
      {R"({"kind": "fade", "horizontal": 0})", "invalid type: integer `0`, expected a boolean"},
      {"[]", "invalid length 0, expected struct PageTransition with 3 elements"},
      {R"(["fade", 1, true, 1])", "invalid length 4, expected fewer elements in array"},
  };
  for (const RecordsTestCase& c : cases) EXPECT_EQ(records_test_round<PageTransition>(c.json), c.result) << c.json;
}

TEST(SectionRecordJson, StartAloneWritesThreeKeys) {
  // A startNumber of 0 is a real value and is written back, while null means that none is set and
  // is left out. An empty prefix or marker is left out too, so it reads the same as an absent one.
  // The value 4294967296 is one more than 32 bits can hold, which makes it the smallest number
  // refused for its size.
  const RecordsTestCase cases[] = {
      {R"({"start": 0})", R"({"start":0,"style":"arabic","includePrefix":false})"},
      {R"({"start": 2, "startNumber": 0, "style": "symbols", "prefix": "A-", "marker": "Intro",)"
       R"( "includePrefix": true})",
       R"({"start":2,"startNumber":0,"style":"symbols","prefix":"A-","marker":"Intro","includePrefix":true})"},
      {R"({"start": 0, "startNumber": null, "prefix": "", "marker": ""})",
       R"({"start":0,"style":"arabic","includePrefix":false})"},
      {R"([3, null, "arabicFourDigits"])", R"({"start":3,"style":"arabicFourDigits","includePrefix":false})"},
      {"[]", "invalid length 0, expected struct Section with 6 elements"},
      {R"([0, null, "arabic", "", "", false, 1])", "invalid length 7, expected fewer elements in array"},
      {R"({"style": "arabic"})", "missing field `start`"},
      {R"({"start": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"start": 0, "startNumber": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"start": 0, "startNumber": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"start": 0, "style": "roman"})",
       "unknown variant `roman`, expected one of `arabic`, `upperRoman`, `lowerRoman`, `upperLetters`, "
       "`lowerLetters`, `arabicLeadingZero`, `arabicThreeDigits`, `arabicFourDigits`, `symbols`"},
      {R"({"start": 0, "includePrefix": "yes"})", R"(invalid type: string "yes", expected a boolean)"},
  };
  for (const RecordsTestCase& c : cases) EXPECT_EQ(records_test_round<Section>(c.json), c.result) << c.json;
}

TEST(SpreadRecordJson, DocumentAndParentSpreads) {
  // A spread needs its id, pages and items. The parent member is what sets a parent spread apart:
  // null or absent, nothing is written for it. Its own basedOn is optional in the same way, so
  // ["B", "Other", 3] gives basedOn 3 and a null leaves the key out. allowShuffle defaults to true
  // and is written either way.
  const RecordsTestCase cases[] = {
      {"[7, [], []]", R"({"id":7,"pages":[],"items":[],"allowShuffle":true})"},
      {R"({"id": 7, "pages": [], "items": [], "parent": null, "allowShuffle": false})",
       R"({"id":7,"pages":[],"items":[],"allowShuffle":false})"},
      {R"({"id": 3, "pages": [], "items": [], "parent": {"prefix": "A", "name": "Parent"}})",
       R"({"id":3,"pages":[],"items":[],"parent":{"prefix":"A","name":"Parent"},"allowShuffle":true})"},
      {R"({"id": 4, "pages": [], "items": [], "parent": ["B", "Other", 3]})",
       R"({"id":4,"pages":[],"items":[],"parent":{"prefix":"B","name":"Other","basedOn":3},"allowShuffle":true})"},
      {R"({"id": 4, "pages": [], "items": [], "parent": {"prefix": "B", "name": "P", "basedOn": null}})",
       R"({"id":4,"pages":[],"items":[],"parent":{"prefix":"B","name":"P"},"allowShuffle":true})"},
      {"[7, []]", "invalid length 2, expected struct Spread with 5 elements"},
      {"[7, [], [], null, true, 1]", "invalid length 6, expected fewer elements in array"},
      {R"({"id": 7, "pages": []})", "missing field `items`"},
      {R"({"id": 7, "pages": [], "items": [], "allowShuffle": "yes"})",
       R"(invalid type: string "yes", expected a boolean)"},
      {R"({"id": -7, "pages": [], "items": []})", "invalid value: integer `-7`, expected u64"},
      {R"({"id": 7, "pages": [], "items": [], "parent": {"name": "P"}})", "missing field `prefix`"},
      {R"({"id": 7, "pages": [], "items": [], "parent": ["A"]})",
       "invalid length 1, expected struct ParentInfo with 3 elements"},
      {R"({"id": 7, "pages": {}, "items": []})", "invalid type: map, expected a sequence"},
      {R"({"id": 7, "pages": [], "items": {}})", "invalid type: map, expected a sequence"},
      {R"({"id": 7, "pages": [5], "items": []})", "invalid type: integer `5`, expected struct Page"},
      {R"("spread")", R"(invalid type: string "spread", expected struct Spread)"},
  };
  for (const RecordsTestCase& c : cases) EXPECT_EQ(records_test_round<Spread>(c.json), c.result) << c.json;
  // Pages travel in order, whole.
  const std::string two = "{\"id\": 1, \"pages\": [" + records_test_page(R"(, "side": "left")") + ", " +
                          records_test_page(R"(, "id": 8, "x": 612, "side": "right")") + "], \"items\": []}";
  // Both pages come from the same base text. The second overrides id, x and side through repeated
  // keys, so it must read as page 8 at x 612 and not as a copy of page 7 at 0.
  const auto spread = json::read<Spread>(json(two));
  ASSERT_TRUE(spread) << spread.error().text();
  // The size is asserted first because the next lines index the second page.
  ASSERT_EQ(spread->pages.size(), 2u);
  EXPECT_EQ(spread->pages[1].id, PageId{8});
  EXPECT_EQ(spread->pages[1].x, 612);
  // Comparing the page lists covers every field that takes part in page equality, beyond the id
  // and x checked above.
  EXPECT_EQ(json::read<Spread>(json::to_value(*spread))->pages, spread->pages);
}

// The spread's items are page item records, read straight from the tree.
TEST(SpreadRecordJson, ItemsTravelWhole) {
  // An error inside an item comes out as the error of the whole spread, with the item's own
  // message unchanged.
  EXPECT_EQ(records_test_round<Spread>(R"({"id": 7, "pages": [], "items": [{"id": 1}]})"), "missing field `layer`");
  // The kind of a button given as the number 1 is refused here, because a variant must be named
  // when it is read straight from the tree. The path [[]] is the positional form of a path without
  // sub-paths.
  EXPECT_EQ(records_test_round<Spread>(
                R"({"id": 7, "pages": [], "items": [{"id": 1, "layer": 2, "path": [[]], "button": {"kind": 1}}]})"),
            "invalid type: integer `1`, expected variant identifier");
  Spread spread;
  // The item has an empty path and is otherwise as its constructor leaves it, so the trip relies
  // on the defaults being restored on reading.
  spread.items.push_back(share(Item(ItemId{3}, LayerId{2}, Shape::oval, PathData{})));
  const auto back = json::read<Spread>(json(compact(spread)));
  ASSERT_TRUE(back) << back.error().text();
  ASSERT_EQ(back->items.size(), 1u);
  // The spread holds its items through pointers, and reading creates new ones. The items
  // themselves are compared, since the pointers would differ.
  EXPECT_EQ(*back->items[0], *spread.items[0]);
}

TEST(AssetRecordJson, RecordsAndTheMap) {
  // The id, name and mime are required. A link or pixel size that is null and a page of 0 are left
  // out when written, while page 2 is kept. The pixel size must be exactly a pair, so [612] is
  // refused, and each number in it must fit an unsigned 32-bit integer, which rules out -1. An id
  // written as the string "5" is no number and is refused.
  const RecordsTestCase cases[] = {
      {R"({"id": 5, "name": "a.png", "mime": "image/png"})", R"({"id":5,"name":"a.png","mime":"image/png"})"},
      {R"({"id": 5, "name": "a.png", "mime": "image/png", "link": null, "pixels": null, "page": 0})",
       R"({"id":5,"name":"a.png","mime":"image/png"})"},
      {R"(["5", "a.png", "image/png"])", R"(invalid type: string "5", expected u64)"},
      {R"([5, "a.png", "image/png"])", R"({"id":5,"name":"a.png","mime":"image/png"})"},
      {R"({"id": 6, "name": "b.pdf", "mime": "application/pdf", "link": "/x/b.pdf", "page": 2,)"
       R"( "pixels": [612, 792]})",
       R"({"id":6,"name":"b.pdf","mime":"application/pdf","link":"/x/b.pdf","pixels":[612,792],"page":2})"},
      {R"({"id": 5, "name": "a.png"})", "missing field `mime`"},
      {R"([5, "a.png"])", "invalid length 2, expected struct Asset with 6 elements"},
      {R"([5, "a", "b", null, null, 0, 1])", "invalid length 7, expected fewer elements in array"},
      {R"({"id": 5, "name": "a", "mime": "b", "pixels": [612]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"id": 5, "name": "a", "mime": "b", "pixels": [612, -1]})", "invalid value: integer `-1`, expected u32"},
      {R"({"id": 5, "name": "a", "mime": "b", "page": 4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id": 5, "name": "a", "mime": "b", "link": 1})", "invalid type: integer `1`, expected a string"},
  };
  for (const RecordsTestCase& c : cases) EXPECT_EQ(records_test_round<Asset>(c.json), c.result) << c.json;

  // Stored under its key, whatever the id inside; written in id order; read without bytes.
  const auto map = json::read<AssetMap>(json(
      R"({"9": {"id": 5, "name": "a", "mime": "image/png"}, "10": {"id": 10, "name": "b", "mime": "image/gif"}})"));
  ASSERT_TRUE(map) << map.error().text();
  ASSERT_EQ(map->size(), 2u);
  // Looked up by the key 9 from the text. The outer dereference needs the entry to exist, which
  // the size check above makes likely but doesn't by itself prove for this key.
  const Asset& nine = **map->get(AssetId{9});
  // The id inside the record stays 5 although the entry is filed under 9; neither is corrected to
  // match the other.
  EXPECT_EQ(nine.id, AssetId{5});
  // The JSON form carries no file contents, so a freshly read asset has none.
  EXPECT_FALSE(nine.bytes);
  // The order is numeric: 9 comes before 10, although as text "10" would sort first.
  EXPECT_EQ(compact(*map), R"({"9":{"id":5,"name":"a","mime":"image/png"},"10":{"id":10,"name":"b","mime":"image/gif"}})");
  // Keys must be numbers in plain form. The leading zero makes "09" invalid, so 9 and 09 can't
  // both stand for the same entry.
  EXPECT_EQ(records_test_round<AssetMap>(R"({"09": {"id": 9, "name": "a", "mime": "b"}})"), "invalid number");
}

}  // namespace
}  // namespace qv
