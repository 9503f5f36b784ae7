/*
 * Converts rendering intents and profile kinds to their JSON and display spellings and back, and
 * renders errors as text. Each name table is indexed by the enumerator's number, so printing is a
 * lookup, and reading a JSON name is a search whose row position becomes the value. The loose
 * intent parser bypasses the tables and compares normalised text with lowercase literals.
 */
#include "color/cms_types.hpp"

#include <array>

#include "color/detail/text.hpp"

namespace qv::cms {
namespace {

struct IntentNames {
  std::string_view json;
  std::string_view text;
};
// Row order must match Intent::Value, since moving a row changes both what is printed and what is
// read back.
constexpr std::array<IntentNames, 4> kIntentNames{{
    {"perceptual", "Perceptual"},
    {"relativeColorimetric", "RelativeColorimetric"},
    {"saturation", "Saturation"},
    {"absoluteColorimetric", "AbsoluteColorimetric"},
}};

constexpr std::array<IntentNames, 3> kKindNames{{{"rgb", "Rgb"}, {"cmyk", "Cmyk"}, {"gray", "Gray"}}};

}  // namespace

// The mask keeps any stored number inside the four rows: 5 reads row 1.
std::string_view Intent::json_name() const { return kIntentNames[value & 3].json; }
std::string_view Intent::text_form() const { return kIntentNames[value & 3].text; }

std::optional<Intent> Intent::parse(std::string_view text) {
  const std::string s = color_detail::loose_name(text);
  if (s == "perceptual") return Perceptual;
  if (s == "relative" || s == "relativecolorimetric") return RelativeColorimetric;
  if (s == "saturation") return Saturation;
  if (s == "absolute" || s == "absolutecolorimetric") return AbsoluteColorimetric;
  return std::nullopt;
}

std::optional<Intent> Intent::from_json_name(std::string_view text) {
  for (std::size_t i = 0; i < kIntentNames.size(); ++i) {
    if (kIntentNames[i].json == text) return Intent(static_cast<Value>(i));
  }
  return std::nullopt;
}

// A number past the table falls back to row 0, "rgb".
std::string_view ProfileKind::json_name() const { return kKindNames[value < 3 ? value : 0].json; }
std::string_view ProfileKind::text_form() const { return kKindNames[value < 3 ? value : 0].text; }

std::optional<ProfileKind> ProfileKind::from_json_name(std::string_view text) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i].json == text) return ProfileKind(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string CmsError::message() const {
  switch (kind) {
    case Kind::UnknownProfile:
      return "unknown colour profile: " + text;
    case Kind::InvalidProfile:
      return "invalid ICC profile: " + text;
    case Kind::Unsupported:
      return "unsupported: " + text;
    case Kind::Read:
      return "cannot read profile: " + text;
  }
  // Reached only when `kind` holds a number outside its enumerators.
  return text;
}

}  // namespace qv::cms
