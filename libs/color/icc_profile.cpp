#include "color/icc_profile.hpp"

#include <lcms2.h>

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "color/detail/icc_scan.hpp"
#include "color/detail/numbers.hpp"
#include "color/output_profile.hpp"

namespace qv::cms {
namespace {

// The engine's errors are captured per thread and turned into our messages; nothing is printed.
thread_local std::string t_engine_error;

void capture_engine_error(cmsContext, cmsUInt32Number, const char* text) {
  t_engine_error = text ? text : "";
}

// One engine context for the whole process, made on first use and never freed (profiles and
// transforms may outlive any owner we could give it).
cmsContext engine() {
  static const cmsContext ctx = [] {
    cmsContext c = cmsCreateContext(nullptr, nullptr);
    cmsSetLogErrorHandlerTHR(c, capture_engine_error);
    return c;
  }();
  return ctx;
}

cmsUInt32Number pixel_format(ProfileKind kind) {
  switch (kind) {
    case ProfileKind::Rgb:
      return TYPE_RGB_FLT;
    case ProfileKind::Cmyk:
      return TYPE_CMYK_FLT;
    case ProfileKind::Gray:
      return TYPE_GRAY_FLT;
  }
  return TYPE_RGB_FLT;
}

// The engine's short name of a colour space: its signature without trailing spaces.
std::string space_name(std::uint32_t space) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char ch = static_cast<char>((space >> shift) & 0xFF);
    s += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

using cms::detail::clamp01;

}  // namespace

struct IccProfile::Impl {
  struct Slot {
    std::once_flag once;
    cmsHTRANSFORM xf = nullptr;  // stays null when it could not be built; never retried
  };

  cmsHPROFILE profile = nullptr;
  cmsHPROFILE srgb = nullptr;
  ProfileKind kind;
  std::array<Slot, 4> to;       // this profile to sRGB, by intent
  std::array<Slot, 4> inverse;  // sRGB to this profile, by intent
  // Transform builds read the profiles' tags; one build at a time per profile keeps that simple.
  std::mutex build;

  Impl(cmsHPROFILE p, cmsHPROFILE s, ProfileKind k) : profile(p), srgb(s), kind(k) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    for (auto* row : {&to, &inverse}) {
      for (Slot& slot : *row) {
        if (slot.xf) cmsDeleteTransform(slot.xf);
      }
    }
    if (srgb) cmsCloseProfile(srgb);
    if (profile) cmsCloseProfile(profile);
  }

  cmsHTRANSFORM transform(bool to_srgb, Intent intent) {
    Slot& slot = (to_srgb ? to : inverse)[intent.value & 3];
    std::call_once(slot.once, [&] {
      std::lock_guard lock(build);
      // No 1-pixel cache, so one transform can run on several threads at once.
      const cmsUInt32Number flags = cmsFLAGS_NOCACHE;
      slot.xf = to_srgb ? cmsCreateTransformTHR(engine(), profile, pixel_format(kind), srgb, TYPE_RGB_FLT,
                                                intent.value, flags)
                        : cmsCreateTransformTHR(engine(), srgb, TYPE_RGB_FLT, profile, pixel_format(kind),
                                                intent.value, flags);
    });
    return slot.xf;
  }
};

// Makes profiles from engine handles; a friend so the constructor stays private.
struct IccProfileFactory {
  static std::expected<IccProfile, CmsError> from_profile(std::optional<std::string> name, cmsHPROFILE p) {
    std::optional<ProfileKind> kind;
    // Held as the plain number it is: the file may name a space the engine's enumeration lacks, and
    // such a value in an object of the enumeration's type is undefined.
    const auto space = static_cast<std::uint32_t>(cmsGetColorSpace(p));
    if (space == cmsSigRgbData) kind = ProfileKind::Rgb;
    if (space == cmsSigCmykData) kind = ProfileKind::Cmyk;
    if (space == cmsSigGrayData) kind = ProfileKind::Gray;
    if (!kind) {
      cmsCloseProfile(p);
      return std::unexpected(
          CmsError::unsupported("profile colour space " + space_name(space) + " is not RGB, CMYK or Gray"));
    }
    if (!name) {
      if (cmsIsTag(p, cmsSigProfileDescriptionTag)) {
        const cmsUInt32Number size = cmsReadRawTag(p, cmsSigProfileDescriptionTag, nullptr, 0);
        std::vector<std::uint8_t> raw(size);
        if (size > 0 && cmsReadRawTag(p, cmsSigProfileDescriptionTag, raw.data(), size) == size) {
          name = icc_scan::name_from_description(raw);
        }
      }
      if (!name) name = "Untitled " + std::string(kind->text_form()) + " profile";
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(engine());
    auto impl = std::make_unique<IccProfile::Impl>(p, srgb, *kind);
    return IccProfile(std::move(impl), std::move(*name), *kind);
  }
};

IccProfile::IccProfile(std::unique_ptr<Impl> impl, std::string name, ProfileKind kind)
    : impl_(std::move(impl)), name_(std::move(name)), kind_(kind) {}
IccProfile::IccProfile(IccProfile&&) noexcept = default;
IccProfile& IccProfile::operator=(IccProfile&&) noexcept = default;
IccProfile::~IccProfile() = default;

std::expected<IccProfile, CmsError> IccProfile::from_bytes(std::optional<std::string> name,
                                                           std::span<const std::uint8_t> bytes) {
  // The engine has no size limits of its own: judge them before it allocates anything.
  if (auto over = icc_scan::check_limits(bytes)) return std::unexpected(CmsError::invalid_profile(*over));
  t_engine_error.clear();
  cmsHPROFILE p = cmsOpenProfileFromMemTHR(engine(), bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!p) {
    std::string why = t_engine_error.empty() ? "the data is not an ICC profile" : t_engine_error;
    return std::unexpected(CmsError::invalid_profile(std::move(why)));
  }
  return IccProfileFactory::from_profile(std::move(name), p);
}

bool IccProfile::usable() const {
  return impl_->transform(true, Intent::RelativeColorimetric) &&
         impl_->transform(false, Intent::RelativeColorimetric);
}

std::optional<Rgb3> IccProfile::to_srgb(std::span<const float> values, Intent intent) const {
  cmsHTRANSFORM xf = impl_->transform(true, intent);
  if (!xf) return std::nullopt;
  float in[4] = {0, 0, 0, 0};
  const std::size_t n = static_cast<std::size_t>(channels());
  for (std::size_t i = 0; i < n && i < values.size(); ++i) {
    in[i] = std::isnan(values[i]) ? 0.0f : values[i];  // the engine is never fed a NaN
  }
  // The engine reads float CMYK as percentages and float gray as lightness.
  if (kind_ == ProfileKind::Cmyk) {
    for (float& v : in) v *= 100.0f;
  } else if (kind_ == ProfileKind::Gray) {
    in[0] = 1.0f - in[0];
  }
  float out[3] = {0, 0, 0};
  cmsDoTransform(xf, in, out, 1);
  return Rgb3{clamp01(out[0]), clamp01(out[1]), clamp01(out[2])};
}

std::optional<Cmyk4> IccProfile::from_srgb(Rgb3 srgb, Intent intent) const {
  cmsHTRANSFORM xf = impl_->transform(false, intent);
  if (!xf) return std::nullopt;
  float in[3];
  for (std::size_t i = 0; i < 3; ++i) in[i] = std::isnan(srgb[i]) ? 0.0f : srgb[i];
  float out[4] = {0, 0, 0, 0};
  cmsDoTransform(xf, in, out, 1);
  if (kind_ == ProfileKind::Cmyk) {
    for (float& v : out) v /= 100.0f;
  } else if (kind_ == ProfileKind::Gray) {
    out[0] = 1.0f - out[0];
  }
  Cmyk4 result{0, 0, 0, 0};
  for (std::size_t i = 0; i < static_cast<std::size_t>(channels()); ++i) result[i] = clamp01(out[i]);
  return result;
}

namespace icc {
namespace {

cmsHPROFILE make_rgb(double wx, double wy, const std::array<double, 6>& xy, cmsToneCurve* curve) {
  const cmsCIExyY white{wx, wy, 1.0};
  const cmsCIExyYTRIPLE primaries{{xy[0], xy[1], 1.0}, {xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfileTHR(engine(), &white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return p;
}

// Y = (a X + b)^g for X >= d, else c X: the curve form of sRGB, Display P3 and ROMM RGB.
cmsToneCurve* piecewise(double g, double a, double b, double c, double d) {
  const double params[5] = {g, a, b, c, d};
  return cmsBuildParametricToneCurve(engine(), 4, params);
}

}  // namespace

std::optional<IccProfile> builtin_rgb(std::string_view name) {
  constexpr double kD65x = 0.3127, kD65y = 0.3290;
  cmsHPROFILE p = nullptr;
  if (name == "sRGB IEC61966-2.1") {
    p = cmsCreate_sRGBProfileTHR(engine());
  } else if (name == "Adobe RGB (1998) compatible") {
    p = make_rgb(kD65x, kD65y, {0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, cmsBuildGamma(engine(), 563.0 / 256.0));
  } else if (name == "Display P3") {
    p = make_rgb(kD65x, kD65y, {0.680, 0.320, 0.265, 0.690, 0.150, 0.060},
                 piecewise(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045));
  } else if (name == "ProPhoto RGB") {
    // ROMM RGB: D50 white, gamma 1.8 with a linear toe below 1/32 (16 x 1/512).
    p = make_rgb(0.3457, 0.3585, {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001},
                 piecewise(1.8, 1.0, 0.0, 1.0 / 16.0, 1.0 / 32.0));
  } else {
    return std::nullopt;
  }
  if (!p) return std::nullopt;
  auto profile = IccProfileFactory::from_profile(std::string(name), p);
  if (!profile) return std::nullopt;
  return std::move(*profile);
}

}  // namespace icc
}  // namespace qv::cms

namespace qv::cms::icc_out {

// Beside the press model's profile (color/output_profile.hpp), but here, where the engine is.
const std::vector<std::uint8_t>& srgb_icc() {
  static const auto* bytes = new std::vector<std::uint8_t>([] {
    std::vector<std::uint8_t> out;
    cmsHPROFILE p = cmsCreate_sRGBProfileTHR(engine());
    if (p == nullptr) return out;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
      out.resize(size);
      if (!cmsSaveProfileToMem(p, out.data(), &size)) out.clear();
    }
    cmsCloseProfile(p);
    return out;
  }());
  return *bytes;
}

}  // namespace qv::cms::icc_out
