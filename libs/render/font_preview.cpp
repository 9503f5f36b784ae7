// Font preview images: the glyph grid and the sample line, each on its own rasteriser context.
#include "render/font_preview.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "render/raster.hpp"

static_assert(qv::glyphs::kMaxGridSide == qv::raster::kMaxSide);

namespace qv::glyphs {

namespace {

raster::Rgba paint_of(Rgba8 c) {
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// The glyph's outline through the view's database (its cache) when the view has one; glyph 0 without
// an outline of its own gives the face's missing-glyph box either way.
std::shared_ptr<const BezPath> outline_of(const fonts::ScopedFonts& fonts, const fonts::FontFace& face,
                                          std::uint32_t glyph) {
  if (const fonts::FontDb* db = fonts.database()) return db->outline(face, glyph);
  BezPath path = face.outline(glyph);
  if (path.empty() && glyph == 0) {
    if (auto box = face.missing_box()) path = std::move(*box);
  }
  return std::make_shared<const BezPath>(std::move(path));
}

// A side as a context takes it: at most `limit`, at least 1.
std::uint32_t side(double pixels, std::uint32_t limit) {
  if (!(pixels >= 1.0)) return 1;  // NaN as well
  return static_cast<std::uint32_t>(std::min(pixels, static_cast<double>(limit)));
}

Rendered finish(raster::Context& ctx) {
  Rendered out;
  out.width = ctx.width();
  out.height = ctx.height();
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  ctx.render_to_buffer(out.pixels);
  return out;
}

}  // namespace

Rendered glyph_grid(const fonts::ScopedFonts& fonts, std::string_view family, std::string_view style,
                    std::span<const char32_t> chars, std::uint32_t cols, std::uint32_t cell, Rgba8 colour) {
  const fonts::FaceRef face = fonts.face(family, style);
  const std::uint64_t n = chars.size();
  const std::uint64_t c = std::max<std::uint32_t>(cols, 1);
  const std::uint64_t rows = std::max<std::uint64_t>((n + c - 1) / c, 1);
  const std::uint32_t width = side(static_cast<double>(c * cell), kMaxGridSide);
  const std::uint32_t height = side(static_cast<double>(rows) * cell, kMaxGridSide);
  // The rasteriser's own caps (its pixel budget) may lower the height further; the image is what the
  // context holds, so its byte count always matches its sides.
  raster::Context ctx(width, height, 0);
  ctx.set_paint(paint_of(colour));
  if (n > 0 && face) {
    const double k = cell * 0.62 / std::max(face->units_per_em(), 1.0);
    const double box = (face->ascent() - std::abs(face->descent())) * 0.5 * k;
    for (std::uint64_t i = 0; i < n; ++i) {
      const double top = static_cast<double>(i / c) * cell;
      // Rows below the image are not drawn: a long list in a cut grid costs only what shows.
      if (top >= ctx.height()) break;
      const std::uint32_t gid = face->glyph_for(chars[i]);
      if (gid == 0) continue;
      const std::shared_ptr<const BezPath> outline = outline_of(fonts, *face, gid);
      if (!outline || outline->empty()) continue;
      const double adv = face->advance(gid);
      const double x = (cell - adv * k) * 0.5 + static_cast<double>(i % c) * cell;
      const double y = top + cell * 0.5 + box;
      ctx.set_transform(Affine{k, 0, 0, k, x, y});
      ctx.fill_shared_path(outline);
    }
  }
  return finish(ctx);
}

Rendered text_line(const fonts::ScopedFonts& fonts, std::string_view family, std::string_view style,
                   std::string_view text, std::uint32_t height, Rgba8 colour) {
  const fonts::FaceRef face = fonts.face(family, style);
  std::vector<fonts::ShapedGlyph> glyphs;
  if (face) glyphs = fonts::shape_with_context(*face, text, {}, fonts::ShapeContext{});
  const double k = face ? height * 0.72 / std::max(face->units_per_em(), 1.0) : 0.0;
  double advance = 0;
  for (const fonts::ShapedGlyph& g : glyphs) advance += g.x_advance * k;
  const std::uint32_t width = glyphs.empty() ? 2 : side(std::ceil(advance) + 2.0, kMaxLineWidth);
  const std::uint32_t h = side(static_cast<double>(height), kMaxLineHeight);
  raster::Context ctx(width, h, 0);
  ctx.set_paint(paint_of(colour));
  if (face && !glyphs.empty()) {
    const bool any_missing = std::ranges::any_of(glyphs, [](const fonts::ShapedGlyph& g) { return g.glyph_id == 0; });
    // The synthesized box stands for a face without a .notdef of its own; it is not drawn here.
    const bool box = any_missing && fonts::FontDb::missing_box(*face).has_value();
    const double baseline = (face->ascent() - std::abs(face->descent())) * 0.5 * k + h * 0.5;
    double pen = 1.0;
    for (const fonts::ShapedGlyph& g : glyphs) {
      // Past the right edge nothing more can show.
      if (pen > ctx.width()) break;
      if (!(g.glyph_id == 0 && box)) {
        const std::shared_ptr<const BezPath> outline = outline_of(fonts, *face, g.glyph_id);
        if (outline && !outline->empty()) {
          ctx.set_transform(Affine{k, 0, 0, k, pen + g.x_offset * k, baseline - g.y_offset * k});
          ctx.fill_shared_path(outline);
        }
      }
      pen += g.x_advance * k;
    }
  }
  return finish(ctx);
}

}  // namespace qv::glyphs
