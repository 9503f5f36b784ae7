/*
 * Turns a stretch of a story into glyphs one code point at a time, without a shaping engine, and
 * makes the hyphen glyph for a line broken inside a word. The text is cut into pieces where a run,
 * a gap between runs or an overlay begins or ends; a piece resolves its attributes once and gives
 * its glyphs the same face, scales and metrics. Styles are interned in the run's table, so a glyph
 * carries a number in place of its attributes. Glyphs keep their story bytes, from which the
 * hyphen's position is worked out.
 */
#include "compose/detail/shape_seam.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "compose/detail/paragraphs.hpp"
#include "compose/detail/run.hpp"
#include "doc/limits.hpp"
#include "fonts/face.hpp"

namespace qv::compose::detail {

namespace {

// Markers and controls that take no room: the private-use markers of the story text, line feeds and
// the zero-width characters.
bool zero_width(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || c == 0x0A || c == 0x0D || c == 0x200B || c == 0x2060 || c == 0xFEFF;
}

std::uint8_t break_class(char32_t c) {
  if (c == 0x20 || c == 0x09 || c == 0x2D || c == 0x2010 || c == 0x2013 || c == 0x2014 || c == 0x200B)
    return shape::MAY_BREAK;
  if (c == 0x00AD) return shape::HYPHEN_BREAK;
  if (shape::is_forced_break(c)) return shape::MUST_BREAK;
  return shape::NO_BREAK;
}

}  // namespace

// `out` is appended to, not cleared, so glyphs already there stay in front. `objects` must be in
// byte order, since it is searched by halving; `overlays` may come in any order, but where two
// overlap the later in the list wins.
void shape_plain(Run& run, TextRange range, const styles::ResolvedPara& resolved,
                 std::span<const LineOverlay> overlays, std::span<const ObjectBox> objects,
                 std::vector<shape::Glyph>& out) {
  const std::string_view text = run.story.text;
  const styles::Styles& styles = document_styles(run.document);
  std::size_t pos = range.start;
  fonts::FaceRef face;
  std::string family, style_name;
  while (pos < range.end) {
    // The run holding pos: the first one ending after it. Text no run covers (a damaged story) takes
    // the paragraph's own attributes up to the next run.
    const auto it = std::upper_bound(run.run_spans.begin(), run.run_spans.end(), pos,
                                     [](std::size_t at, const RunSpan& r) { return at < r.end; });
    attrs::CharProps chars = resolved.chars;
    std::size_t piece_end = range.end;
    if (it != run.run_spans.end()) {
      if (it->start <= pos) {
        chars = styles.resolve_char(resolved.chars, it->format->style, it->format->over);
        piece_end = std::min(range.end, it->end);
      } else {
        piece_end = std::min(range.end, it->start);
      }
    }
    // The last overlay covering pos lays its style on top; the piece ends where the cover changes.
    const LineOverlay* cover = nullptr;
    // With a run over bytes 0–30 and an overlay over 10–20, the pieces are 0–10, 10–20 and 20–30:
    // any start or end ahead of pos stops the piece, so `cover` holds for the whole of it.
    for (const LineOverlay& o : overlays) {
      if (o.start <= pos && pos < o.end) cover = &o;
      if (o.start > pos) piece_end = std::min(piece_end, o.start);
      if (o.end > pos) piece_end = std::min(piece_end, o.end);
    }
    // Resolved from the run's attributes rather than the paragraph's, so the overlay lies over the
    // run's own formatting.
    if (cover) chars = styles.resolve_char(chars, cover->style, {});

    const std::uint32_t style = run.style_table.intern(chars, run.fonts);
    if (!face || chars.font_family != family || chars.font_style != style_name) {
      face = run.fonts.face(chars.font_family, chars.font_style);
      family = chars.font_family;
      style_name = chars.font_style;
    }
    const double size = limits::clamp_size(chars.size, 0.1, 1296, 12);
    const double upem = face->units_per_em();
    const double h = limits::clamp_scale(chars.h_scale, 0.01, 100, 1);
    const double v = limits::clamp_scale(chars.v_scale, 0.01, 100, 1);
    const double sx = size * h / upem, sy = size * v / upem;
    const double space = face->advance(face->glyph_for(0x20)) * sx;
    const double leading = chars.leading.kind == attrs::Leading::Kind::points
                               ? limits::clamp_size(chars.leading.value, 0, 1e5, size * 1.2)
                               : size * limits::clamp_scale(resolved.para.auto_leading, 0, 100, 1.2);
    const double raise = limits::clamp_size(chars.baseline_shift, -1e4, 1e4, 0);
    const fonts::EmBox em = face->em_box();
    // A box from -120 to 880 at 1000 units per em gives 1; a box without height falls back to
    // 0.88.
    const double em_ratio = em.top - em.bottom > 0 ? (em.top - em.bottom) / upem : 0.88;
    while (pos < piece_end) {
      const std::size_t at = pos;
      const char32_t c = utf8::next_code_point(text, pos);
      shape::Glyph g;
      g.face = face;
      g.text_pos = at;
      g.text_len = pos - at;
      g.ch = c;
      g.glyph_id = zero_width(c) ? 0 : face->glyph_for(c == 0x09 ? 0x20 : c);
      g.style = style;
      g.advance = zero_width(c) ? 0 : face->advance(g.glyph_id) * sx;
      if (c == 0xE00E) {
        // A marker with a box at this exact byte takes the box's width; one without keeps the zero
        // advance it got as a private-use character.
        const auto obj = std::lower_bound(objects.begin(), objects.end(), at,
                                          [](const ObjectBox& b, std::size_t byte) { return b.byte < byte; });
        if (obj != objects.end() && obj->byte == at) g.advance = obj->width;
      }
      g.x_scale = sx;
      g.y_scale = sy;
      g.size = size;
      g.leading = leading;
      g.ascent = face->ascent() * sy;
      g.descent = face->descent() * sy;
      g.cap_height = face->cap_height() * sy;
      g.x_height = face->x_height() * sy;
      g.em_box_ratio = em_ratio;
      g.baseline_offset = raise;
      g.space_width = space;
      g.leading_model = chars.leading_model;
      g.character_alignment = chars.character_alignment;
      g.allow_kashidas = chars.allow_kashidas;
      g.no_break = chars.no_break;
      g.break_after = chars.no_break && c != 0x20 ? shape::NO_BREAK : break_class(c);
      out.push_back(std::move(g));
    }
  }
}

// Works on a copy, so the hyphen has the face, size and style of the glyph it follows; what
// belongs to that glyph's own place is then reset. After a glyph of 2 bytes at byte 40 the hyphen
// stands at byte 42 with no length.
shape::Glyph hyphen_after(const shape::Glyph& glyph) {
  shape::Glyph h = glyph;
  h.text_pos = glyph.text_pos + glyph.text_len;
  h.text_len = 0;
  h.ch = U'-';
  h.glyph_id = glyph.face ? glyph.face->glyph_for(U'-') : 0;
  h.advance = glyph.face ? glyph.face->advance(h.glyph_id) * glyph.x_scale : 0;
  // Left as copied, the offsets would shift the hyphen by the placement of the glyph before it.
  h.x_offset = 0;
  h.y_offset = 0;
  // A break class copied from a soft hyphen would offer a second break after the hyphen.
  h.break_after = shape::NO_BREAK;
  h.cluster_tail = false;
  h.kashida = false;
  h.as_space = false;
  h.hang = 0;
  return h;
}

}  // namespace qv::compose::detail
