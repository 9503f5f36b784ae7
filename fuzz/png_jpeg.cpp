// PNG files re-encoded as JPEG strip by strip, as PDF export's image compression reads them: what
// comes out must read back, every scan whole, at the size it claims. The rows read for it, where
// every one is read, must be the rows libpng decodes from the same file: the common layouts are read
// without libpng, which must not make a damaged file pass.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "images/detail/codecs.hpp"
#include "images/jpeg.hpp"

QV_FUZZ_TARGET(png_jpeg) {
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
