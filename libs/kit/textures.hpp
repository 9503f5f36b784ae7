#pragma once
// The texture service: images the painter can draw (the canvas's page image, icons), made from RGBA
// pixels and kept by the graphics layer until freed. With `premultiplied` the pixels carry colour
// already multiplied by alpha (the page renderer's output) and are blended as such, without the dark
// fringe straight-alpha blending would give their edges.
#include <cstdint>
#include <map>
#include <optional>

#include "kit/input.hpp"
#include "kit/types.hpp"

namespace qv::ui {

struct TextureId {
  std::uint64_t value = 0;  // 0: no texture
  friend constexpr bool operator==(TextureId, TextureId) = default;
  friend constexpr auto operator<=>(TextureId, TextureId) = default;
  explicit constexpr operator bool() const { return value != 0; }
};

struct TextureOptions {
  bool linear = true;         // smooth sampling when scaled; false: nearest pixel
  bool premultiplied = true;  // the pixels' colour is multiplied by their alpha
  friend constexpr bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

struct TextureInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TextureOptions options;
};

class Textures {
 public:
  virtual ~Textures() = default;
  // A new texture holding the image; no texture (0) for an empty image or when the graphics layer
  // refuses it.
  virtual TextureId create(const ColorImage& image, TextureOptions options) = 0;
  // The same for an image the caller has no more use for: textures that keep their pixels in memory
  // take its storage rather than a copy of it; those that upload the pixels leave it as it was.
  virtual TextureId create(ColorImage&& image, TextureOptions options) {
    return create(static_cast<const ColorImage&>(image), options);
  }
  // A new texture of that size whose pixels are undefined until update_region fills them: an image
  // too large to hand over in one frame is given in bands. No texture (0) for a size it refuses.
  virtual TextureId reserve(std::uint32_t width, std::uint32_t height, TextureOptions options) = 0;
  // Replaces a texture's pixels (its size may change). Unknown ids are ignored.
  virtual void update(TextureId id, const ColorImage& image) = 0;
  // Replaces the pixels of the texture's rectangle with its top-left corner at (x, y) by the image;
  // nothing happens unless the rectangle lies wholly inside the texture.
  virtual void update_region(TextureId id, std::uint32_t x, std::uint32_t y, const ColorImage& image) = 0;
  virtual void free(TextureId id) = 0;
  virtual std::optional<TextureInfo> info(TextureId id) const = 0;
  // The longest side a texture may have, in pixels.
  virtual std::uint32_t max_side() const = 0;
};

// Textures kept in memory, for a context without a window: the images stay readable.
class MemoryTextures final : public Textures {
 public:
  // The largest side allowed (a graphics card's limit, for tests).
  explicit MemoryTextures(std::uint32_t max_side = 16384) : max_side_(max_side) {}
  TextureId create(const ColorImage& image, TextureOptions options) override;
  TextureId create(ColorImage&& image, TextureOptions options) override;
  TextureId reserve(std::uint32_t width, std::uint32_t height, TextureOptions options) override;
  void update(TextureId id, const ColorImage& image) override;
  void update_region(TextureId id, std::uint32_t x, std::uint32_t y, const ColorImage& image) override;
  void free(TextureId id) override;
  std::optional<TextureInfo> info(TextureId id) const override;
  std::uint32_t max_side() const override { return max_side_; }
  const ColorImage* image(TextureId id) const;
  std::size_t size() const { return textures_.size(); }

 private:
  // Whether `image` can be a texture: not empty, its pixels its size, no side past the largest.
  bool accepts(const ColorImage& image) const;
  // Keeps `image` as a new texture's pixels; no texture for a size refused.
  TextureId add(ColorImage image, TextureOptions options);

  struct Entry {
    ColorImage image;
    TextureOptions options;
  };
  std::map<TextureId, Entry> textures_;
  std::uint64_t next_ = 1;
  std::uint32_t max_side_;
};

// Whether a rectangle of `width` × `height` pixels, none empty, at (x, y) lies wholly within the texture.
bool region_fits(const TextureInfo& texture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                 std::uint32_t height);
// Whether an image of RGBA pixels fits a rectangle at (x, y) of a texture of that size wholly.
bool region_fits(const TextureInfo& texture, std::uint32_t x, std::uint32_t y, const ColorImage& image);

}  // namespace qv::ui
