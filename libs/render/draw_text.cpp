// Drawing the composed text of one frame: decorations, tables, indicators, glyphs with their bars,
// greeked lines, footnotes and anchored objects, all in the frame's text coordinates.
#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "render/blend.hpp"
#include "render/detail/boxes.hpp"
#include "render/detail/glyph_stroke.hpp"
#include "render/line_reach.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"

namespace qv {
namespace {

using detail::add_rect;
using detail::map_rect;
using detail::overlaps;

// Lines too small to read are drawn as bars of light grey ink at half opacity.
constexpr float kGreekInk = 0.35f;
constexpr float kGreekAlpha = 0.5f;

// The stroke of a table rule by its stroke type: dashed with a pattern keeps it (butt caps), dotted
// draws round dots two weights apart, every other type draws one solid line with square caps.
raster::StrokeStyle rule_stroke(const compose::table::StrokeSeg& seg) {
  raster::StrokeStyle s{.width = seg.weight, .miter_limit = 4, .join = raster::Join::Round, .cap = raster::Cap::Square};
  if (const auto* dashed = std::get_if<StrokeType::Dashed>(&seg.kind.value); dashed && !dashed->pattern.empty()) {
    s.dashes = dashed->pattern;
    s.cap = raster::Cap::Butt;
  } else if (seg.kind.kind() == StrokeType::Kind::dotted) {
    s.dashes = {0, 2 * seg.weight};
    s.cap = raster::Cap::Round;
  }
  return s;
}

}  // namespace

void Renderer::draw_text(raster::Context& context, const DrawContext& dc, const compose::ComposedRef& story,
                         const compose::FrameText& frame, const Affine& xf) {
  if (!story || !(std::abs(xf.determinant()) >= 1e-12)) return;
  const std::optional<Affine> inverse = xf.inverse();
  if (!inverse) return;

  const Document& doc = *dc.doc;
  const RenderOptions& options = *dc.options;
  const Affine t = dc.view * xf;
  const Rect v = map_rect(*inverse, dc.visible);
  const double s = std::sqrt(std::abs(t.determinant()));
  const double px = 1.0 / std::max(s, 1e-9);

  auto resolved = [&](const std::string& name, float tint) { return swatch::resolve(doc.swatches, name, tint); };

  for (const compose::Deco& deco : frame.decos) {
    if (!overlaps(deco.rect, v)) continue;
    if (const auto color = resolved(deco.color, deco.tint)) {
      context.set_transform(t);
      context.set_paint(color_of(*color, 1.0f));
      context.fill_rect(deco.rect);
    }
  }

  for (const compose::table::TableFrag& frag : frame.tables) {
    // Each fill is grown by half a device pixel (in text units, so frames drawn scaled stay seamless
    // too), so cells that share an edge meet without a hairline at any zoom.
    for (const compose::table::PlacedCell& cell : frag.cells) {
      if (!cell.fill) continue;
      const Rect fill = detail::grown_by(cell.rect, px / 2);
      // Fills wholly outside the visible area (a pixel's smoothing around it) are left out.
      if (std::isfinite(px) && !overlaps(detail::grown_by(fill, 2 * px), v)) continue;
      if (const auto color = resolved(*cell.fill, cell.fill_tint)) {
        context.set_transform(t);
        context.set_paint(color_of(*color, 1.0f));
        context.fill_rect(fill);
      }
    }
    for (const compose::table::PlacedCell& cell : frag.cells) {
      if (cell.graphic) {
        BezPath clip;
        add_rect(clip, cell.inner);
        context.set_transform(t);
        raster::Layer layer;
        layer.clip = std::move(clip);
        context.push_layer(layer);
        draw_graphic(context, dc, *cell.graphic, xf * Affine::translate(cell.inner.x0, cell.inner.y0));
        context.set_transform(t);
        context.pop_layer();
      } else if (cell.text && !cell.text->frames.empty()) {
        // A cell's text is one level deeper: cells may hold tables of their own.
        const limits::Nesting level(nesting_);
        if (level) {
          draw_text(context, dc, cell.text, cell.text->frames.front(),
                    xf * Affine::translate(cell.origin.x, cell.origin.y));
        }
      }
    }
    // A long table's rules mostly lie outside a patch: those wholly outside the visible area are left
    // out, by their ends grown by the rule's weight (a square cap or a dot reaches half of it past an
    // end) and two pixels for the smoothing; a rule whose numbers are not finite is drawn as before.
    // A run of rules of one colour and tint finds its paint once.
    const std::string* rule_color = nullptr;
    float rule_tint = 0;
    std::optional<raster::Rgba> paint;
    for (const compose::table::StrokeSeg& seg : frag.strokes) {
      const double reach = seg.weight + 2 * px;
      const Rect box{std::min(seg.x0, seg.x1) - reach, std::min(seg.y0, seg.y1) - reach,
                     std::max(seg.x0, seg.x1) + reach, std::max(seg.y0, seg.y1) + reach};
      const bool finite = std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1);
      if (finite && !overlaps(box, v)) continue;
      if (!rule_color || *rule_color != seg.color || !(rule_tint == seg.tint)) {
        const auto color = resolved(seg.color, seg.tint);
        paint = color ? std::optional(color_of(*color, 1.0f)) : std::nullopt;
        rule_color = &seg.color;
        rule_tint = seg.tint;
      }
      if (!paint) continue;
      context.set_transform(t);
      context.set_paint(*paint);
      context.set_stroke(rule_stroke(seg));
      BezPath rule;
      rule.move_to({seg.x0, seg.y0});
      rule.line_to({seg.x1, seg.y1});
      context.stroke_path(rule);
    }
  }

  draw_indicators(context, dc, *story, frame, t, px);

  // Lines near the visible area, by the area their drawing may cover (before any outline work: a
  // patch after an edit outlines the few lines it shows), and the rectangles of those too small to
  // read. The area is the one an edit's damage gives a line, so that a patch draws every line whose
  // glyphs may reach into it, as a whole render does.
  // A line of many pieces (far wider than its frame) keeps those whose glyphs' advances, grown as
  // the line's reach grows them, meet the visible area; in a vertical frame the turned glyphs do not
  // stand where their advances say, and all of them are kept.
  const text::InkReach reach = text::ink_reach(*story);
  std::vector<text::PieceRef> kept;
  BezPath greek;
  for (std::size_t i = 0; i < frame.lines.size(); ++i) {
    const compose::Line& line = frame.lines[i];
    if (line.glyphs.empty()) continue;
    const Rect line_box = text::line_reach(line, reach);
    if (!overlaps(line_box, v)) continue;
    if (options.greek_below <= 0 || !(options.greek_below > line.ascent * s)) {
      const std::size_t pieces = text::piece_count(line);
      if (pieces == 1 || frame.vertical) {
        for (std::size_t k = 0; k < pieces; ++k) kept.push_back({i, k});
        continue;
      }
      const double grow =
          text::line_height(line) + reach.lean * (line_box.y1 - line_box.y0) + reach.stroke;
      for (std::size_t k = 0; k < pieces; ++k) {
        double x0 = INFINITY, x1 = -INFINITY;
        const std::size_t end = std::min(line.glyphs.size(), (k + 1) * text::kPieceGlyphs);
        for (auto it = line.glyphs.begin() + static_cast<std::ptrdiff_t>(k * text::kPieceGlyphs),
                  stop = line.glyphs.begin() + static_cast<std::ptrdiff_t>(end);
             it != stop; ++it) {
          const compose::PlacedGlyph g = *it;
          x0 = std::fmin(x0, std::fmin(g.x, g.x + g.advance));
          x1 = std::fmax(x1, std::fmax(g.x, g.x + g.advance));
        }
        // A piece of glyphs without a finite place is kept, as a whole line would draw it.
        if (!(x0 <= x1) || overlaps({x0 - grow, line_box.y0, x1 + grow, line_box.y1}, v)) kept.push_back({i, k});
      }
      continue;
    }
    double xmin = line.glyphs.front().x, xmax = line.end_x;
    for (const compose::PlacedGlyph& g : line.glyphs) {
      xmin = std::min(xmin, g.x);
      xmax = std::max(xmax, g.x + std::max(g.advance, 0.0));
    }
    if (xmin < xmax) add_rect(greek, {xmin, line.baseline - 0.5 * line.ascent, xmax, line.baseline});
  }

  context.set_transform(t);
  if (!kept.empty()) {
    const std::shared_ptr<const text::FrameGlyphs> glyphs = this->glyphs.get(story, frame, kept);
    // Pieces set on a baseline at y = 0 are drawn moved down to their line's, by the transform: the
    // outlines of a line that moved are the ones it had.
    const auto down = [&](text::PieceRef p) { return glyphs->on_zero ? frame.lines[p.line].baseline : 0.0; };
    const auto place = [&](text::PieceRef p) { context.set_transform(t * Affine::translate(0, down(p))); };
    std::erase_if(kept, [&](text::PieceRef p) {
      const std::optional<Rect>& bounds = glyphs->piece(p).bounds;
      if (!bounds) return true;
      const double d = down(p);
      return !overlaps({bounds->x0, bounds->y0 + d, bounds->x1, bounds->y1 + d}, v);
    });
    auto draw_bars = [&](const std::vector<text::Bar>& bars) {
      for (const text::Bar& bar : bars) {
        if (const auto color = resolved(bar.color, bar.tint)) {
          context.set_paint(color_of(*color, 1.0f));
          context.fill_rect(bar.rect);
        }
      }
    };
    for (const text::PieceRef p : kept) {
      if (glyphs->piece(p).underlines.empty()) continue;
      place(p);
      draw_bars(glyphs->piece(p).underlines);
    }

    // Each style's fill is resolved once per call: absent not looked up yet, then a paint or none.
    std::vector<std::optional<std::optional<raster::Rgba>>> fills(story->run_styles.size());
    for (const text::PieceRef p : kept) {
      const std::shared_ptr<const text::LineGlyphs>& held = glyphs->pieces[glyphs->first[p.line] + p.piece];
      const text::LineGlyphs& line = *held;
      glyphs_drawn += line.glyph_count;
      if (!line.paths.empty()) place(p);
      const bool known = line.facts.size() == line.paths.size();
      for (std::size_t k = 0; k < line.paths.size(); ++k) {
        const auto& [index, path] = line.paths[k];
        if (index >= story->run_styles.size()) continue;  // as the path branch of draw_item checks
        const compose::RunStyle& style = story->run_styles[index];
        std::optional<std::optional<raster::Rgba>>& fill = fills[index];
        if (!fill) {
          const auto color = resolved(style.fill, style.fill_tint);
          fill = color ? std::optional(color_of(*color, 1.0f)) : std::nullopt;
        }
        if (*fill) {
          // Text has no overprint flag of its own: only black text overprints, by the document's rule.
          const bool overprint =
              overprints({false, style.fill, style.fill_tint}, doc.settings.overprint_black, options.overprint_preview);
          if (overprint) context.push_layer(overprint_layer());
          context.set_paint(**fill);
          // The piece's outlines are held, not copied, for as long as the recording is.
          if (known) {
            context.fill_held_path(std::shared_ptr<const BezPath>(held, &path), line.facts[k]);
          } else {
            context.fill_path(path);
          }
          if (overprint) context.pop_layer();
        }
        if (style.stroke == swatch::kNone) continue;
        if (const auto color = resolved(style.stroke, style.stroke_tint)) {
          context.set_paint(color_of(*color, 1.0f));
          context.set_stroke(detail::glyph_stroke(style.stroke_weight));
          context.stroke_path(path);
        }
      }
    }
    for (const text::PieceRef p : kept) {
      if (glyphs->piece(p).strikes.empty()) continue;
      place(p);
      draw_bars(glyphs->piece(p).strikes);
    }
  }

  if (!greek.empty()) {
    context.set_transform(t);
    context.set_paint(color_of(Color::gray(kGreekInk), kGreekAlpha));
    context.fill_path(greek);
  }

  for (const compose::PlacedNote& note : frame.notes) {
    if (!note.composed || note.composed->frames.empty()) continue;
    const limits::Nesting level(nesting_);
    if (level) {
      draw_text(context, dc, note.composed, note.composed->frames.front(),
                xf * Affine::translate(note.origin.x, note.origin.y));
    }
  }

  if (frame.objects.empty()) return;
  const Story* source = doc.story(story->story);
  if (source == nullptr) return;
  for (const compose::PlacedObject& object : frame.objects) {
    if (object.index >= source->objects.size() || !source->objects[object.index]) continue;
    draw_item(context, dc, source->objects[object.index]->item, xf * Affine::translate(object.x, object.y),
              std::nullopt);
  }
}

}  // namespace qv
