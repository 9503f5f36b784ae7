// Margins and columns with the layout adjustment, the liquid layout rules, the document setup and
// page sizes through the session over the program's registry; the liquid rules also straight through
// cmd::liquid::apply. What they give is checked on the model, and on exported PDF files by poppler.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/tests/std_regex.hpp"
#include "compose/cache.hpp"
#include "doc/new_document.hpp"
#include "fonts/fontdb.hpp"
#include "doc/story/story.hpp"
#include "engine/layout/commands.hpp"
#include "engine/liquid/commands.hpp"
#include "format/container.hpp"
#include "geom/shapes.hpp"
#include "creation_fixture.hpp"
#include "file_fixture.hpp"

namespace qv {
namespace liquid_test {

using test::creation::box_is;
using test::creation::doc_of;
using test::creation::item_of;
using test::creation::run;
using test::creation::session_on;

// The tests rely on what Document::new_ gives each page besides its size: margins of 36 on all
// sides, one column with a gutter of 12, and the liquid rule off.
Document sized(std::size_t pages, bool facing, double width = 600, double height = 800) {
  NewDocument settings;
  settings.pages = pages;
  settings.facing_pages = facing;
  settings.width = width;
  settings.height = height;
  Document doc = Document::new_(settings);
  doc.next_id = std::max<std::uint64_t>(doc.next_id, 1000);  // above the ids the tests give items
  return doc;
}

// The path holds `r` itself and the transform stays the identity, so the item's bounds are `r`
// until something moves it. The id must be free in the document and below the 1000 set in `sized`.
Item box(std::uint64_t id, const Rect& r, LayerId layer = LayerId{1}) {
  return Item(ItemId{id}, layer, Shape::rectangle, shapes::rectangle(r));
}

// A group at `r` of two boxes, the group itself moved there by its transform.
Item group_at(std::uint64_t id, const Rect& r) {
  // Takes three ids: `id` for the group, `id + 1` and `id + 2` for its members. The next id given
  // by hand must be at least `id + 3`.
  Item g(ItemId{id}, LayerId{1}, Shape::group, {});
  const double w = r.width();
  const double h = r.height();
  // The members are in the group's own coordinates, starting at 0, 0. For r = {100, 100, 200, 200}
  // they are {0, 0, 50, 100} and {50, 0, 100, 100}, and the translation alone puts them on the
  // page.
  g.content = Content::Group({share(box(id + 1, {0, 0, w / 2, h})), share(box(id + 2, {w / 2, 0, w, h}))});
  g.xf = Affine::translate(r.x0, r.y0);
  return g;
}

// Appends the item as the last one of a document spread. The spread must exist, as the pointer is
// used unchecked.
void put(Document& doc, std::size_t spread, Item item) { doc.spread_mut(SpreadRef::doc(spread))->items.push_back(share(std::move(item))); }

// The bounds are in spread coordinates with the item's transform applied, so a group and a plain
// box can be compared in the same way.
Rect bounds_of(const Session& s, std::uint64_t id) { return item_of(s, id).bounds(); }

// The saved form serves two ends: an empty result shows that the document does not save, and equal
// bytes show equal content after undo and redo, where the document object may differ.
std::vector<std::uint8_t> bytes_of(const Document& doc) {
  auto b = format::save(doc);
  // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot be used in a
  // function that gives a value.
  EXPECT_TRUE(b) << b.error().text();
  return b ? *b : std::vector<std::uint8_t>{};
}

// A refusal leaves the document object and the history as they were.
::testing::AssertionResult refused(Session& s, std::string_view name, std::string_view params, std::string_view message) {
  // The document held before the call is compared with the one after it, so even a command that
  // swaps in an equal copy before refusing would be seen, provided DocPtr compares objects as
  // pointers do.
  const DocPtr before = s.active_doc()->document;
  const std::size_t steps = s.active_doc()->history.undo.size();
  const std::string got = run(s, name, params);
  // The whole text must match, with the command's name in the prefix. Refusals that begin
  // otherwise, such as "command … is not available right now", need a plain comparison.
  if (got != "invalid parameters for `" + std::string(name) + "`: " + std::string(message)) {
    return ::testing::AssertionFailure() << params << " gave " << got;
  }
  if (s.active_doc()->document != before || s.active_doc()->history.undo.size() != steps) {
    return ::testing::AssertionFailure() << params << " changed the document";
  }
  return ::testing::AssertionSuccess();
}

// ---- Margins and columns ----

TEST(LayoutMargins, ArgumentsSetWhatTheyCanRead) {
  struct Case {
    const char* params;
    Margins margins;
    std::uint32_t columns;
    double gutter;
  };
  // What a new page has; a row that expects it shows margins that were not read or that reached no
  // page.
  const Margins m36{36, 36, 36, 36};
  // A single number sets all four margins, and an object counts only when it has all four keys. An
  // empty page list and a list of unknown pages reach no page; only a missing list means every
  // page. Columns are held between 1 and 216 and the gutter at 0 or more, so 300 and -4 give 216
  // and 0. Each argument is read by itself: columns of -1 are passed over while the gutter of 5.5
  // is set.
  const Case cases[] = {
      {R"({"margins": 20})", {20, 20, 20, 20}, 1, 12},
      {R"({"margins": 20, "pages": []})", m36, 1, 12},
      {R"({"margins": 20, "pages": [99]})", m36, 1, 12},
      {R"({"margins": {"top": 1, "bottom": 2, "inside": 3}})", m36, 1, 12},
      {R"({"margins": [1, 2, 3, 4]})", m36, 1, 12},
      {R"({"margins": {"top": 1, "bottom": 2, "inside": 3, "outside": 4}})", {1, 2, 3, 4}, 1, 12},
      {R"({"margins": -10})", {-10, -10, -10, -10}, 1, 12},
      {R"({"columns": 0})", m36, 1, 12},
      {R"({"columns": 300, "gutter": -4})", m36, 216, 0},
      {R"({"columns": 2.0, "gutter": "5"})", m36, 1, 12},
      {R"({"columns": -1, "gutter": 5.5})", m36, 1, 5.5},
      {R"([{"margins": 20}])", m36, 1, 12},
  };
  for (const Case& c : cases) {
    // A fresh three-page document for each row, so that values set by one row cannot pass for
    // those of the next.
    auto s = session_on(sized(3, false));
    ASSERT_EQ(run(*s, "layout.marginsAndColumns", c.params), "null") << c.params;
    for (const Shared<Spread>& sp : doc_of(*s).spreads) {
      const Page& p = sp->pages[0];
      EXPECT_EQ(p.margins, c.margins) << c.params;
      EXPECT_EQ(p.columns.count, c.columns) << c.params;
      EXPECT_EQ(p.columns.gutter, c.gutter) << c.params;
    }
  }
  auto s = session_on(sized(3, false));
  // Pages are zero-based in this command, so 2 is the third page. The string "0" is not read and
  // the repeated 2 does no harm.
  ASSERT_EQ(run(*s, "layout.marginsAndColumns", R"({"pages": [2, "0", 2], "columns": 3})"), "null");
  EXPECT_EQ(doc_of(*s).spreads[0]->pages[0].columns.count, 1u);
  EXPECT_EQ(doc_of(*s).spreads[2]->pages[0].columns.count, 3u);
}

TEST(LayoutMargins, TheInsideMarginLiesAtTheSpine) {
  // In a facing document the first page stands alone and the second and third form the pair at
  // index 1.
  Document doc = sized(3, true, 572, 792);
  Spread& pair = *doc.spread_mut(SpreadRef::doc(1));
  // The order is top, bottom, inside, outside. On the left page the inside is the right edge, so
  // the box runs from 30 to 572 - 50 = 522; on the right page it runs from 572 + 50 to 1144 - 30.
  for (Page& p : pair.pages) p.margins = {10, 20, 50, 30};
  ASSERT_EQ(pair.pages[0].side, PageSide::left);
  EXPECT_TRUE(box_is(cmd::layout::margin_box(pair.pages[0]), {30, 10, 522, 772})) << "left page";
  EXPECT_TRUE(box_is(cmd::layout::margin_box(pair.pages[1]), {572 + 50, 10, 1144 - 30, 772})) << "right page";
  Page wide = pair.pages[1];
  // Inside and outside add up to 800 on a page 572 wide, and top and bottom to 1000 on 792. The
  // box collapses to the point where its left and top margins meet, and does not turn inside out.
  wide.margins = {500, 500, 400, 400};
  EXPECT_TRUE(box_is(cmd::layout::margin_box(wide), {572 + 400, 500, 572 + 400, 500})) << "margins wider than the page";
  const std::vector<cmd::layout::MarginBox> boxes = cmd::layout::margin_boxes(doc);
  ASSERT_EQ(boxes.size(), 5u) << "three document pages, then the parent's two";
  EXPECT_EQ(boxes[3].spread, SpreadRef::parent(0));
}

TEST(LayoutMargins, ObjectsFollowTheMarginArea) {
  // Page 1 of a facing document is a right page alone in its spread, its margin box 500 wide.
  Document doc = sized(3, true, 572, 792);
  // The group and the frame after it both fill the margin box exactly, so their new bounds are the
  // new margin box, while they get there in different ways.
  put(doc, 0, group_at(100, {36, 36, 536, 756}));
  put(doc, 0, box(110, {36, 36, 536, 756}));
  Item picture = box(120, {36, 36, 286, 286});
  Graphic g;
  // The graphic sits 4 to the right of and below its frame's corner and has no automatic fitting,
  // so a change of scale or of position can be seen apart.
  g.asset = AssetId{7};
  g.size = {100, 50};
  g.xf = Affine::translate(40, 40);
  picture.content = g;
  put(doc, 0, picture);
  Item fitted = box(130, {286, 36, 536, 286});
  // The frame above took its own copy, so the graphic can be changed here for the second frame
  // without touching the first.
  g.auto_fit = Fitting::fitProportionally;
  g.xf = Affine::translate(286, 36);
  fitted.content = g;
  put(doc, 0, fitted);
  put(doc, 1, box(140, {-300, 100, -250, 150}));  // on the pasteboard left of the second spread
  auto s = session_on(doc);
  ASSERT_EQ(run(*s, "layout.marginsAndColumns",
                R"({"pages": [0], "margins": {"top": 36, "bottom": 36, "inside": 56, "outside": 36}, "adjustLayout": true})"),
            "null");
  // The group is scaled 480 / 500 across as a whole; the frame keeps its transform and narrows.
  const Item& group = item_of(*s, 100);
  // Page 1 is a right page, so the inside margin is its left one: the box goes from {36 … 536} to
  // {56 … 536}, and x maps to 56 + (x - 36) × 0.96 while y stays.
  EXPECT_NEAR(group.xf.a, 0.96, 1e-12);
  EXPECT_NEAR(group.xf.d, 1, 1e-12);
  EXPECT_TRUE(box_is(bounds_of(*s, 100), {56, 36, 536, 756}, 1e-9));
  // For a plain frame the path takes the change, so its transform is still the identity.
  EXPECT_EQ(item_of(*s, 110).xf, Affine());
  EXPECT_TRUE(box_is(bounds_of(*s, 110), {56, 36, 536, 756}, 1e-9));
  // Without fitting the picture keeps its scale and moves with the frame's origin, which the mapping
  // takes from (0, 0) to (56 − 36 × 0.96, 0).
  const Graphic& kept = *item_of(*s, 120).content.graphic();
  EXPECT_EQ(kept.xf.a, 1);
  EXPECT_NEAR(kept.xf.e, 40 + 56 - 36 * 0.96, 1e-9);
  EXPECT_NEAR(kept.xf.f, 40, 1e-9);
  const Item& refit = item_of(*s, 130);
  // The expected transform is worked out anew from the frame's changed path, and the next checks
  // compare the stored one with it.
  const std::optional<Affine> want = refit.content.graphic()->fitted(*refit.path.bounds(), Fitting::fitProportionally);
  ASSERT_TRUE(want);
  EXPECT_TRUE(test::creation::near_affine(refit.content.graphic()->xf, *want));
  // The frame is now 240 wide and still 250 high, and the graphic is 100 × 50. The proportional
  // scale is the smaller of 2.4 and 5.
  EXPECT_NEAR(refit.content.graphic()->xf.a, 240.0 / 100, 1e-9) << "fitted into the narrower frame";
  EXPECT_TRUE(box_is(bounds_of(*s, 140), {-300, 100, -250, 150})) << "another spread";
  EXPECT_TRUE(doc_of(*s).check());

  // The left page's box loses 20 on its inside (right) edge: the pasteboard item left of the spread
  // follows that page.
  ASSERT_EQ(run(*s, "layout.marginsAndColumns",
                R"({"pages": [1], "margins": {"top": 36, "bottom": 36, "inside": 56, "outside": 36}, "adjustLayout": true})"),
            "null");
  // The left page's box goes from {36 … 536} to {36 … 516}, so the scale is 0.96 about x = 36. The
  // item's left edge goes from -300 to 36 - 336 × 0.96 = -286.56.
  const double k = 480.0 / 500.0;
  EXPECT_TRUE(box_is(bounds_of(*s, 140), {36 + (-300 - 36) * k, 100, 36 + (-250 - 36) * k, 150}, 1e-9));
}

TEST(LayoutMargins, BoxesWithoutAreaOrAnInverseLeaveItemsAlone) {
  Document doc = sized(1, false, 572, 792);
  // Inside and outside take 600 of a page 572 wide. A scale from a box without width cannot be
  // formed, so the margins change and the items stay.
  doc.spread_mut(SpreadRef::doc(0))->pages[0].margins = {36, 36, 300, 300};  // no width
  put(doc, 0, box(100, {100, 100, 200, 200}));
  auto s = session_on(doc);
  ASSERT_EQ(run(*s, "layout.marginsAndColumns", R"({"margins": 36, "adjustLayout": true})"), "null");
  EXPECT_TRUE(box_is(bounds_of(*s, 100), {100, 100, 200, 200}));

  Document flat = sized(1, false, 572, 792);
  Item squashed = box(100, {100, 100, 200, 200});
  // The mapping is in spread coordinates and has to be carried back through the item's transform
  // to reach its path. A height scaled to 0 has no inverse for that.
  squashed.xf = Affine::scale(1, 0);
  put(flat, 0, squashed);
  put(flat, 0, box(101, {100, 100, 200, 200}));
  auto t = session_on(flat);
  ASSERT_EQ(run(*t, "layout.marginsAndColumns", R"({"margins": 72, "adjustLayout": true})"), "null");
  EXPECT_EQ(item_of(*t, 100).path, squashed.path) << "no inverse: left as it is";
  // The neighbour does move, which shows that the adjustment ran and that only the squashed item
  // was passed over.
  EXPECT_FALSE(box_is(bounds_of(*t, 101), {100, 100, 200, 200}));
}

// ---- Liquid rules ----

TEST(Liquid, PageRulesObjectSettingsAndLiquidGuides) {
  Document doc = sized(3, false);
  put(doc, 0, box(100, {10, 10, 60, 60}));
  Item pinned = box(101, {10, 10, 60, 60});
  // The fields are, in order, resize width, resize height, then the pins at top, bottom, left and
  // right. This item is pinned at the top and right with a fixed size.
  pinned.liquid = ObjectLiquid{false, false, true, false, false, true};
  put(doc, 0, pinned);
  put(doc, 0, box(102, {70, 10, 120, 60}));
  // The last field says whether the guide is liquid; it starts as false, so the guide.liquid calls
  // further down can turn it on and off.
  doc.spread_mut(SpreadRef::doc(0))->pages[0].guides = {Guide{Orientation::vertical, 5, false, false, {}, false}};
  auto s = session_on(doc);
  // Each spread has one page here, so the first page of every spread covers the whole document.
  // The list is read anew from the current document at each call.
  const auto rules = [&] {
    std::vector<LiquidRule> out;
    for (const Shared<Spread>& sp : doc_of(*s).spreads) out.push_back(sp->pages[0].liquid);
    return out;
  };
  using R = LiquidRule;
  // Pages are 1-based here, unlike in layout.marginsAndColumns: 2 is the second page. The answer
  // counts the numbers listed, 0, 2 and 99, although only one of them names a page; the string is
  // not counted.
  ASSERT_EQ(run(*s, "liquid.pageRule", R"({"rule": "scale", "pages": [0, 2, 99, "1"]})"), R"({"pages":3})");
  EXPECT_EQ(rules(), (std::vector<R>{R::off, R::scale, R::off}));
  // The rule may also be written as an object with the rule's name as its key. Without a page list
  // it goes to every page.
  ASSERT_EQ(run(*s, "liquid.pageRule", R"({"rule": {"guideBased": null}})"), R"({"pages":3})");
  EXPECT_EQ(rules(), (std::vector<R>{R::guideBased, R::guideBased, R::guideBased}));
  // A missing rule means off, while a rule that is null is refused below.
  ASSERT_EQ(run(*s, "liquid.pageRule", "{}"), R"({"pages":3})");
  EXPECT_EQ(rules(), (std::vector<R>{R::off, R::off, R::off}));
  const char* const rule_refusal = "`rule`: off|scale|reCenter|guideBased|objectBased|controlledByParent";
  for (const char* rule : {"\"Scale\"", "null", "1"}) {
    EXPECT_TRUE(refused(*s, "liquid.pageRule", std::string(R"({"rule": )") + rule + "}", rule_refusal));
  }

  // Objects named by id stand in for the selection, as for every command that takes `ids`; ids that
  // name nothing do not.
  EXPECT_EQ(run(*s, "liquid.object", R"({"ids": [55]})"),
            "command `liquid.object` is not available right now: no object with id 55");
  // Only the setting given is changed. The others start from the defaults, which resize both ways
  // and pin nothing.
  ASSERT_EQ(run(*s, "liquid.object", R"({"ids": [100], "pinBottom": true})"), R"({"objects":1})");
  EXPECT_EQ(item_of(*s, 100).liquid, (ObjectLiquid{true, true, false, true, false, false}));
  s->active_doc()->selection.items = {ItemId{101}};
  // The pin at the bottom from the call before stays and the one at the top is added. "yes" is not
  // a bool and is passed over, and the answer gives 2 for the two ids listed although 55 names no
  // object.
  ASSERT_EQ(run(*s, "liquid.object", R"({"ids": [100, 55], "pinTop": true, "pinLeft": "yes"})"), R"({"objects":2})");
  EXPECT_EQ(item_of(*s, 100).liquid, (ObjectLiquid{true, true, true, true, false, false}));
  ASSERT_EQ(run(*s, "liquid.object", R"({"ids": [102], "pinTop": true})"), R"({"objects":1})");
  EXPECT_EQ(item_of(*s, 102).liquid, (ObjectLiquid{true, true, true, false, false, false})) << "from the defaults";
  // Without ids the command takes the selection, item 101, and keeps the pins it already had.
  ASSERT_EQ(run(*s, "liquid.object", R"({"resizeHeight": true})"), R"({"objects":1})");
  EXPECT_EQ(item_of(*s, 101).liquid, (ObjectLiquid{false, true, true, false, false, true})) << "the selection";

  // The index must be a whole number, while the page and the spread may be left out, as the calls
  // below show. A spread that does not exist has its own message; a page or an index that does not
  // exist gives "no such guide".
  EXPECT_TRUE(refused(*s, "guide.liquid", R"({"page": 0})", "`index` required"));
  EXPECT_TRUE(refused(*s, "guide.liquid", R"({"index": 1.0})", "`index` required"));
  EXPECT_TRUE(refused(*s, "guide.liquid", R"({"index": 1})", "no such guide"));
  EXPECT_TRUE(refused(*s, "guide.liquid", R"({"index": 0, "page": 1})", "no such guide"));
  EXPECT_TRUE(refused(*s, "guide.liquid", R"({"index": 0, "spread": 9})", "no such spread"));
  ASSERT_EQ(run(*s, "guide.liquid", R"({"index": 0, "on": 0})"), "null");
  EXPECT_TRUE(doc_of(*s).spreads[0]->pages[0].guides[0].liquid) << "`on` that is not a bool is true";
  ASSERT_EQ(run(*s, "guide.liquid", R"({"index": 0, "on": false})"), "null");
  EXPECT_FALSE(doc_of(*s).spreads[0]->pages[0].guides[0].liquid);
}

// One 600 × 800 page (in a spread of `pages`, the page acted on first) with the rule, resized to
// `w` × `h`; gives the document after the rule has applied.
struct Resized {
  // The document after the rule has applied, with the page's rectangle from before the change, in
  // spread coordinates.
  Document doc;
  Rect former;
};
// The steps keep the order the rule needs: the former rectangle is noted, the page gets its new
// size, the spread is laid out, and only then does the rule compare the two. The document is taken
// by value, so the caller's own copy is not changed unless it was moved in.
Resized resize_first(Document doc, LiquidRule rule, double w, double h) {
  Spread& s = *doc.spread_mut(SpreadRef::doc(0));
  Page& p = s.pages[0];
  p.liquid = rule;
  // Must be read before the width and height are overwritten; taken later, it would equal the new
  // page and the rule would find nothing to do.
  const Rect former{p.x, 0, p.x + p.width, p.height};
  p.width = w;
  p.height = h;
  // Gives the pages their places in the spread again, so that the rule reads the page's final
  // rectangle.
  layout_pages(s.pages);
  cmd::liquid::apply(doc, SpreadRef::Kind::doc, 0, 0, former);
  return {std::move(doc), former};
}

TEST(Liquid, RulesMoveAndResizeThePagesItems) {
  const Rect item{100, 100, 200, 200};
  // The item covers 100 to 200 across. This guide runs through it, the next one only touches its
  // right edge, and the third lies across but is not liquid; only the first may stretch the item.
  Guide across{Orientation::vertical, 150, false, false, {}, true};
  Guide touching{Orientation::vertical, 200, false, false, {}, true};
  Guide not_liquid{Orientation::vertical, 150, false, false, {}, false};
  struct Case {
    const char* name;
    LiquidRule rule;
    double w, h;
    std::vector<Guide> guides;
    // Left empty, the item has no settings of its own, which is not the same as settings with
    // every pin off.
    std::optional<ObjectLiquid> settings;
    Rect want;
  };
  // Scale takes the smaller factor about the page's centre: 600 to 300 gives 0.5, so the left edge
  // goes to 150 + (100 - 300) × 0.5 = 50. A guide across the item doubles its width with the page,
  // from {100, 200} to {200, 400}. A guide at the edge leaves the width at 100 and only moves the
  // centre from 150 to 300, which gives {250, 350}.
  const Case cases[] = {
      {"scale 600 × 800 to 300 × 800", LiquidRule::scale, 300, 800, {}, {}, {50, 250, 100, 300}},
      {"reCenter 100 wider", LiquidRule::reCenter, 700, 800, {}, {}, {150, 100, 250, 200}},
      {"reCenter 100 taller", LiquidRule::reCenter, 600, 900, {}, {}, {100, 150, 200, 250}},
      {"guideBased with a guide across", LiquidRule::guideBased, 1200, 800, {across}, {}, {200, 100, 400, 200}},
      {"guideBased with a guide at the edge", LiquidRule::guideBased, 1200, 800, {touching}, {}, {250, 100, 350, 200}},
      {"guideBased with a guide that is not liquid", LiquidRule::guideBased, 1200, 800, {not_liquid}, {}, {250, 100, 350, 200}},
      {"objectBased without settings", LiquidRule::objectBased, 1200, 400, {}, {}, {200, 50, 400, 100}},
      {"objectBased pinned both sides, fixed width", LiquidRule::objectBased, 1200, 800, {},
       ObjectLiquid{false, false, false, false, true, true}, {400, 100, 500, 200}},
      {"objectBased pinned both sides, resized", LiquidRule::objectBased, 1200, 800, {},
       ObjectLiquid{true, false, false, false, true, true}, {100, 100, 800, 200}},
      {"objectBased pinned right and bottom", LiquidRule::objectBased, 1200, 1000, {},
       ObjectLiquid{false, true, false, true, false, true}, {700, 275, 800, 400}},
      {"objectBased pinned top and left", LiquidRule::objectBased, 1200, 1000, {},
       ObjectLiquid{true, false, true, false, true, false}, {100, 100, 300, 200}},
      {"off", LiquidRule::off, 1200, 1000, {}, {}, item},
  };
  for (const Case& c : cases) {
    Document doc = sized(1, false);
    Item it = box(100, item);
    // With both sides pinned on a page grown from 600 to 1200, the distances 100 and 400 leave the
    // span 100 to 800: a resizable item fills it, a fixed one keeps its 100 in the middle, at 400
    // to 500. Pinned right and bottom at 1200 × 1000, the item ends at 800 and 400, and its height
    // grows by 1000 / 800 to 125, so its top is 275.
    it.liquid = c.settings;
    put(doc, 0, it);
    doc.spread_mut(SpreadRef::doc(0))->pages[0].guides = c.guides;
    Resized r = resize_first(std::move(doc), c.rule, c.w, c.h);
    EXPECT_TRUE(box_is(r.doc.item(ItemId{100})->bounds(), c.want, 1e-9)) << c.name;
    // The same size again changes nothing under any rule.
    const Document before = r.doc;
    // The former rectangle now equals the current page, so every rule, with or without settings or
    // guides, must leave the spread equal to what it was.
    cmd::liquid::apply(r.doc, SpreadRef::Kind::doc, 0, 0, Rect{0, 0, c.w, c.h});
    EXPECT_EQ(r.doc.spreads[0], before.spreads[0]) << c.name << ": unchanged size";
  }
}

TEST(Liquid, GroupsScaleAsAWholeAndTextFramesReshape) {
  Document doc = sized(2, false);
  Page& first = doc.spread_mut(SpreadRef::doc(0))->pages[0];
  // One guide each way: the vertical one runs through the group only, the horizontal one through
  // the text frame only. Each item can therefore be stretched in one direction alone.
  first.guides = {Guide{Orientation::vertical, 150, false, false, {}, true},
                  Guide{Orientation::horizontal, 450, false, false, {}, true}};
  put(doc, 0, group_at(100, {100, 100, 200, 200}));
  const auto [frame, story] = *doc.add_text_frame(SpreadRef::doc(0), {300, 400, 400, 500}, LayerId{1}, "Text", {});
  (void)story;
  put(doc, 0, box(103, {-300, 100, -200, 200}));  // the pasteboard left of the page
  Item flat = box(104, {300, 300, 400, 400});
  // A width scaled to 0 has no inverse, so the change of the page cannot be carried into the path.
  flat.xf = Affine::scale(0, 1);
  put(doc, 0, flat);
  // Both sides double, so a stretched direction has the factor 2, and an item that is not
  // stretched has its centre's coordinate doubled.
  Resized r = resize_first(std::move(doc), LiquidRule::guideBased, 1200, 1600);
  const Item& group = *r.doc.item(ItemId{100});
  EXPECT_NEAR(group.xf.a, 2, 1e-12) << "the group takes the mapping into its transform";
  EXPECT_NEAR(group.xf.d, 1, 1e-12);
  // The members' paths keep the group's own coordinates: the first is still 50 wide although it
  // shows at twice that on the page.
  EXPECT_EQ(group.content.group()->items[0]->path, box(101, {0, 0, 50, 100}).path) << "members stay";
  const Item& text = *r.doc.item(frame);
  EXPECT_EQ(text.xf, Affine()) << "a text frame keeps its transform, and its text its size";
  // Across, the width of 100 stays and the centre goes from 350 to 700, giving 650 to 750. Down,
  // the frame is stretched from 400 … 500 to 800 … 1000.
  EXPECT_TRUE(box_is(text.bounds(), {650, 800, 750, 1000}, 1e-9)) << "reshaped across the horizontal guide only";
  // No guide crosses this item, so only its centre moves, from (-250, 150) to (-500, 300).
  EXPECT_TRUE(box_is(r.doc.item(ItemId{103})->bounds(), {-550, 250, -450, 350}, 1e-9)) << "the pasteboard goes with the first page";
  EXPECT_EQ(r.doc.item(ItemId{104})->path, flat.path) << "no inverse: left as it is";
  EXPECT_TRUE(r.doc.check());
}

TEST(Liquid, ControlledByParent) {
  Document doc = sized(3, true);
  Spread& parent = *doc.spread_mut(SpreadRef::parent(0));
  ASSERT_EQ(parent.pages.size(), 2u);
  // The two parent pages get different rules, so the way an item moves tells which parent page its
  // own page followed.
  parent.pages[0].liquid = LiquidRule::reCenter;
  parent.pages[1].liquid = LiquidRule::objectBased;
  // Spread 1 holds a left and a right page with parent A; page 0 (right) has none.
  Spread& pair = *doc.spread_mut(SpreadRef::doc(1));
  for (Page& p : pair.pages) p.liquid = LiquidRule::controlledByParent;
  doc.spread_mut(SpreadRef::doc(0))->pages[0].liquid = LiquidRule::controlledByParent;
  // The page asks for its parent's rule but has no parent to take it from.
  doc.spread_mut(SpreadRef::doc(0))->pages[0].parent.reset();
  put(doc, 0, box(100, {100, 100, 200, 200}));
  put(doc, 1, box(101, {100, 100, 200, 200}));
  put(doc, 1, box(102, {700, 100, 800, 200}));
  // Copied before any width changes; the check of the parent page at the end starts from this
  // copy.
  Document before = doc;
  // Each page 100 wider, laid out again, its items moved with it as the page commands do.
  for (const std::size_t k : {0u, 1u}) {
    Spread& s = *doc.spread_mut(SpreadRef::doc(k));
    for (Page& p : s.pages) p.width = 700;
    layout_pages(s.pages);
  }
  // Widening the left page moves the right page from 600 to 700, and its item has to go with it
  // before the rule applies. Otherwise the item would be measured from the wrong place on its
  // page.
  make_mut(doc.spread_mut(SpreadRef::doc(1))->items[1]).xf.e += 100;
  cmd::liquid::apply(doc, SpreadRef::Kind::doc, 0, 0, {0, 0, 600, 800});
  cmd::liquid::apply(doc, SpreadRef::Kind::doc, 1, 0, {0, 0, 600, 800});
  // The former rectangle has the old size at the new place, because the page's move has already
  // been carried out on the item. The rule then sees only the growth from 600 to 700.
  cmd::liquid::apply(doc, SpreadRef::Kind::doc, 1, 1, {700, 0, 1300, 800});
  EXPECT_TRUE(box_is(doc.item(ItemId{100})->bounds(), {100, 100, 200, 200})) << "no parent: nothing moves";
  // Re-centring moves the item by half of the growth, 50.
  EXPECT_TRUE(box_is(doc.item(ItemId{101})->bounds(), {150, 100, 250, 200})) << "left page: the parent's first page";
  // The right page follows the parent's last page (object based, no settings: scaled by 7/6 across).
  const double k = 700.0 / 600.0;
  EXPECT_TRUE(box_is(doc.item(ItemId{102})->bounds(), {700 + 100 * k, 100, 700 + 200 * k, 200}, 1e-9));
  // A parent page's own "controlledByParent" does nothing.
  Spread& ps = *before.spread_mut(SpreadRef::parent(0));
  ps.pages[1].liquid = LiquidRule::controlledByParent;
  ps.items.push_back(share(box(103, {700, 100, 800, 200})));
  // The page grows, so a rule that did apply would have something to do; the spread is expected to
  // stay the same all the same.
  ps.pages[1].width = 700;
  const Document kept = before;
  cmd::liquid::apply(before, SpreadRef::Kind::parent, 0, 1, {600, 0, 1200, 800});
  EXPECT_EQ(before.parents[0], kept.parents[0]);
}

// ---- Document setup and page size ----

TEST(LayoutSetup, QueryAndArguments) {
  Document doc = sized(2, false);
  // Four different values, so that a side out of its place in the answer would show.
  doc.settings.bleed = {1, 2, 3, 4};
  auto s = session_on(doc);
  // Noted before the queries: with no settings to change, the command only answers, and must leave
  // the same document object, the same revision and no undo step.
  const DocPtr first = s->active_doc()->document;
  const std::uint64_t revision = s->active_doc()->revision;
  const std::string setup =
      R"({"binding":"leftToRight","bleed":[1.0,2.0,3.0,4.0],"facingPages":false,"height":800.0,"intent":"print",)"
      R"("pages":2,"slug":[0.0,0.0,0.0,0.0],"startPage":1,"width":600.0})";
  EXPECT_EQ(run(*s, "layout.documentSetup", "{}"), setup);
  EXPECT_EQ(run(*s, "layout.documentSetup", "[1]"), setup);
  EXPECT_EQ(s->active_doc()->document, first);
  EXPECT_EQ(s->active_doc()->revision, revision);
  EXPECT_TRUE(s->active_doc()->history.undo.empty());

  struct Case {
    const char* params;
    const char* key;
    const char* want;
  };
  // A list of the wrong length or with a value of the wrong kind is passed over as a whole, while
  // a negative number in a good list becomes 0. A single number goes to all four sides. An unknown
  // intent does not keep facingPages beside it from being set. Sizes, page counts and start pages
  // are raised to at least 1.
  const Case cases[] = {
      {R"({"bleed": [5, 6, 7]})", "bleed", "[1.0,2.0,3.0,4.0]"},
      {R"({"bleed": [5, "6", 7, 8]})", "bleed", "[1.0,2.0,3.0,4.0]"},
      {R"({"bleed": -5})", "bleed", "[0.0,0.0,0.0,0.0]"},
      {R"({"slug": [5, -6, 7, 8.5]})", "slug", "[5.0,0.0,7.0,8.5]"},
      {R"({"intent": "tv", "facingPages": true})", "intent", "\"print\""},
      {R"({"intent": "tv", "facingPages": true})", "facingPages", "true"},
      {R"({"intent": {"web": null}})", "intent", "\"web\""},
      {R"({"binding": "rightToLeft"})", "binding", "\"rightToLeft\""},
      {R"({"binding": 1})", "binding", "\"leftToRight\""},
      {R"({"startPage": 0})", "startPage", "1"},
      {R"({"startPage": 7})", "startPage", "7"},
      {R"({"pages": 0})", "pages", "1"},
      {R"({"pages": 5})", "pages", "5"},
      {R"({"width": 0.5})", "width", "1.0"},
      {R"({"width": -3, "height": 1e-9})", "height", "1.0"},
      {R"({"width": "700"})", "width", "600.0"},
  };
  // Each row begins again from the same document, so a value the row does not set is the one from
  // `doc`.
  for (const Case& c : cases) {
    auto t = session_on(doc);
    const std::string got = run(*t, "layout.documentSetup", c.params);
    // The answer is the whole setup, so only the one key is looked for, such as "width":1.0.
    const std::string want = "\"" + std::string(c.key) + "\":" + c.want;
    EXPECT_NE(got.find(want), std::string::npos) << c.params << " gave " << got;
    EXPECT_TRUE(doc_of(*t).check()) << c.params;
  }
  // Ten pages of the largest width side by side still end at a finite edge, so the document saves.
  Document row = sized(3, false);
  // Together with the next line this puts all three pages side by side in the first spread, where
  // the place of a page is the sum of the widths before it.
  ASSERT_TRUE(row.page_to_spread(1, 0));
  ASSERT_TRUE(row.page_to_spread(2, 0));
  auto wide = session_on(row);
  ASSERT_NE(run(*wide, "layout.documentSetup", R"({"width": 1e308})").find("\"width\":1e+307"), std::string::npos);
  EXPECT_FALSE(bytes_of(doc_of(*wide)).empty());
  ASSERT_EQ(run(*wide, "layout.pageSize", R"({"pages": [3], "width": 1.7e308})"), R"({"pages":1})");
  // The two pages before it are 1e307 wide each, so the third begins at 2e307.
  EXPECT_EQ(doc_of(*wide).spreads[0]->pages[2].x, 2e307);
  EXPECT_FALSE(bytes_of(doc_of(*wide)).empty());
  // More pages than one command adds are cut to 9,999, made in one insertion.
  auto big = session_on(sized(1, true));
  EXPECT_NE(run(*big, "layout.documentSetup", R"({"pages": 10000})").find("\"pages\":9999"), std::string::npos);
  EXPECT_TRUE(doc_of(*big).check());
}

TEST(LayoutSetup, StartPageMakesTheFirstSection) {
  Document doc = sized(4, false);
  // The section begins at the third page with the number 10. Setting the start page puts another
  // section before it and leaves this one in place.
  doc.sections = {Section{2, 10}};
  auto s = session_on(doc);
  ASSERT_NE(run(*s, "layout.documentSetup", R"({"startPage": 5})").find("\"startPage\":5"), std::string::npos);
  ASSERT_EQ(doc_of(*s).sections.size(), 2u);
  EXPECT_EQ(doc_of(*s).sections[0], (Section{0, 5}));
  EXPECT_EQ(doc_of(*s).sections[1], (Section{2, 10}));
}

TEST(LayoutSetup, ANewSizeReachesEveryPage) {
  auto s = session_on(sized(3, true));
  // One page gets a size of its own first, to show that the setup also reaches pages that differ
  // from the document's size.
  ASSERT_NE(run(*s, "layout.pageSize", R"({"pages": [2], "width": 300, "height": 300})").find("pages"), std::string::npos);
  ASSERT_NE(run(*s, "layout.documentSetup", R"({"height": 500})").find("\"height\":500.0"), std::string::npos);
  const Document& doc = doc_of(*s);
  // Only the height was given, yet the page of 300 × 300 is 600 wide again: every page takes the
  // full size from the settings.
  EXPECT_EQ(doc.settings.page_width, 600);
  for (const auto* list : {&doc.spreads, &doc.parents}) {
    for (const Shared<Spread>& sp : *list) {
      double x = 0;
      for (const Page& p : sp->pages) {
        EXPECT_EQ(p.width, 600);
        EXPECT_EQ(p.height, 500);
        // The places are laid out anew, each page beginning where the one before it ends, on
        // parent spreads as well.
        EXPECT_EQ(p.x, x);
        x += p.width;
      }
    }
  }
}

TEST(LayoutSetup, PageSizeArguments) {
  auto s = session_on(sized(3, false));
  const char* const pages = "give `pages` (1-based)";
  struct Case {
    const char* params;
    const char* message;
  };
  // One bad page refuses the whole list, so [1, 4] fails on three pages. The anchor must be a
  // whole number written as one: 1.0 and 1e0 are refused like a string. One session serves all
  // rows, since a refusal leaves nothing behind.
  const Case refusals[] = {
      {"{}", pages},
      {R"({"pages": []})", pages},
      {R"({"pages": [0]})", pages},
      {R"({"pages": [1, 4]})", pages},
      {R"({"pages": ["1"]})", pages},
      {R"({"pages": [1], "preset": "B9"})", "no preset `B9`"},
      {R"({"pages": [1], "anchor": 9})", "`anchor`: 0–8"},
      {R"({"pages": [1], "anchor": -1})", "`anchor`: 0–8"},
      {R"({"pages": [1], "anchor": 1.0})", "`anchor`: 0–8"},
      {R"({"pages": [1], "anchor": 1e0})", "`anchor`: 0–8"},
      {R"({"pages": [1], "anchor": "1"})", "`anchor`: 0–8"},
      {R"({"pages": [1], "anchor": true})", "`anchor`: 0–8"},
  };
  for (const Case& c : refusals) EXPECT_TRUE(refused(*s, "layout.pageSize", c.params, c.message));
  for (const Case& c : {Case{"{}", pages}, Case{R"({"pages": [4]})", pages}}) {
    EXPECT_TRUE(refused(*s, "layout.pageOptions", c.params, c.message));
  }
  // Looks the page up in the current document at each call. The reference should not be kept over
  // a command, which may put another document in its place.
  const auto page = [&](std::size_t i) -> const Page& { return doc_of(*s).spreads[i]->pages[0]; };
  // A page listed twice is counted twice. The preset's name is read without regard to case and
  // wins over the width, and a null anchor counts as not given.
  ASSERT_EQ(run(*s, "layout.pageSize", R"({"pages": [2, 2], "preset": "a4", "width": 100, "anchor": null})"),
            R"({"pages":2})");
  // A4 is 210 × 297 mm, and 210 × 72 / 25.4 = 595.2756 points.
  EXPECT_NEAR(page(1).width, 595.2755905511812, 1e-9);
  EXPECT_NEAR(page(1).height, 841.8897637795276, 1e-9);
  // The width is raised to 1, the preset that is not a string is passed over, and the height not
  // given stays at 800.
  ASSERT_EQ(run(*s, "layout.pageSize", R"({"pages": [3], "width": 0.5, "preset": 7})"), R"({"pages":1})");
  EXPECT_EQ(page(2).width, 1);
  EXPECT_EQ(page(2).height, 800);
  // Without showParentOverlay the listed pages have it turned off.
  ASSERT_EQ(run(*s, "layout.pageOptions", R"({"pages": [1, 3]})"), R"({"pages":2})");
  EXPECT_FALSE(page(0).show_parent_overlay);
  ASSERT_EQ(run(*s, "layout.pageOptions", R"({"pages": [1, 3], "showParentOverlay": true})"), R"({"pages":2})");
  EXPECT_TRUE(page(0).show_parent_overlay && page(2).show_parent_overlay && !page(1).show_parent_overlay);
}

TEST(LayoutSetup, PagesGrowAboutTheirAnchor) {
  // A facing spread of a left and a right page, and a spread of three single pages.
  Document doc = sized(3, true);
  put(doc, 1, box(100, {100, 100, 200, 200}));   // on the left page
  put(doc, 1, box(101, {700, 100, 800, 200}));   // on the right page
  // Guide positions are in spread coordinates: 650 is 50 into the right page, which begins at 600.
  doc.spread_mut(SpreadRef::doc(1))->pages[1].guides = {Guide{Orientation::vertical, 650, false, false, {}, false}};
  auto s = session_on(doc);
  ASSERT_EQ(run(*s, "layout.pageSize", R"({"pages": [2], "width": 700})"), R"({"pages":1})");
  const Spread& pair = *doc_of(*s).spreads[1];
  // The page is 100 wider and its right edge must stay at the spine, 600, so it begins at -100.
  // Its item goes with it from 100 to 0.
  EXPECT_EQ(pair.pages[0].x, -100) << "the left page grows outwards";
  EXPECT_EQ(pair.pages[1].x, 600) << "the spine stays";
  EXPECT_TRUE(box_is(bounds_of(*s, 100), {0, 100, 100, 200})) << "kept at its place from the page's left edge";
  EXPECT_TRUE(box_is(bounds_of(*s, 101), {700, 100, 800, 200}));
  EXPECT_EQ(pair.pages[1].guides[0].position, 650);

  Document three = sized(3, false);
  ASSERT_TRUE(three.page_to_spread(1, 0));
  ASSERT_TRUE(three.page_to_spread(2, 0));
  put(three, 0, box(100, {100, 100, 200, 200}));
  put(three, 0, box(101, {700, 100, 800, 200}));
  put(three, 0, box(102, {1300, 100, 1400, 200}));
  // The last page gets a guide each way, since only its vertical one should follow when an earlier
  // page grows wider.
  three.spread_mut(SpreadRef::doc(0))->pages[2].guides = {Guide{Orientation::vertical, 1250, false, false, {}, false},
                                                           Guide{Orientation::horizontal, 50, false, false, {}, false}};
  three.spread_mut(SpreadRef::doc(0))->pages[1].guides = {Guide{Orientation::vertical, 650, false, false, {}, false},
                                                           Guide{Orientation::horizontal, 50, false, false, {}, false}};
  auto t = session_on(three);
  // Anchor 4 is the middle of the nine points counted from the top left. The page grows by 20 ×
  // 10, so its own items and guides move by half, 10 and 5, while the last page moves by the full
  // 20 across and not at all down.
  ASSERT_EQ(run(*t, "layout.pageSize", R"({"pages": [2], "width": 620, "height": 810, "anchor": 4})"), R"({"pages":1})");
  const Spread& row = *doc_of(*t).spreads[0];
  EXPECT_EQ(row.pages[1].x, 600);
  EXPECT_EQ(row.pages[2].x, 1220);
  EXPECT_TRUE(box_is(bounds_of(*t, 100), {100, 100, 200, 200})) << "pages before stay";
  EXPECT_TRUE(box_is(bounds_of(*t, 101), {710, 105, 810, 205})) << "the anchor's share of the growth";
  EXPECT_TRUE(box_is(bounds_of(*t, 102), {1320, 100, 1420, 200})) << "later pages move by the growth";
  EXPECT_EQ(row.pages[2].guides[0].position, 1270);
  EXPECT_EQ(row.pages[2].guides[1].position, 50);
  EXPECT_EQ(row.pages[1].guides[0].position, 660);
  EXPECT_EQ(row.pages[1].guides[1].position, 55);
  // No anchor is given, so 0 is used: the page grows to the right and downwards, and what lies on
  // it stays.
  ASSERT_EQ(run(*t, "layout.pageSize", R"({"pages": [2], "width": 640, "height": 820})"), R"({"pages":1})");
  EXPECT_TRUE(box_is(bounds_of(*t, 101), {710, 105, 810, 205})) << "anchor 0 keeps the top-left";
  EXPECT_TRUE(doc_of(*t).check());
}

TEST(LayoutSetup, LiquidPagesFollowTheSetup) {
  // Three single pages, each re-centring an item in its middle.
  Document doc = sized(3, false);
  for (std::size_t k = 0; k < 3; ++k) {
    doc.spread_mut(SpreadRef::doc(k))->pages[0].liquid = LiquidRule::reCenter;
    // The item's centre is (300, 400), the centre of a 600 × 800 page, so it must stay centred
    // through every change of width below.
    put(doc, k, box(100 + k, {250, 350, 350, 450}));
  }
  doc.spread_mut(SpreadRef::doc(2))->pages[0].liquid = LiquidRule::scale;
  auto s = session_on(doc);
  // Facing pages regroup the second and third page into one spread: each item stays in the middle
  // of its page, moved once, with its page.
  ASSERT_NE(run(*s, "layout.documentSetup", R"({"facingPages": true})").find("\"facingPages\":true"), std::string::npos);
  ASSERT_EQ(doc_of(*s).spreads.size(), 2u);
  EXPECT_TRUE(box_is(bounds_of(*s, 100), {250, 350, 350, 450}));
  EXPECT_TRUE(box_is(bounds_of(*s, 101), {250, 350, 350, 450}));
  // The third page is now the right one and begins at 600, so its item is 600 further across than
  // before. Being moved twice would put it off its page.
  EXPECT_TRUE(box_is(bounds_of(*s, 102), {850, 350, 950, 450}));
  ASSERT_NE(run(*s, "layout.documentSetup", R"({"width": 800, "facingPages": false})").find("\"width\":800.0"),
            std::string::npos);
  ASSERT_EQ(doc_of(*s).spreads.size(), 3u);
  // The new centre is 400 across, so the item is moved by 50. Its size of 100 is unchanged.
  EXPECT_TRUE(box_is(bounds_of(*s, 100), {350, 350, 450, 450}));
  EXPECT_TRUE(box_is(bounds_of(*s, 101), {350, 350, 450, 450}));
  // Scaled by min(800 / 600, 800 / 800) = 1 about the middle: moved only.
  EXPECT_TRUE(box_is(bounds_of(*s, 102), {350, 350, 450, 450}, 1e-9));
  // With adjustLayout the margins lead and the liquid rules rest.
  ASSERT_NE(run(*s, "layout.documentSetup", R"({"width": 600, "adjustLayout": true})").find("width"), std::string::npos);
  // The margin box goes from 800 - 72 = 728 wide to 600 - 72 = 528 with its left edge at 36, so
  // the item's left edge goes to about 263.7. Re-centring would have put it at 250 and kept its
  // width.
  const double k = 528.0 / 728.0;
  EXPECT_TRUE(box_is(bounds_of(*s, 100), {36 + (350 - 36) * k, 350, 36 + (450 - 36) * k, 450}, 1e-9));
  EXPECT_TRUE(doc_of(*s).check());
}

// ---- What the exported file shows ----

using filetest::shell;

std::filesystem::path pdf_path(std::string_view name) {
  // The process id is part of the name, so test processes running at the same time do not write to
  // one another's files.
  return std::filesystem::temp_directory_path() / ("qv_layout_" + std::to_string(::getpid()) + "_" + std::string(name));
}

// Exports the active document to a file of its own and gives its path.
std::filesystem::path exported(Session& s, std::string_view name, std::string_view extra = "") {
  const std::filesystem::path file = pdf_path(name);
  // `extra` is put into the JSON as it stands, before the closing brace, so it must begin with a
  // comma when it is not empty. The path is not escaped.
  const std::string got = run(s, "file.exportPdf", R"({"path": ")" + file.string() + "\"" + std::string(extra) + "}");
  EXPECT_NE(got.find("\"bytes\""), std::string::npos) << got;
  return file;
}

TEST(LayoutPdf, PageSizesAndBleedReadBack) {
  // The shell's `command -v` fails when the tool is not installed; the test is then skipped and
  // not failed.
  if (std::system("command -v pdfinfo >/dev/null") != 0) GTEST_SKIP() << "no pdfinfo";
  auto s = session_on(sized(3, false, 612, 792));
  ASSERT_EQ(run(*s, "layout.pageSize", R"({"pages": [1, 3], "preset": "A4"})"), R"({"pages":2})");
  ASSERT_EQ(run(*s, "layout.pageSize", R"({"pages": [2], "preset": "letter"})"), R"({"pages":1})");
  ASSERT_NE(run(*s, "layout.documentSetup", R"({"bleed": [9, 9, 9, 9]})").find("\"bleed\":[9.0"), std::string::npos);
  const std::filesystem::path file = exported(*s, "sizes.pdf");
  const std::string info = shell("pdfinfo -f 1 -l 3 '" + file.string() + "'");
  EXPECT_NE(info.find("Page    1 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  612 x 792 pts (letter)"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  // With the bleed the trim box is the page, the bleed box 9 pt beyond it on every side.
  const std::filesystem::path with_bleed = exported(*s, "bleed.pdf", R"(, "bleed": true)");
  const std::string boxes = shell("pdfinfo -box -f 2 -l 2 '" + with_bleed.string() + "'");
  std::filesystem::remove(with_bleed);
  const qv::test::Regex trim(R"(Page    2 TrimBox: +([0-9.]+) +([0-9.]+) +([0-9.]+) +([0-9.]+))");
  const qv::test::Regex bleed(R"(Page    2 BleedBox: +([0-9.]+) +([0-9.]+) +([0-9.]+) +([0-9.]+))");
  qv::test::Match t;
  qv::test::Match b;
  ASSERT_TRUE(qv::test::regex_search(boxes, t, trim)) << boxes;
  ASSERT_TRUE(qv::test::regex_search(boxes, b, bleed)) << boxes;
  // Groups 1 and 2 are the box's lower left corner, where the bleed lies 9 below the trim, and
  // groups 3 and 4 its upper right corner, where it lies 9 above.
  for (std::size_t i = 1; i <= 4; ++i) {
    const double d = std::stod(b[i]) - std::stod(t[i]);
    EXPECT_NEAR(d, i <= 2 ? -9 : 9, 1e-3) << boxes;
  }
  // The second page was set to letter, so the trim box is still 612 wide with the bleed exported.
  EXPECT_NEAR(std::stod(t[3]) - std::stod(t[1]), 612, 1e-3) << boxes;
  std::filesystem::remove(file);
}

TEST(LayoutPdf, SectionNumbersOnParentPages) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "no pdftotext";
  Document doc = sized(7, false, 300, 200);
  // The parent page shows the page's number; every page takes that parent.
  const auto made = doc.add_text_frame(SpreadRef::parent(0), {20, 20, 280, 80}, LayerId{1}, "\xEE\x80\x80", {});
  ASSERT_TRUE(made);
  // The font is set on the character itself, so the number on every page asks for a family that
  // the database made below can hold.
  auto& over = doc.story_mut(made->second)->chars.front().over.edit();
  over.font_family = "DejaVu Sans";
  over.font_style = "Book";
  auto s = session_on(doc);
  // The text set in Debian's DejaVu faces, read on this thread rather than by the background scan.
  static const fonts::FontDb& dejavu = []() -> const fonts::FontDb& {
    // Static, so that it is scanned once and outlives the cache built on it further down. Without
    // the compiled-in fonts it holds just what the folder scan finds.
    static fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
    const std::string folder = "/usr/share/fonts/truetype/dejavu";
    db.scan_folders(std::span<const std::string>(&folder, 1));
    return db;
  }();
  if (!dejavu.has_family("DejaVu Sans")) GTEST_SKIP() << "no DejaVu fonts";
  // Put in place before the export, which sets the text, so that the export finds the faces
  // scanned above.
  s->cache = std::make_shared<compose::cache::Cache>(dejavu);
  ASSERT_NE(run(*s, "layout.section", R"({"page": 5, "startNumber": 1, "style": "lowerRoman"})").find("\"iii\""),
            std::string::npos);
  const std::filesystem::path file = exported(*s, "numbers.pdf");
  const std::string text = shell("pdftotext -layout '" + file.string() + "' -");
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  // The parent's text is the only text on each page, so there is one word for each of the seven
  // pages. The section starts on page 5, which leaves i to iii for the last three.
  EXPECT_EQ(words, (std::vector<std::string>{"1", "2", "3", "4", "i", "ii", "iii"})) << text;
  std::filesystem::remove(file);
}

// The corners of every filled rectangle pdftocairo draws in page `page` of the file, in drawing
// order, as [x0, y0, x1, y1] in points from the page's top-left corner.
std::vector<Rect> svg_rects(const std::filesystem::path& file, int page) {
  // The name is the same for every page drawn by this process, so the file is read and removed
  // before the next call.
  const std::filesystem::path svg = pdf_path("page.svg");
  shell("pdftocairo -svg -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + file.string() + "' '" +
            svg.string() + "'");
  // When the tool wrote no file the text is empty and no rectangle is found, which the caller's
  // check of the count reports.
  const std::string text = test::read_file(svg).value_or("");
  std::filesystem::remove(svg);
  std::vector<Rect> out;
  // Matches only a closed path of one M and three L points, that is, a shape with four corners;
  // longer paths and curves are left out.
  const qv::test::Regex path(R"(<path[^>]*fill-rule[^>]*d="M ([-0-9.e]+) ([-0-9.e]+) L ([-0-9.e]+) ([-0-9.e]+) L ([-0-9.e]+) ([-0-9.e]+) L ([-0-9.e]+) ([-0-9.e]+) Z)");
  for (const qv::test::Match& m : qv::test::regex_matches(text, path)) {
    Rect r = Rect::from_point({std::stod(m[1]), std::stod(m[2])});
    // The first corner is the start and the other three widen the rectangle, in groups 3 and 4, 5
    // and 6, 7 and 8. The order in which the corners are drawn therefore does not matter.
    for (int k = 3; k <= 7; k += 2) r = r.united(Point{std::stod(m[k]), std::stod(m[k + 1])});
    out.push_back(r);
  }
  return out;
}

TEST(LayoutPdf, LiquidRectanglesWhereTheRulesPutThem) {
  if (std::system("command -v pdftocairo >/dev/null") != 0) GTEST_SKIP() << "no pdftocairo";
  Document doc = sized(3, false);
  // One rule for each page, all starting from the same box, so the three results can be told apart
  // by their places.
  const LiquidRule rules[] = {LiquidRule::reCenter, LiquidRule::scale, LiquidRule::objectBased};
  for (std::size_t k = 0; k < 3; ++k) {
    doc.spread_mut(SpreadRef::doc(k))->pages[0].liquid = rules[k];
    Item it = box(100 + k, {100, 100, 200, 200});
    it.fill = Fill::with_swatch("[Black]");
    // Only the page with the object-based rule needs settings: pinned at the top and left, with
    // neither side resized.
    if (k == 2) it.liquid = ObjectLiquid{false, false, true, false, true, false};
    put(doc, k, it);
  }
  auto s = session_on(doc);
  ASSERT_EQ(run(*s, "layout.pageSize", R"({"pages": [1, 2, 3], "width": 800, "height": 1000})"), R"({"pages":3})");
  const std::filesystem::path file = exported(*s, "liquid.pdf");
  const Rect want[] = {
      {200, 200, 300, 300},      // re-centred: moved by the change of the page's centre (100, 100)
      {150, 125, 275, 250},      // scaled by min(800 / 600, 1000 / 800) = 1.25 about the page's centre
      {100, 100, 200, 200},      // pinned top and left at a fixed size
  };
  for (int page = 1; page <= 3; ++page) {
    const std::vector<Rect> rects = svg_rects(file, page);
    ASSERT_EQ(rects.size(), 1u) << "page " << page;
    // The drawn rectangle is compared loosely, as the numbers have been through two text formats;
    // the model's own bounds on the next line are held to 1e-9.
    EXPECT_TRUE(box_is(rects[0], want[page - 1], 1e-3)) << "page " << page;
    EXPECT_TRUE(box_is(bounds_of(*s, 100 + static_cast<std::uint64_t>(page) - 1), want[page - 1], 1e-9)) << page;
  }
  std::filesystem::remove(file);
}

// ---- Random runs ----

TEST(LayoutLiquidRandom, CommandsUndoAndRedoKeepTheDocumentSound) {
  Document doc = sized(4, true);
  put(doc, 0, group_at(100, {100, 100, 300, 300}));
  const auto [f1, story] = *doc.add_text_frame(SpreadRef::doc(1), {50, 50, 300, 300}, LayerId{1}, "Threaded text", {});
  // The second frame is empty and is threaded after the first, so the random runs also change the
  // frames of a story that spans two pages.
  const auto [f2, other] = *doc.add_text_frame(SpreadRef::doc(1), {650, 50, 900, 300}, LayerId{1}, "", {});
  (void)story;
  (void)other;
  EXPECT_TRUE(doc.thread(f1, f2));
  Item picture = box(110, {100, 400, 300, 600});
  Graphic g;
  g.asset = AssetId{7};
  g.size = {50, 50};
  g.auto_fit = Fitting::fillProportionally;
  picture.content = g;
  put(doc, 2, picture);
  // The picture refers to asset 7, so the document gets an asset with that id.
  Asset a;
  a.id = AssetId{7};
  a.name = "p.png";
  doc.assets.insert_or_assign(a.id, share(std::move(a)));
  // The guide at 150 runs through the first text frame, which gives the guide-based rule something
  // to stretch.
  doc.spread_mut(SpreadRef::doc(1))->pages[0].guides = {Guide{Orientation::vertical, 150, false, false, {}, true}};
  doc.spread_mut(SpreadRef::parent(0))->items.push_back(share(box(120, {10, 10, 60, 60})));
  doc.next_id = std::max<std::uint64_t>(doc.next_id, 1000);
  ASSERT_TRUE(doc.check());

  // Ordinary sizes are mixed with zero, negative, fractional and very large ones and with values
  // of the wrong kind, so that both the limits and the refusals are reached.
  const std::vector<std::string> numbers = {"0", "1", "2", "5", "-3", "0.5", "612", "1e308", "-1e308", "1000000000",
                                             "\"x\"", "null", "[1,2,3,4]"};
  const std::vector<std::string> rules = {"\"off\"", "\"scale\"", "\"reCenter\"", "\"guideBased\"", "\"objectBased\"",
                                           "\"controlledByParent\"", "\"bad\""};
  // The seed is fixed and this engine gives the same sequence for a seed everywhere, so a failing
  // step can be reached again. A draw added or taken out shifts every step after it.
  std::mt19937 rng(20240611);
  const auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  const auto n = [&] { return pick(numbers); };
  auto s = session_on(doc);
  int changed = 0;
  for (int step = 0; step < 160; ++step) {
    std::string name;
    std::string params;
    // Nine commands have a case of their own by number and the tenth value falls to the default.
    // Some draws are out of range on purpose of the ranges used, such as anchor 9 and page 0 of a
    // section, and end in a refusal.
    switch (rng() % 10) {
      case 0: name = "layout.documentSetup", params = "{\"width\":" + n() + ",\"height\":" + n() + ",\"facingPages\":" + (rng() % 2 ? "true" : "false") + "}"; break;
      case 1: name = "layout.documentSetup", params = "{\"pages\":" + std::to_string(rng() % 7) + ",\"adjustLayout\":" + (rng() % 2 ? "true" : "false") + ",\"width\":" + n() + "}"; break;
      case 2: name = "layout.pageSize", params = "{\"pages\":[" + std::to_string(1 + rng() % 4) + "],\"width\":" + n() + ",\"height\":" + n() + ",\"anchor\":" + std::to_string(rng() % 10) + "}"; break;
      case 3: name = "layout.marginsAndColumns", params = "{\"margins\":" + n() + ",\"columns\":" + n() + ",\"adjustLayout\":true}"; break;
      case 4: name = "liquid.pageRule", params = "{\"rule\":" + pick(rules) + "}"; break;
      case 5: name = "liquid.object", params = "{\"ids\":[100,110,120],\"pinLeft\":" + std::string(rng() % 2 ? "true" : "false") + ",\"resizeWidth\":" + (rng() % 2 ? "true" : "false") + "}"; break;
      case 6: name = "layout.section", params = "{\"page\":" + std::to_string(rng() % 6) + ",\"startNumber\":" + n() + "}"; break;
      case 7: name = "layer.new", params = "{}"; break;
      // Merges the bottom layer into the top one. With a single layer the two are the same and
      // nothing is merged; layers added by the case before give it work.
      case 8: name = "layer.merge", params = "{\"ids\":[" + std::to_string(doc_of(*s).layers.back().id.value) + "],\"into\":" + std::to_string(doc_of(*s).layers.front().id.value) + "}"; break;
      default: name = "guide.liquid", params = "{\"page\":" + std::to_string(rng() % 2) + ",\"index\":0,\"spread\":" + std::to_string(rng() % 3) + "}"; break;
    }
    if (name == "liquid.object") s->active_doc()->selection.items = {ItemId{100}};
    const DocPtr before = s->active_doc()->document;
    // Saved before the command runs, as this is what undo must bring back.
    const std::vector<std::uint8_t> before_bytes = bytes_of(*before);
    const std::string got = run(*s, name, params);
    const DocPtr after = s->active_doc()->document;
    // Covers both kinds of refusal, bad parameters and a command that is not available. The
    // document must then be the one from before.
    if (got.starts_with("invalid parameters") || got.starts_with("command")) {
      ASSERT_EQ(after, before) << "step " << step << ": " << name << " " << params << " failed and changed the document";
      continue;
    }
    ASSERT_TRUE(after->check()) << "step " << step << ": " << name << " " << params << ": " << after->check().error().message();
      // When the document stayed the same there is no step of this command to take back, and an
      // undo here would reverse an earlier one.
      if (after == before) continue;
    ++changed;
    const std::vector<std::uint8_t> after_bytes = bytes_of(*after);
    ASSERT_FALSE(after_bytes.empty()) << "step " << step << ": " << name << " " << params << " left a document that saves";
    // Undo must give back the saved bytes from before and redo those from after. The redo also
    // leaves the change in place, so the next step builds on it and the document drifts further
    // from the start.
    ASSERT_TRUE(s->execute("edit.undo", test::js("{}"))) << name;
    ASSERT_EQ(bytes_of(doc_of(*s)), before_bytes) << "step " << step << ": undo of " << name << " " << params;
    ASSERT_TRUE(s->execute("edit.redo", test::js("{}"))) << name;
    ASSERT_EQ(bytes_of(doc_of(*s)), after_bytes) << "step " << step << ": redo of " << name << " " << params;
  }
  // Refused and idle steps are not counted, so this guards against a run of 160 steps in which
  // undo and redo were hardly tried.
  EXPECT_GT(changed, 60) << "the run changed the document too seldom to say much";
}

}  // namespace liquid_test
}  // namespace qv
