// The PNG rows read for re-encoding against libpng's whole decode of the same files: files ImageMagick
// made, and files built here with each filter type, their data split over chunks of many sizes, then
// damaged in every way libpng refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "images/detail/codecs.hpp"

namespace qv::images::detail {
namespace {

using RowsBuf = std::vector<std::uint8_t>;

struct RowsOut {
  RowsRead status = RowsRead::Failed;
  RowsBuf rgb;
};

// Every row through png_rows, `strip` rows a call; nothing when png_rows refuses the file.
std::optional<RowsOut> png_rows_test_read(const RowsBuf& png, std::uint32_t strip = 7) {
  PixelSize size;
  auto rows = png_rows(png, &size);
  if (!rows) return std::nullopt;
  RowsOut out;
  out.rgb.resize(std::size_t{size.width} * 3 * size.height);
  out.status = RowsRead::Read;
  for (std::uint32_t y = 0; y < size.height && out.status == RowsRead::Read; y += strip) {
    const std::uint32_t n = std::min(strip, size.height - y);
    out.status = png_read_rows(*rows, out.rgb.data() + std::size_t{y} * size.width * 3, n);
  }
  return out;
}

// libpng's decode of the whole file as RGB, and whether every pixel is opaque.
std::optional<std::pair<RowsBuf, bool>> png_rows_test_libpng(const RowsBuf& png) {
  const std::optional<RgbaRaster> r = png_decode(png);
  if (!r) return std::nullopt;
  std::pair<RowsBuf, bool> out{{}, true};
  for (std::size_t i = 0; i < r->pixels.size(); i += 4) {
    out.first.insert(out.first.end(), r->pixels.begin() + i, r->pixels.begin() + i + 3);
    out.second = out.second && r->pixels[i + 3] == 255;
  }
  return out;
}

// What the rows reader may give for any file: rows only where libpng reads the same rows from it.
void png_rows_test_agrees(const RowsBuf& png, const std::string& what) {
  const std::optional<RowsOut> fast = png_rows_test_read(png);
  if (!fast || fast->status != RowsRead::Read) return;
  const auto slow = png_rows_test_libpng(png);
  ASSERT_TRUE(slow) << what << ": rows where libpng refuses the file";
  EXPECT_TRUE(slow->second) << what;
  EXPECT_TRUE(fast->rgb == slow->first) << what;
}

void png_rows_test_put32(RowsBuf& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void png_rows_test_chunk(RowsBuf& out, const char* type, const std::uint8_t* data, std::size_t size) {
  png_rows_test_put32(out, static_cast<std::uint32_t>(size));
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  png_rows_test_put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(size + 4))));
}

struct RowsParsed {
  RowsBuf head;  // signature and every chunk before the first IDAT
  RowsBuf zdata;  // the IDAT chunks' data, joined
};

RowsParsed png_rows_test_parse(const RowsBuf& png) {
  RowsParsed p;
  std::size_t i = 8;
  p.head.assign(png.begin(), png.begin() + 8);
  while (i + 12 <= png.size()) {
    const std::uint32_t n = std::uint32_t{png[i]} << 24 | std::uint32_t{png[i + 1]} << 16 | png[i + 2] << 8 | png[i + 3];
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(i) + 4, png.begin() + static_cast<std::ptrdiff_t>(i) + 8);
    if (type == "IDAT") p.zdata.insert(p.zdata.end(), png.begin() + i + 8, png.begin() + i + 8 + n);
    else if (p.zdata.empty()) p.head.insert(p.head.end(), png.begin() + i, png.begin() + i + 12 + n);
    i += 12 + n;
  }
  return p;
}

// The file of `head` with `zdata` in IDAT chunks of the sizes given in turn (the last repeating),
// then IEND.
RowsBuf png_rows_test_file(const RowsBuf& head, const RowsBuf& zdata, const std::vector<std::size_t>& sizes) {
  RowsBuf out = head;
  std::size_t at = 0, k = 0;
  do {
    const std::size_t n = std::min(sizes[std::min(k++, sizes.size() - 1)], zdata.size() - at);
    png_rows_test_chunk(out, "IDAT", zdata.data() + at, n);
    at += n;
  } while (at < zdata.size());
  png_rows_test_chunk(out, "IEND", nullptr, 0);
  return out;
}

// `raw` as a zlib stream with a window of 2^window_bits bytes.
RowsBuf png_rows_test_deflate(const RowsBuf& raw, int window_bits = 15) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  RowsBuf out(deflateBound(&z, static_cast<uLong>(raw.size())));
  z.next_in = const_cast<std::uint8_t*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

RowsBuf png_rows_test_header(std::uint32_t width, std::uint32_t height, std::uint8_t color_type) {
  RowsBuf out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, ihdr;
  png_rows_test_put32(ihdr, width);
  png_rows_test_put32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, color_type, 0, 0, 0});
  png_rows_test_chunk(out, "IHDR", ihdr.data(), ihdr.size());
  return out;
}

// A picture of mixed gradients and noise filtered row by row with the types given in turn.
RowsBuf png_rows_test_filtered(std::uint32_t width, std::uint32_t height, unsigned bpp, const std::vector<int>& types) {
  const std::size_t n = std::size_t{width} * bpp;
  RowsBuf out, prior(n, 0), row(n);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      const unsigned noise = (seed >> 16) & 15;
      row[i] = i % 4 == 3 && bpp == 4 ? 255 : static_cast<std::uint8_t>((i * 7 + y * 3) % 256 + noise);
    }
    const int type = types[y % types.size()];
    out.push_back(static_cast<std::uint8_t>(type));
    for (std::size_t i = 0; i < n; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int paeth = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
      const int pred[] = {0, a, b, (a + b) / 2, paeth};
      out.push_back(static_cast<std::uint8_t>(row[i] - pred[type]));
    }
    prior = row;
  }
  return out;
}

TEST(PngRows, ReadAsLibpngReadsFilesOfOtherPrograms) {
  const struct {
    const char* name;
    const char* convert;  // the picture, then "PNG24" or "PNG32"
  } cases[] = {
      {"rgb_1x1", "-size 1x1 xc:orange PNG24"},
      {"rgb_1x9", "-size 1x9 plasma: -depth 8 PNG24"},
      {"rgba_3x7", "-size 3x7 plasma: -depth 8 -alpha set PNG32"},
      {"rgb_17x33", "-size 17x33 plasma: -depth 8 PNG24"},
      {"rgba_17x33", "-size 17x33 plasma: -depth 8 -alpha set PNG32"},
      {"rgb_noise", "-size 203x120 plasma: -attenuate 0.5 +noise Gaussian -depth 8 PNG24"},
      {"rgba_noise", "-size 203x120 plasma: -attenuate 0.5 +noise Gaussian -depth 8 -alpha set PNG32"},
      {"rgb_unfiltered", "-size 203x120 plasma: -depth 8 -quality 91 PNG24"},
      // Stored blocks over several 8 KiB chunks.
      {"rgba_stored", "-size 300x200 plasma: -depth 8 -alpha set -define png:compression-level=0 PNG32"},
  };
  for (const auto& c : cases) {
    const std::string convert = c.convert;
    const std::size_t last = convert.rfind(' ');
    const std::string path = (qv::test::temp_dir() / (std::string(c.name) + ".png")).string();
    ASSERT_EQ(qv::test::run("convert -seed 7 " + convert.substr(0, last) + " " + convert.substr(last + 1) + ":" + path), "");
    const RowsBuf png = qv::test::read_file(path);
    const auto slow = png_rows_test_libpng(png);
    ASSERT_TRUE(slow && slow->second) << c.name;
    // As written, then with the data in chunks of 1 byte, of none between, and of 3 bytes.
    const RowsParsed p = png_rows_test_parse(png);
    for (const RowsBuf& file : {png, png_rows_test_file(p.head, p.zdata, {1}), png_rows_test_file(p.head, p.zdata, {0, 2, 0, 3})}) {
      const std::optional<RowsOut> fast = png_rows_test_read(file);
      ASSERT_TRUE(fast) << c.name;
      EXPECT_EQ(fast->status, RowsRead::Read) << c.name;
      EXPECT_TRUE(fast->rgb == slow->first) << c.name;
    }
  }
  // One translucent pixel in the last row: the rows up to it are read, then NotOpaque.
  const std::string path = (qv::test::temp_dir() / "translucent.png").string();
  ASSERT_EQ(qv::test::run("convert -size 17x33 plasma: -depth 8 -alpha set -fill 'rgba(0,0,0,0.5)' -draw 'color 16,32 point' PNG32:" + path), "");
  const std::optional<RowsOut> fast = png_rows_test_read(qv::test::read_file(path));
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->status, RowsRead::NotOpaque);
}

TEST(PngRows, EveryFilterAtEveryPixelWidth) {
  const std::vector<std::vector<int>> filters = {{0}, {1}, {2}, {3}, {4}, {4, 2, 1, 3, 0}};
  for (const unsigned bpp : {3u, 4u}) {
    for (const std::uint32_t width : {1u, 2u, 3u, 5u, 17u, 64u}) {
      for (const auto& types : filters) {
        // A stream whose header shrinks its window to 512 bytes, which the wider pictures outgrow.
        const int window_bits = types.size() > 1 ? 9 : 15;
        const std::string what = std::to_string(bpp) + " bytes, " + std::to_string(width) + " wide, filter " +
                                 std::to_string(types[0]) + ", window " + std::to_string(window_bits);
        const RowsBuf head = png_rows_test_header(width, 11, bpp == 3 ? 2 : 6);
        const RowsBuf raw = png_rows_test_filtered(width, 11, bpp, types);
        const RowsBuf png = png_rows_test_file(head, png_rows_test_deflate(raw, window_bits), {50});
        const std::optional<RowsOut> fast = png_rows_test_read(png, 3);
        const auto slow = png_rows_test_libpng(png);
        ASSERT_TRUE(fast && slow) << what;
        EXPECT_EQ(fast->status, RowsRead::Read) << what;
        EXPECT_TRUE(fast->rgb == slow->first) << what;
      }
    }
  }
}

TEST(PngRows, DamagedFilesFailWhereLibpngRefusesThem) {
  constexpr std::uint32_t kW = 17, kH = 23;
  const RowsBuf head = png_rows_test_header(kW, kH, 6);
  const RowsBuf raw = png_rows_test_filtered(kW, kH, 4, {4, 2, 1, 3, 0});
  const RowsBuf zdata = png_rows_test_deflate(raw);
  const std::vector<std::size_t> sizes = {40, 0, 7, 100};
  const RowsBuf png = png_rows_test_file(head, zdata, sizes);
  ASSERT_EQ(png_rows_test_read(png)->status, RowsRead::Read);
  // Cut at every length, a bit flipped at every byte (CRCs kept, or mended for the data).
  for (std::size_t keep = 0; keep < png.size(); ++keep) png_rows_test_agrees(RowsBuf(png.begin(), png.begin() + keep), "cut at " + std::to_string(keep));
  for (std::size_t i = 0; i < png.size(); ++i) {
    RowsBuf bad = png;
    bad[i] ^= 0x10;
    png_rows_test_agrees(bad, "byte " + std::to_string(i) + " flipped");
  }
  for (std::size_t i = 0; i < zdata.size(); ++i) {
    RowsBuf bad = zdata;
    bad[i] ^= 0x01;
    png_rows_test_agrees(png_rows_test_file(head, bad, sizes), "data byte " + std::to_string(i) + " flipped");
  }
  // Damage that must fail outright, whatever libpng's row reading would have let through.
  RowsBuf bad_sum = zdata, bad_filter = raw, few_rows(raw.begin(), raw.end() - kW * 4 - 1), more_rows = raw;
  bad_sum.back() ^= 1;
  bad_filter[(kW * 4 + 1) * 5] = 5;
  more_rows.push_back(0);
  RowsBuf bad_crc = png;
  bad_crc[head.size() + 8 + 40 + 2] ^= 1;  // the first chunk's CRC
  RowsBuf foreign = png_rows_test_file(head, RowsBuf(zdata.begin(), zdata.begin() + 40), {40});
  foreign.resize(foreign.size() - 12);  // IEND
  png_rows_test_chunk(foreign, "tEXt", zdata.data(), 3);
  const RowsBuf rest = png_rows_test_file({}, RowsBuf(zdata.begin() + 40, zdata.end()), {1000});
  foreign.insert(foreign.end(), rest.begin(), rest.end());
  const struct {
    const char* name;
    RowsBuf file;
  } failing[] = {
      {"bad sum", png_rows_test_file(head, bad_sum, sizes)},
      {"filter type 5", png_rows_test_file(head, png_rows_test_deflate(bad_filter), sizes)},
      {"a row short", png_rows_test_file(head, png_rows_test_deflate(few_rows), sizes)},
      {"a byte past the rows", png_rows_test_file(head, png_rows_test_deflate(more_rows), sizes)},
      {"bad CRC", bad_crc},
      {"a chunk between the data", foreign},
  };
  for (const auto& f : failing) {
    const std::optional<RowsOut> fast = png_rows_test_read(f.file);
    ASSERT_TRUE(fast) << f.name;
    EXPECT_EQ(fast->status, RowsRead::Failed) << f.name;
  }
}

}  // namespace
}  // namespace qv::images::detail
