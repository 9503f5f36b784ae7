#pragma once
// The drawing surface of a page: a content builder with a push/pop stack. Every push is undone by one
// pop, in reverse order; the stack holds transforms, clips, constant opacities, blend modes,
// isolated transparency groups and luminosity soft masks. Opacities and masks are realised as
// transparency groups (Form XObjects), so a level's content is composited as a whole.
//
// Nothing that is not finite reaches the file: a non-finite transform, opacity, width, dash, gradient
// geometry or stop is left out (its level still takes a pop, so pairs stay paired), and paths are
// finite by construction. A pop without a push is ignored and recorded as an error; pushes left open
// when the content ends are closed in the file and recorded as an error, so the file never has an
// unbalanced q/Q.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "pdf/font.hpp"
#include "pdf/image.hpp"
#include "pdf/paint.hpp"
#include "pdf/path.hpp"
#include "pdf/structure.hpp"

namespace qv::pdf {
struct EmbeddedForm;
}

namespace qv::pdf {

namespace detail {
struct DocState;
struct SurfaceState;
}  // namespace detail

// Where a glyph run is set: the matrix [a b c d] (horizontal scale and slant), then the origin.
struct TextPlacement {
  float a = 1, b = 0, c = 0, d = 1;
  double x = 0, y = 0;
};

class Surface {
 public:
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  void push_transform(const Transform& transform);
  void push_clip(const Path& path, FillRule rule);
  void push_opacity(float opacity);
  void push_blend_mode(BlendMode mode);
  // An isolated transparency group.
  void push_isolated();
  // A luminosity soft mask: `draw` paints the mask on this surface (in the current coordinates) before
  // the call returns; what is drawn until the matching pop shows where the mask is light. Pushes the
  // mask content leaves open are closed and recorded as an error.
  void push_mask(const std::function<void(Surface&)>& draw);
  // A marked-content section, closed by its pop like any level; a section never holds part of a
  // text object. Gives the section's identity when it is structure content (a span or general
  // section of a tagged document), to be named by one element of the tree. Inside an artifact, a
  // span or general section, or a soft mask's content, the section adds nothing to the file (the
  // content already belongs where the outer section put it) and gives nothing; in an untagged
  // document no section is written.
  std::optional<MarkId> push_marked(Marked kind);
  void pop();
  // The number of pushes not yet popped (of the mask content while a mask is being drawn).
  std::size_t depth() const;

  void fill_path(const Path& path, const Fill& fill);
  void stroke_path(const Path& path, const Stroke& stroke);
  // The fill, then the stroke.
  void draw_path(const Path& path, const Fill* fill, const Stroke* stroke);
  // `path` stroked where `clip` (by `rule`) lets it show, as push_clip, stroke_path, pop would draw
  // it. In a plain colour the stroke's colour and settings are made before the clip's level is saved,
  // so they outlast it and the strokes after it need not make them again (aligned strokes, each under
  // its own clip, wrote their colour and width twice over); a clip the same object as the path is
  // written once and its text copied.
  void stroke_clipped(const Path& clip, FillRule rule, const Path& path, const Stroke& stroke);
  // The fill, then the stroke, of `path` under `at` (applied before the current transform), as
  // push_transform(at), draw_path, pop would draw them. In a plain colour, each distinct path with
  // its fill rule or stroke settings is written into the file once, as a form that takes the colour
  // and opacity current where it is placed, and every further placement costs a transform: many
  // equal marks (arrowheads) stay small. Other paints are drawn in place.
  void place_path(const Path& path, const Fill* fill, const Stroke* stroke, const Transform& at);
  // place_path of the shape's path, drawing the same; a placement of the shape the content made last
  // (with the same settings) is found by the shape's number.
  void place_shape(const PlacedShape& shape, const Fill* fill, const Stroke* stroke, const Transform& at);
  // A run of glyphs of a font the document took (Document::add_font), `size` points to the em, set
  // from the current origin along x with each glyph upright in this y-down space. `text` holds what
  // the glyphs stand for (Glyph::text_start and text_end). Filled, stroked (a solid colour only) or
  // both, at full opacity; with neither nothing is drawn.
  // A picture the document took (Document::add_image, add_jpeg) filling the rectangle (0, 0, width,
  // height), upright in this y-down space, at full opacity.
  void draw_image(const EmbeddedImage& image, float width, float height);
  // A form the document took (Document::add_pdf_page) filling the rectangle (0, 0, width, height),
  // upright in this y-down space; a form with nothing to show draws nothing.
  void draw_form(const EmbeddedForm& form, float width, float height);
  void draw_glyphs(const EmbeddedFont& font, float size, std::span<const Glyph> glyphs, std::string_view text,
                   const std::optional<Color>& fill, const Stroke* stroke);
  // draw_glyphs under `at` (applied before the current transform), as push_transform, draw_glyphs,
  // pop would draw it, with the origin kept as the layout gave it. Runs drawn one after another
  // share one text object, each line moved to from the last, until anything else is drawn or a level
  // is pushed or popped.
  void draw_glyphs_at(const TextPlacement& at, const EmbeddedFont& font, float size, std::span<const Glyph> glyphs,
                      std::string_view text, const std::optional<Color>& fill, const Stroke* stroke);

 private:
  friend struct detail::SurfaceState;
  explicit Surface(std::unique_ptr<detail::SurfaceState> state);
  std::unique_ptr<detail::SurfaceState> s_;
};

}  // namespace qv::pdf
