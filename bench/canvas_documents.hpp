#pragma once
// The spreads the canvas benchmarks lay out, render and snap over.
#include "doc/document.hpp"
#include "doc/pages/page.hpp"

namespace qv::bench {

// A facing spread of two Letter pages, without items.
inline Spread facing_letter_spread() {
  Spread spread;
  Page left, right;
  left.width = right.width = 612;
  left.height = right.height = 792;
  left.side = PageSide::left;
  right.side = PageSide::right;
  spread.pages = {left, right};
  layout_pages(spread.pages);
  return spread;
}

}  // namespace qv::bench
