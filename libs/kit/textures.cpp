#include "kit/textures.hpp"

#include <algorithm>

namespace qv::ui {

bool region_fits(const TextureInfo& texture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                 std::uint32_t height) {
  return width > 0 && height > 0 && std::uint64_t{x} + width <= texture.width &&
         std::uint64_t{y} + height <= texture.height;
}

bool region_fits(const TextureInfo& texture, std::uint32_t x, std::uint32_t y, const ColorImage& image) {
  return image.pixels.size() == std::size_t(image.width) * std::size_t(image.height) &&
         region_fits(texture, x, y, image.width, image.height);
}

TextureId MemoryTextures::create(const ColorImage& image, TextureOptions options) {
  if (image.width == 0 || image.height == 0 || image.width > max_side_ || image.height > max_side_ ||
      image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) {
    return {};
  }
  const TextureId id{next_++};
  textures_.emplace(id, Entry{image, options});
  return id;
}

TextureId MemoryTextures::reserve(std::uint32_t width, std::uint32_t height, TextureOptions options) {
  ColorImage blank;
  blank.width = width;
  blank.height = height;
  if (width == 0 || height == 0 || width > max_side_ || height > max_side_) return {};
  blank.pixels.assign(std::size_t(width) * height, Color32{});
  return create(blank, options);
}

void MemoryTextures::update(TextureId id, const ColorImage& image) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) return;
  it->second.image = image;
}

void MemoryTextures::update_region(TextureId id, std::uint32_t x, std::uint32_t y, const ColorImage& image) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  ColorImage& into = it->second.image;
  if (!region_fits({into.width, into.height, {}}, x, y, image)) return;
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const auto from = image.pixels.begin() + std::ptrdiff_t(std::size_t(row) * image.width);
    std::copy(from, from + image.width, into.pixels.begin() + std::ptrdiff_t((std::size_t(y) + row) * into.width + x));
  }
}

void MemoryTextures::free(TextureId id) { textures_.erase(id); }

std::optional<TextureInfo> MemoryTextures::info(TextureId id) const {
  auto it = textures_.find(id);
  if (it == textures_.end()) return std::nullopt;
  return TextureInfo{it->second.image.width, it->second.image.height, it->second.options};
}

const ColorImage* MemoryTextures::image(TextureId id) const {
  auto it = textures_.find(id);
  return it == textures_.end() ? nullptr : &it->second.image;
}

}  // namespace qv::ui
