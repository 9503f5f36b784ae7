#pragma once
// Inside the right-to-left layout (rtl_layout.cpp), for the module's tests and benchmarks.
#include "kit/rtl.hpp"

namespace qv::ui::detail {

// rtl::layout_uncached. The line breaker measures the line built so far for every grapheme cluster,
// except where a bound of the line's width, summed from the paragraph's glyphs, already shows that it
// fits; with `measure_every_line` it measures them all (the breaker as it is specified, against which
// the bound is checked).
GalleyPtr lay_out_rtl(Context& ctx, LayoutJob job, bool measure_every_line);

}  // namespace qv::ui::detail
