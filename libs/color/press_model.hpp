#pragma once
// The built-in CMYK space: a parametric model of a coated offset press built from a few measured Lab
// patches. Forward (CMYK -> XYZ) for display and proofing, separation (Lab -> CMYK) with black
// generation, an ink limit and an iterative solve, and gamut mapping for the four intents.
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "color/cms_types.hpp"
#include "color/color.hpp"
#include "color/lab.hpp"

namespace qv::cms {

// The measurements a press model is built from.
struct PressParams {
  std::string name;
  std::array<float, 4> dot_gain{};  // mid-tone gain of c, m, y, k (0.2 = 20 % at a 50 % dot)
  // Lab (D50) of the eight overprints of c, m, y indexed by a bit mask (bit 0 cyan, bit 1 magenta,
  // bit 2 yellow): paper, C, M, C+M, Y, C+Y, M+Y, C+M+Y.
  std::array<Lab, 8> primaries_lab{};
  Lab black_lab;            // solid black on paper
  float ink_limit = 3.0f;   // largest c + m + y + k
  float black_start = 0.1f; // gray component below which no black is generated
  float black_max = 0.95f;  // black generated for a full gray component
  float black_power = 1.25f;

  // The SWOP-like set behind "Vantrel Design Generic CMYK (SWOP-like)".
  static PressParams swop_like();
};

// Gamut boundary: the largest paper-relative chroma per lightness row (L ~ 2 r) and 5-degree hue
// column, and the lightness of each column's most chromatic point.
struct Gbd {
  static constexpr int kRows = 51;
  static constexpr int kCols = 72;
  std::array<float, kRows * kCols> cmax{};  // row-major
  std::array<float, kCols> cusp_l{};

  float at(int row, int col) const { return cmax[static_cast<std::size_t>(row * kCols + col)]; }
};

// Immutable once built, except for the gamut boundary, which is built once on first use; shared
// read-only between threads.
class GenericCmyk {
 public:
  explicit GenericCmyk(PressParams params);
  GenericCmyk(const GenericCmyk&) = delete;
  GenericCmyk& operator=(const GenericCmyk&) = delete;

  const PressParams& params() const { return params_; }
  const std::array<Xyz, 8>& primary_xyz() const { return primary_xyz_; }
  const std::array<Xyz, 8>& primary_xyz_k() const { return primary_xyz_k_; }
  // XYZ of the paper.
  Xyz white() const { return white_; }
  // The darkest printable colour, paper-relative, scaled to the D50 white.
  Xyz black_point() const { return black_point_; }

  // The forward model; inks are clamped to 0..1 (NaN counts as no ink).
  Xyz to_xyz(float c, float m, float y, float k) const;
  // Paper-relative Lab: unprinted paper is (100, 0, 0) whatever its colour.
  Lab to_lab_rel(float c, float m, float y, float k) const;
  // The inks that print a paper-relative Lab: black generation, ink limit, no value below 0.0001.
  Cmyk4 separate(Lab lab) const;
  // The c, m, y that with black `k` come closest to `target` (damped Gauss-Newton from `start`).
  std::array<float, 3> solve_cmy(Lab target, std::array<float, 3> start, float k) const;
  // The paper-relative Lab that separate() should reproduce for a Lab under an intent.
  Lab gamut_map(Lab lab, Intent intent, bool bpc) const;
  // Built on the first call, then shared.
  const Gbd& gbd() const;
  float max_chroma(float l, float hue_degrees) const;
  // CIEDE2000 between a Lab and its printed reproduction.
  float gamut_error(Lab lab) const;

 private:
  Lab rel_lab(Xyz xyz) const;

  PressParams params_;
  std::array<Xyz, 8> primary_xyz_{};
  std::array<Xyz, 8> primary_xyz_k_{};
  Xyz white_;
  Xyz black_point_;
  mutable std::once_flag gbd_once_;
  mutable std::unique_ptr<const Gbd> gbd_;
};

}  // namespace qv::cms
