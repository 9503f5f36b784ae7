// Inline notes laid out in their rows.
#include "compose/warichu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fonts/face.hpp"

namespace qv::warichu {
namespace {

using compose::PlacedGlyph;

// The em box of a glyph's face as fractions of the em: its top above and its bottom below the
// baseline (0.88 and 0.12 when the face gives none).
struct EmParts {
  double top = 0.88;
  double bottom = 0.12;
};
EmParts em_parts(const PlacedGlyph& g) {
  if (!g.face) return {};
  const fonts::EmBox box = g.face->em_box();
  const double upem = g.face->units_per_em();
  const EmParts e{box.top / upem, -box.bottom / upem};
  if (!std::isfinite(e.top) || !std::isfinite(e.bottom) || !(e.top + e.bottom > 0)) return {};
  return e;
}

bool is_note(const PlacedGlyph& g, std::span<const shape::RunStyle> styles) {
  return g.len > 0 && g.style < styles.size() && styles[g.style].warichu;
}

// One note: glyphs [a, b) of the line. Returns the width its rows take beyond what the line gave it.
double place_note(std::vector<PlacedGlyph>& glyphs, std::size_t a, std::size_t b, const shape::RunStyle& style) {
  const auto rows_set = static_cast<std::size_t>(std::clamp(style.warichu_lines, 1, 8));
  // The line gave each glyph a row's share of its advance; its own is that times the rows.
  const double share = static_cast<double>(rows_set);
  const double start = glyphs[a].x;
  double given = 0;
  std::vector<double> pen_offset(b - a);  // each glyph's x from its pen in the line
  std::size_t units = 0;
  for (std::size_t i = a; i < b; ++i) {
    pen_offset[i - a] = glyphs[i].x - (start + given);
    given += glyphs[i].advance;
    if (i + 1 == b || glyphs[i + 1].offset != glyphs[i].offset) ++units;
  }
  const std::size_t rows = std::min(rows_set, std::max<std::size_t>(units, 1));
  const std::size_t base = units / rows, longer = units % rows;

  // The rows' glyphs and widths, characters shared in order.
  std::vector<std::size_t> row_of(b - a);
  std::vector<double> width(rows, 0.0);
  std::size_t row = 0, in_row = 0;
  for (std::size_t i = a; i < b; ++i) {
    row_of[i - a] = row;
    width[row] += glyphs[i].advance * share;
    const bool unit_end = i + 1 == b || glyphs[i + 1].offset != glyphs[i].offset;
    if (unit_end && ++in_row == base + (row < longer ? 1 : 0) && row + 1 < rows) {
      ++row;
      in_row = 0;
    }
  }
  const double note_width = *std::max_element(width.begin(), width.end());

  // The rows about the middle of the line's em box: the note's size is a percentage of the text's.
  const EmParts em = em_parts(glyphs[a]);
  const double text_size = style.size;
  const double note_size = text_size * std::clamp(style.warichu_size, 1.0, 100.0) / 100;
  const double middle = (em.bottom - em.top) * text_size / 2;
  const double row_height = note_size * (em.top + em.bottom);
  const double gap = std::isfinite(style.warichu_spacing) ? style.warichu_spacing : 0.0;
  const double height = static_cast<double>(rows) * row_height + static_cast<double>(rows - 1) * gap;
  const double first_top = middle - height / 2;

  std::vector<double> pen(rows, 0.0);
  for (std::size_t r = 0; r < rows; ++r) {
    const double room = note_width - width[r];
    if (style.warichu_align == std::uint8_t(attrs::WarichuAlignment::center)) pen[r] = room / 2;
    else if (style.warichu_align == std::uint8_t(attrs::WarichuAlignment::right)) pen[r] = room;
  }
  for (std::size_t i = a; i < b; ++i) {
    PlacedGlyph& g = glyphs[i];
    const std::size_t r = row_of[i - a];
    const double baseline = first_top + static_cast<double>(r) * (row_height + gap) + note_size * em.top;
    g.advance *= share;
    g.x = start + pen[r] + pen_offset[i - a];
    g.y += baseline;
    g.block = 0;
    pen[r] += g.advance;
  }
  return std::max(note_width - given, 0.0);
}

}  // namespace

double place(std::vector<PlacedGlyph>& glyphs, std::span<const shape::RunStyle> styles) {
  // Each note is laid out where the line put it; then everything after a note along the line moves by
  // what its rows take beyond its share, the notes before it counted too: one pass over the line
  // whatever its count of notes.
  struct Widened {
    double after;  // the pen after the note as the line set it
    double extra;
  };
  std::vector<Widened> widened;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> note_of;  // per glyph: the index of its note's entry, or kNone
  std::vector<double> note_start;    // per note: its start x as the line set it
  for (std::size_t a = 0; a < glyphs.size();) {
    if (!is_note(glyphs[a], styles)) {
      ++a;
      continue;
    }
    std::size_t b = a + 1;
    while (b < glyphs.size() && is_note(glyphs[b], styles) && glyphs[b].style == glyphs[a].style) ++b;
    if (note_of.empty()) note_of.assign(glyphs.size(), kNone);
    for (std::size_t i = a; i < b; ++i) note_of[i] = note_start.size();
    note_start.push_back(glyphs[a].x);
    const double after = glyphs[b - 1].x + glyphs[b - 1].advance;
    widened.push_back({after, place_note(glyphs, a, b, styles[glyphs[a].style])});
    a = b;
  }
  if (widened.empty()) return 0;
  std::vector<Widened> by_after = widened;
  std::sort(by_after.begin(), by_after.end(), [](const Widened& l, const Widened& r) { return l.after < r.after; });
  std::vector<double> sum(by_after.size() + 1, 0.0);
  for (std::size_t i = 0; i < by_after.size(); ++i) sum[i + 1] = sum[i] + by_after[i].extra;
  const auto shift_at = [&](double x) {
    const auto it = std::upper_bound(by_after.begin(), by_after.end(), x + 1e-9,
                                     [](double v, const Widened& w) { return v < w.after; });
    return sum[static_cast<std::size_t>(it - by_after.begin())];
  };
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const double key = note_of[i] == kNone ? glyphs[i].x : note_start[note_of[i]];
    glyphs[i].x += shift_at(key);
  }
  return sum.back();
}

}  // namespace qv::warichu
