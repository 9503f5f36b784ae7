// Ruby readings and emphasis marks beside the text of a line.
#include "compose/ruby.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "fonts/vertical.hpp"

namespace qv::ruby {
namespace {

using compose::PlacedGlyph;

constexpr double kRubyScale = 0.5;  // ruby and marks at half their base's size

struct EmParts {
  double top = 0.88;  // above the baseline, in ems
  double bottom = 0.12;
};
EmParts em_parts(const fonts::FontFace& face) {
  const fonts::EmBox box = face.em_box();
  const double upem = face.units_per_em();
  const EmParts e{box.top / upem, -box.bottom / upem};
  if (!std::isfinite(e.top) || !std::isfinite(e.bottom) || !(e.top + e.bottom > 0)) return {};
  return e;
}

// A text glyph's size: its vertical scale times its face's em.
double size_of(const PlacedGlyph& g) { return std::abs(g.sy) * (g.face ? g.face->units_per_em() : 1000); }

// The glyphs of a short text at a size, laid from x = 0 along the line: in vertical text shaped top
// to bottom and turned to stand upright, placed as the shaper places upright glyphs. Characters the
// face lacks take a fallback face when allowed; a character no face has keeps the base face's
// missing glyph rather than vanishing.
std::vector<PlacedGlyph> set_text(const fonts::ScopedFonts& fonts, const fonts::FaceRef& base, std::string_view text,
                                  double size, bool vertical, bool glyph_fallback, double& width) {
  std::vector<PlacedGlyph> out;
  width = 0;
  // Stretches of one face.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t from = pos;
    fonts::FaceRef face = base;
    const char32_t first = utf8::next_code_point(text, pos);
    if (glyph_fallback && !base->covers(first)) {
      if (fonts::FaceRef other = fonts.fallback_for(first)) face = std::move(other);
    }
    while (pos < text.size()) {
      std::size_t next = pos;
      const char32_t c = utf8::next_code_point(text, next);
      const bool covered = face == base ? (!glyph_fallback || base->covers(c)) : face->covers(c) && !base->covers(c);
      if (!covered) break;
      pos = next;
    }
    const std::string_view part = text.substr(from, pos - from);
    fonts::ShapeContext context;
    context.vertical = vertical;
    const std::vector<fonts::ShapedGlyph> shaped = fonts::shape_with_context(*face, part, {}, context);
    const double scale = size / face->units_per_em();
    const fonts::VMetrics* vm = vertical ? &fonts::VerticalFuncs::of(*face).metrics() : nullptr;
    for (const fonts::ShapedGlyph& s : shaped) {
      PlacedGlyph g;
      g.face = face;
      g.gid = s.glyph_id;
      g.sx = g.sy = scale;
      if (vm) {
        g.advance = -double(s.y_advance) * scale;
        g.x = width - (s.y_offset + vm->origin(s.glyph_id)) * scale;
        g.y = -(s.x_offset + face->advance(s.glyph_id) / 2) * scale;
        g.shaper_flag = true;
      } else {
        g.advance = double(s.x_advance) * scale;
        g.x = width + s.x_offset * scale;
        g.y = -s.y_offset * scale;
      }
      if (!std::isfinite(g.advance)) g.advance = 0;
      width += g.advance;
      out.push_back(std::move(g));
    }
  }
  return out;
}

// Moves a set text so that it is centred on [x0, x1] no wider than `widest`, y by `y`, and makes its
// glyphs generated ones of the base glyph's style and place.
void put(std::vector<PlacedGlyph>& out, std::vector<PlacedGlyph> set, double width, double x0, double x1,
         double widest, double y, const PlacedGlyph& base) {
  const double squeeze = width > widest && widest > 0 ? widest / width : 1.0;
  const double start = (x0 + x1) / 2 - width * squeeze / 2;
  for (PlacedGlyph& g : set) {
    g.x = start + (g.x) * squeeze;
    g.advance *= squeeze;
    if (!g.shaper_flag) g.sx *= squeeze;
    g.y += y;
    g.style = base.style;
    g.offset = base.offset;
    g.len = 0;
    g.visible = true;
    g.rtl = false;
    out.push_back(std::move(g));
  }
}

bool is_text(const PlacedGlyph& g) { return g.len > 0 && g.face && g.visible; }

}  // namespace

void annotate(const fonts::ScopedFonts& fonts, std::vector<PlacedGlyph>& glyphs,
              std::span<const shape::RunStyle> styles, bool vertical, bool glyph_fallback) {
  std::vector<PlacedGlyph> added;
  // Whether two run styles carry the same reading, each pair compared once: a run cut into pieces
  // of two styles by nested or GREP styles would otherwise compare its reading, which may be long,
  // at every piece.
  std::map<std::pair<std::uint32_t, std::uint32_t>, bool> same;
  const auto same_reading = [&](std::uint32_t x, std::uint32_t y) {
    if (x == y) return true;
    const auto [it, fresh] = same.try_emplace(std::pair<std::uint32_t, std::uint32_t>(std::minmax(x, y)), false);
    if (fresh) it->second = styles[x].ruby && styles[y].ruby && *styles[x].ruby == *styles[y].ruby;
    return it->second;
  };
  // The readings shaped in this line, by the reading's style, face and size: stretches apart from
  // each other that share a reading shape it once.
  struct Shaped {
    std::uint32_t style;
    const fonts::FontFace* face;
    double size;
    std::vector<PlacedGlyph> set;
    double width;
  };
  std::vector<Shaped> shaped;
  const auto reading = [&](std::uint32_t style, const fonts::FaceRef& face, double size) -> const Shaped& {
    for (const Shaped& r : shaped) {
      if (r.face == face.get() && r.size == size && same_reading(r.style, style)) return r;
    }
    double width = 0;
    std::vector<PlacedGlyph> set = set_text(fonts, face, *styles[style].ruby, size, vertical, glyph_fallback, width);
    return shaped.emplace_back(Shaped{style, face.get(), size, std::move(set), width});
  };
  const std::size_t n = glyphs.size();
  // Where the reading that the stretch at `a` belongs to ends: its group of stretches, one after
  // another, carrying the same reading (a run cut into pieces of several styles), gets the reading
  // once, centred on all of them. Emphasis marks stay each stretch's own.
  std::size_t group_end = 0;
  double beyond_group = 0;  // how far the group's reading reaches beyond each base's em box, in rubies
  EmParts reading_em;
  bool group_read = false;
  for (std::size_t a = 0; a < n;) {
    const PlacedGlyph& base = glyphs[a];
    if (!is_text(base) || base.style >= styles.size()) {
      ++a;
      continue;
    }
    const shape::RunStyle& style = styles[base.style];
    std::size_t b = a + 1;
    while (b < n && glyphs[b].style == base.style && glyphs[b].len > 0) ++b;
    if (!style.ruby && !style.emphasis) {
      a = b;
      continue;
    }
    const double size = size_of(base);
    const double small = size * kRubyScale;
    const EmParts em = em_parts(*base.face);
    // Beside the base's em box, on the side of −y (above; to the right in vertical text).
    const double edge = base.y - em.top * size;
    double beyond = edge;
    if (style.ruby && a >= group_end) {
      group_end = b;
      while (group_end < n && is_text(glyphs[group_end]) && glyphs[group_end].style < styles.size() &&
             same_reading(base.style, glyphs[group_end].style)) {
        const std::uint32_t next = glyphs[group_end].style;
        while (group_end < n && glyphs[group_end].style == next && glyphs[group_end].len > 0) ++group_end;
      }
      double x0 = INFINITY, x1 = -INFINITY;
      for (std::size_t i = a; i < group_end; ++i) {
        x0 = std::min({x0, glyphs[i].x, glyphs[i].x + glyphs[i].advance});
        x1 = std::max({x1, glyphs[i].x, glyphs[i].x + glyphs[i].advance});
      }
      const Shaped& r = reading(base.style, base.face.shared(), small);
      group_read = !r.set.empty() && std::isfinite(x0) && std::isfinite(x1);
      if (group_read) {
        reading_em = em_parts(*r.set.front().face);
        // One ruby character may stand past each end of the base.
        put(added, r.set, r.width, x0, x1, (x1 - x0) + 2 * small, edge - reading_em.bottom * small, base);
      }
      beyond_group = reading_em.top + reading_em.bottom;
    }
    if (style.ruby && group_read) beyond = edge - beyond_group * small;
    if (style.emphasis) {
      const std::string mark = style.emphasis_char.empty() ? std::string("\uFE45") : style.emphasis_char;
      double width = 0;
      const std::vector<PlacedGlyph> set = set_text(fonts, base.face.shared(), mark, small, vertical, glyph_fallback, width);
      if (!set.empty()) {
        const EmParts mem = em_parts(*set.front().face);
        for (std::size_t i = a; i < b;) {
          std::size_t j = i + 1;
          while (j < b && glyphs[j].offset == glyphs[i].offset) ++j;
          const std::uint32_t c0 = glyphs[i].gid;
          const fonts::FontFace& face = *glyphs[i].face;
          double x0 = INFINITY, x1 = -INFINITY;
          for (std::size_t k = i; k < j; ++k) {
            x0 = std::min({x0, glyphs[k].x, glyphs[k].x + glyphs[k].advance});
            x1 = std::max({x1, glyphs[k].x, glyphs[k].x + glyphs[k].advance});
          }
          // A space or a glyph without width takes no mark.
          const bool marked = c0 != 0 && x1 - x0 > 1e-9 && glyphs[i].visible && c0 != face.glyph_for(U' ') &&
                              c0 != face.glyph_for(0x3000);
          if (marked) put(added, set, width, x0, x1, width, beyond - mem.bottom * small, glyphs[i]);
          i = j;
        }
      }
    }
    a = b;
  }
  glyphs.insert(glyphs.end(), added.begin(), added.end());
}

}  // namespace qv::ruby
