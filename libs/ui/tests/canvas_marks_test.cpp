// What the canvas draws over the page image besides the selection, as the recording painter sees it:
// the page decorations (bleed, parent overlay, baseline grid, margins, columns, guides, the dragged
// guide's line) and the rulers (steps, ticks, numbers, their zero, the pointer markers).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"
#include "ui/canvas/decorations.hpp"
#include "ui/canvas/rulers.hpp"
#include "ui/canvas/text_selection.hpp"
#include "ui/canvas/view_aids.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/recorded_ops.hpp"

namespace qv::ui::canvas {
namespace {

using Op = RecordingPainter::Op;

Page marks_page(double width, double height, PageSide side = PageSide::single) {
  Page p;
  p.width = width;
  p.height = height;
  p.side = side;
  return p;
}

Document marks_doc(std::vector<Page> pages) {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}, qv::Layer{.id = LayerId{2}, .name = "hidden", .visible = false},
                qv::Layer{.id = LayerId{3}, .name = "no guides", .show_guides = false}};
  Spread s;
  s.pages = std::move(pages);
  layout_pages(s.pages);
  doc.spreads.push_back(share(std::move(s)));
  return doc;
}

// The decorations of the document's first spread in a view where its spread coordinates are the
// screen's, at the zoom given.
struct Marks {
  std::vector<Op> ops;
  std::vector<RecordingPainter::Line> lines(Color32 c) const {
    std::vector<RecordingPainter::Line> out;
    for (const Op& op : ops) {
      if (const auto* l = std::get_if<RecordingPainter::Line>(&op); l && l->stroke.color == c) out.push_back(*l);
    }
    return out;
  }
  std::vector<RecordingPainter::RectOp> rects(Color32 c) const {
    std::vector<RecordingPainter::RectOp> out;
    for (const Op& op : ops) {
      if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op); r && (r->stroke.color == c || r->fill == c)) {
        out.push_back(*r);
      }
    }
    return out;
  }
};

// The view, canvas rectangle (2000 square) and pixel (half a point) the drawing tests share: the
// layout's first spread's coordinates are the screen's, times the zoom.
template <typename Input>
void place_view(Input& in, const Document& doc, const tools::CanvasLayout& layout, double zoom) {
  const Point corner{layout.slots.at(0).bounds.x0, layout.slots.at(0).bounds.y0};
  in.doc = &doc;
  in.layout = &layout;
  in.xf = Xf{corner, {0, 0}, zoom, {1000, 1000}, 0};
  in.canvas_rect = Rect{{0, 0}, {2000, 2000}};
  in.pixel = 0.5f;
}

Marks decorate(const Document& doc, DecorationInput in = {}, double zoom = 1) {
  const tools::CanvasLayout layout = tools::CanvasLayout::make(doc, in.parents_shown);
  place_view(in, doc, layout, zoom);
  RecordingPainter p;
  paint_decorations(p, in);
  return {p.ops()};
}

const Color32 kMargin = Color32::from_rgb(255, 56, 255), kColumn = Color32::from_rgb(166, 40, 255),
              kBleed = Color32::from_rgb(255, 72, 103);

TEST(CanvasDecorations, BleedMarginsAndColumns) {
  // No bleed: no box; one side bleeding: the whole box, the left page's outside on the left.
  Document doc = marks_doc({marks_page(300, 400, PageSide::left), marks_page(300, 400, PageSide::right)});
  EXPECT_TRUE(decorate(doc).rects(kBleed).empty());
  doc.settings.bleed.outside = 9;
  const std::vector<RecordingPainter::RectOp> bleed = decorate(doc).rects(kBleed);
  ASSERT_EQ(bleed.size(), 1u);
  EXPECT_EQ(bleed[0].rect, (Rect{{-9, 0}, {609, 400}}));
  EXPECT_EQ(bleed[0].stroke.width, 0.5f);
  // Guides off: no bleed box, margins or columns.
  EXPECT_TRUE(decorate(doc, {.guides = false}).ops.empty());

  // Margins: a left page has its outside margin on the left; a page narrower than its margins gets a
  // box of no width at its left margin.
  Page left = marks_page(300, 400, PageSide::left);
  left.margins = {10, 20, 30, 40};  // top, bottom, inside, outside
  Page narrow = marks_page(50, 400, PageSide::right);
  narrow.margins = {10, 20, 30, 40};
  const std::vector<RecordingPainter::RectOp> margins = decorate(marks_doc({left, narrow})).rects(kMargin);
  ASSERT_EQ(margins.size(), 2u);
  EXPECT_EQ(margins[0].rect, (Rect{{40, 10}, {270, 380}}));
  EXPECT_EQ(margins[1].rect, (Rect{{330, 10}, {330, 380}}));

  // One column: no column lines; three: the inner edges only, four lines.
  Page cols = marks_page(300, 400);
  EXPECT_TRUE(decorate(marks_doc({cols})).lines(kColumn).empty());
  cols.columns.count = 3;
  cols.columns.gutter = 15;
  const std::vector<RecordingPainter::Line> lines = decorate(marks_doc({cols})).lines(kColumn);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].a, (Pos2{90, 0}));
  EXPECT_EQ(lines[1].a, (Pos2{105, 0}));
  EXPECT_EQ(lines[3].b, (Pos2{210, 400}));
}

TEST(CanvasDecorations, BaselineGrid) {
  const Color32 grid = at_80({140, 205, 230});
  EXPECT_EQ(grid, Color32::from_rgba_premultiplied(112, 164, 184, 204));
  const struct Case {
    const char* name;
    double start, increment, zoom;
    std::size_t count;
    float first;
  } cases[] = {
      {"from 36 every 12", 36, 12, 1, 31, 36},  // 36 ... 396 on a page 400 high
      {"a negative start", -5, 12, 1, 33, 7},
      {"an increment below 1 counts as 1", 0, 0.5, 1, 400, 0},
      {"under the view threshold", 36, 12, 0.5, 0, 0},
  };
  for (const Case& c : cases) {
    Document doc = marks_doc({marks_page(300, 400)});
    doc.settings.baseline_grid.start = c.start;
    doc.settings.baseline_grid.increment = c.increment;
    doc.settings.baseline_grid.view_threshold = 0.75;
    const std::vector<RecordingPainter::Line> lines = decorate(doc, {.baseline_grid = true}, c.zoom).lines(grid);
    ASSERT_EQ(lines.size(), c.count) << c.name;
    if (c.count == 0) continue;
    EXPECT_EQ(lines[0].a, (Pos2{0, c.first})) << c.name;
    EXPECT_EQ(lines[0].b.x, 300.0f) << c.name;
  }
  // A page 20,000 points high every point: 15,552 lines at the most when all are in view; at zoom
  // 4000 only those in view are drawn.
  Document tall = marks_doc({marks_page(300, 20000)});
  tall.settings.baseline_grid = {0, 1, GridRelative::topOfPage, {140, 205, 230}, 0};
  EXPECT_EQ(decorate(tall, {.baseline_grid = true}, 0.05).lines(grid).size(), kMaxBaselines);
  EXPECT_EQ(decorate(tall, {.baseline_grid = true}, 4000).lines(grid).size(), 1u);
}

TEST(CanvasDecorations, GuidesParentsAndTheDraggedLine) {
  Page page = marks_page(300, 400);
  const auto add = [&](Orientation o, double at, std::optional<LayerId> layer = {}, bool spread = false, bool liquid = false) {
    Guide g;
    g.orientation = o;
    g.position = at;
    g.layer = layer;
    g.spread = spread;
    g.liquid = liquid;
    page.guides.push_back(g);
  };
  add(Orientation::vertical, 100);                       // page guide: the page's height
  add(Orientation::horizontal, 50);                      // across the page
  add(Orientation::vertical, 120, LayerId{2});           // hidden layer: not drawn
  add(Orientation::vertical, 140, LayerId{3});           // guides off: not drawn
  add(Orientation::vertical, 160, LayerId{9});           // deleted layer: drawn
  add(Orientation::vertical, 180, {}, true);             // spread guide: 36 beyond
  add(Orientation::horizontal, 70, {}, true);            // spread guide: the visible width
  add(Orientation::horizontal, 90, {}, false, true);     // liquid: dashed
  Document doc = marks_doc({page});
  const std::vector<RecordingPainter::Line> lines = decorate(doc).lines(kGuideDash);
  std::vector<std::pair<Pos2, Pos2>> got;
  for (const auto& l : lines) got.emplace_back(l.a, l.b);
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got[0], (std::pair<Pos2, Pos2>{{100, 0}, {100, 400}}));
  EXPECT_EQ(got[1], (std::pair<Pos2, Pos2>{{0, 50}, {300, 50}}));
  EXPECT_EQ(got[2], (std::pair<Pos2, Pos2>{{160, 0}, {160, 400}}));
  EXPECT_EQ(got[3], (std::pair<Pos2, Pos2>{{180, -36}, {180, 436}}));
  EXPECT_EQ(got[4], (std::pair<Pos2, Pos2>{{0, 70}, {2000, 70}}));
  // The liquid guide in dashes of 6 with gaps of 3: 34 dashes over 300 points.
  EXPECT_EQ(got.size(), 5u + 34u);
  EXPECT_EQ(got[5], (std::pair<Pos2, Pos2>{{0, 90}, {6, 90}}));
  EXPECT_EQ(got[6].first, (Pos2{9, 90}));
  EXPECT_EQ(lines[0].stroke.width, 0.5f);

  // The dragged guide's line across the canvas rectangle: solid, or dashed for a new guide drawn
  // with the Page tool; a drag moving a guide is solid whatever the tool.
  Document plain = marks_doc({marks_page(300, 400)});
  GuideDrag drag{std::nullopt, 0, 0, Pos2{500, 250}, false};
  std::vector<RecordingPainter::Line> line = decorate(plain, {.drag = drag}).lines(kGuideDash);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].a, (Pos2{0, 250}));
  EXPECT_EQ(line[0].b, (Pos2{2000, 250}));
  EXPECT_EQ(line[0].stroke.width, 1.0f);
  EXPECT_EQ(decorate(plain, {.drag = drag, .page_tool = true}).lines(kGuideDash).size(), 223u);
  drag.spread = SpreadRef::doc(0);
  EXPECT_EQ(decorate(plain, {.drag = drag, .page_tool = true}).lines(kGuideDash).size(), 1u);

  // The parent page overlay: on document spreads only, the parent's page chosen by the page's side.
  Document parented = marks_doc({marks_page(300, 400, PageSide::left), marks_page(300, 400, PageSide::right)});
  Spread parent;
  parent.id = SpreadId{7};
  parent.pages = {marks_page(200, 100, PageSide::left), marks_page(250, 150, PageSide::right)};
  layout_pages(parent.pages);
  parented.parents.push_back(share(std::move(parent)));
  Spread s = *parented.spreads[0];
  for (Page& p : s.pages) {
    p.parent = SpreadId{7};
    p.show_parent_overlay = true;
  }
  parented.spreads[0] = share(std::move(s));
  const std::vector<RecordingPainter::RectOp> overlays = decorate(parented).rects(kParentOverlayEdge);
  ASSERT_EQ(overlays.size(), 2u);
  EXPECT_EQ(overlays[0].rect, (Rect{{0, 0}, {200, 100}}));
  EXPECT_EQ(overlays[1].rect, (Rect{{300, 0}, {550, 150}}));
  EXPECT_EQ(overlays[0].fill, kParentOverlayFill);
  EXPECT_EQ(overlays[0].stroke.width, 1.0f);
  EXPECT_EQ(decorate(parented, {.guides = false}).rects(kParentOverlayEdge).size(), 2u);
  EXPECT_TRUE(decorate(parented, {.parents_shown = true}).rects(kParentOverlayEdge).empty());
}

// A book's spreads: one page each, stacked 472 points apart (400 high and the gap of 72).
Document marks_book(std::size_t spreads, const Page& page) {
  Document doc = marks_doc({page});
  for (std::size_t i = 1; i < spreads; ++i) doc.spreads.push_back(doc.spreads[0]);
  return doc;
}

// The view of the canvas tests shows the first five spreads of a book: the other spreads' marks are
// never handed to the painter, except guides that reach into the view from a spread far off.
TEST(CanvasDecorations, SpreadsOffScreenDrawOnlyTheGuidesThatReachIn) {
  Page page = marks_page(300, 400);
  page.margins = {10, 20, 30, 40};
  page.columns.count = 3;
  page.columns.gutter = 12;
  Guide g;
  g.orientation = Orientation::vertical;
  g.position = 150;
  page.guides.push_back(g);
  Document shown = marks_book(5, page);
  shown.settings.bleed.outside = 9;
  Document book = marks_book(300, page);
  book.settings.bleed.outside = 9;
  const DecorationInput grid{.baseline_grid = true};
  shown.settings.baseline_grid.view_threshold = book.settings.baseline_grid.view_threshold = 0;
  const Marks few = decorate(shown, grid), many = decorate(book, grid);
  ASSERT_FALSE(few.ops.empty());
  EXPECT_EQ(few.ops.size(), many.ops.size());
  EXPECT_TRUE(testing::contains_run(many.ops, few.ops));

  // A horizontal guide of the 200th spread placed 100 points below the first spread's top, a page
  // guide and a spread guide, are on screen; one of the 250th at its own page is not.
  Spread far = *book.spreads[200];
  Guide up;
  up.orientation = Orientation::horizontal;
  up.position = 100 - 472.0 * 200;
  far.pages[0].guides.push_back(up);
  up.spread = true;
  up.position = 120 - 472.0 * 200;
  far.pages[0].guides.push_back(up);
  book.spreads[200] = share(std::move(far));
  Spread own = *book.spreads[250];
  Guide there;
  there.orientation = Orientation::horizontal;
  there.position = 100;
  own.pages[0].guides.push_back(there);
  book.spreads[250] = share(std::move(own));
  const std::vector<RecordingPainter::Line> reaching = decorate(book, grid).lines(kGuideDash);
  ASSERT_EQ(reaching.size(), few.lines(kGuideDash).size() + 2);
  EXPECT_EQ(reaching[reaching.size() - 2].a, (Pos2{0, 100}));
  EXPECT_EQ(reaching[reaching.size() - 2].b, (Pos2{300, 100}));
  EXPECT_EQ(reaching.back().a, (Pos2{0, 120}));
  EXPECT_EQ(reaching.back().b, (Pos2{2000, 120}));
}

// ---- Rulers ----

TEST(CanvasRulers, Steps) {
  const double cm = 72 / 2.54;
  const struct Case {
    Unit unit;
    double zoom;
    RulerStep want;
  } cases[] = {
      {Unit::points, 1, {72, 8}},          {Unit::points, 0.5, {144, 8}},      {Unit::points, 0.2, {360, 8}},
      {Unit::points, 0.1, {900, 8}},       {Unit::points, 4000, {72.0 / 64, 8}}, {Unit::points, 40, {2.25, 8}},
      {Unit::picas, 1, {60, 6}},           {Unit::millimeters, 1, {2 * cm, 5}}, {Unit::agates, 1, {72, 7}},
      {Unit::q, 1, {2 * cm, 4}},           {Unit::points, 0, {72, 8}},         {Unit::points, NAN, {72, 8}},
      {Unit::ciceros, 0.05, {units::kPointsPerCicero * 195.3125, 6}},
  };
  for (const Case& c : cases) {
    const RulerStep got = ruler_step(c.unit, c.zoom);
    EXPECT_NEAR(got.step, c.want.step, 1e-9) << units::name(c.unit) << " at " << c.zoom;
    EXPECT_EQ(got.subdivisions, c.want.subdivisions) << units::name(c.unit) << " at " << c.zoom;
  }
  EXPECT_EQ(ruler_number(12.5), "12.5");
  EXPECT_EQ(ruler_number(12.0000004), "12");
  EXPECT_EQ(ruler_number(-3), "\u22123");
  EXPECT_EQ(ruler_number(-2.25), "\u22122.2");
  EXPECT_EQ(ruler_number(-0.0000001), "0");
  EXPECT_EQ(ruler_number(1.0 / 3), "0.3");
}

struct RulerRun {
  testing::Harness h;
  std::vector<Op> ops;
  // The rulers of a layout in a widget of 1015 × 615 (the canvas from (15, 15)).
  void paint(const tools::CanvasLayout& layout, const Xf& xf, Unit h_unit, Unit v_unit, std::optional<Pos2> pointer = {}) {
    h.frame([](Context&, Rect) {});
    RecordingPainter p(&h.ctx().fonts());
    paint_rulers(p, {{{0, 0}, {1015, 615}}, {{15, 15}, {1015, 615}}, &xf, &layout, h_unit, v_unit, pointer},
                 Tokens::for_brightness(Brightness::Dark));
    ops = p.ops();
  }
  // The texts drawn with their places.
  std::vector<std::pair<Pos2, std::string>> texts() const {
    std::vector<std::pair<Pos2, std::string>> out;
    for (const Op& op : ops) {
      if (const auto* t = std::get_if<RecordingPainter::Text>(&op)) out.emplace_back(t->pos, std::string(t->galley->text()));
    }
    return out;
  }
  std::vector<RecordingPainter::Line> ticks(float length, bool top) const {
    std::vector<RecordingPainter::Line> out;
    for (const Op& op : ops) {
      const auto* l = std::get_if<RecordingPainter::Line>(&op);
      if (!l || l->stroke.width != 1.0f) continue;
      if (top && l->a.x == l->b.x && l->b.y == 15 && l->b.y - l->a.y == length) out.push_back(*l);
      if (!top && l->a.y == l->b.y && l->b.x == 15 && l->b.x - l->a.x == length) out.push_back(*l);
    }
    return out;
  }
};

Document spreads_doc(int count) {
  Document doc;
  for (int i = 0; i < count; ++i) {
    Spread s;
    s.pages = {marks_page(612, 792)};
    layout_pages(s.pages);
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

TEST(CanvasRulers, TicksAndNumbersInPoints) {
  const Document doc = spreads_doc(1);
  const tools::CanvasLayout layout = tools::CanvasLayout::make(doc, false);
  // The page's corner (-306, 0) at screen (115, 115).
  const Xf xf{{-406, -100}, {15, 15}, 1, {515, 315}, 0};
  RulerRun r;
  r.paint(layout, xf, Unit::points, Unit::picas, Pos2{400, 300});
  const std::vector<RecordingPainter::Line> majors = r.ticks(15, true);
  ASSERT_GE(majors.size(), 3u);
  // The major ticks 72 apart from the page's corner, the first left of the canvas's edge.
  EXPECT_EQ(majors[0].a.x, 115 - 72 * 2);
  EXPECT_EQ(majors[1].a.x, 115 - 72);
  EXPECT_EQ(majors[2].a.x, 115);
  EXPECT_EQ(majors.back().a.x, 115 + 72 * 12);
  // Eight parts 9 apart, the middle one 7 long.
  const std::vector<RecordingPainter::Line> halves = r.ticks(7, true), quarters = r.ticks(4, true);
  EXPECT_EQ(halves.size(), majors.size());
  EXPECT_EQ(quarters.size(), majors.size() * 6);
  EXPECT_EQ(quarters[0].a.x, 115 - 72 * 2 + 9);
  // Numbers beside the ticks: "0" at the corner, "72" and on; the vertical ruler's in picas, one
  // character a row.
  const std::vector<std::pair<Pos2, std::string>> texts = r.texts();
  const auto has = [&](Pos2 at, std::string_view s) {
    return std::ranges::any_of(texts, [&](const auto& t) { return t.first == at && t.second == s; });
  };
  EXPECT_TRUE(has({117, 0}, "0"));
  EXPECT_TRUE(has({117 + 72, 0}, "72"));
  EXPECT_TRUE(has({117 - 144, 0}, "\u2212" "144"));
  EXPECT_TRUE(has({3, 117 + 60}, "5"));    // 60 points down: 5 picas
  EXPECT_TRUE(has({3, 117 + 120}, "1"));   // 10 picas, a character a row
  EXPECT_TRUE(has({3, 117 + 120 + 8.5f}, "0"));
  // The pointer marked in both bands, dashed.
  std::size_t marks = 0;
  for (const Op& op : r.ops) {
    const auto* l = std::get_if<RecordingPainter::Line>(&op);
    marks += l && l->stroke.color == Tokens::for_brightness(Brightness::Dark).ruler_marker;
  }
  EXPECT_EQ(marks, 10u);  // 15 points in dashes of 1.5 and gaps of 1.5, in each band
}

TEST(CanvasRulers, TheZeroFollowsTheSpreadNearestTheMiddle) {
  // Two spreads side by side (one turned spread beside another is the same for the rulers): the zero
  // is the corner of the one whose centre is nearer the view's middle.
  tools::CanvasLayout side;
  side.slots = {tools::SpreadSlot{SpreadRef::doc(0), {}, {0, 0, 600, 800}, 0},
                tools::SpreadSlot{SpreadRef::doc(1), {}, {1000, 0, 1600, 800}, 0}};
  const auto zero_x = [&](const tools::CanvasLayout& layout, double centre_x) -> double {
    // A canvas 1000 wide and 600 high at zoom 0.5 centred on the point.
    const Xf xf{{centre_x - 1000, 400 - 600}, {15, 15}, 0.5, {515, 315}, 0};
    RulerRun r;
    r.paint(layout, xf, Unit::points, Unit::points);
    for (const auto& [at, text] : r.texts()) {
      if (text == "0" && at.y == 0) return (at.x - 2 - 15) / xf.zoom + xf.origin.x;
    }
    return NAN;
  };
  EXPECT_EQ(zero_x(side, 799), 0);
  EXPECT_EQ(zero_x(side, 801), 1000);
  // Stacked spreads: the one nearest the middle, not always the first, gives the vertical zero.
  const tools::CanvasLayout stacked = tools::CanvasLayout::make(spreads_doc(3), false);
  RulerRun r;
  const Xf xf{{-500, 800}, {15, 15}, 1, {515, 315}, 0};  // the middle at y 1100
  r.paint(stacked, xf, Unit::points, Unit::points);
  bool zero_on_second = false;
  for (const auto& [at, text] : r.texts()) {
    zero_on_second |= text == "0" && at.x == 3 && at.y == static_cast<float>(864 - xf.origin.y + 15 + 2);
  }
  EXPECT_TRUE(zero_on_second);
}


// ---- View aids ----

Item aid_rect(std::uint64_t id, qv::Rect r, LayerId layer = LayerId{9}) {
  return Item(ItemId{id}, layer, Shape::rectangle, shapes::rectangle(r));
}

// The aids of a document whose first spread's coordinates are the screen's at zoom 1 (times `zoom`).
struct Aids {
  const Document& doc;
  tools::CanvasLayout layout;
  AidsInput in;
  Aids(const Document& d, double zoom = 1, compose::ComposedRef composed = {})
      : doc(d), layout(tools::CanvasLayout::make(d, false)) {
    place_view(in, doc, layout, zoom);
    in.composed = [composed](StoryId) { return composed; };
  }
};

std::vector<RecordingPainter::Line> lines_of(const RecordingPainter& p, Color32 c) {
  std::vector<RecordingPainter::Line> out;
  for (const Op& op : p.ops()) {
    if (const auto* l = std::get_if<RecordingPainter::Line>(&op); l && l->stroke.color == c) out.push_back(*l);
  }
  return out;
}

TEST(CanvasViewAids, ParentItemEdges) {
  // A parent of one page with one item, on both pages of a facing spread: on both, shifted with them.
  const auto doc_with = [](std::vector<Page> parent_pages, std::vector<Item> items) {
    Document doc = marks_doc({marks_page(300, 400, PageSide::left), marks_page(300, 400, PageSide::right)});
    Spread parent;
    parent.id = SpreadId{7};
    parent.pages = std::move(parent_pages);
    layout_pages(parent.pages);
    for (Item& i : items) parent.items.push_back(share(std::move(i)));
    doc.parents.push_back(share(std::move(parent)));
    Spread s = *doc.spreads[0];
    for (Page& p : s.pages) p.parent = SpreadId{7};
    doc.spreads[0] = share(std::move(s));
    return doc;
  };
  const auto spans = [](const Document& doc) {
    RecordingPainter p;
    Aids a(doc);
    paint_frame_edges(p, a.in, false);
    std::vector<std::pair<float, float>> xs;  // the x extent of each page's dashes
    for (const auto& l : lines_of(p, kParentItemEdge)) {
      const std::size_t page = l.a.x >= 300 ? 1 : 0;
      if (xs.size() <= page) xs.resize(page + 1, {INFINITY, -INFINITY});
      xs[page] = {std::min({xs[page].first, l.a.x, l.b.x}), std::max({xs[page].second, l.a.x, l.b.x})};
    }
    return xs;
  };
  const Document one = doc_with({marks_page(300, 400)}, {aid_rect(1, {10, 10, 50, 50})});
  EXPECT_EQ(spans(one), (std::vector<std::pair<float, float>>{{10, 50}, {310, 350}}));
  // A parent of two pages: the left page shows the items of its first page, the right page those of
  // its last; an item overridden on a page is not shown there.
  const Document two = doc_with({marks_page(300, 400, PageSide::left), marks_page(300, 400, PageSide::right)},
                                {aid_rect(1, {10, 10, 50, 50}), aid_rect(2, {400, 10, 450, 50})});
  EXPECT_EQ(spans(two), (std::vector<std::pair<float, float>>{{10, 50}, {400, 450}}));
  Document overridden = two;
  Spread s = *overridden.spreads[0];
  s.pages[1].overridden = {ItemId{2}};
  overridden.spreads[0] = share(std::move(s));
  EXPECT_EQ(spans(overridden).size(), 1u);
  // Dashes of 2 with gaps of 2, starting again at each corner: ten on each 40-point side.
  RecordingPainter p;
  Aids a(one);
  paint_frame_edges(p, a.in, false);
  EXPECT_EQ(lines_of(p, kParentItemEdge).size(), 2u * 4 * 10);
}

// A book's frame edges: only the frames that show are drawn (the toolkit would be handed every
// other one only to clip it away), and a frame far off that reaches into the view is drawn. The
// spreads' item boxes kept from call to call (as the canvas keeps them) change nothing of that, the
// parent page's items on every page included, whatever spread records an edit replaces.
TEST(CanvasViewAids, FrameEdgesOfSpreadsOffScreenAreLeftOut) {
  const auto book = [](std::size_t spreads) {
    Document doc = marks_doc({marks_page(300, 400)});
    Spread parent;
    parent.id = SpreadId{7};
    parent.pages = {marks_page(300, 400)};
    layout_pages(parent.pages);
    parent.items.push_back(share(aid_rect(9, {200, 300, 280, 380})));
    doc.parents.push_back(share(std::move(parent)));
    Spread s = *doc.spreads[0];
    s.pages[0].parent = SpreadId{7};
    s.items.push_back(share(aid_rect(1, {10, 10, 50, 50})));
    Item empty = aid_rect(2, {60, 10, 100, 50});
    empty.object_style = "[Basic Graphics Frame]";
    s.items.push_back(share(std::move(empty)));
    doc.spreads[0] = share(std::move(s));
    for (std::size_t i = 1; i < spreads; ++i) doc.spreads.push_back(doc.spreads[0]);
    return doc;
  };
  SpreadBoxes kept;
  const auto edges = [&](const Document& doc, bool boxes) {
    RecordingPainter p;
    Aids a(doc);
    a.in.boxes = boxes ? &kept : nullptr;
    ClipScope clip(p, a.in.canvas_rect);
    paint_frame_edges(p, a.in, true);
    return p.ops();
  };
  const auto same = [](const std::vector<Op>& x, const std::vector<Op>& y) {
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), testing::same_drawing);
  };
  const std::vector<Op> few = edges(book(5), false);
  std::size_t crosses = 0, outlines = 0, parents = 0;
  for (const Op& op : few) {
    if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) (l->stroke.color == kParentItemEdge ? parents : crosses) += 1;
    outlines += std::holds_alternative<RecordingPainter::Polyline>(op);
  }
  EXPECT_EQ(outlines, 10u);      // both frames of each of the five spreads in view
  EXPECT_EQ(crosses, 10u);       // the empty frame's two diagonals on each
  EXPECT_EQ(parents, 4u * 80);   // the parent item's dashes (below the view on the fifth page)
  Document many = book(300);
  EXPECT_TRUE(same(edges(many, false), few));
  EXPECT_TRUE(same(edges(many, true), few));
  // A frame of the 200th spread as tall as the spreads above it reaches into the view.
  Spread far = *many.spreads[200];
  far.items.push_back(share(aid_rect(3, {200, 50 - 472.0 * 200, 250, 0})));
  many.spreads[200] = share(std::move(far));
  const std::vector<Op> reaching = edges(many, false);
  ASSERT_EQ(reaching.size(), few.size() + 1);
  EXPECT_TRUE(std::ranges::any_of(reaching, [](const Op& op) {
    const auto* l = std::get_if<RecordingPainter::Polyline>(&op);
    return l && !l->points.empty() && l->points.front().x == 200.0f;
  }));
  EXPECT_TRUE(same(edges(many, true), reaching));
  // The first spread's frames moved off it, far below: the spread's box is measured again.
  Spread first = *many.spreads[0];
  for (Shared<Item>& item : first.items) {
    Item moved = *item;
    moved.xf = Affine::translate(0, 100000) * moved.xf;
    item = share(std::move(moved));
  }
  many.spreads[0] = share(std::move(first));
  const std::vector<Op> moved = edges(many, false);
  EXPECT_EQ(moved.size(), reaching.size() - 4);  // an outline and a cross fewer
  EXPECT_TRUE(same(edges(many, true), moved));
}

TEST(CanvasViewAids, TaggedFramesAndTheFlattener) {
  Document doc = marks_doc({marks_page(300, 400)});
  doc.xml.tags = {XmlTag{"story", {10, 20, 30}}, XmlTag{"story", {1, 2, 3}}};
  Item tagged = aid_rect(1, {10, 10, 50, 50});
  tagged.xml_tag = "story";
  Item inner = aid_rect(3, {100, 100, 120, 120});
  inner.xml_tag = "story";
  inner.effects.drop_shadow.on = true;  // transparent: its group is highlighted
  Item group(ItemId{2}, LayerId{9}, Shape::group, PathData{});
  group.content = Content::Group({share(std::move(inner))});
  Item shadowed = aid_rect(4, {200, 200, 240, 240});
  shadowed.effects.drop_shadow = {};
  shadowed.effects.drop_shadow.on = true;
  shadowed.effects.drop_shadow.size = 5;
  shadowed.effects.drop_shadow.distance = -7;
  Item hidden = shadowed;
  hidden.id = ItemId{5};
  hidden.hidden = true;
  Spread s = *doc.spreads[0];
  for (Item* i : {&tagged, &group, &shadowed, &hidden}) s.items.push_back(share(*i));
  doc.spreads[0] = share(std::move(s));
  Aids a(doc);

  RecordingPainter tags;
  paint_frame_edges(tags, a.in, true);
  const std::vector<RecordingPainter::Line> outlines = lines_of(tags, Color32::from_rgb(10, 20, 30));
  EXPECT_EQ(outlines.size(), 8u);  // the first tag of the name, round both tagged frames
  EXPECT_EQ(outlines[0].stroke.width, 2.5f);
  RecordingPainter untagged;
  paint_frame_edges(untagged, a.in, false);
  EXPECT_TRUE(lines_of(untagged, Color32::from_rgb(10, 20, 30)).empty());

  RecordingPainter flat;
  paint_flattener(flat, a.in);
  std::vector<Rect> boxes;
  for (const Op& op : flat.ops()) {
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) {
      EXPECT_EQ(r->fill, kFlattenerHighlight);
      boxes.push_back(r->rect);
    }
  }
  // The group as a whole, grown by its own (absent) effects only; the shadowed frame grown by
  // 5 × 1.6 + 7 + 1 = 16; the hidden one not at all.
  EXPECT_EQ(boxes, (std::vector<Rect>{Rect{{100, 100}, {120, 120}}, Rect{{184, 184}, {256, 256}}}));
}

// Line `index` of a frame set by hand: [start, end) of the text, a glyph 10 points wide per byte,
// baselines 20 points apart.
compose::Line fake_line(std::uint64_t start, std::uint64_t end, std::size_t index, bool last, double ascent = 8) {
  compose::Line line;
  line.start = start;
  line.end = end;
  line.baseline = 20.0 * static_cast<double>(index + 1);
  line.ascent = ascent;
  line.descent = 4;
  line.right = 600;
  line.end_x = 10.0 * static_cast<double>(end - start);
  line.last_in_para = last;
  std::vector<compose::PlacedGlyph> glyphs;
  for (std::uint64_t b = start; b < end; ++b) {
    compose::PlacedGlyph g;
    g.x = 10.0 * static_cast<double>(b - start);
    g.advance = 10;
    g.offset = b - start;
    g.len = 1;
    glyphs.push_back(g);
  }
  line.glyphs = std::move(glyphs);
  return line;
}

// A story of one frame (item 10 at the spread's corner) composed by hand: one line per entry of
// `lines`, each [start, end) of the text with a glyph 10 points wide per byte.
struct FakeStory {
  Document doc;
  std::shared_ptr<compose::ComposedStory> composed = std::make_shared<compose::ComposedStory>();
  FakeStory(std::string text, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& lines, double ascent = 8) {
    doc = marks_doc({marks_page(600, 800)});
    Item frame = aid_rect(10, {0, 0, 600, 800});
    frame.content = TextFrame{StoryId{1}, {}};
    Spread s = *doc.spreads[0];
    s.items.push_back(share(std::move(frame)));
    doc.spreads[0] = share(std::move(s));
    Story story;
    story.id = StoryId{1};
    story.text = std::move(text);
    story.frames = {ItemId{10}};
    doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
    compose::FrameText ft;
    ft.frame = ItemId{10};
    std::vector<compose::Line> out;
    for (std::size_t i = 0; i < lines.size(); ++i)
      out.push_back(fake_line(lines[i].first, lines[i].second, i, i + 1 == lines.size(), ascent));
    ft.lines = std::move(out);
    composed->frames.push_back(std::move(ft));
  }
};

struct Drawn {
  Pos2 pos;
  std::string text;
  float size;
};

std::vector<Drawn> texts_of(const RecordingPainter& p) {
  std::vector<Drawn> out;
  for (const Op& op : p.ops()) {
    if (const auto* t = std::get_if<RecordingPainter::Text>(&op)) {
      out.push_back({t->pos, std::string(t->galley->text()), t->galley->job.sections.at(0).format.font_id.size});
    }
  }
  return out;
}

TEST(CanvasViewAids, HiddenCharacters) {
  // "a b<tab>c<nbsp>d<line break>e": marks for the space, the tab, the no-break space, the break,
  // and "#" after the line that ends the text.
  const std::string text = "a b\tc\u00a0d\u2028e";
  FakeStory story(text, {{0, text.size()}});
  testing::Harness h;
  h.frame([](Context&, Rect) {});
  const struct Case {
    double zoom;
    float size;
  } cases[] = {{1, 6}, {0.5, 6}, {4, 24}, {40, 40}};
  for (const Case& c : cases) {
    RecordingPainter p(&h.ctx().fonts());
    Aids a(story.doc, c.zoom, story.composed);
    paint_hidden_characters(p, a.in);
    const std::vector<Drawn> marks = texts_of(p);
    std::vector<std::string> got;
    for (const Drawn& d : marks) {
      got.push_back(d.text);
      EXPECT_EQ(d.size, c.size) << c.zoom;
    }
    EXPECT_EQ(got, (std::vector<std::string>{"\u00b7", "\u00bb", "\u00b0", "\u00ac", "#"})) << c.zoom;
    if (c.zoom != 1 || marks.size() != 5) continue;
    // The space's dot centred under the glyph's middle on the baseline; the tab's mark from its left.
    const float z = static_cast<float>(c.zoom);
    EXPECT_FLOAT_EQ(marks[1].pos.x, 30 * z);
    EXPECT_FLOAT_EQ(marks[4].pos.x, 120 * z + 1);  // after the line's end
  }
  // A paragraph that does not end the text gets the pilcrow; a line in the middle none.
  FakeStory two("ab\ncd", {{0, 3}, {3, 5}});
  RecordingPainter p(&h.ctx().fonts());
  compose::Line first = two.composed->frames[0].lines[0];
  first.last_in_para = true;
  two.composed->frames[0].lines = {first, two.composed->frames[0].lines[1]};
  Aids a(two.doc, 1, two.composed);
  paint_hidden_characters(p, a.in);
  std::vector<std::string> got;
  for (const Drawn& d : texts_of(p)) got.push_back(d.text);
  EXPECT_EQ(got, (std::vector<std::string>{"\u00b6", "#"}));
}

TEST(CanvasViewAids, HiddenCharactersOfAMegabyteStoryDrawOnlyWhatShows) {
  // 10,000 lines of 100 bytes (99 letters and a space), all in one frame.
  std::string text;
  for (int i = 0; i < 10000; ++i) text += std::string(99, 'x') + ' ';
  FakeStory story(std::string(), {});
  Story big = *story.doc.story(StoryId{1});
  big.text = text;
  story.doc.stories.insert_or_assign(StoryId{1}, share(std::move(big)));
  compose::Line proto;
  std::vector<compose::PlacedGlyph> glyphs(100);
  for (std::size_t i = 0; i < 100; ++i) {
    glyphs[i].x = static_cast<double>(i);
    glyphs[i].advance = 1;
    glyphs[i].offset = i;
    glyphs[i].len = 1;
  }
  proto.glyphs = std::move(glyphs);  // one list, shared by every line
  proto.ascent = 8;
  proto.descent = 2;
  proto.right = 100;
  std::vector<compose::Line> lines(10000, proto);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i].start = 100 * i;
    lines[i].end = 100 * (i + 1);
    lines[i].baseline = 10.0 * static_cast<double>(i + 1);
  }
  story.composed->frames[0].lines = std::move(lines);
  testing::Harness h;
  h.frame([](Context&, Rect) {});
  for (const double zoom : {0.05, 1.0, 4000.0}) {
    RecordingPainter p(&h.ctx().fonts());
    Aids a(story.doc, zoom, story.composed);
    paint_hidden_characters(p, a.in);
    const std::size_t marks = texts_of(p).size();
    // The canvas is 2000 points high: at zoom 1 it shows some 200 lines of the 10,000, at 0.05 some
    // 4,000 (with the mark margin), at 4000 a fraction of one line.
    if (zoom == 1.0) {
      EXPECT_GT(marks, 190u);
      EXPECT_LT(marks, 220u);
    }
    if (zoom == 0.05) {
      EXPECT_GT(marks, 4000u);
      EXPECT_LT(marks, 4200u);
    }
    if (zoom == 4000.0) {
      EXPECT_LE(marks, 1u);
    }
  }
}

// A story threaded through a frame on each of `spreads` spreads of one page, each frame set as two
// lines of "a b\tc", and one frame more on the third spread standing far below it, over later spreads.
struct ThreadedStory {
  Document doc;
  std::shared_ptr<compose::ComposedStory> composed = std::make_shared<compose::ComposedStory>();
  explicit ThreadedStory(std::size_t spreads) {
    doc = marks_book(spreads, marks_page(600, 800));
    Story story;
    story.id = StoryId{1};
    for (std::size_t i = 0; i <= spreads; ++i) {
      const bool off = i == spreads;
      Item frame = aid_rect(100 + i, off ? qv::Rect{0, 5000, 600, 5400} : qv::Rect{0, 0, 600, 800});
      frame.content = TextFrame{StoryId{1}, {}};
      Spread s = *doc.spreads[off ? 2 : i];
      s.items.push_back(share(std::move(frame)));
      doc.spreads[off ? 2 : i] = share(std::move(s));
      story.frames.edit().push_back(ItemId{100 + i});
      compose::FrameText ft;
      ft.frame = ItemId{100 + i};
      std::vector<compose::Line> lines;
      for (std::size_t l = 0; l < 2; ++l) {
        const std::uint64_t start = story.text.size();
        story.text += "a b\tc";
        lines.push_back(fake_line(start, story.text.size(), l, l == 1));
      }
      ft.lines = std::move(lines);
      composed->frames.push_back(std::move(ft));
    }
    doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  }
};

// What two recordings draw, texts by place, string, size and colour.
void expect_same_ops(const RecordingPainter& a, const RecordingPainter& b, const std::string& where) {
  ASSERT_EQ(a.ops().size(), b.ops().size()) << where;
  for (std::size_t i = 0; i < a.ops().size(); ++i) {
    const Op& x = a.ops()[i];
    const Op& y = b.ops()[i];
    EXPECT_TRUE(testing::same_drawing(x, y)) << where << " op " << i;
    if (const auto* t = std::get_if<RecordingPainter::Text>(&x)) {
      const auto& u = std::get<RecordingPainter::Text>(y);
      EXPECT_EQ(t->pos, u.pos) << where << " op " << i;
      EXPECT_EQ(t->galley->text(), u.galley->text()) << where << " op " << i;
      EXPECT_EQ(t->galley->job.sections.at(0).format.font_id.size,
                u.galley->job.sections.at(0).format.font_id.size);
      EXPECT_EQ(t->galley->job.sections.at(0).format.color, u.galley->job.sections.at(0).format.color);
    }
  }
}

// The hidden characters, or the squiggles of `ranges` when `spelling`, drawn over `in`'s view of the
// story: through the frames kept as shown in `box` when there is one, else by the walk over them all.
RecordingPainter draw_text_aids(testing::Harness& h, AidsInput& in, const ThreadedStory& story,
                                const tools::CanvasLayout& layout, std::optional<qv::Rect> box, bool spelling,
                                const std::vector<ByteRange>& ranges) {
  RecordingPainter p(&h.ctx().fonts());
  SpreadBoxes boxes;
  const std::optional<MarksReach> reach = edges_reach(story.doc, layout, boxes, in.parents_shown);
  if (box) {
    in.shown = *box;
    in.stories_shown = [&] { return stories_shown(h.ctx(), story.doc, layout, in.shown, reach ? &*reach : nullptr); };
  }
  if (spelling) {
    paint_squiggles(p, in, *story.composed, ranges, story.doc.story(StoryId{1}));
  } else {
    paint_hidden_characters(p, in);
  }
  return p;
}

TEST(CanvasViewAids, TextAidsOnTheKeptShownFramesDrawWhatTheWalkDraws) {
  ThreadedStory story(30);
  const tools::CanvasLayout layout = tools::CanvasLayout::make(story.doc, false);
  // In each frame one range within its first line and one over both lines.
  std::vector<ByteRange> ranges;
  for (std::uint64_t f = 0; f <= 30; ++f) {
    ranges.emplace_back(10 * f + 1, 10 * f + 3);
    ranges.emplace_back(10 * f + 4, 10 * f + 7);
  }
  testing::Harness h;
  h.frame([](Context&, Rect) {});
  // The canvas point at the canvas rectangle's top-left corner, the zoom, and whether the box the
  // shown frames answer for is the pane's (shown_box) or only the canvas rectangle, which leaves out
  // the marks' margin.
  const struct Case {
    const char* name;
    Point origin;
    double zoom;
    bool tight;
  } cases[] = {
      {"first spreads", {-300, -100}, 1, false},
      {"far down", {-300, 12000}, 1, false},
      {"the frame off its spread", {-300, 7400}, 1, false},
      {"zoomed out", {-3000, 3000}, 0.25, false},
      {"zoomed in", {0, 8460}, 3, false},
      {"ending just above a spread, tight box", {-300, 0}, 1, true},
  };
  for (const Case& c : cases) {
    // Case "ending just above a spread": the rectangle's foot 20 points above the second spread's
    // top, whose first line's marks hang into the margin.
    Point origin = c.origin;
    if (c.tight) origin.y = layout.slots.at(1).bounds.y0 - 20 - 2000 / c.zoom;
    const auto draw = [&](bool kept, bool spelling) {
      Aids a(story.doc, c.zoom, story.composed);
      a.in.xf = Xf{origin, {0, 0}, c.zoom, {1000, 1000}, 0};
      std::optional<qv::Rect> box;
      if (kept) box = c.tight ? a.in.xf.canvas_box(a.in.canvas_rect) : shown_box(a.in.xf, a.in.canvas_rect);
      return draw_text_aids(h, a.in, story, layout, box, spelling, ranges);
    };
    for (const bool spelling : {false, true}) {
      const RecordingPainter walked = draw(false, spelling);
      EXPECT_FALSE(walked.ops().empty()) << c.name;
      expect_same_ops(draw(true, spelling), walked,
                      std::string(c.name) + (spelling ? ", squiggles" : ", marks"));
      // Drawn again from what is kept.
      expect_same_ops(draw(true, spelling), walked,
                      std::string(c.name) + (spelling ? ", squiggles again" : ", marks again"));
    }
  }
  // A composition whose frames are not the thread's (frames 3 and 4 swapped): every frame is found.
  std::swap(story.composed->frames[3], story.composed->frames[4]);
  RecordingPainter walked(&h.ctx().fonts()), kept(&h.ctx().fonts());
  Aids a(story.doc, 1, story.composed);
  a.in.xf = Xf{{-300, layout.slots.at(3).bounds.y0}, {0, 0}, 1, {1000, 1000}, 0};
  paint_hidden_characters(walked, a.in);
  a.in.shown = shown_box(a.in.xf, a.in.canvas_rect);
  SpreadBoxes boxes;
  const std::optional<MarksReach> reach = edges_reach(story.doc, layout, boxes, false);
  a.in.stories_shown = [&] { return stories_shown(h.ctx(), story.doc, layout, a.in.shown, reach ? &*reach : nullptr); };
  paint_hidden_characters(kept, a.in);
  expect_same_ops(kept, walked, "frames out of the thread's order");
}

// A thread on parent spreads, shown with the parents: the frames the pane shows are found on the
// parent spreads, and the text aids drawn on them are what the walk over every frame draws. A frame
// moved to a parent spread far off, the document's spreads unchanged, leaves the frames shown.
TEST(CanvasViewAids, TextAidsOnParentSpreadsDrawWhatTheWalkDraws) {
  ThreadedStory story(12);
  story.doc.parents = story.doc.spreads;
  Spread plain;
  plain.pages = story.doc.spreads.at(0)->pages;
  story.doc.spreads = {share(std::move(plain))};
  const tools::CanvasLayout layout = tools::CanvasLayout::make(story.doc, true);
  const Story& record = *story.doc.story(StoryId{1});
  const std::vector<ByteRange> ranges{{1, 3}, {14, 17}};
  testing::Harness h;
  h.frame([](Context&, Rect) {});
  for (const bool spelling : {false, true}) {
    const auto draw = [&](bool kept) {
      Aids a(story.doc, 1, story.composed);
      place_view(a.in, story.doc, layout, 1);
      a.in.parents_shown = true;
      std::optional<qv::Rect> box;
      if (kept) box = shown_box(a.in.xf, a.in.canvas_rect);
      return draw_text_aids(h, a.in, story, layout, box, spelling, ranges);
    };
    const RecordingPainter walked = draw(false);
    EXPECT_FALSE(walked.ops().empty()) << spelling;
    expect_same_ops(draw(true), walked, spelling ? "squiggles on parents" : "marks on parents");
  }
  Aids a(story.doc, 1, story.composed);
  place_view(a.in, story.doc, layout, 1);
  const qv::Rect box = shown_box(a.in.xf, a.in.canvas_rect);
  const auto places = [](const ShownFrames& shown) {
    std::vector<std::size_t> out;
    for (const auto& f : shown.frames) out.push_back(f.first);
    return out;
  };
  const std::vector<std::size_t> before = places(*frames_shown(h.ctx(), story.doc, layout.slots, record, box));
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before, places(frames_shown(story.doc, layout.slots, record, box)));
  ASSERT_EQ(before.front(), 0u);
  Document moved = story.doc;
  Spread first = *moved.parents[0], last = *moved.parents.back();
  last.items.push_back(first.items.back());
  first.items.pop_back();
  moved.parents[0] = share(std::move(first));
  moved.parents.back() = share(std::move(last));
  const tools::CanvasLayout moved_layout = tools::CanvasLayout::make(moved, true);
  const std::vector<std::size_t> after = places(*frames_shown(h.ctx(), moved, moved_layout.slots, record, box));
  EXPECT_EQ(after, places(frames_shown(moved, moved_layout.slots, record, box)));
  EXPECT_EQ(after, std::vector<std::size_t>(before.begin() + 1, before.end()));
}

// The threaded story's book with a caption story of its own on each spread (story 10 + i in frame
// 500 + i, "x y" set in one line at the page's foot): the caption of spread 4 inside a group moved
// 40 points down, that of spread 6 standing 3,000 points below its spread, over later spreads. Each
// story's composition by id.
struct CaptionedBook {
  ThreadedStory threaded;
  std::vector<std::pair<StoryId, compose::ComposedRef>> composed;
  explicit CaptionedBook(std::size_t spreads) : threaded(spreads) {
    Document& doc = threaded.doc;
    composed.emplace_back(StoryId{1}, threaded.composed);
    for (std::size_t i = 0; i < spreads; ++i) {
      const StoryId id{10 + i};
      Item frame = aid_rect(500 + i, i == 6 ? qv::Rect{0, 3700, 600, 3780} : qv::Rect{0, 700, 600, 780});
      frame.content = TextFrame{id, {}};
      Spread s = *doc.spreads[i];
      if (i == 4) {
        Item group(ItemId{900}, LayerId{9}, Shape::group, PathData{});
        group.content = Content::Group(std::vector<Shared<Item>>{share(std::move(frame))});
        group.xf = Affine::translate(0, 40);
        s.items.push_back(share(std::move(group)));
      } else {
        s.items.push_back(share(std::move(frame)));
      }
      doc.spreads[i] = share(std::move(s));
      Story story;
      story.id = id;
      story.text = "x y";
      story.frames = {ItemId{500 + i}};
      doc.stories.insert_or_assign(id, share(std::move(story)));
      auto c = std::make_shared<compose::ComposedStory>();
      compose::FrameText ft;
      ft.frame = ItemId{500 + i};
      ft.lines = {fake_line(0, 3, 0, true)};
      c->frames.push_back(std::move(ft));
      composed.emplace_back(id, std::move(c));
    }
  }
  compose::ComposedRef of(StoryId id) const {
    for (const auto& [k, c] : composed)
      if (k == id) return c;
    return nullptr;
  }
};

// The frames that stories_shown lists, and those frames_shown's walk over the document lists for
// every story of `doc`, each as its story, its place in the thread and the item's spread and path:
// the same when the kept stories are sound.
using PlaceShown = std::tuple<StoryId, std::size_t, std::size_t, std::vector<std::size_t>>;
std::vector<PlaceShown> places_listed(const std::vector<StoryShown>& shown) {
  std::vector<PlaceShown> out;
  for (const StoryShown& s : shown)
    for (const auto& [i, at] : s.frames->frames) out.emplace_back(s.story, i, at.spread.index, at.path);
  return out;
}
std::vector<PlaceShown> places_walked(const Document& doc, const tools::CanvasLayout& layout, const qv::Rect& box) {
  std::vector<PlaceShown> out;
  for (const auto& [id, story] : doc.stories)
    for (const auto& [i, at] : frames_shown(doc, layout.slots, *story, box).frames)
      out.emplace_back(id, i, at.spread.index, at.path);
  return out;
}

// A book of 31 stories: the hidden characters and squiggles drawn over the stories kept as shown are
// what the walk over every story draws, in several views, after a text edit (a story's new value),
// a thread reordered with the spreads unchanged, and a caption moved to another spread; the stories
// listed are those with frames the walk finds shown, at the same places.
TEST(CanvasViewAids, TextAidsOfABookOfManyStoriesDrawWhatTheWalkDraws) {
  CaptionedBook book(30);
  Document& doc = book.threaded.doc;
  testing::Harness h;
  h.frame([](Context&, Rect) {});
  const MisspellingQuery query = [](const Document& d, StoryId id, std::span<const std::string>) {
    const Story* s = d.story(id);
    const std::size_t y = s ? s->text.rfind('y') : std::string::npos;
    return y == std::string::npos ? std::vector<ByteRange>{} : std::vector<ByteRange>{{0, y + 1}};
  };
  const struct Case {
    const char* name;
    std::size_t slot;  // the view's top at this slot's top, or at the spread-6 caption when 99
    double zoom;
  } cases[] = {
      {"first spreads", 0, 1}, {"far down", 20, 1}, {"the caption off its spread", 99, 1},
      {"the grouped caption", 4, 1}, {"zoomed out", 8, 0.25},
  };
  const auto check = [&](const std::string& when) {
    const tools::CanvasLayout layout = tools::CanvasLayout::make(doc, false);
    SpreadBoxes boxes;
    const std::optional<MarksReach> reach = edges_reach(doc, layout, boxes, false);
    ASSERT_TRUE(reach);
    for (const Case& c : cases) {
      const std::string where = when + ", " + c.name;
      // Each view keeps its stories in a memo of its own, which lives on through the edits below.
      const std::string memo = std::string("test_stories_shown_") + c.name;
      const double top = c.slot == 99 ? layout.slots.at(6).bounds.y0 + 3600 : layout.slots.at(c.slot).bounds.y0;
      for (const bool spelling : {false, true}) {
        const auto draw = [&](bool kept) {
          Aids a(doc, c.zoom);
          a.in.composed = [&](StoryId id) { return book.of(id); };
          a.in.xf = Xf{{-300, top}, {0, 0}, c.zoom, {1000, 1000}, 0};
          if (kept) {
            a.in.shown = shown_box(a.in.xf, a.in.canvas_rect);
            a.in.stories_shown = [&] { return stories_shown(h.ctx(), doc, layout, a.in.shown, &*reach, nullptr, memo); };
            EXPECT_EQ(places_listed(a.in.stories_shown()), places_walked(doc, layout, a.in.shown)) << where;
          }
          RecordingPainter p(&h.ctx().fonts());
          if (spelling) {
            paint_spelling(p, h.ctx(), a.in, query);
          } else {
            paint_hidden_characters(p, a.in);
          }
          return p;
        };
        const RecordingPainter walked = draw(false);
        EXPECT_FALSE(walked.ops().empty()) << where;
        expect_same_ops(draw(true), walked, where + (spelling ? ", squiggles" : ", marks"));
      }
    }
  };
  check("as made");
  // The caption of spread 2 edited: "x\ty" shows a tab's mark, and its squiggle runs on.
  Story caption = *doc.story(StoryId{12});
  caption.text = "x\ty";
  doc.stories.insert_or_assign(StoryId{12}, share(std::move(caption)));
  check("a caption edited");
  // The threaded story's frames on spreads 1 and 2 swapped in its thread, as in its composition.
  Story threaded = *doc.story(StoryId{1});
  std::vector<ItemId>& thread = threaded.frames.edit();
  std::swap(thread[1], thread[2]);
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(threaded)));
  std::swap(book.threaded.composed->frames[1], book.threaded.composed->frames[2]);
  check("the thread reordered");
  // The caption of spread 1 moved onto spread 20.
  Spread from = *doc.spreads[1], to = *doc.spreads[20];
  const auto moved = std::ranges::find(from.items, ItemId{501}, [](const Shared<Item>& it) { return it->id; });
  ASSERT_NE(moved, from.items.end());
  to.items.push_back(*moved);
  from.items.erase(moved);
  doc.spreads[1] = share(std::move(from));
  doc.spreads[20] = share(std::move(to));
  check("a caption moved");
}

// Over one document snapshot the squiggles ask for no story's misspellings again; a new snapshot asks
// for those of the stories whose values changed, and the squiggles drawn are those a fresh canvas
// draws. A long story, checked on a worker, is looked at again each frame until its answer is in,
// the snapshot unchanged: an edit made while its check runs is checked once that check ends.
TEST(CanvasViewAids, MisspellingsOfABookOfManyStoriesAreAskedForTheStoriesAnEditChanged) {
  CaptionedBook book(30);
  // The threaded story made long enough to be checked on a worker, which waits for `gate`.
  Story long_story = *book.threaded.doc.story(StoryId{1});
  const std::string head = long_story.text;
  long_story.text += std::string(70 * 1024, 'z');
  book.threaded.doc.stories.insert_or_assign(StoryId{1}, share(std::move(long_story)));
  std::mutex m;
  std::vector<std::pair<StoryId, std::string>> asked;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  const MisspellingQuery query = [&](const Document& d, StoryId id, std::span<const std::string>) {
    const Story* s = d.story(id);
    if (!s) return std::vector<ByteRange>{};
    if (s->text.size() > 64 * 1024) gate.wait();
    std::lock_guard lock(m);
    asked.emplace_back(id, s->text.substr(0, 8));
    const std::size_t y = s->text.find('y');
    return y == std::string::npos ? std::vector<ByteRange>{} : std::vector<ByteRange>{{0, y + 1}};
  };
  const auto asked_now = [&] {
    std::lock_guard lock(m);
    auto out = asked;
    asked.clear();
    return out;
  };
  testing::Harness h;
  // The squiggles one frame draws, over the snapshot, through the stories kept as shown when `kept`.
  const auto draw = [&](testing::Harness& harness, const Shared<Document>& snapshot, bool kept) {
    const tools::CanvasLayout layout = tools::CanvasLayout::make(*snapshot, false);
    SpreadBoxes boxes;
    const std::optional<MarksReach> reach = edges_reach(*snapshot, layout, boxes, false);
    Aids a(*snapshot, 0.25);
    a.in.layout = &layout;
    a.in.composed = [&](StoryId id) { return book.of(id); };
    std::vector<Op> ops;
    harness.frame([&](Context& ctx, Rect) {
      if (kept) {
        a.in.document = snapshot;
        a.in.shown = shown_box(a.in.xf, a.in.canvas_rect);
        a.in.stories_shown = [&] { return stories_shown(ctx, *snapshot, layout, a.in.shown, reach ? &*reach : nullptr); };
      }
      RecordingPainter p(&harness.ctx().fonts());
      paint_spelling(p, ctx, a.in, query);
      ops = p.ops();
    });
    return ops;
  };
  // Frames until the squiggles drawn number more than `than` (the long story's shows with its answer).
  const auto until_more = [&](testing::Harness& harness, const Shared<Document>& snapshot, bool kept, std::size_t than) {
    std::vector<Op> ops;
    for (int i = 0; i < 400 && ops.size() <= than; ++i) {
      ops = draw(harness, snapshot, kept);
      if (ops.size() <= than) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ops;
  };
  const Shared<Document> first = share(Document(book.threaded.doc));
  const std::size_t captions = draw(h, first, true).size();
  // Every caption asked for in the frame; the long story on its worker, waiting.
  EXPECT_EQ(asked_now().size(), 30u);
  EXPECT_GT(captions, 0u);
  EXPECT_EQ(draw(h, first, true).size(), captions);
  EXPECT_TRUE(asked_now().empty());
  // Caption 12 and the long story edited in a new snapshot while the long story's check waits.
  Document edited = *first;
  Story caption = *edited.story(StoryId{12});
  caption.text = "xx y";
  edited.stories.insert_or_assign(StoryId{12}, share(std::move(caption)));
  Story longer = *edited.story(StoryId{1});
  longer.text.insert(0, "y");
  edited.stories.insert_or_assign(StoryId{1}, share(std::move(longer)));
  const Shared<Document> second = share(std::move(edited));
  draw(h, second, true);
  EXPECT_EQ(asked_now(), (std::vector<std::pair<StoryId, std::string>>{{StoryId{12}, "xx y"}}));
  draw(h, second, true);
  EXPECT_TRUE(asked_now().empty());
  // The long story's check let run: its answer for the first snapshot (no squiggle), then the check
  // of its edit, whose squiggle shows, over the same snapshot.
  open.set_value();
  const std::vector<Op> kept = until_more(h, second, true, captions);
  EXPECT_EQ(asked_now(), (std::vector<std::pair<StoryId, std::string>>{{StoryId{1}, head.substr(0, 8)},
                                                                      {StoryId{1}, ("y" + head).substr(0, 8)}}));
  // What a fresh canvas draws of the second snapshot over every story, once the long story's answer is in.
  testing::Harness fresh;
  const std::vector<Op> walked = until_more(fresh, second, false, captions);
  ASSERT_EQ(kept.size(), walked.size());
  for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_TRUE(testing::same_drawing(kept[k], walked[k])) << k;
}

TEST(CanvasViewAids, Squiggles) {
  // "helo wrld" set as "helo " and "wrld"; the range [3, 7) runs over both lines, only partly on each.
  FakeStory story("helo wrld", {{0, 5}, {5, 9}});
  Aids a(story.doc, 1, story.composed);
  const std::vector<ByteRange> ranges{{3, 7}};
  RecordingPainter p;
  paint_squiggles(p, a.in, *story.composed, ranges);
  std::vector<RecordingPainter::Polyline> squiggles;
  for (const Op& op : p.ops()) {
    if (const auto* l = std::get_if<RecordingPainter::Polyline>(&op)) squiggles.push_back(*l);
  }
  ASSERT_EQ(squiggles.size(), 2u);
  // Line 1: glyphs 3 and 4, x 30 to 50, at y 20 + 2; ten steps, the odd points 2 lower.
  EXPECT_EQ(squiggles[0].points.size(), 11u);
  EXPECT_EQ(squiggles[0].points.front(), (Pos2{30, 22}));
  EXPECT_EQ(squiggles[0].points[1], (Pos2{32, 24}));
  EXPECT_EQ(squiggles[0].points.back(), (Pos2{50, 22}));
  EXPECT_EQ(squiggles[0].stroke, (ui::Stroke{1.0f, kSquiggle}));
  // Line 2: glyphs 5 and 6, x 0 to 20, at y 40 + 2.
  EXPECT_EQ(squiggles[1].points.front(), (Pos2{0, 42}));
  EXPECT_EQ(squiggles[1].points.back(), (Pos2{20, 42}));
}

TEST(CanvasViewAids, MisspellingsAreAskedOncePerVersion) {
  FakeStory story("helo wrld", {{0, 5}, {5, 9}});
  testing::Harness h;
  int asked = 0;
  const MisspellingQuery query = [&](const Document&, StoryId, std::span<const std::string>) {
    ++asked;
    return std::vector<ByteRange>{{5, 9}, {0, 4}};  // out of order: sorted before use
  };
  const auto draw = [&](const Document& doc) {
    RecordingPainter p;
    Aids a(doc, 1, story.composed);
    h.frame([&](Context& ctx, Rect) { paint_spelling(p, ctx, a.in, query); });
    std::size_t n = 0;
    for (const Op& op : p.ops()) n += std::holds_alternative<RecordingPainter::Polyline>(op);
    return n;
  };
  EXPECT_EQ(draw(story.doc), 2u);
  EXPECT_EQ(draw(story.doc), 2u);
  EXPECT_EQ(asked, 1);
  // An equal story in a new value is checked again, and so is the story when the words change.
  Document edited = story.doc;
  edited.stories.insert_or_assign(StoryId{1}, share(Story(*story.doc.story(StoryId{1}))));
  draw(edited);
  EXPECT_EQ(asked, 2);
  edited.user_words = {"helo"};
  draw(edited);
  EXPECT_EQ(asked, 3);
  // The canvas's own query is the spelling check; the document's words count as correct.
  EXPECT_EQ(story_misspellings(story.doc, StoryId{1}, {}), (std::vector<ByteRange>{{0, 4}, {5, 9}}));
  EXPECT_EQ(story_misspellings(story.doc, StoryId{1}, std::vector<std::string>{"helo"}), (std::vector<ByteRange>{{5, 9}}));
  EXPECT_TRUE(story_misspellings(story.doc, StoryId{9}, {}).empty());
}

TEST(CanvasViewAids, AHundredThousandMisspelledRanges) {
  // 1,000 lines of 100 one-byte words, every byte misspelled: only the lines in view are walked.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lines;
  for (std::uint64_t i = 0; i < 1000; ++i) lines.emplace_back(100 * i, 100 * (i + 1));
  FakeStory story(std::string(100000, 'q'), lines);
  std::vector<ByteRange> ranges;
  for (std::uint64_t b = 0; b < 100000; ++b) ranges.emplace_back(b, b + 1);
  Aids a(story.doc, 1, story.composed);
  RecordingPainter p;
  paint_squiggles(p, a.in, *story.composed, ranges);
  std::size_t n = 0;
  for (const Op& op : p.ops()) n += std::holds_alternative<RecordingPainter::Polyline>(op);
  EXPECT_EQ(n, 100u * 100);  // 100 lines 20 points apart fill the 2000 points in view
}

}  // namespace
}  // namespace qv::ui::canvas
