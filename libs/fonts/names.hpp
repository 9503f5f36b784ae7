#pragma once
// Family and style names as documents and menus write them: the format tag some names carry
// ("Minion Pro (OTF)"), the variation part of a style ("Regular {wght:650,wdth:80}"), and the traits
// (weight and italic) that the words of a style name stand for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fonts {

// The name without a trailing parenthesised format tag (OTF, TT, TTF, TTC or T1, in any letter case)
// and the spaces before it; none when the name has no such tag.
std::optional<std::string> without_format_suffix(std::string_view name);

// The style name up to its first "{", trimmed of white space.
std::string base_style(std::string_view style);

// One variation axis position: the axis tag as its four bytes (big-endian, "wght" = 0x77676874) and
// the design-space value.
struct VariationCoord {
  std::uint32_t tag = 0;
  float value = 0;
  friend bool operator==(const VariationCoord&, const VariationCoord&) = default;
};

// The axis tag as text ("wght"), or from text: one to four printable ASCII characters, padded with
// spaces; none for anything else.
std::string tag_text(std::uint32_t tag);
std::optional<std::uint32_t> tag_from_text(std::string_view text);

// The coordinates of the variation part "{tag:value,...}" of a style name, in the order written; a
// later entry for the same tag replaces an earlier one. Entries that are not a tag, a colon and a
// finite number are left out; a style without "{" has none.
std::vector<VariationCoord> style_variations(std::string_view style);

// The variation part as this module writes it back: "{wght:650,wdth:80}" (shortest exact decimal
// form of each value); empty for no coordinates.
std::string variation_text(const std::vector<VariationCoord>& coords);

// Weight (on the 100 to 900 scale) and italic flag of a style.
struct Traits {
  float weight = 400;
  bool italic = false;
  friend bool operator==(const Traits&, const Traits&) = default;
};

// The traits that the words of a style name stand for ("Bold Italic", "SemiboldIt", "Extra Light"):
// weight words thin 100, extra/ultra light 200, light 300, medium 500, semi/demi bold 600, bold 700,
// extra/ultra bold 800, black/heavy 900, otherwise 400; italic for "italic", "oblique" or a final
// "It". The variation part is ignored.
Traits traits_from_style_name(std::string_view style);

// How many of the width words ("condensed", "compressed", "narrow", "extended", "expanded", "wide")
// the style name holds, ignoring ASCII case.
int width_word_count(std::string_view style);

}  // namespace qv::fonts
