// The Transform panel's commands: transform.set's values part (absolute rotation and shear, scales
// through scale_item, about a reference point, measured on the page or in the group by preference)
// and geometry part (position and size of the targets' box, with or without the stroke), and
// transform.info's measured values; cairo's matrix routines as the oracle of the measuring and of
// the new transform on random transforms; a turned and a sheared frame exported to PDF and read back
// by pdftocairo; and random runs of the panel and transform commands with undo and redo.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/tests/std_regex.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "creation_fixture.hpp"
#include "file_fixture.hpp"
#include "random_run.hpp"
#include "color/swatch.hpp"
#include "engine/object/creation.hpp"

namespace qv {
namespace {

using test::js;
using test::creation::box_is;
using test::creation::doc_of;
using test::creation::item_of;
using test::creation::near_affine;
using test::creation::near_point;
using test::creation::page_box;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

// Two pages of 612 × 792 side by side (the second starts at x = 612), holding
//   70  rectangle 100 × 50 placed at (10, 20) by its xf
//   71  rectangle (0, 0)–(100, 50) scaled by (2, 0.5), sheared 20° and moved to (200, 300)
//   72  rectangle (0, 0)–(100, 50) turned 30° counter-clockwise on the page, moved to (300, 100)
//   80  group turned a quarter counter-clockwise on the page about (300, 700), holding rectangle 81
//       (250, 650)–(270, 670) with its own xf the identity
//   90  rectangle (700, 100)–(800, 200) on the right-hand page
//   91  rectangle (100, 400)–(200, 450) with a black centred stroke of 2 pt
//   92  graphic frame (400, 400)–(500, 500) whose picture is scaled by 0.5 and turned a quarter
//   93  rectangle (0, 0)–(10, 10) whose own xf is flat
//   94  rectangle (0, 0)–(100, 50) turned half a turn about (50, 25)
Document panel_document() {
  using compose::test::group_of;
  using compose::test::shape_item;
  using compose::test::spread_of;
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.swatches.emplace_back().name = "[Black]";
  std::vector<Item> items;
  items.push_back(shape_item(70, {0, 0, 100, 50}, Affine::translate(10, 20)));
  const double t20 = std::tan(20 * std::numbers::pi / 180);
  items.push_back(shape_item(71, {0, 0, 100, 50}, Affine::translate(200, 300) * Affine{2, 0, 0.5 * t20, 0.5, 0, 0}));
  const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
  items.push_back(shape_item(72, {0, 0, 100, 50}, Affine{c30, -s30, s30, c30, 300, 100}));
  const Affine ccw{0, -1, 1, 0, 300 - 700, 700 + 300};
  items.push_back(group_of(80, {shape_item(81, {250, 650, 270, 670})}, ccw));
  items.push_back(shape_item(90, {700, 100, 800, 200}));
  Item stroked = shape_item(91, {100, 400, 200, 450});
  stroked.stroke = Stroke();
  stroked.stroke.weight = 2;
  items.push_back(std::move(stroked));
  Item graphic = shape_item(92, {400, 400, 500, 500});
  Graphic g;
  g.size = {200, 200};
  g.xf = Affine{0, -0.5, 0.5, 0, 400, 500};
  graphic.content = g;
  items.push_back(std::move(graphic));
  items.push_back(shape_item(93, {0, 0, 10, 10}, Affine{1, 0, 0, 0, 0, 0}));
  items.push_back(shape_item(94, {0, 0, 100, 50}, Affine{-1, 0, 0, -1, 100, 50}));
  Spread spread = spread_of(2, std::move(items));
  for (std::size_t k = 0; k < spread.pages.size(); ++k) {
    spread.pages[k].x = 612.0 * static_cast<double>(k);
    spread.pages[k].width = 612;
    spread.pages[k].height = 792;
  }
  doc.spreads.push_back(share(std::move(spread)));
  doc.next_id = 1000;
  return doc;
}

std::string panel_text(const Affine& m) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "[%.12g, %.12g, %.12g, %.12g, %.12g, %.12g]", m.a, m.b, m.c, m.d, m.e, m.f);
  return buf;
}

TEST(TransformPanel, SetEdgeCases) {
  const double t45 = std::tan(std::numbers::pi / 4);
  struct Case {
    const char* name;
    const char* params;
    const char* result;
    std::uint64_t item;
    Affine xf{};         // the item's xf afterwards, unless `use_box`
    Rect box{};          // its box on the page afterwards
    bool use_box = false;
    bool unchanged = false;  // the document pointer stays
  };
  const std::vector<Case> cases = {
      {"rotation 90 about the centre", R"({"rotation": 90, "ref": 4, "ids": [70]})", "null", 70, {0, -1, 1, 0, 35, 95}},
      {"rotation about the centre by default", R"({"rotation": 90, "ids": [70]})", "null", 70, {0, -1, 1, 0, 35, 95}},
      {"rotation 90 about the top-left corner", R"({"rotation": 90, "ref": 0, "ids": [70]})", "null", 70,
       {0, -1, 1, 0, 10, 20}},
      {"shear 45", R"({"shear": 45, "ref": 4, "ids": [70]})", "null", 70, {1, 0, t45, 1, 10 - 25 * t45, 20}},
      {"ref past 8 is the bottom row", R"({"rotation": 90, "ref": 100, "ids": [70]})", "null", 70,
       {0, -1, 1, 0, 60 - 70 + 20, 70 + 60 - 10}},
      {"a ref that is no whole number counts as missing", R"({"rotation": 90, "ref": 4.5, "ids": [70]})", "null", 70,
       {0, -1, 1, 0, 35, 95}},
      {"scale too small", R"({"scaleY": 0.001, "ids": [70]})", "invalid parameters for `transform.set`: scale too small",
       70, Affine::translate(10, 20), {}, false, true},
      {"scale too small stops the geometry part too", R"({"scaleX": -0.005, "x": 3, "ids": [70]})",
       "invalid parameters for `transform.set`: scale too small", 70, Affine::translate(10, 20), {}, false, true},
      {"scale 0.01 is accepted", R"({"scaleY": 0.01, "ids": [70]})", "null", 70, {}, {10, 44.9975, 110, 45.0025}, true},
      {"x 0 on the right-hand page", R"({"x": 0, "ids": [90]})", "null", 90, {}, {612, 100, 712, 200}, true},
      {"x, y and height at the bottom-right corner", R"({"x": 5, "y": 7, "height": 25, "ref": 8, "ids": [70]})", "null",
       70, {}, {-95, -18, 5, 7}, true},
      {"width 0 is 0.01 wide", R"({"width": 0, "ids": [70]})", "null", 70, {}, {10, 20, 10.01, 70}, true},
      {"width about the centre", R"({"width": 50, "ref": 4, "ids": [70]})", "null", 70, {}, {35, 20, 85, 70}, true},
      {"two targets take one box", R"({"y": 0, "ids": [70, 90]})", "null", 90, {}, {700, 80, 800, 180}, true},
      {"nothing given changes nothing", R"({"ids": [70]})", "null", 70, Affine::translate(10, 20), {}, false, true},
      {"the values the item has change nothing", R"({"rotation": 0, "shear": 0, "scaleX": 100, "ids": [70]})", "null",
       70, Affine::translate(10, 20), {}, false, true},
      {"a value of another type counts as missing", R"({"rotation": "90", "x": [1], "ids": [70]})", "null", 70,
       Affine::translate(10, 20), {}, false, true},
      {"a flat item is skipped by the values part", R"({"rotation": 10, "ids": [93]})", "null", 93, {1, 0, 0, 0, 0, 0},
       {}, false, true},
      {"a flat item is skipped by the geometry part", R"({"x": 50, "width": 20, "ids": [93]})", "null", 93,
       {1, 0, 0, 0, 0, 0}, {}, false, true},
      {"an id naming nothing is passed over", R"({"x": 50, "ids": [999, 70]})", "null", 70, {}, {50, 20, 150, 70},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = session_on(panel_document());
    // A selection, so the listed ids need not all exist.
    s->active_doc()->selection.items = {ItemId{94}};
    const DocPtr before = s->active_doc()->document;
    const std::size_t steps = s->active_doc()->history.undo.size();
    EXPECT_EQ(run(*s, "transform.set", c.params), c.result);
    if (c.use_box) {
      EXPECT_TRUE(box_is(page_box(doc_of(*s), c.item), c.box, 1e-9));
    } else {
      EXPECT_TRUE(near_affine(item_of(*s, c.item).xf, c.xf)) << panel_text(item_of(*s, c.item).xf);
    }
    if (c.unchanged) {
      EXPECT_EQ(s->active_doc()->document, before);
      EXPECT_EQ(s->active_doc()->history.undo.size(), steps);
    } else {
      ASSERT_EQ(s->active_doc()->history.undo.size(), steps + 1);
      EXPECT_EQ(s->active_doc()->history.undo.back().label, "Transform Panel");
      EXPECT_EQ(s->active_doc()->history.undo.back().document, before);
    }
    EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  }
}

TEST(TransformPanel, InfoEdgeCases) {
  const struct {
    const char* name;
    const char* params;
    const char* result;
  } cases[] = {
      {"an unturned frame", R"({"ids": [70]})", R"({"rotation":0.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})"},
      {"three targets report the first", R"({"ids": [72, 70, 71]})",
       R"({"rotation":30.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})"},
      {"scaled and sheared", R"({"ids": [71]})", R"({"rotation":0.0,"scaleX":200.0,"scaleY":50.0,"shear":20.0})"},
      {"half a turn is 180", R"({"ids": [94]})", R"({"rotation":180.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})"},
      {"a graphic frame adds its content", R"({"ids": [92]})",
       R"({"content":{"rotation":90.0,"scaleX":50.0,"scaleY":50.0,"shear":0.0},"rotation":0.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})"},
      {"a member of a turned group", R"({"ids": [81]})",
       R"({"rotation":90.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})"},
      {"a flat item has no shear", R"({"ids": [93]})", R"({"rotation":0.0,"scaleX":100.0,"scaleY":0.0,"shear":null})"},
      {"no target", R"({"ids": []})", "invalid parameters for `transform.info`: nothing selected"},
      {"no such object", R"({"ids": [999, 70]})", "invalid parameters for `transform.info`: no such object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = session_on(panel_document());
    // A selection, so the listed ids need not all exist.
    s->active_doc()->selection.items = {ItemId{70}};
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(run(*s, "transform.info", c.params), c.result);
    EXPECT_EQ(s->active_doc()->document, before);
  }
  // The handlers themselves, past the availability check.
  Session empty;
  EXPECT_EQ(cmd::object::transform_info(empty, js(R"({"ids": [70]})")).error().message(), "no active document");
  EXPECT_EQ(cmd::object::transform_set(empty, js(R"({"ids": [70]})")).error().message(), "no active document");
  EXPECT_EQ(cmd::object::transform_set(empty, js(R"({"rotation": 1, "ids": [70]})")).error().message(),
            "no active document");
  const auto s = session_on(panel_document());
  EXPECT_EQ(run(*s, "transform.info", "{}"), "command `transform.info` is not available right now: nothing selected");
  // The item measured last is found again after it moved in the stacking order, and the one now
  // where it was is not taken for it.
  ASSERT_EQ(run(*s, "transform.info", R"({"ids": [72]})"), R"({"rotation":30.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");
  s->active_doc()->selection.items = {ItemId{72}};
  ASSERT_EQ(run(*s, "object.sendToBack", "{}"), "null");
  EXPECT_EQ(run(*s, "transform.info", R"({"ids": [72]})"), R"({"rotation":30.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");
  ASSERT_EQ(run(*s, "object.group", R"({"ids": [72, 70]})").substr(0, 6), R"({"id":)");
  EXPECT_EQ(run(*s, "transform.info", R"({"ids": [72]})"), R"({"rotation":30.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");
  const auto other = session_on(panel_document());
  EXPECT_EQ(run(*other, "transform.info", R"({"ids": [72]})"), R"({"rotation":30.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");
  other->active_doc()->document = std::make_shared<const Document>(test::text_document());
  other->active_doc()->selection.items = {ItemId{10}};
  EXPECT_EQ(run(*other, "transform.info", R"({"ids": [72]})"), "invalid parameters for `transform.info`: no such object");
  // Rounded to four decimals only in what transform.info writes.
  const Affine turned = Affine{std::cos(1e-5), -std::sin(1e-5), std::sin(1e-5), std::cos(1e-5), 0, 0};
  EXPECT_EQ(json::to_compact(cmd::object::values_json(turned)).value(),
            R"({"rotation":0.0006,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");
  EXPECT_NEAR(cmd::object::measured_values(turned).rotation, 1e-5 * 180 / std::numbers::pi, 1e-15);
}

TEST(TransformPanel, ValuesKeepWhatIsNotGiven) {
  const auto s = session_on(panel_document());
  const cmd::object::MeasuredValues before = cmd::object::measured_values(item_of(*s, 71).xf);
  ASSERT_EQ(run(*s, "transform.set", R"({"rotation": 10, "ids": [71]})"), "null");
  const cmd::object::MeasuredValues after = cmd::object::measured_values(item_of(*s, 71).xf);
  EXPECT_NEAR(after.scale_x, before.scale_x, 1e-12);
  EXPECT_NEAR(after.scale_y, before.scale_y, 1e-12);
  EXPECT_NEAR(after.shear, before.shear, 1e-12);
  EXPECT_NEAR(after.rotation, 10, 1e-12);
  EXPECT_EQ(run(*s, "transform.info", R"({"ids": [71]})"), R"({"rotation":10.0,"scaleX":200.0,"scaleY":50.0,"shear":20.0})");
  // A shear of 90 is one of 85.
  ASSERT_EQ(run(*s, "transform.set", R"({"shear": 90, "ids": [70]})"), "null");
  EXPECT_EQ(run(*s, "transform.info", R"({"ids": [70]})"), R"({"rotation":0.0,"scaleX":100.0,"scaleY":100.0,"shear":85.0})");
}

// transform.set's scales reach scale_item with the factor relative to the measured scale, about the
// reference point, along the axes of the page, and with the weight factor.
TEST(TransformPanel, ScalesGoThroughScaleItem) {
  const struct {
    const char* name;
    const char* params;
    std::uint64_t item;
    double fx, fy;
    bool strokes;
  } cases[] = {
      {"scaleX 200 about the centre", R"({"scaleX": 200, "ref": 4, "ids": [91]})", 91, 2, 1, true},
      {"scaleX 200 without stroke scaling", R"({"scaleX": 200, "ids": [91]})", 91, 2, 1, false},
      {"scaleX 50 on a turned frame, along the page", R"({"scaleX": 50, "ids": [72]})", 72, 0.5, 1, true},
      {"scaleY 100 of a frame at 50", R"({"scaleY": 100, "ids": [71]})", 71, 1, 2, true},
      {"both on a graphic frame", R"({"scaleX": 25, "scaleY": -50, "ids": [92]})", 92, 0.25, -0.5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = session_on(panel_document());
    s->prefs.scale_strokes = c.strokes;
    Item want = item_of(*s, c.item);
    const Point pivot = page_box(doc_of(*s), c.item).center();
    const Affine t{c.fx, 0, 0, c.fy, pivot.x - c.fx * pivot.x, pivot.y - c.fy * pivot.y};
    ASSERT_TRUE(cmd::object::scale_item(want, t, c.strokes, std::sqrt(std::abs(c.fx * c.fy))));
    ASSERT_EQ(run(*s, "transform.set", c.params), "null");
    const Item& got = item_of(*s, c.item);
    EXPECT_TRUE(near_affine(got.xf, want.xf)) << panel_text(got.xf);
    EXPECT_DOUBLE_EQ(got.stroke.weight, want.stroke.weight);
    const auto& a = got.path.subpaths.at(0).anchors;
    const auto& b = want.path.subpaths.at(0).anchors;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_TRUE(near_point(a[k].p, b[k].p, 1e-9)) << k;
    if (c.item == 92) {
      EXPECT_TRUE(near_affine(got.content.graphic()->xf, want.content.graphic()->xf));
    }
  }
  // A text frame takes the scaling into its xf, which transform.info then reports.
  Document doc = panel_document();
  doc.item_mut(ItemId{70})->content = TextFrame{};
  const auto s = session_on(std::move(doc));
  ASSERT_EQ(run(*s, "transform.set", R"({"scaleX": 200, "ids": [70]})"), "null");
  EXPECT_EQ(run(*s, "transform.info", R"({"ids": [70]})"), R"({"rotation":0.0,"scaleX":200.0,"scaleY":100.0,"shear":0.0})");
  EXPECT_TRUE(box_is(page_box(doc_of(*s), 70), {-40, 20, 160, 70}));
}

TEST(TransformPanel, TotalsDecideWhereMembersAreMeasured) {
  const auto s = session_on(panel_document());
  EXPECT_EQ(run(*s, "transform.info", R"({"ids": [81]})"), R"({"rotation":90.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");
  // Set absolutely on the page: the member's own xf undoes its group's quarter turn, and its box on
  // the page keeps its centre.
  const Point centre = page_box(doc_of(*s), 81).center();
  ASSERT_EQ(run(*s, "transform.set", R"({"rotation": 0, "ids": [81]})"), "null");
  EXPECT_EQ(run(*s, "transform.info", R"({"ids": [81]})"), R"({"rotation":0.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");
  EXPECT_TRUE(near_point(page_box(doc_of(*s), 81).center(), centre, 1e-9));

  const auto off = session_on(panel_document());
  off->prefs.transformations_are_totals = false;
  EXPECT_EQ(run(*off, "transform.info", R"({"ids": [81]})"), R"({"rotation":0.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");
  const DocPtr before = off->active_doc()->document;
  ASSERT_EQ(run(*off, "transform.set", R"({"rotation": 0, "ids": [81]})"), "null");
  EXPECT_EQ(off->active_doc()->document, before);
  // In the group's space a turn is about the member's centre there.
  ASSERT_EQ(run(*off, "transform.set", R"({"rotation": 90, "ids": [81]})"), "null");
  EXPECT_TRUE(near_affine(item_of(*off, 81).xf, Affine{0, -1, 1, 0, 260 - 660, 660 + 260}));
  // The content of a graphic frame is measured on its own with totals off.
  EXPECT_EQ(run(*off, "transform.info", R"({"ids": [92]})"),
            R"({"content":{"rotation":90.0,"scaleX":50.0,"scaleY":50.0,"shear":0.0},"rotation":0.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");

  // A group turns about the middle of its members, not about its origin.
  const auto g = session_on(panel_document());
  const Point middle = page_box(doc_of(*g), 80).center();
  ASSERT_EQ(run(*g, "transform.set", R"({"rotation": 45, "ids": [80]})"), "null");
  EXPECT_TRUE(near_point(page_box(doc_of(*g), 80).center(), middle, 1e-9));
  EXPECT_EQ(run(*g, "transform.info", R"({"ids": [80]})"), R"({"rotation":45.0,"scaleX":100.0,"scaleY":100.0,"shear":0.0})");
}

TEST(TransformPanel, SizesWithTheStroke) {
  const auto s = session_on(panel_document());
  ASSERT_EQ(run(*s, "transform.set", R"({"width": 100, "ids": [91]})"), "null");
  // The visible width stays 100: the outline is 98 wide, the stroke's margin kept at the left.
  EXPECT_TRUE(box_is(item_of(*s, 91).path.bounds().value_or(Rect{}), {100, 400, 198, 450}));
  EXPECT_EQ(item_of(*s, 91).xf, Affine::identity());
  EXPECT_DOUBLE_EQ(item_of(*s, 91).stroke.weight, 2);
  ASSERT_EQ(run(*s, "transform.set", R"({"x": 0, "y": 0, "ids": [91]})"), "null");
  EXPECT_TRUE(box_is(page_box(doc_of(*s), 91), {1, 1, 99, 51}));

  const auto off = session_on(panel_document());
  off->prefs.dimensions_include_stroke = false;
  ASSERT_EQ(run(*off, "transform.set", R"({"width": 150, "height": 10, "ids": [91]})"), "null");
  EXPECT_TRUE(box_is(page_box(doc_of(*off), 91), {100, 400, 250, 410}));
  EXPECT_DOUBLE_EQ(item_of(*off, 91).stroke.weight, 2);

  // A picture keeps its transform, a group takes the change into its xf and a locked item changes.
  Document doc = panel_document();
  doc.item_mut(ItemId{92})->locked = true;
  const auto p = session_on(std::move(doc));
  const Affine picture = item_of(*p, 92).content.graphic()->xf;
  ASSERT_EQ(run(*p, "transform.set", R"({"width": 50, "ids": [92, 80]})"), "null");
  EXPECT_EQ(item_of(*p, 92).content.graphic()->xf, picture);
  EXPECT_LT(page_box(doc_of(*p), 92).width(), 100);
  EXPECT_EQ(item_of(*p, 81).xf, Affine::identity());
  EXPECT_TRUE(sound_and_saves(doc_of(*p)));
}

// ---- Outside checks ----

cairo_matrix_t panel_cairo(const Affine& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
  return c;
}

Affine panel_from_cairo(const cairo_matrix_t& c) { return {c.xx, c.yx, c.xy, c.yy, c.x0, c.y0}; }

// first, then second, as cairo composes them.
Affine panel_then(const Affine& first, const Affine& second) {
  const cairo_matrix_t a = panel_cairo(first), b = panel_cairo(second);
  cairo_matrix_t out;
  cairo_matrix_multiply(&out, &a, &b);
  return panel_from_cairo(out);
}

std::optional<Affine> panel_cairo_inverse(const Affine& m) {
  cairo_matrix_t c = panel_cairo(m);
  if (cairo_matrix_invert(&c) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return panel_from_cairo(c);
}

// Random transforms of a member and its group: the measured transform is cairo's product, and the
// new transform of transform.set {rotation, shear, ref} is cairo's
// P⁻¹ ∘ (pivot + L′ ∘ L⁻¹ ∘ (M − pivot)), with L′ built from the measured scales and the given
// angles. Afterwards the measured values are those asked for.
TEST(TransformPanelOracle, RandomTransformsAgainstCairo) {
  std::mt19937 rng(1087);
  std::uniform_real_distribution<double> unit(-2, 2);
  std::uniform_real_distribution<double> angle(-170, 170);
  std::uniform_real_distribution<double> lean(-60, 60);
  std::uniform_real_distribution<double> shift(-500, 500);
  const auto random_xf = [&] {
    for (;;) {
      const Affine m{unit(rng), unit(rng), unit(rng), unit(rng), shift(rng), shift(rng)};
      // Transforms far from flat, so the comparison measures arithmetic rather than conditioning.
      if (std::abs(m.determinant()) > 0.2 && std::hypot(m.a, m.b) > 0.2) return m;
    }
  };
  Document doc = panel_document();
  auto s = session_on(doc);
  DocState& d = *s->active_doc();
  for (int k = 0; k < 10'000; ++k) {
    const Affine p = random_xf(), x = random_xf();
    const bool totals = k % 4 != 3;
    s->prefs.transformations_are_totals = totals;
    Document next = doc;
    Item* group = next.item_mut(ItemId{80});
    group->xf = p;
    next.item_mut(ItemId{81})->xf = x;
    d.document = std::make_shared<const Document>(next);
    const std::string where = "case " + std::to_string(k);

    const std::optional<cmd::object::Measured> measured = cmd::object::measured_xf(*d.document, ItemId{81}, totals);
    ASSERT_TRUE(measured) << where;
    const Affine pp = totals ? p : Affine::identity();
    const Affine m = panel_then(x, pp);
    ASSERT_TRUE(near_affine(measured->xf, m, 1e-12)) << where;
    ASSERT_TRUE(near_affine(measured->parent, pp, 0)) << where;

    const double r = angle(rng), sh = lean(rng);
    const unsigned ref = static_cast<unsigned>(rng() % 9);
    // The pivot: the reference point of the box of the member's outline on the page.
    const Rect own{250, 650, 270, 670};
    const Affine placed = panel_then(x, p);
    Rect box = Rect::from_point(placed.apply({own.x0, own.y0}));
    for (const Point q : {Point{own.x1, own.y0}, Point{own.x0, own.y1}, Point{own.x1, own.y1}}) {
      box = box.united(placed.apply(q));
    }
    Point pivot{box.x0 + (ref % 3) * 0.5 * box.width(), box.y0 + (ref / 3) * 0.5 * box.height()};
    if (!totals) pivot = panel_cairo_inverse(p)->apply(pivot);
    const double sx = std::hypot(m.a, m.b), sy = m.determinant() / sx;
    const double rr = r * std::numbers::pi / 180, tk = std::tan(sh * std::numbers::pi / 180);
    const Affine l2{sx * std::cos(rr), -sx * std::sin(rr), sy * (tk * std::cos(rr) + std::sin(rr)),
                    sy * (std::cos(rr) - tk * std::sin(rr)), 0, 0};
    const Affine l_inv = *panel_cairo_inverse({m.a, m.b, m.c, m.d, 0, 0});
    const Affine about = panel_then(panel_then(Affine::translate(-pivot.x, -pivot.y), panel_then(l_inv, l2)),
                                    Affine::translate(pivot.x, pivot.y));
    const Affine m2 = panel_then(m, about);
    const Affine want = panel_then(m2, *panel_cairo_inverse(pp));

    char params[200];
    std::snprintf(params, sizeof params, R"({"rotation": %.17g, "shear": %.17g, "ref": %u, "ids": [81]})", r, sh, ref);
    ASSERT_EQ(run(*s, "transform.set", params), "null") << where;
    const Affine got = item_of(*s, 81).xf;
    ASSERT_TRUE(near_affine(got, want, 1e-9)) << where << ": " << panel_text(got) << " want " << panel_text(want);
    const cmd::object::MeasuredValues v = cmd::object::measured_values(panel_then(got, pp));
    ASSERT_NEAR(v.rotation, r, 1e-7) << where;
    ASSERT_NEAR(v.shear, sh, 1e-7) << where;
    ASSERT_NEAR(v.scale_x, sx * 100, 1e-7) << where;
    ASSERT_NEAR(v.scale_y, sy * 100, 1e-7) << where;
  }
}

// The page of a frame exported to PDF, turned or sheared by the panel, read back by pdftocairo's
// SVG output: the frame's outline lies where its xf puts the corners, moved onto the page.
TEST(TransformPanelOutside, ExportedOutlinesAsPdftocairoReadsThem) {
  const struct {
    const char* params;
    Affine xf;  // the Part's transforms, moved onto the second page
  } cases[] = {
      {R"({"rotation": 90, "ids": [70]})", {0, -1, 1, 0, 35 + 612, 95}},
      {R"({"shear": 45, "ids": [70]})", {1, 0, 1, 1, -15 + 612, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    Document doc;
    doc.layers.emplace_back().id = LayerId{1};
    doc.swatches = swatch::default_swatches();
    Item frame = compose::test::shape_item(70, {0, 0, 100, 50}, Affine::translate(10, 20));
    frame.fill = Fill::with_swatch("[Black]");
    Spread spread = compose::test::spread_of(2, {std::move(frame)});
    // The frame stands on the second page, 612 to the right.
    for (std::size_t k = 0; k < spread.pages.size(); ++k) {
      spread.pages[k].x = 612.0 * static_cast<double>(k);
      spread.pages[k].width = 612;
      spread.pages[k].height = 792;
    }
    doc.spreads.push_back(share(std::move(spread)));
    auto s = std::make_unique<Session>();
    s->prefs.smart_text_reflow = false;
    s->add_document(DocState(std::move(doc), std::nullopt));
    ASSERT_EQ(run(*s, "transform.move", R"({"dx": 612, "ids": [70]})"), R"({"ids":[70],"moved":1})");
    ASSERT_EQ(run(*s, "transform.set", c.params), "null");
    const Affine xf = item_of(*s, 70).xf;
    EXPECT_TRUE(near_affine(xf, c.xf, 1e-12)) << panel_text(xf);
    const EngineResult<json::Value> r = s->execute("file.exportPdf", js(R"({"pages": [2]})"));
    ASSERT_TRUE(r && r->find("base64")) << (r ? "no base64" : r.error().message());
    const std::vector<std::uint8_t> pdf = base64::decode_lenient(*r->find("base64")->as_string());
    const std::filesystem::path file = filetest::scratch() / "panel_page.pdf";
    filetest::put(file, pdf);
    const std::string svg = filetest::shell("pdftocairo -svg '" + file.string() + "' -");
    qv::test::Match d;
    ASSERT_TRUE(qv::test::regex_search(svg, d, qv::test::Regex(R"re(<path [^>]*d="([^"]*)")re"))) << svg;
    // "M x y L x y L x y L x y Z M x y": the four corners in the order of the outline.
    std::vector<Point> drawn;
    const std::string text = d[1];
    const qv::test::Regex pair(R"re([ML] (-?[0-9.]+) (-?[0-9.]+))re");
    for (const qv::test::Match& m : qv::test::regex_matches(text, pair)) {
      drawn.push_back({std::stod(m[1]), std::stod(m[2])});
    }
    const auto& anchors = item_of(*s, 70).path.subpaths.at(0).anchors;
    ASSERT_GE(drawn.size(), anchors.size()) << text;
    for (std::size_t k = 0; k < anchors.size(); ++k) {
      const Point want = xf.apply(anchors[k].p);
      EXPECT_TRUE(near_point(drawn[k], {want.x - 612, want.y}, 1e-3)) << k << ": " << text << " for " << panel_text(xf);
    }
  }
}

// ---- Random runs ----

bool panel_finite(const Document& doc) {
  bool ok = true;
  for (const ItemId id : doc.all_items()) {
    const Item& it = *doc.item(id);
    ok = ok && cmd::object::all_finite(it.xf) && cmd::object::all_finite(it.path) && std::isfinite(it.stroke.weight);
    if (const Graphic* g = it.content.graphic()) ok = ok && cmd::object::all_finite(g->xf);
  }
  return ok;
}

// Random runs of the panel, Transform Again and the transform commands, numbers out of range and
// near zero among them, on the panel document with hand-made items of no width (95), no area (96),
// a transform scaled by 1e-300 (97) and a place near the end of the numbers (98), with undo and redo
// after every step: the document's check passes, every number stored is finite, a refusal changes
// nothing or leaves one undo step back to the document before, undo gives back the document from
// before and redo the one after.
TEST(TransformPanelRandom, CommandsWithUndoAndRedo) {
  Document doc = panel_document();
  Spread& spread = *doc.spread_mut(SpreadRef::doc(0));
  spread.items.push_back(share(compose::test::shape_item(95, {30, 30, 30, 80})));
  spread.items.push_back(share(compose::test::shape_item(96, {40, 40, 40, 40})));
  spread.items.push_back(share(compose::test::shape_item(97, {0, 0, 10, 10}, Affine::scale(1e-300, 1e-300))));
  spread.items.push_back(share(compose::test::shape_item(98, {0, 0, 10, 10}, Affine::translate(1e307, -1e307))));
  constexpr std::uint64_t kIds[] = {70, 71, 72, 80, 81, 90, 91, 92, 93, 94, 95, 96, 97, 98, 999};
  constexpr const char* kNumbers[] = {"0", "1", "-1", "45", "90", "-180", "200", "0.01", "-0.02", "1e308", "-1e308",
                                      "1e-300", "3.5", "612", "1e-9", "100"};
  constexpr const char* kSetKeys[] = {"x", "y", "width", "height", "scaleX", "scaleY", "rotation", "shear"};
  const auto start = [&](std::uint32_t seed) {
    auto s = session_on(doc);
    s->prefs.transformations_are_totals = seed % 3 != 0;
    s->prefs.dimensions_include_stroke = seed % 2 == 0;
    s->prefs.scale_strokes = seed % 5 != 0;
    return s;
  };
  const auto step = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const auto number = [&] { return std::string(kNumbers[pick(std::size(kNumbers))]); };
    DocState& d = *s.active_doc();
    if (pick(4) == 0) {
      d.selection = Selection{};
      for (std::size_t k = pick(4); k > 0; --k) d.selection.items.push_back(ItemId{kIds[pick(std::size(kIds) - 1)]});
    }
    std::string ids;
    if (pick(3) == 0) {
      ids = R"(, "ids": [)" + std::to_string(kIds[pick(std::size(kIds))]) + "]";
    } else if (d.selection.items.empty()) {
      ids = R"(, "ids": [70, 81])";
    }
    std::string name, params;
    switch (pick(8)) {
      case 0:
      case 1:
      case 2: {
        name = "transform.set";
        params = R"({"ref": )" + std::to_string(pick(10));
        for (std::size_t k = pick(4); k > 0; --k) params += R"(, ")" + std::string(kSetKeys[pick(8)]) + R"(": )" + number();
        break;
      }
      case 3:
        name = "transform.again";
        params = std::string(R"({"sequence": )") + (pick(2) ? "true" : "false") + R"(, "individually": )" +
                 (pick(2) ? "true" : "false");
        break;
      case 4: name = "transform.move"; params = R"({"dx": )" + number() + R"(, "dy": )" + number() + (pick(3) ? "" : R"(, "copy": true)"); break;
      case 5: name = "transform.rotate"; params = R"({"angle": )" + number(); break;
      case 6: name = "transform.scale"; params = R"({"sx": )" + number() + R"(, "sy": )" + number(); break;
      default: name = pick(2) ? "transform.shear" : "transform.flip"; params = R"({"angle": )" + number(); break;
    }
    params += ids + "}";
    return test::RandomCommand{std::move(name), js(params)};
  };
  // Only a command that made an edit before failing changes the document, and then undoes.
  const auto may_edit = [](const test::RandomCommand& c) { return c.name == "transform.again" || c.name == "transform.set"; };
  const auto finite = [](Session& s, const std::string& where, const test::RandomCommand&, const EngineResult<json::Value>&) {
    ASSERT_TRUE(panel_finite(*s.active_doc()->document)) << where;
  };
  const auto sound = [](Session& s, const std::string& where) {
    EXPECT_TRUE(sound_and_saves(*s.active_doc()->document)) << where;
  };
  test::random_command_runs(
      {.seeds = 24, .steps = 40, .undo_redo_each = true, .refusal_may_edit = may_edit, .after_command = finite}, start,
      step, {}, sound);
}

}  // namespace
}  // namespace qv
