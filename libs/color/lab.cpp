/*
 * Converts between Lab, D50 XYZ and encoded sRGB, and measures how far apart two Lab colours look.
 * XYZ is the hub: both sRGB directions pass through it, using a pair of matrices that must stay
 * inverse to each other. The functions keep no state, so they can be called in any order and from
 * any thread.
 */
#include "color/lab.hpp"

#include <cmath>

#include "color/detail/numbers.hpp"

namespace qv::cms::lab {
namespace {

// Lab's f() for a normalised tristimulus value.
float lab_f(float t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0f) / 116.0f; }

using cms::detail::clamp01;

}  // namespace

// Undoes f() per axis. L* 100 with a* and b* 0 makes all three f values 1, so the result is
// exactly kD50.
Xyz lab_to_xyz(Lab lab) {
  const float fy = (lab.l + 16.0f) / 116.0f;
  const float fx = fy + lab.a / 500.0f;
  const float fz = fy - lab.b / 200.0f;
  const float fx3 = fx * fx * fx;
  const float fz3 = fz * fz * fz;
  const float x = fx3 > kEpsilon ? fx3 : (116.0f * fx - 16.0f) / kKappa;
  // The branches meet at L* 8: (24 / 116)^3 and 8 / 903.2963 are both about 0.008857.
  const float y = lab.l > 8.000001f ? fy * fy * fy : lab.l / kKappa;
  const float z = fz3 > kEpsilon ? fz3 : (116.0f * fz - 16.0f) / kKappa;
  return {kD50.x * x, y, kD50.z * z};
}

// Equal ratios give equal f values, so a* and b* cancel to 0 for any neutral: (1, 1, 1) becomes
// (100, 0, 0).
Lab normalised_xyz_to_lab(Xyz n) {
  const float fx = lab_f(n.x);
  const float fy = lab_f(n.y);
  const float fz = lab_f(n.z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

Lab xyz_to_lab(Xyz xyz) { return normalised_xyz_to_lab({xyz.x / kD50.x, xyz.y, xyz.z / kD50.z}); }

// Negative input stays on the linear segment, so pow never gets a negative base.
float srgb_encode(float v) {
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
}

float srgb_decode(float e) { return e <= 0.04045f ? e / 12.92f : std::pow((e + 0.055f) / 1.055f, 2.4f); }

Rgb3 xyz_to_srgb(Xyz xyz) {
  const float lin[3] = {
      3.133856f * xyz.x - 1.6168667f * xyz.y - 0.4906146f * xyz.z,
      -0.9787684f * xyz.x + 1.9161415f * xyz.y + 0.033454f * xyz.z,
      0.0719453f * xyz.x - 0.2289914f * xyz.y + 1.4052427f * xyz.z,
  };
  Rgb3 out{};
  for (int i = 0; i < 3; ++i) {
    // Clamping each channel separately can shift the hue of a colour outside sRGB.
    float v = srgb_encode(clamp01(lin[i]));
    if (v > 0.99999f) v = 1.0f;
    if (v < 0.000001f) v = 0.0f;
    out[static_cast<std::size_t>(i)] = v;
  }
  return out;
}

Rgb3 lab_to_srgb(Lab lab) { return xyz_to_srgb(lab_to_xyz(lab)); }

Lab srgb_to_lab(Rgb3 rgb) {
  const float r = srgb_decode(rgb[0]);
  const float g = srgb_decode(rgb[1]);
  const float b = srgb_decode(rgb[2]);
  // The rows sum to 0.96422, 1 and 0.82521, so sRGB white lands on the D50 white.
  const Xyz xyz{
      0.4360747f * r + 0.3850649f * g + 0.1430804f * b,
      0.2225045f * r + 0.7168786f * g + 0.0606169f * b,
      0.0139322f * r + 0.0971045f * g + 0.7141733f * b,
  };
  return xyz_to_lab(xyz);
}

float delta_e2000(Lab lab1, Lab lab2) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kDeg = 180.0 / kPi;
  constexpr double kRad = kPi / 180.0;
  const double l1 = lab1.l, a1 = lab1.a, b1 = lab1.b;
  const double l2 = lab2.l, a2 = lab2.a, b2 = lab2.b;

  const double c1 = std::sqrt(a1 * a1 + b1 * b1);
  const double c2 = std::sqrt(a2 * a2 + b2 * b2);
  const double c_bar7 = std::pow((c1 + c2) / 2.0, 7.0);
  // Stretches a* for dull colours: g is 0.5 at zero chroma, about 0.146 at mean chroma 25, and
  // fades towards 0 beyond.
  const double g = 0.5 * (1.0 - std::sqrt(c_bar7 / (c_bar7 + 6103515625.0)));  // 25^7
  const double a1p = (1.0 + g) * a1;
  const double a2p = (1.0 + g) * a2;
  const double c1p = std::sqrt(a1p * a1p + b1 * b1);
  const double c2p = std::sqrt(a2p * a2p + b2 * b2);
  auto hue = [&](double ap, double b) {
    if (ap == 0.0 && b == 0.0) return 0.0;
    double h = std::atan2(b, ap) * kDeg;
    if (h < 0.0) h += 360.0;
    return h;
  };
  const double h1p = hue(a1p, b1);
  const double h2p = hue(a2p, b2);

  const double dl = l2 - l1;
  const double dc = c2p - c1p;
  double dh = 0.0;
  // Takes the short way round the circle: hues 350 and 10 differ by -340, which becomes 20. A
  // neutral colour has no hue, so the difference stays 0.
  if (c1p * c2p != 0.0) {
    dh = h2p - h1p;
    if (dh > 180.0) {
      dh -= 360.0;
    } else if (dh < -180.0) {
      dh += 360.0;
    }
  }
  const double d_big_h = 2.0 * std::sqrt(c1p * c2p) * std::sin(dh * kRad / 2.0);

  const double l_bar = (l1 + l2) / 2.0;
  const double c_bar_p = (c1p + c2p) / 2.0;
  // If either colour is neutral its hue is 0, so the plain sum is the other one's hue. Otherwise
  // the mean follows the shorter arc: 350 and 10 average to 0, not 180.
  double h_bar = h1p + h2p;
  if (c1p * c2p != 0.0) {
    if (std::fabs(h1p - h2p) <= 180.0) {
      h_bar = (h1p + h2p) / 2.0;
    } else if (h1p + h2p < 360.0) {
      h_bar = (h1p + h2p + 360.0) / 2.0;
    } else {
      h_bar = (h1p + h2p - 360.0) / 2.0;
    }
  }
  const double t = 1.0 - 0.17 * std::cos((h_bar - 30.0) * kRad) + 0.24 * std::cos(2.0 * h_bar * kRad) +
                   0.32 * std::cos((3.0 * h_bar + 6.0) * kRad) - 0.20 * std::cos((4.0 * h_bar - 63.0) * kRad);
  const double d_theta = 30.0 * std::exp(-std::pow((h_bar - 275.0) / 25.0, 2.0));
  const double c_bar_p7 = std::pow(c_bar_p, 7.0);
  const double rc = 2.0 * std::sqrt(c_bar_p7 / (c_bar_p7 + 6103515625.0));
  const double l50 = (l_bar - 50.0) * (l_bar - 50.0);
  const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
  const double sc = 1.0 + 0.045 * c_bar_p;
  const double sh = 1.0 + 0.015 * c_bar_p * t;
  // Couples chroma and hue differences, with the strongest rotation around hue 275 (blue).
  const double rt = -std::sin(2.0 * d_theta * kRad) * rc;
  const double tl = dl / sl, tc = dc / sc, th = d_big_h / sh;
  const double sum = tl * tl + tc * tc + th * th + rt * tc * th;
  // The rotation term can be negative, so the root is taken only of a positive sum.
  return static_cast<float>(sum > 0.0 ? std::sqrt(sum) : 0.0);
}

}  // namespace qv::cms::lab
