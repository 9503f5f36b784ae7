// Pixels of placed PDF pages: picture sizes by the scale rule, pages of LibreOffice, ps2pdf and pdfTeX
// (and qpdf's turned, restructured and encrypted copies) against pdftoppm and mutool draw at the same
// size, damaged and hostile files, two threads at once, the PNG of a page, and placed PDFs drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "doc/document.hpp"
#include "render/image_cache.hpp"
#include "render/pdf_pages.hpp"
#include "render/tests/draw_util.hpp"
#include "render/tests/pdf_util.hpp"
#include "test/source_dir.hpp"

namespace qv::pdf_pixels_test {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::layers_dir;

// A page of the given size with a red rectangle [x0 y0 x1 y1] (PDF units) painted on it.
std::string red_page(const std::string& page_keys, const std::string& rect) {
  return test::make_pdf({page_keys + " @content1 0 0 rg " + rect + " re f"});
}

struct Pixel {
  std::uint8_t r, g, b, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

Pixel at(const Rendered& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &img.pixels[(std::size_t{y} * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(PdfPixels, PictureSizesFollowTheScaleRule) {
  struct Case {
    const char* name;
    std::string page;
    std::uint32_t longest;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      // 3000 ÷ 792 pixels per point: 3000 tall, 612 × 3000 ÷ 792 = 2318.2 rounded up.
      {"US Letter", "/MediaBox [0 0 612 792]", 3000, 2319, 3000},
      {"50 pt stops at 8 px/pt", "/MediaBox [0 0 50 50]", 3000, 400, 400},
      {"crop outside media is A4", "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]", 3000, 2122, 3000},
      {"quarter turn exchanges sides", "/MediaBox [0 0 600 800] /Rotate 90", 3000, 3000, 2250},
      {"odd turn ignored", "/MediaBox [0 0 600 800] /Rotate 45", 3000, 2250, 3000},
      {"user unit", "/MediaBox [0 0 100 50] /UserUnit 4", 800, 800, 400},
      {"tiny longest side", "/MediaBox [0 0 612 792]", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = bytes_of(test::make_pdf({c.page}));
    const std::optional<Rendered> img = render_pdf_page(bytes, 0, c.longest);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, c.width);
    EXPECT_EQ(img->height, c.height);
    EXPECT_EQ(img->pixels.size(), std::size_t{c.width} * c.height * 4);
  }
  const std::vector<std::uint8_t> letter = bytes_of(test::make_pdf({"/MediaBox [0 0 612 792]"}));
  EXPECT_EQ(image_size(letter), (ImagePixels{612, 792}));
  EXPECT_FALSE(render_pdf_page(letter, 1, 3000));
  // Placed files decode at 3000 pixels, the page chosen by the asset.
  const std::optional<Rendered> decoded = decode_pixmap_page(letter, 0);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->height, 3000u);
  EXPECT_FALSE(decode_pixmap_page(letter, 1));
}

TEST(PdfPixels, PaintLandsWhereThePageSaysAndTheRestIsTransparent) {
  // A 100 × 50 page, red over its left half, drawn at 2 px/pt (longest side 200): y points up in
  // PDF, so the picture's top rows are the page's top.
  const std::vector<std::uint8_t> bytes = bytes_of(red_page("/MediaBox [0 0 100 50]", "0 25 50 25"));
  const std::optional<Rendered> img = render_pdf_page(bytes, 0, 200);
  ASSERT_TRUE(img);
  ASSERT_EQ(img->width, 200u);
  ASSERT_EQ(img->height, 100u);
  EXPECT_EQ(at(*img, 50, 25), (Pixel{255, 0, 0, 255}));   // top left: red
  EXPECT_EQ(at(*img, 50, 75), (Pixel{0, 0, 0, 0}));       // bottom left: unpainted
  EXPECT_EQ(at(*img, 150, 25), (Pixel{0, 0, 0, 0}));      // top right: unpainted
  // The crop box moves the picture's origin; a quarter turn clockwise puts the page's top at the
  // right.
  const std::optional<Rendered> cropped =
      render_pdf_page(bytes_of(red_page("/MediaBox [0 0 100 50] /CropBox [25 0 100 50]", "0 25 50 25")), 0, 150);
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->width, 150u);
  EXPECT_EQ(at(*cropped, 25, 25), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(*cropped, 75, 25), (Pixel{0, 0, 0, 0}));
  const std::optional<Rendered> turned =
      render_pdf_page(bytes_of(red_page("/MediaBox [0 0 100 50] /Rotate 90", "0 25 50 25")), 0, 200);
  ASSERT_TRUE(turned);
  ASSERT_EQ(turned->width, 100u);
  ASSERT_EQ(turned->height, 200u);
  EXPECT_EQ(at(*turned, 75, 50), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(*turned, 25, 50), (Pixel{0, 0, 0, 0}));
}

// The picture laid over white, as a PNG file, for the tools that paint white paper.
void write_over_white(const Rendered& img, const fs::path& file) {
  Rendered flat = img;
  for (std::size_t i = 0; i + 4 <= flat.pixels.size(); i += 4) {
    const int a = flat.pixels[i + 3];
    for (int c = 0; c < 3; ++c) flat.pixels[i + c] = static_cast<std::uint8_t>(flat.pixels[i + c] + 255 - a);
    flat.pixels[i + 3] = 255;
  }
  test::write_file(file, flat.to_png());
}

// compare -metric AE -fuzz 2%: the number of pixels that differ by more than 2 %.
double differing(const fs::path& a, const fs::path& b) {
  const std::string out =
      test::run("compare -metric AE -fuzz 2% '" + a.string() + "' '" + b.string() + "' null: 2>&1; true");
  try {
    return std::stod(out);
  } catch (const std::logic_error&) {  // no number, or one out of range
    ADD_FAILURE() << "compare said: " << out;
    return 1e18;
  }
}

TEST(PdfPixels, PagesOfOtherProgramsMatchPdftoppmAndMutool) {
  const char* files[] = {"writer_a4.pdf",       "writer_a4_turned.pdf",    "writer_a4_locked.pdf",
                         "ps_page.pdf",         "latex_layers.pdf",        "latex_layers_turned.pdf",
                         "latex_layers_objstm.pdf", "latex_layers_aes256.pdf"};
  const fs::path dir = test::temp_dir();
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const fs::path file = layers_dir() / name;
    const std::vector<std::uint8_t> bytes = test::read_file(file);
    const std::optional<Rendered> img = render_pdf_page(bytes, 0, 800);
    ASSERT_TRUE(img);
    EXPECT_EQ(std::max(img->width, img->height), 800u);
    const std::string w = std::to_string(img->width), h = std::to_string(img->height);
    const fs::path ours = dir / "ours.png", poppler = dir / "poppler", cairo = dir / "cairo", mupdf = dir / "mupdf.png";
    write_over_white(*img, ours);
    // pdftoppm (not pdftocairo) sizes a page before turning it: a turned page gets its sides the other
    // way round.
    const bool turned = std::string(name).find("turned") != std::string::npos;
    test::run("pdftoppm -singlefile -scale-to-x " + (turned ? h : w) + " -scale-to-y " + (turned ? w : h) + " '" +
              file.string() + "' '" + poppler.string() + "'");
    test::run("pdftocairo -png -singlefile -scale-to-x " + w + " -scale-to-y " + h + " '" + file.string() + "' '" +
              cairo.string() + "'");
    test::run("mutool draw -q -f -w " + w + " -h " + h + " -o '" + mupdf.string() + "' '" + file.string() + "' 1");
    const double total = double(img->width) * img->height;
    // pdftocairo draws with poppler's cairo back end, as the program does: the same pixels but for
    // its own glyph smoothing settings (well under 1 %). Poppler's Splash back end (pdftoppm) and MuPDF smooth glyph edges each their own way:
    // up to 3 % of the pixels of a page of text, all on glyph edges (as pdftocairo and pdftoppm differ
    // from each other); a misplaced, turned or missing element costs far more.
    EXPECT_LT(differing(ours, dir / "cairo.png"), 0.01 * total);
    EXPECT_LT(differing(ours, dir / "poppler.ppm"), 0.04 * total);
    EXPECT_LT(differing(ours, mupdf), 0.04 * total);
  }
}

TEST(PdfPixels, DamagedAndHostileFilesGiveNothingOrAPicture) {
  const std::vector<std::uint8_t> good = test::read_file(layers_dir() / "ps_page.pdf");
  ASSERT_TRUE(render_pdf_page(good, 0, 64));
  // Cut at many lengths: nothing, or a picture of the page's size.
  for (std::size_t len = 0; len < good.size(); len += 61) {
    const std::optional<Rendered> img = render_pdf_page(std::span(good.data(), len), 0, 64);
    if (img) {
      EXPECT_EQ(img->width, 64u) << len;
      EXPECT_EQ(img->height, 48u) << len;
    }
  }
  std::string broken = test::make_pdf({"/MediaBox [0 0 200 100]"});
  broken.replace(broken.find("0000000009 00000 n"), 10, "0000099999");
  const std::optional<Rendered> rebuilt = render_pdf_page(bytes_of(broken), 0, 200);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->width, 200u);
  const std::string pages[] = {
      "/MediaBox [0 0 100 100] /Rotate 45",
      "/MediaBox [0 0 100 100] /UserUnit 1e30",
      "/MediaBox [0 0 100 100] /UserUnit 1" + std::string(40, '0') + ".0",
      "/MediaBox [0 0 nan 100]",
      "/MediaBox [0 0 100 100] /CropBox [nan nan inf 1]",
      "/MediaBox [0 0 1" + std::string(300, '0') + ".0 5]",
      "/MediaBox [0 0 100 100] @contentq 1e30 0 0 1e30 0 0 cm 0 0 1 1 re f Q 0 0 0 0 0 0 cm BT /F1 1 Tf (x) Tj ET",
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    const std::optional<Rendered> img = render_pdf_page(bytes_of(test::make_pdf({page})), 0, 64);
    if (img) {
      EXPECT_LE(std::max(img->width, img->height), 64u);
      EXPECT_EQ(img->pixels.size(), std::size_t{img->width} * img->height * 4);
    }
  }
  // Locked by a user password, and no PDF.
  EXPECT_FALSE(render_pdf_page(test::read_file(fs::path(QV_SOURCE_DIR) / "libs/render/tests/data/pdf/gs_locked.pdf"),
                               0, 64));
  EXPECT_FALSE(render_pdf_page(bytes_of("%PDF-1.4\n"), 0, 64));
  EXPECT_FALSE(render_pdf_page({}, 0, 64));
}

TEST(PdfPixels, TwoThreadsRenderDifferentFilesAtOnce) {
  const std::vector<std::uint8_t> a = test::read_file(layers_dir() / "writer_a4.pdf");
  const std::vector<std::uint8_t> b = test::read_file(layers_dir() / "latex_layers_aes256.pdf");
  const std::optional<Rendered> want_a = render_pdf_page(a, 0, 300), want_b = render_pdf_page(b, 0, 300);
  ASSERT_TRUE(want_a && want_b);
  std::vector<std::optional<Rendered>> got_a(4), got_b(4);
  std::thread ta([&] {
    for (auto& g : got_a) g = render_pdf_page(a, 0, 300);
  });
  std::thread tb([&] {
    for (auto& g : got_b) g = render_pdf_page(b, 0, 300);
  });
  ta.join();
  tb.join();
  for (std::size_t i = 0; i < got_a.size(); ++i) {
    EXPECT_EQ(got_a[i], want_a) << i;
    EXPECT_EQ(got_b[i], want_b) << i;
  }
}

TEST(PdfPixels, PagePngIsThePictureWithStraightAlpha) {
  const std::vector<std::uint8_t> bytes = test::read_file(layers_dir() / "ps_page.pdf");
  const std::optional<Rendered> img = render_pdf_page(bytes, 0, 400);
  const std::optional<std::vector<std::uint8_t>> png = pdf_page_png(bytes, 0, 400, {});
  ASSERT_TRUE(img && png);
  const fs::path file = test::temp_dir() / "page.png";
  test::write_file(file, *png);
  EXPECT_NE(test::run("pngcheck '" + file.string() + "'").find("OK"), std::string::npos);
  // Decoded again the PNG gives the same picture (opaque and transparent pixels exactly).
  const std::optional<Rendered> back = decode_pixmap_page(*png, 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, img->width);
  EXPECT_EQ(back->height, img->height);
  std::size_t off = 0;
  for (std::size_t i = 0; i + 4 <= img->pixels.size(); i += 4) {
    const int alpha = img->pixels[i + 3];
    for (int c = 0; c < 4; ++c) {
      const int d = std::abs(int(back->pixels[i + c]) - int(img->pixels[i + c]));
      off += (alpha == 0 || alpha == 255) ? d != 0 : d > 1;
    }
  }
  EXPECT_EQ(off, 0u);
  EXPECT_FALSE(pdf_page_png(bytes, 1, 400, {}));
  EXPECT_FALSE(pdf_page_png(bytes_of("junk"), 0, 400, {"Art"}));
}

// A document with one frame showing the file as a 100 × 80 point graphic at the page's origin.
Document placed_doc(const std::vector<std::uint8_t>& bytes, std::vector<std::string> hidden = {}) {
  Document doc = test::scene_doc(100, 80);
  Asset asset;
  asset.id = AssetId{50};
  asset.mime = "application/pdf";
  asset.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes);
  const AssetId id = asset.id;
  doc.assets.insert_or_assign(id, share(std::move(asset)));
  Item frame = test::rect_item(2, Rect{0, 0, 100, 80});
  Graphic g;
  g.asset = id;
  g.size = {100, 80};
  frame.content = g;
  frame.pdf_hidden_layers = std::move(hidden);
  test::add_items(doc, {frame});
  return doc;
}

TEST(PdfPixels, PlacedPagesAreDrawnFromTheCache) {
  // The page's left half red, placed 100 × 80 and drawn at 1 px/pt.
  const std::vector<std::uint8_t> bytes = bytes_of(red_page("/MediaBox [0 0 100 80]", "0 0 50 80"));
  const Document doc = placed_doc(bytes);
  test::Scene scene;
  const std::uint64_t before = images::cache_stats().decodes;
  const Rendered img = scene.draw(doc, 100, 80, 1);
  EXPECT_EQ(test::pixel(img, 25, 40), (test::Px{255, 0, 0, 255}));
  EXPECT_EQ(test::pixel(img, 75, 40), test::kWhite);
  (void)scene.draw(doc, 100, 80, 1);
  EXPECT_EQ(images::cache_stats().decodes, before + 1);  // redrawn from the cache
  RenderOptions fast;
  fast.display_quality = DisplayQuality::Fast;
  EXPECT_EQ(test::pixel(scene.draw(doc, 100, 80, 1, fast), 25, 40), (test::Px{178, 178, 178, 255}));
}

}  // namespace
}  // namespace qv::pdf_pixels_test
