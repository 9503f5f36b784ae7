// Desired spacing, CJK break rules, justification shares and language ranges (see detail/spacing.hpp).
#include "compose/detail/spacing.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "base/utf8.hpp"
#include "compose/detail/char_kinds.hpp"
#include "doc/attrs/language.hpp"

namespace qv::compose::detail {

namespace {

// The characters of a kinsoku list, sorted, so a paragraph looks each glyph up in log time however
// long the lists a document gives.
std::vector<char32_t> members(std::string_view list) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < list.size();) out.push_back(utf8::next_code_point(list, i));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool has(const std::vector<char32_t>& set, char32_t c) { return std::binary_search(set.begin(), set.end(), c); }

bool bunri_pair(char32_t c) { return c == 0x2014 || c == 0x2015 || c == 0x2025 || c == 0x2026 || c == '-' || c == '.'; }

// A setting, or `fallback` when it is not a finite number; kept within [lo, hi].
double setting(double v, double fallback, double lo, double hi) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

void apply_desired_spacing(std::span<shape::Glyph> glyphs, const attrs::ParaProps& para) {
  const std::size_t n = glyphs.size();
  if (n == 0) return;

  // 1. Break rules and spacing marks.
  const attrs::Kinsoku* kinsoku = para.kinsoku ? &*para.kinsoku : nullptr;
  std::vector<char32_t> no_start, no_end, inseparable, hanging;
  if (kinsoku) {
    no_start = members(kinsoku->no_start);
    no_end = members(kinsoku->no_end);
    inseparable = members(kinsoku->inseparable);
    hanging = members(kinsoku->hanging);
  }
  const bool hang = kinsoku && para.kinsoku_hang != attrs::KinsokuHang::none;
  for (std::size_t i = 0; i < n; ++i) {
    shape::Glyph& g = glyphs[i];
    if (hang && has(hanging, g.ch)) g.hang = g.advance;
    g.as_space = para.treat_ideographic_space_as_space;
    if (g.ch == 0x3000 && g.as_space) g.own_run().space_width = g.advance;
    if (i + 1 >= n) continue;
    const shape::Glyph& next = glyphs[i + 1];
    if (g.break_after == shape::NO_BREAK) continue;
    if (kinsoku) {
      if (has(no_end, g.ch) || has(no_start, next.ch)) {
        g.break_after = shape::NO_BREAK;
      } else {
        const bool joined = g.ch == next.ch && has(inseparable, g.ch);
        if (joined || breaker::cjk_pair(g, next, para.korean_char_breaks))
          g.break_after = joined ? shape::NO_BREAK : shape::MAY_BREAK;
      }
    }
    if (g.ch == next.ch && para.bunri_kinshi && bunri_pair(g.ch))
      g.break_after = shape::NO_BREAK;
    else if (para.rensuuji && is_numeric(g.ch) && is_numeric(next.ch))
      g.break_after = shape::NO_BREAK;
  }

  // 2. Desired spacing. Past these bounds a setting makes no sense for any text, and inside them no
  // advance can overflow.
  const double e = setting(para.word_space_desired, 1.0, -1000, 1000) - 1;
  const double l = setting(para.letter_space_desired, 0.0, -1000, 1000);
  const double s = std::max(setting(para.glyph_scale_desired, 1.0, -1000, 1000), 0.01);
  if (std::abs(e) < 1e-9 && std::abs(l) < 1e-9 && std::abs(s - 1) < 1e-9) return;
  // The glyphs of a run share one scaled record, as they shared the one before.
  std::shared_ptr<const shape::RunMetrics> unscaled, scaled;
  for (shape::Glyph& g : glyphs) {
    if (g.cluster_tail) continue;
    if (shape::is_word_space(g)) {
      g.advance += g.metrics().space_width * e;
    } else if (g.ch >= 0x2002 && g.ch <= 0x200A) {
      continue;
    } else if (g.advance > 0) {
      g.advance = g.metrics().space_width * l + g.advance * s;
      g.x_offset *= s;
      if (!g.run || g.run != unscaled) {
        unscaled = g.run;
        g.own_run().x_scale *= s;
        scaled = g.run;
      } else {
        g.run = scaled;
      }
    }
  }
}

void distribute(std::span<const shape::Glyph> line, std::span<const std::size_t> word_spaces,
                const breaker::Spacing& spacing, double delta, std::span<double> advances, std::span<double> scales) {
  if (!std::isfinite(delta)) return;
  const bool stretch = delta >= 0;
  const double sign = stretch ? 1.0 : -1.0;
  const double g = std::abs(delta);
  const std::size_t n = std::min({line.size(), advances.size(), scales.size()});
  const auto room = [stretch](double min, double desired, double max) {
    return finite_or_zero(std::max(stretch ? max - desired : desired - min, 0.0));
  };
  const double word_room = room(spacing.word_min, spacing.word_desired, spacing.word_max);
  const double letter_room = room(spacing.letter_min, spacing.letter_desired, spacing.letter_max);
  const double glyph_desired = std::isfinite(spacing.glyph_desired) ? std::max(spacing.glyph_desired, 0.01) : 1.0;
  const double glyph_room = room(spacing.glyph_min, spacing.glyph_desired, spacing.glyph_max) / glyph_desired;

  // Capacities (a capacity that is not a finite positive number is none).
  const auto capacity = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  double words = 0;
  std::size_t listed = 0;
  for (const std::size_t i : word_spaces) {
    if (i >= n) continue;
    ++listed;
    if (shape::is_word_space(line[i])) words += capacity(line[i].metrics().space_width * word_room);
  }
  std::size_t last_visible = n;
  for (std::size_t i = n; i-- > 0;) {
    if (!shape::is_space_like(line[i]) && line[i].advance > 0) {
      last_visible = i;
      break;
    }
  }
  const auto letter_capacity = [&](std::size_t i) {
    const shape::Glyph& x = line[i];
    if (last_visible == n || i >= last_visible || shape::is_space_like(x) || !(x.advance > 0) ||
        (x.cluster_tail && x.break_after == shape::NO_BREAK))
      return 0.0;
    return capacity(x.metrics().space_width * letter_room);
  };
  const auto scale_capacity = [&](std::size_t i) {
    const shape::Glyph& x = line[i];
    if (shape::is_space_like(x) || !(x.advance > 0) || x.cluster_tail) return 0.0;
    return capacity(x.advance * glyph_room);
  };
  // Without room for letter spacing or glyph scaling (what most paragraphs set) every glyph's capacity
  // of that kind is 0, so the walk over the line is left out for it: the sums stay the same 0.
  double letters = 0, scaling = 0;
  if (letter_room > 0 && glyph_room > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      letters += letter_capacity(i);
      scaling += scale_capacity(i);
    }
  } else if (letter_room > 0) {
    for (std::size_t i = 0; i < n; ++i) letters += letter_capacity(i);
  } else if (glyph_room > 0) {
    for (std::size_t i = 0; i < n; ++i) scaling += scale_capacity(i);
  }
  if (!std::isfinite(words)) words = 0;
  if (!std::isfinite(letters)) letters = 0;
  if (!std::isfinite(scaling)) scaling = 0;

  // Shares, in order: words, letters, scaling; the rest of a stretch to the word spaces evenly.
  const double v = std::min(g, words);
  const double b = std::min(g - v, letters);
  const double c = std::min(g - v - b, scaling);
  const double r = stretch && listed > 0 ? (g - v - b - c) / static_cast<double>(listed) : 0.0;

  // Word spaces of one capacity, alone in taking a share, share alike: the same amounts written as an
  // even share, so that a line's positions do not move by a rounding from one form to the other.
  bool alike = b == 0 && c == 0 && listed > 0;
  std::optional<double> common;
  for (const std::size_t i : word_spaces) {
    if (!alike || i >= n) continue;
    const double cap =
        shape::is_word_space(line[i]) ? capacity(line[i].metrics().space_width * word_room) : -1.0;
    if (!common) common = cap;
    alike = cap >= 0 && cap == *common;
  }
  if (alike && common) {
    const double share = delta / static_cast<double>(listed);
    for (const std::size_t i : word_spaces)
      if (i < n) advances[i] += stretch ? share : std::max(share, -*common);
    return;
  }
  for (const std::size_t i : word_spaces) {
    if (i >= n) continue;
    double grow = r;
    if (words > 1e-9 && shape::is_word_space(line[i]))
      grow += sign * capacity(line[i].metrics().space_width * word_room) * v / words;
    advances[i] += grow;
  }
  if (letters > 1e-9 && b > 0)
    for (std::size_t i = 0; i < n; ++i) advances[i] += sign * letter_capacity(i) * b / letters;
  if (scaling > 1e-9 && c > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      const double cap = scale_capacity(i);
      if (cap > 0) scales[i] = (line[i].advance + sign * cap * c / scaling) / line[i].advance;
    }
  }
}

std::vector<hyphen::LangRange> foreign_ranges(const styles::Styles& styles, std::span<const CharRun> runs,
                                              std::size_t start, std::size_t end,
                                              const attrs::CharProps& para_chars, shape::RunPlace from) {
  std::vector<hyphen::LangRange> out;
  // Only the runs that meet the paragraph can give a range; when none of them sets a language or a
  // character style and the paragraph is English, none is foreign. The runs are walked again for the
  // ranges rather than listed on the first walk, which most paragraphs end after.
  const shape::RunPlace first = shape::run_place(runs, from, start);
  const auto each_met = [&](auto&& fn) {
    std::size_t at = first.start;
    for (const CharRun& r : runs.subspan(first.index)) {
      const std::size_t run_start = at;
      at += r.len;
      if (at <= start || r.len == 0) continue;
      if (run_start >= end) break;
      fn(run_start, at, r);
    }
  };
  bool plain = true;
  each_met([&](std::size_t, std::size_t, const CharRun& r) {
    if (r.style != styles::no_character_style || (r.over->language && !attrs::is_english(*r.over->language))) plain = false;
  });
  const bool english = attrs::is_english(para_chars.language);
  if (english && plain) return out;
  each_met([&](std::size_t run_start, std::size_t run_end, const CharRun& r) {
    const attrs::CharProps props = styles.resolve_char(para_chars, r.style, r.over);
    if (attrs::is_english(props.language)) return;
    hyphen::LangRange range{run_start, run_end, std::nullopt};
    if (const std::optional<std::string> tag = attrs::language_tag(props.language)) {
      const std::string_view primary = attrs::language_subtag(*tag);
      if (primary == "pt") range.lang = hyphen::Lang::portuguese;
      if (primary == "es") range.lang = hyphen::Lang::spanish;
    }
    out.push_back(range);
  });
  return out;
}

}  // namespace qv::compose::detail
