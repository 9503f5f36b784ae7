#pragma once
// The image a render produces (and image paints take): premultiplied sRGB RGBA8 pixels, rows top to
// bottom without gaps, and its encoding as a PNG file.
#include <cstdint>
#include <span>
#include <vector>

namespace qv {

struct Rendered {
  // width × height × 4 bytes: R, G, B, A with the colour premultiplied by alpha.
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // An 8-bit RGBA PNG with straight alpha: a pixel whose alpha a is 1..254 has each colour channel c
  // written as min((c × 255 + a / 2) / a, 255), so (128, 0, 0, 128) is written (255, 0, 0, 128).
  // Pixels past the end of a short buffer are written as zeros. Empty, with an error logged under the
  // target "quorvel_render", when the image cannot be encoded (a side of 0 or above the PNG limit,
  // memory). The image is not changed.
  std::vector<std::uint8_t> to_png() const;

  friend bool operator==(const Rendered&, const Rendered&) = default;
};

// The same PNG from premultiplied pixels held elsewhere (a window's picture, whose buffer is not a
// Rendered's): `pixels` as Rendered::pixels, read in place rather than copied into one first.
std::vector<std::uint8_t> premultiplied_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                            std::uint32_t height);

}  // namespace qv
