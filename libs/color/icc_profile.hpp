#pragma once
// ICC profiles as the rest of the system uses them: a parsed profile with its transforms to and from
// sRGB, built lazily, once each, and shared between threads. The ICC engine stays behind this header.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "color/cms_types.hpp"
#include "color/color.hpp"

namespace qv::cms {

class IccProfile {
 public:
  // Parses profile bytes under the size limits (data under 10 MiB, colour lookup tables of at most
  // 10,000,000 entries, tone curves of at most 40,000). Without a name the profile is named from its
  // description tag, else "Untitled {Rgb|Cmyk|Gray} profile".
  static std::expected<IccProfile, CmsError> from_bytes(std::optional<std::string> name,
                                                        std::span<const std::uint8_t> bytes);

  IccProfile(IccProfile&&) noexcept;
  IccProfile& operator=(IccProfile&&) noexcept;
  ~IccProfile();

  const std::string& name() const { return name_; }
  ProfileKind kind() const { return kind_; }
  int channels() const { return kind_.channels(); }

  // True when the relative-colorimetric transforms to and from sRGB exist (builds them).
  bool usable() const;

  // Profile values (cut or padded with zeros to the channel count) to sRGB, clamped to 0..1.
  // Values are as the rest of the system holds them: CMYK and gray are ink coverage, 0..1.
  // Nothing when the transform cannot be built or run.
  std::optional<Rgb3> to_srgb(std::span<const float> values, Intent intent) const;
  // sRGB to profile values, clamped to 0..1; the first channels() entries are meaningful, the rest
  // are 0. Nothing when the transform cannot be built or run.
  std::optional<Cmyk4> from_srgb(Rgb3 srgb, Intent intent) const;

  struct Impl;  // the engine's profile and transform slots

 private:
  IccProfile(std::unique_ptr<Impl> impl, std::string name, ProfileKind kind);
  friend struct IccProfileFactory;

  std::unique_ptr<Impl> impl_;
  std::string name_;
  ProfileKind kind_;
};

namespace icc {

// The built-in RGB spaces by name: "sRGB IEC61966-2.1", "Adobe RGB (1998) compatible", "Display P3",
// "ProPhoto RGB". Each call makes a new profile; the colour settings keep what they made.
std::optional<IccProfile> builtin_rgb(std::string_view name);

}  // namespace icc
}  // namespace qv::cms
