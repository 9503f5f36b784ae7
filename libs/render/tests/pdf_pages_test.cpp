// The page measures of placed files: PDFs made by Ghostscript, pdfTeX and LibreOffice (some turned by
// qpdf) measured against pdfinfo -box, hand-made PDFs for inheritance, user units, rotation and the
// empty-area rule, damaged and hostile files, and raster and SVG sizes against ImageMagick and
// rsvg-convert.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "render/pdf_pages.hpp"
#include "render/tests/pdf_util.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Checks the page-measuring functions from two sides: independent tools are run on the same file
// and their printed numbers parsed, and small documents built in memory pin exact answers.
// Whole-file results must agree with page-by-page ones, and the size reported for a placed file
// must follow from its first page. Sizes are in points after turning, while boxes are measured
// from the top left corner of the visible area, with y downwards and before turning. The tests
// share no state beyond the sample files, but those that compare with tools need them installed.
fs::path pdf_dir() { return fs::path(QV_SOURCE_DIR) / "libs/render/tests/data/pdf"; }

using test::bytes_of;
using test::make_pdf;

// What the tool printed for one page; whatever it did not print stays zero or absent from the map.
struct InfoPage {
  double width = 0, height = 0;
  int rot = 0;
  std::map<std::string, std::array<double, 4>> boxes;  // "MediaBox" ... in PDF units
};

// pdfinfo -box -f 1 -l N: the page count and, per page, size, rotation and the five boxes.
std::pair<std::uint64_t, std::vector<InfoPage>> pdfinfo(const fs::path& file) {
  // The quotes let the path hold spaces, but not a single quote. Pages after the 1000th are not
  // listed, so a longer sample would leave entries without boxes.
  const std::string out = test::run("pdfinfo -box -f 1 -l 1000 '" + file.string() + "'");
  std::istringstream in(out);
  std::string line;
  std::uint64_t count = 0;
  std::vector<InfoPage> pages;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string head;
    w >> head;
    if (head == "Pages:") {
      w >> count;
      // The page lines index into this vector, so the count has to come before them; page lines
      // met earlier would be skipped as out of range.
      pages.resize(count);
      continue;
    }
    if (head != "Page") continue;
    std::size_t n = 0;
    std::string what;
    w >> n >> what;
    // Page numbers start at 1. A line such as "Page size:" has no number, so the extraction fails,
    // leaves n at 0 and the line is dropped.
    if (n == 0 || n > pages.size()) continue;
    InfoPage& p = pages[n - 1];
    if (what == "size:") {
      std::string x;
      // The size is printed as "612 x 792", so x only swallows the letter between the two numbers.
      w >> p.width >> x >> p.height;
    } else if (what == "rot:") {
      w >> p.rot;
    } else if (what.size() > 4 && what.ends_with("Box:")) {
      std::array<double, 4> b{};
      w >> b[0] >> b[1] >> b[2] >> b[3];
      // The key loses its colon: "MediaBox:" is stored as "MediaBox". The four numbers are left,
      // bottom, right and top.
      p.boxes[what.substr(0, what.size() - 1)] = b;
    }
  }
  return {count, pages};
}

TEST(PdfPages, AgreeWithPdfinfoOnFilesOfOtherPrograms) {
  const char* files[] = {"gs_boxes.pdf",       "gs_boxes_turned.pdf", "latex_pages.pdf",
                         "latex_pages_turned.pdf", "writer_a5.pdf",   "writer_a5_turned.pdf"};
  // The box name the measuring function takes, paired with the key under which the parser stored
  // the same box.
  const std::pair<const char*, const char*> names[] = {
      {"media", "MediaBox"}, {"crop", "CropBox"}, {"trim", "TrimBox"}, {"bleed", "BleedBox"}, {"art", "ArtBox"}};
  int turned = 0;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = test::read_file(pdf_dir() / name);
    ASSERT_FALSE(bytes.empty());
    const auto [count, pages] = pdfinfo(pdf_dir() / name);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(pdf_page_count(bytes), count);
    // Every page measured in one reading gives what each page measured alone gives.
    const auto sizes = pdf_page_sizes(bytes);
    ASSERT_TRUE(sizes);
    ASSERT_EQ(sizes->size(), count);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      const InfoPage& info = pages[i];
      const std::optional<PdfPageSize> size = pdf_page_size(bytes, i);
      ASSERT_TRUE(size);
      EXPECT_EQ((*sizes)[i], size);
      // Only quarter turns exchange the sides; a half turn counts as turned below but keeps width
      // and height.
      const bool quarter = info.rot == 90 || info.rot == 270;
      turned += info.rot != 0;
      // pdfinfo prints the crop area unturned, to three decimals.
      EXPECT_NEAR(size->width, quarter ? info.height : info.width, 0.001);
      EXPECT_NEAR(size->height, quarter ? info.width : info.height, 0.001);
      // at() throws when a box was not printed, so a missing box fails the test instead of being
      // compared as zeros.
      const std::array<double, 4> crop = info.boxes.at("CropBox");
      for (const auto& [box, key] : names) {
        const std::array<double, 4> b = info.boxes.at(key);
        const std::optional<PdfPageBox> got = pdf_page_box(bytes, i, box);
        ASSERT_TRUE(got) << box;
        // pdfinfo prints two decimals.
        EXPECT_NEAR(got->x, b[0] - crop[0], 0.006) << box;
        // PDF's y axis points up, so the distance down from the visible top is crop top minus box
        // top: with tops at 290 and 250 the box starts 40 below. Left edges are subtracted the
        // other way round.
        EXPECT_NEAR(got->y, crop[3] - b[3], 0.006) << box;
        // Width and height are not exchanged even on a quarter-turned page, unlike the page size
        // checked above.
        EXPECT_NEAR(got->width, b[2] - b[0], 0.006) << box;
        EXPECT_NEAR(got->height, b[3] - b[1], 0.006) << box;
      }
    }
    // Page indexes start at 0, so the page count is the first index past the end and must give no
    // value.
    EXPECT_FALSE(pdf_page_size(bytes, pages.size()));
    EXPECT_FALSE(pdf_page_box(bytes, pages.size(), "crop"));
    const std::optional<ImagePixels> px = image_size(bytes);
    ASSERT_TRUE(px);
    const std::optional<PdfPageSize> first = pdf_page_size(bytes, 0);
    EXPECT_EQ(px->width, static_cast<std::uint32_t>(std::round(first->width)));
    EXPECT_EQ(px->height, static_cast<std::uint32_t>(std::round(first->height)));
  }
  // Without this the sides could agree on every page while the turned branch was never taken.
  EXPECT_GE(turned, 4);  // the turned copies kept their turns
}

TEST(PdfPages, GhostscriptTrimBoxIsWhereThePdfmarkPutIt) {
  const std::vector<std::uint8_t> bytes = test::read_file(pdf_dir() / "gs_boxes.pdf");
  EXPECT_EQ(pdf_page_box(bytes, 0, "trim"), (PdfPageBox{56, 46, 500, 700}));
  // Box names are case-sensitive: "Trim" is not an error but gives the whole 612 × 792 page.
  EXPECT_EQ(pdf_page_box(bytes, 0, "Trim"), (PdfPageBox{0, 0, 612, 792}));
  // The second page's crop box is set: the media box lies up and to the left of the visible area.
  EXPECT_EQ(pdf_page_box(bytes, 1, "media"), (PdfPageBox{-20, -10, 400, 300}));
  // Of the 400 × 300 media box, 20 points are hidden at the left and 10 at the top; with 360 × 260
  // visible, 20 remain at the right and 30 at the bottom.
  EXPECT_EQ(pdf_page_size(bytes, 1), (PdfPageSize{360, 260}));
}

TEST(PdfPages, HandMadePagesFollowTheGeometryRules) {
  // The page string goes into the page's own dictionary, the node string into its parent, from
  // which keys can be inherited. An empty size means that the page must have none; an empty trim
  // means only that the box is not checked.
  struct Case {
    const char* name;
    std::string page;
    std::string node;
    std::optional<PdfPageSize> size;
    std::optional<PdfPageBox> trim;
  };
  // In "user unit" everything doubles: the trim top 40 lies 10 below the media top 50, giving y
  // 20, and the 80 × 30 box becomes 160 × 60. In "trim clipped to media" only [0 50 50 100] is
  // left, which touches the top, hence y 0. 540 degrees is one full turn plus a half. In "absurd
  // user unit" 1e300 times 1e300 exceeds a double, so there is no size.
  const Case cases[] = {
      {"letter", "/MediaBox [0 0 612 792]", "", PdfPageSize{612, 792}, PdfPageBox{0, 0, 612, 792}},
      {"trim inset 9", "/MediaBox [0 0 612 792] /TrimBox [9 9 603 783]", "", PdfPageSize{612, 792},
       PdfPageBox{9, 9, 594, 774}},
      {"reversed corners", "/MediaBox [612 792 0 0] /TrimBox [603 783 9 9]", "", PdfPageSize{612, 792},
       PdfPageBox{9, 9, 594, 774}},
      {"trim clipped to media", "/MediaBox [0 0 100 100] /TrimBox [-50 50 50 150]", "", PdfPageSize{100, 100},
       PdfPageBox{0, 0, 50, 50}},
      {"crop outside media is A4", "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]", "",
       PdfPageSize{595.2756, 841.8898}, std::nullopt},
      {"a sliver is A4", "/MediaBox [0 0 100 0.0002]", "", PdfPageSize{595.2756, 841.8898}, std::nullopt},
      {"below one point is one", "/MediaBox [0 0 0.5 200]", "", PdfPageSize{1, 200}, std::nullopt},
      {"quarter turn", "/MediaBox [0 0 600 800] /Rotate 90", "", PdfPageSize{800, 600},
       PdfPageBox{0, 0, 600, 800}},
      {"negative quarter", "/MediaBox [0 0 600 800] /Rotate -90", "", PdfPageSize{800, 600}, std::nullopt},
      {"half turn keeps sides", "/MediaBox [0 0 600 800] /Rotate 540", "", PdfPageSize{600, 800}, std::nullopt},
      {"odd angle ignored", "/MediaBox [0 0 600 800] /Rotate 45", "", PdfPageSize{600, 800}, std::nullopt},
      {"user unit", "/MediaBox [0 0 100 50] /UserUnit 2 /TrimBox [10 10 90 40]", "", PdfPageSize{200, 100},
       PdfPageBox{20, 20, 160, 60}},
      {"bad user unit is 1", "/MediaBox [0 0 100 50] /UserUnit -3", "", PdfPageSize{100, 50}, std::nullopt},
      {"inherited media and turn", "", "/MediaBox [0 0 300 400] /Rotate 270", PdfPageSize{400, 300},
       PdfPageBox{0, 0, 300, 400}},
      {"own media over inherited", "/MediaBox [0 0 10 20]", "/MediaBox [0 0 300 400]", PdfPageSize{10, 20},
       std::nullopt},
      {"inherited crop", "", "/MediaBox [0 0 300 400] /CropBox [10 10 290 390]", PdfPageSize{280, 380},
       PdfPageBox{0, 0, 280, 380}},
      {"missing media is letter", "", "", PdfPageSize{612, 792}, std::nullopt},
      {"absurd user unit", "/MediaBox [0 0 1" + std::string(300, '0') + ".0 5] /UserUnit 1" + std::string(300, '0') + ".0", "",
       std::nullopt, std::nullopt},
      {"huge but finite", "/MediaBox [0 0 1000000000000 5]", "", PdfPageSize{1e12, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = bytes_of(make_pdf({c.page}, c.node));
    // The page still counts when its size cannot be given.
    EXPECT_EQ(pdf_page_count(bytes), 1u);
    const std::optional<PdfPageSize> size = pdf_page_size(bytes, 0);
    // Stops here on a mismatch, since the lines below dereference both optionals on the strength
    // of one check.
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      // The tolerance is tight enough to fix the A4 fallback at four decimals: 210 mm is 595.27559
      // points, which would miss 595.2756 by far more than 1e-9.
      EXPECT_NEAR(size->width, c.size->width, 1e-9);
      EXPECT_NEAR(size->height, c.size->height, 1e-9);
    }
    if (c.trim) {
      EXPECT_EQ(pdf_page_box(bytes, 0, "trim"), c.trim);
    }
  }
}

TEST(PdfPages, ImageSizeRoundsHalvesAwayFromZero) {
  struct Case {
    std::string media;
    std::optional<ImagePixels> want;
  };
  // 0.2 gives 1 because a side below one point is raised to one before rounding. Nine billion does
  // not fit 32 bits and must stop at the largest value, not wrap around.
  const Case cases[] = {
      {"[0 0 100.5 200.49]", ImagePixels{101, 200}},
      {"[0 0 0.2 0.7]", ImagePixels{1, 1}},
      {"[0 0 9000000000 10]", ImagePixels{4294967295u, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    EXPECT_EQ(image_size(bytes_of(make_pdf({"/MediaBox " + c.media}))), c.want);
  }
  // A PDF only counts as one from its first four bytes; EPS and unknown bytes have no size here.
  EXPECT_FALSE(image_size(bytes_of(" " + make_pdf({"/MediaBox [0 0 10 10]"}))));
  EXPECT_FALSE(image_size(bytes_of("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n")));
}

TEST(PdfPages, DamagedAndHostileFilesGiveNothingOrTheirTrueAnswer) {
  const std::vector<std::uint8_t> good = test::read_file(pdf_dir() / "gs_boxes.pdf");
  ASSERT_EQ(pdf_page_count(good), 3u);
  // Cut at many lengths: a shorter file is either unreadable or still three pages of the same sizes.
  for (std::size_t len = 0; len < good.size(); len += 97) {
    const std::span<const std::uint8_t> cut(good.data(), len);
    // The cut starts at length 0, and a count other than three is accepted. Only a reading that
    // still finds three pages is held to the first page's true size.
    const std::optional<std::uint64_t> n = pdf_page_count(cut);
    if (n && *n == 3) {
      const std::optional<PdfPageSize> s = pdf_page_size(cut, 0);
      if (s) {
        EXPECT_EQ(*s, (PdfPageSize{612, 792})) << len;
      }
    }
    (void)pdf_page_box(cut, 1, "art");
  }
  // A broken cross-reference table is rebuilt.
  std::string broken = make_pdf({"/MediaBox [0 0 200 100]"});
  // The header "%PDF-1.7" and its newline take 9 bytes, so object 1 starts at offset 9 and this is
  // its table entry.
  const std::size_t at = broken.find("0000000009 00000 n");
  ASSERT_NE(at, std::string::npos);
  // The new offset has the same ten digits, so nothing after it moves; it points far past the end
  // of this short file.
  broken.replace(at, 10, "0000099999");
  EXPECT_EQ(pdf_page_size(bytes_of(broken), 0), (PdfPageSize{200, 100}));

  // A page tree that refers to itself, and one 20,000 levels deep: each node is read once.
  std::string loop = make_pdf({"/MediaBox [0 0 50 60]"});
  // Page 3 is now listed twice, with node 2 among its own children, yet one page must be counted.
  // The text also grows by 11 bytes, so the later offsets and startxref no longer fit and the
  // objects must be found without them.
  loop.replace(loop.find("/Kids [3 0 R ]"), 14, "/Kids [3 0 R 2 0 R 3 0 R]");
  EXPECT_EQ(pdf_page_count(bytes_of(loop)), 1u);
  std::string deep = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
  constexpr int kDepth = 20'000;
  // Objects 2 to 19,999 are a chain of nodes with one child each, ending in the only page. A
  // reader that recursed once per level could run out of stack.
  for (int i = 2; i < kDepth; ++i) {
    deep += std::to_string(i) + " 0 obj << /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] >> endobj\n";
  }
  // There is no cross-reference table or startxref here, so the objects have to be found by
  // scanning the text.
  deep += std::to_string(kDepth) + " 0 obj << /Type /Page /MediaBox [0 0 7 8] >> endobj\ntrailer << /Root 1 0 R >>\n";
  EXPECT_EQ(pdf_page_size(bytes_of(deep), 0), (PdfPageSize{7, 8}));

  // Locked by a user password, no PDF at all, and nothing.
  EXPECT_FALSE(pdf_page_count(test::read_file(pdf_dir() / "gs_locked.pdf")));
  // The objects and trailer are there, but without the "%PDF-" header the bytes must not be taken
  // for a PDF.
  EXPECT_FALSE(pdf_page_count(bytes_of("1 0 obj << /Type /Catalog >> endobj trailer << /Root 1 0 R >>")));
  EXPECT_FALSE(pdf_page_count({}));
  EXPECT_FALSE(pdf_page_sizes(test::read_file(pdf_dir() / "gs_locked.pdf")));
  EXPECT_FALSE(pdf_page_sizes(bytes_of("1 0 obj << /Type /Catalog >> endobj trailer << /Root 1 0 R >>")));
  // The reverse case: a header with no objects behind it has no first page.
  EXPECT_FALSE(pdf_page_size(bytes_of("%PDF-1.4\n"), 0));
}

TEST(PdfPages, RasterAndSvgSizesAgreeWithImageMagickAndRsvg) {
  const fs::path dir = test::temp_dir();
  const char* rasters[] = {"a.png", "a.jpg", "a.gif", "a.bmp", "a.tif", "a.webp"};
  for (const char* name : rasters) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name;
    test::run("convert -size 37x23 xc:orange '" + file.string() + "'");
    const std::vector<std::uint8_t> bytes = test::read_file(file);
    ASSERT_FALSE(bytes.empty());
    std::istringstream id(test::run("identify -format '%w %h' '" + file.string() + "'"));
    // If the tool prints nothing both stay 0, and the comparison with a measured 37 × 23 picture
    // fails.
    std::uint32_t w = 0, h = 0;
    id >> w >> h;
    EXPECT_EQ(image_size(bytes), (ImagePixels{w, h}));
  }
  // SVG: rsvg-convert draws CSS pixels one to one; the natural size is 0.75 points per pixel.
  const std::pair<const char*, ImagePixels> svgs[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"/>)", {150, 75}},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 50 30"/>)", {38, 23}},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in"/>)", {144, 72}},
  };
  // The second drawing has only a 50 × 30 view box: 37.5 and 22.5 points round to 38 and 23. In
  // the third, 2 inches are 192 CSS pixels, or 144 points.
  for (const auto& [svg, want] : svgs) {
    SCOPED_TRACE(svg);
    const fs::path file = dir / "a.svg", png = dir / "a_svg.png";
    test::write_file(file, std::string(svg));
    test::run("rsvg-convert -o '" + png.string() + "' '" + file.string() + "'");
    std::istringstream id(test::run("identify -format '%w %h' '" + png.string() + "'"));
    double w = 0, h = 0;
    id >> w >> h;
    const std::optional<ImagePixels> got = image_size(bytes_of(svg));
    ASSERT_TRUE(got);
    // The fixed numbers and the tool's drawing are checked separately, so a tool that sized the
    // drawing differently would show up as a failure of the next two lines alone.
    EXPECT_EQ(*got, want);
    EXPECT_EQ(got->width, static_cast<std::uint32_t>(std::round(w * 0.75)));
    EXPECT_EQ(got->height, static_cast<std::uint32_t>(std::round(h * 0.75)));
  }
}

}  // namespace
}  // namespace qv
