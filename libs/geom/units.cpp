/*
 * Converts lengths held in points to text in a chosen unit, and reads typed measures such as "1 in
 * + 6 pt" back to points. Parsing narrows step by step: the text is stripped of white space and
 * lower-cased, split into signed terms, each term into factors, and the results are summed. Only a
 * term's first factor may carry a unit or a percentage; later ones are plain numbers. Formatting
 * writes a decimal with a suffix, or a whole and a part for picas and ciceros. The only shared
 * state is two constant tables, one indexed by unit for output and one searched by suffix for
 * input.
 */
#include "geom/units.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace qv::units {
namespace {

struct UnitInfo {
  std::string_view name;
  double points_per_unit;
  std::string_view suffix;  // written after the number; empty for the whole-and-part units
};

// Indexed by the numeric value of Unit, so the rows must stay in the enum's order; from_name also
// turns a row number back into a Unit.
constexpr std::array<UnitInfo, 11> kUnits{{
    {"points", 1.0, " pt"},
    {"picas", 12.0, ""},
    {"inches", 72.0, " in"},
    {"inchesDecimal", 72.0, " in"},
    {"millimeters", 2.834645669291339, " mm"},
    {"centimeters", 28.346456692913385, " cm"},
    {"ciceros", 12.792132283464568, ""},
    {"agates", 5.142857142857143, " ag"},
    {"pixels", 1.0, " px"},
    {"q", 0.7086614173228347, " Q"},
    {"ha", 0.7086614173228347, " H"},
}};

const UnitInfo& info(Unit unit) {
  const auto i = std::size_t(unit);
  // A value outside the table falls back to row 0, points, instead of reading past the end.
  return kUnits[i < kUnits.size() ? i : 0];
}

// Suffixes the parser accepts after a number, already lower-cased.
struct SuffixFactor {
  std::string_view suffix;
  double points_per_unit;
};
// "p" and "c" have no row because whole_and_part takes those forms before this table is searched.
constexpr std::array<SuffixFactor, 24> kSuffixes{{
    {"pt", 1.0}, {"pts", 1.0}, {"point", 1.0}, {"points", 1.0}, {"px", 1.0}, {"pixel", 1.0}, {"pixels", 1.0},
    {"in", 72.0}, {"i", 72.0}, {"\"", 72.0}, {"inch", 72.0}, {"inches", 72.0},
    {"mm", 2.834645669291339}, {"millimeter", 2.834645669291339}, {"millimeters", 2.834645669291339},
    {"cm", 28.346456692913385}, {"centimeter", 28.346456692913385}, {"centimeters", 28.346456692913385},
    {"ag", 5.142857142857143}, {"agate", 5.142857142857143}, {"agates", 5.142857142857143},
    {"q", 0.7086614173228347}, {"h", 0.7086614173228347}, {"ha", 0.7086614173228347},
}};
// The length of the longest entries, "millimeters" and "centimeters"; adding a longer suffix means
// raising this, or first_factor rejects it before the search.
constexpr std::size_t kMaxSuffixBytes = 11;

// Bounds the buffer that decimal_text allocates and keeps the precision within an int.
constexpr unsigned kMaxDecimals = 65535;

// ---- number text --------------------------------------------------------------------------------

// The float converted to a signed 64-bit integer with saturation; NaN gives 0.
std::int64_t saturate_i64(double v) {
  // Converting NaN or an out-of-range double to an integer is undefined, so these cases are
  // settled before the cast.
  if (std::isnan(v)) return 0;
  // The literal rounds to 2^63, the first double above the int64 range, hence >= and not >.
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(v);
}

// ---- plain numbers -------------------------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `s` is folded to lower case; `word` must already be lower-case ASCII.
bool equals_lower(std::string_view s, std::string_view word) {
  return s.size() == word.size() &&
         std::equal(s.begin(), s.end(), word.begin(), [](char a, char b) { return ascii::to_lower(a) == b; });
}

// Decimal floating-point syntax: optional sign, digits with an optional point (digits on at least one
// side), optional exponent; or inf, infinity, nan in any case. Nothing may follow.
std::optional<double> plain_number(std::string_view s) {
  // The sign is taken off by hand because std::from_chars does not accept a leading '+'. A second
  // sign is then no digit and fails below.
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  double value = 0.0;
  if (equals_lower(s, "inf") || equals_lower(s, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (equals_lower(s, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    std::size_t i = 0;
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
    const std::size_t int_end = i;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    const std::size_t mantissa_end = i;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      bool exp_negative = false;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
      const std::size_t exp_start = i;
      while (i < s.size() && is_digit(s[i])) {
        // The cap keeps a very long exponent from overflowing. It does not alter the parsed value,
        // since from_chars reads the original digits; this copy only serves the out-of-range
        // decision.
        exponent = std::min(exponent * 10 + (s[i] - '0'), 1000000000LL);
        ++i;
      }
      if (i == exp_start) return std::nullopt;
      if (exp_negative) exponent = -exponent;
    }
    // from_chars would stop quietly at trailing characters, so the whole string has to match the
    // syntax first.
    if (i != s.size()) return std::nullopt;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
      // Too large or too small for a double: infinity or zero, as a correctly rounded parse gives.
      // The leading significant digit's decimal position decides which.
      long long position = 0;
      // `position` places the leading digit so that the number is 0.d… times 10^position, before
      // the exponent. "1e400" gives 1 + 400, so infinity; "0." with 400 zeros and a 1 gives -400,
      // so zero.
      std::size_t k = 0;
      while (k < int_end && s[k] == '0') ++k;
      if (k < int_end) {
        position = (long long)(int_end - k);
      } else {
        // Starts just past the point, so z - int_end - 1 counts the zeros between the point and
        // the first significant digit.
        std::size_t z = int_end + 1;
        while (z < mantissa_end && s[z] == '0') ++z;
        position = -(long long)(z - int_end - 1);
      }
      value = position + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc{} || res.ptr != s.data() + s.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

// ---- white space ---------------------------------------------------------------------------------

std::string clean(std::string_view text) {
  // Inner spaces go too, so "1 2" becomes "12" and "3 millimeters" becomes "3millimeters".
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = utf8::decode(text, i);
    if (len == 0) {
      // An undecodable byte is kept and skipped singly, so the loop always advances and the byte
      // later makes the parse fail instead of vanishing.
      out.push_back(text[i++]);
      continue;
    }
    if (!utf8::is_white_space(cp)) {
      if (len == 1) out.push_back(ascii::to_lower(text[i]));
      else out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

// ---- factors -------------------------------------------------------------------------------------

// The whole-and-part form ("3p6", "3p", "p6", "1c"), split at the first `letter`; none when it does
// not apply, so the factor is tried in the next form.
std::optional<double> whole_and_part(std::string_view f, char letter, double whole_factor, double part_factor) {
  const std::size_t at = f.find(letter);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view whole = f.substr(0, at), part = f.substr(at + 1);
  // The bare letter is refused; with one side present, the missing one counts as 0, so "p6" is 6
  // points.
  if (whole.empty() && part.empty()) return std::nullopt;
  double w = 0.0, p = 0.0;
  if (!whole.empty()) {
    const auto v = plain_number(whole);
    if (!v) return std::nullopt;
    w = *v;
  }
  if (!part.empty()) {
    const auto v = plain_number(part);
    if (!v) return std::nullopt;
    p = *v;
  }
  // "6p3" gives 12 * 6 + 1 * 3 = 75.
  return whole_factor * w + part_factor * p;
}

std::optional<double> first_factor(std::string_view f, Unit unit, std::optional<double> reference) {
  if (f.empty()) return std::nullopt;
  // Percent is settled first and never falls through: without a reference length the factor fails.
  if (f.back() == '%') {
    const auto v = plain_number(f.substr(0, f.size() - 1));
    if (!v || !reference) return std::nullopt;
    return *reference * (*v / 100.0);
  }
  // Unit words containing these letters also reach this split, but fall through because the pieces
  // are not numbers: "12pt" leaves "t", and "1inch" splits at 'c' into "1in" and "h".
  if (auto v = whole_and_part(f, 'p', kPointsPerPica, 1.0)) return v;
  if (auto v = whole_and_part(f, 'c', kPointsPerCicero, kPointsPerDidot)) return v;

  // Exponents and signs are not scanned here, so "1e3" yields the suffix "e3" and fails. "1.2.3"
  // is scanned whole and then refused by plain_number.
  std::size_t n = 0;
  while (n < f.size() && (is_digit(f[n]) || f[n] == '.')) ++n;
  if (n == 0) return std::nullopt;
  const auto number = plain_number(f.substr(0, n));
  if (!number) return std::nullopt;
  const std::string_view suffix = f.substr(n);
  if (suffix.size() > kMaxSuffixBytes) return std::nullopt;
  // Only a bare number uses the caller's unit; a written suffix overrides it.
  if (suffix.empty()) return *number * points_per_unit(unit);
  for (const SuffixFactor& s : kSuffixes)
    if (equals_lower(suffix, s.suffix)) return *number * s.points_per_unit;
  return std::nullopt;
}

}  // namespace

double points_per_unit(Unit unit) { return info(unit).points_per_unit; }

std::string_view name(Unit unit) { return info(unit).name; }

// The match is exact and case-sensitive, unlike the suffixes the parser accepts: "Points" gives
// none.
std::optional<Unit> from_name(std::string_view n) {
  for (std::size_t i = 0; i < kUnits.size(); ++i)
    if (kUnits[i].name == n) return Unit(i);
  return std::nullopt;
}

std::string decimal_text(double v, unsigned decimals) {
  const unsigned d = std::min(decimals, kMaxDecimals);
  // Returned early so that NaN has one spelling, without a sign.
  if (std::isnan(v)) return "nan";
  // The longest fixed-point double has 309 integral digits; add sign, point and the decimals.
  std::string buf(std::size_t(d) + 330, '\0');
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, int(d));
  buf.resize(res.ec == std::errc{} ? std::size_t(res.ptr - buf.data()) : 0);
  // Zeros are trimmed only after a decimal point; otherwise "10" would shrink to "1".
  if (buf.find('.') != std::string::npos) {
    while (!buf.empty() && buf.back() == '0') buf.pop_back();
    while (!buf.empty() && buf.back() == '.') buf.pop_back();
  }
  // Small negatives round to this: -0.0001 at two decimals is "-0.00", trimmed to "-0".
  if (buf == "-0") buf = "0";
  return buf;
}

std::string format_measure_prec(Unit unit, unsigned decimals, double points) {
  const unsigned d = std::min(decimals, kMaxDecimals);
  if (unit == Unit::picas || unit == Unit::ciceros) {
    const double base = unit == Unit::picas ? kPointsPerPica : kPointsPerCicero;
    const double step = unit == Unit::picas ? 1.0 : kPointsPerDidot;
    // Splitting the magnitude keeps floor from rounding negatives away from zero: -42 points
    // becomes 3 and 6, written "-3p6".
    const double a = std::abs(points);
    double whole = std::floor(a / base);
    double part = (a - base * whole) / step;
    // A remainder that is a full unit but for rounding carries into the whole number.
    if (part > 11.999999 || std::abs(part - 12.0) < 1e-6) {
      // For 35.9999999 points in picas, whole is 2 and part 11.9999999, so this gives "3p0" and
      // not "2p12".
      part = 0.0;
      whole += 1.0;
    }
    std::string out = points < 0.0 ? "-" : "";
    // An infinite length saturates here, while its part, infinity minus infinity, is NaN and
    // prints as "nan".
    out += std::to_string(saturate_i64(whole));
    out += unit == Unit::picas ? 'p' : 'c';
    out += decimal_text(part, d);
    return out;
  }
  const UnitInfo& u = info(unit);
  return decimal_text(points / u.points_per_unit, d) + std::string(u.suffix);
}

std::expected<double, std::string> parse_product(std::string_view term, Unit unit, std::optional<double> reference) {
  // The error owns a copy of the term, so it stays valid after the caller's text is gone.
  const auto fail = [term] { return std::unexpected(std::string(term)); };
  std::size_t start = 0;
  std::size_t op_at = term.find_first_of("*/");
  const auto first = first_factor(term.substr(0, std::min(op_at, term.size())), unit, reference);
  if (!first) return fail();
  double value = *first;
  // Operators apply strictly left to right: "10/4*2" is 2.5 * 2 = 5. An empty factor, as in "3**2"
  // or "10/", fails in plain_number.
  while (op_at != std::string_view::npos) {
    const char op = term[op_at];
    start = op_at + 1;
    op_at = term.find_first_of("*/", start);
    const std::string_view factor = term.substr(start, op_at == std::string_view::npos ? std::string_view::npos
                                                                                         : op_at - start);
    const auto v = plain_number(factor);
    if (!v) return fail();
    if (op == '*') {
      value *= *v;
    } else {
      // Also catches -0 and divisors that underflowed to zero, such as "1e-400". Infinity and NaN
      // pass through here; parse_measure_rel tests the final sum.
      if (*v == 0.0) return fail();
      value /= *v;
    }
  }
  return value;
}

std::expected<double, std::string> parse_measure_rel(std::string_view text, Unit unit,
                                                      std::optional<double> reference) {
  // Captures the text as passed, not the cleaned copy, so errors return the user's own spelling.
  const auto fail = [text] { return std::unexpected(std::string(text)); };
  if (text.empty()) return fail();
  // The terms below are views into this string, so it must outlive them and stay unmodified.
  const std::string cleaned = clean(text);
  if (cleaned.empty()) return fail();

  // Split into signed terms. A sign right after '*' or '/' belongs to the next factor; leading signs
  // of a term fold into its sign ("--5" is 5, "5+-3" is 2).
  struct Term {
    double sign;
    std::string_view text;
  };
  std::vector<Term> terms;
  double sign = 1.0;
  std::size_t term_start = 0, term_len = 0;
  for (std::size_t i = 0; i < cleaned.size(); ++i) {
    const char c = cleaned[i];
    if (c == '+' || c == '-') {
      // No term has begun, so the sign only adjusts the pending one. In "5--3" the first '-'
      // closes "5" and sets -1, and the second flips it to +1, giving 8.
      if (term_len == 0) {
        if (c == '-') sign = -sign;
        continue;
      }
      // Only '*' and '/' hold a sign inside the term. An 'e' does not, so "2*1e-3" splits into
      // "2*1e" and "3", and fails.
      const char last = cleaned[term_start + term_len - 1];
      if (last != '*' && last != '/') {
        terms.push_back({sign, std::string_view(cleaned).substr(term_start, term_len)});
        sign = c == '+' ? 1.0 : -1.0;
        term_len = 0;
        continue;
      }
    }
    if (term_len == 0) term_start = i;
    ++term_len;
  }
  // Reached with nothing pending when the text ends in a sign, as in "5-", or holds only signs.
  if (term_len == 0) return fail();
  terms.push_back({sign, std::string_view(cleaned).substr(term_start, term_len)});

  double sum = 0.0;
  for (const Term& t : terms) {
    const auto v = parse_product(t.text, unit, reference);
    if (!v) return fail();
    sum += t.sign * *v;
  }
  // Checked on the sum, so it covers overflow in a term or the addition as well as typed "inf" or
  // "nan" factors.
  if (!std::isfinite(sum)) return fail();
  return sum;
}

}  // namespace qv::units
