#include "images/psd.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "images/kinds.hpp"
#include "images/raster.hpp"

namespace qv::images::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

void be(Bytes& out, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The layer and mask section's content with a layer info whose first field is `count`.
Bytes layer_info(std::int16_t count, bool psb = false) {
  Bytes b;
  be(b, 2, psb ? 8 : 4);
  be(b, static_cast<std::uint16_t>(count), 2);
  return b;
}

// A PSD or PSB built field by field; `data` is the image data after the compression field (with the
// row byte counts for PackBits).
struct Psd {
  std::uint16_t version = 1;
  std::uint16_t channels = 3;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint16_t depth = 8;
  std::uint16_t mode = 3;
  Bytes mode_data;
  Bytes layers;
  std::uint16_t compression = 0;
  Bytes data;

  Bytes bytes() const {
    Bytes b{'8', 'B', 'P', 'S'};
    be(b, version, 2);
    b.insert(b.end(), 6, 0);
    be(b, channels, 2);
    be(b, height, 4);
    be(b, width, 4);
    be(b, depth, 2);
    be(b, mode, 2);
    be(b, mode_data.size(), 4);
    b.insert(b.end(), mode_data.begin(), mode_data.end());
    be(b, 0, 4);  // image resources
    be(b, layers.size(), version == 2 ? 8 : 4);
    b.insert(b.end(), layers.begin(), layers.end());
    be(b, compression, 2);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
};

// One pixel, raw, from its channel values.
Psd pixel(std::uint16_t mode, const Bytes& channels) {
  Psd p;
  p.mode = mode;
  p.channels = static_cast<std::uint16_t>(channels.size());
  p.data = channels;
  return p;
}

Bytes rgba_at(const RgbaRaster& r, std::size_t i) { return Bytes(r.pixels.begin() + i * 4, r.pixels.begin() + i * 4 + 4); }

TEST(PsdDecode, HeaderChecks) {
  Psd wide;
  wide.width = 40'000;
  wide.height = 100;
  wide.data.assign(std::size_t{3} * 40'000 * 100, 7);
  wide.version = 2;
  const auto psb = decode(wide.bytes());
  ASSERT_TRUE(psb) << "a 40,000 × 100 PSB";
  EXPECT_EQ(psb->width, 40'000u);
  EXPECT_EQ(rgba_at(*psb, 39'999), (Bytes{7, 7, 7, 255}));
  wide.version = 1;
  EXPECT_FALSE(decode(wide.bytes())) << "the same header in a PSD";
  EXPECT_FALSE(pixel_size(wide.bytes()));

  const struct {
    const char* what;
    std::uint16_t version, mode, depth, compression, channels;
  } refused[] = {
      {"version 3", 3, 3, 8, 0, 3},
      {"Bitmap at depth 8", 1, 0, 8, 0, 1},
      {"Indexed at depth 16", 1, 2, 16, 0, 1},
      {"Multichannel", 1, 7, 8, 0, 3},
      {"mode 5", 1, 5, 8, 0, 3},
      {"32-bit", 1, 3, 32, 0, 3},
      {"ZIP compression", 1, 3, 8, 2, 3},
      {"fewer channels than the mode", 1, 4, 8, 0, 3},
      {"57 channels", 1, 3, 8, 0, 57},
  };
  for (const auto& c : refused) {
    Psd p;
    p.version = c.version;
    p.mode = c.mode;
    p.depth = c.depth;
    p.compression = c.compression;
    p.channels = c.channels;
    p.mode_data.assign(768, 0);
    p.data.assign(512, 0);
    EXPECT_FALSE(decode(p.bytes())) << c.what;
  }

  // A header that claims far more than the file holds is refused before any pixel memory is had: a
  // 300,000 × 300,000 PSB is past the pixel limit, a 10,000 × 10,000 one past its data.
  for (std::uint32_t side : {300'000u, 10'000u}) {
    Psd big;
    big.version = 2;
    big.width = big.height = side;
    EXPECT_FALSE(decode(big.bytes())) << side;
  }
  Psd no_data;
  no_data.width = no_data.height = 4;
  no_data.data.assign(47, 0);  // one byte short of three 4 × 4 planes
  EXPECT_FALSE(decode(no_data.bytes()));
  no_data.data.push_back(0);
  EXPECT_TRUE(decode(no_data.bytes()));
}

TEST(PsdPixelSize, AppliesTheDecodersHeaderChecks) {
  Psd p;
  p.width = 3000;
  p.height = 2000;
  Bytes header = p.bytes();
  header.resize(26);
  EXPECT_EQ(pixel_size(header), (PixelSize{3000, 2000}));  // no data needed
  const struct {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  } damaged[] = {{"version 3", 5, 3}, {"mode 7", 25, 7}, {"depth 9", 23, 9}, {"no channels", 13, 0},
                 {"width 0", 20, 0}};
  for (const auto& d : damaged) {
    Psd q;
    q.width = 256;
    Bytes b = q.bytes();
    b[d.offset] = d.value;
    EXPECT_FALSE(pixel_size(b)) << d.what;
  }
}

TEST(PsdDecode, AlphaFromTheLayerCount) {
  // A 4-channel RGB pixel whose fourth channel is 128.
  auto with_layers = [](const Bytes& layers) {
    Psd p = pixel(3, {10, 20, 30, 128});
    p.layers = layers;
    return decode(p.bytes());
  };
  Bytes lr16;  // empty layer info, empty mask info, then an "Lr16" block counting −2 layers
  be(lr16, 0, 4);
  be(lr16, 0, 4);
  for (const char* s : {"8BIM", "Lr16"}) lr16.insert(lr16.end(), s, s + 4);
  be(lr16, 2, 4);
  be(lr16, 0xfffe, 2);
  Bytes other_then_lr16;  // a block of another key, padded with zeros, before it
  be(other_then_lr16, 0, 4);
  be(other_then_lr16, 0, 4);
  for (const char* s : {"8BIM", "Patt"}) other_then_lr16.insert(other_then_lr16.end(), s, s + 4);
  be(other_then_lr16, 1, 4);
  other_then_lr16.insert(other_then_lr16.end(), {9, 0, 0, 0});
  other_then_lr16.insert(other_then_lr16.end(), lr16.begin() + 8, lr16.end());

  const struct {
    const char* what;
    Bytes layers;
    std::uint8_t alpha;
  } cases[] = {
      {"layer count −1", layer_info(-1), 128},
      {"layer count 1", layer_info(1), 255},
      {"no layer section", {}, 255},
      {"Lr16 count −2", lr16, 128},
      {"Lr16 after a padded block", other_then_lr16, 128},
  };
  for (const auto& c : cases) {
    const auto r = with_layers(c.layers);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->pixels[3], c.alpha) << c.what;
  }
  EXPECT_EQ(layer_count(layer_info(-3, true), true), -3);
  EXPECT_FALSE(layer_count(Bytes{0, 0, 0, 1, 5}, false));  // a one-byte layer info holds no count
}

TEST(PsdDecode, PixelConversion) {
  const Bytes white_palette = [] {
    Bytes p(768, 0);
    p[5] = 200;        // red of index 5
    p[256 + 5] = 100;  // green
    p[512 + 5] = 50;   // blue
    return p;
  }();
  const struct {
    const char* what;
    std::uint16_t mode;
    Bytes channels;
    Bytes layers;
    Bytes rgba;
  } cases[] = {
      {"matte removed", 3, {255, 128, 255, 128}, layer_info(-1), {255, 2, 255, 128}},
      {"alpha 0 keeps its values", 3, {255, 128, 255, 0}, layer_info(-1), {255, 128, 255, 0}},
      {"grey matte removed", 1, {200, 100}, layer_info(-1), {115, 115, 115, 100}},
      {"CMYK no ink", 4, {255, 255, 255, 255}, {}, {255, 255, 255, 255}},
      {"CMYK cyan", 4, {0, 255, 255, 255}, {}, {0, 255, 255, 255}},
      {"CMYK black", 4, {255, 255, 255, 0}, {}, {0, 0, 0, 255}},
      {"Lab white", 9, {255, 128, 128}, {}, {255, 255, 255, 255}},
      {"Lab black", 9, {0, 128, 128}, {}, {0, 0, 0, 255}},
      {"Duotone shows its first channel", 8, {90}, {}, {90, 90, 90, 255}},
  };
  for (const auto& c : cases) {
    const Psd p = [&] {
      Psd q = pixel(c.mode, c.channels);
      q.layers = c.layers;
      return q;
    }();
    const auto r = decode(p.bytes());
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(rgba_at(*r, 0), c.rgba) << c.what;
  }

  Psd indexed = pixel(2, {5});
  indexed.mode_data = white_palette;
  const auto r = decode(indexed.bytes());
  ASSERT_TRUE(r);
  EXPECT_EQ(rgba_at(*r, 0), (Bytes{200, 100, 50, 255}));
  indexed.mode_data.resize(767);
  EXPECT_FALSE(decode(indexed.bytes())) << "767 bytes of palette";
}

TEST(PsdDecode, BitmapAndSixteenBitSamples) {
  Psd bitmap = pixel(0, {0x80});
  bitmap.width = 8;
  bitmap.depth = 1;
  const auto b = decode(bitmap.bytes());
  ASSERT_TRUE(b);
  EXPECT_EQ(rgba_at(*b, 0), (Bytes{0, 0, 0, 255}));
  for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(rgba_at(*b, i), (Bytes{255, 255, 255, 255})) << i;

  Psd grey = pixel(1, {0x80, 0x00});
  grey.channels = 1;
  grey.depth = 16;
  const auto g = decode(grey.bytes());
  ASSERT_TRUE(g);
  EXPECT_EQ(rgba_at(*g, 0), (Bytes{128, 128, 128, 255}));
}

TEST(PsdDecode, PackBitsRows) {
  // A grey image of one row of 3 pixels; the count table has one 2-byte entry.
  auto packed = [](const Bytes& row, std::uint32_t width = 3) {
    Psd p;
    p.mode = 1;
    p.channels = 1;
    p.width = width;
    p.compression = 1;
    be(p.data, row.size(), 2);
    p.data.insert(p.data.end(), row.begin(), row.end());
    return decode(p.bytes());
  };
  const struct {
    const char* what;
    Bytes row;
    bool decodes;
  } cases[] = {
      {"a literal run", {2, 1, 2, 3}, true},
      {"a repeat", {0xfe, 9}, true},
      {"a trailing −128 after the row", {2, 1, 2, 3, 0x80}, true},
      {"one byte too many", {3, 1, 2, 3, 4}, false},
      {"one byte short", {1, 1, 2}, false},
      {"a literal lacking its bytes", {2, 1, 2}, false},
      {"a repeat lacking its byte", {0xfe}, false},
      {"a byte after the complete row", {2, 1, 2, 3, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(packed(c.row).has_value(), c.decodes) << c.what;
  EXPECT_EQ(rgba_at(*packed({0xfe, 9}), 2), (Bytes{9, 9, 9, 255}));
  // A row of 129 pixels needs at least 2 × ceil(129 / 128) = 4 bytes: a count of 3 is refused with the
  // other size checks, before any pixel memory is had.
  EXPECT_TRUE(packed({0x81, 7, 0x00, 7}, 129));
  EXPECT_FALSE(packed({0x81, 7, 0x80}, 129));

  EXPECT_EQ(unpack_bits(Bytes{0xfd, 4, 0x80}, 4), (Bytes{4, 4, 4, 4}));
  EXPECT_FALSE(unpack_bits(Bytes{0xfd, 4}, 3));
}

TEST(PsdDecode, RoutedFromDecodeRgba) {
  const Psd p = pixel(3, {1, 2, 3});
  const auto r = decode_rgba(p.bytes());
  ASSERT_TRUE(r);
  EXPECT_EQ(rgba_at(*r, 0), (Bytes{1, 2, 3, 255}));
  Bytes cut = p.bytes();
  cut.pop_back();
  EXPECT_FALSE(decode_rgba(cut)) << "never handed on to the codecs";
}


// Files ImageMagick writes, against ImageMagick's own reading of their composite image. (Its Indexed
// files are not among them: ImageMagick 6 writes their composite two bytes a pixel under an 8-bit
// header and cannot read them back itself.)
TEST(PsdDecode, MatchesImageMagick) {
  const auto dir = qv::test::temp_dir();
  const std::string alpha = "\\( -size 37x23 gradient:white-black \\) -alpha off -compose CopyOpacity -composite";
  const struct {
    const char* name;
    std::string options;
    int tolerance;
    bool colours = true;
  } cases[] = {
      {"rgb8.psd", "-depth 8 -compress None", 0},
      {"rgb8_rle.psd", "-depth 8 -compress RLE", 0},
      {"rgb8_rle.psb", "-depth 8 -compress RLE", 0},
      {"rgb16.psd", "-depth 16", 1},
      {"rgba8_rle.psd", alpha + " -depth 8 -compress RLE", 1},
      // The matte comes out of 16-bit colours after they are cut to 8 bits, and dividing by the alpha
      // magnifies that rounding.
      {"rgba16.psb", alpha + " -depth 16", 2},
      {"cmyk8.psd", "-colorspace CMYK -depth 8 -compress RLE", 1},
      // ImageMagick takes the matte out of RGB files only: of CMYK with alpha only the alpha compares.
      {"cmyka8.psd", alpha + " -colorspace CMYK -depth 8", 1, false},
      {"gray16.psd", "-colorspace Gray -depth 16 -compress RLE", 1},
      {"gray8.psd", "-colorspace Gray -depth 8", 1},
      {"bitmap.psd", "-type bilevel -depth 1", 0},
      {"bitmap_rle.psb", "-type bilevel -depth 1 -compress RLE", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / c.name;
    const std::string format = std::string(c.name).ends_with(".psb") ? "PSB:" : "";
    qv::test::run("convert -size 37x23 gradient:'rgb(250,40,10)'-'rgb(5,90,240)' " + c.options + " '" + format +
              file.string() + "'");
    const auto flat = dir / (std::string(c.name) + ".rgba");
    qv::test::run("convert '" + file.string() + "[0]' -depth 8 'rgba:" + flat.string() + "'");
    const auto expected = qv::test::read_file(flat);
    ASSERT_EQ(expected.size(), 37u * 23 * 4);
    const auto r = decode(qv::test::read_file(file));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->width, 37u);
    ASSERT_EQ(r->height, 23u);
    int worst = 0;
    std::size_t worst_at = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (!c.colours && (i & 3) != 3) continue;
      // The colour of a fully transparent pixel is nobody's business.
      if (expected[i | 3] == 0 && r->pixels[i | 3] == 0 && (i & 3) != 3) continue;
      // ImageMagick writes a composite's colours unblended, then takes the white matte out of them
      // when it reads the file back, as Photoshop's files need and as the decoder does; it does not
      // hold the result at 0, so a colour that falls below comes back wrapped round to any value
      // (a 0 read as 253, 127 or 115).
      if ((i & 3) != 3 && r->pixels[i] == 0 && expected[i | 3] < 255) continue;
      const int d = std::abs(int{r->pixels[i]} - int{expected[i]});
      if (d > worst) {
        worst = d;
        worst_at = i;
      }
    }
    EXPECT_LE(worst, c.tolerance) << "byte " << worst_at << ": " << int{r->pixels[worst_at]} << " against "
                                  << int{expected[worst_at]};
  }
}

}  // namespace
}  // namespace qv::images::psd
