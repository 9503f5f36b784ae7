// Soft proofing: proof targets, the simulated colour of one sRGB value, the cached proof tables and
// their lookup, and the gamut-warning measure.
#include "color/proof.hpp"

#include <cmath>
#include <mutex>

#include "color/cms.hpp"
#include "color/detail/cms_state.hpp"
#include "base/utf8.hpp"
#include "color/detail/numbers.hpp"

namespace qv::cms {
namespace {

using cms::detail::clamp01;

constexpr std::string_view kCmykPrefix = "cmyk:";

// Machado, Oliveira and Fernandes (2009), full severity, on linear sRGB; rows give red, green, blue.
using Matrix3 = std::array<std::array<float, 3>, 3>;
constexpr Matrix3 kProtanopia{{
    {0.152286f, 1.052583f, -0.204868f},
    {0.114503f, 0.786281f, 0.099216f},
    {-0.003882f, -0.048116f, 1.051998f},
}};
constexpr Matrix3 kDeuteranopia{{
    {0.367322f, 0.860646f, -0.227968f},
    {0.280085f, 0.672501f, 0.047413f},
    {-0.01182f, 0.04294f, 0.968881f},
}};

Rgb3 simulate_vision(const Matrix3& m, Rgb3 srgb) {
  const float lin[3] = {lab::srgb_decode(srgb[0]), lab::srgb_decode(srgb[1]), lab::srgb_decode(srgb[2])};
  Rgb3 out{};
  for (std::size_t row = 0; row < 3; ++row) {
    const float v = m[row][0] * lin[0] + m[row][1] * lin[1] + m[row][2] * lin[2];
    out[row] = lab::srgb_encode(clamp01(v));
  }
  return out;
}

// The CMYK space a target proofs through: the settings' own for WorkingCmyk, the named one for Cmyk
// (nothing when the name does not resolve to a CMYK space), nothing for the display and vision
// targets. Resolving a name takes the user registry for reading.
std::optional<CmykSpace> proof_space(const Cms& cms, const ProofTarget& target) {
  if (std::holds_alternative<ProofTarget::WorkingCmyk>(target.value)) return cms.cmyk_space();
  if (const auto* named = std::get_if<ProofTarget::Cmyk>(&target.value)) {
    auto space = cmyk_space(named->profile);
    if (space) return std::move(*space);
  }
  return std::nullopt;
}

// The ICC profile behind a space, if it is one: what a proof table depends on beyond its key text.
std::shared_ptr<const IccProfile> icc_of(const std::optional<CmykSpace>& space) {
  if (!space) return nullptr;
  if (const auto* icc = std::get_if<CmykSpace::Icc>(&space->value)) return icc->profile;
  return nullptr;
}

// The proof of a clamped sRGB triple, with the target's CMYK space already resolved.
Rgb3 proof_clamped(const Cms& cms, Rgb3 rgb, const ProofSetup& setup, const std::optional<CmykSpace>& space) {
  const auto& t = setup.target.value;
  if (std::holds_alternative<ProofTarget::WorkingCmyk>(t) || std::holds_alternative<ProofTarget::Cmyk>(t)) {
    if (!space) return rgb;  // an unknown or non-CMYK profile proofs to the colour itself
    const Cmyk4 ink = cms.srgb_to_cmyk_in(*space, rgb, setup.intent, cms.settings().bpc);
    return cms.cmyk_to_srgb_in(*space, ink, setup.simulate_paper);
  }
  if (std::holds_alternative<ProofTarget::LegacyMacRgb>(t)) {
    for (float& v : rgb) v = lab::srgb_encode(std::pow(v, 1.8f));
    return rgb;
  }
  if (std::holds_alternative<ProofTarget::Protanopia>(t)) return simulate_vision(kProtanopia, rgb);
  if (std::holds_alternative<ProofTarget::Deuteranopia>(t)) return simulate_vision(kDeuteranopia, rgb);
  return rgb;  // Srgb, MonitorRgb
}

}  // namespace

std::string ProofTarget::id() const {
  if (const auto* named = std::get_if<Cmyk>(&value)) return std::string(kCmykPrefix) + named->profile;
  return std::string(json_kind());
}

std::optional<ProofTarget> ProofTarget::parse(std::string_view text) {
  if (text.starts_with(kCmykPrefix)) return cmyk(std::string(text.substr(kCmykPrefix.size())));
  if (text == "cmyk" || text == "workingCmyk") return working_cmyk();
  if (text == "srgb" || text == "sRGB") return srgb();
  if (text == "macRgb" || text == "legacyMacRgb") return legacy_mac_rgb();
  if (text == "monitor" || text == "monitorRgb") return monitor_rgb();
  if (text == "protanopia") return protanopia();
  if (text == "deuteranopia") return deuteranopia();
  return std::nullopt;
}

std::string_view ProofTarget::json_kind() const {
  static constexpr std::string_view kKinds[] = {"workingCmyk", "cmyk",       "legacyMacRgb", "srgb",
                                                "monitorRgb",  "protanopia", "deuteranopia"};
  return kKinds[value.index()];
}

std::string ProofTarget::text_form() const {
  if (const auto* named = std::get_if<Cmyk>(&value)) {
    std::string out = "Cmyk(";
    utf8::append_quoted(out, named->profile);
    out += ')';
    return out;
  }
  static constexpr std::string_view kForms[] = {"WorkingCmyk", "Cmyk",       "LegacyMacRgb", "Srgb",
                                                "MonitorRgb",  "Protanopia", "Deuteranopia"};
  return std::string(kForms[value.index()]);
}

Rgb3 ProofLut::apply(Rgb3 srgb) const {
  // Per axis: the cell's lower node, the fraction across it, and the step to the upper node. On a grid
  // plane (fraction 0, or an input of 1) the step is 0, so no entry of zero weight is read.
  constexpr std::size_t kStride[3] = {std::size_t(kGrid) * kGrid, kGrid, 1};
  std::size_t at = 0, step[3];
  float f[3];
  for (std::size_t d = 0; d < 3; ++d) {
    const float x = clamp01(srgb[d]) * 16.0f;
    const int base = std::min(static_cast<int>(x), kGrid - 1);
    f[d] = x - static_cast<float>(base);
    step[d] = f[d] > 0.0f ? kStride[d] : 0;
    at += std::size_t(base) * kStride[d];
  }
  // Trilinear interpolation as nested linear steps: along the last axis at the four edges of the
  // cell, then the middle axis, then the first (7 steps a channel instead of 8 weighted corners).
  // a·(1 − t) + b·t gives a exactly at t = 0, so grid points read back unchanged.
  const auto lerp = [](float a, float b, float t) { return a * (1.0f - t) + b * t; };
  const Rgb3* e = &entries[at];
  const std::size_t i = step[0], j = step[1], k = step[2];
  Rgb3 out;
  for (std::size_t ch = 0; ch < 3; ++ch) {
    const float c00 = lerp(e[0][ch], e[k][ch], f[2]);
    const float c01 = lerp(e[j][ch], e[j + k][ch], f[2]);
    const float c10 = lerp(e[i][ch], e[i + k][ch], f[2]);
    const float c11 = lerp(e[i + j][ch], e[i + j + k][ch], f[2]);
    out[ch] = lerp(lerp(c00, c01, f[1]), lerp(c10, c11, f[1]), f[0]);
  }
  return out;
}

Rgb3 Cms::proof_srgb(Rgb3 srgb, const ProofSetup& setup) const {
  for (float& v : srgb) v = clamp01(v);
  return proof_clamped(*this, srgb, setup, proof_space(*this, setup.target));
}

std::shared_ptr<const ProofLut> Cms::proof_lut(const ProofSetup& setup) const {
  std::string key = settings_.text_form();
  key += '|';
  key += setup.target.text_form();
  key += '|';
  key += setup.intent.text_form();
  key += '|';
  key += setup.simulate_paper ? "true" : "false";

  auto& cache = detail::proof_cache();
  std::vector<detail::ProofCacheEntry> dropped;  // released after the lock
  std::lock_guard lock(cache.mutex);
  // Under the proof cache, as the lock order allows: a named space is looked up in the user registry.
  const std::optional<CmykSpace> space = proof_space(*this, setup.target);
  const std::shared_ptr<const IccProfile> icc = icc_of(space);
  for (const auto& entry : cache.entries) {
    if (entry.key == key && entry.icc == icc) return entry.lut;
  }

  // The whole build happens under the lock, so two threads asking for one new setup build it once.
  auto lut = std::make_shared<ProofLut>();
  for (int i = 0; i < ProofLut::kGrid; ++i) {
    for (int j = 0; j < ProofLut::kGrid; ++j) {
      for (int k = 0; k < ProofLut::kGrid; ++k) {
        const Rgb3 node{static_cast<float>(i) * 0.0625f, static_cast<float>(j) * 0.0625f,
                        static_cast<float>(k) * 0.0625f};
        lut->entries[ProofLut::index(i, j, k)] = proof_clamped(*this, node, setup, space);
      }
    }
  }

  // A table of the same key made through another profile (one since registered again under its name)
  // is stale: it goes, so the cache never serves it and never holds a key twice.
  auto& entries = cache.entries;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->key == key) {
      dropped.push_back(std::move(*it));
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  while (entries.size() >= detail::ProofCache::kCapacity) {
    dropped.push_back(std::move(entries.front()));
    entries.erase(entries.begin());
  }
  std::shared_ptr<const ProofLut> shared = std::move(lut);
  entries.push_back({std::move(key), icc, shared});
  return shared;
}

float Cms::gamut_error(const Color& color) const {
  if (!color.as_rgb()) return 0.0f;  // only RGB colours can leave the CMYK gamut
  const Rgb3 s = display_rgb(color);
  const Lab l1 = lab::srgb_to_lab(s);
  if (const auto* gen = std::get_if<CmykSpace::Generic>(&cmyk_space_.value)) return gen->model->gamut_error(l1);
  const auto* icc = std::get_if<CmykSpace::Icc>(&cmyk_space_.value);
  if (!icc) return 0.0f;  // device CMYK reaches every sRGB colour
  Cmyk4 ink = srgb_to_cmyk_in(cmyk_space_, s, Intent::RelativeColorimetric, settings_.bpc);
  for (float& v : ink) v = clamp01(v);
  Rgb3 back{(1 - ink[0]) * (1 - ink[3]), (1 - ink[1]) * (1 - ink[3]), (1 - ink[2]) * (1 - ink[3])};
  if (auto shown = icc->profile->to_srgb(ink, Intent::RelativeColorimetric)) back = *shown;
  return lab::delta_e2000(l1, lab::srgb_to_lab(back));
}

}  // namespace qv::cms
