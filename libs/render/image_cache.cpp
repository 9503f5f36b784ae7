// Decoding placed files into pixmaps, and the process-wide cache of decoded pictures and their
// halved levels.
#include "render/image_cache.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "images/kinds.hpp"
#include "images/raster.hpp"
#include "images/svg.hpp"
#include "render/pdf_pages.hpp"

namespace qv {
namespace {

constexpr std::uint32_t kMaxPixmapSide = 65'535;

std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>((static_cast<std::uint32_t>(c) * a + 127) / 255);
}

// The longer side of placed PDF pages and SVG drawings decoded for drawing, whatever the zoom.
constexpr std::uint32_t kPlacedSide = 3000;

bool is_pdf(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0;
}

// The inks of a CMYK TIFF as display pixels, (255 − c)(255 − k) ÷ 255 per channel: a stand-in for
// the files decode_rgba cannot open (BigTIFF), not a colour-managed separation.
std::optional<Rendered> from_cmyk(const images::CmykRaster& raster) {
  const std::uint64_t n = std::uint64_t{raster.width} * raster.height;
  if (raster.cmyk.size() < n * 4 || (raster.alpha && raster.alpha->size() < n)) return std::nullopt;
  Rendered out;
  out.width = raster.width;
  out.height = raster.height;
  out.pixels.resize(n * 4);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t* s = &raster.cmyk[i * 4];
    const std::uint32_t k = 255 - s[3];
    const std::uint8_t a = raster.alpha ? (*raster.alpha)[i] : 255;
    for (int ch = 0; ch < 3; ++ch) {
      const auto v = static_cast<std::uint8_t>((255 - s[ch]) * k / 255);
      out.pixels[i * 4 + ch] = premultiply(v, a);
    }
    out.pixels[i * 4 + 3] = a;
  }
  return out;
}

}  // namespace

namespace {

// The first `total` bytes of a decoder's pixels, copied a piece at a time with each piece's source
// pages given back once copied, so a large picture is never held twice: the reserved bytes are
// touched only as they are written. A piece is copied with memcpy into the room made for it: under
// AddressSanitizer a vector's insert comes to its memmove, which copies a byte at a time.
std::vector<std::uint8_t> taken_pixels(images::PixelBuffer& from, std::size_t total) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  total = std::min(total, from.size());
  std::vector<std::uint8_t> out;
  out.reserve(total);
  for (std::size_t at = 0; at < total; at += kPiece) {
    const std::size_t len = std::min(kPiece, total - at);
    out.resize(at + len);
    std::memcpy(out.data() + at, from.data() + at, len);
    from.discard(at, len);
  }
  return out;
}

}  // namespace

std::optional<Rendered> decode_pixmap_page(std::span<const std::uint8_t> bytes, std::uint32_t page) {
  if (is_pdf(bytes)) return render_pdf_page(bytes, page, kPlacedSide);
  if (images::is_svg(bytes)) {
    std::optional<images::PremultipliedRaster> drawn = images::render_svg(bytes, kPlacedSide);
    if (!drawn || drawn->width > kMaxPixmapSide || drawn->height > kMaxPixmapSide) return std::nullopt;
    Rendered out;
    out.width = drawn->width;
    out.height = drawn->height;
    out.pixels = taken_pixels(drawn->pixels, drawn->pixels.size());
    return out;
  }
  std::optional<images::RgbaRaster> raster = images::decode_rgba(bytes);
  if (!raster) {
    if (!images::is_cmyk_tiff(bytes)) return std::nullopt;
    const std::optional<images::CmykRaster> cmyk = images::decode_cmyk_tiff(bytes);
    if (!cmyk || cmyk->width == 0 || cmyk->height == 0 || cmyk->width > kMaxPixmapSide ||
        cmyk->height > kMaxPixmapSide) {
      return std::nullopt;
    }
    return from_cmyk(*cmyk);
  }
  if (raster->width == 0 || raster->height == 0 || raster->width > kMaxPixmapSide ||
      raster->height > kMaxPixmapSide) {
    return std::nullopt;
  }
  const std::uint64_t n = std::uint64_t{raster->width} * raster->height;
  if (raster->pixels.size() < n * 4) return std::nullopt;
  Rendered out;
  out.width = raster->width;
  out.height = raster->height;
  out.pixels = taken_pixels(raster->pixels, static_cast<std::size_t>(n * 4));
  std::uint8_t* p = out.pixels.data();
  for (std::uint64_t i = 0; i < n; ++i, p += 4) {
    const std::uint8_t a = p[3];
    if (a == 255) continue;
    p[0] = premultiply(p[0], a);
    p[1] = premultiply(p[1], a);
    p[2] = premultiply(p[2], a);
  }
  return out;
}

namespace images {
namespace {

struct Key {
  const void* buffer = nullptr;
  std::uint32_t page = 0;
  std::uint8_t level = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    const std::size_t h = std::hash<const void*>{}(k.buffer);
    return h ^ (std::hash<std::uint64_t>{}((std::uint64_t{k.page} << 8) | k.level) + 0x9e3779b97f4a7c15ULL + (h << 6) +
                (h >> 2));
  }
};

struct Entry {
  ByteBuffer buffer;
  Pixmap pixmap;
  std::uint64_t last_use = 0;
};

// A failed decode is held by a weak reference: it keeps no bytes, and it names its buffer through the
// buffer's owner (its control block, which the weak reference keeps from being reused), so a new
// buffer at the address of a freed one never matches it.
using WeakBuffer = std::weak_ptr<const std::vector<std::uint8_t>>;

bool same_owner(const WeakBuffer& a, const ByteBuffer& b) { return !a.owner_before(b) && !b.owner_before(a); }

struct Cache {
  std::unordered_map<Key, Entry, KeyHash> entries;
  std::unordered_map<Key, WeakBuffer, KeyHash> failed;  // level always 0
  // Records of freed buffers are swept when the map reaches this size, which then becomes twice
  // what is left (at least kFirstSweep), so sweeping costs O(1) per failure.
  std::size_t sweep_at = 64;
  std::uint64_t total = 0;
  std::uint64_t counter = 0;
  std::uint64_t decodes = 0;
};

constexpr std::size_t kFirstSweep = 64;

void sweep_failed(Cache& c) {
  if (c.failed.size() < c.sweep_at) return;
  std::erase_if(c.failed, [](const auto& kv) { return kv.second.expired(); });
  c.sweep_at = std::max(kFirstSweep, 2 * c.failed.size());
}

// images::CACHE: the one cache of the process, created on first use and never cleared as a whole.
struct Guarded {
  std::mutex mutex;
  Cache cache;
};

Guarded& cache_state() {
  static Guarded* g = new Guarded;  // never destroyed: renders may run while the process ends
  return *g;
}

std::uint64_t cost_of(const Pixmap& p) { return p ? std::uint64_t{p->width} * p->height * 4 : 0; }

}  // namespace

Pixmap lookup(const void* buffer, std::uint32_t page, std::uint8_t level) {
  Guarded& g = cache_state();
  std::lock_guard lock(g.mutex);
  ++g.cache.counter;
  const auto it = g.cache.entries.find(Key{buffer, page, level});
  if (it == g.cache.entries.end()) return nullptr;
  it->second.last_use = g.cache.counter;
  return it->second.pixmap;
}

void store(const ByteBuffer& buffer, std::uint32_t page, std::uint8_t level, Pixmap pixmap) {
  Guarded& g = cache_state();
  // Entries evicted here are released after the lock is let go.
  std::vector<Entry> dropped;
  std::lock_guard lock(g.mutex);
  Cache& c = g.cache;
  ++c.counter;
  const Key key{buffer.get(), page, level};
  const std::uint64_t cost = cost_of(pixmap);
  if (auto it = c.entries.find(key); it != c.entries.end()) {
    c.total -= cost_of(it->second.pixmap);
    dropped.push_back(std::move(it->second));
    c.entries.erase(it);
  }
  c.entries.emplace(key, Entry{buffer, std::move(pixmap), c.counter});
  c.total += cost;
  if (c.total <= kEvictAbove) return;
  std::vector<std::pair<std::uint64_t, Key>> order;
  order.reserve(c.entries.size());
  for (const auto& [k, e] : c.entries) order.emplace_back(e.last_use, k);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [use, k] : order) {
    if (c.total <= kEvictTo) break;
    if (k == key) continue;
    auto it = c.entries.find(k);
    c.total -= cost_of(it->second.pixmap);
    dropped.push_back(std::move(it->second));
    c.entries.erase(it);
  }
}

Pixmap decoded(const ByteBuffer& buffer, std::uint32_t page) {
  if (!buffer) return nullptr;
  if (Pixmap hit = lookup(buffer.get(), page, 0)) return hit;
  Guarded& g = cache_state();
  {
    std::lock_guard lock(g.mutex);
    const auto it = g.cache.failed.find(Key{buffer.get(), page, 0});
    if (it != g.cache.failed.end() && same_owner(it->second, buffer)) return nullptr;
    ++g.cache.decodes;
  }
  std::optional<Rendered> pixels;
  try {
    pixels = decode_pixmap_page(*buffer, page);
  } catch (const std::bad_alloc&) {
    // A picture the process had no memory for is not drawn now, and not remembered as failed: a
    // later draw, once memory is freed, decodes it again.
    return nullptr;
  }
  if (!pixels) {
    std::lock_guard lock(g.mutex);
    g.cache.failed.insert_or_assign(Key{buffer.get(), page, 0}, WeakBuffer(buffer));
    sweep_failed(g.cache);
    return nullptr;
  }
  Pixmap p = std::make_shared<const Rendered>(std::move(*pixels));
  store(buffer, page, 0, p);
  return p;
}

Pixmap mip(const ByteBuffer& buffer, std::uint32_t page, double width, double scale) {
  Pixmap base = decoded(buffer, page);
  if (!base) return nullptr;
  const double res = base->width / std::max(width, 0.000001);
  const double need = scale * kResolutionSafety;
  // Also a resolution or scale that is no number keeps the full picture.
  if (!(0.5 * res >= need)) return base;
  Pixmap cur = base;
  for (int k = 1;; ++k) {
    if (cur->width <= kMinHalvingSide || k > kMaxLevel || cur->height <= kMinHalvingSide) return cur;
    const auto level = static_cast<std::uint8_t>(k);
    Pixmap next = lookup(buffer.get(), page, level);
    if (!next) {
      next = std::make_shared<const Rendered>(halve(*cur));
      store(buffer, page, level, next);
    }
    cur = std::move(next);
    if (res / std::ldexp(1.0, k + 1) < need) return cur;
  }
}

Rendered halve(const Rendered& src) {
  const std::uint32_t w = src.width, h = src.height;
  Rendered out;
  out.width = w < 2 ? 1 : w / 2;
  out.height = h < 2 ? 1 : h / 2;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  if (w == 0 || h == 0 || src.pixels.size() < std::size_t{w} * h * 4) return out;
  const std::uint8_t* s = src.pixels.data();
  std::uint8_t* d = out.pixels.data();
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::size_t r0 = std::min(2 * y, h - 1), r1 = std::min(2 * y + 1, h - 1);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::size_t c0 = std::min(2 * x, w - 1), c1 = std::min(2 * x + 1, w - 1);
      const std::uint8_t* p00 = s + (r0 * w + c0) * 4;
      const std::uint8_t* p01 = s + (r0 * w + c1) * 4;
      const std::uint8_t* p10 = s + (r1 * w + c0) * 4;
      const std::uint8_t* p11 = s + (r1 * w + c1) * 4;
      for (int ch = 0; ch < 4; ++ch) {
        *d++ = static_cast<std::uint8_t>((p00[ch] + p01[ch] + p10[ch] + p11[ch]) >> 2);
      }
    }
  }
  return out;
}

CacheStats cache_stats() {
  Guarded& g = cache_state();
  std::lock_guard lock(g.mutex);
  const auto live = std::count_if(g.cache.failed.begin(), g.cache.failed.end(),
                                  [](const auto& kv) { return !kv.second.expired(); });
  return {g.cache.entries.size(), g.cache.total, static_cast<std::uint64_t>(live), g.cache.decodes};
}

}  // namespace images
}  // namespace qv
