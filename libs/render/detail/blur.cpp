#include "render/detail/blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace qv::raster::detail {
namespace {

// Below this deviation three boxes are too coarse a Gaussian (their widths move in steps of one
// pixel); the sampled kernel is used instead, as SVG renderers do.
constexpr double kBoxFrom = 2.0;
// Callers blur wide deviations at a reduced resolution; this only keeps a wild value from asking for
// windows no line can hold.
constexpr double kMaxSigma = 10'000.0;
// Lines are blurred several at a time, side by side in memory, so that each step of a pass works on a
// run of bytes the compiler can take a vector at a time: rows in blocks of kRows (a pass along the
// rows), columns in strips of kColumns (a pass down them).
constexpr int kRows = 16;
constexpr int kColumns = 64;

// A window [i - lo, i + hi] around element i.
struct Box {
  int lo = 0, hi = 0;
};

// The three boxes of a deviation of at least kBoxFrom.
std::array<Box, 3> boxes_for(double sigma) {
  const int d = static_cast<int>(std::floor(sigma * 3.0 * std::sqrt(2.0 * std::numbers::pi) / 4.0 + 0.5));
  if (d % 2 == 1) {
    const int h = (d - 1) / 2;
    return {Box{h, h}, Box{h, h}, Box{h, h}};
  }
  const int h = d / 2;
  return {Box{h, h - 1}, Box{h - 1, h}, Box{h, h}};
}

bool blurs(double sigma) { return sigma > 0.0 && std::isfinite(sigma); }

// One box pass over `count` elements of `lanes` bytes each, side by side in `src` and `dst`;
// outside them counts as 0. The window's sums slide one element at a time, in three stretches so
// that the middle one tests nothing. `Lanes`, when not 0, fixes the lane count at compile time.
template <int Lanes>
void box_pass(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, int count, int lanes, Box box,
              std::uint32_t* __restrict sums) {
  const int n = Lanes > 0 ? Lanes : lanes;
  const std::size_t step = static_cast<std::size_t>(n);
  const float scale = 1.0f / static_cast<float>(box.lo + box.hi + 1);
  for (int l = 0; l < n; ++l) sums[l] = 0;
  for (int j = 0; j <= box.hi && j < count; ++j) {
    for (int l = 0; l < n; ++l) sums[l] += src[static_cast<std::size_t>(j) * step + static_cast<std::size_t>(l)];
  }
  auto emit = [&](int i) {
    std::uint8_t* __restrict out = dst + static_cast<std::size_t>(i) * step;
    for (int l = 0; l < n; ++l) out[l] = static_cast<std::uint8_t>(static_cast<float>(sums[l]) * scale + 0.5f);
  };
  auto add = [&](int j) {
    const std::uint8_t* __restrict in = src + static_cast<std::size_t>(j) * step;
    for (int l = 0; l < n; ++l) sums[l] += in[l];
  };
  auto sub = [&](int j) {
    const std::uint8_t* __restrict in = src + static_cast<std::size_t>(j) * step;
    for (int l = 0; l < n; ++l) sums[l] -= in[l];
  };
  // Element i adds element i + hi + 1 (while there is one) and drops element i − lo (once there is).
  const int adds_until = std::max(count - box.hi - 1, 0), subs_from = std::min(box.lo, count);
  int i = 0;
  for (; i < std::min(adds_until, subs_from); ++i) {
    emit(i);
    add(i + box.hi + 1);
  }
  for (; i < adds_until; ++i) {
    emit(i);
    add(i + box.hi + 1);
    sub(i - box.lo);
  }
  for (; i < count; ++i) {
    emit(i);
    if (i >= box.lo) sub(i - box.lo);
  }
}

// The sampled Gaussian of a small deviation, its weights summing to 1.
std::vector<float> kernel_for(double sigma) {
  const int r = blur_reach(sigma);
  std::vector<float> k(static_cast<std::size_t>(2 * r + 1));
  double sum = 0.0;
  for (int i = -r; i <= r; ++i) {
    // The centre's weight is 1 outright: 0 / 2σ² is 0 / 0 for a deviation whose square underflows.
    const double w = i == 0 ? 1.0 : std::exp(-static_cast<double>(i * i) / (2.0 * sigma * sigma));
    k[static_cast<std::size_t>(i + r)] = static_cast<float>(w);
    sum += w;
  }
  for (float& w : k) w = static_cast<float>(w / sum);
  return k;
}

// One convolution with `kernel` (odd length, centred) from `src` to `dst`, laid out as box_pass's.
void kernel_pass(const std::uint8_t* src, std::uint8_t* dst, int count, int lanes, const std::vector<float>& kernel,
                 std::vector<float>& acc) {
  const std::size_t n = static_cast<std::size_t>(lanes);
  const int r = static_cast<int>(kernel.size() / 2);
  acc.resize(n);
  for (int i = 0; i < count; ++i) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const int j0 = std::max(i - r, 0), j1 = std::min(i + r, count - 1);
    for (int j = j0; j <= j1; ++j) {
      const float w = kernel[static_cast<std::size_t>(j - i + r)];
      const std::uint8_t* in = src + static_cast<std::size_t>(j) * n;
      for (std::size_t l = 0; l < n; ++l) acc[l] += w * static_cast<float>(in[l]);
    }
    std::uint8_t* out = dst + static_cast<std::size_t>(i) * n;
    for (std::size_t l = 0; l < n; ++l) out[l] = static_cast<std::uint8_t>(std::min(acc[l] + 0.5f, 255.0f));
  }
}

// All passes of one direction. A block of lines is gathered side by side into `a`, element by
// element, blurred through `b` and back, and scattered again by the caller.
struct Passes {
  bool gaussian = false;
  std::array<Box, 3> boxes{};
  std::vector<float> kernel;

  explicit Passes(double sigma) {
    gaussian = sigma < kBoxFrom;
    if (gaussian) {
      kernel = kernel_for(sigma);
    } else {
      boxes = boxes_for(sigma);
    }
  }

  // Blurs count × lanes bytes in `a` (with `b` beside it as scratch); the result is in `a`.
  template <int Lanes>
  void run(std::vector<std::uint8_t>& a, std::vector<std::uint8_t>& b, int count, int lanes) const {
    thread_local std::vector<std::uint32_t> sums;
    thread_local std::vector<float> acc;
    b.resize(a.size());
    if (gaussian) {
      kernel_pass(a.data(), b.data(), count, lanes, kernel, acc);
      a.swap(b);
      return;
    }
    sums.resize(static_cast<std::size_t>(lanes));
    box_pass<Lanes>(a.data(), b.data(), count, lanes, boxes[0], sums.data());
    box_pass<Lanes>(b.data(), a.data(), count, lanes, boxes[1], sums.data());
    box_pass<Lanes>(a.data(), b.data(), count, lanes, boxes[2], sums.data());
    a.swap(b);
  }
};

void run_parallel(const ParallelFor& parallel, int count, const std::function<void(int, int)>& body) {
  if (parallel && count > 1) {
    parallel(count, body);
  } else {
    body(0, count);
  }
}

// Along the rows: rows y0..y1 (at most kRows) gathered pixel by pixel.
template <int C>
void blur_rows(const Passes& passes, std::uint8_t* pixels, int width, std::size_t stride, int y0, int y1) {
  thread_local std::vector<std::uint8_t> a, b;
  const int rows = y1 - y0, lanes = rows * C;
  a.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(lanes));
  for (int x = 0; x < width; ++x) {
    std::uint8_t* element = a.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(lanes);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* px = pixels + static_cast<std::size_t>(y0 + r) * stride + static_cast<std::size_t>(x) * C;
      std::copy(px, px + C, element + r * C);
    }
  }
  if (rows == kRows) {
    passes.run<kRows * C>(a, b, width, lanes);
  } else {
    passes.run<0>(a, b, width, lanes);
  }
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* element = a.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(lanes);
    for (int r = 0; r < rows; ++r) {
      std::uint8_t* px = pixels + static_cast<std::size_t>(y0 + r) * stride + static_cast<std::size_t>(x) * C;
      std::copy(element + r * C, element + r * C + C, px);
    }
  }
}

// Down the columns: columns x0..x1 (at most kColumns) gathered row by row.
template <int C>
void blur_columns(const Passes& passes, std::uint8_t* pixels, int height, std::size_t stride, int x0, int x1) {
  thread_local std::vector<std::uint8_t> a, b;
  const int lanes = (x1 - x0) * C;
  const std::size_t n = static_cast<std::size_t>(lanes);
  a.resize(static_cast<std::size_t>(height) * n);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x0) * C;
    std::copy(row, row + n, a.data() + static_cast<std::size_t>(y) * n);
  }
  if (x1 - x0 == kColumns) {
    passes.run<kColumns * C>(a, b, height, lanes);
  } else {
    passes.run<0>(a, b, height, lanes);
  }
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* element = a.data() + static_cast<std::size_t>(y) * n;
    std::copy(element, element + n, pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x0) * C);
  }
}

template <int C>
void blur_channels(std::uint8_t* pixels, int width, int height, std::size_t stride, double sigma_x, double sigma_y,
                   const ParallelFor& parallel) {
  if (blur_reach(sigma_x) > 0) {
    const Passes passes(std::min(sigma_x, kMaxSigma));
    run_parallel(parallel, (height + kRows - 1) / kRows, [&](int b0, int b1) {
      for (int b = b0; b < b1; ++b) blur_rows<C>(passes, pixels, width, stride, b * kRows, std::min(height, (b + 1) * kRows));
    });
  }
  if (blur_reach(sigma_y) > 0) {
    const Passes passes(std::min(sigma_y, kMaxSigma));
    run_parallel(parallel, (width + kColumns - 1) / kColumns, [&](int s0, int s1) {
      for (int s = s0; s < s1; ++s) {
        blur_columns<C>(passes, pixels, height, stride, s * kColumns, std::min(width, (s + 1) * kColumns));
      }
    });
  }
}

}  // namespace

int blur_reach(double sigma) {
  if (!blurs(sigma)) return 0;
  sigma = std::min(sigma, kMaxSigma);
  if (sigma < kBoxFrom) return static_cast<int>(std::ceil(3.0 * sigma));
  int reach = 0;
  for (const Box& b : boxes_for(sigma)) reach += std::max(b.lo, b.hi);
  return reach;
}

void blur(std::uint8_t* pixels, int width, int height, std::size_t stride, int channels, double sigma_x,
          double sigma_y, const ParallelFor& parallel) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  if (channels == 1) {
    blur_channels<1>(pixels, width, height, stride, sigma_x, sigma_y, parallel);
    return;
  }
  blur_channels<4>(pixels, width, height, stride, sigma_x, sigma_y, parallel);
  // Each channel rounds on its own; premultiplied colour must not end above its alpha.
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
      const std::uint8_t a = px[3];
      px[0] = std::min(px[0], a);
      px[1] = std::min(px[1], a);
      px[2] = std::min(px[2], a);
    }
  }
}

}  // namespace qv::raster::detail
