#pragma once
// CIE colour functions shared by every colour part: Lab and XYZ against the D50 white, sRGB encoding,
// and the CIEDE2000 colour difference. Everything is 32-bit float except CIEDE2000, which is computed
// in 64-bit floats.
#include "color/color.hpp"

namespace qv::cms {

struct Lab {
  float l = 0, a = 0, b = 0;
  friend bool operator==(const Lab&, const Lab&) = default;
};

struct Xyz {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Xyz&, const Xyz&) = default;
};

namespace lab {

// The D50 white the profile connection space uses.
inline constexpr Xyz kD50{0.96422f, 1.0f, 0.82521f};
inline constexpr float kEpsilon = 0.008856452f;
inline constexpr float kKappa = 903.2963f;

// Lab against D50 to XYZ against D50.
Xyz lab_to_xyz(Lab lab);
// XYZ already divided by its white (X/Xn, Y/Yn, Z/Zn) to Lab. Paper-relative Lab divides by the
// paper's XYZ instead of D50.
Lab normalised_xyz_to_lab(Xyz normalised);
// XYZ against D50 to Lab.
Lab xyz_to_lab(Xyz xyz);

// sRGB transfer curve: linear light to the encoded value and back. Decoding does not clamp.
float srgb_encode(float linear);
float srgb_decode(float encoded);

// XYZ relative to the D50 white to sRGB (D50 to D65 adaptation included), clamped to 0..1; values
// within 1e-5 of 1 or below 1e-6 snap to exactly 1 and 0.
Rgb3 xyz_to_srgb(Xyz xyz);
Rgb3 lab_to_srgb(Lab lab);
// sRGB to Lab; components outside 0..1 are decoded by the same formulas, not clamped.
Lab srgb_to_lab(Rgb3 rgb);

// CIEDE2000 with kL = kC = kH = 1; symmetric in its arguments.
float delta_e2000(Lab lab1, Lab lab2);

}  // namespace lab
}  // namespace qv::cms
