#pragma once
// The numeric field: the one entry widget for numbers and lengths in every bar, panel and dialog. A
// 21-point box that shows a length in a unit or a plain number with a suffix, takes typed expressions
// with unit suffixes ("3mm", "12p6", "1in+6", "10/4"), steps its value with spin buttons and the Up and
// Down keys (ten steps with Shift), offers preset values in a popup, and shows an empty box for a
// mixed value or none.
//
// The caller fills a NumField every frame and turns what show_or_clear reports into an engine
// command. The only state kept between frames is the text being edited, in the context's memory under
// the field's id, from the first frame the field has the keyboard focus until the frame it loses it;
// that frame reads the text, and leaving a field always evaluates what was typed (there is no
// separate cancel; text that does not read leaves the value as it was). Interface thread only.
#include <cfloat>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "geom/units.hpp"
#include "kit/context.hpp"

namespace qv::ui {

// How a field's value becomes text and text a value.
struct NumKind {
  // A length kept in points, shown and typed in `unit`.
  struct Length {
    Unit unit = Unit::points;
    friend bool operator==(const Length&, const Length&) = default;
  };
  // A plain number with at most `decimals` decimals (65535 at most), followed directly by `suffix`,
  // which carries its own leading space where one is wanted (" pt", "%", "°").
  struct Number {
    std::string_view suffix;
    std::size_t decimals = 0;
    friend bool operator==(const Number&, const Number&) = default;
  };
  std::variant<Length, Number> kind = Length{};

  static NumKind length(Unit unit) { return NumKind{Length{unit}}; }
  static NumKind number(std::string_view suffix, std::size_t decimals) { return NumKind{Number{suffix, decimals}}; }

  // A length through the unit formatter with 3 decimals ("8.504 pt", "3p6"); a number with its
  // decimals, rounded to nearest with ties to even, trailing zeros and point dropped and minus zero
  // as 0, then the suffix ("12.5 pt", "50%"). A value that is not finite gives an empty text.
  std::string format(double value) const;
  // A length: the whole text through the unit parser in the field's unit, with no reference for
  // percentages. A number: a text with a comma reads as nothing (it is no decimal separator, and
  // dropping it would read "1,5" as 15); otherwise only the ASCII digits, blanks and ( ) * + - . /
  // are kept, so suffixes may be typed or left out, the rest trimmed and read by the unit parser in
  // points (sums, differences, products and quotients), else as a plain decimal number. Anything
  // not finite reads as nothing.
  std::optional<double> parse(std::string_view text) const;
  // The step when the field gives none: 1 for a number; a length steps 1 point, 1/16 inch (4.5
  // points) in inches or 1 millimetre in the metric units.
  double default_step() const;

  friend bool operator==(const NumKind&, const NumKind&) = default;
};

// What a frame of a field did: none (nothing changed), some(none) (the user emptied it: the caller
// clears the attribute) or some(some(v)) (the user set v, in points for a length).
using NumChange = std::optional<std::optional<double>>;

struct NumField {
  // The current value (points for a length); none shows an empty field. A value that is not finite
  // counts as none.
  std::optional<double> value;
  // The spin buttons' and arrow keys' increment; none: the kind's default step.
  std::optional<double> step;
  // Unique among the fields of the current window (combined with its id).
  std::string_view id;
  // The values the presets popup offers; empty: no presets button.
  std::span<const double> presets;
  NumKind kind;
  // Inclusive bounds of typed and stepped values (min <= max; presets are reported as they are).
  double min = -DBL_MAX;
  double max = DBL_MAX;
  float width = 56.0f;
  bool spin = false;  // the two spin buttons at the left end
  bool enabled = true;
  bool parenthesized = false;  // the value shown in parentheses (an automatic value)

  // Draws the field at the layout cursor of the current window and reports this frame's change.
  NumChange show_or_clear(Context& ctx) const;
};

}  // namespace qv::ui
