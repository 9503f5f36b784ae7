// The sample's evening landscape: a sky from plum-blue to orange, a pale sun with a glow, and three
// ranges of wavy hills, each nearer one darker and in front.
#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "doc/asset.hpp"
#include "engine/sample/sample.hpp"
#include "render/rendered.hpp"

namespace qv::sample {
namespace {

struct Rgb {
  float r, g, b;
};

// One channel to a byte: clamped to 0..1, scaled, clamped again and the fraction dropped.
std::uint8_t channel_byte(float c) {
  const float scaled = std::clamp(c, 0.0f, 1.0f) * 255.0f;
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

// The three ridge heights of one column, as fractions of the height from the top.
struct Ridges {
  float far, middle, near;
};

// Process-wide state: the PNG files of the pictures encoded lately, by size and shading, so that
// the sample opened again (a test's every window, each language of a run) shares the file encoded the
// first time rather than drawing and encoding some 3.4 million pixels again; the bytes are the same,
// since a picture depends on its size and shading alone. A document's asset holds the buffer as an
// asset shares any equal file's, and nobody writes to a shared buffer (doc/shared.hpp). At most
// kKeptPictures files are kept, the oldest dropped first; a failed encode is not kept, so that it is
// logged again. Guarded by `kept_mutex`, taken alone (the sample may be built on a worker thread).
struct KeptPicture {
  std::uint32_t width = 0, height = 0;
  std::uint32_t shading = 0;  // the bits of `t`
  Shared<Asset::Bytes> png;
};
constexpr std::size_t kKeptPictures = 4;
std::mutex kept_mutex;
std::vector<KeptPicture> kept_pictures;

Shared<Asset::Bytes> kept_png(std::uint32_t width, std::uint32_t height, std::uint32_t shading) {
  const std::lock_guard lock(kept_mutex);
  for (const KeptPicture& k : kept_pictures)
    if (k.width == width && k.height == height && k.shading == shading) return k.png;
  return nullptr;
}

void keep_png(std::uint32_t width, std::uint32_t height, std::uint32_t shading, Shared<Asset::Bytes> png) {
  const std::lock_guard lock(kept_mutex);
  if (kept_pictures.size() == kKeptPictures) kept_pictures.erase(kept_pictures.begin());
  kept_pictures.push_back({width, height, shading, std::move(png)});
}

}  // namespace

std::vector<std::uint8_t> image_pixels(std::uint32_t width, std::uint32_t height, float t) {
  if (width == 0 || height == 0) return {};
  // Every sum below is in single precision, as the picture's definition fixes it: the same pixels
  // on every machine that rounds IEEE floats the same way.
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float sun_x = 0.68f * w, sun_y = 0.42f * h;
  const float sun_r = 0.16f * h, glow_r = 0.5f * h;
  const float phase = 4.0f * t;
  const float top_r = 0.2f * t + 0.1f, top_b = 0.1f * t + 0.32f;
  const Rgb sun{1.0f, 0.86f, 0.55f};
  const Rgb far_hill{0.32f, 0.16f, 0.30f}, middle_hill{0.20f, 0.10f, 0.22f}, near_hill{0.10f, 0.06f, 0.14f};

  // The ridges depend on the column alone: four sines per column instead of per pixel.
  std::vector<Ridges> ridges(width);
  for (std::uint32_t x = 0; x < width; ++x) {
    const float u = static_cast<float>(x) / w;
    const float wave = 0.5f * std::sin(13.0f * u + phase);
    ridges[x] = {(std::sin(5.0f * u) + wave) * 0.05f + 0.62f,
                 (std::sin(8.0f * u + 1.0f) + wave) * 0.07f + 0.72f,
                 (std::sin(11.0f * u + 2.0f) + wave) * 0.04f + 0.84f};
  }

  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  std::uint8_t* p = out.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const float fy = static_cast<float>(y);
    const float v = fy / h;
    const float s = std::min(v / 0.62f, 1.0f);
    const Rgb sky{top_r + (0.95f - top_r) * s, 0.12f + (0.2f * t + 0.33f) * s, top_b + (0.30f - top_b) * s};
    const float dy = fy - sun_y;
    for (std::uint32_t x = 0; x < width; ++x, p += 4) {
      // The nearest range that reaches this row wins, and any range hides the sky, sun and glow.
      const Ridges& ridge = ridges[x];
      Rgb c;
      if (v > ridge.near) {
        c = near_hill;
      } else if (v > ridge.middle) {
        c = middle_hill;
      } else if (v > ridge.far) {
        c = far_hill;
      } else {
        const float dx = static_cast<float>(x) - sun_x;
        const float dist = std::sqrt(dx * dx + dy * dy);
        if (dist < sun_r) {
          c = sun;
        } else {
          const float fall = std::max(1.0f - (dist - sun_r) / glow_r, 0.0f);
          const float k = fall * fall * 0.5f;
          c = {sky.r + k, sky.g + 0.7f * k, sky.b + 0.3f * k};
        }
      }
      p[0] = channel_byte(c.r);
      p[1] = channel_byte(c.g);
      p[2] = channel_byte(c.b);
      p[3] = 255;
    }
  }
  return out;
}

AssetId image(Document& doc, std::string_view name, std::uint32_t width, std::uint32_t height, float t) {
  Asset asset;
  asset.id = AssetId{ids::take(doc.next_id)};
  asset.name = std::string(name);
  asset.mime = "image/png";
  asset.pixels = std::pair(width, height);
  asset.page = 0;
  const std::uint32_t shading = std::bit_cast<std::uint32_t>(t);
  asset.bytes = kept_png(width, height, shading);
  if (!asset.bytes) {
    Rendered picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = image_pixels(width, height, t);
    // Opaque pixels leave the encoder's un-premultiplying nothing to change. A failed encode has been
    // logged there; the asset is stored without bytes all the same.
    asset.bytes = share(picture.to_png());
    if (!asset.bytes->empty()) keep_png(width, height, shading, asset.bytes);
  }
  const AssetId id = asset.id;
  doc.assets.insert_or_assign(id, share(std::move(asset)));
  return id;
}

}  // namespace qv::sample
