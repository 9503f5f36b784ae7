// "color.sample", the Eyedropper: which frame's image is sampled (layers, stacking, groups, hidden
// frames, frame outlines, where the picture sits in its frame, raster kinds only), which pixel, and
// where the colour goes, run through Session::execute on the colour fixture document.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "geom/shapes.hpp"
#include "images/png_write.hpp"
#include "color_fixture.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::colour_rows;
using test::colour_run;
using test::colour_session;
using test::ColourRow;
using test::js;

constexpr std::uint8_t R[4] = {255, 0, 0, 255}, G[4] = {0, 255, 0, 255}, B[4] = {0, 0, 255, 255},
                       Y[4] = {255, 255, 0, 255}, T[4] = {9, 9, 9, 0};

std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h, std::initializer_list<const std::uint8_t*> pixels) {
  std::vector<std::uint8_t> rgba;
  for (const std::uint8_t* p : pixels) rgba.insert(rgba.end(), p, p + 4);
  return images::encode_png(rgba, w, h).value();
}

// A frame holding `bytes` placed at `at` in the frame's own coordinates with the given size.
Item image_frame(Document& doc, std::uint64_t id, PathData path, std::vector<std::uint8_t> bytes, Affine at,
                 double size, std::string mime = "image/png", std::uint64_t layer = 1) {
  Asset asset;
  asset.id = AssetId{id};
  asset.name = "picture " + std::to_string(id);
  asset.mime = std::move(mime);
  asset.bytes = share(std::move(bytes));
  const AssetId stored = assets::insert_asset(doc.assets, std::move(asset));  // the same picture is stored once
  Item it(ItemId{id}, LayerId{layer}, Shape::rectangle, std::move(path));
  Graphic g;
  g.asset = stored;
  g.size = {size, size};
  g.xf = at;
  it.content = std::move(g);
  return it;
}

// Document spread 0 of the colour fixture gains, along y 600 to 700:
//   70  (0..100)   2 × 2 image [red, green; blue, clear], 100 units square
//   71  (50..150)  2 × 1 image [clear, yellow], in front of 70 on the same layer
//   73  (200..300) red, on layer 2, the frontmost and hidden;  74 the same place, blue, on layer 1
//   75  (300..400) an oval frame, yellow
//   76  a group moved to (400, 600) holding 78 (green) and in front of it 77 (red, hidden)
//   79  (500..600) an SVG
//   80  (0..100) along y 720 to 820, its 50-unit image moved to (0, 720)
void add_images(Session& s) {
  DocState& d = *s.active_doc();
  Document doc = *d.document;
  doc.layers.insert(doc.layers.begin(), Layer{LayerId{2}, "Hidden", {}, false});  // the frontmost
  std::vector<Item> items;
  const auto rect = [](double x0, double y0, double x1, double y1) { return shapes::rectangle({x0, y0, x1, y1}); };
  items.push_back(image_frame(doc, 70, rect(0, 600, 100, 700), png(2, 2, {R, G, B, T}), Affine::translate(0, 600), 100));
  items.push_back(image_frame(doc, 71, rect(50, 600, 150, 700), png(2, 1, {T, Y}), Affine::translate(50, 600), 100));
  items.push_back(image_frame(doc, 74, rect(200, 600, 300, 700), png(1, 1, {B}), Affine::translate(200, 600), 100));
  items.push_back(
      image_frame(doc, 73, rect(200, 600, 300, 700), png(1, 1, {R}), Affine::translate(200, 600), 100, "image/png", 2));
  items.push_back(image_frame(doc, 75, shapes::ellipse({300, 600, 400, 700}), png(1, 1, {Y}), Affine::translate(300, 600), 100));
  Item hidden = image_frame(doc, 77, rect(0, 0, 100, 100), png(1, 1, {R}), Affine{}, 100);
  hidden.hidden = true;
  Item group(ItemId{76}, LayerId{1}, Shape::group, PathData{});
  group.content = Content::Group({share(image_frame(doc, 78, rect(0, 0, 100, 100), png(1, 1, {G}), Affine{}, 100)),
                                  share(std::move(hidden))});
  group.xf = Affine::translate(400, 600);
  items.push_back(std::move(group));
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="red"/></svg>)";
  items.push_back(image_frame(doc, 79, rect(500, 600, 600, 700), std::vector<std::uint8_t>(svg.begin(), svg.end()),
                              Affine::translate(500, 600), 100, "image/svg+xml"));
  items.push_back(image_frame(doc, 80, rect(0, 720, 100, 820), png(1, 1, {G}), Affine::translate(0, 720), 50));
  Spread& spread = *doc.spread_mut(SpreadRef{});
  for (Item& it : items) spread.items.push_back(share(std::move(it)));
  d.document = std::make_shared<const Document>(std::move(doc));
  ASSERT_TRUE(d.document->check());
}

TEST(ColorSample, FrontmostRasterPixelFillsTheSelection) {
  auto s = colour_session();
  add_images(*s);
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{41}};
  constexpr std::string_view none = "invalid parameters for `color.sample`: no placed image under the point";
  constexpr ColourRow rows[] = {
      {"color.sample", R"({"at": [10, 610]})", R"({"color":"#ff0000","from":70,"swatch":"R=255 G=0 B=0"})"},
      {"color.sample", R"({"at": [10, 690]})", R"({"color":"#0000ff","from":70,"swatch":"R=0 G=0 B=255"})"},
      // 71 lies in front: clear at the left, so 70 shows through; yellow at the right.
      {"color.sample", R"({"at": [60, 610]})", R"({"color":"#00ff00","from":70,"swatch":"R=0 G=255 B=0"})"},
      {"color.sample", R"({"at": [120, 610]})", R"({"color":"#ffff00","from":71,"swatch":"R=255 G=255 B=0"})"},
      // Two pixels over 100 units: 49.9 is column 0, 50 and 99.99 column 1.
      {"color.sample", R"({"at": [49.9, 610]})", R"({"color":"#ff0000","from":70,"swatch":"R=255 G=0 B=0"})"},
      {"color.sample", R"({"at": [50, 610]})", R"({"color":"#00ff00","from":70,"swatch":"R=0 G=255 B=0"})"},
      {"color.sample", R"({"at": [99.99, 610]})", R"({"color":"#00ff00","from":70,"swatch":"R=0 G=255 B=0"})"},
      {"color.sample", R"({"at": [60, 690]})", none},  // clear in both
      // The frame on the hidden layer is passed over.
      {"color.sample", R"({"at": [250, 650]})", R"({"color":"#0000ff","from":74,"swatch":"R=0 G=0 B=255"})"},
      // Inside the oval, and in its bounding box but outside it.
      {"color.sample", R"({"at": [350, 650]})", R"({"color":"#ffff00","from":75,"swatch":"R=255 G=255 B=0"})"},
      {"color.sample", R"({"at": [305, 605]})", none},
      // The hidden member in front is skipped; the group's move applies.
      {"color.sample", R"({"at": [450, 650]})", R"({"color":"#00ff00","from":78,"swatch":"R=0 G=255 B=0"})"},
      {"color.sample", R"({"at": [550, 650]})", none},  // SVG is never sampled
      {"color.sample", R"({"at": [25, 740]})", R"({"color":"#00ff00","from":80,"swatch":"R=0 G=255 B=0"})"},
      {"color.sample", R"({"at": [75, 740]})", none},  // in the frame, beside the picture
      {"color.sample", R"({"at": [10, 610], "spread": 5})", none},
      {"color.sample", R"({"at": [10, 610], "spread": {"kind": "parent", "index": 0}})", none},
      {"color.sample", R"({"at": [10, 610], "spread": {"kind": "side", "index": 0}})",
       "invalid parameters for `color.sample`: `spread.kind` must be `doc` or `parent`"},
      {"color.sample", "{}", "invalid parameters for `color.sample`: missing at"},
      {"color.sample", R"({"at": [10]})", "invalid parameters for `color.sample`: missing at"},
      {"color.sample", R"({"at": [10, 610], "target": "stroke"})",
       R"({"color":"#ff0000","from":70,"swatch":"R=255 G=0 B=0"})"},
  };
  colour_rows(*s, rows);
  const Item& filled = *d.document->item(ItemId{41});
  EXPECT_EQ(filled.fill.swatch, "R=0 G=255 B=0");
  EXPECT_EQ(filled.stroke.swatch, "R=255 G=0 B=0");
  // One unnamed colour per sampled colour, however often it was sampled.
  EXPECT_EQ(std::count_if(d.document->swatches.begin(), d.document->swatches.end(),
                          [](const Swatch& sw) { return sw.name.starts_with("R=255 G=0 B=0"); }),
            1);
  // With explicit ids the sampled frame itself can take the colour; undo takes it back.
  const DocPtr before = d.document;
  EXPECT_EQ(colour_run(*s, "color.sample", js(R"({"at": [120, 610], "ids": [10]})")),
            R"({"color":"#ffff00","from":71,"swatch":"R=255 G=255 B=0"})");
  EXPECT_EQ(d.document->item(ItemId{10})->fill.swatch, "R=255 G=255 B=0");
  test::text_undo_step(d, false);
  EXPECT_EQ(d.document, before);
}

TEST(ColorSample, TextCaretAndAvailability) {
  auto s = colour_session();
  add_images(*s);
  DocState& d = *s->active_doc();
  EXPECT_EQ(colour_run(*s, "color.sample", js(R"({"at": [10, 610]})")),
            "command `color.sample` is not available right now: nothing selected");
  // A range of text takes the colour.
  d.selection.text = TextSel{StoryId{1}, 0, 5, ItemId{10}, std::nullopt};
  EXPECT_EQ(colour_run(*s, "color.sample", js(R"({"at": [120, 610]})")),
            R"({"color":"#ffff00","from":71,"swatch":"R=255 G=255 B=0"})");
  const Story& story = *d.document->story(StoryId{1});
  EXPECT_EQ((*story.runs().begin()).format->over->fill.value_or("-"), "R=255 G=255 B=0");
  // At an insertion point the colour waits in the typing format.
  d.selection.text = TextSel{StoryId{1}, 5, 5, ItemId{10}, std::nullopt};
  EXPECT_EQ(colour_run(*s, "color.sample", js(R"({"at": [10, 690]})")),
            R"({"color":"#0000ff","from":70,"swatch":"R=0 G=0 B=255"})");
  ASSERT_TRUE(s->typing_format);
  EXPECT_EQ(s->typing_format->attrs->fill, "R=0 G=0 B=255");
  EXPECT_TRUE(d.document->check());
}

}  // namespace
}  // namespace qv
