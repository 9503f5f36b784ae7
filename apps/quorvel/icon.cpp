/*
 * Turns PNG bytes held in memory into RGBA pixels through libpng's simplified API. The header is
 * read and its size checked before the pixel buffer is allocated; every failure comes back as
 * text.
 */
#include "quorvel/icon.hpp"

#include <png.h>

#include <cstring>
#include <vector>

namespace qv::app {

std::expected<ui::ColorImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  // The API wants a zeroed struct carrying this version before its first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return std::unexpected(std::string(image.message));
  }
  // An icon is small; a header asking for more is damaged.
  if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
    png_image_free(&image);
    return std::unexpected(std::string("icon size out of range"));
  }
  // Set before the buffer is sized, since PNG_IMAGE_SIZE depends on it: four bytes a pixel, at
  // most 4 MiB.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    return std::unexpected(message);
  }
  ui::ColorImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.reserve(std::size_t(out.width) * out.height);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) out.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
  return out;
}

}  // namespace qv::app
