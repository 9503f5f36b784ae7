#pragma once
// The rasteriser's Gaussian blur of 8-bit pixels, shared by its blur and shadow-only filter layers.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qv::raster::detail {

// Runs body(begin, end) over pieces of [0, count) that together cover it once, perhaps on several
// threads at a time; null runs the whole range on the calling thread.
using ParallelFor = std::function<void(int count, const std::function<void(int begin, int end)>& body)>;

// How many pixels beyond a pixel a blur of standard deviation `sigma` (in pixels) takes from or gives
// to, on each side: 0 when it changes nothing.
int blur_reach(double sigma);

// Blurs `height` rows of `width` pixels in place, each pixel `channels` interleaved bytes (4 for
// premultiplied colour, 1 for a plane of coverage), rows `stride` bytes apart, by `sigma_x` along the
// rows and `sigma_y` down the columns (pixels; a value not above 0 or not finite leaves that
// direction alone). Outside the pixels counts as transparent. Deviations of 2 and more are three box
// blurs of the width the SVG filter effects give (the first two a half pixel off centre when it is
// even), smaller ones the sampled Gaussian within 3σ. With 4 channels the fourth is alpha, and no
// colour comes out above it.
void blur(std::uint8_t* pixels, int width, int height, std::size_t stride, int channels, double sigma_x,
          double sigma_y, const ParallelFor& parallel = nullptr);

}  // namespace qv::raster::detail
