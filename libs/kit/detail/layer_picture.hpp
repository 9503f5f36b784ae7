// A picture of the window kept in a framebuffer object, and the copies between it and the window's back
// buffer. OpenGL must be current; main thread only.
#pragma once

#include <GL/gl.h>

#include "kit/detail/pixel_box.hpp"

namespace qv::ui::detail {

// A picture of the framebuffer's size. It holds its rows in the order the window's back buffer holds
// them in memory (top row first) and in the window's pixel format where the driver gives it, so that
// a copy between the two, unscaled and unclipped, is a plain copy of rows: on llvmpipe a copy of the
// whole window was a drawn pass of 1.2-2.4 ms and is a memory copy of 0.1 ms. Only `keep` and `restore`
// read or write it, so its row order is seen nowhere else.
class LayerPicture {
 public:
  LayerPicture() = default;
  LayerPicture(const LayerPicture&) = delete;
  LayerPicture& operator=(const LayerPicture&) = delete;
  ~LayerPicture() { release(); }

  // Sized to the framebuffer; false when the driver gives no picture. A size within the storage it
  // has keeps that storage, the picture its pixels' rows in the first `height` of it: a window made
  // smaller and larger again, as a person resizes it, keeps the storage of its largest size: the canvas's
  // pictures made anew after a resize at 1400 x 880 took 5.1-5.6 ms of the next frame's preparation.
  // A picture sized otherwise holds nothing (`drawn`).
  bool fit(int width, int height);
  GLuint fbo() const { return fbo_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The back buffer's pixels in `box` into the picture, and back. A box is clipped by nothing but
  // itself (the scissor is off during the copy and on after it, as the renderer keeps it).
  void keep(const PixelBox& box) const;
  void restore(const PixelBox& box) const;

  bool drawn = false;  // whether the picture holds what its owner last asked it to keep

 private:
  void release();
  GLuint fbo_ = 0, texture_ = 0;
  int width_ = 0, height_ = 0;
  int storage_width_ = 0, storage_height_ = 0;  // the texture's
};

}  // namespace qv::ui::detail
