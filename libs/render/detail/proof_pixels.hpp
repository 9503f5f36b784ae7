#pragma once
// The per-pixel soft-proof step shared by the soft-proof view and the render's blend-space preview.
#include <cstdint>

#include "color/proof.hpp"
#include "render/rendered.hpp"

namespace qv::detail {

// Proofs the pixels of [x0, x1) × [y0, y1) (clamped to the image) through `table`: each pixel with
// alpha a above 0 is un-premultiplied to min(round(c × 255 / a), 255), looked up, clamped to 0..1,
// rounded to v and premultiplied again as (v × a + 127) / 255. Alpha is kept; transparent pixels are
// not touched.
void proof_pixels(Rendered& image, const cms::ProofLut& table, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                  std::uint32_t y1);

}  // namespace qv::detail
