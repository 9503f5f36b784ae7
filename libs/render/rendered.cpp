// Rendered images as PNG files: the rows are un-premultiplied one at a time on their way into the
// image module's PNG writer, so no straight copy of the whole image is ever held.
#include "render/rendered.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.hpp"
#include "images/png_write.hpp"

namespace qv {
namespace {

constexpr std::string_view kTarget = "quorvel_render";

}  // namespace

std::vector<std::uint8_t> Rendered::to_png() const { return premultiplied_png(pixels, width, height); }

std::vector<std::uint8_t> premultiplied_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                            std::uint32_t height) {
  std::size_t row_bytes = 0, total = 0;
  if (__builtin_mul_overflow(static_cast<std::size_t>(width), std::size_t{4}, &row_bytes) ||
      __builtin_mul_overflow(row_bytes, static_cast<std::size_t>(height), &total)) {
    log::error(kTarget, std::to_string(width) + "\u00d7" + std::to_string(height) + " image is too large");
    return {};
  }
  // Row y with straight alpha; bytes past the end of the buffer read as zeros.
  const auto straight_row = [&](std::uint32_t y, std::uint8_t* row) {
    const std::size_t offset = static_cast<std::size_t>(y) * row_bytes;
    const std::size_t have = offset < pixels.size() ? std::min(row_bytes, pixels.size() - offset) : 0;
    if (have > 0) std::memcpy(row, pixels.data() + offset, have);
    if (have < row_bytes) std::memset(row + have, 0, row_bytes - have);
    for (std::size_t i = 0; i < row_bytes; i += 4) {
      const unsigned a = row[i + 3];
      if (a == 0 || a == 255) continue;
      for (std::size_t c = 0; c < 3; ++c) {
        const unsigned v = (row[i + c] * 255u + a / 2) / a;
        row[i + c] = static_cast<std::uint8_t>(v < 255u ? v : 255u);
      }
    }
  };
  auto png = images::encode_png(width, height, straight_row);
  if (!png) {
    log::error(kTarget, "PNG encode: " + png.error());
    return {};
  }
  return std::move(*png);
}

}  // namespace qv
