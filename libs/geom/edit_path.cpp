/*
 * Erases or smooths the stretch between two positions on a subpath of cubic segments. Both
 * commands check the positions, put them in order and unroll the anchors into a chain. They then
 * cut it into the part before the stretch and the part after. Erasing gives back what remains,
 * while smoothing puts a curve fitted to samples of the stretch between the two parts. Joined
 * lists go through tidy, which merges the coinciding anchors that cuts leave.
 */
#include "geom/edit_path.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geom/freehand.hpp"

namespace qv::edit_path {
namespace {

// Indices wrap, so on a closed path of 4 anchors segment 3 runs from anchor 3 to anchor 0. The
// list must not be empty, or the modulo divides by zero.
CubicBez segment_of(std::span<const Anchor> anchors, std::size_t s) {
  const std::size_t n = anchors.size();
  const Anchor& a = anchors[s % n];
  const Anchor& b = anchors[(s + 1) % n];
  return {a.p, a.out, b.in, b.p};
}

// Kinds by the smoothness rule, then anchors closer than 1e-6 to the last kept one merged into it
// (the kept one takes the merged one's out handle; kinds are not recomputed).
std::vector<Anchor> tidy(std::vector<Anchor> list) {
  for (Anchor& a : list) a.update_kind();
  std::vector<Anchor> out;
  out.reserve(list.size());
  for (const Anchor& a : list) {
    if (!out.empty() && distance(a.p, out.back().p) < 1e-6) {
      out.back().out = a.out;
    } else {
      out.push_back(a);
    }
  }
  return out;
}

// Handles are ignored, so the sum never exceeds the length of the curve itself.
double polyline_length(const std::vector<Anchor>& list) {
  double sum = 0.0;
  for (std::size_t i = 1; i < list.size(); ++i) sum += distance(list[i - 1].p, list[i].p);
  return sum;
}

// The commands take positions from PathData::nearest; anything else (no anchors, a segment the
// subpath does not have, t outside 0..1 or NaN) is refused rather than extrapolated.
bool valid(const SubPath& sp, PathPos pos) {
  if (sp.anchors.empty()) return false;
  // With no segments, position 0 still passes; on a lone anchor segment_of then gives a curve from
  // that anchor to itself.
  const std::size_t segments = std::max<std::size_t>(sp.segment_count(), 1);
  return pos.segment < segments && pos.t >= 0.0 && pos.t <= 1.0;
}

std::pair<PathPos, PathPos> ordered(PathPos a, PathPos b) {
  if (b.value() < a.value()) return {b, a};
  return {a, b};
}

}  // namespace

std::vector<Anchor> chain(const SubPath& subpath) {
  std::vector<Anchor> out = subpath.anchors;
  // The repeated first anchor lets segment s run from entry s to entry s + 1, the closing segment
  // included.
  if (subpath.closed && !out.empty()) out.push_back(out.front());
  return out;
}

std::vector<Anchor> prefix(std::span<const Anchor> anchors, std::span<const Anchor> chain, std::size_t segment,
                           double t) {
  if (anchors.empty() || segment >= chain.size()) return {};
  const CubicBez left = segment_of(anchors, segment).split(t).first;
  std::vector<Anchor> out(chain.begin(), chain.begin() + std::ptrdiff_t(segment + 1));
  // Splitting shortens the handles: the last whole anchor takes the left half's first handle, and
  // the cut anchor has none on its outer side.
  out.back().out = left.p1;
  out.push_back(Anchor::with_handles(left.p3, left.p2, left.p3));
  return out;
}

std::vector<Anchor> suffix(std::span<const Anchor> anchors, std::span<const Anchor> chain, std::size_t segment,
                           double t) {
  if (anchors.empty() || segment + 1 > chain.size()) return {};
  const CubicBez right = segment_of(anchors, segment).split(t).second;
  std::vector<Anchor> out{Anchor::with_handles(right.p0, right.p0, right.p1)};
  out.insert(out.end(), chain.begin() + std::ptrdiff_t(segment + 1), chain.end());
  // Only the cut anchor exists when the segment has no end in the chain, as with a lone open
  // anchor.
  if (out.size() > 1) out[1].in = right.p2;
  return out;
}

std::vector<SubPath> erase(const SubPath& subpath, PathPos a, PathPos b) {
  if (!valid(subpath, a) || !valid(subpath, b)) return {subpath};
  // On a closed path too, the stretch runs from the lower to the higher position, never across the
  // seam.
  const auto [start, end] = ordered(a, b);
  const std::vector<Anchor> ch = chain(subpath);
  const std::span<const Anchor> anchors = subpath.anchors;

  if (subpath.closed) {
    std::vector<Anchor> tail = suffix(anchors, ch, end.segment, end.t);
    const std::vector<Anchor> head = prefix(anchors, ch, start.segment, start.t);
    // The tail ends with a copy of the first anchor, whose out handle is stale if the start cut
    // shortened segment 0. The head's own first anchor is then skipped. Cutting 4 anchors at 0.5
    // and 2.25 leaves cut, 3, 0, cut.
    if (!tail.empty() && !head.empty()) tail.back().out = head.front().out;
    if (!head.empty()) tail.insert(tail.end(), head.begin() + 1, head.end());
    std::vector<Anchor> list = tidy(std::move(tail));
    if (list.size() > 1) return {SubPath{std::move(list), false}};
    return {};
  }

  std::vector<SubPath> out;
  for (std::vector<Anchor> piece : {tidy(prefix(anchors, ch, start.segment, start.t)),
                                    tidy(suffix(anchors, ch, end.segment, end.t))}) {
    // A cut at the very start gives two coinciding anchors, which tidy merges into one, so that
    // piece is dropped.
    if (piece.size() >= 2 && polyline_length(piece) > 0.001) out.push_back({std::move(piece), false});
  }
  return out;
}

SubPath smooth(const SubPath& subpath, PathPos a, PathPos b, double tolerance) {
  if (!valid(subpath, a) || !valid(subpath, b)) return subpath;
  const auto [start, end] = ordered(a, b);
  const std::span<const Anchor> anchors = subpath.anchors;
  const double s0 = start.value();
  const double span = end.value() - s0;
  const std::size_t segments = subpath.segment_count();
  const double last_segment = segments > 0 ? double(segments - 1) : 0.0;

  std::vector<Point> samples;
  samples.reserve(65);
  for (int i = 0; i <= 64; ++i) {
    const double param = double(i) * span * 0.015625 + s0;
    // The path's end belongs to the last segment: with 3 segments, 3.0 becomes segment 2 at u = 1.
    const double seg = std::clamp(std::floor(param), 0.0, last_segment);
    const double u = std::clamp(param - seg, 0.0, 1.0);
    samples.push_back(segment_of(anchors, std::size_t(seg)).eval(u));
  }

  std::vector<Anchor> fitted = freehand::fit(samples, false, 2.0 * std::fmax(tolerance, 0.5));
  if (fitted.size() < 2) return subpath;

  const std::vector<Anchor> ch = chain(subpath);
  std::vector<Anchor> head = prefix(anchors, ch, start.segment, start.t);
  const std::vector<Anchor> tail = suffix(anchors, ch, end.segment, end.t);
  // The cut anchors give way to the fitted ends, which take over their outer handles so the curve
  // outside the stretch keeps its shape.
  fitted.front().in = head.back().in;
  head.pop_back();
  fitted.back().out = tail.front().out;
  std::vector<Anchor> list = std::move(head);
  list.insert(list.end(), fitted.begin(), fitted.end());
  list.insert(list.end(), tail.begin() + 1, tail.end());
  list = tidy(std::move(list));

  if (subpath.closed && list.size() >= 3 && distance(list.front().p, list.back().p) < 1e-6) {
    // The closing copy holds the current in handle, since cutting or fitting may have changed it
    // there and not on the first anchor.
    list.front().in = list.back().in;
    list.pop_back();
  }
  // Merging and the seam can give a corner new handles after its kind was set.
  for (Anchor& an : list)
    if (an.kind == AnchorKind::Corner && an.has_in() && an.has_out()) an.update_kind();
  return {std::move(list), subpath.closed};
}

}  // namespace qv::edit_path
