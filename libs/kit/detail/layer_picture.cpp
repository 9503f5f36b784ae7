#define GL_GLEXT_PROTOTYPES 1
#include "kit/detail/layer_picture.hpp"

#include <GL/glext.h>

namespace qv::ui::detail {

bool LayerPicture::fit(int width, int height) {
  if (fbo_ != 0 && width == width_ && height == height_) return true;
  if (fbo_ != 0 && width > 0 && height > 0 && width <= storage_width_ && height <= storage_height_) {
    width_ = width;
    height_ = height;
    drawn = false;
    return true;
  }
  release();
  if (width <= 0 || height <= 0) return false;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // An unsized format given as BGRA bytes: the driver takes the format of the bytes, which is the
  // window's (eight bits of blue, green, red and alpha); GL_RGBA8 gets red first, and every copy
  // between the two a conversion pass.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // An unsized format leaves the depth of each channel to the driver: a picture of other than eight
  // bits a channel would not copy the window's pixels as they are, so it is made GL_RGBA8 (copied by a
  // pass).
  GLint bits[4] = {};
  const GLenum channels[4] = {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE};
  for (int i = 0; i < 4; ++i) glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channels[i], &bits[i]);
  if (bits[0] != 8 || bits[1] != 8 || bits[2] != 8 || bits[3] != 8) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    release();
    return false;
  }
  width_ = storage_width_ = width;
  height_ = storage_height_ = height;
  return true;
}

// The window's rows lie in memory top row first, a texture's bottom row first: each copy turns the
// rows over, so that in memory the two run the same way and the driver copies them as they lie. An
// empty box copies nothing (corners given turned over would copy the pixels between them mirrored).
void LayerPicture::keep(const PixelBox& b) const {
  if (b.empty()) {
    glEnable(GL_SCISSOR_TEST);  // as after a copy
    return;
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glBlitFramebuffer(b.x0, b.y0, b.x1, b.y1, b.x0, height_ - b.y0, b.x1, height_ - b.y1, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glEnable(GL_SCISSOR_TEST);
}

void LayerPicture::restore(const PixelBox& b) const {
  if (b.empty()) {
    glEnable(GL_SCISSOR_TEST);  // as after a copy
    return;
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(b.x0, height_ - b.y1, b.x1, height_ - b.y0, b.x0, b.y1, b.x1, b.y0, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glEnable(GL_SCISSOR_TEST);
}

void LayerPicture::release() {
  if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  fbo_ = texture_ = 0;
  width_ = height_ = storage_width_ = storage_height_ = 0;
  drawn = false;
}

}  // namespace qv::ui::detail
