#pragma once
// The drawing style of a run and the table that interns the styles of one composition, as composition
// needs them until the shaper's own style table takes their place: the record has every field a
// composed story carries, but only the plain look (fill, stroke, size, skew, underline and
// strikethrough with their defaults) is filled from the character attributes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::attrs {
struct CharProps;
}
namespace qv::fonts {
class ScopedFonts;
}

namespace qv::compose::seam {

struct RunStyle {
  std::string fill;  // swatch name; "[None]" for none
  float fill_tint = 1;
  std::string stroke;
  float stroke_tint = 1;
  double stroke_weight = 1;

  bool underline = false;
  std::string underline_color;  // the underline colour, or the fill when the run sets none
  double underline_offset = 0;  // below the baseline
  double underline_weight = 0;
  float underline_tint = 1;

  bool strike = false;
  std::string strike_color;
  double strike_offset = 0;  // negated: above the baseline
  double strike_weight = 0;
  float strike_tint = 1;

  std::string emphasis_char;
  bool emphasis = false;

  std::optional<std::string> condition;
  std::optional<std::string> xml_tag;
  std::optional<std::string> ruby;

  double skew = 0;  // degrees
  double size = 0;  // points

  bool warichu = false;
  std::int32_t warichu_lines = 2;
  double warichu_size = 50;
  double warichu_spacing = 0;
  std::int32_t warichu_before = 1;
  std::int32_t warichu_after = 1;
  std::uint8_t warichu_align = 0;

  bool font_missing = false;
  bool spaced = false;
  bool inserted = false;

  // Every field equal; numbers compared as numbers.
  friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// The run styles of one composition, each once. Compositions hold a handful of styles, so a linear
// lookup is all it takes.
class StyleTable {
 public:
  std::uint32_t intern(const attrs::CharProps& attributes, const fonts::ScopedFonts& fonts);
  std::uint32_t intern(RunStyle style);
  const std::vector<RunStyle>& styles() const { return styles_; }

 private:
  std::vector<RunStyle> styles_;
};

}  // namespace qv::compose::seam
