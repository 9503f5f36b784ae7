/*
 * Converts the colour and display quality choices to and from JSON, using tables that serve both
 * directions. Enumerations go through name lists in which a name's position is the enumerator's
 * number, structures through field records, and the proof target through a tag whose position in
 * the table is the variant's index. Reading a proof setup therefore reaches the codecs of its
 * target and intent in turn. Read failures return as errors, while a write that finds no name for
 * a number calls the writer's refuse.
 */
#include "ui/prefs/color_json.hpp"

#include <array>
#include <string_view>
#include <variant>

namespace qv::json {

namespace {

// The position is the stored meaning: "saturation" is entry 2, so it reads as enumerator value 2
// and value 2 is written as "saturation". The order must follow cms::Intent::Value.
constexpr std::array<std::string_view, 4> kIntentNames{"perceptual", "relativeColorimetric", "saturation",
                                                       "absoluteColorimetric"};
// Indexed by the numeric value of DisplayQuality, so "high" stands for 2; reordering either side
// alone would change what existing files mean.
constexpr std::array<std::string_view, 3> kQualityNames{"fast", "typical", "high"};

// In the order of the target's variants; only "cmyk" carries a value (its profile name).
constexpr AdjacentVariant kTargetVariants[] = {
    {"workingCmyk", "WorkingCmyk", false}, {"cmyk", "Cmyk", true},
    {"legacyMacRgb", "LegacyMacRgb", false}, {"srgb", "Srgb", false},
    {"monitorRgb", "MonitorRgb", false},   {"protanopia", "Protanopia", false},
    {"deuteranopia", "Deuteranopia", false},
};
// Names the tag key and the content key. The table's positions must match the alternatives of
// ProofTarget's variant, because writing passes index() straight in and reading gets the same
// number back.
constexpr AdjacentTagging kTargetTagging{"ProofTarget", "kind", "profile", kTargetVariants};

// The array form takes values by position, so the order here is part of the format as much as the
// keys are.
constexpr auto color_settings_record = record<cms::ColorSettings>(
    "ColorSettings", required_field<&cms::ColorSettings::rgb>("rgb"),
    required_field<&cms::ColorSettings::cmyk>("cmyk"), required_field<&cms::ColorSettings::intent>("intent"),
    required_field<&cms::ColorSettings::bpc>("bpc"));

// The two required fields stay in front so that an array of only target and intent is enough; the
// later two may then be missing from its end.
constexpr auto proof_setup_record = record<cms::ProofSetup>(
    "ProofSetup", required_field<&cms::ProofSetup::target>("target"),
    required_field<&cms::ProofSetup::intent>("intent"), field<&cms::ProofSetup::simulate_paper>("simulatePaper"),
    optional_field<&cms::ProofSetup::separations>("separations"));

// The target of variant `i`, which has no value unless it is the named CMYK space.
cms::ProofTarget plain_target(std::size_t i) {
  // Index 1, the named CMYK space, has no case here because it needs a profile; the caller must
  // deal with it first, or it would fall to the default. A new variant needs its own case for the
  // same reason.
  switch (i) {
    case 0: return cms::ProofTarget::working_cmyk();
    case 2: return cms::ProofTarget::legacy_mac_rgb();
    case 3: return cms::ProofTarget::srgb();
    case 4: return cms::ProofTarget::monitor_rgb();
    case 5: return cms::ProofTarget::protanopia();
    default: return cms::ProofTarget::deuteranopia();
  }
}

}  // namespace

Result<cms::Intent> Codec<cms::Intent>::read(const Value& v, Setting s) {
  // Yields the position of the matching name, which the cast below turns into the enumerator:
  // "relativeColorimetric" gives 1.
  auto i = read_variant(v, kIntentNames, s);
  if (!i) return std::unexpected(std::move(i.error()));
  return cms::Intent(static_cast<cms::Intent::Value>(*i));
}
void Codec<cms::Intent>::write(Writer& w, const cms::Intent& x) {
  // Through the unsigned cast a negative value would become a huge one, so the single upper bound
  // below covers both ends of the table.
  const auto i = static_cast<std::size_t>(x.value);
  if (i < kIntentNames.size()) {
    w.string(kIntentNames[i]);
  } else {
    // Value 4, one past the last name, is refused with "rendering intent 4 has no name" and the
    // table is not indexed.
    w.refuse("rendering intent " + std::to_string(i) + " has no name");
  }
}

Result<cms::ColorSettings> Codec<cms::ColorSettings>::read(const Value& v, Setting s) {
  return color_settings_record.read(v, s);
}
void Codec<cms::ColorSettings>::write(Writer& w, const cms::ColorSettings& x) { color_settings_record.write(w, x); }

Result<cms::ProofTarget> Codec<cms::ProofTarget>::read(const Value& v, Setting s) {
  return read_adjacent<cms::ProofTarget>(
      v, kTargetTagging, s, [](std::size_t variant, const Value* content, Setting) -> Result<cms::ProofTarget> {
        // Content is dereferenced only for variant 1, the one the table marks as carrying a value;
        // the others return before the pointer is touched.
        if (variant != 1) return plain_target(variant);
        auto profile = read_string(*content);
        // Adds the key to the error, so the message points at "profile" inside the target and not
        // just at the target.
        if (!profile) return std::unexpected(at_key(std::move(profile.error()), "profile"));
        return cms::ProofTarget::cmyk(std::move(*profile));
      });
}
void Codec<cms::ProofTarget>::write(Writer& w, const cms::ProofTarget& x) {
  // The callback runs std::get for Cmyk, which throws on any other alternative, so it relies on
  // being called only for the variant flagged true. An sRGB target has index 3 and needs just its
  // tag.
  write_adjacent(w, kTargetTagging, x.value.index(), [&](Writer& inner) {
    inner.string(std::get<cms::ProofTarget::Cmyk>(x.value).profile);
  });
}

Result<cms::ProofSetup> Codec<cms::ProofSetup>::read(const Value& v, Setting s) { return proof_setup_record.read(v, s); }
void Codec<cms::ProofSetup>::write(Writer& w, const cms::ProofSetup& x) { proof_setup_record.write(w, x); }

Result<DisplayQuality> Codec<DisplayQuality>::read(const Value& v, Setting s) {
  auto i = read_variant(v, kQualityNames, s);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<DisplayQuality>(*i);
}
void Codec<DisplayQuality>::write(Writer& w, const DisplayQuality& x) {
  const auto i = static_cast<std::size_t>(x);
  // Same bound as for the intent: 2 writes "high", while 3 has no entry and is refused.
  if (i < kQualityNames.size()) {
    w.string(kQualityNames[i]);
  } else {
    w.refuse("display quality " + std::to_string(i) + " has no name");
  }
}

}  // namespace qv::json
