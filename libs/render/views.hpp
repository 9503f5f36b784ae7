#pragma once
// Whole-image views the canvas applies to a render: the soft proof, and the separations and
// ink-limit view.
#include <cstdint>

#include "color/proof.hpp"
#include "render/rendered.hpp"

namespace qv {

// Soft-proofs the image in place through the active colour management's proof table for `setup`.
// Each pixel with alpha above 0 is un-premultiplied (rounded), looked up, clamped, rounded and
// premultiplied again as (v × a + 127) / 255; alpha is kept and transparent pixels are not touched.
void proof_view(Rendered& image, const cms::ProofSetup& setup);

// Turns the image in place into the separations view: each pixel is composited over white and
// separated by the naive formula (k = 1 − max(R, G, B)); with `plate_on` it becomes the grey of plate
// `plate` (0 cyan … 3 black, larger as 3), otherwise the composited colour; with `limit_on`, a pixel
// whose four inks add up to more than `limit` (3.0 for 300 %) becomes (230, 40, 40). Every pixel ends
// opaque.
void separation_view(Rendered& image, bool plate_on, std::uint8_t plate, bool limit_on, float limit);

}  // namespace qv
