// The content of a placed graphic: raster pictures and PDF pages (with the item's hidden PDF layers
// switched off) from the decoded-image cache at the level the zoom needs, the placeholder of video
// and sound, and the fast-display grey box. SVG drawings, Photoshop files (their composite image) and
// EPS files (their preview) come through the cache like pictures.
//
// Process-wide state: the plate pictures (plate_pixmap_cache below), one mutex over at most 33
// entries keyed by the address of the source pixmap and the plate; an entry keeps its source alive,
// so the address cannot be reused while it lives. The per-pixel conversion runs without the lock, and
// no other lock is held with it.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "render/cmyk_lut.hpp"
#include "render/image_cache.hpp"
#include "render/pdf_layers.hpp"
#include "render/renderer.hpp"
#include "render/thread_state.hpp"

namespace qv {
namespace {

constexpr raster::Rgba kFastBox{178 / 255.0f, 178 / 255.0f, 178 / 255.0f, 1.0f};
constexpr raster::Rgba kMediaBack{48 / 255.0f, 48 / 255.0f, 52 / 255.0f, 1.0f};
constexpr raster::Rgba kMediaPlay{235 / 255.0f, 235 / 255.0f, 235 / 255.0f, 1.0f};
constexpr std::size_t kMaxPlatePictures = 32;

bool is_media(std::string_view mime) {
  return mime.size() >= 6 && (mime.starts_with("video/") || mime.starts_with("audio/"));
}

struct PlateEntry {
  images::Pixmap source;
  images::Pixmap plate;
};

struct PlateCache {
  std::mutex mutex;
  std::map<std::pair<const void*, std::uint8_t>, PlateEntry> map;
};

PlateCache& plate_pixmap_cache() {
  static PlateCache* c = new PlateCache;  // never destroyed: renders may run while the process ends
  return *c;
}

}  // namespace

bool drawn_as_box(std::span<const std::uint8_t>) { return false; }

images::Pixmap plate_pixmap(const images::Pixmap& pixels, std::uint8_t plate) {
  PlateCache& cache = plate_pixmap_cache();
  const std::pair<const void*, std::uint8_t> key{pixels.get(), plate};
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.map.find(key); it != cache.map.end()) return it->second.plate;
  }
  Rendered grey = *pixels;
  for (std::size_t i = 0; i + 4 <= grey.pixels.size(); i += 4) {
    if (grey.pixels[i + 3] == 0) continue;
    const auto g = plate_grey({grey.pixels[i], grey.pixels[i + 1], grey.pixels[i + 2], grey.pixels[i + 3]}, plate);
    std::memcpy(&grey.pixels[i], g.data(), 4);
  }
  auto made = std::make_shared<const Rendered>(std::move(grey));
  PlateEntry dropped;
  std::lock_guard lock(cache.mutex);
  if (cache.map.size() > kMaxPlatePictures) cache.map.clear();
  PlateEntry& slot = cache.map[key];
  dropped = std::exchange(slot, PlateEntry{pixels, made});
  return made;
}

void Renderer::draw_graphic(raster::Context& context, const DrawContext& dc, const Graphic& graphic,
                            const Affine& item_xf) {
  const Shared<Asset>* found = dc.doc->assets.get(graphic.asset);
  if (!found || !*found) return;
  const Asset& asset = **found;
  const Affine t = dc.view * item_xf * graphic.xf;
  context.set_transform(t);
  const double w = graphic.size.width, h = graphic.size.height;
  const Rect box{0, 0, w, h};
  if (is_media(asset.mime)) {
    context.set_paint(kMediaBack);
    context.fill_rect(box);
    const double s = 0.18 * std::min(w, h), cx = w / 2, cy = h / 2;
    BezPath play;
    play.move_to({cx - 0.6 * s, cy - s});
    play.line_to({cx + s, cy});
    play.line_to({cx - 0.6 * s, cy + s});
    play.close_path();
    context.set_paint(kMediaPlay);
    context.fill_path(play);
    return;
  }
  const DisplayQuality quality = dc.options ? dc.options->display_quality : DisplayQuality::High;
  const std::span<const std::uint8_t> bytes =
      asset.bytes ? std::span<const std::uint8_t>(*asset.bytes) : std::span<const std::uint8_t>();
  if (quality == DisplayQuality::Fast || drawn_as_box(bytes)) {
    context.set_paint(kFastBox);
    context.fill_rect(box);
    return;
  }
  double scale = std::sqrt(std::abs(t.a * t.d - t.b * t.c));
  if (quality == DisplayQuality::Typical) scale = std::min(scale, 1.0);
  images::ByteBuffer source = asset.bytes;
  const std::vector<std::string>& hidden = thread_state::hidden_layers();
  if (!hidden.empty() && bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0) {
    source = pdf_layers::layered(source, hidden);
  }
  images::Pixmap pixels = images::mip(source, asset.page, w, scale);
  if (!pixels) return;
  if (const std::optional<std::uint8_t> plate = thread_state::plate()) pixels = plate_pixmap(pixels, *plate);
  context.set_paint(raster::ImagePaint{pixels});
  context.set_paint_transform(Affine::scale(w / std::max<double>(pixels->width, 1),
                                            h / std::max<double>(pixels->height, 1)));
  context.fill_rect(box);
  context.reset_paint_transform();
}

}  // namespace qv
