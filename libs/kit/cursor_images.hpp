#pragma once
// Pictures of the mouse cursors the window system has no standard shape for (move, grab, zoom,
// diagonal resize, not-allowed and the others GLFW lacks): black ink with a white rim, drawn from a
// few strokes and shapes so that they stay sharp at any scale.
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/output.hpp"

namespace qv::ui {

struct CursorImage {
  int width = 0, height = 0;  // pixels
  int hot_x = 0, hot_y = 0;   // the pixel that points
  std::vector<std::uint8_t> rgba;  // rows top first, straight (not premultiplied) alpha
};

// The picture of `icon` at `scale` × 16 pixels square (scale 1 to 4); none for the icons that have a
// standard shape (arrow, text beam, crosshair, pointing hand, horizontal and vertical resize) or none
// at all.
std::optional<CursorImage> cursor_image(CursorIcon icon, int scale);

}  // namespace qv::ui
