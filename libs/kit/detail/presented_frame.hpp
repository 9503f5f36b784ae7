#pragma once
// Whether a frame would put on the screen exactly the picture already there. A software rasteriser
// (llvmpipe) spends most of a frame filling the window's pixels, and a frame that answers a control
// request or a timer usually draws what the last one drew: such a frame runs its interface pass and
// leaves the rasterisation and the swap out, and the window keeps its picture.
//
// The comparison is exact: the frame's draw data (every list's commands, indices and vertices, the
// display's origin, size and scale) and what else decides its pixels (the window's and framebuffer's
// sizes, the clear colour, counters that move whenever the pixels of a texture it draws may have) are written as
// bytes and compared byte for byte with those of the frame drawn last. What the window system may
// have lost (an expose, a resize, a restore from minimised) is told with `invalidate`.
#include <cstdint>
#include <vector>

struct ImDrawData;

namespace qv::ui::detail {

// What decides a frame's pixels besides its draw lists.
struct FrameSurround {
  int window_width = 0, window_height = 0;
  int framebuffer_width = 0, framebuffer_height = 0;
  std::uint32_t clear = 0;            // the clear colour's RGBA
  std::uint64_t texture_changes = 0;  // moves whenever a texture the frame draws is made, changed or freed
  std::uint64_t font_uploads = 0;     // moves whenever the font atlas is uploaded
};

class PresentedFrame {
 public:
  // Keeps the frame's bytes and says whether they are those of the frame drawn last, with nothing
  // invalidated since.
  bool unchanged(const ImDrawData& data, const FrameSurround& surround);
  // The frame given to `unchanged` last was drawn: it is now the picture on the screen.
  void drawn();
  // The picture on the screen may be gone or stale: the next frame draws whatever it holds.
  void invalidate() { valid_ = false; }

 private:
  std::vector<unsigned char> shown_, current_;
  bool valid_ = false;
};

}  // namespace qv::ui::detail
