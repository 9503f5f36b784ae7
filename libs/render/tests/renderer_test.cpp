#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "base/log.hpp"
#include "color/cms.hpp"
#include "doc/document.hpp"
#include "geom/shapes.hpp"
#include "render/renderer.hpp"
#include "render/tests/scene_util.hpp"
#include "render/thread_state.hpp"

namespace qv {
namespace {

using test::pixel;
using test::Px;
using test::kWhite;
using test::kRed;
using test::kGreen;
using test::kBlue;

constexpr Px kClear{0, 0, 0, 0};

const LayerId kFront{1};
const LayerId kBack{2};

// A small document: two layers (front above back), RGB swatches and no spreads yet.
Document base_doc() {
  Document doc;
  doc.layers = {Layer{.id = kFront, .name = "Front"}, Layer{.id = kBack, .name = "Back"}};
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{.name = "R", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  doc.swatches.push_back(Swatch{.name = "G", .value = SwatchValue::Color{Color::rgb(0, 1, 0)}});
  doc.swatches.push_back(Swatch{.name = "B", .value = SwatchValue::Color{Color::rgb(0, 0, 1)}});
  return doc;
}

Page page_at(double x, double w, double h, PageSide side = PageSide::single) {
  Page p;
  p.x = x;
  p.width = w;
  p.height = h;
  p.side = side;
  return p;
}

Shared<Item> box(std::uint64_t id, LayerId layer, const Rect& r, std::string swatch_name) {
  Item item(ItemId{id}, layer, Shape::rectangle, shapes::rectangle(r));
  item.fill = Fill::with_swatch(std::move(swatch_name));
  return share(std::move(item));
}

Shared<Spread> spread_of(std::vector<Page> pages, std::vector<Shared<Item>> items = {}, SpreadId id = SpreadId{}) {
  Spread s;
  s.id = id;
  s.pages = std::move(pages);
  s.items = std::move(items);
  return share(std::move(s));
}

Rendered draw(Renderer& r, const Document& doc, std::vector<Placed> placed, std::uint32_t w, std::uint32_t h,
              const Affine& view = Affine::identity(), const RenderOptions& options = {}) {
  Rendered img = r.render(doc, placed, w, h, view, options);
  // The blend-space preview changes the image after the replay.
  if (!options.blend_space_preview) test::expect_same_at_every_thread_count(*r.last_context(), img,
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  return img;
}

// Collects what the logger writes.
struct Capture : log::Sink {
  std::mutex mutex;
  std::vector<std::string> lines;
  void write(const log::Record&, std::string_view line) override {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  }
};

TEST(Renderer, ZeroAndOversizedRequestsAreClamped) {
  const Document doc = base_doc();
  Renderer r;
  const Rendered tiny = draw(r, doc, {}, 0, 0);
  EXPECT_EQ(tiny.width, 1u);
  EXPECT_EQ(tiny.height, 1u);
  EXPECT_EQ(tiny.pixels.size(), 4u);
  const Rendered wide = draw(r, doc, {}, 70'000, 10);
  EXPECT_EQ(wide.width, 65'024u);
  EXPECT_EQ(wide.height, 10u);
  EXPECT_EQ(wide.pixels.size(), 65'024u * 10 * 4);
}

TEST(Renderer, EmptyRenderIsTransparentOrTheBackground) {
  const Document doc = base_doc();
  Renderer r;
  EXPECT_EQ(pixel(draw(r, doc, {}, 4, 4), 2, 2), kClear);
  RenderOptions o;
  o.background = std::array<std::uint8_t, 4>{0, 0, 255, 255};
  const Rendered img = draw(r, doc, {}, 4, 4, Affine::identity(), o);
  EXPECT_EQ(pixel(img, 0, 0), kBlue);
  EXPECT_EQ(pixel(img, 3, 3), kBlue);
}

TEST(Renderer, RenderPageSizesAndBleed) {
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 612, 792)}, {box(1, kFront, {0, 0, 612, 792}, "R")})};
  doc.settings.bleed = {.top = 9, .bottom = 9, .inside = 9, .outside = 9};
  Renderer r;
  const std::optional<Rendered> plain = r.render_page(doc, 0, false, 2.0, {});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->width, 1224u);
  EXPECT_EQ(plain->height, 1584u);
  EXPECT_EQ(pixel(*plain, 0, 0), kRed);

  const std::optional<Rendered> bled = r.render_page(doc, 0, true, 2.0, {});
  ASSERT_TRUE(bled.has_value());
  EXPECT_EQ(bled->width, 1260u);
  EXPECT_EQ(bled->height, 1620u);
  // The page's top left corner lands at pixel (18, 18); the bleed around it is the white background.
  EXPECT_EQ(pixel(*bled, 18, 18), kRed);
  EXPECT_EQ(pixel(*bled, 17, 17), kWhite);
  EXPECT_EQ(pixel(*bled, 18, 17), kWhite);
  EXPECT_EQ(pixel(*bled, 1241, 1601), kRed);
  EXPECT_EQ(pixel(*bled, 1242, 1602), kWhite);

  EXPECT_FALSE(r.render_page(doc, 1, false, 2.0, {}).has_value());
  EXPECT_FALSE(r.render_page(doc, std::numeric_limits<std::uint64_t>::max(), false, 2.0, {}).has_value());
}

TEST(Renderer, BleedSidesFollowThePageSide) {
  // A facing pair: left page at 0, right page at 100, each 100 × 50; inside bleed 2, outside 6.
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 100, 50, PageSide::left), page_at(100, 100, 50, PageSide::right)},
                           {box(1, kFront, {0, 0, 200, 50}, "R")})};
  doc.settings.bleed = {.top = 0, .bottom = 0, .inside = 2, .outside = 6};
  Renderer r;
  struct Case {
    std::uint64_t page;
    std::uint32_t red_from, red_to;  // the red columns: the page's own and the bleed on the inside
  };
  // Left page: outside bleed on the left (6 px white, as nothing is there), inside 2 px of the right
  // page's red. Right page: inside 2 px of red on the left, outside 6 px white on the right.
  const Case cases[] = {{0, 6, 108}, {1, 0, 102}};
  for (const Case& c : cases) {
    const std::optional<Rendered> img = r.render_page(doc, c.page, true, 1.0, {});
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 108u) << c.page;
    for (std::uint32_t x = 0; x < img->width; ++x) {
      const bool red = x >= c.red_from && x < c.red_to;
      EXPECT_EQ(pixel(*img, x, 25), red ? kRed : kWhite) << "page " << c.page << " x " << x;
    }
  }
}

// A buffer given back is drawn into as fresh memory would be: whatever it held, larger or smaller
// than the next image, the pixels are those of a renderer that was given none, transparent pixels
// included.
TEST(Renderer, PixelsGivenBackDrawAsFreshOnes) {
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 40, 30)}, {box(1, kFront, {5, 5, 25, 20}, "R")})};
  struct Case {
    std::size_t bytes;  // of the buffer given back, each 0xA5
    bool page;          // a page on white, else the spread alone on transparent
  };
  const Case cases[] = {{0, false}, {16, false}, {40 * 30 * 4, false}, {200 * 200 * 4, false},
                        {16, true},  {80 * 60 * 4, true}, {400 * 400 * 4, true}};
  for (const Case& c : cases) {
    Renderer fresh;
    Renderer reused;
    Rendered old;
    old.pixels.assign(c.bytes, 0xA5);
    old.width = old.height = 1;
    reused.give_back(std::move(old));
    EXPECT_TRUE(old.pixels.empty());
    for (int round = 0; round < 2; ++round) {
      const Rendered want = c.page ? *fresh.render_page(doc, 0, false, 2.0, {}) : draw(fresh, doc, {{SpreadRef::doc(0), {}}}, 40, 30);
      Rendered got = c.page ? *reused.render_page(doc, 0, false, 2.0, {}) : draw(reused, doc, {{SpreadRef::doc(0), {}}}, 40, 30);
      EXPECT_EQ(got.width, want.width) << c.bytes;
      EXPECT_EQ(got.height, want.height) << c.bytes;
      EXPECT_TRUE(got.pixels == want.pixels) << c.bytes << (c.page ? " page" : " spread") << " round " << round;
      // Given back dirty: the next round draws into what this one drew.
      std::fill(got.pixels.begin(), got.pixels.end(), std::uint8_t{0x5A});
      reused.give_back(std::move(got));
    }
  }
}

TEST(Renderer, RenderPageRefusesImagesTooLarge) {
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 65'025, 10)}), spread_of({page_at(0, 3'000, 2'000)})};
  auto capture = std::make_shared<Capture>();
  const auto previous = log::set_sink(capture);
  Renderer r;
  EXPECT_FALSE(r.render_page(doc, 0, false, 1.0, {}).has_value());  // one side of 65,025
  EXPECT_FALSE(r.render_page(doc, 1, false, 10.0, {}).has_value());  // 30,000 × 20,000
  EXPECT_FALSE(r.render_page(doc, 1, false, std::numeric_limits<double>::infinity(), {}).has_value());
  log::set_sink(previous);
  ASSERT_EQ(capture->lines.size(), 3u);
  EXPECT_NE(capture->lines[0].find("WARN"), std::string::npos);
  EXPECT_NE(capture->lines[0].find("quorvel_render: page 0 at 1 px/pt would be 65025\u00d710 pixels: too large to render"),
            std::string::npos)
      << capture->lines[0];
  EXPECT_NE(capture->lines[1].find("page 1 at 10 px/pt would be 30000\u00d720000 pixels"), std::string::npos)
      << capture->lines[1];
}

TEST(Renderer, LayersDrawBackToFrontAndPrintOnlyLeavesOutNonPrintableLayers) {
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 10, 10)}, {box(1, kFront, {0, 0, 10, 10}, "R"), box(2, kBack, {0, 0, 10, 10}, "B")})};
  Renderer r;
  // The front layer is listed first and drawn last, whatever the stacking order of the items.
  EXPECT_EQ(pixel(draw(r, doc, {{SpreadRef::doc(0), {}}}, 10, 10), 5, 5), kRed);

  struct Case {
    const char* name;
    bool front_visible, front_printable, print_only;
    Px want;
  };
  const Case cases[] = {
      {"hidden front layer", false, true, false, kBlue},
      {"hidden front layer, print only", false, true, true, kBlue},
      {"non-printable front layer on screen", true, false, false, kRed},
      {"non-printable front layer, print only", true, false, true, kBlue},
  };
  for (const Case& c : cases) {
    Document d = doc;
    d.layers[0].visible = c.front_visible;
    d.layers[0].printable = c.front_printable;
    RenderOptions o;
    o.print_only = c.print_only;
    EXPECT_EQ(pixel(draw(r, d, {{SpreadRef::doc(0), {}}}, 10, 10, {}, o), 5, 5), c.want) << c.name;
  }
}

TEST(Renderer, ItemsOnUnlistedLayersGoWithTheBackmostLayer) {
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 10, 10)}, {box(1, LayerId{99}, {0, 0, 10, 10}, "G"), box(2, kBack, {0, 0, 5, 10}, "B")})};
  Renderer r;
  const Rendered img = draw(r, doc, {{SpreadRef::doc(0), {}}}, 10, 10);
  EXPECT_EQ(pixel(img, 7, 5), kGreen);
  EXPECT_EQ(pixel(img, 2, 5), kBlue);  // in stacking order among the back layer's own items
  doc.layers.clear();
  EXPECT_EQ(pixel(draw(r, doc, {{SpreadRef::doc(0), {}}}, 10, 10), 7, 5), kClear);
}

// A parent spread of one or two 100 × 100 pages (left at 0, right at 100), applied to four document
// spreads of one 100 × 100 page each: left, right, left, right (document pages 0 to 3).
struct ParentScene {
  Document doc = base_doc();
  explicit ParentScene(std::vector<Shared<Item>> parent_items, std::vector<ItemId> overridden_on_page_1 = {},
                       bool two_pages = true) {
    std::vector<Page> parent_pages = {page_at(0, 100, 100, PageSide::left)};
    if (two_pages) parent_pages.push_back(page_at(100, 100, 100, PageSide::right));
    doc.parents = {spread_of(std::move(parent_pages), std::move(parent_items), SpreadId{50})};
    for (int i = 0; i < 4; ++i) {
      Page p = page_at(0, 100, 100, i % 2 == 0 ? PageSide::left : PageSide::right);
      p.parent = SpreadId{50};
      if (i == 1) p.overridden = overridden_on_page_1;
      doc.spreads.push_back(spread_of({p}));
    }
  }
  // The colour at (x, 50) of each document spread, drawn with 100 points of pasteboard on either side
  // (the page's centre is x = 50).
  std::vector<Px> colours_at(Renderer& r, double x) const {
    std::vector<Px> out;
    for (std::size_t s = 0; s < 4; ++s) {
      const Rendered img = draw(r, doc, {{SpreadRef::doc(s), {}}}, 300, 100, Affine::translate(100, 0));
      out.push_back(pixel(img, static_cast<std::uint32_t>(x + 100), 50));
    }
    return out;
  }
};

TEST(Renderer, ParentPageItemsGoToThePagesOfTheirSide) {
  Renderer r;
  struct Case {
    const char* name;
    Rect item;  // in parent-spread coordinates
    double sample_x;  // where it shows on a document page that draws it
    std::vector<Px> want;
  };
  const Case cases[] = {
      {"centred on the right parent page", {110, 10, 190, 90}, 50, {kClear, kRed, kClear, kRed}},
      {"centred on the left parent page", {10, 10, 90, 90}, 50, {kRed, kClear, kRed, kClear}},
      {"centred on the pasteboard left of both", {-90, 10, -10, 90}, -50, {kRed, kClear, kRed, kClear}},
      {"centred on the pasteboard right of both", {210, 10, 290, 90}, 150, {kClear, kRed, kClear, kRed}},
  };
  for (const Case& c : cases) {
    const ParentScene scene({box(7, kFront, c.item, "R")});
    EXPECT_EQ(scene.colours_at(r, c.sample_x), c.want) << c.name;
  }
  // With one parent page every item is drawn on every page, moved with that page.
  const ParentScene single({box(7, kFront, {120, 10, 180, 90}, "R")}, {}, false);
  EXPECT_EQ(single.colours_at(r, 150), (std::vector<Px>(4, kRed)));
}

TEST(Renderer, OverriddenParentItemsAndPagesThatHideThem) {
  Renderer r;
  ParentScene scene({box(7, kFront, {110, 10, 190, 90}, "R"), box(8, kFront, {10, 10, 90, 90}, "B")}, {ItemId{7}});
  // Item 7 is overridden on page 1 only; page 3 still shows it.
  EXPECT_EQ(scene.colours_at(r, 50), (std::vector<Px>{kBlue, kClear, kBlue, kRed}));

  // A page that does not show parent items, and one whose parent does not exist.
  make_mut(scene.doc.spreads[2]).pages[0].show_parent_items = false;
  make_mut(scene.doc.spreads[3]).pages[0].parent = SpreadId{51};
  EXPECT_EQ(scene.colours_at(r, 50), (std::vector<Px>{kBlue, kClear, kClear, kClear}));
}

TEST(Renderer, ParentItemsDrawBeforeThePagesOwnItemsLayerByLayer) {
  Renderer r;
  ParentScene scene({box(7, kFront, {0, 0, 100, 50}, "R"), box(8, kBack, {0, 0, 100, 100}, "B")}, {}, false);
  EXPECT_EQ(scene.colours_at(r, 50), (std::vector<Px>(4, kBlue)));  // (50, 50) lies below the red box
  // A page item on the back layer lies above the parent's back-layer item and under its front-layer
  // one; on the front layer it lies above both.
  make_mut(scene.doc.spreads[0]).items = {box(20, kBack, {0, 0, 100, 100}, "G")};
  make_mut(scene.doc.spreads[1]).items = {box(21, kFront, {0, 0, 100, 100}, "G")};
  const Rendered back = draw(r, scene.doc, {{SpreadRef::doc(0), {}}}, 100, 100);
  EXPECT_EQ(pixel(back, 50, 25), kRed);
  EXPECT_EQ(pixel(back, 50, 75), kGreen);
  const Rendered front = draw(r, scene.doc, {{SpreadRef::doc(1), {}}}, 100, 100);
  EXPECT_EQ(pixel(front, 50, 25), kGreen);
  // A parent spread placed itself draws its own items, without parent-page selection.
  const Rendered parent = draw(r, scene.doc, {{SpreadRef::parent(0), {}}}, 100, 100);
  EXPECT_EQ(pixel(parent, 50, 25), kRed);
}

TEST(Renderer, PaperRectangles) {
  RenderOptions o;
  o.paper = true;
  Renderer r;
  // Pages whose shared edge falls in the middle of pixel 10: one rectangle leaves no seam.
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 10.5, 20), page_at(10.5, 10.5, 20)})};
  Rendered img = draw(r, doc, {{SpreadRef::doc(0), {}}}, 30, 30, {}, o);
  EXPECT_EQ(pixel(img, 10, 5), kWhite);
  EXPECT_EQ(pixel(img, 25, 5), kClear);

  // Different heights: each page its own paper, none below the shorter page.
  doc.spreads = {spread_of({page_at(0, 10.5, 20), page_at(10.5, 10.5, 10)})};
  img = draw(r, doc, {{SpreadRef::doc(0), {}}}, 30, 30, {}, o);
  EXPECT_EQ(pixel(img, 5, 15), kWhite);
  EXPECT_EQ(pixel(img, 15, 15), kClear);
  EXPECT_EQ(pixel(img, 15, 5), kWhite);
  EXPECT_LT(pixel(img, 10, 5).a, 255);  // the two rectangles meet inside pixel 10

  // The paper colour comes from the "[Paper]" swatch, and a page shadow lies three pixels off.
  doc.swatches[2] = Swatch{.name = "[Paper]", .value = SwatchValue::Paper{Color::rgb(0, 0, 1)}};
  ASSERT_EQ(doc.swatches[2].name, "[Paper]");
  doc.spreads = {spread_of({page_at(0, 10, 10)})};
  o.page_shadow = true;
  img = draw(r, doc, {{SpreadRef::doc(0), {}}}, 20, 20, Affine::scale(1, 1), o);
  EXPECT_EQ(pixel(img, 5, 5), kBlue);
  EXPECT_EQ(pixel(img, 11, 11), (Px{0, 0, 0, 90}));
  EXPECT_EQ(pixel(img, 14, 14), kClear);
}

TEST(Renderer, SpreadsOutsideTheImageAndBadRecordsAreSkipped) {
  Document doc = base_doc();
  doc.parents = {spread_of({page_at(0, 10, 10)}), spread_of({page_at(0, 10, 10)})};
  doc.spreads = {spread_of({page_at(0, 10, 10)}, {box(1, kFront, {0, 0, 10, 10}, "R")})};
  Renderer r;
  const Rendered img = draw(r, doc,
                            {{SpreadRef::parent(7), {}}, {SpreadRef::doc(3), {}}, {SpreadRef::doc(0), Affine::scale(0, 0)},
                             {SpreadRef::doc(0), Affine::translate(5000, 0)}},
                            10, 10);
  EXPECT_EQ(pixel(img, 5, 5), kClear);
  EXPECT_EQ(r.items_drawn, 0u);
  // Within 2000 points of pasteboard the spread is drawn (its item is culled, not the spread).
  draw(r, doc, {{SpreadRef::doc(0), {}}}, 10, 10);
  EXPECT_EQ(r.items_drawn, 1u);
}

TEST(Renderer, UnusableViewsDrawOnlyTheBackground) {
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 10, 10)}, {box(1, kFront, {0, 0, 10, 10}, "R")})};
  RenderOptions o;
  o.background = std::array<std::uint8_t, 4>{0, 0, 255, 255};
  o.paper = true;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Renderer r;
  for (const Affine& view : {Affine::scale(0, 1), Affine{nan, 0, 0, 1, 0, 0}, Affine::translate(nan, 0),
                             Affine::scale(std::numeric_limits<double>::infinity(), 1)}) {
    const Rendered img = draw(r, doc, {{SpreadRef::doc(0), {}}}, 10, 10, view, o);
    EXPECT_EQ(pixel(img, 5, 5), kBlue) << view.a << " " << view.e;
  }
  // The renderer is not spoiled: the next render draws.
  EXPECT_EQ(pixel(draw(r, doc, {{SpreadRef::doc(0), {}}}, 10, 10, {}, o), 5, 5), kRed);
}

TEST(Renderer, HiddenAndNonPrintingItemsAndGroups) {
  Item hidden = *box(2, kFront, {0, 0, 10, 10}, "G");
  hidden.hidden = true;
  Item nonprinting = *box(3, kFront, {10, 0, 20, 10}, "G");
  nonprinting.nonprinting = true;
  // A multi-state group of two states, the second active: only its blue member draws.
  Item states(ItemId{4}, kFront, Shape::group, PathData{});
  states.content = Content::Group({box(5, kFront, {20, 0, 30, 10}, "R"), box(6, kFront, {20, 0, 30, 10}, "B")});
  states.states = {"one", "two"};
  states.active_state = 1;
  Item moved(ItemId{7}, kFront, Shape::group, PathData{});
  moved.content = Content::Group({box(8, kFront, {0, 0, 10, 10}, "R")});
  moved.xf = Affine::translate(30, 0);

  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 50, 10)}, {box(1, kBack, {0, 0, 50, 10}, "B"), share(hidden), share(nonprinting),
                                                  share(states), share(moved), box(9, kFront, {40, 0, 50, 10}, "G")})};
  Renderer r;
  RenderOptions o;
  o.hidden_items = {ItemId{9}};
  Rendered img = draw(r, doc, {{SpreadRef::doc(0), {}}}, 50, 10, {}, o);
  EXPECT_EQ(pixel(img, 5, 5), kBlue);    // hidden item
  EXPECT_EQ(pixel(img, 15, 5), kGreen);  // non-printing, shown on screen
  EXPECT_EQ(pixel(img, 25, 5), kBlue);   // the active state
  EXPECT_EQ(pixel(img, 35, 5), kRed);    // a group member under the group's transform
  EXPECT_EQ(pixel(img, 45, 5), kBlue);   // left out by the options
  o.print_only = true;
  img = draw(r, doc, {{SpreadRef::doc(0), {}}}, 50, 10, {}, o);
  EXPECT_EQ(pixel(img, 15, 5), kBlue);
}

TEST(Renderer, ItemsThatCannotBeDrawnDoNotSpoilLaterOnes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Shared<Item>> items;
  for (const Affine& xf : {Affine::scale(0, 0), Affine::translate(nan, 0), Affine{inf, 0, 0, 1, 0, 0}}) {
    Item bad = *box(1, kFront, {0, 0, 10, 10}, "R");
    bad.xf = xf;
    items.push_back(share(bad));
  }
  Item nan_point = *box(2, kFront, {0, 0, 10, 10}, "R");
  nan_point.path.subpaths[0].anchors[1].p.x = nan;
  items.push_back(share(nan_point));
  Item huge = *box(3, kFront, {-1e300, -1e300, 1e300, 1e300}, "G");
  items.push_back(share(huge));
  items.push_back(box(4, kFront, {5, 5, 10, 10}, "B"));
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 10, 10)}, std::move(items))};
  Renderer r;
  const Rendered img = draw(r, doc, {{SpreadRef::doc(0), {}}}, 10, 10);
  EXPECT_EQ(pixel(img, 2, 2), kGreen);
  EXPECT_EQ(pixel(img, 7, 7), kBlue);
}

TEST(Renderer, BlendSpacePreviewOnlyWhereTransparencyIs) {
  // Pure RGB green lies outside the press gamut, so its proof differs visibly.
  Document doc = base_doc();
  Item faded = *box(1, kFront, {0, 0, 10, 10}, "G");
  // Multiplied onto nothing it shows as it is; the blend mode marks the spread as transparent.
  faded.blend = BlendMode::Multiply;
  doc.spreads = {spread_of({page_at(0, 10, 10)}, {share(faded)}), spread_of({page_at(0, 10, 10)}, {box(2, kFront, {0, 0, 10, 10}, "G")})};
  const std::vector<Placed> both = {{SpreadRef::doc(0), {}}, {SpreadRef::doc(1), Affine::translate(10, 0)}};
  Renderer r;
  RenderOptions o;
  o.blend_space_preview = true;
  Rendered img = draw(r, doc, both, 20, 10, {}, o);
  EXPECT_NE(pixel(img, 5, 5), kGreen);
  EXPECT_EQ(pixel(img, 5, 5).a, 255);
  EXPECT_EQ(pixel(img, 15, 5), kGreen);

  struct Case {
    const char* name;
    bool preview;
    std::optional<std::uint8_t> plate;
    BlendSpace space;
  };
  const Case untouched[] = {
      {"no preview", false, {}, BlendSpace::cmyk},
      {"rgb blend space", true, {}, BlendSpace::rgb},
  };
  for (const Case& c : untouched) {
    Document d = doc;
    d.settings.blend_space = c.space;
    RenderOptions oc;
    oc.blend_space_preview = c.preview;
    oc.plate = c.plate;
    EXPECT_EQ(pixel(draw(r, d, both, 20, 10, {}, oc), 5, 5), kGreen) << c.name;
  }
  // With a plate shown, the plate grey is left as it is.
  RenderOptions plated = o;
  plated.plate = 0;
  Renderer alone;
  RenderOptions plain_plate;
  plain_plate.plate = 0;
  EXPECT_EQ(draw(r, doc, both, 20, 10, {}, plated), draw(alone, doc, both, 20, 10, {}, plain_plate));
}

TEST(Renderer, AWideRenderEqualsItsHalves) {
  Document doc = base_doc();
  std::vector<Shared<Item>> items;
  for (int i = 0; i < 40; ++i) {
    items.push_back(box(static_cast<std::uint64_t>(i + 1), i % 2 ? kFront : kBack,
                        {i * 500.0 + 0.3, 3.7 + i, i * 500.0 + 700.7, 140.2 + i}, i % 3 ? "R" : "B"));
  }
  doc.spreads = {spread_of({page_at(0, 20'000, 150)}, std::move(items))};
  RenderOptions o;
  o.paper = true;
  const Affine view = Affine::scale(2, 2);
  Renderer r;
  const Rendered whole = r.render(doc, std::vector<Placed>{{SpreadRef::doc(0), {}}}, 40'000, 300, view, o);
  const Rendered left = r.render(doc, std::vector<Placed>{{SpreadRef::doc(0), {}}}, 20'000, 300, view, o);
  const Rendered right =
      r.render(doc, std::vector<Placed>{{SpreadRef::doc(0), {}}}, 20'000, 300, Affine::translate(-20'000, 0) * view, o);
  ASSERT_EQ(whole.width, 40'000u);
  for (std::uint32_t y = 0; y < 300; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * 40'000 * 4;
    const std::size_t half = static_cast<std::size_t>(y) * 20'000 * 4;
    ASSERT_TRUE(std::equal(left.pixels.begin() + half, left.pixels.begin() + half + 80'000, whole.pixels.begin() + row))
        << "row " << y;
    ASSERT_TRUE(std::equal(right.pixels.begin() + half, right.pixels.begin() + half + 80'000,
                           whole.pixels.begin() + row + 80'000))
        << "row " << y;
  }
}

TEST(Renderer, RendersOnTwoThreadsWithDifferentPlatesMatchTheirOwn) {
  Document doc = base_doc();
  doc.swatches.push_back(Swatch{.name = "Mix", .value = SwatchValue::Color{Color::cmyk(0.2f, 0.6f, 0.9f, 0.1f)}});
  doc.spreads = {spread_of({page_at(0, 40, 40)}, {box(1, kFront, {5, 5, 35, 35}, "Mix")})};
  auto render_plate = [&](std::uint8_t plate) {
    Renderer r;
    RenderOptions o;
    o.plate = plate;
    o.paper = true;
    return r.render(doc, std::vector<Placed>{{SpreadRef::doc(0), {}}}, 40, 40, Affine::identity(), o);
  };
  const Rendered alone0 = render_plate(0), alone2 = render_plate(2);
  ASSERT_NE(alone0, alone2);
  std::vector<Rendered> got0, got2;
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) got0.push_back(render_plate(0));
  });
  std::thread b([&] {
    for (int i = 0; i < 20; ++i) got2.push_back(render_plate(2));
  });
  a.join();
  b.join();
  for (const Rendered& g : got0) EXPECT_EQ(g, alone0);
  for (const Rendered& g : got2) EXPECT_EQ(g, alone2);
}

TEST(Renderer, RenderSetsThreadStateAndStatistics) {
  Document doc = base_doc();
  doc.spreads = {spread_of({page_at(0, 10, 10)}, {box(1, kFront, {0, 0, 10, 10}, "R"), box(2, kFront, {100, 0, 110, 10}, "R")})};
  Renderer r;
  RenderOptions o;
  o.rich_black = true;
  o.plate = 2;
  draw(r, doc, {{SpreadRef::doc(0), {}}}, 10, 10, {}, o);
  EXPECT_TRUE(thread_state::rich_black());
  EXPECT_EQ(thread_state::plate(), std::optional<std::uint8_t>(2));
  EXPECT_EQ(r.items_drawn, 1u);  // the second box lies outside the image
  EXPECT_EQ(r.glyphs.generation(), 1u);
  draw(r, doc, {{SpreadRef::doc(0), {}}}, 10, 10);
  EXPECT_FALSE(thread_state::rich_black());
  EXPECT_FALSE(thread_state::plate().has_value());
}

}  // namespace
}  // namespace qv
