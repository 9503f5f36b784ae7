#pragma once
// Colour management as one process-wide setting: the working RGB space, the CMYK space, the preferred
// intent and black-point compensation (ColorSettings); the immutable state built from them (Cms) with
// its conversions; installing and reading the active state from any thread; and the registry of ICC
// profiles the user loaded.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "color/cms_types.hpp"
#include "color/color.hpp"
#include "color/icc_profile.hpp"
#include "color/lab.hpp"
#include "color/press_model.hpp"
#include "color/proof.hpp"

namespace qv::cms {

// Built-in profile names, compared byte for byte.
inline constexpr std::string_view kSrgbName = "sRGB IEC61966-2.1";
inline constexpr std::string_view kAdobeRgbName = "Adobe RGB (1998) compatible";
inline constexpr std::string_view kDisplayP3Name = "Display P3";
inline constexpr std::string_view kProPhotoName = "ProPhoto RGB";
inline constexpr std::string_view kGenericCmykName = "Vantrel Design Generic CMYK (SWOP-like)";
inline constexpr std::string_view kDeviceCmykName = "Device CMYK (uncalibrated)";

struct ColorSettings {
  std::string rgb = std::string(kSrgbName);          // working RGB space
  std::string cmyk = std::string(kGenericCmykName);  // CMYK space
  Intent intent = Intent::RelativeColorimetric;      // preferred intent; conversions take their own
  bool bpc = true;                                   // black-point compensation

  // ColorSettings { rgb: "...", cmyk: "...", intent: RelativeColorimetric, bpc: true }
  std::string text_form() const;
  friend bool operator==(const ColorSettings&, const ColorSettings&) = default;
};

struct ProfileInfo {
  std::string name;
  ProfileKind kind;
  bool builtin = false;
  friend bool operator==(const ProfileInfo&, const ProfileInfo&) = default;
};

// What a CMYK space name resolved to.
struct CmykSpace {
  struct Generic {
    std::shared_ptr<const GenericCmyk> model;  // the process-wide press model
  };
  struct Device {};  // uncalibrated: (1 - c)(1 - k) and the like
  struct Icc {
    std::shared_ptr<const IccProfile> profile;  // a registered profile of kind Cmyk
  };
  std::variant<Generic, Device, Icc> value;

  bool is_device() const { return std::holds_alternative<Device>(value); }
};

// The state built from one ColorSettings; immutable, shared read-only between threads.
class Cms {
 public:
  // Resolves the settings' names (built-in RGB spaces, then user profiles; the CMYK space by
  // cmyk_space()).
  static std::expected<Cms, CmsError> create(const ColorSettings& settings);
  // sRGB, the generic press model, relative colorimetric, black-point compensation on.
  static Cms make_default();

  const ColorSettings& settings() const { return settings_; }
  // Null when the working space is sRGB: RGB values are then sRGB values as they stand.
  const std::shared_ptr<const IccProfile>& rgb_profile() const { return rgb_profile_; }
  const CmykSpace& cmyk_space() const { return cmyk_space_; }

  // Conversions. Every one passes through sRGB and none fails: a transform that cannot be built or
  // run falls back to RGB values as sRGB and to the device CMYK formulas.

  // The sRGB shown for a colour. Gray is clamped first.
  Rgb3 display_rgb(const Color& color) const;
  // sRGB to the working RGB space.
  Rgb3 srgb_to_rgb(Rgb3 srgb) const;
  // CMYK in `space` (clamped to 0..1) to sRGB; with `simulate_paper` the paper's own colour shows.
  Rgb3 cmyk_to_srgb_in(const CmykSpace& space, Cmyk4 cmyk, bool simulate_paper) const;
  // Separation of sRGB into `space`.
  Cmyk4 srgb_to_cmyk_in(const CmykSpace& space, Rgb3 srgb, Intent intent, bool bpc) const;
  // CIE Lab (D50) of a colour; press-model CMYK is paper-relative.
  Lab lab(const Color& color) const;
  // The colour in another model; a colour already in the target model comes back unchanged.
  Color convert(const Color& color, Color::Model target, Intent intent) const;

  // Soft proofing (proof.hpp).

  // The simulated sRGB of an sRGB triple (clamped to 0..1 first). A CMYK target goes there and back
  // through its space with the setup's intent and the settings' black-point compensation; a named
  // space that does not resolve to CMYK proofs to the colour itself.
  Rgb3 proof_srgb(Rgb3 srgb, const ProofSetup& setup) const;
  // The table of proof_srgb() at 17^3 points of the sRGB cube. The last eight tables are kept
  // process-wide, keyed by the settings and the setup (separations aside); a new table is built while
  // the cache is locked, so concurrent requests for it build it once. Do not call it while holding the
  // active state's lock.
  std::shared_ptr<const ProofLut> proof_lut(const ProofSetup& setup) const;
  // How far an RGB colour moves when it is separated into the CMYK space and shown again, as a
  // CIEDE2000 difference; 0 for CMYK and gray colours and under device CMYK. Above 2 counts as out
  // of gamut.
  float gamut_error(const Color& color) const;

 private:
  Cms(ColorSettings settings, std::shared_ptr<const IccProfile> rgb, CmykSpace cmyk)
      : settings_(std::move(settings)), rgb_profile_(std::move(rgb)), cmyk_space_(std::move(cmyk)) {}

  ColorSettings settings_;
  std::shared_ptr<const IccProfile> rgb_profile_;
  CmykSpace cmyk_space_;
};

// Builds the new state first, then swaps it in; on error nothing changes.
std::expected<void, CmsError> set_active(const ColorSettings& settings);
// The active state, made from the defaults on first use. Hold it for one conversion or one job;
// a later set_active() does not change what a holder sees.
std::shared_ptr<const Cms> active();
ColorSettings active_settings();

// Lock-free views of the active state, for the sRGB and device-CMYK fast paths.
bool rgb_is_srgb();
bool cmyk_is_device();

// The six built-in profiles, then the user profiles in registration order.
std::vector<ProfileInfo> profiles();
// Registers an ICC profile for the life of the process; a profile of the same name is replaced.
// Active states keep the profile they were built with until the next set_active().
std::expected<ProfileInfo, CmsError> register_icc(std::span<const std::uint8_t> bytes,
                                                  std::optional<std::string> name);
// Reads a regular file (at most the profile size limit) and registers it under its own name.
std::expected<ProfileInfo, CmsError> load_icc_file(const std::filesystem::path& path);
// A registered profile by exact name, or null.
std::shared_ptr<const IccProfile> user_profile(std::string_view name);
std::expected<CmykSpace, CmsError> cmyk_space(std::string_view name);
// The process-wide press model, made once from the SWOP-like parameters.
std::shared_ptr<const GenericCmyk> generic();

}  // namespace qv::cms
