// The writer's images: samples and JPEG files as image XObjects, soft masks only when needed, one
// object per distinct picture, and what is refused.
#include <gtest/gtest.h>

#include "pdf/document.hpp"
#include "pdf/image.hpp"
#include "pdf/surface.hpp"
#include "pdf/tests/pdf_test_util.hpp"

namespace qv::pdf {
namespace {

std::vector<std::uint8_t> image_test_samples(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return v;
}

TEST(WriterImages, OneObjectPerDistinctPictureMasksOnlyWhenNeeded) {
  Document doc(Settings{.compress = false});
  const auto rgb = image_test_samples(4 * 3 * 3, 1);
  const auto other = image_test_samples(4 * 3 * 3, 2);
  std::vector<std::uint8_t> opaque(12, 255), half(12, 255);
  half[5] = 128;
  const auto a = doc.add_image({ImageSpace::Rgb, 4, 3, rgb, opaque});
  const auto b = doc.add_image({ImageSpace::Rgb, 4, 3, rgb, {}});
  const auto c = doc.add_image({ImageSpace::Rgb, 4, 3, other, {}});
  const auto d = doc.add_image({ImageSpace::Rgb, 4, 3, rgb, half});
  const auto e = doc.add_image({ImageSpace::Rgb, 4, 3, rgb, {}, true});
  ASSERT_TRUE(a && b && c && d && e);
  EXPECT_EQ(a->object, b->object);  // an all-opaque mask is no mask
  EXPECT_NE(a->object, c->object);
  EXPECT_NE(a->object, d->object);
  EXPECT_NE(a->object, e->object);
  // Refused: counts that do not match the size, an empty picture.
  EXPECT_FALSE(doc.add_image({ImageSpace::Rgb, 4, 3, std::span(rgb).first(35), {}}));
  EXPECT_FALSE(doc.add_image({ImageSpace::Gray, 4, 3, std::span(rgb).first(12), std::span(half).first(11)}));
  EXPECT_FALSE(doc.add_image({ImageSpace::Gray, 0, 3, {}, {}}));
  EXPECT_FALSE(doc.add_jpeg({}));
  {
    Page page = doc.start_page({100, 100});
    page.surface().draw_image(*d, 40, 30);
    page.surface().draw_image(*a, 40, 30);
  }
  const auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  const std::string text = readback::as_text(*bytes);
  EXPECT_EQ(text.find("/Interpolate true") != std::string::npos, true);
  EXPECT_NE(text.find("40 0 0 -30 0 30 cm\n/X0 Do"), std::string::npos);
  std::size_t masks = 0;
  for (std::size_t at = text.find("/SMask"); at != std::string::npos; at = text.find("/SMask", at + 1)) ++masks;
  EXPECT_EQ(masks, 1u);
  EXPECT_NE(readback::open_qpdf(*bytes), nullptr);
}

TEST(WriterImages, CmykIsRefusedUnderPdfAAndForeignImagesAreErrors) {
  Document a(Settings{.pdfa = true});
  const auto cmyk = image_test_samples(16, 3);
  EXPECT_FALSE(a.add_image({ImageSpace::Cmyk, 2, 2, cmyk, {}}));
  JpegFile jpeg;
  jpeg.bytes = cmyk;
  jpeg.width = jpeg.height = 2;
  jpeg.components = 4;
  EXPECT_FALSE(a.add_jpeg(jpeg));
  jpeg.components = 2;
  Document plain;
  EXPECT_FALSE(plain.add_jpeg(jpeg));
  {
    Page page = plain.start_page({10, 10});
    page.surface().draw_image(EmbeddedImage{7, 1, 1}, 5, 5);
  }
  EXPECT_FALSE(std::move(plain).finish());
}

}  // namespace
}  // namespace qv::pdf
