/*
 * Follows an EPS file from its bytes to its pixels: recognising it, finding its bounding box, then
 * painting its PostScript, passing on its TIFF preview or drawing a grey placeholder. Small
 * builders make plain and DOS files in memory, and preview_of sends most of them through eps_proxy
 * and decode_rgba, also checking that the file decodes directly to the same pixels. Boxes are in
 * points with the origin at the lower left, while raster rows run from the top, so expected rows
 * are flipped. The last test also needs the epstool program.
 */
#include "images/eps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "corpus.hpp"
#include "images/raster.hpp"

namespace qv::images::eps {
namespace {

using namespace std::string_literals;
using test::span_of;

// Pins both edges of the 64-byte window. "%!PS-Adobe-3.0" is 14 bytes, so with 46 spaces EPSF
// fills bytes 60 to 63 and counts, while with 60 spaces it starts at byte 74 and does not. The
// header must stand at the very start of the file, and nine bytes are one short of "%!PS-Adobe".
TEST(IsEps, HeaderLineOrDosMagic) {
  const struct {
    const char* what;
    std::string bytes;
    bool eps;
  } cases[] = {
      {"EPSF header", "%!PS-Adobe-3.0 EPSF-3.0\n", true},
      {"DOS magic alone", "\xc5\xd0\xd3\xc6"s, true},
      {"three bytes of DOS magic", "\xc5\xd0\xd3"s, false},
      {"PostScript without EPSF", "%!PS-Adobe-3.0\n%%Pages: 1\n", false},
      {"EPSF past byte 64", "%!PS-Adobe-3.0" + std::string(60, ' ') + "EPSF-3.0\n", false},
      {"EPSF ending at byte 64", "%!PS-Adobe-3.0" + std::string(46, ' ') + "EPSF", true},
      {"nine bytes", "%!PS-Adob", false},
      {"indented header", " %!PS-Adobe-3.0 EPSF-3.0\n", false},
      {"PDF", "%PDF-1.4 EPSF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_eps(span_of(c.bytes)), c.eps) << c.what;
}

// A DOS EPS file: the 30-byte header pointing at the PostScript section that follows it, with the
// offset and length as given.
std::string dos_eps(const std::string& postscript, std::uint32_t offset, std::uint32_t length) {
  std::string h = "\xc5\xd0\xd3\xc6"s;
  // Four magic bytes, six 32-bit fields and two closing bytes make 30, so an offset of 30 points
  // at the first byte of postscript. The four zeros leave the preview sections empty.
  for (std::uint32_t v : {offset, length, 0u, 0u, 0u, 0u}) {
    // Least significant byte first: 30 is written as 1e 00 00 00.
    for (int s = 0; s < 32; s += 8) h += static_cast<char>((v >> s) & 0xff);
  }
  h += "\xff\xff"s;  // checksum
  return h + postscript;
}

// The search goes on past a line it cannot use: an inverted box, an "(atend)" or a bad
// high-resolution box gives way to a valid one elsewhere. The key must start its line, and LF, CR
// and CR LF all end lines. A fifth number spoils a box, but a word after the fourth does not.
TEST(BoundingBox, CommentSearch) {
  const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n";
  // One comment line of 70,002 bytes. It is longer than the 65,536 bytes that are searched, so the
  // box behind it is out of reach.
  const std::string padding = "%" + std::string(70000, 'x') + "\n";
  const struct {
    const char* what;
    std::string text;
    std::optional<BoundingBox> box;
  } cases[] = {
      {"plain box", head + "%%BoundingBox: 0 0 612 792\n", BoundingBox{0, 0, 612, 792}},
      {"x0 not below x1, then a valid line", head + "%%BoundingBox: 10 10 10 20\n%%BoundingBox: 1 2 3 4\n",
       BoundingBox{1, 2, 3, 4}},
      {"the high-resolution box wins, even later",
       head + "%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0.5 0.25 611.5 791.75\n",
       BoundingBox{0.5, 0.25, 611.5, 791.75}},
      {"invalid high-resolution box", head + "%%HiResBoundingBox: 5 5 1 1\n%%BoundingBox: 0 0 10 10\n",
       BoundingBox{0, 0, 10, 10}},
      {"five numbers", head + "%%BoundingBox: 0 0 612 792 5\n", std::nullopt},
      {"four numbers and a word", head + "%%BoundingBox: 0 0 612 792 points\n", BoundingBox{0, 0, 612, 792}},
      {"deferred to the trailer", head + "%%BoundingBox: (atend)\nshowpage\n%%Trailer\n%%BoundingBox: 1 1 9 9\n",
       BoundingBox{1, 1, 9, 9}},
      {"indented key", head + "  %%BoundingBox: 0 0 612 792\n", std::nullopt},
      {"carriage-return line ends (classic Mac OS)", "%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox: 0 0 612 792\r",
       BoundingBox{0, 0, 612, 792}},
      {"carriage-return line ends, more lines after the box", "%%BoundingBox: 0 0 612 792\r%%Pages: 1\r",
       BoundingBox{0, 0, 612, 792}},
      {"a line feed ends a line and a CR LF pair one", "%!PS-Adobe-3.0 EPSF-3.0\n\r\n%%BoundingBox: 1 1 2 2\r\n",
       BoundingBox{1, 1, 2, 2}},
      {"carriage-return line ends, box alone", "%%BoundingBox: 0 0 612 792\r\r", BoundingBox{0, 0, 612, 792}},
      {"CRLF line ends", head + "%%BoundingBox: 0 0 612 792\r\n", BoundingBox{0, 0, 612, 792}},
      {"no space after the colon, signs and exponents", head + "%%BoundingBox:-1 +2 3e1 4.5\n",
       BoundingBox{-1, 2, 30, 4.5}},
      {"tabs and no-break spaces", head + "%%BoundingBox:\t0\xc2\xa0" "0 5\t6\n", BoundingBox{0, 0, 5, 6}},
      {"not a number", head + "%%BoundingBox: 0 0 0x10 10\n", std::nullopt},
      {"infinite corner", head + "%%BoundingBox: -inf 0 10 10\n", std::nullopt},
      {"beyond 64 KiB", head + padding + "%%BoundingBox: 0 0 10 10\n", std::nullopt},
      {"no box", head + "%%Title: x\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto box = bounding_box(span_of(c.text));
    // Must be fatal: if a box came back where none is expected, the comparison below would read an
    // empty c.box.
    ASSERT_EQ(box.has_value(), c.box.has_value()) << c.what;
    if (box) {
      // Exact comparison works because the expected corners are whole numbers or binary fractions
      // such as 0.25, which a double holds without rounding.
      EXPECT_EQ(*box, *c.box) << c.what;
    }
  }
}

TEST(BoundingBox, DosHeaderSection) {
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n";
  const auto size = static_cast<std::uint32_t>(ps.size());
  // The section ends exactly at the end of the file, the longest length that is still accepted.
  EXPECT_EQ(bounding_box(span_of(dos_eps(ps, 30, size))), (BoundingBox{0, 0, 100, 50}));
  // Only the section counts: a box after it is not searched.
  EXPECT_FALSE(bounding_box(span_of(dos_eps(ps, 30, 20))));
  // A section running past the file: no text at all.
  EXPECT_FALSE(bounding_box(span_of(dos_eps(ps, 30, size + 1))));
  // In 32-bit arithmetic 0xffffffff + 2 wraps round to 1, which would look like an end inside the
  // file. The bounds check has to hold without that wrap.
  EXPECT_FALSE(bounding_box(span_of(dos_eps(ps, 0xffffffff, 2))));
  // A header cut before its length field.
  EXPECT_FALSE(bounding_box(span_of("\xc5\xd0\xd3\xc6\x1e\x00\x00\x00"s)));
}

// An EPS with the given box whose PostScript, after the DSC comments, is `body`.
std::string eps_file(const std::string& box, const std::string& body, const std::string& eol = "\n") {
  // The line end given as eol goes only between these parts. Line feeds inside body stay as they
  // are, so a test for another style must convert them itself.
  return "%!PS-Adobe-3.0 EPSF-3.0" + eol + "%%BoundingBox: " + box + eol + "%%EndComments" + eol + body + eol;
}

// What eps_proxy returned, together with its decoded pixels. width and height are the size in
// points from the bounding box, not the raster's size, which is in pixels.width and pixels.height.
struct Preview {
  std::vector<std::uint8_t> image;
  RgbaRaster pixels;
  double width = 0, height = 0;
  // Copies one RGBA pixel, with row 0 at the top. There is no bounds check: x and y must lie
  // inside the raster.
  std::vector<std::uint8_t> at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = pixels.pixels.data() + (std::size_t{y} * pixels.width + x) * 4;
    return {p, p + 4};
  }
  // The placeholder: light grey inside a mid-grey frame, at 2 pixels per point.
  bool placeholder() const {
    // For a 10 × 10 box the placeholder is 20 pixels wide, where a painted canvas would be 80, so
    // the width alone tells them apart. The two colour checks look at the corner of the frame and
    // at the middle of row 1, away from both diagonals. The box must be tall enough for row 1 to
    // lie inside the frame, and small enough that twice its width stays within the 4000-pixel cap.
    return pixels.width == std::max(2.0, std::round(2 * width)) && at(0, 0) == std::vector<std::uint8_t>{150, 150, 150, 255} &&
           at(pixels.width / 2, 1) == std::vector<std::uint8_t>{228, 228, 228, 255};
  }
};

// Gives nothing if eps_proxy refuses the file or its image does not decode. A file that merely
// cannot be painted still gives a preview, the placeholder.
std::optional<Preview> preview_of(const std::string& file) {
  auto proxy = eps_proxy(span_of(file));
  if (!proxy) return std::nullopt;
  auto pixels = decode_rgba(proxy->image);
  if (!pixels) return std::nullopt;
  // The file itself decodes to the same pixels, which it does without encoding the preview.
  const std::optional<RgbaRaster> direct = decode_rgba(span_of(file));
  // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void. A
  // mismatch fails the test, but the preview is still returned.
  EXPECT_TRUE(direct && direct->width == pixels->width && direct->height == pixels->height &&
              direct->pixels == pixels->pixels);
  // pixels is moved from here, so the comparison above has to come first.
  return Preview{proxy->image, std::move(*pixels), proxy->width, proxy->height};
}

using Px = std::vector<std::uint8_t>;
const Px kRed{255, 0, 0, 255};
// A pixel no rectangle has covered: fully transparent, with its colour bytes zero as well, so
// whole pixels can be compared.
const Px kClear{0, 0, 0, 0};

TEST(EpsProxy, RectanglesAtEightPixelsPerPoint) {
  // Fills through the name rf rather than rectfill, so the definition must be understood for
  // anything to be painted.
  const std::string body = "/rf {rectfill} def\n1 0 0 setrgbcolor\n0 0 100 50 rf\nshowpage";
  for (const std::string eol : {"\n", "\r", "\r\n"}) {
    std::string file = eps_file("0 0 100 50", body, eol);
    for (char& c : file) {
      // Turns the line feeds inside body into carriage returns, leaving a file with no line feed
      // at all. In the CR LF round body keeps its bare line feeds, so that file mixes both.
      if (c == '\n' && eol == "\r") c = '\r';
    }
    auto p = preview_of(file);
    ASSERT_TRUE(p) << "line ends " << (eol == "\r" ? "CR" : eol == "\n" ? "LF" : "CR LF");
    EXPECT_EQ(p->pixels.width, 800u);
    EXPECT_EQ(p->pixels.height, 400u);
    EXPECT_EQ(p->width, 100);
    EXPECT_EQ(p->height, 50);
    // Gathered into one flag so that a wrong raster is reported once and not up to 320,000 times.
    bool all_red = true;
    for (std::uint32_t y = 0; y < 400; ++y) {
      for (std::uint32_t x = 0; x < 800; ++x) all_red = all_red && p->at(x, y) == kRed;
    }
    EXPECT_TRUE(all_red);
  }

  // A larger box: 4000 pixels on the longer side, the rectangle at the lower left.
  auto big = preview_of(eps_file("0 0 1000 500", body));
  ASSERT_TRUE(big);
  // At 8 pixels per point the longer side would be 8000, so the scale drops to 4: 1000 × 4 = 4000
  // and 500 × 4 = 2000.
  EXPECT_EQ(big->pixels.width, 4000u);
  EXPECT_EQ(big->pixels.height, 2000u);
  // At 4 pixels per point the 100 × 50 rectangle covers 400 × 200 pixels at the lower left:
  // columns 0 to 399 and rows 1800 to 1999. The next four checks probe just inside and just
  // outside those edges.
  EXPECT_EQ(big->at(0, 1999), kRed);
  EXPECT_EQ(big->at(399, 1800), kRed);
  EXPECT_EQ(big->at(400, 1999), kClear);
  EXPECT_EQ(big->at(0, 1799), kClear);
}

TEST(EpsProxy, ColoursAndWhatFallsToThePlaceholder) {
  // Only a small set of operators is painted: colours, rectfill, inert ones such as gsave, and
  // names defined directly as rectfill. Anything else turns the whole picture into the
  // placeholder, even after a good fill. Grey 0.5 is 127.5 and rounds to 128. A rectangle wholly
  // outside the box still counts as painting, so the canvas stays clear and no placeholder
  // appears.
  const struct {
    const char* what;
    std::string body;
    std::optional<Px> centre;  // the pixel at the centre, or nothing for the placeholder
  } cases[] = {
      {"setgray 0.5", "0.5 setgray 0 0 10 10 rectfill", Px{128, 128, 128, 255}},
      {"setcmykcolor 1 0 0 0", "1 0 0 0 setcmykcolor 0 0 10 10 rectfill", Px{0, 255, 255, 255}},
      {"colour operands above 1 are clamped", "2 0 0 0 setcmykcolor 0 0 10 10 rectfill", Px{0, 255, 255, 255}},
      {"black at first", "0 0 10 10 rectfill", Px{0, 0, 0, 255}},
      {"a definition with bind", "/rf { rectfill } bind def 1 1 0 setrgbcolor 0 0 10 10 rf", Px{255, 255, 0, 255}},
      {"negative sizes", "0 1 0 setrgbcolor 10 10 -10 -10 rectfill", Px{0, 255, 0, 255}},
      {"inert operators", "save gsave newpath 0 0 10 10 rectfill grestore restore showpage", Px{0, 0, 0, 255}},
      {"a rectangle outside the box", "20 20 5 5 rectfill", kClear},
      {"a path", "newpath 0 0 moveto 10 10 lineto fill", std::nullopt},
      {"text", "/Helvetica findfont 12 scalefont setfont 0 0 moveto (Hi) show", std::nullopt},
      {"no rectfill", "1 setgray showpage", std::nullopt},
      {"missing operands", "0 0 10 rectfill", std::nullopt},
      {"a number that is not finite", "nan setgray 0 0 10 10 rectfill", std::nullopt},
      {"a chain of definitions", "/a {rectfill} def /b {a} def 0 0 10 10 b", std::nullopt},
      {"a definition of another shape", "/a {1 rectfill} def 0 0 10 10 rectfill", std::nullopt},
      {"a definition without def", "/a {rectfill}", std::nullopt},
      {"the area of 65 canvases", [] {
         // Each fill covers the whole 80 × 80 canvas, so 65 of them paint 65 times its area, one
         // more than the budget allows.
         std::string s;
         for (int i = 0; i < 65; ++i) s += "0 0 10 10 rectfill\n";
         return s;
       }(),
       std::nullopt},
      {"the area of 64 canvases", [] {
         // Exactly on the budget, 64 × 6,400 = 409,600 pixels, which is still painted.
         std::string s;
         for (int i = 0; i < 64; ++i) s += "0 0 10 10 rectfill\n";
         return s;
       }(),
       Px{0, 0, 0, 255}},
      {"not UTF-8", "0 0 10 10 rectfill (\xff)", std::nullopt},
  };
  for (const auto& c : cases) {
    auto p = preview_of(eps_file("0 0 10 10", c.body));
    ASSERT_TRUE(p) << c.what;
    if (c.centre) {
      // A 10-point side at 8 pixels per point. The placeholder would be 20 wide, so this also
      // proves that painting took place.
      EXPECT_EQ(p->pixels.width, 80u) << c.what;
      EXPECT_EQ(p->at(40, 40), *c.centre) << c.what;
    } else {
      EXPECT_TRUE(p->placeholder()) << c.what;
    }
  }
}

TEST(EpsProxy, Limits) {
  // 2,000,000 tokens are run; one more gives the placeholder.
  std::string tokens = "0 0 1 1 rectfill";
  // The string above already holds five tokens, so counting from 5 brings the total to exactly
  // 2,000,000. The lines eps_file adds in front are comments and do not count. The extra numbers
  // are operands no operator takes, and they do no harm.
  for (int i = 5; i < 2'000'000; ++i) tokens += " 1";
  auto at_limit = preview_of(eps_file("0 0 10 10", tokens));
  ASSERT_TRUE(at_limit);
  EXPECT_FALSE(at_limit->placeholder());
  auto past = preview_of(eps_file("0 0 10 10", tokens + " 1"));
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->placeholder());

  // 200,000 fills are painted, one more is refused.
  std::string fills;
  // Empty rectangles use up none of the area budget, and 200,000 × 5 tokens are 1,000,000, half
  // the token limit. Only the count of fills can refuse this file.
  for (int i = 0; i < 200'000; ++i) fills += "0 0 0 0 rectfill\n";
  EXPECT_FALSE(preview_of(eps_file("0 0 10 10", fills))->placeholder());
  EXPECT_TRUE(preview_of(eps_file("0 0 10 10", fills + "0 0 0 0 rectfill"))->placeholder());
}

TEST(EpsProxy, Placeholder) {
  // Two pixels per point, at least 2 and at most 4000 on a side: 100 × 1 gives 200 × 2, 0.1 would
  // give 0.2 and is raised to 2, and 5000 would give 10,000 and is held at 4000.
  const struct {
    const char* box;
    std::uint32_t width, height;
  } cases[] = {{"0 0 100 1", 200, 2}, {"0 0 5000 5000", 4000, 4000}, {"0 0 0.1 0.1", 2, 2}, {"0 0 30 20", 60, 40}};
  for (const auto& c : cases) {
    auto p = preview_of(eps_file(c.box, "1 0 0 setrgbcolor 0 0 10 10 moveto"));
    ASSERT_TRUE(p) << c.box;
    EXPECT_EQ(p->pixels.width, c.width) << c.box;
    EXPECT_EQ(p->pixels.height, c.height) << c.box;
  }
  // The frame and both diagonals of a 60 × 40 placeholder.
  auto p = preview_of(eps_file("0 0 30 20", "x"));
  ASSERT_TRUE(p);
  const Px frame{150, 150, 150, 255}, fill{228, 228, 228, 255};
  EXPECT_EQ(p->at(59, 39), frame);
  EXPECT_EQ(p->at(30, 20), frame);   // i = 30: (30 / 60) × 60, (30 / 60) × 40
  EXPECT_EQ(p->at(30, 19), frame);   // the other diagonal's (30, 40 − 1 − 20)
  // In column 30 the diagonals cross only rows 19 and 20, so row 10 shows the plain fill.
  EXPECT_EQ(p->at(30, 10), fill);
  // Column 1 is already fill, so the frame is one pixel thick. The diagonals pass this column near
  // the top and bottom rows.
  EXPECT_EQ(p->at(1, 20), fill);

  // The rectangle could be painted, but without a box there is no size for a canvas or a
  // placeholder, so both entry points give nothing.
  EXPECT_FALSE(eps_proxy(span_of("%!PS-Adobe-3.0 EPSF-3.0\n0 0 10 10 rectfill\n"s))) << "no bounding box";
  EXPECT_FALSE(decode_rgba(test::bytes_of("%!PS-Adobe-3.0 EPSF-3.0\n0 0 10 10 rectfill\n"s)));
}

// A DOS EPS file: the 30-byte header, the PostScript section and a TIFF preview (offset 0 when
// there is none).
std::string dos_with_tiff(const std::string& postscript, const std::string& tiff) {
  const auto ps_length = static_cast<std::uint32_t>(postscript.size());
  // The TIFF follows the PostScript directly, so it starts at 30 plus the PostScript's length.
  const std::uint32_t tiff_offset = tiff.empty() ? 0 : 30 + ps_length;
  std::string h = "\xc5\xd0\xd3\xc6"s;
  // Three pairs of offset and length: the PostScript, then an empty pair, then the TIFF. The TIFF
  // must be in the last pair to be found.
  for (std::uint32_t v : {30u, ps_length, 0u, 0u, tiff_offset, static_cast<std::uint32_t>(tiff.size())}) {
    for (int s = 0; s < 32; s += 8) h += static_cast<char>((v >> s) & 0xff);
  }
  h += "\xff\xff"s;
  return h + postscript + tiff;
}

// A readable TIFF preview wins over painting and is handed on byte for byte. The PostScript is
// painted only when the preview is missing or unreadable.
TEST(EpsProxy, DosPreviews) {
  const std::string ps = eps_file("0 0 10 5", "1 0 0 setrgbcolor 0 0 10 5 rectfill");
  const auto tiff_bytes = test::load("tiff_palette.tif");
  ASSERT_FALSE(tiff_bytes.empty());
  const std::string tiff(tiff_bytes.begin(), tiff_bytes.end());

  auto with_tiff = eps_proxy(span_of(dos_with_tiff(ps, tiff)));
  ASSERT_TRUE(with_tiff);
  EXPECT_EQ(with_tiff->image, tiff_bytes) << "the TIFF preview unchanged";
  // The size in points comes from the PostScript's box, 10 × 5, whatever the preview measures in
  // pixels.
  EXPECT_EQ(with_tiff->width, 10);
  EXPECT_EQ(with_tiff->height, 5);
  const std::optional<RgbaRaster> direct = decode_rgba(span_of(dos_with_tiff(ps, tiff)));
  const std::optional<RgbaRaster> preview = decode_rgba(tiff_bytes);
  ASSERT_TRUE(direct && preview);
  EXPECT_TRUE(direct->width == preview->width && direct->pixels == preview->pixels) << "the TIFF preview decoded";

  // A metafile preview only: the PostScript section is rasterised.
  auto metafile = preview_of(dos_with_tiff(ps, ""));
  ASSERT_TRUE(metafile);
  EXPECT_EQ(metafile->pixels.width, 80u);
  EXPECT_EQ(metafile->at(0, 0), kRed);
  // A preview whose header does not read: rasterised too.
  auto damaged = preview_of(dos_with_tiff(ps, "II*\0junk"s));
  // The four bytes "II*\0" are a valid TIFF signature, so the signature alone must not be enough
  // to choose the preview. The s suffix keeps the zero byte in the string.
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->at(0, 0), kRed);
}

TEST(RenderRectangles, CanvasAndFailures) {
  const BoundingBox box{10, 20, 30, 40};
  // The box is 20 × 20 points, and 2 pixels per point make it 40 × 40. Its corner is not at the
  // origin, so the renderer has to subtract (10, 20).
  const Canvas canvas{40, 40, 2};
  auto r = render_rectangles("0 0 1 setrgbcolor 10 20 5 5 rectfill", box, canvas);
  ASSERT_TRUE(r);
  // Fatal because px below counts 40 pixels to a row.
  ASSERT_EQ(r->width, 40u);
  auto px = [&](std::uint32_t x, std::uint32_t y) { return Px(r->pixels.data() + (y * 40 + x) * 4, r->pixels.data() + (y * 40 + x) * 4 + 4); };
  // The rectangle starts at the box's lower-left corner, and 5 points are 10 pixels, so it fills
  // columns 0 to 9 and rows 30 to 39. The four checks sit on both sides of those edges.
  EXPECT_EQ(px(0, 39), (Px{0, 0, 255, 255}));
  EXPECT_EQ(px(9, 30), (Px{0, 0, 255, 255}));
  EXPECT_EQ(px(10, 39), kClear);
  EXPECT_EQ(px(0, 29), kClear);
  // With nothing to paint the renderer returns no raster, not a placeholder. A scale of zero is
  // refused in the same way, even though the PostScript is good.
  EXPECT_FALSE(render_rectangles("", box, canvas)) << "no tokens";
  EXPECT_FALSE(render_rectangles("% only a comment\n", box, canvas));
  EXPECT_FALSE(render_rectangles("0 0 1 1 rectfill", box, Canvas{40, 40, 0}));
}

// DOS EPS files written by epstool give back the TIFF preview epstool extracts from them; one with a
// metafile preview only is painted from its PostScript.
TEST(EpsProxy, EpstoolFiles) {
  const auto dir = qv::test::temp_dir();
  // Red covers the whole box, then blue is painted over its lower-left quarter. The left edge is
  // therefore red at the top and blue at the bottom, which would show a preview turned upside
  // down.
  const std::string plain = eps_file("0 0 40 20", "1 0 0 setrgbcolor 0 0 40 20 rectfill\n0 0 1 setrgbcolor 0 0 20 10 rectfill\nshowpage");
  qv::test::write_file(dir / "plain.eps", plain);
  for (const char* device : {"tiff24nc", "tiffg3", "tiff6p", "wmf"}) {
    SCOPED_TRACE(device);
    const std::string name = std::string(device);
    const auto out = dir / (name + ".eps");
    const std::string option = name == "wmf" ? "--add-metafile-preview"
                               : name == "tiff6p" ? "--add-tiff6p-preview"
                                                  : "--add-tiff-preview --device " + name;
    qv::test::run("epstool " + option + " '" + (dir / "plain.eps").string() + "' '" + out.string() + "'");
    const auto bytes = qv::test::read_file(out);
    // Stops before bytes[0] is read if the output is missing or no longer than a bare DOS header.
    ASSERT_GT(bytes.size(), 30u) << "epstool wrote nothing";
    ASSERT_EQ(bytes[0], 0xc5);
    auto proxy = eps_proxy(bytes);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->width, 40);
    EXPECT_EQ(proxy->height, 20);
    auto pixels = decode_rgba(proxy->image);
    ASSERT_TRUE(pixels);
    if (name == "wmf") {
      // Painted from the PostScript at 8 pixels per point: 40 × 8 = 320. The TIFF previews below
      // are 40 wide.
      EXPECT_EQ(pixels->width, 320u);
      EXPECT_EQ(Px(pixels->pixels.data(), pixels->pixels.data() + 4), kRed);
      // There is no TIFF in this file to extract and compare.
      continue;
    }
    qv::test::run("epstool --extract-preview '" + out.string() + "' '" + (dir / (name + ".tif")).string() + "'");
    // epstool's own extraction is the reference, so a wrong offset or length by even one byte
    // shows up here.
    EXPECT_EQ(proxy->image, qv::test::read_file(dir / (name + ".tif")));
    // ghostscript drew the preview at 72 dpi: the top left red, the bottom left blue.
    EXPECT_EQ(pixels->width, 40u);
    EXPECT_EQ(pixels->height, 20u);
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
      const std::uint8_t* p = pixels->pixels.data() + (std::size_t{y} * 40 + x) * 4;
      return Px(p, p + 4);
    };
    if (name == "tiffg3") {
      EXPECT_EQ(at(0, 0), (Px{0, 0, 0, 255}));  // both colours print black in a fax
    } else {
      EXPECT_EQ(at(0, 0), kRed);
      // The last row: blue reaches up 10 of the 20 points, so it fills rows 10 to 19 of the left
      // half.
      EXPECT_EQ(at(0, 19), (Px{0, 0, 255, 255}));
    }
  }
}

}  // namespace
}  // namespace qv::images::eps
