// The selection highlight (see highlight.hpp).
#include "compose/highlight.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "compose/caret.hpp"
#include "compose/detail/glyph_terms.hpp"

namespace qv::compose {

namespace {

// Selected glyphs this close merge into one quad.
constexpr double kMergeGap = 0.5;
// The width of the block that shows a selection going on past a line's end.
constexpr double kEndBlock = 3;

// Corners go round from the top left, which fixes the order that Quad promises. One NaN or
// infinite coordinate drops the whole quad.
void add_quad(std::vector<Quad>& out, double x0, double y0, double x1, double y1) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  out.push_back(Quad{Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}});
}

}  // namespace

std::vector<Quad> highlight_quads(const Line& line, std::uint64_t start, std::uint64_t end, bool continues) {
  std::vector<Quad> out;
  const GlyphList& glyphs = line.glyphs;
  const double top = line.baseline - line.ascent;
  const double bottom = line.baseline + line.descent;
  std::vector<std::size_t> selected;
  bool rtl = false;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const PlacedGlyph& g = glyphs[i];
    // Noted before the length test, so a right-to-left glyph that is generated or lies outside the
    // selection still sends the line down the span branch below.
    rtl = rtl || g.rtl;
    if (g.len == 0) continue;
    const std::uint64_t byte = line.byte_of(g);
    // Only the first byte counts: a glyph starting at byte 4 is left out when start is 5, even if
    // it reaches past 5.
    if (byte >= start && byte < end) selected.push_back(i);
  }

  const std::vector<std::uint8_t> stacked = detail::stacked_among(glyphs, selected);
  // Tested before direction, so a line with both stacked and right-to-left glyphs is handled here.
  // A hit also means that selected is not empty, which entries.front() below relies on.
  if (std::any_of(selected.begin(), selected.end(), [&](std::size_t i) { return stacked[i] != 0; })) {
    struct Entry {
      double y, left, right, top, bottom;
    };
    std::vector<Entry> entries;
    entries.reserve(selected.size());
    for (const std::size_t i : selected) {
      const PlacedGlyph& g = glyphs[i];
      const double base = line.baseline + g.y;
      entries.push_back({g.y, detail::span_min(g), detail::span_max(g), base - detail::face_ascent(g),
                         base + detail::face_descent(g)});
    }
    // The merge compares each entry with the current run only, so the glyphs of a row must come
    // together and from left to right.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.y < b.y || (a.y == b.y && a.left < b.left); });
    Entry run = entries.front();
    for (std::size_t k = 1; k < entries.size(); ++k) {
      const Entry& e = entries[k];
      // run.y stays that of the run's first glyph, so small shifts cannot add up across a row.
      // With run.right at 10, a glyph starting at 10.5 joins the run and one at 10.6 starts a new
      // quad.
      if (std::abs(e.y - run.y) <= detail::kRowTolerance && e.left <= run.right + kMergeGap) {
        run.right = std::max(run.right, e.right);
        run.top = std::min(run.top, e.top);
        run.bottom = std::max(run.bottom, e.bottom);
        continue;
      }
      add_quad(out, run.left, run.top, run.right, run.bottom);
      run = e;
    }
    // The loop emits a run only when the next one begins, so the last is still pending here.
    add_quad(out, run.left, run.top, run.right, run.bottom);
    if (continues) add_quad(out, line.end_x, top, line.end_x + kEndBlock, bottom);
    return out;
  }

  if (rtl) {
    // Selected glyphs of a right-to-left line lie apart on the screen wherever the directions mix:
    // one quad per stretch of them, and no end block (the line's end x is not where the selection
    // goes on).
    std::vector<std::pair<double, double>> spans;
    spans.reserve(selected.size());
    for (const std::size_t i : selected) spans.emplace_back(detail::span_min(glyphs[i]), detail::span_max(glyphs[i]));
    if (spans.empty()) return out;
    std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::pair<double, double> cur = spans.front();
    for (std::size_t k = 1; k < spans.size(); ++k) {
      if (spans[k].first <= cur.second + kMergeGap) {
        // A span may lie inside the current one, so its right edge must not pull the end back.
        cur.second = std::max(cur.second, spans[k].second);
        continue;
      }
      add_quad(out, cur.first, top, cur.second, bottom);
      cur = spans[k];
    }
    add_quad(out, cur.first, top, cur.second, bottom);
    return out;
  }

  const double x0 = caret_x(line, start);
  // With end_x 100 and the start caret at 99, a continuing selection reaches 102.
  const double x1 = continues ? std::max(line.end_x, x0 + kEndBlock) : caret_x(line, end);
  add_quad(out, x0, top, x1, bottom);
  return out;
}

std::vector<Quad> highlight_frame(const FrameText& frame, std::uint64_t start, std::uint64_t end) {
  std::vector<Quad> out;
  for (const Line& line : frame.lines) {
    const std::uint64_t from = std::max(line.start, start);
    const std::uint64_t to = std::min(line.end, end);
    const bool continues = line.end < end;
    if (from > to || (from == to && !continues)) continue;
    const std::vector<Quad> quads = highlight_quads(line, from, to, continues);
    out.insert(out.end(), quads.begin(), quads.end());
  }
  return out;
}

}  // namespace qv::compose
