// A program that fills with the vertices' colour as it stands, for flat fills drawn through the
// renderer's own vertices. OpenGL must be current; main thread only.
#pragma once

#include <GL/gl.h>

#include <functional>

#include "kit/detail/pixel_box.hpp"

namespace qv::ui::detail {

class LayerPicture;

// The renderer's program multiplies each vertex colour by a sample of the font atlas, which for a
// flat fill is a sample of the atlas's white texels: exactly one, so the colour stands as it is. On a
// software rasteriser that sample is most of what a large translucent fill costs (a dialog's dim
// layer over the whole window: 7 to 13 ms on llvmpipe, 3 without it). This program gives the same
// colour without sampling: its vertex stage is the renderer's (the same position from the same
// projection, so the same pixels are covered), its fragment stage the colour alone, and the blend
// that follows is the renderer's.
//
// With `Source::texels` it is the program of an image drawn at one texel a pixel with a white vertex
// colour: the renderer multiplies each texel by that white, which is exactly one, so the texel stands
// as it is. llvmpipe draws such a program (a texture's texels and nothing else, sampled nearest from
// a texture of the window's byte order, blended premultiplied or not at all) by copying rows of
// texels, blended four at a time, where the renderer's program is a general shader: the canvas's
// page image over most of a window of 1400 x 880 took 2.4-2.7 ms of a frame drawn whole (its draw
// waited for alone), and takes 0.5-1.0 ms so.
//
// With `Source::image` it is the renderer's program to the letter (the vertex colour times the
// texel) but for a discard no fragment takes: a program that may discard keeps llvmpipe off the
// linear path it has for textures of the window's byte order, which drew such a texture stretched
// (the page image at a zoom before its image at that zoom came) with tiles of wrong colours, and
// the general path it takes instead gives the renderer's bytes.
class PlainFill {
 public:
  enum class Source { colour, texels, image };
  explicit PlainFill(Source source = Source::colour) : source_(source) {}
  PlainFill(const PlainFill&) = delete;
  PlainFill& operator=(const PlainFill&) = delete;
  ~PlainFill() { release(); }

  // Made once for the renderer's program `renderer` (its vertex inputs' places and its projection);
  // false when the driver does not make it, or `renderer` lacks them.
  bool make(GLuint renderer);
  // In place of `renderer` from here until the renderer sets its own state again, with its
  // projection, turned upside down when `rows_turned` (for a picture whose rows run top first);
  // false (the renderer's program left in use) when not made for it.
  bool use(GLuint renderer, bool rows_turned = false) const;
  void release();
  bool made() const { return program_ != 0; }

 private:
  Source source_;
  GLuint program_ = 0, renderer_ = 0;
  GLint projection_ = -1, renderer_projection_ = -1;
};

// Within the renderer's draw (its program `renderer` in use, its vertex arrays bound): the flat fill
// `draw` draws (one draw call, its texture bound by it) blended into `picture` in place of the back
// buffer, within `box` of the back buffer's pixels, with `plain`'s program (the renderer's when that is
// not made for it) and its projection turned over with the picture's rows. The fill must cover every
// pixel of the box (then the turn leaves the pixels it covers the same). A black fill (`black`) is
// blended premultiplied, which adds the same nothing for its colour; another with the renderer's blend.
// The back buffer, the renderer's program and its blend are in place again after it.
void draw_in_picture(const PlainFill& plain, GLuint renderer, const LayerPicture& picture, const PixelBox& box, bool black,
                     const std::function<void()>& draw);

}  // namespace qv::ui::detail
