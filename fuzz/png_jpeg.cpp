// PNG files re-encoded as JPEG strip by strip, as PDF export's image compression reads them: what
// comes out must read back, every scan whole, at the size it claims. The rows read for it, where
// every one is read, must be the rows libpng decodes from the same file: the common layouts are read
// without libpng, which must not make a damaged file pass. A changed byte mostly breaks a chunk's
// CRC, which both readers refuse; so the file is also tried with every CRC mended, which lets the
// damage reach the stream and the filters.
#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "images/detail/codecs.hpp"
#include "images/jpeg.hpp"

namespace {

std::uint32_t png_jpeg_crc(const std::uint8_t* p, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// The file with the CRC of every whole chunk set to match its type and data.
std::vector<std::uint8_t> png_jpeg_mended(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(data.begin(), data.end());
  for (std::size_t at = 8; out.size() >= at && out.size() - at >= 12;) {
    const std::uint32_t n = std::uint32_t{out[at]} << 24 | std::uint32_t{out[at + 1]} << 16 | std::uint32_t{out[at + 2]} << 8 | out[at + 3];
    if (n > out.size() - at - 12) break;
    const std::uint32_t crc = png_jpeg_crc(out.data() + at + 4, std::size_t{n} + 4);
    for (int k = 0; k < 4; ++k) out[at + 8 + n + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    at += 12 + std::size_t{n};
  }
  return out;
}

void png_jpeg_check(std::span<const std::uint8_t> data) {
  const auto jpeg = qv::images::png_as_jpeg(data, 90);
  if (jpeg) {
    const auto header = qv::images::jpeg_header(jpeg->bytes);
    if (!header || header->width != jpeg->width || header->height != jpeg->height) std::abort();
    if (!qv::images::jpeg_intact(jpeg->bytes)) std::abort();
  }
  qv::images::PixelSize size;
  auto rows = qv::images::detail::png_rows(data, &size);
  // Pictures of a few megapixels at most, so that a file claiming a large one stays quick.
  if (!rows || std::uint64_t{size.width} * size.height > (1u << 22)) return;
  std::vector<std::uint8_t> row(std::size_t{size.width} * 3);
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t y = 0; y < size.height; ++y) {
    if (qv::images::detail::png_read_rows(*rows, row.data(), 1) != qv::images::detail::RowsRead::Read) return;
    rgb.insert(rgb.end(), row.begin(), row.end());
  }
  const auto whole = qv::images::detail::png_decode(data);
  if (!whole || whole->pixels.size() != rgb.size() / 3 * 4) std::abort();
  for (std::size_t i = 0, j = 0; i < whole->pixels.size(); i += 4, j += 3) {
    if (whole->pixels[i + 3] != 255 || whole->pixels[i] != rgb[j] || whole->pixels[i + 1] != rgb[j + 1] ||
        whole->pixels[i + 2] != rgb[j + 2]) {
      std::abort();
    }
  }
}

}  // namespace

QV_FUZZ_TARGET(png_jpeg) {
  png_jpeg_check(data);
  png_jpeg_check(png_jpeg_mended(data));
}
