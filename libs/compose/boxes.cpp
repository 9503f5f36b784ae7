// Paragraph shading, paragraph borders and column rules (see detail/boxes.hpp).
#include "compose/detail/boxes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "compose/detail/lengths.hpp"

namespace qv::compose::detail {

namespace {

// An offset as the boxes use it: 0 when not finite, else within the lengths a page can hold.
double offset_of(double v) { return std::isfinite(v) ? clamp_offset(v) : 0; }
// A weight: 0 when negative or not finite.
double weight_of(double v) { return std::isfinite(v) ? clamp_length(v) : 0; }

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// The widest a column rule is drawn.
constexpr double kMaxRuleWeight = 1000;

}  // namespace

// A tint that is not finite draws at full strength rather than vanishing; finite ones are clamped,
// so 1.4 becomes 1 and -0.2 becomes 0.
float drawn_tint(float tint) { return std::isfinite(tint) ? std::clamp(tint, 0.0f, 1.0f) : 1.0f; }

// Gathers the paragraph's lines into one box per unbroken stretch, then turns those boxes into
// shading and border bars. `first_line` applies to frame `from` only, later frames being read from
// their first line. `shades` and any anchor lists are indexed by the same frame numbers as
// `frames`.
template <class Frames, class Shades>
void add_para_box_decos(Frames& frames, Shades& shades, std::size_t paragraph, const attrs::ParaProps& para,
                        std::size_t from, std::size_t first_line, std::size_t to, const DecoAnchors& anchors) {
  // A stretch of the paragraph's lines in one column of one frame; `box` is their bare extent,
  // before offsets.
  struct Piece {
    std::size_t frame;
    Rect box;
    std::size_t first = 0;  // its lines in the frame
    std::size_t last = 0;
  };
  std::vector<Piece> pieces;
  // `to` may lie past the last frame. With no frames this is 0, and the loop's size test ends it
  // at once.
  const std::size_t last_frame = std::min(to, frames.size() == 0 ? 0 : frames.size() - 1);
  for (std::size_t f = from; f < frames.size() && f <= last_frame; ++f) {
    const LineList& lines = frames[f].lines;
    const Line* prev = nullptr;
    for (std::size_t i = f == from ? first_line : 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      // A line of another paragraph closes the stretch, so the next own line opens a new piece
      // even in the same column.
      if (l.paragraph != paragraph) {
        prev = nullptr;
        continue;
      }
      // Only a lower baseline in the same column continues a piece: baselines 100, 112, 40 give
      // two. The box keeps its first line's top, left and right; just its bottom moves.
      if (prev && l.column == prev->column && l.baseline > prev->baseline) {
        pieces.back().box.y1 = l.baseline + l.descent;
        pieces.back().last = i;
      } else {
        pieces.push_back({f, Rect{l.left, l.baseline - l.ascent, l.right, l.baseline + l.descent}, i, i});
      }
      prev = &l;
    }
  }
  if (pieces.empty()) return;

  if (para.shading_on) {
    // Sides are read as top, left, bottom, right, and positive offsets grow the box outwards.
    const attrs::Sides& o = para.shading_offsets;
    const float tint = drawn_tint(para.shading_tint);
    for (const Piece& p : pieces) {
      const Rect r{p.box.x0 - offset_of(o[1]), p.box.y0 - offset_of(o[0]), p.box.x1 + offset_of(o[3]),
                   p.box.y1 + offset_of(o[2])};
      if (!finite(r)) continue;
      shades[p.frame].push_back(Deco{para.shading_color, r, tint});
      // Pushed only together with its Deco, which keeps the anchor list in step with the shades
      // added here.
      if (anchors.shades) (*anchors.shades)[p.frame].push_back({p.first, p.last});
    }
  }
  if (para.border_on) {
    const attrs::Sides& o = para.border_offsets;
    const attrs::Sides& w = para.border_weights;
    const double wt = weight_of(w[0]), wl = weight_of(w[1]), wb = weight_of(w[2]), wr = weight_of(w[3]);
    const float tint = drawn_tint(para.border_tint);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const Piece& p = pieces[k];
      const double xl = p.box.x0 - offset_of(o[1]), yt = p.box.y0 - offset_of(o[0]);
      const double xr = p.box.x1 + offset_of(o[3]), yb = p.box.y1 + offset_of(o[2]);
      std::vector<Deco>& decos = frames[p.frame].decos;
      const auto bar = [&](Rect r, std::size_t top, std::size_t bottom) {
        if (!finite(r)) return;
        decos.push_back(Deco{para.border_color, r, tint});
        if (anchors.decos) (*anchors.decos)[p.frame].push_back({top, bottom});
      };
      // The top bar goes on the first piece and the bottom bar on the last, leaving the box open
      // where the paragraph is split. Both reach out over the side weights while the sides stop at
      // yt and yb, so each corner is painted once, which matters for a tint below 1.
      if (k == 0 && wt > 0) bar({xl - wl, yt - wt, xr + wr, yt}, p.first, p.first);
      if (k + 1 == pieces.size() && wb > 0) bar({xl - wl, yb, xr + wr, yb + wb}, p.last, p.last);
      if (wl > 0) bar({xl - wl, yt, xl, yb}, p.first, p.last);
      if (wr > 0) bar({xr, yt, xr + wr, yb}, p.first, p.last);
    }
  }
}

// The template's body is in this source file, so another pair of containers needs its own
// instantiation here to link.
template void add_para_box_decos(std::vector<FrameText>&, std::vector<std::vector<Deco>>&, std::size_t,
                                 const attrs::ParaProps&, std::size_t, std::size_t, std::size_t, const DecoAnchors&);
template void add_para_box_decos(RunFrames&, FrameWindow<std::vector<Deco>>&, std::size_t, const attrs::ParaProps&,
                                 std::size_t, std::size_t, std::size_t, const DecoAnchors&);

std::vector<Rect> column_rule_rects(std::span<const Rect> columns, const LineList& lines, const TextFrameOptions& options) {
  std::vector<Rect> out;
  const double weight = options.column_rule_weight;
  // Written as !(weight > 0) so that NaN is refused too.
  if (columns.size() < 2 || !(weight > 0) || !std::isfinite(weight)) return out;
  const double offset = offset_of(options.column_rule_offset);
  const double top_inset = offset_of(options.column_rule_top_inset);
  const double bottom_inset = offset_of(options.column_rule_bottom_inset);
  std::vector<Rect> cols;
  for (const Rect& c : columns)
    if (finite(c)) cols.push_back(c);
  // Sorted by left edge so that neighbours in the list share a gutter, whatever order the columns
  // came in.
  std::stable_sort(cols.begin(), cols.end(), [](const Rect& a, const Rect& b) { return a.x0 < b.x0; });
  const double h = std::min(weight, kMaxRuleWeight) / 2;

  // Each paragraph whose lines cross a gutter's middle blocks the rule from the top of its first such
  // line to the bottom of its last.
  struct Blocked {
    std::uint64_t paragraph;
    double top;
    double bottom;
  };
  std::vector<Blocked> blocked;
  std::unordered_map<std::uint64_t, std::size_t> of_paragraph;
  for (std::size_t k = 0; k + 1 < cols.size(); ++k) {
    const Rect& a = cols[k];
    const Rect& b = cols[k + 1];
    // With a.x1 = 200, b.x0 = 212, no offset and weight 1, m is 206 and the rule spans 205.5 to
    // 206.5. Lines are tested against m itself, not the offset rule.
    const double m = (a.x1 + b.x0) / 2;
    const double x0 = m + offset - h, x1 = m + offset + h;
    // The rule covers just the height both columns share, less the insets.
    const double top = std::max(a.y0, b.y0) + top_inset;
    const double bottom = std::min(a.y1, b.y1) - bottom_inset;
    if (!(top < bottom) || !std::isfinite(x0) || !std::isfinite(x1)) continue;
    blocked.clear();
    of_paragraph.clear();
    for (const Line& l : lines) {
      if (!(l.left < m && m < l.right)) continue;
      const double t = l.baseline - l.ascent, btm = l.baseline + l.descent;
      // The map holds an index into `blocked`, as growing the vector would invalidate pointers.
      const auto [at, fresh] = of_paragraph.try_emplace(l.paragraph, blocked.size());
      if (fresh) blocked.push_back({l.paragraph, t, btm});
      else blocked[at->second].bottom = btm;
    }
    std::stable_sort(blocked.begin(), blocked.end(), [](const Blocked& x, const Blocked& y) { return x.top < y.top; });
    // Sweeps downwards, emitting the gaps between blocks, hence the sort by top. From 0 to 100
    // with blocks 20-40 and 30-60, it leaves 0-20 and 60-100.
    double cur = top;
    for (const Blocked& s : blocked) {
      if (!(cur < bottom)) break;
      if (s.top > cur) out.push_back({x0, cur, x1, std::min(s.top, bottom)});
      // A stretch with a NaN edge blocks nothing.
      if (s.bottom > cur) cur = s.bottom;
    }
    if (cur < bottom) out.push_back({x0, cur, x1, bottom});
  }
  return out;
}

}  // namespace qv::compose::detail
