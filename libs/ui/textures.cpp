/*
 * Keeps images in a map under ids handed out by a counter, so a stored texture can be read back by
 * id.
 */
#include "ui/textures.hpp"

namespace qv::ui {

TextureId MemoryTextures::create(const ColorImage& image, TextureOptions options) {
  // A rejected image stores nothing and uses up no id.
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) {
    return {};
  }
  const TextureId id{next_++};
  textures_.emplace(id, Entry{image, options});
  return id;
}

void MemoryTextures::update(TextureId id, const ColorImage& image) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) return;
  // The size may change here, while the options given at creation stay.
  it->second.image = image;
}

void MemoryTextures::free(TextureId id) { textures_.erase(id); }

std::optional<TextureInfo> MemoryTextures::info(TextureId id) const {
  auto it = textures_.find(id);
  if (it == textures_.end()) return std::nullopt;
  return TextureInfo{it->second.image.width, it->second.image.height, it->second.options};
}

// Points into the stored entry, so it must not be used after that id is freed.
const ColorImage* MemoryTextures::image(TextureId id) const {
  auto it = textures_.find(id);
  return it == textures_.end() ? nullptr : &it->second.image;
}

}  // namespace qv::ui
