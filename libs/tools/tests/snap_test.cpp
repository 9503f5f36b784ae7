// Smart snapping: the stages in their order, ties, which targets count, the overlays of a hit, and
// inputs that are not usable.
#include "tools/snap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "doc/document.hpp"
#include "tools/context.hpp"
#include "tools_fixture.hpp"

namespace qv::tools {
namespace {

using test::group;
using test::page;
using test::rect;
using test::spread;

// A facing spread of two 600 × 800 pages (the left one at x 0, the right one at x 600), no
// margins and no baseline grid, with `items`; snapping by everything but the document grid, at zoom 1 with a zone of 4.
struct SnapCase {
  // Cases edit this document freely before run(), which builds the layout and the context's copy
  // from it.
  Document doc;
  ToolContext ctx;
  snap::SnapRequest request;

  explicit SnapCase(std::vector<Item> items = {}) {
    doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}, Layer{.id = LayerId{2}, .name = "Hidden", .visible = false}};
    doc.spreads = {spread({page(600, 800, PageSide::left), page(600, 800, PageSide::right)}, std::move(items))};
    // No baseline grid unless a case sets one.
    doc.settings.baseline_grid.increment = 0;
    request.spread = SpreadRef::doc(0);
  }
  // The pages are reached as const through the spread, so the cast is what lets a case edit them
  // in place. Call it after giving doc.spreads a new value: a reference taken before belongs to
  // the spread that was replaced, and margins or guides set on it are lost to the run.
  Page& left() { return const_cast<Page&>(doc.spreads[0]->pages[0]); }
  Page& right() { return const_cast<Page&>(doc.spreads[0]->pages[1]); }
  // Rebuilds layout, document and zoom from the case each time, so edits made between two runs
  // count. Zoom has to be set as ctx.view.zoom, because ctx.zoom is overwritten here. Tests that
  // call other snap functions with this ctx need one run() first to fill in the layout.
  snap::Snap run() {
    ctx.layout = CanvasLayout::make(doc, false);
    ctx.doc = std::make_shared<const Document>(doc);
    ctx.zoom = ctx.view.zoom;
    return snap::snap(ctx, request);
  }
  // Only the stage of pages and items.
  void alignment_only() {
    // Page edges still count after this, as they belong to the same stage as item edges; margins,
    // columns, ruler guides and baselines go with the guides switch.
    ctx.view.snap_to_guides = false;
    ctx.view.snap_to_document_grid = false;
  }
};

// The position is an x for a vertical guide and a y for a horizontal one. `whole_spread` lets a
// guide reach boxes over the other page as well.
Guide guide(Orientation orientation, double position, bool whole_spread = false) {
  Guide g;
  g.orientation = orientation;
  g.position = position;
  g.spread = whole_spread;
  return g;
}

Item on_layer(Item item, LayerId layer) {
  item.layer = layer;
  return item;
}

TEST(Snap, StagesTiesAndTargets) {
  const struct Row {
    const char* name;
    // Runs on a fresh case before the snap. Replacing doc.spreads is how a row brings in items, as
    // the case is built without them.
    std::function<void(SnapCase&)> setup;
    // The move expected for the box: target minus edge, so a box right of or below its target gets
    // a negative number.
    double dx, dy;
  } rows[] = {
      {"a zone of 0 snaps nothing",
       [](SnapCase& c) {
         // The box lies 0.5 from the page's corner, well within an ordinary zone, so the zone
         // alone keeps it in place.
         c.ctx.view.snap_zone = 0;
         c.request.rect = {0.5, 0.5, 100, 100};
       },
       0, 0},
      {"a negative zone snaps nothing",
       [](SnapCase& c) {
         c.ctx.view.snap_zone = -4;
         c.request.rect = {0.5, 0.5, 100, 100};
       },
       0, 0},
      {"at zoom 2 four pixels reach 2 points",
       [](SnapCase& c) {
         // The zone is in screen pixels and is divided by the zoom: 4 / 2 = 2 points. The edge at
         // 101.9 is 1.9 from the guide and snaps; the next row's 102.1 is just out of reach.
         c.ctx.view.zoom = 2;
         c.left().guides = {guide(Orientation::vertical, 100)};
         c.request.rect = {101.9, 300, 150, 301};
         c.request.edges_y = {false, false, false};
       },
       -1.9, 0},
      {"at zoom 2 not 2.1 points",
       [](SnapCase& c) {
         c.ctx.view.zoom = 2;
         c.left().guides = {guide(Orientation::vertical, 100)};
         c.request.rect = {102.1, 300, 150, 301};
         c.request.edges_y = {false, false, false};
       },
       0, 0},
      {"the document grid beats a nearer guide",
       [](SnapCase& c) {
         c.ctx.view.snap_to_document_grid = true;
         c.doc.settings.grid = DocumentGrid{72, 72, 1};
         c.left().guides = {guide(Orientation::vertical, 73.5)};
         // A box of no size, so its edges and centre are all at 73. The guide at 73.5 is 0.5 away
         // and the grid line at 72 is 1 away, yet the grid wins: an earlier stage with a hit ends
         // the search whatever a later one could offer.
         c.request.rect = {73, 300, 73, 300};
         c.request.edges_y = {false, false, false};
       },
       -1, 0},
      {"a guide and a baseline at one distance: the guide",
       [](SnapCase& c) {
         c.doc.settings.baseline_grid = BaselineGrid{8, 12};
         c.left().guides = {guide(Orientation::horizontal, 100)};
         // Baselines start at 8 and repeat every 12, so the nearest is 8 + 8 * 12 = 104. The top
         // at 102 is 2 from it and 2 from the guide at 100.
         c.request.rect = {300, 102, 350, 152};
         c.request.edges_x = {false, false, false};
         c.request.edges_y = {true, false, false};
       },
       0, -2},
      {"a baseline strictly nearer wins",
       [](SnapCase& c) {
         c.doc.settings.baseline_grid = BaselineGrid{8, 12};
         c.left().guides = {guide(Orientation::horizontal, 100)};
         // Now the guide is 2.5 away and the baseline at 104 only 1.5. Guides and baselines share
         // a stage, so here distance decides and order merely settles ties.
         c.request.rect = {300, 102.5, 350, 152};
         c.request.edges_x = {false, false, false};
         c.request.edges_y = {true, false, false};
       },
       0, 1.5},
      {"a page edge before an item edge at the same distance",
       [](SnapCase& c) {
         c.alignment_only();
         c.doc.spreads = {spread({page(600, 800, PageSide::left), page(600, 800, PageSide::right)},
                                 [] {
                                   std::vector<Item> v;
                                   v.push_back(rect(1, {2, 400, 40, 500}));
                                   return v;
                                 }())};
         // The left edge at 1 is 1 from the page edge at 0 and 1 from the item's edge at 2; moving
         // by -1 shows the page was chosen.
         c.request.rect = {1, 300, 30, 301};
         c.request.edges_y = {false, false, false};
       },
       -1, 0},
      {"of two items at one distance the earlier",
       [](SnapCase& c) {
         c.alignment_only();
         c.doc.spreads = {spread({page(600, 800, PageSide::left), page(600, 800, PageSide::right)},
                                 [] {
                                   std::vector<Item> v;
                                   v.push_back(rect(1, {99, 400, 140, 500}));
                                   v.push_back(rect(2, {60, 500, 101, 600}));
                                   return v;
                                 }())};
         // The left edge at 100 lies midway between item 1's left edge at 99 and item 2's right
         // edge at 101.
         c.request.rect = {100, 300, 130, 301};
         c.request.edges_y = {false, false, false};
       },
       -1, 0},
      {"a horizontal guide of the left page leaves a box over the right page",
       [](SnapCase& c) {
         c.left().guides = {guide(Orientation::horizontal, 300)};
         // The box is 1 below the guide's y, but its x range of 700..800 is outside the left page,
         // where this guide ends.
         c.request.rect = {700, 301, 800, 380};
         c.request.edges_x = {false, false, false};
       },
       0, 0},
      {"the same guide as a spread guide takes it",
       [](SnapCase& c) {
         c.left().guides = {guide(Orientation::horizontal, 300, true)};
         c.request.rect = {700, 301, 800, 380};
         c.request.edges_x = {false, false, false};
       },
       0, -1},
      {"margins of the other page are offered",
       [](SnapCase& c) {
         c.left().margins = {0, 0, 3, 0};  // a left page: its inside margin is on the right
         c.right().margins = {0, 0, 50, 0};
         // The left page's margin line is at 600 - 3 = 597. The page edge at 600 is nearer, 0.5
         // against 3.5, but is tried in a later stage, so the margin takes the box although it
         // belongs to the page the box isn't over.
         c.request.rect = {600.5, 300, 640, 301};
         c.request.edges_y = {false, false, false};
       },
       -3.5, 0},
      {"columns of a page, on x",
       [](SnapCase& c) {
         c.right().margins = {0, 0, 20, 20};
         c.right().columns.count = 2;
         c.right().columns.gutter = 10;
         // The right page runs from 600 to 1200; less 20 on both sides that leaves 560, and less
         // the gutter 550, or 275 a column.
         c.request.rect = {906.5, 300, 950, 301};  // the columns: 620..895 and 905..1180
         c.request.edges_y = {false, false, false};
       },
       -1.5, 0},
      {"a hidden item is no target",
       [](SnapCase& c) {
         c.alignment_only();
         Item hidden = rect(1, {100, 400, 200, 500});
         hidden.hidden = true;
         c.doc.spreads = {spread({page(600, 800, PageSide::left), page(600, 800, PageSide::right)}, {hidden})};
         c.request.rect = {102, 300, 130, 301};
         c.request.edges_y = {false, false, false};
       },
       0, 0},
      {"an item on a hidden layer is",
       [](SnapCase& c) {
         // Hiding a layer doesn't take its items out of the alignment targets, unlike hiding the
         // item itself and unlike a ruler guide, which a hidden layer does switch off.
         c.alignment_only();
         c.doc.spreads = {spread({page(600, 800, PageSide::left), page(600, 800, PageSide::right)},
                                 {on_layer(rect(1, {100, 400, 200, 500}), LayerId{2})})};
         c.request.rect = {102, 300, 130, 301};
         c.request.edges_y = {false, false, false};
       },
       -2, 0},
      {"a moving member's group is boxed by its other members",
       [](SnapCase& c) {
         c.alignment_only();
         c.doc.spreads = {spread({page(600, 800, PageSide::left), page(600, 800, PageSide::right)},
                                 {group(3, {rect(10, {100, 400, 150, 450}), rect(11, {300, 400, 350, 450})})})};
         c.request.moving = {ItemId{10}};
         c.request.rect = {297, 100, 320, 150};  // 3 from member 11's left; 197 from member 10's
         c.request.edges_y = {false, false, false};
       },
       3, 0},
      {"centres only",
       [](SnapCase& c) {
         c.alignment_only();
         c.ctx.view.align_edges = false;
         c.doc.spreads = {spread({page(600, 800, PageSide::left), page(600, 800, PageSide::right)},
                                 {rect(1, {100, 400, 200, 500})})};
         // With edges allowed, the left edge would win by being only 1 from the item's.
         c.request.rect = {101, 100, 202, 150};  // edges 1 and 2 off, centre 1.5 off
         c.request.edges_y = {false, false, false};
       },
       -1.5, 0},
      {"no edge flags",
       [](SnapCase& c) {
         c.left().guides = {guide(Orientation::vertical, 100), guide(Orientation::horizontal, 100)};
         c.request.rect = {101, 101, 150, 150};
         // Both guides are 1 away; without a flag no part of the box may be drawn to them.
         c.request.edges_x = {false, false, false};
         c.request.edges_y = {false, false, false};
       },
       0, 0},
      {"a guide on a hidden layer is passed over",
       [](SnapCase& c) {
         Guide g = guide(Orientation::vertical, 100);
         g.layer = LayerId{2};
         c.left().guides = {g};
         c.request.rect = {101, 300, 150, 301};
         c.request.edges_y = {false, false, false};
       },
       0, 0},
      {"a parent item shifted onto its page",
       [](SnapCase& c) {
         c.alignment_only();
         // The parent page's item is at 100..200 in the parent's own spread. The right page begins
         // at 600, so it shows from 700 and the box moves from 702 by -2.
         c.doc.parents = {spread({page(600, 800)}, {rect(50, {100, 400, 200, 500})}, SpreadId{7})};
         c.right().parent = SpreadId{7};
         c.request.rect = {702, 100, 750, 150};  // the item shows at 700..800
         c.request.edges_y = {false, false, false};
       },
       -2, 0},
      {"an overridden parent item is not offered",
       [](SnapCase& c) {
         c.alignment_only();
         c.doc.parents = {spread({page(600, 800)}, {rect(50, {100, 400, 200, 500})}, SpreadId{7})};
         c.right().parent = SpreadId{7};
         // The same setup as the row before, with the item listed as overridden on this page: that
         // alone takes it out of the targets.
         c.right().overridden = {ItemId{50}};
         c.request.rect = {702, 100, 750, 150};
         c.request.edges_y = {false, false, false};
       },
       0, 0},
      {"a parent's own parent through basedOn",
       [](SnapCase& c) {
         c.alignment_only();
         auto base = spread({page(600, 800)}, {rect(60, {100, 400, 200, 500})}, SpreadId{8});
         auto child = spread({page(600, 800)}, {}, SpreadId{7});
         // Copied because spread() hands out something that can't be changed in place. The child,
         // 7, has no items and is based on 8, so a hit at 700 can only come from following the
         // chain; 8 being based on 7 again would make an unguarded walk endless.
         Spread made = *child;
         made.parent = ParentInfo{"B", "B-Parent", SpreadId{8}};
         Spread base_made = *base;
         base_made.parent = ParentInfo{"A", "A-Parent", SpreadId{7}};  // a loop back: visited stops it
         c.doc.parents = {share(std::move(made)), share(std::move(base_made))};
         c.right().parent = SpreadId{7};
         c.request.rect = {702, 100, 750, 150};
         c.request.edges_y = {false, false, false};
       },
       -2, 0},
  };
  for (const Row& row : rows) {
    // Built anew for every row, so switches and pages changed by one setup can't leak into the
    // next.
    SnapCase c;
    row.setup(c);
    const snap::Snap s = c.run();
    EXPECT_NEAR(s.dx, row.dx, 1e-9) << row.name;
    EXPECT_NEAR(s.dy, row.dy, 1e-9) << row.name;
    EXPECT_FALSE(s.angle) << row.name;
  }
}

TEST(Snap, GuidesOfAHit) {
  // A box hit: the guide runs along the target's edge over both boxes and 6 points past them, in
  // canvas coordinates (the facing spread's spine sits on canvas x = 0).
  SnapCase c({rect(1, {100, 400, 200, 500})});
  c.alignment_only();
  // The left edge at 101 snaps to the item's 100. Together the boxes cover y 100..500, so the
  // guide runs from 94 to 506.
  c.request.rect = {101, 100, 150, 150};
  c.request.edges_y = {false, false, false};
  snap::Snap s = c.run();
  ASSERT_EQ(s.guides.size(), 1u);
  const auto* g = std::get_if<overlay::Guide>(&s.guides[0]);
  ASSERT_NE(g, nullptr);
  // Read after run(), which is what creates the layout.
  const Affine slot = c.ctx.layout->slots[0].xf;
  EXPECT_EQ(g->from, slot.apply({100, 94}));
  EXPECT_EQ(g->to, slot.apply({100, 506}));

  // A line hit (a guide) draws nothing of its own; hits on both axes give x's overlays first.
  SnapCase d({rect(1, {100, 400, 200, 500})});
  d.ctx.view.snap_to_document_grid = false;
  d.left().guides = {guide(Orientation::horizontal, 48)};
  d.request.rect = {101, 50, 150, 90};
  snap::Snap both = d.run();
  EXPECT_DOUBLE_EQ(both.dx, -1);
  EXPECT_DOUBLE_EQ(both.dy, -2);
  // Both axes moved, yet only x adds an overlay, because its target is an item's edge while y
  // landed on a ruler guide.
  ASSERT_EQ(both.guides.size(), 1u);
  // `slot` comes from the other case but fits here, as both use the same pair of pages.
  EXPECT_EQ(std::get<overlay::Guide>(both.guides[0]).from.x, slot.apply({100, 0}).x);

  // Gap marks and a dimension label become a dimension, then a guide and a label at label_at.
  snap::AxisHit hit;
  hit.target = 10.0;
  // The second mark has an end that isn't a number and must be dropped, which is why three
  // overlays are expected below and not four.
  hit.marks = {{{0, 0}, {10, 0}, "10 pt"}, {{0, 0}, {NAN, 0}, "lost"}};
  // The rectangle holds the ends of the dimension line, from (0, 5) to (12, 5). The text is placed
  // at the request's label_at and not on the line.
  hit.label = std::pair{std::string("1p0"), Rect{0, 5, 12, 5}};
  d.request.label_at = {3, 4};
  std::vector<Overlay> out;
  // Uses the layout left in d.ctx by the run above.
  snap::push_hit_guides(out, d.ctx.layout, d.request, 0, hit, d.request.rect);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(std::get<overlay::Dimension>(out[0]).text, "10 pt");
  EXPECT_EQ(std::get<overlay::Guide>(out[1]).to, slot.apply({12, 5}));
  EXPECT_EQ(std::get<overlay::Label>(out[2]).at, slot.apply({3, 4}));
}

TEST(Snap, PointsRotationsAndUnusableInput) {
  SnapCase c;
  c.left().guides = {guide(Orientation::vertical, 100), guide(Orientation::horizontal, 200)};
  // The result doesn't matter; the call fills in the context that snap_point needs.
  c.run();
  // A point snaps on both axes at once: 98 is 2 from the vertical guide and 203 is 3 from the
  // horizontal one, both within 4. Ruler guides add no overlay, so the list stays empty.
  const auto [p, guides] = snap::snap_point(c.ctx, SpreadRef::doc(0), {98, 203});
  EXPECT_EQ(p, (Point{100, 200}));
  EXPECT_TRUE(guides.empty());
  // No spread of that index: nothing.
  EXPECT_EQ(snap::snap_point(c.ctx, SpreadRef::doc(5), {98, 203}).first, (Point{98, 203}));

  // A rotation never moves the box; with no items there is no angle either.
  c.request.kind = snap::SnapKind::Rotate;
  // The right edge at 99 is 1 from the guide at 100, so a move would have snapped.
  c.request.rect = {98, 198, 99, 199};
  EXPECT_EQ(c.run().dx, 0);

  // Boxes, grids and zones that are not numbers or not positive.
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::function<void(SnapCase&)> setup;
  } rows[] = {
      {"NaN box", [](SnapCase& s) { s.request.rect = {NAN, 0, 10, 10}; }},
      {"infinite box", [&](SnapCase& s) { s.request.rect = {0, 0, inf, 10}; }},
      {"NaN zone", [](SnapCase& s) { s.ctx.view.snap_zone = NAN; }},
      {"infinite zone", [&](SnapCase& s) { s.ctx.view.snap_zone = inf; }},
      {"zoom 0", [](SnapCase& s) {
         // A positive zone over a zoom of 0 is infinite, however small the zone, so without a
         // check every target would be in reach.
         s.ctx.view.zoom = 0;
         s.ctx.view.snap_zone = 1e-300;
       }},
      {"zero grid and increment",
       [](SnapCase& s) {
         s.ctx.view.snap_to_document_grid = true;
         s.doc.settings.grid = DocumentGrid{0, 0, 0};
         s.doc.settings.baseline_grid = BaselineGrid{0, 0};
       }},
      {"grids of NaN and huge numbers",
       [](SnapCase& s) {
         s.ctx.view.snap_to_document_grid = true;
         s.doc.settings.grid = DocumentGrid{NAN, 1e308, 0xffffffffu};
         // Dividing a distance of about 1e308 by an increment of 1e-300 overflows to infinity, so
         // the number of the nearest line can't be worked out.
         s.doc.settings.baseline_grid = BaselineGrid{-1e308, 1e-300};
       }},
      {"nothing on", [](SnapCase& s) {
         s.ctx.view.snap_to_guides = s.ctx.view.snap_to_document_grid = s.ctx.view.smart_guides = false;
       }},
  };
  for (const auto& row : rows) {
    SnapCase s({rect(1, {100, 400, 200, 500})});
    s.left().guides = {guide(Orientation::vertical, 3000)};
    // Far from the item, the pages and the guide, so an overlay could only come from how the odd
    // input is handled. The row's setup follows and may replace this box.
    s.request.rect = {5000, 5000, 5010, 5010};  // nothing in reach
    row.setup(s);
    const snap::Snap out = s.run();
    EXPECT_TRUE(std::isfinite(out.dx) && std::isfinite(out.dy)) << row.name;
    EXPECT_TRUE(out.guides.empty()) << row.name;
  }
  // Unusable grids leave the other stages at work.
  SnapCase g;
  g.ctx.view.snap_to_document_grid = true;
  g.doc.settings.grid = DocumentGrid{0, 0, 0};
  g.doc.settings.baseline_grid = BaselineGrid{NAN, 12};
  g.left().guides = {guide(Orientation::vertical, 100)};
  g.request.rect = {101, 300, 130, 301};
  g.request.edges_y = {false, false, false};
  // The guide at 100 still takes the box at 101, so an unusable grid counts as having no lines and
  // doesn't end the search.
  EXPECT_DOUBLE_EQ(g.run().dx, -1);
}

}  // namespace
}  // namespace qv::tools
