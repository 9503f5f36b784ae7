#pragma once
// Soft proofing: what a proof simulates (a CMYK press, an older Mac display, a colour-vision
// deficiency), the setup of one proof, and the table of simulated sRGB colours the renderer looks every
// pixel up in. The tables themselves are made and cached by Cms::proof_lut (cms.hpp).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "color/cms_types.hpp"
#include "color/color.hpp"

namespace qv::cms {

// What a proof simulates.
struct ProofTarget {
  struct WorkingCmyk {  // the CMYK space of the colour settings
    friend bool operator==(const WorkingCmyk&, const WorkingCmyk&) = default;
  };
  struct Cmyk {  // a CMYK space by profile name, resolved when the table is built
    std::string profile;
    friend bool operator==(const Cmyk&, const Cmyk&) = default;
  };
  struct LegacyMacRgb {  // a gamma 1.8 display
    friend bool operator==(const LegacyMacRgb&, const LegacyMacRgb&) = default;
  };
  struct Srgb {
    friend bool operator==(const Srgb&, const Srgb&) = default;
  };
  struct MonitorRgb {
    friend bool operator==(const MonitorRgb&, const MonitorRgb&) = default;
  };
  struct Protanopia {
    friend bool operator==(const Protanopia&, const Protanopia&) = default;
  };
  struct Deuteranopia {
    friend bool operator==(const Deuteranopia&, const Deuteranopia&) = default;
  };
  std::variant<WorkingCmyk, Cmyk, LegacyMacRgb, Srgb, MonitorRgb, Protanopia, Deuteranopia> value;

  static ProofTarget working_cmyk() { return {WorkingCmyk{}}; }
  static ProofTarget cmyk(std::string profile) { return {Cmyk{std::move(profile)}}; }
  static ProofTarget legacy_mac_rgb() { return {LegacyMacRgb{}}; }
  static ProofTarget srgb() { return {Srgb{}}; }
  static ProofTarget monitor_rgb() { return {MonitorRgb{}}; }
  static ProofTarget protanopia() { return {Protanopia{}}; }
  static ProofTarget deuteranopia() { return {Deuteranopia{}}; }

  // The id the View menu names it by: "workingCmyk", "cmyk:Press A", "legacyMacRgb", "srgb",
  // "monitorRgb", "protanopia", "deuteranopia".
  std::string id() const;
  // Exact and case-sensitive: every id, and the short forms "cmyk", "sRGB", "macRgb" and "monitor".
  static std::optional<ProofTarget> parse(std::string_view text);
  // The JSON "kind": the id without the profile name ("cmyk" for a named CMYK space).
  std::string_view json_kind() const;
  // As keys spell it: "WorkingCmyk", Cmyk("Press A") with the name quoted, "LegacyMacRgb", ...
  std::string text_form() const;

  friend bool operator==(const ProofTarget&, const ProofTarget&) = default;
};

// One proof.
struct ProofSetup {
  ProofTarget target = ProofTarget::working_cmyk();
  Intent intent = Intent::RelativeColorimetric;  // separating into the CMYK space
  // True shows the paper's own colour (absolute rendering back to the screen); false maps the paper
  // to screen white.
  bool simulate_paper = false;
  // Plates of the renderer's separations preview; no part of the proof table.
  std::optional<std::vector<std::string>> separations;

  friend bool operator==(const ProofSetup&, const ProofSetup&) = default;
};

// The simulated sRGB colour at 17 x 17 x 17 points of the sRGB cube: entry (i, j, k) is at
// (i * 17 + j) * 17 + k and holds the proof of (i / 16, j / 16, k / 16); red varies slowest.
struct ProofLut {
  static constexpr int kGrid = 17;
  static constexpr std::size_t kEntries = 17 * 17 * 17;

  std::array<Rgb3, kEntries> entries{};

  static constexpr std::size_t index(int i, int j, int k) {
    return static_cast<std::size_t>((i * kGrid + j) * kGrid + k);
  }
  // Trilinear lookup of a straight (not premultiplied) sRGB colour, components clamped to 0..1 (NaN
  // as 0). The result is neither clamped nor quantised. Takes no lock.
  Rgb3 apply(Rgb3 srgb) const;
};

}  // namespace qv::cms
