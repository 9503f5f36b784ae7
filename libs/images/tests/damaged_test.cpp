// Damaged files: every corpus file cut at many lengths and with bytes flipped must decode to a
// well-formed picture or give nothing, and never read outside its bytes (the sanitizers watch).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "corpus.hpp"
#include "images/eps.hpp"
#include "images/kinds.hpp"
#include "images/raster.hpp"

namespace qv::images {
namespace {

// Runs every entry point. Each call gets a buffer of exactly the damaged file's size, so a read past
// its end is a sanitizer error rather than a read of the rest of the original file.
void exercise(const std::vector<std::uint8_t>& bytes, const std::string& what) {
  (void)mime(bytes);
  (void)eps::bounding_box(bytes);
  auto claimed = pixel_size(bytes);
  if (auto size = natural_size(bytes)) {
    EXPECT_TRUE(size->width > 0 && size->height > 0) << what;
  }
  // A damaged header may claim a picture of up to the 512 MiB limit, which then legitimately decodes
  // (mostly transparent or grey); allocating that much only costs time here, so such claims are
  // measured but not decoded. Claims past the limit are the limit tests' business.
  const bool small = !claimed || std::uint64_t{claimed->width} * claimed->height <= (1u << 22);
  if (auto raster = small ? decode_rgba(bytes) : std::nullopt) {
    EXPECT_GT(raster->width, 0u) << what;
    EXPECT_GT(raster->height, 0u) << what;
    EXPECT_EQ(raster->pixels.size(), std::size_t{raster->width} * raster->height * 4) << what;
  }
  (void)is_cmyk_tiff(bytes);
  if (auto inks = small ? decode_cmyk_tiff(bytes) : std::nullopt) {
    std::size_t pixels = std::size_t{inks->width} * inks->height;
    EXPECT_EQ(inks->cmyk.size(), pixels * 4) << what;
    if (inks->alpha) {
      EXPECT_EQ(inks->alpha->size(), pixels) << what;
    }
  }
}

class Damaged : public ::testing::TestWithParam<const char*> {};

TEST_P(Damaged, CutAtManyLengths) {
  const auto whole = test::load(GetParam());
  ASSERT_FALSE(whole.empty());
  // Every length through the headers, then about 150 more spread over the rest.
  const std::size_t step = std::max<std::size_t>(1, whole.size() / 150);
  for (std::size_t len = 0; len < whole.size(); len += len < 128 ? 1 : step) {
    exercise(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(len)),
             std::string(GetParam()) + " cut at " + std::to_string(len));
  }
}

TEST_P(Damaged, FlippedBytes) {
  const auto whole = test::load(GetParam());
  ASSERT_FALSE(whole.empty());
  std::mt19937 rng(static_cast<std::uint32_t>(whole.size()));
  std::uniform_int_distribution<std::size_t> position(0, whole.size() - 1);
  std::uniform_int_distribution<int> flips(1, 4);
  std::uniform_int_distribution<int> mask(1, 255);
  for (int round = 0; round < 200; ++round) {
    auto bytes = whole;
    std::string what = std::string(GetParam()) + " with bytes flipped at";
    for (int n = flips(rng); n > 0; --n) {
      // Half of the flips land in the first 64 bytes, where the headers are.
      std::size_t at = round % 2 == 0 ? position(rng) % std::min<std::size_t>(whole.size(), 64) : position(rng);
      bytes[at] ^= static_cast<std::uint8_t>(mask(rng));
      what += " " + std::to_string(at);
    }
    exercise(bytes, what);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, Damaged,
    ::testing::Values("png_gray1.png", "png_gray16.png", "png_gray_alpha8.png", "png_rgb16.png", "png_rgba8.png",
                      "png_palette_trns.png", "png_interlaced.png", "jpeg_baseline.jpg", "jpeg_progressive.jpg",
                      "jpeg_gray.jpg", "jpeg_cmyk.jpg", "jpeg_ycck.jpg", "gif_anim.gif", "gif_trans.gif", "gif_interlaced.gif",
                      "webp_lossless.webp", "webp_lossy.webp", "webp_anim.webp", "tiff_rgb_planar.tif",
                      "tiff_rgba_lzw.tif", "tiff_rgba_tiled.tif", "tiff_gray16.tif", "tiff_palette.tif",
                      "tiff_bilevel.tif", "tiff_ycbcr_jpeg.tif", "tiff_rgb_float.tif", "tiff_cmyk8.tif",
                      "tiff_cmyk16.tif", "tiff_cmyka_lzw.tif", "tiff_cmyk_planar.tif", "bigtiff_cmyk8.tif",
                      "bmp_1bit.bmp", "bmp_4bit.bmp", "bmp_8bit.bmp", "bmp_rle8.bmp", "bmp_565.bmp",
                      "bmp_24bit.bmp", "bmp_32bit_alpha.bmp", "bmp_core.bmp", "psd_rgb.psd", "ico_rgb.ico",
                      "sample.svg", "sample.eps"),
    [](const ::testing::TestParamInfo<const char*>& param) {
      std::string name = param.param;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace qv::images
