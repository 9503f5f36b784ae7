// The right-to-left layout of a job: its text analysed (UAX #9), its paragraphs broken into lines by
// measuring them, each line rebuilt as a job of its own in display order and laid out by the toolkit
// on one row, the rows stacked and right-aligned.
#include "kit/detail/rtl_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/fonts_impl.hpp"
#include "kit/detail/unicode.hpp"

namespace qv::ui {
namespace {

constexpr char32_t kRtlEllipsis = 0x2026;
constexpr std::uint32_t kNoSection = std::numeric_limits<std::uint32_t>::max();

const FontFamily& rtl_family() {
  static const FontFamily f = FontFamily::named("arabic");
  return f;
}
const FontFamily& rtl_semibold_family() {
  static const FontFamily f = FontFamily::named("arabic-semibold");
  return f;
}
const FontFamily& semibold_family() {
  static const FontFamily f = FontFamily::named("semibold");
  return f;
}

// The format a right-to-left piece of a section is set in.
TextFormat rtl_piece_format(const TextFormat& f) {
  TextFormat out = f;
  if (f.font_id.family == semibold_family()) {
    out.font_id.family = rtl_semibold_family();
    out.variations = {FontVariation{{'w', 'g', 'h', 't'}, 600.0f}};
  } else {
    out.font_id.family = rtl_family();
  }
  return out;
}

// A section's byte range as the toolkit lays it out: inside the text, off the middle of a sequence.
struct RtlRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::size_t rtl_boundary(std::string_view text, std::size_t i) {
  i = std::min(i, text.size());
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}
RtlRange rtl_section_range(std::string_view text, const LayoutSection& s) {
  return {rtl_boundary(text, s.begin), rtl_boundary(text, std::max(s.begin, s.end))};
}

// Where a line job's sections and bytes come from in the job it was made of.
struct LineMap {
  std::vector<std::uint32_t> section_of;  // per section
  std::vector<std::uint32_t> byte_of;     // per byte of the text
};

void put_char(std::string& out, LineMap* map, char32_t c, std::uint32_t from) {
  utf8::append(out, c);
  if (map != nullptr) map->byte_of.resize(out.size(), from);
}

bool is_lam_alef(char32_t c) { return c >= 0xFEF5 && c <= 0xFEFC; }

// Buffers for the pieces of lines, kept between calls: the breaker builds a line for many clusters of
// a paragraph, and allocating them anew each time cost more than the building.
struct RtlScratch {
  std::vector<char32_t> cps, shaped;
  std::vector<std::uint32_t> from, shaped_from;
  std::vector<std::size_t> bases;
  std::u16string in, out;
};
RtlScratch& rtl_scratch() {
  thread_local RtlScratch s;  // interface thread only, but the breaker may run on any
  return s;
}

// The characters of text[b, e) with the byte each starts at.
void decode_piece(std::string_view text, std::size_t b, std::size_t e, std::vector<char32_t>& cps,
                  std::vector<std::uint32_t>& from) {
  cps.clear();
  from.clear();
  const std::string_view part = text.substr(0, e);
  for (std::size_t pos = b; pos < e;) {
    from.push_back(static_cast<std::uint32_t>(pos));
    cps.push_back(utf8::next_code_point(part, pos));
  }
}

// Characters ICU's shaper loses: where a lam-alef ligature shortens the text it takes U+0000 (and the
// noncharacters U+FFFE and U+FFFF, its own markers) for room it made, and drops them with the text
// after them. None of them joins, so a piece is shaped in parts between them.
bool rtl_shaper_loses(char32_t c) { return c == 0 || c == 0xFFFE || c == 0xFFFF; }

// Arabic shaping of a piece's characters in logical order, in place. The combining marks are kept out
// of the shaper and put back after the form of the letter they follow: they never change how letters
// join (they are transparent to joining), and ICU would otherwise turn the vowel signs into spacing
// presentation forms of their own (a damma after a joining letter becomes U+FE79, a tatweel with a
// damma), which neither stay with their letter when the piece is reversed nor draw over it. A lam-alef
// ligature takes the marks of both its letters, the lam's first. `from` keeps each character's byte,
// a ligature its lam's. True when anything changed.
bool shape_piece(std::vector<char32_t>& cps, std::vector<std::uint32_t>& from, RtlScratch& s) {
  if (std::ranges::none_of(cps, detail::may_shape)) return false;
  s.shaped.clear();
  s.shaped_from.clear();
  bool changed = false;
  std::vector<std::size_t>& bases = s.bases;
  for (std::size_t b = 0; b < cps.size();) {
    std::size_t e = b;
    while (e < cps.size() && !rtl_shaper_loses(cps[e])) ++e;
    // The part [b, e), then the character ICU would lose, as it is.
    bases.clear();
    s.in.clear();
    for (std::size_t i = b; i < e; ++i) {
      if (detail::is_combining_mark(cps[i])) continue;
      bases.push_back(i);
      utf8::append_utf16(s.in, cps[i]);
    }
    bool shaped = false;
    if (std::any_of(bases.begin(), bases.end(), [&](std::size_t i) { return detail::may_shape(cps[i]); })) {
      detail::shape_arabic(s.in, s.out);
      shaped = s.out != s.in;
    }
    if (shaped) {
      changed = true;
      // The marks before the first letter, then each form followed by the marks of its letters.
      const auto put_marks = [&](std::size_t from_i, std::size_t to_i) {
        for (std::size_t i = from_i; i < to_i; ++i) {
          s.shaped.push_back(cps[i]);
          s.shaped_from.push_back(from[i]);
        }
      };
      const auto marks_end = [&](std::size_t k) { return k + 1 < bases.size() ? bases[k + 1] : e; };
      put_marks(b, bases.empty() ? e : bases.front());
      const bool same_length = [&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < s.out.size(); ++i, ++n) {
          if (s.out[i] >= 0xD800 && s.out[i] <= 0xDBFF && i + 1 < s.out.size()) ++i;
        }
        return n == bases.size();
      }();
      std::size_t k = 0;  // the letter the next form comes from
      for (std::size_t i = 0; i < s.out.size() && k < bases.size(); ++i) {
        const char16_t u = s.out[i];
        char32_t c = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.out.size() && s.out[i + 1] >= 0xDC00 && s.out[i + 1] <= 0xDFFF) {
          c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s.out[i + 1]) - 0xDC00);
          ++i;
        }
        s.shaped.push_back(c);
        s.shaped_from.push_back(from[bases[k]]);
        // Where ligatures shortened the text, a lam-alef form stands for a lam and the letter after it.
        const bool pair = !same_length && is_lam_alef(c) && cps[bases[k]] == 0x0644 && k + 1 < bases.size();
        put_marks(bases[k] + 1, marks_end(k));
        if (pair) {
          ++k;
          put_marks(bases[k] + 1, marks_end(k));
        }
        ++k;
      }
      // Letters the shaper left no form for (it never does) keep their characters.
      for (; k < bases.size(); ++k) put_marks(bases[k], marks_end(k));
    } else {
      s.shaped.insert(s.shaped.end(), cps.begin() + static_cast<std::ptrdiff_t>(b),
                      cps.begin() + static_cast<std::ptrdiff_t>(e));
      s.shaped_from.insert(s.shaped_from.end(), from.begin() + static_cast<std::ptrdiff_t>(b),
                           from.begin() + static_cast<std::ptrdiff_t>(e));
    }
    if (e < cps.size()) {
      s.shaped.push_back(cps[e]);
      s.shaped_from.push_back(from[e]);
      ++e;
    }
    b = e;
  }
  if (!changed) return false;
  cps.swap(s.shaped);
  from.swap(s.shaped_from);
  return true;
}

// Appends a right-to-left piece: shaped, mirrored and reversed, each base keeping its combining marks
// after it (the toolkit draws a mark over the glyph before it), without what draws as nothing.
void append_rtl_piece(std::string& out, LineMap* map, std::string_view text, std::size_t b, std::size_t e,
                      RtlScratch& s) {
  std::vector<char32_t>& cps = s.cps;
  std::vector<std::uint32_t>& from = s.from;
  decode_piece(text, b, e, cps, from);
  shape_piece(cps, from, s);
  for (char32_t& c : cps) c = detail::mirrored(c);
  std::size_t i = cps.size();
  while (i > 0) {
    std::size_t g = i - 1;
    while (g > 0 && detail::is_combining_mark(cps[g])) --g;
    for (std::size_t k = g; k < i; ++k) {
      if (!detail::draws_as_nothing(cps[k])) put_char(out, map, cps[k], from[k]);
    }
    i = g;
  }
}

void append_ltr_piece(std::string& out, LineMap* map, std::string_view text, std::size_t b, std::size_t e) {
  const std::string_view part = text.substr(0, e);
  for (std::size_t pos = b; pos < e;) {
    const auto at = static_cast<std::uint32_t>(pos);
    const std::size_t before = pos;
    const char32_t c = utf8::next_code_point(part, pos);
    if (detail::draws_as_nothing(c)) continue;
    if (c == 0xFFFD || c >= 0x80) {
      put_char(out, map, c, at);
    } else {
      out.append(text.substr(before, pos - before));
      if (map != nullptr) map->byte_of.resize(out.size(), at);
    }
  }
}

// The visual line of [begin, end) into `out` (whose buffers are reused).
void fill_visual_line(const LayoutJob& job, const rtl::BidiAnalysis& analysis, std::size_t begin, std::size_t end,
                      LineMap* map, LayoutJob& out) {
  out.text.clear();
  out.sections.clear();
  out.wrap.max_width = std::numeric_limits<float>::infinity();
  out.wrap.max_rows = std::numeric_limits<std::size_t>::max();
  out.wrap.break_anywhere = false;
  out.wrap.overflow_character = kRtlEllipsis;
  out.first_row_min_height = 0.0f;
  out.break_on_newline = false;
  out.halign = Align::Min;
  out.justify = false;
  out.round_output_to_gui = job.round_output_to_gui;
  const auto empty_section = [&](const TextFormat& f, std::uint32_t from) {
    out.sections.push_back({0.0f, 0, 0, f});
    if (map != nullptr) map->section_of.push_back(from);
  };
  if (begin >= end) {
    for (std::size_t k = 0; k < job.sections.size(); ++k) {
      const LayoutSection& s = job.sections[k];
      if (s.begin <= begin && begin <= s.end) {
        empty_section(s.format, static_cast<std::uint32_t>(k));
        break;
      }
    }
    return;
  }
  if (analysis.paragraph_at(begin) == nullptr) {
    if (!job.sections.empty()) empty_section(job.sections.front().format, 0);
    return;
  }
  const std::string_view text = job.text;
  struct Piece {
    std::uint32_t section;
    std::size_t begin, end;
  };
  std::vector<Piece> pieces;
  RtlScratch& scratch = rtl_scratch();
  out.text.reserve(end - begin + 8);
  for (const rtl::BidiAnalysis::Run& run : analysis.visual_runs(begin, end)) {
    pieces.clear();
    for (std::size_t k = 0; k < job.sections.size(); ++k) {
      const RtlRange r = rtl_section_range(text, job.sections[k]);
      const std::size_t b = std::max(run.begin, r.begin), e = std::min(run.end, r.end);
      if (b < e) pieces.push_back({static_cast<std::uint32_t>(k), b, e});
    }
    const bool odd = run.level % 2 == 1;
    if (odd) std::ranges::reverse(pieces);
    for (const Piece& p : pieces) {
      const LayoutSection& s = job.sections[p.section];
      const std::size_t start = out.text.size();
      if (odd) {
        append_rtl_piece(out.text, map, text, p.begin, p.end, scratch);
      } else {
        append_ltr_piece(out.text, map, text, p.begin, p.end);
      }
      out.sections.push_back({s.leading_space, start, out.text.size(), odd ? rtl_piece_format(s.format) : s.format});
      if (map != nullptr) map->section_of.push_back(p.section);
    }
  }
}

LayoutJob make_visual_line(const LayoutJob& job, const rtl::BidiAnalysis& analysis, std::size_t begin,
                           std::size_t end, LineMap* map) {
  LayoutJob out;
  fill_visual_line(job, analysis, begin, end, map, out);
  return out;
}

bool rtl_all_white_space(std::string_view text, std::size_t b, std::size_t e) {
  const std::string_view part = text.substr(0, e);
  for (std::size_t pos = b; pos < e;) {
    if (!detail::is_white_space(utf8::next_code_point(part, pos))) return false;
  }
  return b < e;
}

// An upper bound of the width of any line inside one paragraph, as a sum over the paragraph's
// characters: each is counted as the glyph it becomes when its run is set whole (its form shaped
// with the run around it, mirrored at odd levels, in the family of its level), white space at the
// wider of its own level's and the paragraph level's family (rule L1 may give a line's last spaces the
// latter), and every run's start with its section's leading space. A line differs from that sum only
// at its two ends: the leading space of a run it cuts and of the run L1 starts, and the forms of the
// Arabic letters it cuts from their neighbours, which the slack covers with the widest Arabic glyph.
// So the breaker need only measure a line whose bound passes the width, a few clusters per line.
//
// Needs every byte in at most one section: with sections that overlap or go back, the breaker
// measures every line.
class RtlWidthBound {
 public:
  bool build(detail::FontsImpl& fonts, const LayoutJob& job, const rtl::BidiAnalysis& analysis, std::size_t pb,
             std::size_t pe) {
    pb_ = pb;
    const std::string_view text = job.text;
    std::vector<RtlRange> ranges;
    std::vector<std::uint32_t> index;
    for (std::size_t k = 0; k < job.sections.size(); ++k) {
      const RtlRange r = rtl_section_range(text, job.sections[k]);
      if (r.begin >= r.end || r.end <= pb || r.begin >= pe) continue;
      if (!ranges.empty() && r.begin < ranges.back().end) return false;
      ranges.push_back(r);
      index.push_back(static_cast<std::uint32_t>(k));
    }
    std::vector<double> cost(pe - pb + 1, 0.0);
    double max_lead = 0.0, max_spacing = 0.0, widest_arabic = 0.0;
    bool shaped = false;
    RtlScratch& scratch = rtl_scratch();
    std::vector<std::pair<std::pair<std::uint32_t, float>, double>> widest;  // by baked font and scale
    std::vector<char32_t> cps;
    std::vector<std::uint32_t> from;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      bool section_shaped = false;
      const LayoutSection& s = job.sections[index[k]];
      const detail::SectionFont even = detail::section_font(fonts, s.format);
      const detail::SectionFont odd = detail::section_font(fonts, rtl_piece_format(s.format));
      const float lead = std::isfinite(s.leading_space) ? std::max(0.0f, s.leading_space) : 0.0f;
      max_lead = std::max<double>(max_lead, lead);
      max_spacing = std::max<double>(max_spacing, std::abs(even.letter_spacing));
      const std::size_t b = std::max(ranges[k].begin, pb), e = std::min(ranges[k].end, pe);
      // The section's part of the paragraph, cut where the level changes.
      for (std::size_t seg = b; seg < e;) {
        const std::uint8_t level = analysis.level(seg);
        std::size_t seg_end = seg;
        const std::string_view part = text.substr(0, e);
        while (seg_end < e && analysis.level(seg_end) == level) utf8::next_code_point(part, seg_end);
        cost[seg - pb] += lead;
        decode_piece(text, seg, seg_end, cps, from);
        if (level % 2 == 1 && shape_piece(cps, from, scratch) && !section_shaped) {
          section_shaped = shaped = true;
          const auto known = std::ranges::find_if(widest, [&](const auto& w) {
            return w.first.first == odd.font.slot && w.first.second == odd.font.scale;
          });
          const double wide = known != widest.end() ? known->second : widest_arabic_glyph(odd);
          if (known == widest.end()) widest.push_back({{odd.font.slot, odd.font.scale}, wide});
          widest_arabic = std::max(widest_arabic, wide);
        }
        for (std::size_t i = 0; i < cps.size(); ++i) {
          char32_t c = cps[i];
          if (detail::draws_as_nothing(c)) continue;
          double w = 0.0;
          if (level % 2 == 1) {
            c = detail::mirrored(c);
            w = detail::glyph_advance(odd, c);
          } else {
            w = detail::glyph_advance(even, c);
          }
          if (detail::resets_at_line_end(c)) {
            w = std::max<double>({w, detail::glyph_advance(even, c), detail::glyph_advance(odd, c)});
          }
          cost[from[i] - pb] += w;
        }
        seg = seg_end;
      }
    }
    prefix_.assign(cost.size(), 0.0);
    for (std::size_t i = 0; i + 1 < cost.size(); ++i) prefix_[i + 1] = prefix_[i] + cost[i];
    // Each end of a line changes the form of at most its letter beside the cut (with its ligature and
    // the marks around it): two glyphs' widths per end.
    slack_ = 2.0 * max_lead + (shaped ? 4.0 * (widest_arabic + max_spacing) : 0.0);
    return true;
  }

  // At least the width of the line [s, e) of the paragraph (with room for the float sums).
  double upper(std::size_t s, std::size_t e, double width) const {
    const double sum = prefix_[e - pb_] - prefix_[s - pb_];
    return sum + slack_ + (2e-7 * static_cast<double>(e - s) + 1e-5) * (std::abs(width) + std::abs(sum) + 1.0) + 1e-3;
  }

 private:
  // The widest of the forms shaping gives Arabic letters and marks (a cut changes a letter's form, never
  // the letter): the presentation forms of the Persian and Urdu letters and those of the others.
  static double widest_arabic_glyph(const detail::SectionFont& f) {
    double widest = 0.0;
    for (const auto& [a, b] : {std::pair<char32_t, char32_t>{0xFB50, 0xFBB1}, {0xFE70, 0xFEFC}}) {
      for (char32_t c = a; c <= b; ++c) widest = std::max<double>(widest, detail::glyph_advance(f, c));
    }
    return widest;
  }

  std::size_t pb_ = 0;
  std::vector<double> prefix_;
  double slack_ = 0.0;
};

struct RtlLine {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// One layout's working state: the working job (line feeds as spaces unless they break), its analysis
// and the fonts every measurement is taken with.
class RtlLayout {
 public:
  RtlLayout(detail::FontsImpl& fonts, const LayoutJob& job, const rtl::BidiAnalysis& analysis, bool every_line)
      : fonts_(fonts), job_(job), analysis_(analysis), every_line_(every_line) {}

  float measure(std::size_t b, std::size_t e) const {
    fill_visual_line(job_, analysis_, b, e, nullptr, line_);
    return detail::row_width(fonts_, line_);
  }

  // Algorithm of the breaker: a line ends before the first cluster that makes it wider than the width,
  // at the last white-space cluster before it unless breaking anywhere. Stops with a line past `limit`
  // lines (whatever follows it is not laid out).
  void break_paragraph(std::size_t pb, std::size_t pe, float width, std::vector<RtlLine>& lines,
                       std::size_t limit) const {
    const std::string_view text = job_.text;
    const std::vector<std::size_t> clusters = detail::grapheme_boundaries(text, pb, pe);
    RtlWidthBound bound;
    const bool bounded = !every_line_ && bound.build(fonts_, job_, analysis_, pb, pe);
    const bool anywhere = job_.wrap.break_anywhere;
    std::size_t line_start = pb, last_break = pb;
    for (std::size_t k = 0; k + 1 < clusters.size(); ++k) {
      const std::size_t cb = clusters[k], ce = clusters[k + 1];
      if (cb > line_start) {
        const bool fits = (bounded && bound.upper(line_start, ce, width) <= width) || measure(line_start, ce) <= width;
        if (!fits) {
          const std::size_t end = (!anywhere && last_break > line_start) ? last_break : cb;
          lines.push_back({line_start, end});
          line_start = end;
          if (lines.size() >= limit) {
            // The rest is not empty (a line ends at a cluster start), so there is one more line.
            lines.push_back({line_start, pe});
            return;
          }
        }
      }
      if (rtl_all_white_space(text, cb, ce)) last_break = ce;
    }
    lines.push_back({line_start, pe});
  }

  const LayoutJob& job() const { return job_; }
  const rtl::BidiAnalysis& analysis() const { return analysis_; }
  detail::FontsImpl& fonts() const { return fonts_; }

 private:
  detail::FontsImpl& fonts_;
  const LayoutJob& job_;
  const rtl::BidiAnalysis& analysis_;
  bool every_line_;
  mutable LayoutJob line_;  // the line measured last, its buffers reused
};

struct MappedLine {
  LayoutJob job;
  LineMap map;  // into the working job
};

// The last line laid out when rows run out: its logical end cut cluster by cluster until it fits the
// width with the overflow character after it, the character taking the paragraph's direction.
MappedLine elided_line(const RtlLayout& c, std::size_t lb, std::size_t le) {
  const LayoutJob& job = c.job();
  const std::string_view text = job.text;
  LayoutJob line;
  std::vector<std::uint32_t> line_from;  // per byte of the line job: the working byte
  std::vector<std::uint32_t> line_section;
  for (std::size_t k = 0; k < job.sections.size(); ++k) {
    const RtlRange r = rtl_section_range(text, job.sections[k]);
    const std::size_t b = std::max(r.begin, lb), e = std::min(r.end, le);
    if (b >= e) continue;
    line.append(text.substr(b, e - b), 0.0f, job.sections[k].format);
    for (std::size_t i = b; i < e; ++i) line_from.push_back(static_cast<std::uint32_t>(i));
    line_section.push_back(static_cast<std::uint32_t>(k));
  }
  std::string overflow;
  if (job.wrap.overflow_character) utf8::append(overflow, *job.wrap.overflow_character);
  const TextFormat overflow_format = !line.sections.empty()  ? line.sections.back().format
                                     : !job.sections.empty() ? job.sections.front().format
                                                             : TextFormat{};
  const std::uint32_t overflow_section = !line_section.empty()  ? line_section.back()
                                         : !job.sections.empty() ? 0u
                                                                 : kNoSection;
  std::optional<std::uint8_t> level;
  if (const auto* p = c.analysis().paragraph_at(lb)) level = p->level;
  // A width that is not a number limits nothing, as in the toolkit's own elision.
  const float width = std::isnan(job.wrap.max_width) ? std::numeric_limits<float>::infinity() : job.wrap.max_width;
  std::vector<std::size_t> clusters = detail::grapheme_boundaries(line.text, 0, line.text.size());

  const auto trial = [&](std::size_t length, LineMap* map, float* w) {
    LayoutJob t;
    t.text = line.text.substr(0, length);
    for (const LayoutSection& s : line.sections) {
      if (s.begin >= length) break;
      t.sections.push_back(s);
      t.sections.back().end = std::min(s.end, length);
    }
    t.round_output_to_gui = job.round_output_to_gui;
    t.append(overflow, 0.0f, overflow_format);
    const rtl::BidiAnalysis a(t.text, level);
    LayoutJob v = make_visual_line(t, a, 0, t.text.size(), map);
    *w = detail::row_width(c.fonts(), v);
    return std::pair(std::move(v), t.sections.size() - 1);
  };
  const auto fits = [&](std::size_t clusters_kept) {
    float w = 0.0f;
    trial(clusters[clusters_kept], nullptr, &w);
    return w <= width;
  };

  // The overflow character alone is wider than the width: no cluster fits beside it.
  std::size_t kept = clusters.size() - 1;
  if (!overflow.empty()) {
    std::size_t pos = 0;
    const char32_t oc = utf8::next_code_point(overflow, pos);
    const float alone = detail::draws_as_nothing(oc)
                            ? 0.0f
                            : std::min(detail::glyph_advance(detail::section_font(c.fonts(), overflow_format), oc),
                                       detail::glyph_advance(
                                           detail::section_font(c.fonts(), rtl_piece_format(overflow_format)), oc));
    if (alone > width) kept = 0;
  }
  // Cluster by cluster from the logical end; after many steps without a fit (a line ending in a long
  // stretch of clusters that draw nothing) the rest is bisected, taking the widths to grow with the
  // text kept.
  constexpr int kSteps = 32;
  for (int step = 0; kept > 0 && !fits(kept); ++step) {
    if (step == kSteps) {
      std::size_t lo = 0, hi = kept;  // lo fits (nothing kept always does), hi does not
      while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
      }
      kept = lo;
      break;
    }
    --kept;
  }
  MappedLine out;
  LineMap trial_map;
  float w = 0.0f;
  auto [v, overflow_index] = trial(clusters[kept], &trial_map, &w);
  out.job = std::move(v);
  const std::size_t kept_bytes = clusters[kept];
  out.map.byte_of.reserve(trial_map.byte_of.size());
  for (const std::uint32_t b : trial_map.byte_of) {
    out.map.byte_of.push_back(b < kept_bytes ? line_from[b] : static_cast<std::uint32_t>(le));
  }
  for (const std::uint32_t s : trial_map.section_of) {
    out.map.section_of.push_back(s < overflow_index && s < line_section.size() ? line_section[s] : overflow_section);
  }
  return out;
}

}  // namespace

namespace detail {

GalleyPtr lay_out_rtl(Context& ctx, LayoutJob job, bool measure_every_line) {
  if (!rtl::may_have_rtl(job.text)) return ctx.layout(std::move(job));
  const ParagraphDirection asked = job.paragraph_direction;
  rtl::settle_direction(ctx, job);
  const std::optional<std::uint8_t> level =
      job.paragraph_direction == ParagraphDirection::right_to_left ? std::optional<std::uint8_t>(1) : std::nullopt;
  rtl::BidiAnalysis whole(job.text, level);
  if (!whole.has_odd_level()) {
    // The caller's job as it came: the toolkit's layout of it, cached under its own key.
    job.paragraph_direction = asked;
    return ctx.layout(std::move(job));
  }
  FontsImpl& fonts = ctx.fonts().impl();
  fonts.ensure_built();

  auto galley = std::make_shared<Galley>();
  galley->job = job;  // the caller's logical text
  galley->font_generation = fonts.generation;
  galley->reordered = true;

  bool replaced = false;
  if (!job.break_on_newline) {
    for (char& ch : job.text) {
      if (ch == '\n' || ch == '\r') {
        ch = ' ';
        replaced = true;
      }
    }
  }
  const rtl::BidiAnalysis working = replaced ? rtl::BidiAnalysis(job.text, level) : std::move(whole);
  const RtlLayout layout(fonts, job, working, measure_every_line);

  const std::string_view text = job.text;
  const float width = job.wrap.max_width;
  const bool finite = std::isfinite(width);
  const std::size_t limit = job.wrap.max_rows;
  std::vector<RtlLine> lines;
  // No rows at all: only whether there was text to leave out (the toolkit's answer too).
  if (limit == 0) {
    galley->elided = !text.empty();
    galley->rect = galley->mesh_bounds = Rect::nothing();
    return galley;
  }
  for (std::size_t pb = 0; pb < text.size() && lines.size() <= limit;) {
    const std::size_t lf = text.find('\n', pb);
    const std::size_t pe = lf == std::string_view::npos ? text.size() : lf;
    if (!finite || layout.measure(pb, pe) <= width) {
      lines.push_back({pb, pe});
    } else {
      layout.break_paragraph(pb, pe, width, lines, limit);
    }
    if (lf == std::string_view::npos) break;
    pb = lf + 1;
  }
  if (!text.empty() && text.back() == '\n' && lines.size() <= limit) lines.push_back({text.size(), text.size()});
  galley->elided = lines.size() > limit;
  if (galley->elided) lines.resize(limit);

  float y = 0.0f;
  std::vector<Rect> meshes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    MappedLine line;
    if (galley->elided && i + 1 == lines.size()) {
      line = elided_line(layout, lines[i].begin, lines[i].end);
    } else {
      line.job = make_visual_line(job, working, lines[i].begin, lines[i].end, &line.map);
    }
    Galley laid = lay_out_value(fonts, std::move(line.job));
    if (laid.rows.empty()) continue;
    Row row = std::move(laid.rows.front());
    for (Glyph& g : row.glyphs) {
      g.pos.y += y;
      g.section_index = g.section_index < line.map.section_of.size() ? line.map.section_of[g.section_index] : kNoSection;
      g.byte_offset = g.byte_offset < line.map.byte_of.size() ? line.map.byte_of[g.byte_offset]
                                                               : static_cast<std::uint32_t>(lines[i].end);
    }
    row.rect = row.rect.translate({0.0f, y});
    row.ends_with_newline = lines[i].end < text.size() && text[lines[i].end] == '\n';
    meshes.push_back(laid.mesh_bounds.translate({0.0f, y}));
    y += row.rect.height();
    galley->rows.push_back(std::move(row));
  }
  // Right-aligned: every row ends at the right edge of the widest.
  Rect bounds = Rect::nothing();
  for (const Row& r : galley->rows) bounds = bounds.united(r.rect);
  Rect mesh = Rect::nothing();
  for (std::size_t i = 0; i < galley->rows.size(); ++i) {
    Row& r = galley->rows[i];
    const float shift = bounds.width() - r.rect.width();
    r.rect = r.rect.translate({shift, 0.0f});
    for (Glyph& g : r.glyphs) g.pos.x += shift;
    const Rect m = meshes[i].translate({shift, 0.0f});
    if (!std::isnan(m.min.x) && !std::isnan(m.min.y) && !std::isnan(m.max.x) && !std::isnan(m.max.y)) {
      mesh = mesh.united(m);
    }
  }
  galley->rect = bounds;
  galley->mesh_bounds = mesh;
  return galley;
}

}  // namespace detail

namespace rtl {

LayoutJob visual_line(const LayoutJob& job, const BidiAnalysis& analysis, std::size_t begin, std::size_t end) {
  return make_visual_line(job, analysis, begin, end, nullptr);
}

GalleyPtr layout_uncached(Context& ctx, LayoutJob job) { return detail::lay_out_rtl(ctx, std::move(job), false); }

}  // namespace rtl
}  // namespace qv::ui
