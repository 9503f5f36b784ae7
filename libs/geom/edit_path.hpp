#pragma once
// Cutting a subpath at positions: the prefix and suffix pieces, erasing a stretch, and re-fitting a
// stretch with fewer, smoother anchors. Every function builds new values and leaves its input alone.
#include <cstddef>
#include <span>
#include <vector>

#include "geom/path.hpp"

namespace qv::edit_path {

// The anchors of a subpath as an open run: for a closed subpath a copy of anchor 0 is appended, so
// that the closing segment ends at an anchor of the chain.
std::vector<Anchor> chain(const SubPath& subpath);

// From the start of the chain to position (segment, t): chain anchors 0 to segment, the last one's
// out handle shortened, then a Corner anchor at the cut. `anchors` give the segment's cubic (indices
// modulo their count). Empty when `anchors` is empty or segment is not below the chain's length.
std::vector<Anchor> prefix(std::span<const Anchor> anchors, std::span<const Anchor> chain, std::size_t segment,
                           double t);
// From position (segment, t) to the end of the chain: a Corner anchor at the cut, then chain anchors
// segment + 1 onwards, the first one's in handle shortened. Empty when `anchors` is empty or
// segment + 1 exceeds the chain's length.
std::vector<Anchor> suffix(std::span<const Anchor> anchors, std::span<const Anchor> chain, std::size_t segment,
                           double t);

// What remains of the subpath once the stretch between the two positions is removed: zero, one or
// two open subpaths. Pieces shorter than 0.001 in all are dropped. A subpath without anchors, or a
// position that names no segment or has t outside 0..1, leaves the subpath as it was: the result then
// holds it unchanged.
std::vector<SubPath> erase(const SubPath& subpath, PathPos a, PathPos b);

// The subpath with the stretch between the two positions re-fitted through 65 samples, within
// 2 × max(tolerance, 0.5); the pieces before and after keep their shape, and the closed flag stays.
// Invalid input (as for erase) gives the subpath unchanged.
SubPath smooth(const SubPath& subpath, PathPos a, PathPos b, double tolerance);

}  // namespace qv::edit_path
