// PNG pictures re-encoded as JPEG strip by strip: files ImageMagick made, against the same pixels
// encoded in one stream, decoded by libjpeg here and by djpeg.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "images/jpeg.hpp"
#include "images/raster.hpp"

namespace qv::images {
namespace {

// The RGB of a decoded picture.
std::vector<std::uint8_t> reencode_test_rgb(const RgbaRaster& r) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(r.pixels.size() / 4 * 3);
  for (std::size_t i = 0; i < r.pixels.size(); i += 4) rgb.insert(rgb.end(), r.pixels.begin() + i, r.pixels.begin() + i + 3);
  return rgb;
}

// The restart markers of a JPEG's entropy-coded data, in order.
std::vector<int> reencode_test_restarts(const std::vector<std::uint8_t>& jpeg) {
  std::vector<int> found;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) found.push_back(jpeg[i + 1] - 0xD0);
  }
  return found;
}

// The PNG ImageMagick makes of `convert`: the picture's arguments, then the output's kind ("PNG24"
// etc.); empty when convert fails.
std::vector<std::uint8_t> reencode_test_png(const std::string& name, const std::string& convert) {
  const std::size_t last = convert.rfind(' ');
  const std::string path = (qv::test::temp_dir() / (name + ".png")).string();
  const std::string said =
      qv::test::run("convert -seed 7 " + convert.substr(0, last) + " " + convert.substr(last + 1) + ":" + path);
  EXPECT_EQ(said, "") << name;
  return said.empty() ? qv::test::read_file(path) : std::vector<std::uint8_t>{};
}

TEST(PngAsJpeg, DecodesAsTheSameFileEncodedInOneStream) {
  const struct {
    const char* name;
    const char* convert;  // the picture, then "PNG24" etc. (the output's kind)
    std::size_t restarts;
  } cases[] = {
      // 700 rows: strips of 256, the last one shorter; neither side a multiple of 16.
      {"rgb", "-size 203x700 plasma: -depth 8 PNG24", 2},
      {"rgba_opaque", "-size 203x700 plasma: -depth 8 -alpha set PNG32", 2},
      {"palette", "-size 203x700 plasma: -colors 200 PNG8", 2},
      {"grey", "-size 203x700 plasma: -colorspace Gray -depth 8 PNG", 2},
      {"bilevel", "-size 203x700 plasma: -monochrome PNG", 2},
      // Twenty strips: the markers run RST0 to RST7 and round again.
      {"tall", "-size 37x5000 gradient:red-blue -attenuate 0.4 +noise Gaussian -depth 8 PNG24", 19},
      // One strip: the file encode_jpeg_rgb makes, optimised tables and all.
      {"small", "-size 120x90 plasma: -depth 8 PNG24", 0},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> png = reencode_test_png(c.name, c.convert);
    ASSERT_FALSE(png.empty()) << c.name;
    const std::optional<RgbaRaster> picture = decode_rgba(png);
    ASSERT_TRUE(picture) << c.name;
    const std::optional<ReencodedJpeg> jpeg = png_as_jpeg(png, 90);
    ASSERT_TRUE(jpeg) << c.name;
    EXPECT_EQ(jpeg->width, picture->width) << c.name;
    EXPECT_EQ(jpeg->height, picture->height) << c.name;
    const std::optional<std::vector<std::uint8_t>> one =
        encode_jpeg_rgb(reencode_test_rgb(*picture), picture->width, picture->height, 90);
    ASSERT_TRUE(one) << c.name;
    if (c.restarts == 0) {
      EXPECT_EQ(jpeg->bytes, *one) << c.name;
    }
    std::vector<int> want;
    for (std::size_t k = 0; k < c.restarts; ++k) want.push_back(static_cast<int>(k % 8));
    EXPECT_EQ(reencode_test_restarts(jpeg->bytes), want) << c.name;
    const std::optional<RgbaRaster> got = decode_rgba(jpeg->bytes), expected = decode_rgba(*one);
    ASSERT_TRUE(got && expected) << c.name;
    EXPECT_TRUE(got->pixels == expected->pixels) << c.name;
    // djpeg reads the joined file without a warning, to the same pixels.
    const std::string joined = (qv::test::temp_dir() / (std::string(c.name) + "_joined.jpg")).string();
    const std::string single = (qv::test::temp_dir() / (std::string(c.name) + "_one.jpg")).string();
    qv::test::write_file(joined, jpeg->bytes);
    qv::test::write_file(single, *one);
    EXPECT_EQ(qv::test::run("djpeg -outfile " + joined + ".ppm " + joined + " && djpeg -outfile " + single + ".ppm " + single +
                        " && cmp " + joined + ".ppm " + single + ".ppm"),
              "")
        << c.name;
  }
}

// Files the strips do not take give nothing, for the whole-picture road to judge.
TEST(PngAsJpeg, LeavesOtherFilesToTheWholePicture) {
  const struct {
    const char* name;
    const char* convert;
  } cases[] = {
      {"one_translucent_pixel", "-size 203x700 plasma: -depth 8 -alpha set -fill 'rgba(0,0,0,0.5)' -draw 'color 7,698 point' PNG32"},
      {"interlaced", "-size 203x700 plasma: -depth 8 -interlace PNG PNG24"},
      {"sixteen_bits", "-size 203x700 plasma: -depth 16 PNG48"},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> png = reencode_test_png(c.name, c.convert);
    ASSERT_FALSE(png.empty()) << c.name;
    ASSERT_TRUE(decode_rgba(png)) << c.name;
    EXPECT_FALSE(png_as_jpeg(png, 90)) << c.name;
  }
  // A file cut anywhere in its data, and bytes that are no PNG.
  const std::string path = (qv::test::temp_dir() / "cut.png").string();
  ASSERT_EQ(qv::test::run("convert -seed 7 -size 203x700 plasma: -depth 8 PNG24:" + path), "");
  const std::vector<std::uint8_t> png = qv::test::read_file(path);
  // Cut short of its rows, or only of its end (which neither road reads), it goes as decode_rgba goes.
  for (const std::size_t keep : {png.size() / 3, png.size() - 20, std::size_t{40}}) {
    const std::span<const std::uint8_t> cut = std::span(png).first(keep);
    EXPECT_EQ(png_as_jpeg(cut, 90).has_value(), decode_rgba(cut).has_value()) << keep;
  }
  EXPECT_FALSE(png_as_jpeg(std::span(png).first(png.size() / 3), 90));
  EXPECT_FALSE(png_as_jpeg(std::vector<std::uint8_t>(100, 0x89), 90));
}

}  // namespace
}  // namespace qv::images
