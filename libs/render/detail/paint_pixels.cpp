#include "render/detail/paint_pixels.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/detail/numbers.hpp"

namespace qv::raster::detail {
namespace {

using qv::detail::clamp_unit;

// A NaN (a gradient position no circle reaches, worked out before the pixel is cleared) gives 0:
// std::max with the bound first returns the bound when the comparison fails.
std::uint8_t byte_of(float v) { return static_cast<std::uint8_t>(std::min(std::max(0.0f, v + 0.5f), 255.0f)); }

}  // namespace

BgraImage bgra_image(const Rendered& img, std::uint32_t max_side) {
  BgraImage out;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* src = img.pixels.data();
  std::uint32_t w = img.width, h = img.height;
  while (w > max_side || h > max_side) {
    const std::uint32_t nw = (w + 1) / 2, nh = (h + 1) / 2;
    std::vector<std::uint8_t> half(static_cast<std::size_t>(nw) * nh * 4);
    for (std::uint32_t y = 0; y < nh; ++y) {
      for (std::uint32_t x = 0; x < nw; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          unsigned sum = 0, n = 0;
          for (std::uint32_t dy = 0; dy < 2; ++dy) {
            for (std::uint32_t dx = 0; dx < 2; ++dx) {
              const std::uint32_t sx = 2 * x + dx, sy = 2 * y + dy;
              if (sx < w && sy < h) {
                sum += src[(static_cast<std::size_t>(sy) * w + sx) * 4 + static_cast<std::size_t>(ch)];
                ++n;
              }
            }
          }
          half[(static_cast<std::size_t>(y) * nw + x) * 4 + static_cast<std::size_t>(ch)] =
              static_cast<std::uint8_t>((sum + n / 2) / n);
        }
      }
    }
    rgba = std::move(half);
    src = rgba.data();
    w = nw;
    h = nh;
    ++out.shift;
  }
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.bgra.resize(static_cast<std::size_t>(w) * h * 4);
  // Through plain pointers: stores into the vector's bytes might alias its own size and data as far
  // as the compiler knows, which kept this loop to one byte at a time.
  std::uint8_t* __restrict dst = out.bgra.data();
  const std::uint8_t* __restrict from = src;
  const std::size_t n = out.bgra.size();
  std::uint8_t alpha = 255;
  for (std::size_t i = 0; i < n; i += 4) {
    dst[i] = from[i + 2];
    dst[i + 1] = from[i + 1];
    dst[i + 2] = from[i];
    dst[i + 3] = from[i + 3];
    alpha &= from[i + 3];
  }
  out.opaque = alpha == 255 && !out.bgra.empty();
  return out;
}

namespace {

struct BgraCacheEntry {
  std::weak_ptr<const Rendered> source;
  const Rendered* raw = nullptr;
  std::uint32_t max_side = 0;
  std::shared_ptr<const BgraImage> bgra;
  std::uint64_t used = 0;
};

struct BgraCache {
  std::mutex mutex;
  std::vector<BgraCacheEntry> entries;
  std::uint64_t clock = 0;
};

BgraCache& bgra_cache() {
  static BgraCache* const cache = new BgraCache;  // never destroyed: replays may run at exit
  return *cache;
}

constexpr std::size_t kBgraCacheBytes = std::size_t{128} << 20;
constexpr std::size_t kBgraCacheEntries = 64;

}  // namespace

std::shared_ptr<const BgraImage> cached_bgra_image(const std::shared_ptr<const Rendered>& image, std::uint32_t max_side) {
  BgraCache& cache = bgra_cache();
  {
    const std::lock_guard lock(cache.mutex);
    for (BgraCacheEntry& e : cache.entries) {
      // The pointer alone could name a later image at a freed one's address: the entry's own weak
      // reference must still lead to it.
      if (e.raw == image.get() && e.max_side == max_side && e.source.lock() == image) {
        e.used = ++cache.clock;
        return e.bgra;
      }
    }
  }
  auto made = std::make_shared<const BgraImage>(bgra_image(*image, max_side));
  const std::size_t bytes = made->bgra.size();
  if (bytes > kBgraCacheBytes / 4) return made;  // too large to keep beside others
  const std::lock_guard lock(cache.mutex);
  std::vector<BgraCacheEntry>& entries = cache.entries;
  std::erase_if(entries, [](const BgraCacheEntry& e) { return e.source.expired(); });
  std::size_t held = bytes;
  for (const BgraCacheEntry& e : entries) held += e.bgra->bgra.size();
  while (!entries.empty() && (held > kBgraCacheBytes || entries.size() + 1 > kBgraCacheEntries)) {
    auto oldest = std::min_element(entries.begin(), entries.end(),
                                   [](const BgraCacheEntry& a, const BgraCacheEntry& b) { return a.used < b.used; });
    held -= oldest->bgra->bgra.size();
    entries.erase(oldest);
  }
  entries.push_back({image, image.get(), max_side, made, ++cache.clock});
  return made;
}

PaintPixels::PaintPixels(const Paint& paint, const BgraImage* image, const Affine& to_paint) : to_paint_(to_paint) {
  const std::vector<ColorStop>* stops = nullptr;
  if (const auto* lg = std::get_if<LinearGradient>(&paint)) {
    stops = &lg->stops;
    const Vec2 v = lg->p1 - lg->p0;
    const double len2 = v.x * v.x + v.y * v.y;
    p0_ = lg->p0;
    kind_ = std::sqrt(len2) < DBL_EPSILON ? Kind::Solid : Kind::Linear;
    if (kind_ == Kind::Linear) d_ = {v.x / len2, v.y / len2};
  } else if (const auto* rg = std::get_if<RadialGradient>(&paint)) {
    stops = &rg->stops;
    c1_ = rg->c0;
    cd_ = rg->c1 - rg->c0;
    r1_ = rg->r0;
    dr_ = rg->r1 - rg->r0;
    const bool degenerate = std::abs(dr_) < DBL_EPSILON && std::hypot(cd_.x, cd_.y) < DBL_EPSILON;
    kind_ = degenerate ? Kind::Clear : Kind::Radial;
    a_ = cd_.x * cd_.x + cd_.y * cd_.y - dr_ * dr_;
    inv_a_ = a_ != 0 ? 1.0 / a_ : 0.0;
  } else if ((std::holds_alternative<ImagePaint>(paint) || std::holds_alternative<PicturePaint>(paint)) &&
             image != nullptr && image->width > 0 && image->height > 0) {
    kind_ = Kind::Image;
    image_ = image;
    const double f = std::ldexp(1.0, -image->shift);
    to_paint_ = Affine::scale(f, f) * to_paint;
  }
  if (stops == nullptr) return;
  for (const ColorStop& s : *stops) {
    stops_.push_back({clamp_unit(s.offset), clamp_unit(s.color.r), clamp_unit(s.color.g), clamp_unit(s.color.b),
                      clamp_unit(s.color.a)});
  }
  // Drawn in the order of their offsets; stops at one offset keep the order they were given in.
  std::stable_sort(stops_.begin(), stops_.end(), [](const Stop& a, const Stop& b) { return a.offset < b.offset; });
  if (stops_.empty()) {
    kind_ = Kind::Clear;
  } else if (stops_.size() == 1 || kind_ == Kind::Solid) {
    // One stop paints its colour; a linear gradient of no length the mean of its colours over 0..1,
    // the ends held, as cairo paints it.
    Stop mean = stops_.front();
    if (stops_.size() > 1) {
      mean = {0, 0, 0, 0, 0};
      auto add = [&](const Stop& s, double w) {
        mean.r += static_cast<float>(s.r * w);
        mean.g += static_cast<float>(s.g * w);
        mean.b += static_cast<float>(s.b * w);
        mean.a += static_cast<float>(s.a * w);
      };
      add(stops_.front(), stops_.front().offset);
      for (std::size_t i = 0; i + 1 < stops_.size(); ++i) {
        const double len = stops_[i + 1].offset - stops_[i].offset;
        add(stops_[i], len / 2);
        add(stops_[i + 1], len / 2);
      }
      add(stops_.back(), 1.0 - stops_.back().offset);
    }
    const float a = mean.a * 255.0f;
    solid_[0] = byte_of(mean.b * a);
    solid_[1] = byte_of(mean.g * a);
    solid_[2] = byte_of(mean.r * a);
    solid_[3] = byte_of(a);
    kind_ = Kind::Solid;
    return;
  }
  // Each segment runs from a stop to the next one at a greater offset; before the first and from
  // the last on the end colours hold.
  auto segment = [](const Stop& l, const Stop& r, float from, float to) {
    const float span = r.offset - l.offset;
    auto line = [&](float lv, float rv, float& v0, float& v1) {
      v1 = span > 0 ? (rv - lv) / span : 0.0f;
      v0 = lv - v1 * l.offset;
    };
    Segment s{from, to, 0, 0, 0, 0, 0, 0, 0, 0};
    line(l.a * 255.0f, r.a * 255.0f, s.a0, s.a1);
    line(l.r, r.r, s.r0, s.r1);
    line(l.g, r.g, s.g0, s.g1);
    line(l.b, r.b, s.b0, s.b1);
    return s;
  };
  segments_.push_back(segment(stops_.front(), stops_.front(), 0.0f, stops_.front().offset));
  for (std::size_t i = 0; i + 1 < stops_.size(); ++i) {
    if (stops_[i + 1].offset > stops_[i].offset) {
      segments_.push_back(segment(stops_[i], stops_[i + 1], stops_[i].offset, stops_[i + 1].offset));
    }
  }
  segments_.push_back(segment(stops_.back(), stops_.back(), stops_.back().offset, 1.0f));
}

void PaintPixels::colors(const float* ts, int count, std::uint8_t* out) const {
  // t is clamped to 0..1 (the ends held: pad); a NaN (a point no circle of a radial gradient reaches)
  // leaves the pixel clear.
  if (segments_.size() == 3) {
    // Two stops: one line between them, the ends held by clamping to it, which the compiler can take
    // several pixels at a time.
    const Segment& s = segments_[1];
    for (int i = 0; i < count; ++i) {
      const float x = std::clamp(ts[i], s.from, s.to);
      const float a = s.a0 + s.a1 * x;
      std::uint8_t* o = out + 4 * i;
      o[0] = byte_of(a * (s.b0 + s.b1 * x));
      o[1] = byte_of(a * (s.g0 + s.g1 * x));
      o[2] = byte_of(a * (s.r0 + s.r1 * x));
      o[3] = byte_of(a);
      if (ts[i] != ts[i]) std::fill(o, o + 4, 0);
    }
    return;
  }
  std::size_t k = 0;  // neighbouring pixels mostly share a segment
  for (int i = 0; i < count; ++i) {
    std::uint8_t* o = out + 4 * i;
    if (ts[i] != ts[i]) {
      std::fill(o, o + 4, 0);
      continue;
    }
    const float x = std::clamp(ts[i], 0.0f, 1.0f);
    while (k > 0 && x < segments_[k].from) --k;
    while (k + 1 < segments_.size() && x >= segments_[k + 1].from) ++k;
    const Segment& s = segments_[k];
    const float a = s.a0 + s.a1 * x;
    o[0] = byte_of(a * (s.b0 + s.b1 * x));
    o[1] = byte_of(a * (s.g0 + s.g1 * x));
    o[2] = byte_of(a * (s.r0 + s.r1 * x));
    o[3] = byte_of(a);
  }
}

void PaintPixels::image_row(double x, double step, double y, int count, std::uint8_t* out) const {
  // The bilinear sampling below, for a paint transform that does not turn rows: every pixel of the
  // row samples the same two image rows with the same weight. The arithmetic is the general loop's,
  // operation for operation (the four channels side by side), so the bytes are the same.
  const Affine& m = to_paint_;
  const int w = image_->width, h = image_->height;
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  const std::uint8_t* data = image_->bgra.data();
  auto index = [](double i, int n) { return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(n - 1))); };
  const double cy = m.c * y;
  const double v = m.b * x + m.d * y + m.f - 0.5;
  if (!std::isfinite(v)) {
    std::fill(out, out + 4 * static_cast<std::size_t>(count), 0);
    return;
  }
  const double fv = std::floor(v);
  const float wy = static_cast<float>(v - fv);
  const std::uint8_t* r0 = data + index(fv, h) * row;
  const std::uint8_t* r1 = data + index(fv + 1, h) * row;
#if defined(__SSE2__)
  // In SSE2's own instructions: on the baseline x86-64 target the generic vector conversions of the
  // loop below compile to a scalar conversion per channel. Bytes widen to 32-bit integers and convert
  // to floats exactly as those casts do; the clamped sums convert back by truncation, and packing
  // 0..255 with saturation keeps each value as the narrowing casts do.
  const __m128i zero = _mm_setzero_si128();
  auto load = [zero](const std::uint8_t* p) {
    std::int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i bytes = _mm_cvtsi32_si128(word);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
  };
  // Where the rows run level (the paint neither turns nor shears) each column samples the same two
  // image columns with the same weight on every row: worked out once per thread for the rows of one
  // paint, which a drawing fills one after another with the same x, step and count.
  struct Column {
    std::uint32_t x0, x1;  // byte offsets in an image row; x0 == kClear: the pixel stays clear
    float wx;
  };
  static constexpr std::uint32_t kClear = std::numeric_limits<std::uint32_t>::max();
  struct Columns {
    double a = 0, cy = 0, e = 0, x = 0, step = 0;
    int count = -1, w = 0;
    std::vector<Column> at;
  };
  thread_local Columns columns;
  if (!(columns.a == m.a && columns.cy == cy && columns.e == m.e && columns.x == x && columns.step == step &&
        columns.count == count && columns.w == w)) {
    columns.at.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const double dx = x + step * i;
      const double u = m.a * dx + cy + m.e - 0.5;
      Column& col = columns.at[static_cast<std::size_t>(i)];
      if (!std::isfinite(u)) {
        col = {kClear, kClear, 0.0f};
        continue;
      }
      const double fu = std::floor(u);
      col = {static_cast<std::uint32_t>(index(fu, w) * 4), static_cast<std::uint32_t>(index(fu + 1, w) * 4),
             static_cast<float>(u - fu)};
    }
    // Kept only where no later row's values can differ from these: with m.c zero cy is ±0, which
    // changes no sum that matters here.
    const bool level = m.c == 0;
    columns.a = level ? m.a : std::numeric_limits<double>::quiet_NaN();
    columns.cy = cy;
    columns.e = m.e;
    columns.x = x;
    columns.step = step;
    columns.count = count;
    columns.w = w;
  }
  const __m128 vy = _mm_set1_ps(wy), half = _mm_set1_ps(0.5f), top_byte = _mm_set1_ps(255.0f);
  for (int i = 0; i < count; ++i) {
    const Column& col = columns.at[static_cast<std::size_t>(i)];
    std::uint8_t* o = out + 4 * i;
    if (col.x0 == kClear) {
      std::fill(o, o + 4, 0);
      continue;
    }
    const __m128 vx = _mm_set1_ps(col.wx);
    const __m128 a = load(r0 + col.x0), b = load(r0 + col.x1), c = load(r1 + col.x0), d = load(r1 + col.x1);
    const __m128 top = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), vx));
    const __m128 bottom = _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(d, c), vx));
    const __m128 value = _mm_add_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), vy)), half);
    // Below 0 gives 0 and above 255 gives 255, as the comparisons below do (the sums are never NaN:
    // they mix bytes by finite weights).
    const __m128i ints = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), top_byte));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(ints, zero), zero);
    const std::int32_t word = _mm_cvtsi128_si32(packed);
    std::memcpy(o, &word, 4);
  }
#else
  using F4 = float __attribute__((vector_size(16)));
  using I4 = std::int32_t __attribute__((vector_size(16)));
  using U4 = std::uint8_t __attribute__((vector_size(4)));
  auto load = [](const std::uint8_t* p) {
    U4 bytes;
    std::memcpy(&bytes, p, 4);
    return __builtin_convertvector(bytes, F4);
  };
  for (int i = 0; i < count; ++i) {
    const double dx = x + step * i;
    const double u = m.a * dx + cy + m.e - 0.5;
    std::uint8_t* o = out + 4 * i;
    if (!std::isfinite(u)) {
      std::fill(o, o + 4, 0);
      continue;
    }
    const double fu = std::floor(u);
    const float wx = static_cast<float>(u - fu);
    const std::size_t x0 = index(fu, w) * 4, x1 = index(fu + 1, w) * 4;
    const F4 a = load(r0 + x0), b = load(r0 + x1), c = load(r1 + x0), d = load(r1 + x1);
    const F4 top = a + (b - a) * wx, bottom = c + (d - c) * wx;
    F4 value = top + (bottom - top) * wy + 0.5f;
    value = value < 0.0f ? F4{} : value;
    value = value > 255.0f ? F4{} + 255.0f : value;
    const U4 bytes = __builtin_convertvector(__builtin_convertvector(value, I4), U4);
    std::memcpy(o, &bytes, 4);
  }
#endif
}

void PaintPixels::span(double x, double step, double y, int count, std::uint8_t* out) const {
  const Affine& m = to_paint_;
  if (kind_ == Kind::Image && m.b == 0) {
    if (m.a == 1 && m.c == 0 && m.d == 1 && step == 1) {
      // Moved by whole pixels (an offscreen picture painted back): every sample falls on a pixel
      // centre, where bilinear weighting gives that pixel, so the row is copied.
      const double u = x + m.e - 0.5, v = y + m.f - 0.5;
      if (u == std::floor(u) && v == std::floor(v) && std::abs(u) < 1e15 && std::abs(v) < 1e15) {
        const int w = image_->width, h = image_->height;
        auto index = [](double i, int n) { return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(n - 1))); };
        const std::uint8_t* src = image_->bgra.data() + index(v, h) * static_cast<std::size_t>(w) * 4;
        for (int i = 0; i < count; ++i) {
          const std::size_t at = index(u + i, w) * 4;
          std::copy(src + at, src + at + 4, out + 4 * i);
        }
        return;
      }
    }
    image_row(x, step, y, count, out);
    return;
  }
  general_span(x, step, y, count, out);
}

void PaintPixels::general_span(double x, double step, double y, int count, std::uint8_t* out) const {
  const Affine& m = to_paint_;
  // Every value below follows from the pixel's device position (x + i·step, y) alone, never from its
  // neighbours, so a row cut anywhere gives the same pixels.
  thread_local std::vector<float> ts;
  switch (kind_) {
    case Kind::Clear: std::fill(out, out + 4 * static_cast<std::size_t>(count), 0); return;
    case Kind::Solid:
      for (int i = 0; i < count; ++i) std::copy(solid_, solid_ + 4, out + 4 * i);
      return;
    case Kind::Linear: {
      // t = dot(p − p0, d) with p = to_paint(x, y): a line in x for the row.
      const double slope = m.a * d_.x + m.b * d_.y;
      const double at_y = (m.c * y + m.e - p0_.x) * d_.x + (m.d * y + m.f - p0_.y) * d_.y;
      ts.resize(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) ts[static_cast<std::size_t>(i)] = static_cast<float>(slope * (x + step * i) + at_y);
      colors(ts.data(), count, out);
      return;
    }
    case Kind::Radial:
      ts.resize(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        // The largest t whose circle (c1 + t·cd, r1 + t·dr) passes through the point with a radius of
        // at least 0; NaN when there is none.
        const double dx = x + step * i;
        const double pdx = m.a * dx + m.c * y + m.e - c1_.x, pdy = m.b * dx + m.d * y + m.f - c1_.y;
        const double b = pdx * cd_.x + pdy * cd_.y + r1_ * dr_;
        const double c = pdx * pdx + pdy * pdy - r1_ * r1_;
        double t = std::numeric_limits<double>::quiet_NaN();
        if (a_ == 0) {
          if (b != 0) t = 0.5 * c / b;
        } else if (const double discr = b * b - a_ * c; discr >= 0) {
          const double root = std::sqrt(discr);
          const double t0 = (b + root) * inv_a_, t1 = (b - root) * inv_a_;
          t = t0 * dr_ >= -r1_ ? t0 : t1;
        }
        ts[static_cast<std::size_t>(i)] = t * dr_ >= -r1_ ? static_cast<float>(t) : std::numeric_limits<float>::quiet_NaN();
      }
      colors(ts.data(), count, out);
      return;
    case Kind::Image: {
      // Bilinear between the four nearest pixel centres, the edge pixels held beyond the image.
      const int w = image_->width, h = image_->height;
      const std::size_t row = static_cast<std::size_t>(w) * 4;
      const std::uint8_t* data = image_->bgra.data();
      auto index = [](double i, int n) { return static_cast<std::size_t>(std::clamp(i, 0.0, static_cast<double>(n - 1))); };
      for (int i = 0; i < count; ++i) {
        const double dx = x + step * i;
        const double u = m.a * dx + m.c * y + m.e - 0.5, v = m.b * dx + m.d * y + m.f - 0.5;
        std::uint8_t* o = out + 4 * i;
        if (!std::isfinite(u) || !std::isfinite(v)) {
          std::fill(o, o + 4, 0);
          continue;
        }
        const double fu = std::floor(u), fv = std::floor(v);
        const float wx = static_cast<float>(u - fu), wy = static_cast<float>(v - fv);
        const std::size_t x0 = index(fu, w) * 4, x1 = index(fu + 1, w) * 4;
        const std::size_t y0 = index(fv, h) * row, y1 = index(fv + 1, h) * row;
        for (std::size_t ch = 0; ch < 4; ++ch) {
          const float top = data[y0 + x0 + ch] + (data[y0 + x1 + ch] - data[y0 + x0 + ch]) * wx;
          const float bottom = data[y1 + x0 + ch] + (data[y1 + x1 + ch] - data[y1 + x0 + ch]) * wx;
          o[ch] = byte_of(top + (bottom - top) * wy);
        }
      }
      return;
    }
  }
}

}  // namespace qv::raster::detail
