/*
 * Checks how a file's kind and size are read from its bytes: mime from the signature, is_svg from
 * the markup, pixel_size from raster headers, and natural_size for vector and raster files alike.
 * The cases are short byte strings and corpus files, most of those measured being 17 × 13 pixels.
 * The functions differ on purpose in what they accept: an EPS has a natural size but no pixel
 * size, and a BigTIFF opens in tiff_decoder although mime does not name it.
 */
#include "images/kinds.hpp"

#include <gtest/gtest.h>

#include <string>

#include "corpus.hpp"
#include "images/tiff.hpp"

namespace qv::images {
namespace {

using namespace std::string_literals;
using test::load;
using test::span_of;

// bytes is a std::string so that it can hold zero bytes. A literal containing one needs the s
// suffix, or "MM\x00\x2a" would end after "MM".
struct MimeCase {
  const char* what;
  std::string bytes;
  std::string_view mime;
};

// A signature counts only when it is complete: seven of PNG's eight bytes are not enough. WebP
// needs both "RIFF" at byte 0 and "WEBP" at byte 8, and the four size bytes between them are not
// checked against the file. Known formats that mime does not name, such as icons, EPS and AVIF,
// must give the same answer as plain text.
TEST(Mime, LeadingBytesDecideTheKind) {
  // In the AVIF case the f is written as \x66 because a hex escape takes in every hex digit after
  // it: "\x20f" would be read as a single escape.
  const MimeCase cases[] = {
      {"empty", "", mime_type::OCTET_STREAM},
      {"three bytes of %PDF", "%PD", mime_type::OCTET_STREAM},
      {"%PDF alone", "%PDF", mime_type::PDF},
      {"PDF header", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", mime_type::PDF},
      {"8BPS alone", "8BPS", mime_type::PSD},
      {"SVG", "<svg xmlns='http://www.w3.org/2000/svg'/>", mime_type::SVG},
      {"PNG", "\x89PNG\r\n\x1a\n"s, mime_type::PNG},
      {"PNG cut short", "\x89PNG\r\n\x1a"s, mime_type::OCTET_STREAM},
      {"JPEG", "\xff\xd8\xff\xe0"s, mime_type::JPEG},
      {"JPEG cut short", "\xff\xd8"s, mime_type::OCTET_STREAM},
      {"GIF89a", "GIF89a", mime_type::GIF},
      {"GIF87a", "GIF87a", mime_type::GIF},
      {"GIF88a", "GIF88a", mime_type::OCTET_STREAM},
      {"WebP", "RIFF\x10\x20\x30\x40WEBPVP8 "s, mime_type::WEBP},
      {"RIFF but WAVE", "RIFF\x10\x20\x30\x40WAVEfmt "s, mime_type::OCTET_STREAM},
      {"WebP cut short", "RIFF\x10\x20\x30\x40WEB"s, mime_type::OCTET_STREAM},
      {"TIFF big-endian", "MM\x00\x2a"s, mime_type::TIFF},
      {"TIFF little-endian", "II\x2a\x00"s, mime_type::TIFF},
      {"BigTIFF little-endian", "II\x2b\x00\x08\x00\x00\x00"s, mime_type::OCTET_STREAM},
      {"BigTIFF big-endian", "MM\x00\x2b\x00\x08\x00\x00"s, mime_type::OCTET_STREAM},
      {"DDS", "DDS \x7c\x00\x00\x00"s, mime_type::OCTET_STREAM},
      {"BMP", "BM", mime_type::BMP},
      {"B alone", "B", mime_type::OCTET_STREAM},
      {"icon", "\x00\x00\x01\x00\x01\x00"s, mime_type::OCTET_STREAM},
      {"Radiance", "#?RADIANCE\n", mime_type::OCTET_STREAM},
      {"AVIF", "\x00\x00\x00\x20\x66typavif"s, mime_type::OCTET_STREAM},
      {"OpenEXR", "\x76\x2f\x31\x01"s, mime_type::OCTET_STREAM},
      {"QOI", "qoif", mime_type::OCTET_STREAM},
      {"PNM", "P6\n1 1\n255\n", mime_type::OCTET_STREAM},
      {"farbfeld", "farbfeld", mime_type::OCTET_STREAM},
      {"EPS", "%!PS-Adobe-3.0 EPSF-3.0\n", mime_type::OCTET_STREAM},
      {"DOS EPS", "\xc5\xd0\xd3\xc6"s, mime_type::OCTET_STREAM},
      {"plain text", "hello", mime_type::OCTET_STREAM},
  };
  for (const MimeCase& c : cases) EXPECT_EQ(mime(span_of(c.bytes)), c.mime) << c.what;
}

// What `file --mime-type` (file 5.44) says about each corpus file, recorded by hand from its output.
// The files whose kind `mime` calls "application/octet-stream" by design (icons, BigTIFF) are left out.
TEST(Mime, AgreesWithFileOnTheCorpus) {
  // The expected names are spelled out here instead of using the mime_type constants, so a
  // misspelt constant fails too.
  const struct {
    const char* file;
    std::string_view file_says;
  } cases[] = {
      {"png_gray1.png", "image/png"},          {"png_gray16.png", "image/png"},
      {"png_palette_trns.png", "image/png"},   {"png_interlaced.png", "image/png"},
      {"png_rgba16.png", "image/png"},         {"jpeg_baseline.jpg", "image/jpeg"},
      {"jpeg_progressive.jpg", "image/jpeg"},  {"jpeg_cmyk.jpg", "image/jpeg"},
      {"gif_anim.gif", "image/gif"},           {"gif_interlaced.gif", "image/gif"},
      {"webp_lossless.webp", "image/webp"},    {"webp_lossy.webp", "image/webp"},
      {"webp_anim.webp", "image/webp"},        {"tiff_rgb_planar.tif", "image/tiff"},
      {"tiff_rgba_lzw.tif", "image/tiff"},     {"tiff_cmyka_lzw.tif", "image/tiff"},
      {"tiff_palette.tif", "image/tiff"},      {"bmp_1bit.bmp", "image/bmp"},
      {"bmp_rle8.bmp", "image/bmp"},           {"bmp_565.bmp", "image/bmp"},
      {"bmp_32bit_alpha.bmp", "image/bmp"},    {"bmp_core.bmp", "image/bmp"},
      {"psd_rgb.psd", "image/vnd.adobe.photoshop"},
      {"psb_rgb.psb", "image/vnd.adobe.photoshop"},
  };
  for (const auto& c : cases) {
    auto bytes = load(c.file);
    // Stops at an empty corpus file, which would otherwise be reported as a wrong kind.
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(mime(bytes), c.file_says) << c.file;
  }
  EXPECT_EQ(mime(load("ico_rgb.ico")), mime_type::OCTET_STREAM);
  EXPECT_EQ(mime(load("bigtiff_cmyk8.tif")), mime_type::OCTET_STREAM);
}

// Byte-order marks are dropped only at the very start, so a space in front of one makes the text
// something else. White space, a declaration, comments and a doctype may come before the root. The
// tag is case-sensitive, and invalid UTF-8 ahead of it rules the file out.
TEST(IsSvg, MarkupAfterProlog) {
  // The comment is 4 + 4100 + 3 = 4107 bytes long, so the root starts past the 4096 bytes that are
  // looked at.
  const std::string long_comment = "<!--" + std::string(4100, 'x') + "-->";
  const struct {
    const char* what;
    std::string text;
    bool svg;
  } cases[] = {
      {"plain root", "<svg/>", true},
      {"blank lines, declaration and comment first",
       "\n\n  <?xml version=\"1.0\"?>\n<!-- made by hand -->\n<svg width=\"1\"/>", true},
      {"byte-order mark", "\xef\xbb\xbf<svg/>", true},
      {"several byte-order marks", "\xef\xbb\xbf\xef\xbb\xbf<svg/>", true},
      {"white space before the mark", " \xef\xbb\xbf<svg/>", false},
      {"Unicode white space (no-break space, ideographic space)", "\xc2\xa0\xe3\x80\x80<svg/>", true},
      {"capital tag", "<SVG/>", false},
      {"word first", "hello <svg/>", false},
      {"doctype", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x\">\n<svg/>", true},
      {"root after byte 4096", long_comment + "<svg/>", false},
      {"other markup", "<html><body/></html>", false},
      {"empty", "", false},
      {"malformed UTF-8 before the tag", "\xff<svg/>", false},
      {"gzip", "\x1f\x8b\x08\x00<svg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_svg(span_of(c.text)), c.svg) << c.what;
}

// A PSD header: signature, version, 6 reserved bytes, channels, then height and width.
std::string psd_header(std::uint32_t width, std::uint32_t height, std::uint16_t version = 1) {
  // The parts add up to 4 + 2 + 6 + 2 + 8 + 4 = 26 bytes, the whole header. No image data follows,
  // so whatever reads this must manage with the header alone.
  std::string h = "8BPS";
  h += static_cast<char>(version >> 8);
  h += static_cast<char>(version & 0xff);
  h += std::string(6, '\0');
  h += "\x00\x03"s;
  // The file stores height first, the reverse of this function's parameters.
  for (std::uint32_t v : {height, width}) {
    // Most significant byte first: 3000 is 00 00 0b b8.
    for (int s = 24; s >= 0; s -= 8) h += static_cast<char>((v >> s) & 0xff);
  }
  h += "\x00\x08\x00\x03"s;  // depth, colour mode
  return h;
}

TEST(PixelSize, PsdHeaderAlone) {
  // The two sides differ so that swapping them would fail.
  std::string header = psd_header(3000, 2000);
  ASSERT_EQ(header.size(), 26u);
  EXPECT_EQ(pixel_size(span_of(header)), (PixelSize{3000, 2000}));
  // Version 2 keeps the same header layout, so the sides are found at the same place.
  EXPECT_EQ(pixel_size(span_of(psd_header(7, 9, 2))), (PixelSize{7, 9}));  // PSB
  // One byte short is refused, although both sides end at byte 22 and could still be read.
  EXPECT_FALSE(pixel_size(span_of(header.substr(0, 25))));
  EXPECT_EQ(pixel_size(load("psd_rgb.psd")), (PixelSize{17, 13}));
  EXPECT_EQ(pixel_size(load("psb_rgb.psb")), (PixelSize{17, 13}));
  EXPECT_EQ(mime(load("psb_rgb.psb")), mime_type::PSD);
}

// The corpus pictures measure 17 × 13. The sides differ, so a swap shows, and neither is a
// multiple of 8, so a size rounded up to whole blocks would show as well.
TEST(PixelSize, EveryDecodableFormatFromItsHeader) {
  for (const char* file : {"png_gray1.png", "png_palette.png", "png_rgba16.png", "png_interlaced.png",
                           "jpeg_baseline.jpg", "jpeg_progressive.jpg", "jpeg_cmyk.jpg", "gif_anim.gif",
                           "gif_interlaced.gif", "webp_lossless.webp", "webp_lossy.webp", "webp_anim.webp",
                           "tiff_rgb_planar.tif", "tiff_ycbcr_jpeg.tif", "tiff_cmyk16.tif", "bmp_1bit.bmp",
                           "bmp_rle8.bmp", "bmp_core.bmp", "bmp_32bit_alpha.bmp"}) {
    EXPECT_EQ(pixel_size(load(file)), (PixelSize{17, 13})) << file;
  }
}

// Being recognised is not enough for a pixel size. SVG and EPS have a size but no pixel grid of
// their own, icons and PDF are not measured, and a PNG signature with no header behind it has
// nothing to read.
TEST(PixelSize, NothingWithoutADecoder) {
  EXPECT_FALSE(pixel_size(load("ico_rgb.ico")));
  EXPECT_FALSE(pixel_size(span_of("\x00\x00\x01\x00\x01\x00\x10\x10"s)));
  EXPECT_FALSE(pixel_size(span_of("<svg width='10' height='10'/>")));
  EXPECT_FALSE(pixel_size(span_of("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n")));
  EXPECT_FALSE(pixel_size(span_of("%PDF-1.4\n")));
  EXPECT_FALSE(pixel_size(span_of("\x89PNG\r\n\x1a\n"s)));  // signature without a header
}

TEST(PixelSize, BigTiffOpensOnlyForTheCmykPath) {
  auto bytes = load("bigtiff_cmyk8.tif");
  EXPECT_EQ(mime(bytes), mime_type::OCTET_STREAM);
  EXPECT_FALSE(pixel_size(bytes));
  // The same bytes that mime and pixel_size turn away open here, with their size and ink colour
  // type. Letting mime name BigTIFF would therefore change more than its label.
  auto decoder = tiff_decoder(bytes);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->width(), 17u);
  EXPECT_EQ(decoder->height(), 13u);
  EXPECT_EQ(decoder->color_type(), TiffColorType::Cmyk);
}

// SVG user units are 1/96 inch and points 1/72, so sizes are multiplied by 0.75: 100 × 50 gives 75
// × 37.5. A percentage is taken of the viewBox, so 50% of 200 is 100 units, or 75 points. A
// missing side counts as 100% and is not derived from the aspect ratio: width 40 with a 200 × 40
// viewBox gives 30 × 30. Without a viewBox the full side is 100 units.
TEST(NaturalSize, SvgInPoints) {
  const struct {
    const char* what;
    std::string svg;
    std::optional<NaturalSize> size;
  } cases[] = {
      {"user units", R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"/>)",
       NaturalSize{75, 37.5}},
      {"units", R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="72pt"/>)", NaturalSize{144, 72}},
      {"millimetres", R"(<svg xmlns="http://www.w3.org/2000/svg" width="25.4mm" height="2.54cm"/>)",
       NaturalSize{72, 72}},
      {"viewBox only", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 40"/>)",
       NaturalSize{150, 30}},
      {"percentages of the viewBox",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="50%" height="100%" viewBox="10 10 200 40"/>)",
       NaturalSize{75, 30}},
      {"width and viewBox", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" viewBox="0 0 200 40"/>)",
       NaturalSize{30, 30}},
      {"nothing given: 100 by 100", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", NaturalSize{75, 75}},
      {"prolog first", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"4\"/>",
       NaturalSize{6, 3}},
      {"zero width", R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)", std::nullopt},
      // A negative length is invalid and ignored: the height falls back to 100%.
      {"negative height", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="-1"/>)",
       NaturalSize{7.5, 75}},
      {"not well-formed", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)", std::nullopt},
      {"root is not svg", R"(<html><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/></html>)",
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto size = natural_size(span_of(c.svg));
    // Fatal, so that past this point either both sizes are there or both are missing.
    ASSERT_EQ(size.has_value(), c.size.has_value()) << c.what;
    if (!size) continue;
    // Millimetres and centimetres do not convert exactly in floating point, so a small tolerance
    // is allowed.
    EXPECT_NEAR(size->width, c.size->width, 1e-4) << c.what;
    EXPECT_NEAR(size->height, c.size->height, 1e-4) << c.what;
  }
}

TEST(NaturalSize, ExternalReferencesAreNotFollowed) {
  // Parsed from memory with no base file: the referenced image is not loaded, and the size comes
  // from the root alone.
  std::string image =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" "
      "height=\"40\"><image xlink:href=\"/etc/hostname\" width=\"1\" height=\"1\"/></svg>";
  // 20 × 40 user units at 0.75 points each. The 1 × 1 image inside adds nothing to the size.
  EXPECT_EQ(natural_size(span_of(image)), (NaturalSize{15, 30}));
  // An external entity is not resolved: librsvg refuses the document instead.
  std::string entity =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"40\"><text>&e;</text></svg>";
  // The root gives a size that could be read, but the document is refused as a whole.
  EXPECT_FALSE(natural_size(span_of(entity)));
}

// The box is already in points, so nothing is scaled. In the last case each corner is finite, but
// 1e308 − (−1e308) is 2e308, above the largest double of about 1.8e308, so the width becomes
// infinite and no size is given.
TEST(NaturalSize, EpsFromItsBox) {
  EXPECT_EQ(natural_size(span_of("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\n")),
            (NaturalSize{612, 792}));
  // The size is the distance between the corners: 110.5 − 10 = 100.5 and 70 − 20 = 50.
  EXPECT_EQ(natural_size(span_of("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110.5 70\n")),
            (NaturalSize{100.5, 50}));
  // The box is put off to a trailer that never comes, so there is no size.
  EXPECT_FALSE(natural_size(span_of("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n")));
  // Corners so large that the box's size overflows.
  EXPECT_FALSE(natural_size(span_of("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: -1e308 0 1e308 10\n")));
}

// A raster's pixels are taken one for one, without the 0.75 that SVG units get: 17 × 13 pixels
// give 17 × 13.
TEST(NaturalSize, RastersInPixels) {
  EXPECT_EQ(natural_size(load("png_rgb8.png")), (NaturalSize{17, 13}));
  // The bare 26-byte header is enough, as no pixels are decoded for the size.
  EXPECT_EQ(natural_size(span_of(psd_header(3000, 2000))), (NaturalSize{3000, 2000}));
  EXPECT_FALSE(natural_size(load("ico_rgb.ico")));
  EXPECT_FALSE(natural_size(span_of("%PDF-1.4\n")));
}

}  // namespace
}  // namespace qv::images
