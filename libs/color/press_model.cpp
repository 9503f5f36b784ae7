/*
 * Predicts the colour of CMYK inks by averaging overprint colours by dot area, and inverts that
 * prediction numerically to find inks for a Lab. The constructor fills the overprint tables and
 * the paper white, which every later prediction reads. A Lab normally passes through gamut_map for
 * its intent and then separate, which calls solve_cmy repeatedly while it settles the black and
 * the ink total. Perceptual and saturation mapping also need the gamut boundary, sampled from the
 * same forward model on first use.
 */
#include "color/press_model.hpp"

#include <algorithm>
#include <cmath>
#include "color/detail/numbers.hpp"

namespace qv::cms {
namespace {

using Cmy = std::array<float, 3>;

// Clamp to 0..1 with NaN as 0, so a NaN ink never reaches the model's arithmetic.
using cms::detail::clamp01;

// atan2 gives -180..180, so -90 becomes 270. A tiny negative angle plus 360 can round to 360
// itself, so users of the result must accept that value.
float hue_degrees(float a, float b) {
  float h = std::fmod(std::atan2(b, a) * 57.29578f, 360.0f);
  if (h < 0.0f) h += 360.0f;
  return h;
}

// The boundary column of a hue in degrees. A NaN hue (every Lab of a press whose paper is black is
// NaN) takes column 0, as max_chroma does, instead of an undefined integer far out of the table.
int hue_column(float hue) {
  if (!(hue >= 0.0f)) return 0;
  // Hue 360 would give column 72, one past the end, hence the cap at 71.
  return std::min(static_cast<int>(std::fmin(hue, 360.0f) / 5.0f), Gbd::kCols - 1);
}

// The density rule for one channel of a primary overprinted with solid black: black adds less and
// less density to denser primaries. The half-density exponent mixes a base-10 density with base e.
float with_black(float paper, float black, float primary) {
  // Works in densities relative to the paper. The floor of 0.000001 limits a density to 6 and
  // keeps the logarithm finite for a zero tristimulus value.
  const float rho_k = std::fmax(black / paper, 0.000001f);
  const float dk = -std::log10(rho_k);
  // The floor avoids 0 / 0 when black is as light as the paper; q is then 0 and the primary keeps
  // its own density.
  const float s = std::fmax(2.0f * (1.0f - std::exp(-dk / 2.0f)), 0.000001f);
  const float rho_i = std::fmax(primary / paper, 0.000001f);
  const float di = -std::log10(rho_i);
  // For bare paper di is 0 and q reduces to dk, giving plain black. With dk 1.5 and di 1, q is
  // about 2.03 rather than the sum 2.5.
  const float q = 2.0f * (1.0f - std::exp(-(di + dk) / 2.0f)) * dk / s;
  // Overprinting black must not make a primary lighter than it was alone.
  const float d = std::isnan(di) ? q : std::fmax(q, di);
  return paper * std::pow(10.0f, -d);
}

// Squared distance, so thresholds compared with it are squares too.
float sum_sq(const Lab& a, const Lab& b) {
  const float dl = a.l - b.l, da = a.a - b.a, db = a.b - b.b;
  return dl * dl + da * da + db * db;
}

}  // namespace

PressParams PressParams::swop_like() {
  PressParams p;
  p.name = "Vantrel Design Generic CMYK (SWOP-like)";
  p.dot_gain = {0.2f, 0.2f, 0.2f, 0.22f};
  // The order is fixed: the weights in to_xyz and the use of entry 0 as paper both rely on it.
  p.primaries_lab = {{
      {93, -0.5f, 2.5f},  // paper
      {55, -37, -50},     // C
      {48, 74, -3},       // M
      {24, 22, -46},      // C+M
      {89, -5, 93},       // Y
      {50, -65, 27},      // C+Y
      {47, 68, 48},       // M+Y
      {24, 1, 0},         // C+M+Y
  }};
  p.black_lab = {19, 0.5f, 0.5f};
  p.ink_limit = 3.0f;
  p.black_start = 0.1f;
  p.black_max = 0.95f;
  p.black_power = 1.25f;
  return p;
}

// The order matters: white_ is needed by with_black, and both tables and white_ must be ready
// before to_xyz is called for the black point.
GenericCmyk::GenericCmyk(PressParams params) : params_(std::move(params)) {
  for (std::size_t i = 0; i < 8; ++i) primary_xyz_[i] = lab::lab_to_xyz(params_.primaries_lab[i]);
  white_ = primary_xyz_[0];
  const Xyz black = lab::lab_to_xyz(params_.black_lab);
  for (std::size_t i = 0; i < 8; ++i) {
    primary_xyz_k_[i] = {with_black(white_.x, black.x, primary_xyz_[i].x),
                         with_black(white_.y, black.y, primary_xyz_[i].y),
                         with_black(white_.z, black.z, primary_xyz_[i].z)};
  }
  Xyz best{1, 1, 1};
  // Tries three heavy blacks, filling the remaining ink allowance equally with c, m and y, and
  // keeps the lowest Y. With a limit of 3, k 0.8 leaves 0.733 for each and k 1 leaves 0.667.
  for (const float k : {0.8f, 0.9f, 1.0f}) {
    const float v = std::clamp((params_.ink_limit - k) / 3.0f, 0.0f, 1.0f);
    const Xyz xyz = to_xyz(v, v, v, k);
    const Xyz rel{xyz.x * lab::kD50.x / white_.x, xyz.y / white_.y, xyz.z * lab::kD50.z / white_.z};
    if (rel.y < best.y) best = rel;
  }
  black_point_ = best;
}

Xyz GenericCmyk::to_xyz(float c, float m, float y, float k) const {
  const float ink[4] = {clamp01(c), clamp01(m), clamp01(y), clamp01(k)};
  float g[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const float v = ink[i];
    // Dot gain is a parabola that is 0 at bare paper and at solid and peaks at half tone: gain 0.2
    // turns 0.5 into 0.7. Gains above 0.25 would overshoot 1 near solid, hence the clamp.
    g[i] = std::clamp(v + 4.0f * params_.dot_gain[i] * v * (1.0f - v), 0.0f, 1.0f);
  }
  const float cc = g[0], mm = g[1], yy = g[2], kk = g[3];
  // Share of the area covered by each c, m, y overprint if the dots overlap at random. The shares
  // sum to 1 and follow the bit-mask order of the primaries: cyan alone at 0.7 gives 0.3 paper and
  // 0.7 cyan.
  const float w[8] = {
      (1 - cc) * (1 - mm) * (1 - yy), cc * (1 - mm) * (1 - yy), (1 - cc) * mm * (1 - yy),
      cc * mm * (1 - yy),             (1 - cc) * (1 - mm) * yy, cc * (1 - mm) * yy,
      (1 - cc) * mm * yy,             cc * mm * yy,
  };
  Xyz out{0, 0, 0};
  for (std::size_t i = 0; i < 8; ++i) {
    const Xyz& p = primary_xyz_[i];
    const Xyz& pk = primary_xyz_k_[i];
    // Black is the fourth dot: a share kk of each overprint takes its colour from the table with
    // black.
    out.x += w[i] * ((1 - kk) * p.x + kk * pk.x);
    out.y += w[i] * ((1 - kk) * p.y + kk * pk.y);
    out.z += w[i] * ((1 - kk) * p.z + kk * pk.z);
  }
  return out;
}

Lab GenericCmyk::rel_lab(Xyz xyz) const {
  return lab::normalised_xyz_to_lab({xyz.x / white_.x, xyz.y / white_.y, xyz.z / white_.z});
}

Lab GenericCmyk::to_lab_rel(float c, float m, float y, float k) const { return rel_lab(to_xyz(c, m, y, k)); }

// call_once makes concurrent first callers wait for one build; if the build throws, the next
// caller tries again. The table is filled privately and stored in gbd_ last.
const Gbd& GenericCmyk::gbd() const {
  std::call_once(gbd_once_, [this] {
    auto g = std::make_unique<Gbd>();
    std::array<float, Gbd::kCols> cusp_c{};
    // A hue column that no sample reaches keeps a middle lightness as its cusp.
    g->cusp_l.fill(50.0f);
    // The slack keeps combinations that sum exactly to the limit from being lost to rounding.
    const float limit = params_.ink_limit + 0.001f;
    for (int i = 0; i <= 5; ++i) {
      const float k = static_cast<float>(i) / 5.0f;
      for (int j = 0; j <= 16; ++j) {
        const float c = static_cast<float>(j) / 16.0f;
        for (int n = 0; n <= 16; ++n) {
          const float m = static_cast<float>(n) / 16.0f;
          for (int p = 0; p <= 16; ++p) {
            const float y = static_cast<float>(p) / 16.0f;
            if (c + m + y + k > limit) continue;
            const Lab lab = to_lab_rel(c, m, y, k);
            const float r = std::round(lab.l / 2.0f);
            // Clamped before the conversion: an infinite lightness has no integer.
            const int row = r > 0.0f ? static_cast<int>(std::fmin(r, float(Gbd::kRows - 1))) : 0;
            const int col = hue_column(hue_degrees(lab.a, lab.b));
            const float chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
            float& cell = g->cmax[static_cast<std::size_t>(row * Gbd::kCols + col)];
            // fmax passes over a NaN chroma, and the comparison below is false for one, so neither
            // table takes it in.
            cell = std::fmax(cell, chroma);
            if (chroma > cusp_c[static_cast<std::size_t>(col)]) {
              cusp_c[static_cast<std::size_t>(col)] = chroma;
              g->cusp_l[static_cast<std::size_t>(col)] = lab.l;
            }
          }
        }
      }
    }
    // Smooth across hue, from the unsmoothed values (columns 0 and 71 are neighbours).
    const auto raw = g->cmax;
    for (int row = 0; row < Gbd::kRows; ++row) {
      for (int col = 0; col < Gbd::kCols; ++col) {
        auto at = [&](int cc) { return raw[static_cast<std::size_t>(row * Gbd::kCols + (cc + Gbd::kCols) % Gbd::kCols)]; };
        // Takes the largest of three neighbours, not their mean, so a column the sampling missed
        // is covered and no value shrinks.
        g->cmax[static_cast<std::size_t>(row * Gbd::kCols + col)] =
            std::fmax(at(col), std::fmax(at(col - 1), at(col + 1)));
      }
    }
    // Fill holes across lightness between the nearest filled rows; rows outside stay 0.
    for (int col = 0; col < Gbd::kCols; ++col) {
      auto cell = [&](int row) -> float& { return g->cmax[static_cast<std::size_t>(row * Gbd::kCols + col)]; };
      int below = -1;
      for (int row = 0; row < Gbd::kRows; ++row) {
        if (!(cell(row) > 0.0f)) continue;
        // Rows 10 and 13 holding 20 and 26 give rows 11 and 12 the values 22 and 24. Only rows
        // already passed are written, so filled values are never mistaken for samples.
        if (below >= 0 && row - below > 1) {
          const float lo = cell(below), hi = cell(row);
          for (int r = below + 1; r < row; ++r) {
            const float t = static_cast<float>(r - below) / static_cast<float>(row - below);
            cell(r) = lo + (hi - lo) * t;
          }
        }
        below = row;
      }
    }
    gbd_ = std::move(g);
  });
  return *gbd_;
}

float GenericCmyk::max_chroma(float l, float hue) const {
  const Gbd& g = gbd();
  if (!std::isfinite(hue)) hue = 0.0f;  // keeps the column index defined
  float h = std::fmod(hue, 360.0f);
  if (h < 0.0f) h += 360.0f;
  // Bilinear lookup that wraps in hue: 357.5 gives x 71.5, an equal mix of columns 71 and 0.
  const float x = h / 5.0f;
  const float jf = std::floor(x);
  const float fx = x - jf;
  const int j = static_cast<int>(jf);
  const int c0 = j % Gbd::kCols;
  const int c1 = (j + 1) % Gbd::kCols;
  const float ll = (std::isnan(l) ? 0.0f : std::clamp(l, 0.0f, 100.0f)) * 0.5f;
  const float i_f = std::floor(ll);
  const float fl = ll - i_f;
  const int r0 = static_cast<int>(i_f);
  // L* 100 falls on the last row, so its upper neighbour is the row itself.
  const int r1 = std::min(r0 + 1, Gbd::kRows - 1);
  return (1 - fl) * ((1 - fx) * g.at(r0, c0) + fx * g.at(r0, c1)) +
         fl * ((1 - fx) * g.at(r1, c0) + fx * g.at(r1, c1));
}

Lab GenericCmyk::gamut_map(Lab in, Intent intent, bool bpc) const {
  // Dividing by the paper instead of D50 keeps the measured colour, so a white brighter than the
  // paper gets an L* above 100. This returns first, so bpc has no effect here.
  if (intent == Intent::AbsoluteColorimetric) return rel_lab(lab::lab_to_xyz(in));

  Lab lab = in;  // taken as paper-relative: the D50 white becomes the paper white
  if (bpc || intent == Intent::Perceptual || intent == Intent::Saturation) {
    const Xyz x = lab::lab_to_xyz(lab);
    float v[3] = {x.x / lab::kD50.x, x.y, x.z / lab::kD50.z};
    const float p[3] = {black_point_.x / lab::kD50.x, black_point_.y, black_point_.z / lab::kD50.z};
    // Linear in XYZ: 0 moves to the black point and 1 stays 1, so with p 0.01 a value of 0.5
    // becomes 0.505.
    for (int i = 0; i < 3; ++i) v[i] = p[i] + (1.0f - p[i]) * v[i];
    lab = lab::normalised_xyz_to_lab({v[0], v[1], v[2]});
  }
  // Colours outside the gamut are left as they are; the solver in separate then looks for the
  // nearest printable one.
  if (intent == Intent::RelativeColorimetric) return lab;

  const float chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
  // A near neutral has no meaningful hue to look up. The negated test also returns a NaN chroma
  // from here.
  if (!(chroma > 0.001f)) return lab;
  const float hue = hue_degrees(lab.a, lab.b);
  const float cusp = gbd().cusp_l[static_cast<std::size_t>(hue_column(hue))];
  float new_chroma;
  if (intent == Intent::Perceptual) {
    const float r = std::fmax(max_chroma(lab.l, hue), 1.0f);
    // Moves lightness towards the cusp, where more chroma fits: chroma 80 against a boundary of 60
    // is a quarter over, so L* goes 0.225 of the way.
    if (chroma > r) lab.l += (cusp - lab.l) * std::clamp((chroma - r) / chroma, 0.0f, 1.0f) * 0.9f;
    // Lightness may have changed, so the boundary is read again. The floor of 1 keeps the division
    // below finite.
    const float t = std::fmax(max_chroma(lab.l, hue), 1.0f);
    float u = chroma / t;
    // Soft knee: everything past three quarters of the boundary goes into the last quarter.
    if (u > 0.75f) u = 0.75f + 0.25f * (1.0f - std::exp(-4.0f * (u - 0.75f)));
    new_chroma = t * u * 0.995f;
  } else {  // Saturation
    const float cm = max_chroma(lab.l, hue);
    if (chroma > cm) lab.l += std::clamp((chroma - cm) / std::fmax(chroma, 1.0f), 0.0f, 1.0f) * (cusp - lab.l);
    // Boosts chroma by a tenth but stops just inside the boundary at the new lightness.
    new_chroma = std::fmin(0.995f * max_chroma(lab.l, hue), 1.1f * chroma);
  }
  const float rad = hue * 0.017453292f;
  lab.a = new_chroma * std::cos(rad);
  lab.b = new_chroma * std::sin(rad);
  return lab;
}

// A step is kept only if it lowers the error, so the result is never worse than the clamped start.
// For an unreachable target it is the best point found, which need not match.
std::array<float, 3> GenericCmyk::solve_cmy(Lab target, std::array<float, 3> start, float k) const {
  Cmy x{clamp01(start[0]), clamp01(start[1]), clamp01(start[2])};
  Lab lab_x = to_lab_rel(x[0], x[1], x[2], k);
  float err = sum_sq(lab_x, target);
  float lambda = 0.001f;
  for (int iter = 0; iter < 40; ++iter) {
    // Equals a Lab distance below 0.01.
    if (err < 0.0001f) return x;
    // Forward differences, stepping away from the nearer bound.
    float jac[3][3];  // jac[row = L, a, b][col = c, m, y]
    for (std::size_t i = 0; i < 3; ++i) {
      // to_xyz clamps its inks, so a step past a bound would change nothing and make the
      // derivative 0.
      const float h = x[i] <= 0.5f ? 0.001f : -0.001f;
      Cmy xh = x;
      xh[i] += h;
      const Lab lh = to_lab_rel(xh[0], xh[1], xh[2], k);
      jac[0][i] = (lh.l - lab_x.l) / h;
      jac[1][i] = (lh.a - lab_x.a) / h;
      jac[2][i] = (lh.b - lab_x.b) / h;
    }
    const float res[3] = {lab_x.l - target.l, lab_x.a - target.a, lab_x.b - target.b};
    float a[3][3];
    float g[3];
    for (int i = 0; i < 3; ++i) {
      // Builds the normal equations: g is the gradient and a the product of the transposed
      // Jacobian with itself.
      g[i] = jac[0][i] * res[0] + jac[1][i] * res[1] + jac[2][i] * res[2];
      for (int j = 0; j < 3; ++j) a[i][j] = jac[0][i] * jac[0][j] + jac[1][i] * jac[1][j] + jac[2][i] * jac[2][j];
    }
    bool improved = false;
    Cmy next{};
    Lab lab_next;
    float err_next = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
      float m[3][3];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = a[i][j];
        // Larger lambda gives a shorter, more cautious step. The added 0.001 keeps damping alive
        // for an ink that has almost no effect on the colour.
        m[i][i] = a[i][i] + lambda * (a[i][i] + 0.001f);
      }
      auto det3 = [](const float (&q)[3][3]) {
        return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
               q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
               q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
      };
      const float det = det3(m);
      // Written as a negation so that a NaN determinant also leads to more damping instead of a
      // division.
      if (!(std::fabs(det) >= 1e-12f)) {
        lambda *= 10.0f;
        continue;
      }
      // Cramer's rule for m * delta = -g.
      float delta[3];
      for (int col = 0; col < 3; ++col) {
        float mc[3][3];
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) mc[i][j] = j == col ? -g[i] : m[i][j];
        }
        delta[col] = det3(mc) / det;
      }
      // Clamped before the error is measured, so the error compared is that of inks that can be
      // printed.
      for (std::size_t i = 0; i < 3; ++i) next[i] = clamp01(x[i] + delta[i]);
      lab_next = to_lab_rel(next[0], next[1], next[2], k);
      err_next = sum_sq(lab_next, target);
      if (err_next < err) {
        improved = true;
        break;
      }
      lambda *= 10.0f;
    }
    if (!improved) return x;
    bool moved = false;
    for (std::size_t i = 0; i < 3; ++i) moved = moved || std::fabs(next[i] - x[i]) > 0.000001f;
    // The step did improve, so next is returned although it barely moved.
    if (!moved) return next;
    x = next;
    lab_x = lab_next;
    err = err_next;
    // After a success the damping relaxes for faster convergence. The floor keeps it above 0,
    // since multiplying 0 by 10 could never raise it again.
    lambda = std::fmax(lambda * 0.3f, 1e-7f);
  }
  return x;
}

Cmyk4 GenericCmyk::separate(Lab lab) const {
  // Paper white is answered directly, so solver residue cannot put faint ink on blank areas.
  if (lab.l >= 99.99f && std::fabs(lab.a) < 0.01f && std::fabs(lab.b) < 0.01f) return {0, 0, 0, 0};

  Rgb3 rgb = lab::lab_to_srgb(lab);
  // First solves without black, starting from the complement of the sRGB colour; the smallest of
  // the three inks then tells how much gray black could replace.
  Cmy cmy = solve_cmy(lab, {clamp01(1 - rgb[0]), clamp01(1 - rgb[1]), clamp01(1 - rgb[2])}, 0.0f);

  // Black generation from the gray component; fmin passes over a NaN.
  const float gray = std::fmin(cmy[0], std::fmin(cmy[1], cmy[2]));
  float k = 0.0f;
  if (gray > params_.black_start) {
    // With the SWOP-like values a gray of 0.55 gives t 0.5 and k about 0.40.
    const float t = std::clamp((gray - params_.black_start) / (1.0f - params_.black_start), 0.0f, 1.0f);
    k = std::clamp(params_.black_max * std::pow(t, params_.black_power), 0.0f, 1.0f);
  }
  // Three inks alone may stay too light for a deep colour.
  const float l_cmy = to_lab_rel(cmy[0], cmy[1], cmy[2], 0.0f).l;
  // If c, m and y reach only L* 24 for a target of 12, k is raised to at least 0.5.
  if (l_cmy > lab.l + 1.0f) k = std::fmax(k, std::clamp((l_cmy - lab.l) / std::fmax(l_cmy, 1.0f), 0.0f, 1.0f));

  if (k > 0.0f) {
    rgb = lab::lab_to_srgb(lab);
    // Black already covers part of the tone, so the start takes k out: a complement of 0.8 with k
    // 0.4 starts at 0.667. The floor keeps the divisor above 0 when k is 1.
    const float a = std::fmax(1.0f - k, 0.05f);
    cmy = solve_cmy(lab,
                    {clamp01((1 - rgb[0] - k) / a), clamp01((1 - rgb[1] - k) / a), clamp01((1 - rgb[2] - k) / a)},
                    k);
  }

  const float limit = params_.ink_limit;
  float total = k + cmy[0] + cmy[1] + cmy[2];
  for (int i = 0; i < 6 && k < 1.0f && total > limit + 0.001f; ++i) {
    // Trades colour for black: half the excess goes to k, then c, m and y are solved again from
    // their last values. A total of 3.4 with limit 3 raises k by 0.2.
    k = std::fmin(k + (total - limit) * 0.5f, 1.0f);
    cmy = solve_cmy(lab, cmy, k);
    total = k + cmy[0] + cmy[1] + cmy[2];
  }
  if (total > limit) {
    // Last resort when solving again was not enough: k stays and c, m, y shrink by one factor.
    // With limit 3, k 1 and a sum of 2.5, the factor is 0.8.
    const float f = std::clamp((limit - k) / std::fmax(cmy[0] + cmy[1] + cmy[2], 0.000001f), 0.0f, 1.0f);
    for (float& v : cmy) v *= f;
  }
  Cmyk4 out{cmy[0], cmy[1], cmy[2], k};
  for (float& v : out) {
    v = std::fmin(v, 1.0f);
    if (v < 0.0001f) v = 0.0f;
  }
  return out;
}

// Takes the Lab as paper-relative and applies no gamut mapping first, so the result includes the
// solver's residue and the effect of the ink limit.
float GenericCmyk::gamut_error(Lab lab) const {
  const Cmyk4 ink = separate(lab);
  return lab::delta_e2000(lab, to_lab_rel(ink[0], ink[1], ink[2], ink[3]));
}

}  // namespace qv::cms
