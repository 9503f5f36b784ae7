// What export turns into images: the transparency flattener (whole spreads and item by item), placed
// PDFs with hidden layers, items with soft effects, and the PDF written from a flattened copy, checked
// by qpdf, pdfimages and pdftoppm against the renderer's own page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/export/commands.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "geom/shapes.hpp"
#include "images/raster.hpp"
#include "layered_pdf_fixture.hpp"
#include "render/rendered.hpp"
#include "render/renderer.hpp"

namespace qv {
namespace export_flatten_test {

using filetest::shell;
using test::js;
namespace ex = cmd::exports;

const LayerId kLayer{1};
const SpreadId kParent{900};

// One spread per entry with that many 200 × 300 pages side by side, a red swatch, and the ids below
// 1000 free for the test.
Document doc_with(std::vector<std::size_t> spreads) {
  Document doc;
  doc.title = "Flat";
  doc.layers = {Layer{.id = kLayer, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{.name = "Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  doc.swatches.push_back(Swatch{.name = "Blue", .value = SwatchValue::Color{Color::rgb(0, 0, 1)}});
  std::uint64_t id = 5000;
  for (const std::size_t n : spreads) {
    Spread s;
    s.id = SpreadId{id++};
    for (std::size_t i = 0; i < n; ++i) {
      Page p;
      p.id = PageId{id++};
      p.width = 200;
      p.height = 300;
      p.x = static_cast<double>(i) * 200;
      s.pages.push_back(std::move(p));
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  doc.next_id = 10000;
  return doc;
}

Item box(std::uint64_t id, const Rect& r, std::string colour = "Red", float opacity = 1) {
  Item item(ItemId{id}, kLayer, Shape::rectangle, shapes::rectangle(r));
  item.fill = Fill::with_swatch(std::move(colour));
  item.opacity = opacity;
  return item;
}

void add(Document& doc, std::size_t spread, Item item) {
  make_mut(doc.spreads[spread]).items.push_back(share(std::move(item)));
}

// A parent spread holding `item`, shown on every page of `spread`.
void add_parent(Document& doc, std::size_t spread, Item item) {
  Spread parent;
  parent.id = kParent;
  Page p;
  p.width = 200;
  p.height = 300;
  parent.pages.push_back(p);
  parent.items.push_back(share(std::move(item)));
  doc.parents.push_back(share(std::move(parent)));
  for (Page& page : make_mut(doc.spreads[spread]).pages) page.parent = kParent;
}

const Asset& asset_of(const Document& doc, const Item& frame) {
  static const Asset none;
  const Graphic* g = frame.content.graphic();
  const Shared<Asset>* a = g ? doc.assets.get(g->asset) : nullptr;
  return a && *a ? **a : none;
}

images::RgbaRaster pixels_of(const Asset& asset) {
  if (!asset.bytes) return {};
  return images::decode_rgba(*asset.bytes).value_or(images::RgbaRaster{});
}

std::array<std::uint8_t, 4> pixel(const images::RgbaRaster& r, std::size_t x, std::size_t y) {
  const std::size_t at = (y * r.width + x) * 4;
  return {r.pixels[at], r.pixels[at + 1], r.pixels[at + 2], r.pixels[at + 3]};
}


// This file's own folder inside the file tests' scratch folder.
std::filesystem::path temp_dir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = filetest::scratch() / "export_flatten";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::filesystem::path written(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const std::filesystem::path file = temp_dir() / name;
  filetest::put(file, bytes);
  return file;
}

TEST(Flatten, ATransparentParentItemMakesOneImagePerPage) {
  Document doc = doc_with({2, 1});
  add_parent(doc, 0, box(1, {20, 20, 120, 120}, "Red", 0.5f));
  add(doc, 0, box(2, {250, 40, 300, 90}, "Blue"));
  add(doc, 1, box(3, {10, 10, 50, 50}, "Blue"));
  const Document before = doc;
  compose::cache::Cache cache;
  const ex::Prepared out = ex::flatten(doc, cache, 72);
  ASSERT_TRUE(out.doc);
  EXPECT_EQ(out.count, 2u);
  EXPECT_EQ(out.note, std::nullopt);
  const Spread& spread = *out.doc->spreads[0];
  ASSERT_EQ(spread.items.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    const Item& frame = *spread.items[p];
    EXPECT_EQ(frame.bounds(), (Rect{200.0 * p, 0, 200.0 * p + 200, 300})) << p;
    EXPECT_EQ(frame.layer, kLayer);
    const Asset& asset = asset_of(*out.doc, frame);
    EXPECT_EQ(asset.mime, "image/png");
    EXPECT_EQ(asset.name, "flattened-" + std::to_string(asset.id.value) + ".png");
    EXPECT_EQ(asset.pixels, (std::pair<std::uint32_t, std::uint32_t>{200, 300}));
    EXPECT_FALSE(spread.pages[p].show_parent_items);
  }
  // The parent's half-transparent red over the paper on the first page; the blue box on the second.
  const images::RgbaRaster first = pixels_of(asset_of(*out.doc, *spread.items[0]));
  ASSERT_EQ(first.width, 200u);
  const std::array<std::uint8_t, 4> pink = pixel(first, 70, 70);
  EXPECT_EQ(pink[0], 255);
  EXPECT_NEAR(pink[1], 128, 2);
  EXPECT_EQ(pink[3], 255);
  const images::RgbaRaster second = pixels_of(asset_of(*out.doc, *spread.items[1]));
  EXPECT_EQ(pixel(second, 70, 60), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  // The other spread and the document handed in are as they were.
  EXPECT_EQ(out.doc->spreads[1], doc.spreads[1]);
  EXPECT_EQ(doc.spreads, before.spreads);
  EXPECT_EQ(doc.next_id, before.next_id);
}

// A stop asked (the export line's Cancel, from any thread) ends the flattening before its next
// render, whole page or item: asked before it begins, it renders nothing of a document it would
// otherwise flatten spread by spread.
TEST(Flatten, AStopEndsItBeforeTheNextRender) {
  Document doc = doc_with({1, 1, 1});
  add_parent(doc, 0, box(1, {20, 20, 120, 120}, "Red", 0.5f));
  for (std::size_t k = 1; k < 3; ++k) add(doc, k, box(10 + k, {20, 20, 60, 60}, "Blue", 0.5f));
  compose::cache::Cache cache;
  std::atomic<bool> stop{false};
  EXPECT_EQ(ex::flatten(doc, cache, 72, &stop).count, 3u);
  stop = true;
  const ex::Prepared stopped = ex::flatten(doc, cache, 72, &stop);
  EXPECT_EQ(stopped.count, 0u);
  EXPECT_FALSE(stopped.doc) << "the document was changed after the stop";
}

TEST(Flatten, ItemsOneByOne) {
  struct Case {
    std::string name;
    std::function<void(Document&)> setup;
    double ppi;
    std::size_t count;
    std::function<void(const Document&, const ex::Prepared&)> check;
  };
  const Case cases[] = {
      {"a low item comes out opaque over what lies under it in its rectangle",
       [](Document& d) { add(d, 0, box(1, {20, 20, 60, 60}, "Red", 0.5f)); }, 72, 1,
       [](const Document&, const ex::Prepared& out) {
         const Item& frame = *out.doc->spreads[0]->items[0];
         // Stroke extent 1 (the default weight) + no effects + 1.
         EXPECT_EQ(frame.bounds(), (Rect{18, 18, 62, 62}));
         const images::RgbaRaster px = pixels_of(asset_of(*out.doc, frame));
         ASSERT_EQ(px.width, 44u);
         ASSERT_EQ(px.height, 44u);
         for (std::size_t i = 3; i < px.pixels.size(); i += 4) ASSERT_EQ(px.pixels[i], 255) << i / 4;
         EXPECT_EQ(px.pixels[0], 255);  // the paper at a corner
         const Graphic& g = *frame.content.graphic();
         EXPECT_EQ(g.size.width, 44);
         EXPECT_EQ(g.xf, Affine::translate(18, 18));
       }},
      {"margin 22: drop shadow distance 10 size 5 and a 2-point stroke",
       [](Document& d) {
         Item item = box(1, {50, 50, 100, 100});
         item.stroke = Stroke{};
         item.stroke.weight = 2;
         item.effects.drop_shadow.on = true;
         item.effects.drop_shadow.distance = 10;
         item.effects.drop_shadow.size = 5;
         add(d, 0, std::move(item));
       },
       144, 1,
       [](const Document&, const ex::Prepared& out) {
         const Item& frame = *out.doc->spreads[0]->items[0];
         EXPECT_EQ(frame.bounds(), (Rect{28, 28, 122, 122}));
         EXPECT_EQ(asset_of(*out.doc, frame).pixels, (std::pair<std::uint32_t, std::uint32_t>{188, 188}));
       }},
      {"a threaded transparent frame stays under its image",
       [](Document& d) {
         Story story = Story::with_text(StoryId{10}, "Threaded text", ParaFormat{});
         story.frames = {ItemId{11}, ItemId{12}};
         d.stories.insert_or_assign(StoryId{10}, share(std::move(story)));
         for (std::uint64_t id : {11, 12}) {
           Item frame = box(id, {10, 10.0 + 100 * (id - 11), 150, 80.0 + 100 * (id - 11)}, "Blue", 0.6f);
           frame.content = TextFrame{StoryId{10}, {}};
           add(d, 0, std::move(frame));
         }
       },
       72, 2,
       [](const Document&, const ex::Prepared& out) {
         const auto& items = out.doc->spreads[0]->items;
         ASSERT_EQ(items.size(), 4u);
         EXPECT_EQ(items[0]->id, ItemId{11});
         EXPECT_TRUE(items[1]->content.graphic());
         EXPECT_EQ(items[2]->id, ItemId{12});
         EXPECT_TRUE(items[3]->content.graphic());
       }},
      {"hidden transparent items are skipped and not counted",
       [](Document& d) {
         Item item = box(1, {20, 20, 60, 60}, "Red", 0.5f);
         item.hidden = true;
         add(d, 0, std::move(item));
         add(d, 0, box(2, {80, 80, 90, 90}));
       },
       72, 0,
       [](const Document&, const ex::Prepared& out) {
         EXPECT_FALSE(out.doc);
         EXPECT_EQ(out.note, std::nullopt);
       }},
      {"a raster of 10,000 × 10,000 pixels stays vectors",
       [](Document& d) { add(d, 0, box(1, {0, 0, 9996, 9996}, "Red", 0.5f)); }, 72, 0,
       [](const Document&, const ex::Prepared& out) {
         EXPECT_FALSE(out.doc);
         EXPECT_EQ(out.note, "1 spread(s) or object(s) with transparency exported as vectors (too large, not finite, "
                             "or showing placed SVG artwork)");
       }},
      {"geometry that is not a number stays as it is",
       [](Document& d) {
         const double nan = std::numeric_limits<double>::quiet_NaN();
         Item item = box(1, {0, 0, 50, 50}, "Red", 0.5f);
         item.path.subpaths[0].anchors[1].p.x = nan;
         add(d, 0, std::move(item));
         Item shadow = box(2, {10, 10, 20, 20}, "Red");
         shadow.effects.outer_glow.on = true;
         shadow.effects.outer_glow.size = std::numeric_limits<double>::infinity();
         add(d, 0, std::move(shadow));
       },
       72, 0, [](const Document&, const ex::Prepared& out) { EXPECT_FALSE(out.doc); }},
      {"placed SVG under a transparent item is drawn into its picture",
       [](Document& d) {
         Asset svg;
         svg.id = AssetId{40};
         svg.name = "art.svg";
         svg.mime = "image/svg+xml";
         const std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)";
         svg.bytes = share(std::vector<std::uint8_t>(text.begin(), text.end()));
         d.assets.insert_or_assign(svg.id, share(std::move(svg)));
         Item art = box(1, {10, 10, 90, 90});
         Graphic g;
         g.asset = AssetId{40};
         g.size = {80, 80};
         art.content = std::move(g);
         add(d, 0, std::move(art));
         add(d, 0, box(2, {50, 50, 120, 120}, "Blue", 0.5f));
         add(d, 0, box(3, {150, 150, 160, 160}, "Blue", 0.5f));
       },
       72, 2,
       [](const Document&, const ex::Prepared& out) {
         // Both transparent boxes become pictures; the one over the drawing shows it.
         const auto& items = out.doc->spreads[0]->items;
         ASSERT_EQ(items.size(), 3u);
         EXPECT_EQ(items[0]->id, ItemId{1});
         EXPECT_NE(items[1]->id, ItemId{2});
         EXPECT_TRUE(items[1]->content.graphic());
         EXPECT_TRUE(items[2]->content.graphic());
         EXPECT_EQ(out.note, std::nullopt);
       }},
  };
  compose::cache::Cache cache;
  for (const Case& c : cases) {
    Document doc = doc_with({1});
    c.setup(doc);
    const Document before = doc;
    const ex::Prepared out = ex::flatten(doc, cache, c.ppi);
    EXPECT_EQ(out.count, c.count) << c.name;
    EXPECT_EQ(doc.spreads, before.spreads) << c.name;
    if (out.count > 0 && !out.doc) {
      ADD_FAILURE() << c.name << ": counted without a copy";
      continue;
    }
    c.check(doc, out);
  }
}

// A thread whose first frame lies above a transparent box and whose second lies under it: the box's
// picture shows the second frame's text as the page does, not the story's start poured into it.
TEST(Flatten, ThreadsComposeAsOnThePage) {
  Document doc = doc_with({1});
  Story story = Story::with_text(StoryId{10}, "XXXX XXXX XXXX\niiii iiii iiii iiii", ParaFormat{});
  story.frames = {ItemId{12}, ItemId{11}};
  doc.stories.insert_or_assign(StoryId{10}, share(std::move(story)));
  const auto frame = [](std::uint64_t id, const Rect& r) {
    Item f = box(id, r);
    f.fill = Fill::none();
    f.content = TextFrame{StoryId{10}, {}};
    return f;
  };
  add(doc, 0, frame(11, {10, 150, 190, 190}));
  add(doc, 0, box(2, {5, 145, 195, 195}, "Blue", 0.2f));
  add(doc, 0, frame(12, {10, 10, 190, 28}));
  compose::cache::Cache cache;
  const ex::Prepared out = ex::flatten(doc, cache, 144);
  ASSERT_TRUE(out.doc);
  ASSERT_EQ(out.count, 1u);
  const Item& image = *out.doc->spreads[0]->items[1];
  const images::RgbaRaster flat = pixels_of(asset_of(*out.doc, image));
  // The same rectangle of the open page without the frame above the box.
  Renderer renderer;
  RenderOptions options;
  options.paper = true;
  options.hidden_items = {ItemId{12}};
  const Rect r = image.bounds();
  const Placed one{SpreadRef::doc(0), Affine::identity()};
  const Rendered page = renderer.render(doc, cache, std::span(&one, 1), flat.width, flat.height,
                                        Affine::scale(2, 2) * Affine::translate(-r.x0, -r.y0), options);
  const images::RgbaRaster want = images::decode_rgba(page.to_png()).value_or(images::RgbaRaster{});
  ASSERT_EQ(want.width, flat.width);
  std::size_t differ = 0;
  for (std::size_t i = 0; i < want.pixels.size(); ++i) differ += want.pixels[i] != flat.pixels[i];
  EXPECT_EQ(differ, 0u);
}

TEST(RasterizeEffects, SoftEffectsAloneOnATransparentGround) {
  Document doc = doc_with({1});
  Item shadowed = box(1, {50, 50, 100, 100});
  shadowed.stroke = Stroke{};
  shadowed.stroke.weight = 2;
  shadowed.effects.drop_shadow.on = true;
  shadowed.effects.drop_shadow.distance = 10;
  shadowed.effects.drop_shadow.size = 5;
  shadowed.alt_text = "A red square";
  shadowed.export_options.align = "center";
  add(doc, 0, box(2, {0, 0, 200, 300}, "Blue"));  // under it: not in its image
  add(doc, 0, std::move(shadowed));
  Item feathered = box(3, {120, 120, 140, 140});
  feathered.effects.gradient_feather.on = true;
  add(doc, 0, std::move(feathered));
  add(doc, 0, box(4, {150, 150, 160, 160}, "Red", 0.3f));
  compose::cache::Cache cache;
  const ex::Prepared out = ex::rasterize_effects(doc, cache);
  ASSERT_TRUE(out.doc);
  EXPECT_EQ(out.count, 1u);
  const auto& items = out.doc->spreads[0]->items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], doc.spreads[0]->items[0]);
  EXPECT_EQ(items[2], doc.spreads[0]->items[2]);  // gradient feather: untouched
  EXPECT_EQ(items[3], doc.spreads[0]->items[3]);  // opacity alone: untouched
  const Item& frame = *items[1];
  EXPECT_EQ(frame.bounds(), (Rect{27, 27, 123, 123}));  // margin 23
  EXPECT_EQ(frame.alt_text, "A red square");
  EXPECT_EQ(frame.export_options.align, "center");
  const Asset& asset = asset_of(*out.doc, frame);
  EXPECT_EQ(asset.name, "effects-1.png");
  EXPECT_EQ(asset.pixels, (std::pair<std::uint32_t, std::uint32_t>{400, 400}));
  const Graphic& g = *frame.content.graphic();
  EXPECT_NEAR(g.xf.a, 0.24, 1e-12);
  EXPECT_EQ(g.xf.e, 27);
  const images::RgbaRaster px = pixels_of(asset);
  ASSERT_EQ(px.width, 400u);
  EXPECT_EQ(pixel(px, 0, 0)[3], 0);  // the top-left corner: nothing, not the blue box under it
  EXPECT_EQ(pixel(px, 200, 200), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  // The shadow lies down and to the right of the square, partly covering.
  const std::array<std::uint8_t, 4> shadow = pixel(px, 321, 333);
  EXPECT_GT(shadow[3], 0);
  EXPECT_LT(shadow[3], 255);
}

using layeredtest::add_layered_pdf;

// The layered PDF placed in a red frame.
Item placed_pdf(std::uint64_t id, const Rect& bounds) {
  Item frame = layeredtest::placed_layered(id, kLayer, bounds);
  frame.fill = Fill::with_swatch("Red");
  return frame;
}

TEST(RasterizeLayered, OnlyPlacedPdfsWithHiddenLayers) {
  Document doc = doc_with({1});
  add_layered_pdf(doc);
  for (std::uint64_t id : {1, 2}) {
    Item frame = placed_pdf(id, {0, 0, 600, 300});
    if (id == 2) frame.pdf_hidden_layers = {"Notes"};
    add(doc, 0, std::move(frame));
  }
  const ex::Prepared out = ex::rasterize_layered(doc);
  ASSERT_TRUE(out.doc);
  EXPECT_EQ(out.count, 1u);
  const auto& items = out.doc->spreads[0]->items;
  EXPECT_EQ(items[0], doc.spreads[0]->items[0]);  // no hidden layers: never rasterised
  const Asset& png = asset_of(*out.doc, *items[1]);
  EXPECT_EQ(png.name, "notes.pdf.png");
  EXPECT_EQ(png.mime, "image/png");
  ASSERT_TRUE(png.pixels);
  EXPECT_EQ(png.pixels->first, 2500u);
  // Geometry stays; the hidden layer's red is gone.
  EXPECT_EQ(items[1]->content.graphic()->size.width, 600);
  EXPECT_EQ(items[1]->bounds(), doc.spreads[0]->items[1]->bounds());
  const images::RgbaRaster px = pixels_of(png);
  ASSERT_EQ(px.width, 2500u);
  const std::array<std::uint8_t, 4> left = pixel(px, 600, 600);
  EXPECT_FALSE(left[3] == 255 && left[0] == 255 && left[1] == 0) << "the hidden layer was drawn";
}

// The export's preparation after the flattening ends on a stop too, before its next render: a
// cancelled export of many pages with soft effects or layered placed PDFs would run both in full.
TEST(Preparation, AStopEndsEachStepBeforeTheNextRender) {
  Document doc = doc_with({1});
  add_layered_pdf(doc);
  Item placed = placed_pdf(1, {0, 0, 60, 30});
  placed.pdf_hidden_layers = {"Notes"};
  add(doc, 0, std::move(placed));
  Item shadowed = box(2, {100, 100, 140, 140});
  shadowed.effects.drop_shadow.on = true;
  add(doc, 0, std::move(shadowed));

  compose::cache::Cache cache;
  std::atomic<bool> stop{false};
  ex::RenderingPreparation preparation(cache, &stop);
  struct Step {
    const char* name;
    std::function<ex::Prepared()> run;
  };
  const Step steps[] = {
      {"placed PDFs with hidden layers", [&] { return preparation.rasterize_layered(doc); }},
      {"soft effects", [&] { return preparation.rasterize_effects(doc); }},
  };
  for (const Step& step : steps) {
    stop = false;
    EXPECT_EQ(step.run().count, 1u) << step.name;
    stop = true;
    const ex::Prepared stopped = step.run();
    EXPECT_EQ(stopped.count, 0u) << step.name;
    EXPECT_FALSE(stopped.doc) << step.name << ": the document was changed after the stop";
  }
}

TEST(Flatten, HostileDocumentsGiveValidFilesOrStayVectors) {
  compose::cache::Cache cache;
  // A0 at 1200 ppi is past the renderer's limits: the spread keeps its items.
  Document a0 = doc_with({1});
  make_mut(a0.spreads[0]).pages[0].width = 2384;
  make_mut(a0.spreads[0]).pages[0].height = 3370;
  add_parent(a0, 0, box(1, {0, 0, 100, 100}, "Red", 0.5f));
  add(a0, 0, box(2, {0, 0, 100, 100}, "Blue"));
  const ex::Prepared big = ex::flatten(a0, cache, 1200);
  EXPECT_FALSE(big.doc);
  EXPECT_EQ(big.count, 0u);
  EXPECT_TRUE(big.note);

  // Ten thousand small transparent items, each an image of its own.
  Document many = doc_with({1});
  for (std::uint64_t i = 0; i < 10'000; ++i) {
    const double x = static_cast<double>(i % 100) * 2, y = static_cast<double>(i / 100) * 3;
    add(many, 0, box(i + 1, {x, y, x + 1, y + 1}, "Red", 0.5f));
  }
  many.next_id = 20'000;
  const ex::Prepared flat = ex::flatten(many, cache, 36);
  ASSERT_TRUE(flat.doc);
  EXPECT_EQ(flat.count, 10'000u);
  EXPECT_EQ(flat.doc->spreads[0]->items.size(), 10'000u);
  EXPECT_EQ(flat.doc->assets.size(), 10'000u);
}

TEST(Flatten, TheWrittenPdfMatchesTheRenderedPage) {
  Document doc = doc_with({1, 1});
  add(doc, 0, box(1, {20, 20, 120, 120}, "Blue"));
  add(doc, 0, box(2, {60, 60, 180, 180}, "Red", 0.5f));
  add(doc, 0, box(3, {30, 200, 90, 260}, "Red", 0.7f));
  add(doc, 1, box(4, {10, 10, 50, 50}, "Blue"));
  Session s;
  s.add_document(DocState(doc, std::nullopt));
  const json::Value r = s.execute("file.exportPdf", js(R"({"flatten": 144})")).value();
  EXPECT_EQ(*r.find("warnings"), js(R"(["transparency flattened: 2 region(s) rasterised"])"));
  const std::vector<std::uint8_t> pdf = base64::decode_lenient(*r.find("base64")->as_string());
  const std::filesystem::path file = written(pdf, "flat.pdf");
  const std::string check = shell("qpdf --check '" + file.string() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  // pdfimages -list: a header of two lines, then one image per region, all on page 1.
  const std::string list = shell("pdfimages -list '" + file.string() + "'");
  std::size_t lines = 0, on_first = 0;
  for (std::size_t at = 0, next; (next = list.find('\n', at)) != std::string::npos; at = next + 1) {
    if (++lines <= 2) continue;
    const std::string line = list.substr(at, next - at);
    if (line.find_first_not_of(' ') != std::string::npos && line.substr(line.find_first_not_of(' ')).starts_with("1 ")) {
      ++on_first;
    }
  }
  EXPECT_EQ(lines, 4u) << list;
  EXPECT_EQ(on_first, 2u) << list;
  // Poppler's page against the renderer's page of the open document, at 144 ppi.
  shell("pdftoppm -r 144 -f 1 -l 1 -singlefile '" + file.string() + "' '" + (temp_dir() / "poppler").string() + "'");
  Renderer renderer;
  compose::cache::Cache cache;
  RenderOptions paper;
  paper.paper = true;
  const std::optional<Rendered> page = renderer.render_page(doc, cache, 0, false, 2, paper);
  ASSERT_TRUE(page);
  written(page->to_png(), "ours.png");
  const std::string ae = shell("compare -metric AE -fuzz 2% '" + (temp_dir() / "poppler.ppm").string() + "' '" +
                               (temp_dir() / "ours.png").string() + "' null:");
  // Poppler paints every pixel an image touches, so its regions reach one pixel further right and
  // down than our anti-aliased edges: about the length of those edges (973 pixels here) differs, a
  // region out of place or drawn wrong by far more.
  EXPECT_LT(std::atof(ae.c_str()), 1200.0) << ae;
}

}  // namespace export_flatten_test
}  // namespace qv
