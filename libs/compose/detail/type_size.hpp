#pragma once
// The type size of a run as shaping and its run styles take it: the records hold whatever a file gave
// them, so the size is bounded as the type-size field allows (0.1 to 1296 points) and a NaN becomes
// the default 12 points. Both must agree, or a glyph's run style would describe another size.
#include "doc/limits.hpp"

namespace qv::shape::detail {

inline double type_size(double size) { return limits::clamp_size(size, 0.1, 1296, 12); }

}  // namespace qv::shape::detail
