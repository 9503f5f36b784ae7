#pragma once
// The page renderer: draws spreads of a document, each placed on a canvas by a transform, into one
// premultiplied RGBA image of a requested size. It serves the canvas, page thumbnails, PNG export, the
// control server's page images and the rasters PDF and EPUB export embed.
//
// Coordinates: spread coordinates are points with x to the right, y down the page and every page's
// top edge at y = 0; a Placed record's `xf` maps a spread onto the canvas, and a render's `view` maps
// the canvas to device pixels ((0, 0) the top left corner of the top left pixel). The scale of a
// render in pixels per point is √|det| of its view's linear part.
//
// A render draws, in order: the background, then for each placed spread the paper (with its shadow)
// and the items, layer by layer from the backmost layer (the last in the document's list) to the
// frontmost, parent-page items before the spread's own. Guides, grids, margins and the selection are
// not part of the image.
//
// A renderer belongs to one thread at a time; every thread that renders owns its own. A render sets
// the calling thread's PLATE and RICH_BLACK (render/thread_state.hpp) from its options and leaves them
// so afterwards.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"
#include "render/glyph_cache.hpp"
#include "render/quality.hpp"
#include "render/raster.hpp"
#include "render/rendered.hpp"

namespace qv::compose::cache {
class Cache;
}

namespace qv {

struct Document;
struct Graphic;
struct Item;

// One spread to draw: which spread (document or parent, with its index) and the transform from its
// coordinates to the canvas.
struct Placed {
  SpreadRef spread;
  Affine xf;
};

// What a render draws and how.
struct RenderOptions {
  std::vector<ItemId> hidden_items;  // items left out of this render
  // Text lines whose ascent on screen is below this many device pixels are drawn as grey bars; 0 or
  // less never greeks.
  double greek_below = 0;
  // The separation plate shown: 0 cyan, 1 magenta, 2 yellow, 3 black (larger values act as 3).
  std::optional<std::uint8_t> plate;
  // Straight-alpha RGBA8 filled over the whole image before anything else.
  std::optional<std::array<std::uint8_t, 4>> background;
  bool paper = false;        // fill the pages with the paper colour
  bool print_only = false;   // leave out non-printable layers, non-printing items, form-field boxes
  bool page_shadow = false;  // a drop shadow under each page (drawn with the paper only)
  // On-screen text indicators.
  bool highlight_substituted_fonts = false;
  bool highlight_hj = false;
  bool highlight_keeps = false;
  bool highlight_custom_tracking = false;
  bool show_conditions = false;
  bool show_note_anchors = false;
  bool show_added_text = false;
  bool tag_markers = false;
  bool rich_black = false;           // show 100 % black ink as pure black
  bool overprint_preview = false;    // simulate overprinting inks
  bool blend_space_preview = false;  // a CMYK blend space on spreads that hold transparency
  DisplayQuality display_quality = DisplayQuality::High;
};

// Where a render gets the composed text of a story: the composition for a document page (page-
// dependent text of a parent-page frame drawn on that page), or for the pages its frames are on when
// the page is absent. The composition cache answers it in the application; tests hand in compositions
// of their own. It may give nothing, and then no text is drawn.
using CompositionSource =
    std::function<compose::ComposedRef(const Document&, StoryId, std::optional<std::uint64_t> page)>;

// What every drawing operation of one placed spread receives.
struct DrawContext {
  const Document* doc = nullptr;
  // The renderer's `compositions`, or none: then stories are composed directly, once per render.
  const CompositionSource* cache = nullptr;
  const RenderOptions* options = nullptr;
  Affine view;   // spread coordinates to device pixels: the render's view after the Placed transform
  Rect visible;  // the whole image in spread coordinates; items outside it need not be drawn
  double pixel = 1;  // one device pixel in points, from the render's view alone
  bool threaded = false;  // the rasteriser context runs worker threads
};

// Whether a placed file with these bytes is drawn as the fast-display grey box because its own pixels
// are not made yet. Exports that rasterise leave such content alone rather than put the box in a file
// in place of the artwork. No kind is any longer: every placed kind draws its pixels.
bool drawn_as_box(std::span<const std::uint8_t> bytes);

class Renderer {
 public:
  // Empty caches, no context yet, zero statistics, `threads` = default_threads().
  Renderer();
  ~Renderer();
  Renderer(Renderer&&) noexcept;
  Renderer& operator=(Renderer&&) noexcept;

  // Draws the placed spreads at width × height pixels through `view` (canvas to device pixels).
  // Never fails: a side of 0 becomes 1, a side above raster::kMaxSide becomes kMaxSide, and a larger
  // area than raster::kMaxPixels is cropped from the bottom (the image is then that much lower). A
  // record naming a spread the document lacks, or with a transform that cannot be inverted, is
  // skipped. A view that cannot be inverted (singular, not finite) draws only the background.
  Rendered render(const Document& doc, std::span<const Placed> placed, std::uint32_t width, std::uint32_t height,
                  const Affine& view, const RenderOptions& options);

  // Document page `page` (counting the pages of all document spreads from 0) at `scale` pixels per
  // point, on opaque white, with the document's bleed around it when `bleed` is set. None past the
  // last page, and, with a warning logged, when the image would have a side above raster::kMaxSide or
  // more than raster::kMaxPixels pixels.
  std::optional<Rendered> render_page(const Document& doc, std::uint64_t page, bool bleed, double scale,
                                      const RenderOptions& options);

  // The same, with text frames composed through the shared composition cache for this render.
  Rendered render(const Document& doc, compose::cache::Cache& cache, std::span<const Placed> placed,
                  std::uint32_t width, std::uint32_t height, const Affine& view, const RenderOptions& options);
  std::optional<Rendered> render_page(const Document& doc, compose::cache::Cache& cache, std::uint64_t page,
                                      bool bleed, double scale, const RenderOptions& options);

  // Takes back the pixels of a render the caller is done with, for a later render to draw into
  // instead of fresh memory: an export drawing hundreds of pages one after another then faults in
  // no new page-sized buffer for each. At most kKeptPixels buffers are kept, for the renderer's life.
  void give_back(Rendered&& done);
  static constexpr std::size_t kKeptPixels = 8;

  // Draws one item with all that belongs to it under `transform` (the item's container to spread
  // coordinates): nothing for a hidden item, one in the options' hidden_items, or a non-printing one
  // under print_only. Groups draw their members (only the active state of a multi-state group) in a
  // layer of their own when they have opacity, a blend mode, isolation or knockout; a frame holding a
  // group fills, clips its members to its shape and strokes above them; any other item is culled
  // against the visible area (with margins for its stroke, its text and its shadows) and drawn in an
  // item layer when its opacity is below 0.999 or its blend mode is not Normal. `page` is the document
  // page a parent-page item is drawn on; it chooses the composition of page-dependent text.
  //
  // Drawing recurses through groups, frames holding groups, anchored objects, table cells and notes;
  // past limits::MAX_NESTING levels nothing more is drawn, so no document can exhaust the stack.
  void draw_item(raster::Context& context, const DrawContext& dc, const Item& item, const Affine& transform,
                 std::optional<std::uint64_t> page);

  // An item's own appearance under its transform `m` (item to spread), with `path` its outline with
  // corners applied: fill (only a path whose subpaths are all closed), content (placed graphic
  // clipped to the path, or the frame's composed text), form-field box (not under print_only),
  // stroke. Fill and stroke overprint under the overprint preview as the overprint rule says.
  void draw_body(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                 const Affine& m, std::optional<std::uint64_t> page);

  // The composed text of one frame of `story` through `xf` (the frame's text coordinates to spread
  // coordinates), back to front: decorations, tables (cell fills grown by half a device pixel so
  // neighbours meet without a seam, cell contents, rules), text indicators, underlines, glyph fills
  // and strokes by run style, strikethroughs, grey bars for lines whose ascent is below the options'
  // greek_below device pixels, footnotes, anchored objects. Lines outside the visible area are never
  // looked up in the glyph cache. A transform that collapses the plane draws nothing.
  void draw_text(raster::Context& context, const DrawContext& dc, const compose::ComposedRef& story,
                 const compose::FrameText& frame, const Affine& xf);

  // The stroke of `item` along `path` (its outline in its own coordinates, corners applied) under
  // `xf` (item to spread coordinates), when its colour resolves: the weight, join, caps and miter
  // limit; the stroke type after the document's named styles (dashes as stored in points, not
  // scaled by the weight; dots as wide as the weight, two weights apart; the banded, wavy, hashed
  // and striped kinds as outlines filled in the stroke colour, always centred); the gap colour
  // stroked under every kind but solid, plain and butt-capped at the weight, overprinting by the
  // overprint rule, only on a centred stroke or an open path; on a closed path, solid, dashed and
  // dotted kinds inside or outside it by doubling the weight and keeping the half within a clip to
  // the path, or erasing the half over its inside; on an open path, the line shortened under its
  // arrowheads, which are filled or stroked in their own style (miter joins, round caps, no dashes).
  // On return the context's transform is view × xf, its paint the stroke colour and its stroke style
  // the last one used. Item drawing calls it for visible strokes, inside the stroke's own overprint
  // layer.
  void draw_stroke(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                   const Affine& xf);

  // Statistics of the last render.
  std::uint64_t items_drawn = 0;   // items that passed the visibility test
  std::uint64_t glyphs_drawn = 0;  // glyph outlines drawn
  std::uint64_t last_render_us = 0;
  // Blurred effect passes drawn in contexts of their own, and the pixels those contexts held in all
  // (never more than kOffscreenPixels; see effect_pass).
  std::uint64_t offscreen_passes = 0;
  std::uint64_t offscreen_pixels = 0;
  // The most pixels the offscreen passes of one render may hold. Their images stay in the render's
  // recording until it is replayed, so this bounds a render's memory however many items have
  // effects; passes beyond it are drawn straight into the render's context (the same picture,
  // replayed on one thread).
  static constexpr std::uint64_t kOffscreenPixels = std::uint64_t{1} << 24;
  // Worker threads of the rasteriser context; owners may change it between renders.
  std::uint16_t threads = 0;
  // Placed glyph outlines of composed frames, kept between renders; every render advances its
  // generation, so frames not drawn lately are the first to go.
  text::GlyphCache glyphs;
  // Where text frames get their composed text; empty: each story is composed directly, once per
  // render and page.
  CompositionSource compositions;
  // A story's composition set only through its first `exact` frames of the thread (as the cache's
  // get_through gives it), which those frames are drawn from in place of what `compositions` gives:
  // a render of what a screen shows after an edit need not wait for the rest of a long story to be
  // set again. Its frames past `exact` are the composition source's, as every other story's.
  struct InPart {
    StoryId story;
    compose::ComposedRef composed;
    std::size_t exact = 0;
  };
  std::optional<InPart> in_part;

  // The context of the last render with its recording, for tests that check the calls a drawing made
  // or replay it.
  const raster::Context* last_context() const { return context_ ? &*context_ : nullptr; }
  raster::Context* last_context() { return context_ ? &*context_ : nullptr; }

 private:
  // An item with transparency effects, drawn in the place of draw_body: the outer glow and the drop
  // shadow under the body, the body in a feather layer (basic, directional and gradient feathers),
  // and on a closed path the inner shadow, inner glow, satin and bevel over it, each clipped to the
  // shape. Effect values are stored as given; here sizes and distances are held to ±10,000 points,
  // percentages and opacities to their ranges, and an effect holding a number that is not finite
  // (or whose light angle is not) is left out.
  void draw_item_fx(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                    const Affine& m, std::optional<std::uint64_t> page);
  // Colours everything outside the item's shape moved by (dx, dy) points (and `choke` points into
  // it), blurred by `sigma` points, clipped to the shape and blended by `mix` at `opacity`: the inner
  // shadow, the inner glow from the edges and the two halves of a bevel. `region` is the object box
  // (spread coordinates), `colour` opaque.
  void inner_edge(raster::Context& context, const DrawContext& dc, const Rect& region, const BezPath& path,
                  const Affine& m, Vec2 offset, double sigma, double choke, raster::Rgba colour, float opacity,
                  raster::Blend mix);
  // One blurred pass of an effect over `region` (spread coordinates), blurring by up to `sigma`
  // points, in a layer clipped to `clip` (under view × m; none: unclipped) that goes onto what lies
  // below by `mix`. Without worker threads `draw` draws into that layer of `context`; with them, into
  // a single-threaded context of its own over the part of the image the pass can reach, painted back
  // 1:1 as an image inside the layer, so that the filter layers (which replay on one thread) stay out
  // of the banded recording. `draw` gets the draw context to draw with: the offscreen view, and the
  // visible area grown by the blur's reach.
  void effect_pass(raster::Context& context, const DrawContext& dc, const Rect& region, double sigma,
                   const BezPath* clip, const Affine& m, raster::Blend mix,
                   const std::function<void(raster::Context&, const DrawContext&)>& draw);

  // A placed graphic: its pixels through the decoded-image cache (pictures, PDF pages, SVG drawings,
  // Photoshop composites, EPS previews), the media placeholder, or the fast-display grey box.
  void draw_graphic(raster::Context& context, const DrawContext& dc, const Graphic& graphic, const Affine& item_xf);
  // The on-screen text indicators the render options ask for, over a frame's lines and behind its
  // glyphs; `text_to_device` maps the frame's text coordinates to device pixels, `px` is one device
  // pixel in text units.
  void draw_indicators(raster::Context& context, const DrawContext& dc, const compose::ComposedStory& story,
                       const compose::FrameText& frame, const Affine& text_to_device, double px);

  // The composed frame text of a text frame, or text on its path.
  void draw_frame_text(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                       const Affine& m, std::optional<std::uint64_t> page);
  // The composition of a story for this render, fetched once per (story, page) and render.
  compose::ComposedRef composition(const DrawContext& dc, StoryId story, std::optional<std::uint64_t> page);

  // Compositions fetched during the current render; empty between renders.
  std::map<std::pair<StoryId, std::optional<std::uint64_t>>, compose::ComposedRef> stories_;
  // Levels of drawing recursion open now (items, cells, notes), against limits::MAX_NESTING.
  int nesting_ = 0;

  // Kept between renders and reused (reset) while the size and thread count stay the same.
  std::optional<raster::Context> context_;
  // The coverage masks of text lines (and other held paths) its renders made, for the renders after:
  // a patch after a keystroke stamps the unchanged lines it draws again rather than fill them.
  std::shared_ptr<raster::KeptMasks> masks_ = std::make_shared<raster::KeptMasks>();
  // Pixels given back (give_back), the next render's to draw into; empty unless a caller gives any.
  std::vector<std::vector<std::uint8_t>> kept_pixels_;
};

}  // namespace qv
