// The writer's images: samples and JPEG files as image XObjects, soft masks only when needed, one
// object per distinct picture, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/image.hpp"
#include "pdf/path.hpp"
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

// Large streams are deflated in blocks on several threads, and page contents on a thread of their
// own while the following pages are drawn, more pages than it keeps queued. Read back by qpdf,
// pictures and page contents equal those of the same file written without compression, each
// stream's last four bytes are the Adler-32 of its data (qpdf does not check it), and the zlib
// header names each stream's level (content at the fastest, in blocks or whole; pictures at the
// default).
TEST(WriterImages, LargeStreamsAreDeflatedInBlocksAndReadBackWhole) {
  const auto write = [](bool compress) {
    Document doc(Settings{.compress = compress});
    constexpr std::uint32_t w = 900, h = 700;  // 1.9 MB of samples: four blocks
    std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = &rgb[(std::size_t{y} * w + x) * 3];
        p[0] = static_cast<std::uint8_t>(x / 4);
        p[1] = static_cast<std::uint8_t>(y / 3);
        p[2] = static_cast<std::uint8_t>((x ^ y) & 63);
      }
    }
    const auto image = doc.add_image({ImageSpace::Rgb, w, h, rgb, {}});
    EXPECT_TRUE(image);
    for (int n = 0; n < 12; ++n) {
      Page page = doc.start_page({600, 800});
      if (image) page.surface().draw_image(*image, 60, 40);
      // Page 2 draws 60,000 squares (well over a megabyte of content), the others a few.
      for (int k = 0; k < (n == 1 ? 60000 : 3); ++k) {
        const float x = static_cast<float>(k % 300) * 2, y = static_cast<float>(k / 300) * 4;
        page.surface().fill_path(*Path::from_rect({x, y, x + 1.5f + static_cast<float>(k % 7) / 8, y + 3}),
                                 Fill{Color{Rgb{static_cast<std::uint8_t>(k % 256), 0, 0}}});
      }
    }
    auto bytes = std::move(doc).finish();
    EXPECT_TRUE(bytes);
    return bytes.value_or(std::vector<std::uint8_t>{});
  };
  const std::vector<std::uint8_t> packed = write(true), plain = write(false);
  ASSERT_LT(packed.size(), plain.size() / 2);
  const auto q = readback::open_qpdf(packed), r = readback::open_qpdf(plain);
  auto pages = QPDFPageDocumentHelper(*q).getAllPages();
  auto plain_pages = QPDFPageDocumentHelper(*r).getAllPages();
  ASSERT_EQ(pages.size(), 12u);
  ASSERT_EQ(plain_pages.size(), 12u);
  // zlib's checksum of the data, as the stream's last four bytes hold it.
  const auto adler_of = [](const std::string& data) {
    std::uint32_t a = 1, b = 0;
    for (const char c : data) {
      a = (a + static_cast<unsigned char>(c)) % 65521;
      b = (b + a) % 65521;
    }
    const std::uint32_t v = b << 16 | a;
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // Decoded, or as written.
  const auto bytes_of = [](QPDFObjectHandle stream, bool decoded) {
    const auto buffer = decoded ? stream.getStreamData(qpdf_dl_generalized) : stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  };
  for (std::size_t n = 0; n < 12; ++n) {
    QPDFObjectHandle contents = pages[n].getObjectHandle().getKey("/Contents");
    EXPECT_TRUE(bytes_of(contents, true) == bytes_of(plain_pages[n].getObjectHandle().getKey("/Contents"), false))
        << "page " << n + 1;
    const std::string raw = bytes_of(contents, false);
    EXPECT_EQ(raw.substr(0, 2), "\x78\x01") << "content level, page " << n + 1;
    EXPECT_EQ(raw.substr(raw.size() - 4), adler_of(bytes_of(contents, true))) << "page " << n + 1;
  }
  QPDFObjectHandle picture = pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/X0");
  const std::string samples = bytes_of(picture, true);
  EXPECT_EQ(samples.size(), 900u * 700 * 3);
  EXPECT_TRUE(samples == bytes_of(plain_pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/X0"),
                                  true));
  const std::string raw = bytes_of(picture, false);
  EXPECT_EQ(raw.substr(0, 2), "\x78\x9c") << "the default level";
  EXPECT_EQ(raw.substr(raw.size() - 4), adler_of(samples));
  EXPECT_TRUE(q->getWarnings().empty());
}

}  // namespace
}  // namespace qv::pdf
