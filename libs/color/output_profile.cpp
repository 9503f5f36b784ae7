#include "color/output_profile.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "color/cms.hpp"
#include "color/icc_profile.hpp"

namespace qv::cms::icc_out {
namespace {

constexpr int kDeviceGrid = 9;  // per CMYK channel, steps of 0.125
constexpr int kPcsGrid = 17;    // per Lab channel, steps of 1/16 of the code range

// A 16-bit code: rounded half away from zero and limited to 0..65535; NaN (which no model value
// should be) is written as 0 rather than reaching an integer conversion.
std::uint16_t code(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint16_t>(std::clamp(std::round(v), 0.0, 65535.0));
}

std::uint16_t ink_code(float ink) {
  if (ink > 1.0f) return 65535;
  return code(static_cast<double>(std::fmax(ink, 0.0f)) * 65535.0);  // fmax passes over a NaN: 0
}

}  // namespace

std::vector<std::uint16_t> device_to_pcs_values(const GenericCmyk& model) {
  std::vector<std::uint16_t> values;
  values.reserve(kDeviceGrid * kDeviceGrid * kDeviceGrid * kDeviceGrid * 3);
  for (int c = 0; c < kDeviceGrid; ++c) {
    for (int m = 0; m < kDeviceGrid; ++m) {
      for (int y = 0; y < kDeviceGrid; ++y) {
        for (int k = 0; k < kDeviceGrid; ++k) {
          // The paper maps to the D50 white: unprinted paper is exactly L* 100, a* 0, b* 0.
          const Lab lab = model.to_lab_rel(static_cast<float>(c) * 0.125f, static_cast<float>(m) * 0.125f,
                                           static_cast<float>(y) * 0.125f, static_cast<float>(k) * 0.125f);
          values.push_back(code(static_cast<double>(lab.l) * 652.8));
          values.push_back(code((static_cast<double>(lab.a) + 128.0) * 256.0));
          values.push_back(code((static_cast<double>(lab.b) + 128.0) * 256.0));
        }
      }
    }
  }
  return values;
}

std::vector<std::uint16_t> pcs_to_device_values(const GenericCmyk& model) {
  std::uint16_t node[kPcsGrid];
  for (int i = 0; i < kPcsGrid; ++i) node[i] = code(static_cast<double>(i) * 65535.0 * 0.0625);
  std::vector<std::uint16_t> values;
  values.reserve(kPcsGrid * kPcsGrid * kPcsGrid * 4);
  for (int l = 0; l < kPcsGrid; ++l) {
    for (int a = 0; a < kPcsGrid; ++a) {
      for (int b = 0; b < kPcsGrid; ++b) {
        const Lab lab{static_cast<float>(node[l] / 652.8), static_cast<float>(node[a] * 0.00390625 - 128.0),
                      static_cast<float>(node[b] * 0.00390625 - 128.0)};
        const Cmyk4 ink = model.separate(model.gamut_map(lab, Intent::RelativeColorimetric, true));
        for (float v : ink) values.push_back(ink_code(v));
      }
    }
  }
  return values;
}

Profile generic_cmyk_profile(const GenericCmyk& model, DateTime created) {
  Profile p;
  p.device_class = signature("prtr");
  p.colour_space = signature("CMYK");
  p.pcs = signature("Lab ");
  p.rendering_intent = Intent::RelativeColorimetric;
  p.created = created;
  p.illuminant = kIccD50;
  const Lut16 a2b = lut(4, 3, kDeviceGrid, device_to_pcs_values(model));
  const Lut16 b2a = lut(3, 4, kPcsGrid, pcs_to_device_values(model));
  p.tags = {
      {signature("desc"), text(kGenericCmykDescription)},
      {signature("cprt"), text(kGenericCmykCopyright)},
      {signature("wtpt"), kIccD50},
      {signature("A2B0"), a2b},
      {signature("A2B1"), a2b},
      {signature("A2B2"), a2b},
      {signature("B2A0"), b2a},
      {signature("B2A1"), b2a},
      {signature("B2A2"), b2a},
  };
  return p;
}

namespace {

std::vector<std::uint8_t> build_checked() {
  auto bytes = encode(generic_cmyk_profile(*generic(), DateTime::now_utc()));
  if (!bytes) return {};
  // Little CMS must read what we wrote as a CMYK profile and build transforms through both tables.
  auto parsed = IccProfile::from_bytes(std::nullopt, *bytes);
  if (!parsed || parsed->kind() != ProfileKind::Cmyk || parsed->name() != kGenericCmykDescription ||
      !parsed->usable()) {
    return {};
  }
  return std::move(*bytes);
}

}  // namespace

const std::vector<std::uint8_t>& generic_cmyk_icc() {
  // Never destroyed, so a thread still exporting while the process exits reads valid bytes.
  static const auto* bytes = new std::vector<std::uint8_t>(build_checked());
  return *bytes;
}

}  // namespace qv::cms::icc_out
