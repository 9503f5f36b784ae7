// Run styles from resolved character attributes, and their interning.
#include "compose/run_style.hpp"

#include <climits>
#include <functional>

#include "compose/detail/type_size.hpp"
#include "doc/limits.hpp"
#include "fonts/fontdb.hpp"

namespace qv::shape {
namespace {

// Tints and weights are kept finite and in range, so that a NaN from a file can never make two equal
// looks unequal.
float tint(float t) { return float(limits::clamp_scale(t, 0, 1, 1)); }
double weight(double w, double fallback) { return limits::clamp_size(w, 0, 1000, fallback); }
double length(double v, double fallback) { return limits::clamp_size(v, -5000, 5000, fallback); }

std::optional<std::string> unless_empty(const std::string& s) {
  return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

// A count from a file kept within [lo, hi].
std::int32_t count_in(std::uint32_t n, std::int32_t lo, std::int32_t hi) {
  // Widened to 64 bits before clamping, so a huge count still counts as huge: 4294967295 within
  // [1, 8] gives 8, where a direct cast to int32 would make it −1 and so give 1.
  return std::int32_t(limits::clamp_count(std::int64_t(n), lo, hi));
}

// The ruby text, cut after kMaxRubyChars characters, so that one run's reading cannot grow a line
// without bound.
std::optional<std::string> ruby_text(const std::string& ruby) {
  if (ruby.empty()) return std::nullopt;
  std::size_t chars = 0, at = 0;
  // Each pass steps over one UTF-8 character, a lead byte and then its continuation bytes
  // (10xxxxxx), so the cut never splits one. Two three-byte kana take `at` from 0 to 3 to 6 while
  // `chars` reaches 2.
  while (at < ruby.size() && chars < kMaxRubyChars) {
    ++at;
    while (at < ruby.size() && (std::uint8_t(ruby[at]) & 0xC0) == 0x80) ++at;
    ++chars;
  }
  return ruby.substr(0, at);
}

void mix(std::size_t& h, std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

// Hashes only some of the fields: styles differing just in ruby or stroke weight share a hash, and
// `find` tells them apart with ==. A field hashed here must also be compared by ==, or equal
// styles could get different hashes and be stored twice.
std::size_t hash_of(const RunStyle& s) {
  std::size_t h = 0;
  const std::hash<std::string> hs;
  const std::hash<double> hd;
  mix(h, hs(s.fill));
  mix(h, hs(s.stroke));
  mix(h, hd(s.size));
  mix(h, hd(s.fill_tint));
  mix(h, hd(s.skew));
  // One bit per flag, so that a single mix covers all seven: underline and spaced together give 1
  // | 32 = 33.
  mix(h, std::size_t(s.underline) | std::size_t(s.strike) << 1 | std::size_t(s.emphasis) << 2 |
             std::size_t(s.warichu) << 3 | std::size_t(s.font_missing) << 4 | std::size_t(s.spaced) << 5 |
             std::size_t(s.inserted) << 6);
  if (s.condition) mix(h, hs(*s.condition));
  return h;
}

}  // namespace

// The size and the fill tint are set first because the underline and strike defaults below are
// worked out from them.
RunStyle run_style(const attrs::CharProps& p, const fonts::ScopedFonts& fonts) {
  RunStyle s;
  s.size = detail::type_size(p.size);
  s.fill = p.fill;
  s.fill_tint = tint(p.fill_tint);
  s.stroke = p.stroke;
  s.stroke_tint = tint(p.stroke_tint);
  s.stroke_weight = weight(p.stroke_weight, 1);

  s.underline = p.underline;
  s.underline_color = p.underline_color.empty() ? p.fill : p.underline_color;
  // At a size of 12 the defaults are an offset of 1.44 and a weight of about 0.86.
  s.underline_offset = length(p.underline_offset.value_or(0.12 * s.size), 0.12 * s.size);
  s.underline_weight = weight(p.underline_weight.value_or(s.size / 14), s.size / 14);
  // Tint and colour go together: an underline tint on a run without an underline colour is
  // ignored. The strike follows the same rule.
  s.underline_tint = p.underline_color.empty() ? s.fill_tint : tint(p.underline_tint);

  s.strike = p.strikethrough;
  s.strike_color = p.strikethrough_color.empty() ? p.fill : p.strikethrough_color;
  // The sign is turned after clamping, so a run's own offset is negated as well: 4 becomes −4, and
  // the default at size 12 is −3.6.
  s.strike_offset = -length(p.strikethrough_offset.value_or(0.3 * s.size), 0.3 * s.size);
  s.strike_weight = weight(p.strikethrough_weight.value_or(s.size / 14), s.size / 14);
  s.strike_tint = p.strikethrough_color.empty() ? s.fill_tint : tint(p.strikethrough_tint);

  s.emphasis_char = p.kenten_character.empty() ? std::string("\uFE45") : p.kenten_character;
  s.emphasis = p.kenten;

  // Later conditions are dropped, so runs that differ only in those share a style.
  if (!p.conditions.empty()) s.condition = p.conditions.front();
  s.xml_tag = unless_empty(p.xml_tag);
  s.ruby = ruby_text(p.ruby);

  s.skew = limits::clamp_size(p.skew, -85, 85, 0);

  s.warichu = p.warichu;
  s.warichu_lines = count_in(p.warichu_lines, 1, 8);
  s.warichu_size = limits::clamp_size(p.warichu_size, 1, 100, 50);
  s.warichu_spacing = length(p.warichu_line_spacing, 0);
  s.warichu_before = count_in(p.warichu_chars_before_break, 1, 100);
  s.warichu_after = count_in(p.warichu_chars_after_break, 1, 100);
  s.warichu_align = std::uint8_t(p.warichu_alignment);

  s.font_missing = !fonts.exact_face(p.font_family, p.font_style);
  // Any manual kerning counts, whatever its amount; tracking within 1e-9 of zero does not.
  s.spaced = std::abs(p.tracking) > 1e-9 || p.kerning.kind == attrs::Kerning::Kind::manual;
  s.inserted = p.change == attrs::ChangeMark::inserted;
  return s;
}

std::uint32_t StyleTable::intern(const attrs::CharProps& attributes, const fonts::ScopedFonts& fonts) {
  return intern(run_style(attributes, fonts));
}

// The bounds test covers the empty table, where `last_` is 0 and there is nothing to compare.
std::optional<std::uint32_t> StyleTable::find_last(const RunStyle& style) {
  if (last_ >= styles_.size() || !(styles_[last_] == style)) return std::nullopt;
  if (trace_) trace_->push_back(last_);
  return last_;
}

std::optional<std::uint32_t> StyleTable::find(const RunStyle& style, std::size_t h) {
  const auto [first, last] = by_hash_.equal_range(h);
  for (auto it = first; it != last; ++it) {
    if (styles_[it->second] == style) {
      if (trace_) trace_->push_back(it->second);
      last_ = it->second;
      return it->second;
    }
  }
  return std::nullopt;
}

// Styles are only ever appended, so an index handed out stays good until `take` empties the table.
std::uint32_t StyleTable::add(RunStyle style, std::size_t h) {
  const auto index = std::uint32_t(styles_.size());
  last_ = index;
  styles_.push_back(std::move(style));
  by_hash_.emplace(h, index);
  if (trace_) trace_->push_back(index);
  return index;
}

// Tries the cheapest way first and hashes only when the last style differs. Whichever step answers
// appends one index to the trace, so repeats are traced too.
std::uint32_t StyleTable::intern(const RunStyle& style) {
  if (const std::optional<std::uint32_t> found = find_last(style)) return *found;
  const std::size_t h = hash_of(style);
  if (const std::optional<std::uint32_t> found = find(style, h)) return *found;
  return add(style, h);
}

std::uint32_t StyleTable::intern(RunStyle&& style) {
  if (const std::optional<std::uint32_t> found = find_last(style)) return *found;
  const std::size_t h = hash_of(style);
  if (const std::optional<std::uint32_t> found = find(style, h)) return *found;
  // The move comes last, since both searches and the hash still read the style.
  return add(std::move(style), h);
}

RunStyle::RunStyle() = default;
RunStyle::RunStyle(const RunStyle&) = default;
RunStyle::RunStyle(RunStyle&&) noexcept = default;
RunStyle& RunStyle::operator=(const RunStyle&) = default;
RunStyle& RunStyle::operator=(RunStyle&&) noexcept = default;
RunStyle::~RunStyle() = default;
// A NaN in a number field would make a style unequal even to itself, and each intern of it would
// add another entry; styles passed in ready-made are not clamped here.
bool operator==(const RunStyle&, const RunStyle&) = default;

}  // namespace qv::shape
