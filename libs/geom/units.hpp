#pragma once
// Measurement units: every length is stored in points (1/72 inch); a Unit is how the user sees and
// types it. The formatter writes a length for display; the parser reads typed text with unit suffixes
// and simple arithmetic ("1in + 6pt", "10mm/2", "3p6").
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The value names are also the names in the JSON forms of settings and commands.
enum class Unit : std::uint8_t {
  points,
  picas,
  inches,
  inchesDecimal,
  millimeters,
  centimeters,
  ciceros,
  agates,
  pixels,
  q,
  ha,
};

namespace units {

inline constexpr double kPointsPerPica = 12.0;
inline constexpr double kPointsPerCicero = 12.792132283464568;  // 4.51278 mm
inline constexpr double kPointsPerDidot = 1.0660110236220472;   // a twelfth of a cicero
inline constexpr double kPointsPerMillimeter = 2.834645669291339;

// How many points one unit holds (rulers step in these).
double points_per_unit(Unit unit);
// The unit's name as written in JSON ("points", "inchesDecimal", ...), and back; none for a name
// that is not one of the eleven.
std::string_view name(Unit unit);
std::optional<Unit> from_name(std::string_view name);

// `value` in fixed point with `decimals` decimals (correctly rounded, ties to even; above 65535 taken
// as 65535), then trailing zeros and a trailing point dropped, and "-0" written as "0": "12.5", "3".
// Infinities are "inf" and "-inf", NaN is "nan".
std::string decimal_text(double value, unsigned decimals);

// The length `points` as text in `unit` with at most `decimals` decimals (trailing zeros dropped):
// "3.53 mm", "1 in", and for picas and ciceros the whole-and-part form "3p6", "1c0". Decimals above
// 65535 are treated as 65535.
std::string format_measure_prec(Unit unit, unsigned decimals, double points);

// Reads typed text as a length in points. White space anywhere is ignored and letters may be upper
// or lower case; terms joined by + and − are summed, and each term is a product or quotient of
// factors whose first may carry a unit ("2in", "3p6", "1c", "50%" of `reference`) and whose others
// are plain numbers. A bare number is in `unit`. On any failure the error is a copy of `text`
// exactly as passed, so a field can show it again.
std::expected<double, std::string> parse_measure_rel(std::string_view text, Unit unit,
                                                      std::optional<double> reference);

// One term of parse_measure_rel (already cleaned: no white space, lower case): a product or quotient
// of factors. On failure the error is a copy of `term`.
std::expected<double, std::string> parse_product(std::string_view term, Unit unit, std::optional<double> reference);

}  // namespace units
}  // namespace qv
