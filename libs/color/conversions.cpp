// The conversions of a Cms between the colour models and the display. Everything passes through
// sRGB; nothing fails: a missing or failing transform falls back to RGB-as-sRGB and the device CMYK
// formulas.
#include <algorithm>
#include <cmath>

#include "color/cms.hpp"
#include "color/detail/numbers.hpp"

namespace qv::cms {
namespace {

using cms::detail::clamp01;

}  // namespace

Rgb3 Cms::display_rgb(const Color& color) const {
  if (const auto* rgb = color.as_rgb()) {
    const Rgb3 values{rgb->r, rgb->g, rgb->b};
    // An empty optional from the profile drops through to the raw working values, so a failed
    // transform still gives a colour.
    if (rgb_profile_) {
      if (auto srgb = rgb_profile_->to_srgb(values, Intent::RelativeColorimetric)) return *srgb;
    }
    return values;
  }
  if (const auto* cmyk = color.as_cmyk()) {
    // Passing false maps bare paper to display white, whatever tint the space's paper has.
    return cmyk_to_srgb_in(cmyk_space_, {cmyk->c, cmyk->m, cmyk->y, cmyk->k}, false);
  }
  // Gray bypasses the profiles: k = 0.25 gives 0.75 in each channel, and a NaN k counts as no ink,
  // so it shows white.
  const float v = 1.0f - clamp01(color.as_gray()->k);
  return {v, v, v};
}

Rgb3 Cms::srgb_to_rgb(Rgb3 srgb) const {
  if (rgb_profile_) {
    if (auto rgb = rgb_profile_->from_srgb(srgb, Intent::RelativeColorimetric)) return {(*rgb)[0], (*rgb)[1], (*rgb)[2]};
  }
  return srgb;
}

Rgb3 Cms::cmyk_to_srgb_in(const CmykSpace& space, Cmyk4 cmyk, bool simulate_paper) const {
  // The array is a by-value copy, so clamping here covers the ICC, generic and device paths
  // without touching the caller's colour.
  for (float& v : cmyk) v = clamp01(v);
  if (const auto* icc = std::get_if<CmykSpace::Icc>(&space.value)) {
    const Intent intent = simulate_paper ? Intent::AbsoluteColorimetric : Intent::RelativeColorimetric;
    if (auto srgb = icc->profile->to_srgb(cmyk, intent)) return *srgb;
    return detail::device_cmyk_to_rgb(cmyk);
  }
  if (const auto* gen = std::get_if<CmykSpace::Generic>(&space.value)) {
    const GenericCmyk& model = *gen->model;
    Xyz xyz = model.to_xyz(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    if (!simulate_paper) {
      // Paper maps to the D50 white; with paper simulation its own colour shows.
      const Xyz w = model.white();
      // Each axis is scaled so that the model's white lands on D50, whose Y is 1: with a paper Y
      // of 0.8, a patch of Y 0.4 becomes 0.5.
      xyz = {xyz.x * lab::kD50.x / w.x, xyz.y / w.y, xyz.z * lab::kD50.z / w.z};
    }
    return lab::xyz_to_srgb(xyz);
  }
  return detail::device_cmyk_to_rgb(cmyk);
}

// The bpc flag takes part only in the generic model's gamut mapping; the ICC call receives just
// the intent, and the device formula uses neither.
Cmyk4 Cms::srgb_to_cmyk_in(const CmykSpace& space, Rgb3 srgb, Intent intent, bool bpc) const {
  if (const auto* gen = std::get_if<CmykSpace::Generic>(&space.value)) {
    const GenericCmyk& model = *gen->model;
    return model.separate(model.gamut_map(lab::srgb_to_lab(srgb), intent, bpc));
  }
  if (const auto* icc = std::get_if<CmykSpace::Icc>(&space.value)) {
    if (auto cmyk = icc->profile->from_srgb(srgb, intent)) return *cmyk;
  }
  // Reached for a device space or when the ICC transform gives nothing. For example (0.5, 0.25, 0)
  // has k = 0.5 and separates to (0, 0.5, 1, 0.5).
  return detail::rgb_to_device_cmyk(srgb);
}

Lab Cms::lab(const Color& color) const {
  if (const auto* cmyk = color.as_cmyk()) {
    if (const auto* gen = std::get_if<CmykSpace::Generic>(&cmyk_space_.value)) {
      // Generic inks go straight to Lab without the trip through sRGB, so they are clamped here;
      // the path below leaves that to cmyk_to_srgb_in().
      return gen->model->to_lab_rel(clamp01(cmyk->c), clamp01(cmyk->m), clamp01(cmyk->y), clamp01(cmyk->k));
    }
    return lab::srgb_to_lab(cmyk_to_srgb_in(cmyk_space_, {cmyk->c, cmyk->m, cmyk->y, cmyk->k}, false));
  }
  return lab::srgb_to_lab(display_rgb(color));
}

Color Cms::convert(const Color& color, Color::Model target, Intent intent) const {
  // A colour already in the target model comes back exactly as stored, out-of-range components
  // included. The intent matters only for the separation into CMYK.
  if (color.model() == target) return color;
  switch (target) {
    case Color::Model::Rgb: {
      const Rgb3 rgb = srgb_to_rgb(display_rgb(color));
      return Color::rgb(rgb[0], rgb[1], rgb[2]);
    }
    case Color::Model::Cmyk: {
      // Gray stays on the black ink alone, k unclamped; sent through the separation it could pick
      // up other inks.
      if (const auto* gray = color.as_gray()) return Color::cmyk(0, 0, 0, gray->k);
      const Cmyk4 c = srgb_to_cmyk_in(cmyk_space_, display_rgb(color), intent, settings_.bpc);
      return Color::cmyk(c[0], c[1], c[2], c[3]);
    }
    case Color::Model::Gray: {
      // The neutral of the colour's lightness, shown in sRGB; its green channel gives the ink.
      const Xyz neutral = lab::lab_to_xyz({lab(color).l, 0, 0});
      return Color::gray(clamp01(1.0f - lab::xyz_to_srgb(neutral)[1]));
    }
  }
  return color;
}

}  // namespace qv::cms
