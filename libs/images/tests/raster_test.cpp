#include "base/tests/read_stream.hpp"
#include "images/raster.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corpus.hpp"
#include "images/kinds.hpp"

namespace qv::images {
namespace {

using namespace std::string_literals;
using test::load;
using test::span_of;

// The largest difference between a decoded channel and the oracle's, over pixels the oracle shows
// (alpha above 0): the colour of a fully transparent pixel is not part of a straight-alpha picture.
int max_difference(const RgbaRaster& got, std::span<const std::uint8_t> want) {
  int worst = 0;
  for (std::size_t i = 0; i + 3 < want.size(); i += 4) {
    worst = std::max(worst, std::abs(got.pixels[i + 3] - want[i + 3]));
    if (want[i + 3] == 0) continue;
    for (std::size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got.pixels[i + c] - want[i + c]));
  }
  return worst;
}

// Every corpus picture against what `convert FILE -depth 8 rgba:-` gave (FILE.rgba, see
// data/make_corpus.sh): lossless 8-bit formats exactly, lossy ones and CMYK-to-RGB within 2 levels.
// 16-bit and floating-point samples, TIFF colour maps and 5- or 6-bit BMP fields may differ by 1:
// they are rounded to the nearest 8-bit value here, while convert truncates or repeats bits.
TEST(DecodeRgba, CorpusMatchesImageMagick) {
  const struct {
    const char* file;
    int tolerance;
  } cases[] = {
      {"png_gray1.png", 0},         {"png_gray2.png", 0},         {"png_gray4.png", 0},
      {"png_gray8.png", 0},         {"png_gray16.png", 1},        {"png_gray_alpha8.png", 0},
      {"png_rgb8.png", 0},          {"png_rgb16.png", 1},         {"png_rgba8.png", 0},
      {"png_rgba16.png", 1},        {"png_palette.png", 0},       {"png_palette_trns.png", 0},
      {"png_interlaced.png", 0},    {"jpeg_baseline.jpg", 2},
      {"jpeg_progressive.jpg", 2},  {"jpeg_gray.jpg", 2},         {"jpeg_cmyk.jpg", 2},
      {"jpeg_ycck.jpg", 2},         {"jpeg_cmyk_adobe.jpg", 2},
      {"gif_anim.gif", 0},          {"gif_trans.gif", 0},         {"gif_interlaced.gif", 0},
      {"webp_lossless.webp", 0},    {"webp_lossy.webp", 2},       {"webp_anim.webp", 0},
      {"tiff_rgb_planar.tif", 0},   {"tiff_rgba_lzw.tif", 0},     {"tiff_rgba_tiled.tif", 0},
      {"tiff_gray16.tif", 1},       {"tiff_palette.tif", 1},      {"tiff_bilevel.tif", 0},
      {"tiff_ycbcr_jpeg.tif", 2},   {"tiff_rgb_float.tif", 1},    {"tiff_cmyk8.tif", 2},
      {"tiff_cmyk16.tif", 2},       {"tiff_cmyka_lzw.tif", 2},    {"bmp_1bit.bmp", 0},
      {"bmp_4bit.bmp", 0},          {"bmp_8bit.bmp", 0},          {"bmp_rle8.bmp", 0},
      {"bmp_565.bmp", 1},           {"bmp_24bit.bmp", 0},         {"bmp_32bit_alpha.bmp", 0},
      {"bmp_core.bmp", 0},
  };
  for (const auto& c : cases) {
    auto want = load(std::string(c.file) + ".rgba");
    ASSERT_EQ(want.size(), 17u * 13u * 4u) << c.file;
    auto got = decode_rgba(load(c.file));
    ASSERT_TRUE(got) << c.file;
    ASSERT_EQ(got->width, 17u) << c.file;
    ASSERT_EQ(got->height, 13u) << c.file;
    ASSERT_EQ(got->pixels.size(), want.size()) << c.file;
    EXPECT_LE(max_difference(*got, want), c.tolerance) << c.file;
  }
}

// The same inks stored as they are (no Adobe marker) and inverted (with it) decode alike: the marker,
// not the colour space, says which way the values run.
TEST(DecodeRgba, CmykJpegInvertedPerAdobeMarker) {
  auto plain = decode_rgba(load("jpeg_cmyk_plain.jpg"));
  auto adobe = decode_rgba(load("jpeg_cmyk_adobe.jpg"));
  ASSERT_TRUE(plain && adobe);
  EXPECT_LE(max_difference(*plain, adobe->pixels), 2);
}

TEST(DecodeRgba, EightBitGreyFillsEveryChannel) {
  auto got = decode_rgba(load("png_gray77.png"));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->pixels.size(), 3u * 2u * 4u);
  for (std::size_t i = 0; i < got->pixels.size(); i += 4) {
    EXPECT_EQ(got->pixels[i], 77);
    EXPECT_EQ(got->pixels[i + 1], 77);
    EXPECT_EQ(got->pixels[i + 2], 77);
    EXPECT_EQ(got->pixels[i + 3], 255);
  }
}

TEST(DecodeRgba, AnimationsGiveTheirFirstFrameOnTheScreen) {
  // The GIF's first frame is 7 x 5 at (4, 3) on a 17 x 13 screen; the rest is transparent.
  auto gif = decode_rgba(load("gif_anim.gif"));
  ASSERT_TRUE(gif);
  auto at = [&](std::uint32_t x, std::uint32_t y) { return gif->pixels.data() + (y * 17 + x) * 4; };
  EXPECT_EQ(at(0, 0)[3], 0);
  EXPECT_EQ(at(3, 3)[3], 0);
  EXPECT_EQ(at(11, 7)[3], 0);
  EXPECT_EQ(std::vector<std::uint8_t>(at(4, 3), at(4, 3) + 4), (std::vector<std::uint8_t>{0x30, 0x80, 0xc0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(at(10, 7), at(10, 7) + 4), (std::vector<std::uint8_t>{0x30, 0x80, 0xc0, 255}));
}

TEST(DecodeRgba, KindsWithoutARasterDecoderGiveNothing) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"8BPS junk", test::bytes_of("8BPS\x89PNG\r\n\x1a\n junk that is no Photoshop file"s)},
      {"8BPS followed by a whole PNG", [] {
         auto png = load("png_rgb8.png");
         png.insert(png.begin(), {'8', 'B', 'P', 'S'});
         return png;
       }()},
      {"EPS without a bounding box", test::bytes_of("%!PS-Adobe-3.0 EPSF-3.0\n0 0 10 10 rectfill\n")},
      {"DOS EPS without a section", test::bytes_of("\xc5\xd0\xd3\xc6\x1e\x00\x00\x00\x00\x00\x00\x00"s)},
      {"icon", load("ico_rgb.ico")},
      {"BigTIFF", load("bigtiff_cmyk8.tif")},
      {"SVG", test::bytes_of("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>")},
      {"PDF", test::bytes_of("%PDF-1.4\n")},
      {"empty", {}},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_rgba(c.bytes)) << c.what;
}

void put_be32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void put_le(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A picture whose header claims a size past the limits is refused before its pixels are allocated,
// while its header still gives that size.
TEST(DecodeRgba, HeadersPastTheLimitsAreRefused) {
  auto png = load("png_rgb8.png");  // IHDR data at 16, its CRC over type and data at 29
  put_be32(png, 16, 60000);
  put_be32(png, 20, 60000);
  put_be32(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));

  auto jpeg = load("jpeg_progressive.jpg");
  const std::uint8_t sof2[] = {0xff, 0xc2};
  auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(sof2), std::end(sof2));
  ASSERT_NE(sof, jpeg.end());
  std::size_t at = static_cast<std::size_t>(sof - jpeg.begin()) + 5;
  jpeg[at] = jpeg[at + 2] = 0xfd;  // 65000 x 65000
  jpeg[at + 1] = jpeg[at + 3] = 0xe8;

  auto gif = load("gif_anim.gif");  // logical screen at 6
  put_le(gif, 6, 0xffff, 2);
  put_le(gif, 8, 0xffff, 2);

  auto webp = load("webp_anim.webp");  // VP8X canvas at 24, sides minus one in 24 bits
  put_le(webp, 24, 16383, 3);
  put_le(webp, 27, 16383, 3);

  auto bmp = load("bmp_24bit.bmp");
  put_le(bmp, 18, 100000, 4);
  put_le(bmp, 22, 100000, 4);

  auto tiff = load("huge_gray16.tif");  // made with tiffset

  const struct {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    PixelSize claimed;
  } cases[] = {
      {"PNG", png, {60000, 60000}},
      {"JPEG", jpeg, {65000, 65000}},
      {"GIF", gif, {65535, 65535}},
      {"WebP", webp, {16384, 16384}},
      {"BMP", bmp, {100000, 100000}},
      {"TIFF", tiff, {20000, 20000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pixel_size(c.bytes), c.claimed) << c.what;
    EXPECT_FALSE(decode_rgba(c.bytes)) << c.what;
  }
}

// A grey TIFF one pixel wide and `rows` high with a strip per row, every strip the same byte: its
// strip offsets and counts are tags of 4 * rows bytes each.
std::vector<std::uint8_t> raster_test_strip_per_row_tiff(std::uint32_t rows) {
  std::vector<std::uint8_t> out{'I', 'I', 42, 0};
  const auto put = [&](std::uint32_t v, int n) {
    out.resize(out.size() + static_cast<std::size_t>(n));
    put_le(out, out.size() - static_cast<std::size_t>(n), v, n);
  };
  const auto u16 = [&](std::uint32_t v) { put(v, 2); };
  const auto u32 = [&](std::uint32_t v) { put(v, 4); };
  u32(8);
  const std::uint32_t entries = 9, ifd_end = 8 + 2 + entries * 12 + 4;
  const std::uint32_t offsets_at = ifd_end, counts_at = offsets_at + 4 * rows, pixel_at = counts_at + 4 * rows;
  u16(entries);
  const std::uint32_t tags[][4] = {
      {256, 3, 1, 1},         {257, 4, 1, rows}, {258, 3, 1, 8}, {259, 3, 1, 1},         {262, 3, 1, 1},
      {273, 4, rows, offsets_at}, {277, 3, 1, 1}, {278, 4, 1, 1}, {279, 4, rows, counts_at},
  };
  for (const auto& t : tags) {
    u16(t[0]);
    u16(t[1]);
    u32(t[2]);
    u32(t[3]);
  }
  u32(0);
  for (std::uint32_t i = 0; i < rows; ++i) u32(pixel_at);
  for (std::uint32_t i = 0; i < rows; ++i) u32(1);
  out.push_back(0x80);
  return out;
}

// A tag the decoder reads is refused past 1 MiB, however well formed the file is otherwise.
TEST(DecodeRgba, TiffTagsPastTheirLimitAreRefused) {
  const std::uint32_t within = (1u << 20) / 4, past = within + 1;
  const auto fits = decode_rgba(raster_test_strip_per_row_tiff(within));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->height, within);
  EXPECT_EQ(fits->pixels[4 * (within - 1)], 0x80);
  EXPECT_FALSE(decode_rgba(raster_test_strip_per_row_tiff(past)));
}

// An uncompressed little-endian TIFF of `spp` samples of `bits` bits a pixel (floating point at 32
// bits), a strip per row, interleaved or in planes; `extra` is the ExtraSamples value of each sample
// past the `colors`. Without `shared_strip` the samples are `samples` (plane by plane when planar),
// with it every strip is the one row `samples` holds. Without `photometric_tag` the file has no
// PhotometricInterpretation.
struct RasterTestTiff {
  std::uint32_t width = 1, height = 1;
  std::uint16_t spp = 1, bits = 8, colors = 1, photometric = 1, extra = 0;
  bool planar = false, shared_strip = false, photometric_tag = true;
  std::vector<std::uint8_t> samples;
};

std::vector<std::uint8_t> raster_test_tiff_bytes(const RasterTestTiff& t) {
  struct Entry {
    std::uint16_t tag, type;
    std::vector<std::uint32_t> values;
  };
  const std::uint32_t planes = t.planar ? t.spp : 1;
  const std::uint32_t strips = t.height * planes;
  const std::uint32_t row_bytes = t.width * (t.planar ? 1u : t.spp) * (t.bits / 8u);
  std::vector<Entry> entries = {
      {256, 4, {t.width}},
      {257, 4, {t.height}},
      {258, 3, std::vector<std::uint32_t>(t.spp, t.bits)},
      {259, 3, {1}},
      {262, 3, {t.photometric}},
      {273, 4, std::vector<std::uint32_t>(strips, 0)},
      {277, 3, {t.spp}},
      {278, 4, {1}},
      {279, 4, std::vector<std::uint32_t>(strips, row_bytes)},
      {284, 3, {t.planar ? 2u : 1u}},
  };
  if (!t.photometric_tag) entries.erase(entries.begin() + 4);
  if (t.spp > t.colors) entries.push_back({338, 3, std::vector<std::uint32_t>(t.spp - t.colors, t.extra)});
  entries.push_back({339, 3, std::vector<std::uint32_t>(t.spp, t.bits == 32 ? 3u : 1u)});
  const auto size_of = [](const Entry& e) { return std::uint32_t(e.values.size()) * (e.type == 3 ? 2u : 4u); };
  std::uint32_t at = 8 + 2 + 12 * std::uint32_t(entries.size()) + 4;
  std::vector<std::uint32_t> where(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (size_of(entries[i]) <= 4) continue;
    where[i] = at;
    at += (size_of(entries[i]) + 3) & ~3u;
  }
  std::vector<std::uint32_t>& offsets = entries[t.photometric_tag ? 5 : 4].values;
  for (std::uint32_t i = 0; i < strips; ++i) offsets[i] = at + (t.shared_strip ? 0 : i * row_bytes);
  std::vector<std::uint8_t> out(at);
  const std::uint8_t head[] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  std::copy(std::begin(head), std::end(head), out.begin());
  put_le(out, 8, std::uint32_t(entries.size()), 2);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::size_t field = 10 + 12 * i;
    put_le(out, field, e.tag, 2);
    put_le(out, field + 2, e.type, 2);
    put_le(out, field + 4, std::uint32_t(e.values.size()), 4);
    std::size_t value_at = size_of(e) <= 4 ? field + 8 : where[i];
    if (size_of(e) > 4) put_le(out, field + 8, where[i], 4);
    for (const std::uint32_t v : e.values) {
      put_le(out, value_at, v, e.type == 3 ? 2 : 4);
      value_at += e.type == 3 ? 2 : 4;
    }
  }
  out.insert(out.end(), t.samples.begin(), t.samples.end());
  return out;
}

// The decoded samples of an image are bounded at 256 MiB before anything is allocated: 4096 x 2049
// pixels of eight 32-bit samples are 256.5 MiB of samples, for a raster of 32 MiB. (Every strip is the
// same row, so the file is small and, without the bound, decodes.)
TEST(DecodeRgba, TiffSamplesPastTheirLimitAreRefused) {
  RasterTestTiff t;
  t.width = 4096;
  t.height = 2049;
  t.spp = 8;
  t.bits = 32;
  t.colors = 3;
  t.photometric = 2;
  t.shared_strip = true;
  t.samples.resize(std::size_t{t.width} * t.spp * 4);
  for (std::size_t i = 0; i < t.samples.size(); i += 4) put_le(t.samples, i, 0x3f000000, 4);  // 0.5
  const auto bytes = raster_test_tiff_bytes(t);
  EXPECT_EQ(pixel_size(bytes), (PixelSize{4096, 2049}));
  EXPECT_FALSE(decode_rgba(bytes));
  // The same rows in a picture two rows high decode.
  t.height = 2;
  const auto small = decode_rgba(raster_test_tiff_bytes(t));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->pixels[0], 128);
  EXPECT_EQ(small->pixels[3], 128);
}

// The same bound holds where libtiff's RGBA interface decodes: without a PhotometricInterpretation the
// raw path reads nothing and libtiff takes the three samples before the extra ones for RGB. 4096 x 2049
// pixels of sixteen 16-bit samples are 256.1 MiB of samples for a 32 MiB raster.
TEST(DecodeRgba, TiffSamplesPastTheirLimitAreRefusedThroughLibtiff) {
  RasterTestTiff t;
  t.width = 4096;
  t.height = 2049;
  t.spp = 16;
  t.bits = 16;
  t.colors = 3;
  t.photometric_tag = false;
  t.shared_strip = true;
  t.samples.assign(std::size_t{t.width} * t.spp * 2, 0x80);
  const auto bytes = raster_test_tiff_bytes(t);
  EXPECT_EQ(pixel_size(bytes), (PixelSize{4096, 2049}));
  EXPECT_FALSE(decode_rgba(bytes));
  t.height = 2;
  const auto small = decode_rgba(raster_test_tiff_bytes(t));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->height, 2u);
  EXPECT_EQ(small->pixels[0], 128);
}

// Samples in planes give the picture their interleaved form gives, for each layout the raw path reads
// (grey, RGB, CMYK, with and without alpha, alpha premultiplied or not) at 8 and 16 bits.
TEST(DecodeRgba, TiffPlanesDecodeAsInterleavedSamples) {
  const struct {
    std::uint16_t colors, photometric, alpha, extra;
  } layouts[] = {
      {1, 1, 0, 0}, {1, 0, 1, 2}, {3, 2, 0, 0}, {3, 2, 1, 1}, {3, 2, 2, 2}, {4, 5, 0, 0}, {4, 5, 1, 2},
      {4, 5, 1, 1}, {4, 5, 2, 1},
  };
  for (const auto& l : layouts) {
    for (const std::uint16_t bits : {8, 16}) {
      RasterTestTiff t;
      t.width = 5;
      t.height = 3;
      t.colors = l.colors;
      t.photometric = l.photometric;
      t.spp = std::uint16_t(l.colors + l.alpha);
      t.extra = l.extra;
      t.bits = bits;
      const std::size_t pixels = std::size_t{t.width} * t.height, bytes = bits / 8u;
      // Interleaved samples of many values, alpha among them (0 too, and below the colours it
      // would have multiplied).
      std::vector<std::uint8_t> interleaved(pixels * t.spp * bytes);
      for (std::size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = std::uint8_t(37 * i + 11);
      t.samples = interleaved;
      const auto want = decode_rgba(raster_test_tiff_bytes(t));
      std::vector<std::uint8_t> planes(interleaved.size());
      for (std::size_t p = 0; p < pixels; ++p) {
        for (std::size_t k = 0; k < t.spp; ++k) {
          for (std::size_t b = 0; b < bytes; ++b) {
            planes[(k * pixels + p) * bytes + b] = interleaved[(p * t.spp + k) * bytes + b];
          }
        }
      }
      t.samples = planes;
      t.planar = true;
      const auto got = decode_rgba(raster_test_tiff_bytes(t));
      const std::string what = std::to_string(l.colors) + " colours, " + std::to_string(l.alpha) + " extra, " +
                               std::to_string(bits) + " bits";
      ASSERT_TRUE(want) << what;
      ASSERT_TRUE(got) << what;
      EXPECT_EQ(got->pixels, want->pixels) << what;
    }
  }
}

// Peak resident memory, in MiB, that decode_rgba of `bytes` adds, measured in a forked child so that
// nothing else of the run counts; with whether the picture decoded. -1 when the child failed.
std::pair<double, bool> raster_test_decode_growth_mib(const std::vector<std::uint8_t>& bytes) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, false};
  const pid_t pid = fork();
  if (pid == 0) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto raster = decode_rgba(bytes);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double out[2] = {double(after.ru_maxrss - before.ru_maxrss) / 1024.0, raster ? 1.0 : 0.0};
    if (write(fds[1], out, sizeof out) != sizeof out) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double got[2] = {-1, 0};
  if (read(fds[0], got, sizeof got) != sizeof got) got[0] = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return {got[0], got[1] != 0};
}

// The raw path decodes into the raster and nothing else of its size: 4096 x 4096 RGB (a 64 MiB raster;
// every strip is the one row) grows the peak by the raster and little more. A second buffer of
// samples or pixels would add another 48 or 64 MiB.
TEST(DecodeRgba, TiffRawPathHoldsOneBuffer) {
  RasterTestTiff t;
  t.width = 4096;
  t.height = 4096;
  t.spp = 3;
  t.colors = 3;
  t.photometric = 2;
  t.shared_strip = true;
  t.samples.resize(std::size_t{t.width} * 3);
  for (std::size_t i = 0; i < t.samples.size(); ++i) t.samples[i] = std::uint8_t(i);
  const auto [grown_mib, decoded] = raster_test_decode_growth_mib(raster_test_tiff_bytes(t));
  ASSERT_TRUE(decoded);
  // The sanitizers' shadow of the raster is an eighth of it.
  EXPECT_GT(grown_mib, 60);
  EXPECT_LT(grown_mib, 64 + 8 + 24);
}

// Small files that claim pictures of hundreds of megabytes within the limits: their canvas is had
// without being touched, so a decode that fails early, or that fills only a corner, costs little
// memory. (Touching a whole canvas first took 2 s and 570 MB for the 259-byte WebP.)
TEST(DecodeRgba, SmallFilesClaimingHugePicturesTouchLittle) {
  // 259 bytes: a VP8L header that claims 12305 x 9749, noise, and a stray byte after the RIFF chunk.
  std::vector<std::uint8_t> webp;
  {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/fuzz/corpus/image_rgba/webp_huge_canvas.webp", std::ios::binary);
    webp = ::qv::test::read_stream_bytes(in);
  }
  ASSERT_EQ(webp.size(), 259u);

  // A 12000 x 9000 screen and frame whose image data stops after a few bytes.
  auto gif = load("gif_trans.gif");  // logical screen at 6, the image descriptor at 146
  ASSERT_EQ(gif.size(), 260u);
  ASSERT_EQ(gif[146], 0x2c);
  put_le(gif, 6, 12000, 2);
  put_le(gif, 8, 9000, 2);
  put_le(gif, 146 + 5, 12000, 2);
  put_le(gif, 146 + 7, 9000, 2);
  gif.resize(146 + 10 + 8);

  // 9000 x 9000 RGB in one strip that the file does not hold.
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const std::pair<std::uint16_t, std::uint32_t> tags[] = {
      {256, 9000}, {257, 9000}, {258, 8}, {259, 1}, {262, 2}, {273, 200}, {277, 3}, {279, 243000000}, {284, 1}};
  tiff.resize(10 + std::size(tags) * 12 + 4);
  put_le(tiff, 8, std::size(tags), 2);
  for (std::size_t i = 0; i < std::size(tags); ++i) {
    const std::size_t at = 10 + i * 12;
    const std::uint16_t tag = tags[i].first;
    const bool long_value = tag == 256 || tag == 257 || tag == 273 || tag == 279;
    put_le(tiff, at, tags[i].first, 2);
    put_le(tiff, at + 2, long_value ? 4 : 3, 2);
    put_le(tiff, at + 4, 1, 4);
    put_le(tiff, at + 8, tags[i].second, long_value ? 4 : 2);
  }
  tiff.resize(240, 0x55);

  // An RLE BMP whose header says 12000 x 9000: its 17 x 13 pixels decode into a corner.
  auto bmp = load("bmp_rle8.bmp");
  put_le(bmp, 18, 12000, 4);
  put_le(bmp, 22, 9000, 4);

  const struct {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    bool decodes;
  } cases[] = {{"WebP", webp, false}, {"GIF", gif, false}, {"TIFF", tiff, false}, {"BMP", bmp, true}};
  for (const auto& c : cases) {
    const auto [grown_mib, decoded] = raster_test_decode_growth_mib(c.bytes);
    ASSERT_GE(grown_mib, 0) << c.what;
    EXPECT_EQ(decoded, c.decodes) << c.what;
    // Sanitizers write shadow memory for what is allocated and freed (an eighth of it), so the bound
    // leaves room for that; the canvases alone are 300 to 470 MB.
    EXPECT_LT(grown_mib, 100) << c.what;
  }
}

}  // namespace
}  // namespace qv::images
