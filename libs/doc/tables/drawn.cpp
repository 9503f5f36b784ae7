// The lines and fills print draws of table cells (drawn.hpp).
#include "doc/tables/drawn.hpp"

namespace qv::table {

// Picks a stroke for a boundary and a fill for an alternating row or column, changing nothing.
// boundary_line asks defines_edge whether either cell has a say and line_draws only to break the
// last tie. Its result points into its arguments, which must outlive it.
bool line_draws(const CellStroke& s) { return s.weight > 0 && s.color != no_fill(); }

bool defines_edge(const Cell& c, int e) {
  return c.stroke_defined[e] || c.border_overrides[e] || c.stroke_priorities[e] != 0;
}

BoundaryLine boundary_line(const TableOptions& o, const Cell* a, int ea, const Cell* b, int eb,
                           const std::optional<CellStroke>& inner) {
  using Of = BoundaryLine::Of;
  // At least one of the two must be non-null. Out here only border_overrides counts, not
  // stroke_defined or a stamp.
  if (!a || !b) {
    const Cell& c = a ? *a : *b;
    const int e = a ? ea : eb;
    const Of of = a ? Of::first : Of::second;
    if (c.border_overrides[e]) return {&c.strokes[e], c.stroke_priorities[e], of};
    return {o.borders[e] ? &*o.borders[e] : &o.border, 0, of};
  }
  const bool da = defines_edge(*a, ea), db = defines_edge(*b, eb);
  if (!da && !db && inner) return {&*inner, 0, Of::table};
  bool a_wins = false;
  if (da || db) {
    const std::int32_t pa = a->stroke_priorities[ea], pb = b->stroke_priorities[eb];
    // Stamps 5 and 3 give it to the 5, even if that line draws nothing.
    if (pa != pb) a_wins = pa > pb;
    else if (da != db) a_wins = da;
    else a_wins = line_draws(a->strokes[ea]) && !line_draws(b->strokes[eb]);
  }
  if (a_wins) return {&a->strokes[ea], a->stroke_priorities[ea], Of::first};
  return {&b->strokes[eb], b->stroke_priorities[eb], Of::second};
}

std::optional<std::pair<std::string_view, float>> alternating_fill(const std::optional<AltFills>& alt,
                                                                   std::size_t index, std::size_t count) {
  if (!alt || index < alt->skip_first || index + static_cast<std::size_t>(alt->skip_last) >= count)
    return std::nullopt;
  const std::uint64_t period = static_cast<std::uint64_t>(alt->first) + alt->next;
  // With skip_first 1, first 2 and next 1, indexes 1 and 2 take the first fill, 3 the next, 4 the
  // first again. A period of 0 divides by 1 and gives the next fill.
  const bool first = (index - alt->skip_first) % (period == 0 ? 1 : period) < alt->first;
  const std::pair<std::string_view, float> out =
      first ? std::pair<std::string_view, float>{alt->first_color, alt->first_tint}
            : std::pair<std::string_view, float>{alt->next_color, alt->next_tint};
  if (out.first == no_fill()) return std::nullopt;
  return out;
}

}  // namespace qv::table
