// Pixels of placed pictures: decoding and premultiplying, halving, the choice of level for a zoom,
// the budget and the remembered failures of the process-wide cache, and draw_graphic on real PNG and
// JPEG files, Photoshop composites, EPS previews, media placeholders and the kinds still drawn as grey
// boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "doc/document.hpp"
#include "render/image_cache.hpp"
#include "render/tests/draw_util.hpp"
#include "render/thread_state.hpp"

namespace qv {
namespace {

using test::Px;

Rendered solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  Rendered r;
  r.width = w;
  r.height = h;
  r.pixels.resize(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < r.pixels.size(); i += 4) std::copy(rgba.begin(), rgba.end(), r.pixels.begin() + i);
  return r;
}

images::ByteBuffer buffer_of(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

images::ByteBuffer png_of(std::uint32_t w, std::uint32_t h) { return buffer_of(solid(w, h, {10, 20, 30, 255}).to_png()); }

TEST(ImageCache, DecodingPremultipliesAndRefusesWhatItDoesNotDraw) {
  // Straight (200, 100, 50) at alpha 128 is written so by the PNG encoder from its premultiplied
  // form; decoding gives the premultiplied values back, rounded to nearest.
  Rendered straight;
  straight.width = 1;
  straight.height = 1;
  straight.pixels = {100, 50, 25, 128};
  const std::optional<Rendered> back = decode_pixmap_page(straight.to_png(), 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, (std::vector<std::uint8_t>{100, 50, 25, 128}));

  // An SVG drawing is drawn with its longer side at 3000 pixels, whatever the page.
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                          R"(<rect width="20" height="10" fill="#0000ff" fill-opacity="0.5"/></svg>)";
  const std::optional<Rendered> drawing = decode_pixmap_page(std::vector<std::uint8_t>(svg.begin(), svg.end()), 5);
  ASSERT_TRUE(drawing);
  EXPECT_EQ(drawing->width, 3000u);
  EXPECT_EQ(drawing->height, 1500u);
  EXPECT_EQ(std::vector<std::uint8_t>(drawing->pixels.begin(), drawing->pixels.begin() + 4),
            (std::vector<std::uint8_t>{0, 0, 128, 128}));
  const std::string pdf = "%PDF-1.4\n";
  for (const std::string& s : {std::string("<svg"), pdf, std::string("8BPS") + std::string(40, '\0'), std::string("junk")}) {
    EXPECT_FALSE(decode_pixmap_page(std::vector<std::uint8_t>(s.begin(), s.end()), 5)) << s;
  }
  // An EPS shows its preview: here the placeholder of a 10 × 10 point box, 20 × 20 pixels.
  const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n";
  const std::optional<Rendered> preview = decode_pixmap_page(std::vector<std::uint8_t>(eps.begin(), eps.end()), 0);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 20u);
  // A side above 65,535 pixels is no pixmap.
  EXPECT_FALSE(decode_pixmap_page(solid(70'000, 10, {0, 0, 0, 255}).to_png(), 0));
}

TEST(ImageCache, JpegAndTiffFromImageMagickDecode) {
  const auto dir = test::temp_dir();
  for (const char* name : {"b.jpg", "b.tif", "b_cmyk.tif"}) {
    SCOPED_TRACE(name);
    const auto file = dir / name;
    const std::string colourspace = std::string(name).find("cmyk") != std::string::npos ? "-colorspace CMYK " : "";
    test::run("convert -size 40x30 xc:'rgb(0,0,255)' " + colourspace + "'" + file.string() + "'");
    const std::optional<Rendered> px = decode_pixmap_page(test::read_file(file), 0);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->width, 40u);
    EXPECT_EQ(px->height, 30u);
    EXPECT_LT(px->pixels[0], 20);
    EXPECT_GT(px->pixels[2], 230);
    EXPECT_EQ(px->pixels[3], 255);
  }
}

TEST(ImageCache, HalvingAveragesDownAndDropsTheOddEdge) {
  Rendered src;
  src.width = 5;
  src.height = 3;
  for (std::uint8_t i = 0; i < 15; ++i) src.pixels.insert(src.pixels.end(), {i, std::uint8_t(i * 2), 255, 255});
  const Rendered half = images::halve(src);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 1u);
  // (0 + 1 + 5 + 6) / 4 = 3, (2 + 3 + 7 + 8) / 4 = 5; doubled: 24 / 4 = 6, 40 / 4 = 10.
  EXPECT_EQ(half.pixels, (std::vector<std::uint8_t>{3, 6, 255, 255, 5, 10, 255, 255}));
  const Rendered one = images::halve(solid(1, 1, {7, 7, 7, 7}));
  EXPECT_EQ(one, solid(1, 1, {7, 7, 7, 7}));
  const Rendered column = images::halve(solid(1, 4, {9, 9, 9, 9}));
  EXPECT_EQ(column, solid(1, 2, {9, 9, 9, 9}));
}

TEST(ImageCache, TheLevelFollowsTheDeviceScale) {
  const images::ByteBuffer big = png_of(2000, 1000);
  // 20 pixels per point: at device scale 2 levels down to 250 × 125; at 9 the full picture.
  const images::Pixmap at2 = images::mip(big, 0, 100, 2);
  ASSERT_TRUE(at2);
  EXPECT_EQ(at2->width, 250u);
  EXPECT_EQ(at2->height, 125u);
  const images::Pixmap at9 = images::mip(big, 0, 100, 9);
  ASSERT_TRUE(at9);
  EXPECT_EQ(at9->width, 2000u);
  // The levels were stored: the same request finds the same pixmap.
  EXPECT_EQ(images::mip(big, 0, 100, 2), at2);
  EXPECT_EQ(images::lookup(big.get(), 0, 1)->width, 1000u);

  // Halving stops at 64 pixels on either side.
  const images::Pixmap flat = images::mip(png_of(100, 64), 0, 1, 0.01);
  EXPECT_EQ(flat->width, 100u);
  const images::Pixmap small = images::mip(png_of(65, 65), 0, 1, 0.01);
  EXPECT_EQ(small->width, 32u);
}

TEST(ImageCache, KeysAreBufferPageAndLevel) {
  const images::ByteBuffer a = png_of(8, 8);
  const images::ByteBuffer twin = buffer_of(*a);
  const std::uint64_t before = images::cache_stats().decodes;
  const images::Pixmap p0 = images::decoded(a, 0);
  const images::Pixmap p3 = images::decoded(a, 3);
  const images::Pixmap t0 = images::decoded(twin, 0);
  ASSERT_TRUE(p0 && p3 && t0);
  EXPECT_NE(p0, p3);
  EXPECT_NE(p0, t0);
  EXPECT_EQ(images::cache_stats().decodes, before + 3);
  EXPECT_EQ(images::decoded(a, 0), p0);
  EXPECT_EQ(images::cache_stats().decodes, before + 3);

  // A damaged file is decoded once; later asks answer at once.
  const images::ByteBuffer bad = buffer_of({0x89, 'P', 'N', 'G', 1, 2, 3});
  EXPECT_FALSE(images::decoded(bad, 0));
  EXPECT_FALSE(images::mip(bad, 0, 10, 1));
  EXPECT_EQ(images::cache_stats().decodes, before + 4);
}

TEST(ImageCache, FailedDecodesKeepNoBytes) {
  // Damaged PDFs and PNGs fail once each while their buffers live; the records hold no bytes, so a
  // buffer the document lets go of is freed, and a buffer made afterwards is decoded afresh.
  const std::uint64_t live = images::cache_stats().failed;
  std::vector<std::weak_ptr<const std::vector<std::uint8_t>>> watched;
  {
    std::vector<images::ByteBuffer> files;
    for (int i = 0; i < 200; ++i) {
      std::string bytes = i % 2 ? "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n" : "\x89PNG\r\n\x1a\nbroken";
      bytes += std::to_string(i);
      files.push_back(buffer_of({bytes.begin(), bytes.end()}));
      watched.push_back(files.back());
    }
    const std::uint64_t before = images::cache_stats().decodes;
    for (int round = 0; round < 2; ++round) {
      for (const images::ByteBuffer& f : files) EXPECT_FALSE(images::decoded(f, 0));
    }
    EXPECT_EQ(images::cache_stats().decodes, before + 200);
    EXPECT_EQ(images::cache_stats().failed, live + 200);
  }
  for (const auto& w : watched) EXPECT_TRUE(w.expired());
  EXPECT_EQ(images::cache_stats().failed, live);
  const std::uint64_t before = images::cache_stats().decodes;
  const images::ByteBuffer fresh = buffer_of({0x89, 'P', 'N', 'G', 9});
  EXPECT_FALSE(images::decoded(fresh, 0));
  EXPECT_EQ(images::cache_stats().decodes, before + 1);
}

TEST(ImageCache, AnEntryOverTheBudgetStaysAndEvictsTheRest) {
  const images::ByteBuffer a = png_of(4, 4), b = png_of(4, 4), huge = png_of(1, 1);
  images::store(a, 0, 0, std::make_shared<const Rendered>(solid(4, 4, {})));
  images::store(b, 0, 0, std::make_shared<const Rendered>(solid(4, 4, {})));
  // The cost counts from the sides, so a 900 MiB pixmap needs no pixels here.
  Rendered claim;
  claim.width = 15'360;
  claim.height = 15'360;
  images::store(huge, 0, 0, std::make_shared<const Rendered>(claim));
  const images::CacheStats s = images::cache_stats();
  EXPECT_EQ(s.entries, 1u);
  EXPECT_EQ(s.total, 15'360ull * 15'360 * 4);
  EXPECT_TRUE(images::lookup(huge.get(), 0, 0));
  EXPECT_FALSE(images::lookup(a.get(), 0, 0));
  // The next store brings the total under the budget again.
  images::store(a, 0, 0, std::make_shared<const Rendered>(solid(4, 4, {})));
  EXPECT_EQ(images::cache_stats().entries, 1u);
  EXPECT_TRUE(images::lookup(a.get(), 0, 0));
}

Document picture_doc(const std::string& mime, std::vector<std::uint8_t> bytes) {
  Document doc = test::scene_doc(100, 100);
  Asset asset;
  asset.id = AssetId{1};
  asset.mime = mime;
  if (!bytes.empty()) asset.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  doc.assets.insert_or_assign(asset.id, share(std::move(asset)));
  Item frame = test::rect_item(5, {10, 10, 90, 90});
  Graphic g;
  g.asset = AssetId{1};
  g.size = {40, 20};
  g.xf = Affine{2, 0, 0, 4, 10, 10};  // the 40 × 20 picture fills the frame
  frame.content = g;
  test::add_items(doc, {frame});
  return doc;
}

TEST(ImageCache, DrawGraphicShowsRasterPixelsPhotoshopEpsMediaAndGreyBoxes) {
  // A picture whose left half is red and right half blue, drawn at 1 pixel per point.
  Rendered halves = solid(40, 20, {0, 0, 255, 255});
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      const std::size_t i = (std::size_t{y} * 40 + x) * 4;
      halves.pixels[i] = 255;
      halves.pixels[i + 2] = 0;
    }
  }
  {
    test::Scene scene;
    const Rendered img = scene.draw(picture_doc("image/png", halves.to_png()));
    EXPECT_EQ(test::pixel(img, 20, 50), (Px{255, 0, 0, 255}));
    EXPECT_EQ(test::pixel(img, 80, 50), (Px{0, 0, 255, 255}));
    EXPECT_EQ(test::pixel(img, 5, 5), test::kWhite);
    // Fast display draws the grey box instead.
    RenderOptions fast;
    fast.display_quality = DisplayQuality::Fast;
    EXPECT_EQ(test::pixel(scene.draw(picture_doc("image/png", halves.to_png()), 100, 100, 1, fast), 20, 50),
              (Px{178, 178, 178, 255}));
  }
  {
    // A separation plate shows the picture's ink as grey: the red half has no cyan, the blue half
    // a lot.
    test::Scene scene;
    RenderOptions cyan;
    cyan.plate = 0;
    const Rendered img = scene.draw(picture_doc("image/png", halves.to_png()), 100, 100, 1, cyan);
    EXPECT_GT(test::pixel(img, 20, 50).r, test::pixel(img, 80, 50).r);
    EXPECT_EQ(test::pixel(img, 20, 50).r, test::pixel(img, 20, 50).g);
  }
  struct Case {
    const char* name;
    std::string mime;
    std::string bytes;
    std::optional<Px> centre;
  };
  const Case cases[] = {
      {"video", "video/mp4", "....", Px{48, 48, 52, 255}},
      {"sound in fast display", "audio/mpeg", "", Px{48, 48, 52, 255}},
      {"five-byte 'video' is no media", "video", "not a picture", test::kWhite},
      {"damaged pdf", "application/pdf", "%PDF-1.4\n", test::kWhite},
      {"svg", "image/svg+xml",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#0f0"/></svg>)",
       Px{0, 255, 0, 255}},
      {"svg in fast display", "image/svg+xml",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#0f0"/></svg>)",
       Px{178, 178, 178, 255}},
      // One red RGB pixel, raw.
      {"psd", "image/vnd.adobe.photoshop",
       std::string("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\1\0\0\0\1\0\x08\0\3", 26) + std::string(14, '\0') + "\xff" +
           std::string(2, '\0'),
       Px{255, 0, 0, 255}},
      {"eps", "application/octet-stream",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n0 0 1 setrgbcolor 0 0 40 20 rectfill\n", Px{0, 0, 255, 255}},
      {"damaged png", "image/png", "\x89PNG\r\n\x1a\nbroken", test::kWhite},
      {"no bytes", "image/png", "", test::kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Scene scene;
    RenderOptions options;
    if (std::string(c.name).find("fast") != std::string::npos) options.display_quality = DisplayQuality::Fast;
    const Rendered img = scene.draw(picture_doc(c.mime, {c.bytes.begin(), c.bytes.end()}), 100, 100, 1, options);
    // The play triangle sits on the centre of the 40 × 20 picture; look beside it.
    EXPECT_EQ(test::pixel(img, 15, 15), *c.centre);
  }
  // A frame whose asset is gone draws nothing.
  Document gone = picture_doc("image/png", halves.to_png());
  gone.assets.clear();
  test::Scene scene;
  EXPECT_EQ(test::pixel(scene.draw(gone), 50, 50), test::kWhite);
}

TEST(ImageCache, RenderPageDrawsAPlacedSvgDrawing) {
  // Red on the left half, blue on the right, with an edge of text: drawn as its pixels, stretched over
  // the 80 × 80 pt frame as the graphic's transform asks.
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">)"
                          R"(<rect width="20" height="20" fill="red"/><rect x="20" width="20" height="20" fill="blue"/>)"
                          R"(<text x="1" y="19" font-size="3" fill="white">SVG</text></svg>)";
  const Document doc = picture_doc("image/svg+xml", {svg.begin(), svg.end()});
  Renderer r;
  r.threads = 0;
  const std::optional<Rendered> page = r.render_page(doc, 0, false, 1, RenderOptions{});
  ASSERT_TRUE(page);
  EXPECT_EQ(test::pixel(*page, 30, 30), (Px{255, 0, 0, 255}));
  EXPECT_EQ(test::pixel(*page, 70, 30), (Px{0, 0, 255, 255}));
  EXPECT_EQ(test::pixel(*page, 95, 50), test::kWhite);  // outside the frame
}

TEST(ImageCache, TypicalDisplayStopsAtOnePixelPerPoint) {
  // 400 pixels on 40 points: 10 pixels per point, drawn at a device scale of √(2 × 4) ≈ 2.83 (the
  // graphic's own scale). High display keeps level 1 (200 pixels: 10 ÷ 4 < 2.83 × 1.2); typical
  // display caps the scale at 1 and goes down to level 2 (100 × 50, where halving stops at 64).
  Document doc = picture_doc("image/png", solid(400, 200, {0, 128, 0, 255}).to_png());
  for (const auto& [quality, width] : {std::pair{DisplayQuality::High, 200u}, std::pair{DisplayQuality::Typical, 100u}}) {
    test::Scene scene;
    RenderOptions o;
    o.display_quality = quality;
    (void)scene.draw(doc, 100, 100, 1, o);
    const auto calls = scene.calls();
    bool seen = false;
    for (const raster::RecordedCall& call : calls) {
      if (const auto* paint = std::get_if<raster::ImagePaint>(&call.paint)) {
        EXPECT_EQ(paint->image->width, width);
        seen = true;
      }
    }
    EXPECT_TRUE(seen);
  }
}

}  // namespace
}  // namespace qv
