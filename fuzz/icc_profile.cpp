// ICC profile bytes: the pre-scan of the size limits and the description, then Little CMS and, for a
// usable profile, one conversion each way.
#include <array>

#include "color/icc_profile.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(icc_profile) {
  using namespace qv::cms;
  using qv::cms::Intent;  // qv has a document Intent too, seen here when a batch has `using namespace qv`
  const auto profile = IccProfile::from_bytes(std::nullopt, data);
  if (!profile || !profile->usable()) return;
  const std::array<float, 4> values{0.25f, 0.5f, 0.75f, 1.0f};
  (void)profile->to_srgb(values, Intent::Perceptual);
  (void)profile->from_srgb({0.2f, 0.4f, 0.6f}, Intent::RelativeColorimetric);
}
