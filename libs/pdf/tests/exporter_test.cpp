// The exporter's walk: layers, parent-page items, groups and states, transparency levels, fills of
// open paths, overprint, drop shadows, culling, the placed-PDF check and hostile documents.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <limits>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/asset.hpp"
#include "doc/limits.hpp"
#include "geom/shapes.hpp"
#include "doc/story/story.hpp"
#include "doc/items/arrow.hpp"
#include "pdf/document.hpp"
#include "pdf/exporter.hpp"
#include "pdf/surface.hpp"
#include "base/tests/tool_util.hpp"
#include "pdf/tests/export_util.hpp"

namespace qv::pdf {
namespace {

using export_test::add_items;
using export_test::count_of;
using export_test::doc_with;
using export_test::group_item;
using export_test::kLayer;
using export_test::plain_options;
using export_test::rect_item;
using export_test::run_export;

bool exporter_test_has(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

TEST(PdfExporterWalk, LayersBackToFrontOnlyVisibleAndPrintable) {
  qv::Document doc = doc_with({1});
  doc.layers = {Layer{.id = LayerId{1}, .name = "front"}, Layer{.id = LayerId{2}, .name = "mid"},
                Layer{.id = LayerId{3}, .name = "back"}, Layer{.id = LayerId{4}, .name = "hidden"}};
  doc.layers[3].visible = false;
  Item r = rect_item(10, {10, 10, 20, 20}, "R"), g = rect_item(11, {10, 10, 20, 20}, "G"),
       b = rect_item(12, {10, 10, 20, 20}, "B"), c = rect_item(13, {10, 10, 20, 20}, "C");
  r.layer = LayerId{1};
  g.layer = LayerId{2};
  b.layer = LayerId{3};
  c.layer = LayerId{4};
  add_items(doc, {r, g, b, c});
  struct Case {
    bool mid_printable;
    std::vector<std::string> order;
    std::vector<std::string> absent;
  };
  const Case cases[] = {{true, {"0 0 1 rg", "0 1 0 rg", "1 0 0 rg"}, {"1 0 0 0 k"}},
                        {false, {"0 0 1 rg", "1 0 0 rg"}, {"0 1 0 rg", "1 0 0 0 k"}}};
  for (const Case& cs : cases) {
    doc.layers[1].printable = cs.mid_printable;
    const auto out = run_export(doc, plain_options());
    std::size_t at = 0;
    for (const std::string& op : cs.order) {
      const std::size_t found = out.text.find(op, at);
      ASSERT_NE(found, std::string::npos) << op << "\n" << out.text;
      at = found;
    }
    for (const std::string& op : cs.absent) EXPECT_FALSE(exporter_test_has(out.text, op)) << op;
  }
}

// A two-page spread whose pages show the parent spread `parent` (two pages, or one).
qv::Document exporter_test_parent_doc(std::size_t parent_pages) {
  qv::Document doc = doc_with({2});
  Spread parent;
  parent.id = SpreadId{77};
  parent.parent = ParentInfo{"A", "Parent", std::nullopt};
  for (std::size_t i = 0; i < parent_pages; ++i) {
    qv::Page p;
    p.width = 100;
    p.height = 80;
    p.x = 100.0 * static_cast<double>(i);
    p.side = parent_pages == 1 ? PageSide::single : (i == 0 ? PageSide::left : PageSide::right);
    parent.pages.push_back(p);
  }
  parent.items.push_back(share(rect_item(20, {10, 10, 40, 40}, "R")));   // on the parent's left page
  parent.items.push_back(share(rect_item(21, {110, 10, 140, 40}, "G")));  // on its right page
  parent.items.push_back(share(rect_item(22, {-15, 10, 5, 40}, "B")));  // centre left of both pages
  doc.parents.push_back(share(std::move(parent)));
  Spread s = *doc.spreads[0];
  for (qv::Page& p : s.pages) p.parent = SpreadId{77};
  doc.spreads[0] = share(std::move(s));
  return doc;
}

TEST(PdfExporterWalk, ParentItemsOnLeftAndRightPages) {
  struct Case {
    const char* name;
    std::size_t parent_pages;
    std::vector<bool> shows;  // the left and right page show parent items
    std::vector<ItemId> overridden_right;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"both pages", 2, {true, true}, {}, {"1 0 0 rg", "0 1 0 rg", "0 0 1 rg"}, {}},
      {"right page only", 2, {false, true}, {}, {"0 1 0 rg"}, {"1 0 0 rg", "0 0 1 rg"}},
      {"left page only", 2, {true, false}, {}, {"1 0 0 rg", "0 0 1 rg"}, {"0 1 0 rg"}},
      {"overridden", 2, {false, true}, {ItemId{21}}, {}, {"0 1 0 rg"}},
      // Every item of a one-page parent shows on both pages, moved by each page's offset.
      {"one-page parent", 1, {true, true}, {}, {"1 0 0 1 100 0 cm", "1 0 0 rg", "0 1 0 rg", "0 0 1 rg"}, {}},
  };
  for (const Case& c : cases) {
    qv::Document doc = exporter_test_parent_doc(c.parent_pages);
    Spread s = *doc.spreads[0];
    s.pages[0].show_parent_items = c.shows[0];
    s.pages[1].show_parent_items = c.shows[1];
    s.pages[1].overridden = c.overridden_right;
    doc.spreads[0] = share(std::move(s));
    PdfOptions o = plain_options();
    o.spreads = true;
    const auto out = run_export(doc, o);
    for (const std::string& op : c.present) EXPECT_TRUE(exporter_test_has(out.text, op)) << c.name << ": " << op << "\n" << out.text;
    for (const std::string& op : c.absent) EXPECT_FALSE(exporter_test_has(out.text, op)) << c.name << ": " << op;
  }
  // The one-page parent's items are drawn once per page.
  PdfOptions o = plain_options();
  o.spreads = true;
  EXPECT_EQ(count_of(run_export(exporter_test_parent_doc(1), o).text, "\n10 10 30 30 re"), 2u);
}

// The compositions asked ahead of a sheet are those its drawing asks for, no more: not the text of
// hidden or non-printing layers, of a parent item a page overrides, or of the other page of a
// two-page parent.
TEST(PdfExporterWalk, CompositionsAskedAheadAreThoseDrawn) {
  qv::Document doc = exporter_test_parent_doc(2);
  doc.layers = {Layer{.id = kLayer, .name = "shown"}, Layer{.id = LayerId{2}, .name = "hidden"},
                Layer{.id = LayerId{3}, .name = "not printed"}};
  doc.layers[1].visible = false;
  doc.layers[2].printable = false;
  const std::pair<std::size_t, LayerId> spread_frames[] = {{0, kLayer}, {0, LayerId{2}}, {0, LayerId{3}}};
  for (const auto& [spread, layer] : spread_frames) {
    ASSERT_TRUE(doc.add_text_frame(SpreadRef::doc(spread), {10, 10, 90, 40}, layer, "own", ParaFormat{}));
  }
  // On the parent's left page (shown on the left page) and on its right page (overridden there).
  ASSERT_TRUE(doc.add_text_frame(SpreadRef::parent(0), {10, 50, 90, 70}, kLayer, "left", ParaFormat{}));
  const auto right = doc.add_text_frame(SpreadRef::parent(0), {110, 50, 190, 70}, kLayer, "right", ParaFormat{});
  ASSERT_TRUE(right);
  Spread s = *doc.spreads[0];
  s.pages[1].overridden = {right->first};
  doc.spreads[0] = share(std::move(s));

  compose::cache::Cache asked_cache, drawn_cache;
  Exporter asked(doc, asked_cache, plain_options(), PdfVersion::Pdf17);
  asked.ask_compositions(0, 0);
  pdf::Document writer;
  Exporter drawn(doc, drawn_cache, plain_options(), PdfVersion::Pdf17);
  drawn.writer = &writer;
  drawn.cull = {0, 0, 200, 80};
  Page page = writer.start_page({.width = 200, .height = 80});
  drawn.spread(page.surface(), 0, 0);
  page.finish();
  EXPECT_EQ(drawn_cache.compositions(), 2u);
  EXPECT_EQ(asked_cache.compositions(), drawn_cache.compositions());
}

TEST(PdfExporterWalk, StatesShowOnlyTheActiveMember) {
  struct Case {
    std::size_t active;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {{1, {"0 1 0 rg"}, {"1 0 0 rg", "0 0 1 rg"}}, {5, {}, {"1 0 0 rg", "0 1 0 rg", "0 0 1 rg"}}};
  for (const Case& c : cases) {
    qv::Document doc = doc_with({1});
    Item g = group_item(30, {rect_item(31, {10, 10, 20, 20}, "R"), rect_item(32, {10, 10, 20, 20}, "G"),
                             rect_item(33, {10, 10, 20, 20}, "B")});
    g.states = {"a", "b", "c"};
    g.active_state = c.active;
    add_items(doc, {g});
    const auto out = run_export(doc, plain_options());
    for (const std::string& op : c.present) EXPECT_TRUE(exporter_test_has(out.text, op)) << c.active << ": " << op;
    for (const std::string& op : c.absent) EXPECT_FALSE(exporter_test_has(out.text, op)) << c.active << ": " << op;
  }
}

TEST(PdfExporterWalk, OpacityAndBlendLevels) {
  struct Case {
    const char* name;
    float opacity;
    qv::BlendMode blend;
    bool isolate;
    std::size_t groups;  // transparency groups written
    std::vector<std::string> present;
  };
  const Case cases[] = {
      {"0.9995", 0.9995f, qv::BlendMode::Normal, false, 0, {}},
      {"0.5", 0.5f, qv::BlendMode::Normal, false, 1, {"/ca 0.5"}},
      {"0.5 multiply", 0.5f, qv::BlendMode::Multiply, false, 1, {"/BM/Multiply", "/ca 0.5"}},
      {"opaque screen", 1, qv::BlendMode::Screen, false, 1, {"/BM/Screen", "/I true"}},
      {"negative opacity", -1, qv::BlendMode::Normal, false, 1, {"/ca 0"}},
      {"isolated group", 1, qv::BlendMode::Normal, true, 1, {"/I true"}},
  };
  for (const Case& c : cases) {
    qv::Document doc = doc_with({1});
    doc.settings.blend_space = BlendSpace::rgb;
    Item g = group_item(30, {rect_item(31, {10, 10, 20, 20}, "R")});
    g.opacity = c.opacity;
    g.blend = c.blend;
    g.isolate = c.isolate;
    add_items(doc, {g});
    const auto out = run_export(doc, plain_options());
    EXPECT_EQ(count_of(out.text, "/S/Transparency/"), c.groups) << c.name << "\n" << out.text;
    for (const std::string& op : c.present) EXPECT_TRUE(exporter_test_has(out.text, op)) << c.name << ": " << op << "\n" << out.text;
    EXPECT_TRUE(exporter_test_has(out.text, "1 0 0 rg")) << c.name;
  }
}

TEST(PdfExporterWalk, FillsStrokesShadowsAndOverprint) {
  qv::Document doc = doc_with({1});
  // An open polyline with a fill swatch: stroked, never filled.
  PathData open;
  SubPath sp;
  for (const qv::Point p : {qv::Point{10, 10}, qv::Point{30, 10}, qv::Point{30, 30}}) sp.anchors.push_back(Anchor::corner(p));
  open.subpaths.push_back(sp);
  Item line(ItemId{40}, kLayer, Shape::path, open);
  line.fill = qv::Fill::with_swatch("R");
  line.stroke = qv::Stroke{};
  line.stroke.swatch = "G";
  line.stroke.weight = 2;
  // A shadow at angle 0 and distance 5 lands 5 points to the left.
  Item shadowed = rect_item(41, {50, 50, 60, 60}, "B");
  shadowed.xf = Affine::translate(3, 4);
  shadowed.effects.drop_shadow.on = true;
  shadowed.effects.drop_shadow.angle = 0;
  shadowed.effects.drop_shadow.distance = 5;
  shadowed.effects.drop_shadow.opacity = 0.4f;
  shadowed.effects.drop_shadow.color = "C";
  Item over1 = rect_item(42, {5, 5, 8, 8}, "B"), over2 = over1;
  over1.fill.overprint = over2.fill.overprint = true;
  over2.id = ItemId{43};
  add_items(doc, {line, shadowed, over1, over2});
  const auto out = run_export(doc, plain_options());
  EXPECT_FALSE(exporter_test_has(out.text, "1 0 0 rg")) << out.text;
  EXPECT_TRUE(exporter_test_has(out.text, "0 1 0 RG"));
  EXPECT_TRUE(exporter_test_has(out.text, "10 10 m 30 10 l 30 30 l S") || exporter_test_has(out.text, "10 10 m\n30 10 l\n30 30 l\nS"))
      << out.text;
  EXPECT_TRUE(exporter_test_has(out.text, "1 0 0 1 -2 4 cm")) << out.text;
  EXPECT_TRUE(exporter_test_has(out.text, "/ca 0.4"));
  EXPECT_TRUE(exporter_test_has(out.text, "1 0 0 0 k"));
  EXPECT_EQ(out.report.warnings, std::vector<std::string>{"overprint is not exported yet"});
}

TEST(PdfExporterWalk, ItemsOutsideTheSheetAreCulled) {
  qv::Document doc = doc_with({2});
  Item on_right = rect_item(50, {150, 10, 160, 20}, "R");
  on_right.stroke.swatch = "G";
  on_right.stroke.weight = 4;
  Item touching = rect_item(51, {106, 10, 120, 20}, "B");  // 6 away: within weight 1 + 2 + 3 of padding?
  add_items(doc, {on_right, touching});
  PdfOptions o = plain_options();
  o.pages = std::vector<std::uint64_t>{0};
  const auto out = run_export(doc, o);
  EXPECT_FALSE(exporter_test_has(out.text, "1 0 0 rg")) << out.text;
  EXPECT_FALSE(exporter_test_has(out.text, "0 0 1 rg"));
  o.pages = std::vector<std::uint64_t>{1};
  EXPECT_TRUE(exporter_test_has(run_export(doc, o).text, "1 0 0 rg"));
  // A stroke weight reaching the sheet keeps an item in.
  Spread s = *doc.spreads[0];
  Item wide = rect_item(52, {104, 10, 120, 20}, "C");
  wide.stroke.weight = 2;
  s.items.push_back(share(wide));
  doc.spreads[0] = share(std::move(s));
  o.pages = std::vector<std::uint64_t>{0};
  EXPECT_TRUE(exporter_test_has(run_export(doc, o).text, "1 0 0 0 k"));
}

TEST(PdfExporterWalk, NewerPlacedPdfsGiveOneError) {
  const qv::Document doc = doc_with({1});
  compose::cache::Cache cache;
  Exporter ex(doc, cache, plain_options(), PdfVersion::Pdf16);
  EXPECT_TRUE(ex.check_placed_versions());
  ex.newer_pdfs = {"a.pdf is PDF 1.7", "b.pdf is PDF 2.0"};
  const auto got = ex.check_placed_versions();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "PDF writer error: a placed PDF is newer than the PDF 1.6 this export writes (a.pdf is PDF 1.7, b.pdf is PDF "
            "2.0): save it as PDF 1.6 or older and place it again");
  ex.warn("x");
  ex.warn(std::string("x"));
  ex.warn("y");
  EXPECT_EQ(ex.warnings, (std::vector<std::string>{"x", "y"}));
}

TEST(PdfExporterWalk, GradientFeathersMaskTheItem) {
  struct Case {
    const char* name;
    std::function<void(GradientFeather&)> set;
    std::string coords;  // the mask's shading, in the item's coordinates
  };
  const Case cases[] = {
      {"linear, angle 0", [](GradientFeather&) {}, "/Coords[10 35 110 35]"},
      {"linear, angle 90", [](GradientFeather& f) { f.angle = 90; }, "/Coords[60 60 60 10]"},
      {"radial", [](GradientFeather& f) { f.radial = true; }, "/Coords[60 35 0 60 35 50]"},
      {"vector", [](GradientFeather& f) { f.vector = GradientLine{20, 30, 80, 30}; }, "/Coords[20 30 80 30]"},
  };
  for (const Case& c : cases) {
    qv::Document doc = doc_with({1}, 200, 100);
    Item it = rect_item(1, {10, 10, 110, 60}, "R");
    it.xf = Affine::translate(5, 5);
    it.effects.gradient_feather.on = true;
    it.effects.gradient_feather.start = 0.75f;
    c.set(it.effects.gradient_feather);
    add_items(doc, {it});
    const auto out = run_export(doc, plain_options());
    EXPECT_TRUE(exporter_test_has(out.text, "/S/Luminosity")) << c.name << "\n" << out.text;
    EXPECT_TRUE(exporter_test_has(out.text, c.coords)) << c.name << "\n" << out.text;
    // Grey 191 (0.75) to black, over the path's box grown by the stroke's weight and 4, under the
    // item's transform.
    EXPECT_TRUE(exporter_test_has(out.text, "/C0[0.7490196]/C1[0]")) << c.name;
    EXPECT_TRUE(exporter_test_has(out.text, "1 0 0 1 5 5 cm\n/Pattern cs\n/P0 scn\n5 5 110 60 re"))
        << c.name << "\n" << out.text;
    EXPECT_TRUE(exporter_test_has(out.text, "1 0 0 rg")) << c.name;
  }
}

Item exporter_test_stroked(std::uint64_t id, PathData path, qv::Stroke stroke) {
  Item item(ItemId{id}, kLayer, Shape::path, std::move(path));
  item.stroke = std::move(stroke);
  return item;
}

PathData exporter_test_open_line() {
  PathData p;
  SubPath sp;
  sp.anchors = {Anchor::corner({10, 50}), Anchor::corner({90, 50})};
  p.subpaths.push_back(sp);
  return p;
}

TEST(PdfExporterContent, StrokesAlignedDashedGapColouredPatternedAndArrowed) {
  struct Case {
    const char* name;
    bool closed;
    std::function<void(qv::Stroke&)> set;
    std::vector<std::string> ops;     // in this order in the content
    std::vector<std::string> absent;  // nowhere in the file
  };
  const Case cases[] = {
      {"dashed, odd list", false, [](qv::Stroke& s) { s.type = StrokeType::Dashed{{4, 2, 1}}; }, {"[4 2 1 4 2 1]0 d"}, {}},
      {"dashed, all zero", false, [](qv::Stroke& s) { s.type = StrokeType::Dashed{{0, 0}}; }, {"S"}, {"0 0]0 d", "e-"}},
      {"dashed, below single precision", false, [](qv::Stroke& s) { s.type = StrokeType::Dashed{{1e-50, 1e-60}}; },
       {"S"}, {"0 0]0 d", "e-"}},
      {"dotted", false,
       [](qv::Stroke& s) {
         s.type = StrokeType::of(StrokeType::Kind::dotted);
         s.weight = 3;
       },
       {"3 w", "1 J", "[0 6]0 d"}, {}},
      {"miter limit", true, [](qv::Stroke& s) { s.miter_limit = 0.5; }, {"1 M"}, {}},
      {"caps and joins", false,
       [](qv::Stroke& s) {
         s.cap = Cap::projecting;
         s.join = Join::bevel;
       },
       {"2 J", "2 j"}, {}},
      // Solid and mitred on an upright rectangle: the rectangle moved in by half the weight, at the
      // weight, unclipped.
      {"inside", true,
       [](qv::Stroke& s) {
         s.align = StrokeAlign::inside;
         s.weight = 4;
       },
       {"4 w", "12 12 76 56 re\nS"}, {"W*", "8 w", "10 10 80 60 re"}},
      // Otherwise twice the weight under a clip to the shape itself, the stroke's settings made before
      // the clip's level so that they outlast it.
      {"inside, round joins", true,
       [](qv::Stroke& s) {
         s.align = StrokeAlign::inside;
         s.weight = 4;
         s.join = Join::round;
       },
       {"8 w", "q\n10 10 80 60 re\nW\nn\n10 10 80 60 re\nS\nQ"}, {"W*"}},
      {"inside, dashed", true,
       [](qv::Stroke& s) {
         s.align = StrokeAlign::inside;
         s.weight = 4;
         s.type = StrokeType::Dashed{{5, 2}};
       },
       {"8 w", "[5 2]0 d", "q\n10 10 80 60 re\nW\nn\n10 10 80 60 re\nS\nQ"}, {"W*"}},
      // A box grown by 2 x 8 + 10 around the shape, then the shape, even-odd.
      {"outside", true,
       [](qv::Stroke& s) {
         s.align = StrokeAlign::outside;
         s.weight = 4;
       },
       {"8 w", "q\n-16 -16 132 112 re\n10 10 80 60 re", "W*\nn\n10 10 80 60 re\nS\nQ"}, {}},
      {"outside on an open path", false,
       [](qv::Stroke& s) {
         s.align = StrokeAlign::outside;
         s.weight = 4;
       },
       {"4 w", "S"}, {"W*", "8 w"}},
      {"gap colour centred", false,
       [](qv::Stroke& s) {
         s.type = StrokeType::Dashed{{3}};
         s.gap_swatch = "R";
       },
       {"1 0 0 RG", "S", "0 0 1 RG", "[3 3]0 d", "S"}, {}},
      {"gap colour inside", true,
       [](qv::Stroke& s) {
         s.type = StrokeType::Dashed{{3}};
         s.gap_swatch = "R";
         s.align = StrokeAlign::inside;
       },
       {"[3 3]0 d"}, {"1 0 0 RG"}},
      {"wavy with a gap colour", false,
       [](qv::Stroke& s) {
         s.type = StrokeType::of(StrokeType::Kind::wavy);
         s.gap_swatch = "R";
         s.end = Arrowhead::triangle;
         s.weight = 4;
       },
       {"1 0 0 RG", "4 w", "10 50 m\n90 50 l\nS", "0 0 1 rg", "\nf\n"}, {"0 0 1 RG"}},
      // The line ends short of x = 90 and the head is placed after it, unclipped; the head itself is
      // a form filled in the colour set before it.
      {"arrowhead at the end", false, [](qv::Stroke& s) { s.end = Arrowhead::triangle; },
       {"/Subtype/Form", "\nf\n", "10 50 m\n", "S", "0 0 1 rg", "q\n1 0 0 1 90 50 cm\n/X0 Do\nQ"},
       {"10 50 m\n90 50 l\nS"}},
      {"arrowhead on a closed path", true, [](qv::Stroke& s) { s.end = Arrowhead::triangle; }, {"S"}, {"\nf\n"}},
      {"gradient swatch", false, [](qv::Stroke& s) { s.swatch = "Grad"; }, {}, {"\nS\n"}},
  };
  for (const Case& c : cases) {
    qv::Document doc = doc_with({1});
    doc.swatches.push_back(Swatch{.name = "Grad", .value = SwatchValue::Gradient{}});
    qv::Stroke st;
    st.swatch = "B";
    c.set(st);
    add_items(doc, {exporter_test_stroked(1, c.closed ? shapes::rectangle({10, 10, 90, 70}) : exporter_test_open_line(), st)});
    const auto out = run_export(doc, plain_options());
    std::size_t at = 0;
    for (const std::string& op : c.ops) {
      const std::size_t found = out.text.find(op, at);
      EXPECT_NE(found, std::string::npos) << c.name << ": " << op << "\n" << out.text;
      if (found != std::string::npos) at = found + op.size();
    }
    for (const std::string& op : c.absent) EXPECT_FALSE(exporter_test_has(out.text, op)) << c.name << ": " << op << "\n" << out.text;
    EXPECT_EQ(out.report.warnings, std::vector<std::string>{}) << c.name;
  }
}

// Every kind of head at both ends of a line: written once, filled or stroked, and placed at each end
// after the shortened line.
TEST(PdfExporterContent, EveryArrowheadKindAtBothEnds) {
  for (int k = 1; k <= static_cast<int>(Arrowhead::bar); ++k) {
    qv::Document doc = doc_with({1});
    qv::Stroke st;
    st.swatch = "B";
    st.weight = 2;
    st.start = st.end = static_cast<Arrowhead>(k);
    add_items(doc, {exporter_test_stroked(1, exporter_test_open_line(), st)});
    const auto out = run_export(doc, plain_options());
    const std::size_t line = out.text.find("0 0 1 RG");
    ASSERT_NE(line, std::string::npos) << k;
    EXPECT_EQ(count_of(out.text.substr(line), " Do\n"), 2u) << k << "\n" << out.text;
    EXPECT_EQ(count_of(out.text, "/Subtype/Form"), 1u) << k << "\n" << out.text;
    const bool outlined = st.end == Arrowhead::simpleWide || st.end == Arrowhead::simple ||
                          st.end == Arrowhead::circle || st.end == Arrowhead::square;
    // An outlined head sets its own line: 0.9 x the weight, butt caps, miter joins, no dash.
    EXPECT_TRUE(exporter_test_has(out.text.substr(0, line), outlined ? "1.8 w\n0 J\n0 j\n10 M\n[]0 d" : "\nf\n"))
        << k << "\n" << out.text;
    EXPECT_TRUE(out.report.warnings.empty()) << k;
  }
}

// A head placed as a form draws what the head drawn in place drew: every kind, filled and outlined,
// on lines in several directions and at several weights, both ways on twin pages rendered by
// poppler at 144 dpi.
TEST(PdfExporterContent, PlacedArrowheadsDrawAsHeadsDrawnInPlace) {
  pdf::Document writer;
  for (const bool placed : {false, true}) {
    Page page = writer.start_page({.width = 400, .height = 300});
    Surface& surface = page.surface();
    for (int k = 1; k <= static_cast<int>(Arrowhead::bar); ++k) {
      for (int j = 0; j < 3; ++j) {
        qv::Stroke st;
        st.weight = 0.5 + 2.2 * j;
        st.start = st.end = static_cast<Arrowhead>(k);
        const double x = 20 + 33 * (k - 1), y = 40 + 90 * j, turn = 0.7 * k + 1.9 * j;
        BezPath line;
        line.move_to({x, y});
        line.line_to({x + 12 * std::cos(turn), y + 25 * std::sin(turn)});
        const auto arrowed = arrow::apply(line, st, false);
        ASSERT_TRUE(arrowed);
        for (const ArrowShape& head : arrowed->shapes) {
          const Fill fill{Color{Rgb{20, 20, 160}}};
          pdf::Stroke outline;
          outline.paint = fill.paint;
          outline.width = static_cast<float>(head.line_width);
          outline.miter_limit = 10;
          const Fill* f = head.outlined ? nullptr : &fill;
          const pdf::Stroke* o = head.outlined ? &outline : nullptr;
          if (placed) {
            const float ux = static_cast<float>(head.direction.x), uy = static_cast<float>(head.direction.y);
            surface.place_path(*to_path(arrow::head(head.kind, st.weight)), f, o,
                               Transform{ux, uy, -uy, ux, static_cast<float>(head.at.x), static_cast<float>(head.at.y)});
          } else {
            surface.draw_path(*to_path(head.head_path), f, o);
          }
        }
      }
    }
  }
  auto bytes = std::move(writer).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(export_test::qpdf_problems(*bytes), "");
  const std::string base = (test::temp_dir() / "placed_heads").string();
  test::write_file(base + ".pdf", *bytes);
  // Anti-aliased, the twins differ only along edges (a coordinate a thousandth of a point off moves
  // poppler's coverage steps): no differing patch is three pixels across. Without anti-aliasing, a
  // handful of pixels whose centres lie on an edge may flip.
  ASSERT_EQ(test::run("pdftoppm -r 144 " + base + ".pdf " + base), "");
  ASSERT_EQ(test::run("pdftoppm -r 144 -aa no -aaVector no " + base + ".pdf " + base + "_aliased"), "");
  test::run("compare -fuzz 2% -metric AE " + base + "-1.ppm " + base + "-2.ppm -compose Src -highlight-color white "
            "-lowlight-color black " + base + "_mask.png");
  const std::string patches =
      test::run("convert " + base + "_mask.png -morphology Erode Square:1 -format '%[fx:round(mean*w*h)]' info:");
  EXPECT_EQ(patches, "0");
  const std::string flipped =
      test::run("compare -metric AE " + base + "_aliased-1.ppm " + base + "_aliased-2.ppm null: 2>&1");
  EXPECT_LE(std::strtol(flipped.c_str(), nullptr, 10), 10) << flipped;
  // The page of placed heads names forms, one per kind and weight.
  EXPECT_EQ(count_of(readback::as_text(*bytes), "/Subtype/Form"), 33u);
}

// A solid band inside an upright rectangle drawn as the moved-in rectangle at the weight is the band
// the clipped stroke at twice the weight drew: weights from a hairline to bands nearly meeting in
// the middle, twin pages rendered by poppler at 144 dpi.
TEST(PdfExporterContent, InsetRectanglesDrawTheClippedBand) {
  pdf::Document writer;
  for (const bool inset : {false, true}) {
    Page page = writer.start_page({.width = 400, .height = 300});
    Surface& surface = page.surface();
    int n = 0;
    for (const float weight : {0.3f, 1.0f, 2.5f, 4.0f, 7.5f}) {
      for (const float side : {16.0f, 37.5f, 61.25f}) {
        if (side <= 2 * weight) continue;
        const float x = 10 + 78.0f * static_cast<float>(n % 5), y = 10 + 95.0f * static_cast<float>(n / 5);
        ++n;
        pdf::Stroke st;
        st.paint = Color{Rgb{160, 20, 20}};
        st.miter_limit = 4;
        const Path rect = *Path::from_rect({x, y, x + side, y + side * 1.3f});
        if (inset) {
          st.width = weight;
          surface.stroke_path(*Path::from_rect({x + weight / 2, y + weight / 2, x + side - weight / 2,
                                                y + side * 1.3f - weight / 2}),
                              st);
        } else {
          st.width = 2 * weight;
          surface.push_clip(rect, FillRule::NonZero);
          surface.stroke_path(rect, st);
          surface.pop();
        }
      }
    }
  }
  auto bytes = std::move(writer).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const std::string base = (test::temp_dir() / "inset_bands").string();
  test::write_file(base + ".pdf", *bytes);
  ASSERT_EQ(test::run("pdftoppm -r 144 " + base + ".pdf " + base), "");
  test::run("compare -fuzz 2% -metric AE " + base + "-1.ppm " + base + "-2.ppm -compose Src -highlight-color white "
            "-lowlight-color black " + base + "_mask.png");
  EXPECT_EQ(test::run("convert " + base + "_mask.png -morphology Erode Square:1 -format '%[fx:round(mean*w*h)]' info:"),
            "0");
  // The band is the same: Ghostscript at 576 dpi without anti-aliasing inks as many pixels. (At
  // 144 dpi poppler's and Ghostscript's anti-aliasing of a clip edge and of a stroke edge differ, by
  // 1 % and 2 % of the ink, the moved-in rectangle nearer the exact area.)
  ASSERT_EQ(test::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pnggray -r576 -sOutputFile=" + base + "_gs-%d.png " +
                      base + ".pdf"),
            "");
  const auto ink = [&](int page) {
    return std::strtod(test::run("convert " + base + "_gs-" + std::to_string(page) + ".png -format '%[fx:1-mean]' info:").c_str(),
                       nullptr);
  };
  const double clipped = ink(1), moved_in = ink(2);
  EXPECT_GT(clipped, 0.01);
  EXPECT_NEAR(moved_in / clipped, 1, 1e-3) << clipped << " against " << moved_in;
}

// A stroke under a clip of its own, its settings made before the clip's level, draws what the stroke
// inside a pushed clip drew: colours of each kind, widths, dashes, both rules, a clip other than the
// path and a gradient, both ways on twin pages rendered by poppler at 144 dpi, pixel for pixel.
TEST(PdfExporterContent, StrokesUnderTheirOwnClipDrawAsInsideAPushedClip) {
  Settings settings;
  settings.compress = false;
  pdf::Document writer(settings);
  for (const bool own : {false, true}) {
    Page page = writer.start_page({.width = 400, .height = 300});
    Surface& surface = page.surface();
    const Paint paints[] = {Color{Rgb{160, 20, 20}}, Color{Cmyk{0, 200, 40, 10}},
                            Color{Spot{"Orange", Cmyk{0, 120, 255, 0}, 180}}, Color{Gray{60}},
                            LinearGradient{{0, 0}, {400, 0}, {{0, Rgb{0, 0, 255}, 1}, {1, Rgb{255, 0, 0}, 1}}}};
    for (int n = 0; n < 30; ++n) {
      const float x = 10 + 78.0f * static_cast<float>(n % 5), y = 10 + 48.0f * static_cast<float>(n / 5);
      pdf::Stroke st;
      st.paint = paints[(n / 3) % 5];
      st.width = 1.0f + static_cast<float>(n % 4) * 2.5f;
      st.miter_limit = 4;
      st.join = n % 3 == 0 ? LineJoin::Round : LineJoin::Miter;
      if (n % 2 == 1) st.dash = Dash{{4, 2, 1, 4, 2, 1}, 0};
      const Path shape = *Path::from_rect({x, y, x + 50 + static_cast<float>(n % 3) * 7, y + 36});
      PathBuilder b;
      b.move_to({x - 8, y - 8});
      b.line_to({x + 70, y - 8});
      b.line_to({x + 70, y + 44});
      b.line_to({x - 8, y + 44});
      b.close();
      b.move_to({x, y});
      b.line_to({x + 50, y});
      b.line_to({x + 25, y + 36});
      b.close();
      const Path outside = *b.finish();
      const bool other = n % 4 == 3;
      const Path& clip = other ? outside : shape;
      const FillRule rule = other ? FillRule::EvenOdd : FillRule::NonZero;
      if (own) {
        surface.stroke_clipped(clip, rule, shape, st);
      } else {
        surface.push_clip(clip, rule);
        surface.stroke_path(shape, st);
        surface.pop();
      }
    }
    EXPECT_EQ(surface.depth(), 0u);
  }
  auto bytes = std::move(writer).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(export_test::qpdf_problems(*bytes), "");
  const std::string base = (test::temp_dir() / "own_clips").string();
  test::write_file(base + ".pdf", *bytes);
  ASSERT_EQ(test::run("pdftoppm -r 144 " + base + ".pdf " + base), "");
  EXPECT_EQ(test::run("compare -metric AE " + base + "-1.ppm " + base + "-2.ppm null: 2>&1"), "0");
  // The colours, written once per change on the second page, not again after each clip.
  const std::string text = readback::as_text(*bytes);
  const std::size_t second = text.rfind("1 0 0 -1 0 300 cm");
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(count_of(text.substr(second), " RG\n"), count_of(text.substr(0, second), " RG\n"));
}

// Hostile strokes: a huge dash list, heads on a zero-length line, dashes that are not numbers.
TEST(PdfExporterHostile, HugeDashListsAndDegenerateArrowedLines) {
  qv::Document doc = doc_with({1});
  qv::Stroke dashed;
  dashed.swatch = "B";
  std::vector<double> pattern(100000, 1.5);
  pattern[7] = std::nan("");
  pattern[8] = -3;
  dashed.type = StrokeType::Dashed{pattern};
  qv::Stroke arrowed;
  arrowed.swatch = "B";
  arrowed.start = Arrowhead::circleSolid;
  arrowed.end = Arrowhead::barbed;
  PathData point;
  SubPath sp;
  sp.anchors = {Anchor::corner({40, 40}), Anchor::corner({40, 40})};
  point.subpaths.push_back(sp);
  add_items(doc, {exporter_test_stroked(1, exporter_test_open_line(), dashed), exporter_test_stroked(2, point, arrowed)});
  const auto out = run_export(doc, plain_options());
  EXPECT_TRUE(exporter_test_has(out.text, "[1.5 1.5 1.5 1.5 1.5 1.5 1.5 0 0 1.5")) << out.text.substr(0, 2000);
}

TEST(PdfExporterContent, PlacedMediaShowTheirPlaceholder) {
  qv::Document doc = doc_with({1});
  for (const auto& [id, name, mime] : {std::tuple{5, "clip.mp4", "video/mp4"}, std::tuple{6, "photo.png", "image/png"}}) {
    Asset a;
    a.id = AssetId{static_cast<std::uint64_t>(id)};
    a.name = name;
    a.mime = mime;
    doc.assets.insert_or_assign(a.id, share(std::move(a)));
  }
  Item video = rect_item(1, {0, 0, 50, 40});
  video.content = Graphic{AssetId{5}, {50, 40}, Affine::translate(10, 10)};
  Item photo = rect_item(2, {0, 0, 50, 40});
  photo.content = Graphic{AssetId{6}, {50, 40}, Affine::identity()};
  Item missing = rect_item(3, {0, 0, 50, 40});
  missing.content = Graphic{AssetId{7}, {50, 40}, Affine::identity()};
  add_items(doc, {video, photo, missing});
  const auto out = run_export(doc, plain_options());
  EXPECT_TRUE(exporter_test_has(out.text, "1 0 0 1 10 10 cm")) << out.text;
  EXPECT_TRUE(exporter_test_has(out.text, "\n0 0 50 40 re\nf")) << out.text;
  // A dark panel with a light triangle: s = 0.18 x 40 = 7.2 about the centre (25, 20).
  EXPECT_TRUE(exporter_test_has(out.text, "0.92156863 0.92156863 0.92156863 rg\n20.68 12.8 m\n32.2 20 l\n20.68 27.2 l")) << out.text;
  EXPECT_TRUE(exporter_test_has(out.text, "0.1882353 0.1882353 0.20392157 rg")) << out.text;
  EXPECT_EQ(out.report.warnings, std::vector<std::string>{"image `photo.png` is missing and was skipped"});
}

TEST(PdfExporterHostile, BrokenNumbersDeepGroupsAndLoopsGiveACleanFile) {
  qv::Document doc = doc_with({1});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Item a = rect_item(60, {10, 10, 20, 20}, "R");
  a.xf = Affine{nan, 0, 0, 1, 0, 0};
  Item b = rect_item(61, {10, 10, 20, 20}, "G");
  b.xf = Affine{1e300, 0, 0, 1e300, -1e300, 0};
  Item c = rect_item(62, {10, 10, 20, 20}, "B");
  c.xf = Affine::scale(1e30, 1e30);
  c.opacity = nan;
  // A group 100,000 deep.
  Shared<Item> deep = share(rect_item(70, {1, 1, 5, 5}, "R"));
  for (std::uint64_t i = 0; i < 100000; ++i) {
    auto group = std::make_shared<Item>(ItemId{100 + i}, kLayer, Shape::group, PathData{});
    group->content.value.emplace<Content::Group>().items.push_back(std::move(deep));
    deep = std::move(group);
  }
  // A tint swatch chain that loops.
  doc.swatches.push_back(Swatch{.name = "T1", .value = SwatchValue::Tint{"T2", 0.5f}});
  doc.swatches.push_back(Swatch{.name = "T2", .value = SwatchValue::Tint{"T1", 0.5f}});
  Item looped = rect_item(63, {30, 30, 40, 40}, "T1");
  Item inf_rect = rect_item(64, {0, 0, std::numeric_limits<double>::infinity(), 5}, "R");
  add_items(doc, {a, b, c, looped, inf_rect});
  Spread s = *doc.spreads[0];
  s.items.push_back(std::move(deep));
  doc.spreads[0] = share(std::move(s));
  const auto out = run_export(doc, plain_options());
  ASSERT_EQ(out.report.pages, 1u) << out.text;  // and qpdf finds nothing wrong with it
}

TEST(PdfExporterHostile, AnAnchoredFrameShowingItsOwnStoryStopsAtTheNestingLimit) {
  qv::Document doc = doc_with({1}, 14400, 14400);  // room for every level, as large as a PDF page may be
  Story story(StoryId{500});
  story.text = "\uE00E";
  story.chars[0].len = story.text.size();
  story.frames = {ItemId{80}};
  Item frame = rect_item(80, {10, 10, 90, 70}, "R");
  frame.content = TextFrame{StoryId{500}, {}};
  story.objects.edit().push_back(share(AnchoredObject(frame, AnchorPosition::Inline{})));
  frame.xf = Affine::translate(0, 10000);  // each copy sits higher than the one it is anchored in
  ASSERT_TRUE(story.check()) << story.check().error();
  doc.stories.insert_or_assign(StoryId{500}, share(std::move(story)));
  add_items(doc, {frame});
  const auto out = run_export(doc, plain_options());
  ASSERT_EQ(out.report.pages, 1u) << out.text;
  // The frame and its anchored copies, each a level deeper, down to the limit.
  EXPECT_EQ(count_of(out.text, "\n10 10 80 60 re"), std::size_t(limits::MAX_NESTING)) << out.text;
}

}  // namespace
}  // namespace qv::pdf
