#pragma once
// Where each spread of a document lies on the canvas: spreads stacked top to bottom in document
// order, 72 points apart, each turned by its view rotation, facing spreads meeting at their spine on
// x = 0; and the canvas area the view may show, pasteboard included. Derived from the document alone,
// cheap, and built anew for every tool call and canvas frame.
#include <cstdint>
#include <vector>

#include "doc/page.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"

namespace qv {
struct Document;
}

namespace qv::tools {

struct SpreadSlot {
  SpreadRef spread;
  Affine xf;                        // spread coordinates to canvas coordinates
  Rect bounds;                      // the spread's box on the canvas
  std::uint8_t quarter_turns = 0;  // clockwise, 0 to 3
};

struct CanvasLayout {
  std::vector<SpreadSlot> slots;  // in document order
  Rect bounds;                    // what the view may show, pasteboard included

  // The document spreads, or the parent spreads when `parents` is set.
  static CanvasLayout make(const Document& doc, bool parents);
};

}  // namespace qv::tools
