#pragma once
// The painter: what the interface draws with (lines, polylines, convex polygons, circles, rounded
// rectangles, dashes, Bezier paths, laid-out text, textured quads), clipped to a rectangle. Colours are
// premultiplied (Color32). Two painters share the interface: one that draws into the toolkit's draw
// lists (from Context::painter), and one that only records what it was asked to draw, for tests.
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geom/bezpath.hpp"
#include "kit/text.hpp"
#include "kit/textures.hpp"
#include "kit/types.hpp"

namespace qv::ui {

class Fonts;

// Where a rectangle's outline lies relative to its edges.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

// An anchor of a text box: which of its corners, edge midpoints or centre sits at the given point.
struct Align2 {
  Align x = Align::Min;
  Align y = Align::Min;
  static constexpr Align2 left_top() { return {Align::Min, Align::Min}; }
  static constexpr Align2 center_center() { return {Align::Center, Align::Center}; }
  static constexpr Align2 left_center() { return {Align::Min, Align::Center}; }
  static constexpr Align2 right_center() { return {Align::Max, Align::Center}; }
  // The rectangle of this size anchored at `pos`.
  Rect anchor_size(Pos2 pos, Vec2 size) const;
};

class Painter {
 public:
  // `fonts` lays out the texts given as strings; without it text() draws nothing.
  explicit Painter(Fonts* fonts = nullptr) : fonts_(fonts) {}
  virtual ~Painter() = default;

  // ---- What every painter draws ----
  virtual void line_segment(Pos2 a, Pos2 b, Stroke stroke) = 0;
  virtual void polyline(std::span<const Pos2> points, bool closed, Stroke stroke) = 0;
  // A convex polygon filled, then outlined (either may be transparent or empty).
  virtual void convex_polygon(std::span<const Pos2> points, Color32 fill, Stroke stroke) = 0;
  virtual void circle(Pos2 center, float radius, Color32 fill, Stroke stroke) = 0;
  virtual void rect(Rect rect, Rounding rounding, Color32 fill, Stroke stroke, StrokeKind kind) = 0;
  // A textured quad: the part `uv` (0 to 1) of the texture over `rect`, multiplied by `tint`.
  virtual void image(TextureId texture, Rect rect, Rect uv, Color32 tint) = 0;
  // A textured quadrilateral: corner i (clockwise from the top-left as the image stands) shows the
  // texture's point uv[i] (0 to 1); drawn as the triangles (0, 1, 2) and (0, 2, 3).
  virtual void image_quad(TextureId texture, const std::array<Pos2, 4>& corners, const std::array<Pos2, 4>& uv,
                          Color32 tint) = 0;
  // Laid-out text with its top-left at `pos`; `fallback` colours sections whose colour is transparent.
  virtual void galley(Pos2 pos, const GalleyPtr& galley, Color32 fallback) = 0;
  // Clipping: everything drawn until the matching pop is limited to the rectangle (intersected with
  // the clip in force).
  virtual void push_clip(Rect rect) = 0;
  virtual void pop_clip() = 0;
  virtual Rect clip_rect() const = 0;

  // ---- Built from those ----
  void rect_filled(Rect r, Rounding rounding, Color32 fill) { rect(r, rounding, fill, {}, StrokeKind::Middle); }
  void rect_stroke(Rect r, Rounding rounding, Stroke s, StrokeKind kind = StrokeKind::Middle) {
    rect(r, rounding, Color32::transparent(), s, kind);
  }
  void circle_filled(Pos2 c, float r, Color32 fill) { circle(c, r, fill, {}); }
  void circle_stroke(Pos2 c, float r, Stroke s) { circle(c, r, Color32::transparent(), s); }
  // A line cut into dashes of `dash` points with `gap` points between them, starting with a dash.
  void dashed_line(Pos2 a, Pos2 b, Stroke s, float dash, float gap);
  // A polyline dashed continuously along its length.
  void dashed_polyline(std::span<const Pos2> points, bool closed, Stroke s, float dash, float gap);
  // A Bezier element list mapped point by point through `map` (canvas to screen), curves flattened
  // finely enough for the screen; optionally dashed.
  void path(std::span<const PathEl> elements, const std::function<Pos2(Point)>& map, Stroke s, bool dashed = false,
            float dash = 3.0f, float gap = 3.0f);
  // Text laid out on one row (no wrapping) in the font, anchored at `pos`; the rectangle it took.
  Rect text(Pos2 pos, Align2 anchor, std::string_view text, const FontId& font, Color32 color);
  // A soft shadow under a rounded rectangle.
  void shadow(Rect r, Rounding rounding, const Shadow& s);

  Fonts* fonts() const { return fonts_; }

 private:
  Fonts* fonts_;
};

// Keeps a clip for the scope.
class ClipScope {
 public:
  ClipScope(Painter& p, Rect r) : p_(p) { p_.push_clip(r); }
  ~ClipScope() { p_.pop_clip(); }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  Painter& p_;
};

// A painter that records its calls: tests check what was drawn, in order, or compare two recordings.
class RecordingPainter final : public Painter {
 public:
  struct Line {
    Pos2 a, b;
    Stroke stroke;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Polyline {
    std::vector<Pos2> points;
    bool closed = false;
    Stroke stroke;
    friend bool operator==(const Polyline&, const Polyline&) = default;
  };
  struct Polygon {
    std::vector<Pos2> points;
    Color32 fill{};
    Stroke stroke;
    friend bool operator==(const Polygon&, const Polygon&) = default;
  };
  struct Circle {
    Pos2 center;
    float radius = 0;
    Color32 fill{};
    Stroke stroke;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  struct RectOp {
    Rect rect;
    Rounding rounding;
    Color32 fill{};
    Stroke stroke;
    StrokeKind kind = StrokeKind::Middle;
    friend bool operator==(const RectOp&, const RectOp&) = default;
  };
  struct Image {
    TextureId texture;
    Rect rect, uv;
    Color32 tint{};
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct Quad {
    TextureId texture;
    std::array<Pos2, 4> corners, uv;
    Color32 tint{};
    friend bool operator==(const Quad&, const Quad&) = default;
  };
  struct Text {
    Pos2 pos;
    GalleyPtr galley;
    Color32 fallback{};
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Clip {
    Rect rect;  // the clip in force after the push
    friend bool operator==(const Clip&, const Clip&) = default;
  };
  struct Unclip {
    friend bool operator==(const Unclip&, const Unclip&) = default;
  };
  using Op = std::variant<Line, Polyline, Polygon, Circle, RectOp, Image, Quad, Text, Clip, Unclip>;

  explicit RecordingPainter(Fonts* fonts = nullptr, Rect clip = Rect::everything()) : Painter(fonts), clips_{clip} {}

  void line_segment(Pos2 a, Pos2 b, Stroke stroke) override;
  void polyline(std::span<const Pos2> points, bool closed, Stroke stroke) override;
  void convex_polygon(std::span<const Pos2> points, Color32 fill, Stroke stroke) override;
  void circle(Pos2 center, float radius, Color32 fill, Stroke stroke) override;
  void rect(Rect rect, Rounding rounding, Color32 fill, Stroke stroke, StrokeKind kind) override;
  void image(TextureId texture, Rect rect, Rect uv, Color32 tint) override;
  void image_quad(TextureId texture, const std::array<Pos2, 4>& corners, const std::array<Pos2, 4>& uv,
                  Color32 tint) override;
  void galley(Pos2 pos, const GalleyPtr& galley, Color32 fallback) override;
  void push_clip(Rect rect) override;
  void pop_clip() override;
  Rect clip_rect() const override { return clips_.back(); }

  const std::vector<Op>& ops() const { return ops_; }
  void clear() { ops_.clear(); }

 private:
  std::vector<Op> ops_;
  std::vector<Rect> clips_;
};

namespace detail {
class ContextImpl;
}

// The painter over one of the toolkit's draw lists: the current window's, or the layer behind or in
// front of every window. Made by Context::painter.
class DrawListPainter final : public Painter {
 public:
  DrawListPainter(detail::ContextImpl& ctx, void* draw_list);
  ~DrawListPainter() override;  // pops the clips still pushed
  DrawListPainter(const DrawListPainter&) = delete;
  DrawListPainter& operator=(const DrawListPainter&) = delete;

  void line_segment(Pos2 a, Pos2 b, Stroke stroke) override;
  void polyline(std::span<const Pos2> points, bool closed, Stroke stroke) override;
  void convex_polygon(std::span<const Pos2> points, Color32 fill, Stroke stroke) override;
  void circle(Pos2 center, float radius, Color32 fill, Stroke stroke) override;
  void rect(Rect rect, Rounding rounding, Color32 fill, Stroke stroke, StrokeKind kind) override;
  void image(TextureId texture, Rect rect, Rect uv, Color32 tint) override;
  void image_quad(TextureId texture, const std::array<Pos2, 4>& corners, const std::array<Pos2, 4>& uv,
                  Color32 tint) override;
  void galley(Pos2 pos, const GalleyPtr& galley, Color32 fallback) override;
  void push_clip(Rect rect) override;
  void pop_clip() override;
  Rect clip_rect() const override;

  // Opens a run of commands the graphics layer may draw once into an offscreen picture and copy to
  // the screen while the run's commands, vertices and textures stay the same. The caller's first
  // drawing must fill `opaque` (whole pixels) with an opaque colour, and everything in the run stays
  // within it: the picture then holds final colours there and its copy gives the same pixels as
  // drawing the run. False (and nothing marked) when the graphics layer keeps no such pictures.
  bool begin_cached_layers(Rect opaque);
  // Closes the run opened by begin_cached_layers.
  void end_cached_layers();

 private:
  detail::ContextImpl& ctx_;
  void* list_;  // the toolkit's draw list
  int pushed_ = 0;
};

}  // namespace qv::ui
