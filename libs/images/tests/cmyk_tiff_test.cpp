/*
 * Runs the CMYK TIFF functions over corpus files: first which files are recognised, decoded or
 * refused, then the ink values against stored reference output, then the rounding of 16-bit
 * samples. The last test asks the TIFF decoder itself for the tags, colour types and plane layout
 * that those refusals rest on. Files are read by name through load, which gives empty bytes for a
 * missing one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "corpus.hpp"
#include "images/raster.hpp"
#include "images/tiff.hpp"

namespace qv::images {
namespace {

using test::load;

// Compares only the length both share, so callers must check the sizes first; an empty side gives
// 0. The bytes are promoted to int before the subtraction, so 3 against 5 gives 2 and does not
// wrap.
int max_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// The TIFF cases of the CMYK path; the tag cases were made from the CMYK files with tiffset and
// tiffcp (data/make_corpus.sh). Every CMYK file still decodes to RGB, the fallback of print output.
TEST(CmykTiff, Cases) {
  // The flags are separate answers: `cmyk` is for is_cmyk_tiff, `decodes` for decode_cmyk_tiff, so
  // true with false marks a CMYK file whose inks are refused. `alpha` is looked at only when the
  // file decodes.
  const struct {
    const char* file;
    bool cmyk;
    bool decodes;
    bool alpha;
  } cases[] = {
      {"tiff_cmyk8.tif", true, true, false},
      {"tiff_cmyk16.tif", true, true, false},
      {"tiff_cmyka_lzw.tif", true, true, true},
      {"tiff_cmyka_opaque.tif", true, true, false},  // alpha all 255: dropped
      {"bigtiff_cmyk8.tif", true, true, false},
      {"tiff_cmyk_inkset2.tif", true, false, false},
      {"tiff_cmyk_planar.tif", true, false, false},
      {"tiff_cmyka_premultiplied.tif", true, false, false},
      {"tiff_cmyka_unspecified.tif", true, false, false},
      {"tiff_cmyka_no_extra.tif", true, false, false},
      {"tiff_cmyk_float.tif", true, false, false},
      {"huge_cmyk8.tif", true, false, false},  // 9000 x 9000 x 4 bytes: past 256 MiB
      {"tiff_rgba_lzw.tif", false, false, false},
      {"tiff_rgb_planar.tif", false, false, false},
      {"tiff_gray16.tif", false, false, false},
      {"png_rgb8.png", false, false, false},
  };
  for (const auto& c : cases) {
    auto bytes = load(c.file);
    // Without this a missing file would pass the rows that expect false throughout.
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(is_cmyk_tiff(bytes), c.cmyk) << c.file;
    auto inks = decode_cmyk_tiff(bytes);
    ASSERT_EQ(inks.has_value(), c.decodes) << c.file;
    if (inks) {
      EXPECT_EQ(inks->width, 17u) << c.file;
      EXPECT_EQ(inks->height, 13u) << c.file;
      // One byte per ink whatever the stored depth, so the 16-bit file gives 884 bytes as well.
      EXPECT_EQ(inks->cmyk.size(), 17u * 13u * 4u) << c.file;
      ASSERT_EQ(inks->alpha.has_value(), c.alpha) << c.file;
      if (inks->alpha) {
        EXPECT_EQ(inks->alpha->size(), 17u * 13u) << c.file;
      }
    }
    // The prefix leaves out the BigTIFF file, which decode_rgba gives nothing for, and the huge
    // one, which is not 17 pixels wide.
    if (c.cmyk && std::string(c.file).starts_with("tiff_")) {
      auto rgba = decode_rgba(bytes);
      ASSERT_TRUE(rgba) << c.file;
      EXPECT_EQ(rgba->width, 17u) << c.file;
    }
  }
}

// The inks against what `convert FILE -depth 8 cmyk:-` and `-alpha extract gray:-` gave.
TEST(CmykTiff, InksMatchImageMagick) {
  for (const char* file : {"tiff_cmyk8.tif", "tiff_cmyk16.tif", "tiff_cmyka_lzw.tif", "bigtiff_cmyk8.tif"}) {
    auto inks = decode_cmyk_tiff(load(file));
    ASSERT_TRUE(inks) << file;
    auto want = load(std::string(file) + ".cmyk");
    ASSERT_EQ(want.size(), inks->cmyk.size()) << file;
    // A difference of up to 2 in any ink is accepted; the alpha below has to match exactly.
    EXPECT_LE(max_difference(inks->cmyk, want), 2) << file;
  }
  auto inks = decode_cmyk_tiff(load("tiff_cmyka_lzw.tif"));
  ASSERT_TRUE(inks && inks->alpha);
  EXPECT_EQ(*inks->alpha, load("tiff_cmyka_lzw.tif.alpha"));
}

TEST(CmykTiff, SixteenBitSamplesRoundToNearest) {
  // One pixel each of 65535, 32768, 128 and 129 in every channel.
  auto inks = decode_cmyk_tiff(load("tiff_cmyk16_inks.tif"));
  ASSERT_TRUE(inks);
  // The scale is 65535 / 255 = 257: 32768 / 257 is 127.502 and gives 128, 128 / 257 is 0.498 and
  // gives 0, 129 / 257 is 0.502 and gives 1. The last pixel tells rounding from keeping the high
  // byte, which would give 0.
  EXPECT_EQ(inks->cmyk, (std::vector<std::uint8_t>{255, 255, 255, 255, 128, 128, 128, 128, 0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_FALSE(inks->alpha);
}

TEST(TiffDecoder, TagsByNumber) {
  auto inkset2 = load("tiff_cmyk_inkset2.tif");
  auto dec = tiff_decoder(inkset2);
  ASSERT_TRUE(dec);
  // The tag is present and readable here, so decode_cmyk_tiff refuses this file for the value 2
  // itself.
  EXPECT_EQ(dec->tag_unsigned(332), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(dec->tag_unsigned(258), (std::vector<std::uint64_t>{8, 8, 8, 8}));  // BitsPerSample
  EXPECT_TRUE(dec->has_tag(318));                                                // WhitePoint
  EXPECT_FALSE(dec->tag_unsigned(318));  // a rational is not an unsigned integer
  EXPECT_FALSE(dec->has_tag(338));
  // An absent tag gives nothing, not an empty list or a default value.
  EXPECT_FALSE(dec->tag_unsigned(338));

  auto premultiplied = load("tiff_cmyka_premultiplied.tif");
  auto pre = tiff_decoder(premultiplied);
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->color_type(), TiffColorType::Cmyka);
  // The colour type is the same as for straight alpha; only this 1 (associated alpha) tells the
  // two apart.
  EXPECT_EQ(pre->tag_unsigned(338), (std::vector<std::uint64_t>{1}));

  auto planar = load("tiff_cmyk_planar.tif");
  auto sep = tiff_decoder(planar);
  ASSERT_TRUE(sep);
  EXPECT_TRUE(sep->separate_planes());
  EXPECT_FALSE(sep->read_samples());

  auto gray = load("tiff_gray16.tif");
  auto g = tiff_decoder(gray);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->color_type(), TiffColorType::Gray);
  auto samples = g->read_samples();
  ASSERT_TRUE(samples);
  // The samples come back in a variant, and 16-bit ones are its second alternative, one per grey
  // pixel.
  ASSERT_EQ(samples->index(), 1u);
  EXPECT_EQ(std::get<1>(*samples).size(), 17u * 13u);

  EXPECT_FALSE(tiff_decoder(load("png_rgb8.png")));
  // Three bytes, cut off inside the TIFF header, must be refused as cleanly as another format.
  EXPECT_FALSE(tiff_decoder(test::span_of("II\x2a")));
}

}  // namespace
}  // namespace qv::images
