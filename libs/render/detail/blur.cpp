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

// A window [i - lo, i + hi] around pixel i.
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

// One box pass in place over `count` elements `step` bytes apart, each `lanes` bytes (one pixel's
// channels, or a run of a row's bytes for a pass down the columns). Elements outside count as 0.
// Every output needs the inputs up to `lo` before it, which the pass has overwritten by then: `ring`
// keeps the last lo + 1 inputs.
void box_pass(std::uint8_t* base, int count, std::size_t step, int lanes, Box box, std::vector<std::uint32_t>& sums,
              std::vector<std::uint8_t>& ring) {
  const float scale = 1.0f / static_cast<float>(box.lo + box.hi + 1);
  const std::size_t n = static_cast<std::size_t>(lanes);
  const int slots = box.lo + 1;
  sums.assign(n, 0);
  ring.resize(static_cast<std::size_t>(slots) * n);
  for (int j = 0; j <= box.hi && j < count; ++j) {
    const std::uint8_t* in = base + static_cast<std::size_t>(j) * step;
    for (std::size_t l = 0; l < n; ++l) sums[l] += in[l];
  }
  for (int i = 0; i < count; ++i) {
    std::uint8_t* px = base + static_cast<std::size_t>(i) * step;
    std::uint8_t* saved = ring.data() + static_cast<std::size_t>(i % slots) * n;
    std::copy(px, px + n, saved);
    for (std::size_t l = 0; l < n; ++l) px[l] = static_cast<std::uint8_t>(static_cast<float>(sums[l]) * scale + 0.5f);
    if (const int add = i + box.hi + 1; add < count) {
      const std::uint8_t* in = base + static_cast<std::size_t>(add) * step;
      for (std::size_t l = 0; l < n; ++l) sums[l] += in[l];
    }
    if (const int sub = i - box.lo; sub >= 0) {
      const std::uint8_t* out = ring.data() + static_cast<std::size_t>(sub % slots) * n;
      for (std::size_t l = 0; l < n; ++l) sums[l] -= out[l];
    }
  }
}

// The sampled Gaussian of a small deviation, its weights summing to 1.
std::vector<float> kernel_for(double sigma) {
  const int r = blur_reach(sigma);
  std::vector<float> k(static_cast<std::size_t>(2 * r + 1));
  double sum = 0.0;
  for (int i = -r; i <= r; ++i) {
    const double w = std::exp(-static_cast<double>(i * i) / (2.0 * sigma * sigma));
    k[static_cast<std::size_t>(i + r)] = static_cast<float>(w);
    sum += w;
  }
  for (float& w : k) w = static_cast<float>(w / sum);
  return k;
}

// One convolution pass with `kernel` (odd length, centred), in place, through a copy of the inputs.
void kernel_pass(std::uint8_t* base, int count, std::size_t step, int lanes, const std::vector<float>& kernel,
                 std::vector<std::uint8_t>& copy, std::vector<float>& acc) {
  const std::size_t n = static_cast<std::size_t>(lanes);
  const int r = static_cast<int>(kernel.size() / 2);
  copy.resize(static_cast<std::size_t>(count) * n);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* px = base + static_cast<std::size_t>(i) * step;
    std::copy(px, px + n, copy.data() + static_cast<std::size_t>(i) * n);
  }
  acc.resize(n);
  for (int i = 0; i < count; ++i) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const int j0 = std::max(i - r, 0), j1 = std::min(i + r, count - 1);
    for (int j = j0; j <= j1; ++j) {
      const float w = kernel[static_cast<std::size_t>(j - i + r)];
      const std::uint8_t* in = copy.data() + static_cast<std::size_t>(j) * n;
      for (std::size_t l = 0; l < n; ++l) acc[l] += w * static_cast<float>(in[l]);
    }
    std::uint8_t* px = base + static_cast<std::size_t>(i) * step;
    for (std::size_t l = 0; l < n; ++l) px[l] = static_cast<std::uint8_t>(std::min(acc[l] + 0.5f, 255.0f));
  }
}

// All passes of one direction over one line of elements.
struct LinePasses {
  bool gaussian = false;
  std::array<Box, 3> boxes{};
  std::vector<float> kernel;

  explicit LinePasses(double sigma) {
    gaussian = sigma < kBoxFrom;
    if (gaussian) {
      kernel = kernel_for(sigma);
    } else {
      boxes = boxes_for(sigma);
    }
  }

  void run(std::uint8_t* base, int count, std::size_t step, int lanes) const {
    thread_local std::vector<std::uint32_t> sums;
    thread_local std::vector<std::uint8_t> bytes;
    thread_local std::vector<float> acc;
    if (gaussian) {
      kernel_pass(base, count, step, lanes, kernel, bytes, acc);
      return;
    }
    for (const Box& b : boxes) box_pass(base, count, step, lanes, b, sums, bytes);
  }
};

void run_parallel(const ParallelFor& parallel, int count, const std::function<void(int, int)>& body) {
  if (parallel && count > 1) {
    parallel(count, body);
  } else {
    body(0, count);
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
  const std::size_t ch = static_cast<std::size_t>(channels);
  if (blur_reach(sigma_x) > 0) {
    const LinePasses passes(std::min(sigma_x, kMaxSigma));
    run_parallel(parallel, height, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) passes.run(pixels + static_cast<std::size_t>(y) * stride, width, ch, channels);
    });
  }
  if (blur_reach(sigma_y) > 0) {
    // Down the columns a run of neighbouring columns at a time, so every step reads whole cache lines.
    constexpr int kColumns = 64;
    const LinePasses passes(std::min(sigma_y, kMaxSigma));
    const int runs = (width + kColumns - 1) / kColumns;
    run_parallel(parallel, runs, [&](int r0, int r1) {
      for (int r = r0; r < r1; ++r) {
        const int x0 = r * kColumns, x1 = std::min(width, x0 + kColumns);
        passes.run(pixels + static_cast<std::size_t>(x0) * ch, height, stride, (x1 - x0) * channels);
      }
    });
  }
  if (channels == 4) {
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
}

}  // namespace qv::raster::detail
