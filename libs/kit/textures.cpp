#include "kit/textures.hpp"

#include <cstring>
#include <type_traits>
#include <utility>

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

// Pixels that replace others are copied with std::memcpy into the storage the entry has: under
// AddressSanitizer (GCC 12) std::copy and a vector's assignment go through its memmove, which copies
// a byte at a time, some six times slower than its memcpy on a canvas-sized image.
namespace {

void copy_pixels(Color32* to, const Color32* from, std::size_t count) {
  static_assert(std::is_trivially_copyable_v<Color32>);
  if (count > 0) std::memcpy(to, from, count * sizeof(Color32));
}

bool whole(const ColorImage& image) {
  return image.pixels.size() == std::size_t(image.width) * std::size_t(image.height);
}

}  // namespace

bool MemoryTextures::accepts(const ColorImage& image) const {
  return image.width > 0 && image.height > 0 && image.width <= max_side_ && image.height <= max_side_ && whole(image);
}

TextureId MemoryTextures::add(ColorImage image, TextureOptions options) {
  if (!accepts(image)) return {};
  const TextureId id{next_++};
  textures_.emplace(id, Entry{std::move(image), options});
  return id;
}

TextureId MemoryTextures::create(const ColorImage& image, TextureOptions options) {
  // Copied whole: into fresh storage a vector's copy is the quicker road, since making room first
  // would set every pixel once more.
  return add(image, options);
}

TextureId MemoryTextures::create(ColorImage&& image, TextureOptions options) {
  // An image refused is left with the caller.
  if (!accepts(image)) return {};
  return add(std::move(image), options);
}

TextureId MemoryTextures::reserve(std::uint32_t width, std::uint32_t height, TextureOptions options) {
  if (width == 0 || height == 0 || width > max_side_ || height > max_side_) return {};
  ColorImage blank;
  blank.width = width;
  blank.height = height;
  blank.pixels.assign(std::size_t(width) * height, Color32{});
  return add(std::move(blank), options);
}

void MemoryTextures::update(TextureId id, const ColorImage& image) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  ColorImage& into = it->second.image;
  if (!whole(image) || &image == &into) return;
  into.width = image.width;
  into.height = image.height;
  if (into.pixels.size() != image.pixels.size()) {
    into.pixels = image.pixels;  // another size: new storage, as create makes it
    return;
  }
  copy_pixels(into.pixels.data(), image.pixels.data(), image.pixels.size());
}

void MemoryTextures::update_region(TextureId id, std::uint32_t x, std::uint32_t y, const ColorImage& image) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  ColorImage& into = it->second.image;
  if (!region_fits({into.width, into.height, {}}, x, y, image)) return;
  for (std::uint32_t row = 0; row < image.height; ++row) {
    copy_pixels(into.pixels.data() + (std::size_t(y) + row) * into.width + x,
                image.pixels.data() + std::size_t(row) * image.width, image.width);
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
