// Breaks of a whole paragraph, made in turn or ahead of it (see detail/break_ahead.hpp).
#include "compose/detail/break_ahead.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "compose/detail/tabs.hpp"

namespace qv::compose::detail {

std::vector<breaker::Break> whole_paragraph_breaks(std::span<const shape::Glyph> glyphs, const Prepared& prep,
                                                   const std::vector<attrs::TabStop>& tabs,
                                                   double measure_width) {
  const double indents = prep.start_indent + prep.end_indent;
  const auto first_w = [&prep](std::size_t i) {
    if (prep.drop_cap) return i < prep.drop_cap->lines ? prep.drop_cap->width : 0.0;
    return i == 0 ? prep.first_indent : 0.0;
  };
  const breaker::LineWidth width = [measure_width, indents, first_w](std::size_t i) {
    return std::max(measure_width - indents - first_w(i), 1.0);
  };
  const breaker::TabAdvance tab = [&prep, &tabs, glyphs, first_w](std::size_t i, std::size_t glyph,
                                                                  double pen) {
    const std::span<const shape::Glyph> after = glyphs.subspan(glyph + 1);
    return tab_advance(tabs, after, prep.start_indent, 0.0 + prep.start_indent + first_w(i) + pen).advance;
  };
  if (prep.breaker == BreakerKind::balanced) return breaker::balanced(glyphs, width, tab, prep.params);
  // Past the first line's indent every line is measured alike.
  breaker::Params params = prep.params;
  params.same_width_from = 1;
  return breaker::knuth_plass(glyphs, width, tab, params);
}

namespace {

bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_spacing(const breaker::Spacing& a, const breaker::Spacing& b) {
  return same(a.word_min, b.word_min) && same(a.word_desired, b.word_desired) &&
         same(a.word_max, b.word_max) && same(a.letter_min, b.letter_min) &&
         same(a.letter_desired, b.letter_desired) && same(a.letter_max, b.letter_max) &&
         same(a.glyph_min, b.glyph_min) && same(a.glyph_desired, b.glyph_desired) &&
         same(a.glyph_max, b.glyph_max);
}

}  // namespace

bool breaks_hold(const BrokenAhead& ahead, const Prepared& prep, const std::vector<attrs::TabStop>& tabs,
                 double measure_width) {
  const Prepared& a = ahead.prep;
  const breaker::Params& x = a.params;
  const breaker::Params& y = prep.params;
  // Parameters that carry functions or a width pattern of their own are not compared: never taken.
  if (x.hyphen_width || x.hyphen_allowed || y.hyphen_width || y.hyphen_allowed || x.same_width_from ||
      y.same_width_from)
    return false;
  if (!same(ahead.width, measure_width) || prep.drop_cap || a.drop_cap || a.breaker != prep.breaker ||
      prep.breaker == BreakerKind::first_fit || !same(a.start_indent, prep.start_indent) ||
      !same(a.end_indent, prep.end_indent) || !same(a.first_indent, prep.first_indent))
    return false;
  if (!same_spacing(x.spacing, y.spacing) || x.hyph_limit != y.hyph_limit ||
      !same(x.hyphen_penalty, y.hyphen_penalty) || !same(x.penalty_length, y.penalty_length) ||
      !same(x.hyph_zone, y.hyph_zone) || x.justified != y.justified || x.optical_margin != y.optical_margin ||
      x.korean_char_breaks != y.korean_char_breaks)
    return false;
  return ahead.glyphs && ahead.tabs == tabs && packed_as(*ahead.glyphs, ahead.start, prep.glyphs);
}

bool has_markers(std::string_view text) {
  // In UTF-8 they are EE 80 80 to EE 87 BF.
  for (std::size_t at = text.find('\xEE'); at != std::string_view::npos; at = text.find('\xEE', at + 1))
    if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[at + 1]) <= 0x87)
      return true;
  return false;
}

// A field added to the shaping context must be compared below (or be shown to change no glyph).
static_assert(sizeof(shape::SubstCtx) == 336, "a field of the shaping context that shaped_alike does not compare");
bool shaped_alike(const BrokenAhead& ahead, const shape::SubstCtx& context) {
  const shape::SubstCtx& a = ahead.context;
  const bool same_shown = !ahead.markers ||
                          (a.page_name == context.page_name &&
                           (a.variables == context.variables ||
                            (a.variables && context.variables && *a.variables == *context.variables)));
  return a.objects.empty() && context.objects.empty() && same_shown && a.hidden_conditions == context.hidden_conditions && a.vertical == context.vertical &&
         a.endnote_refs == context.endnote_refs && a.xrefs == context.xrefs &&
         a.footnote_refs == context.footnote_refs && a.footnote_ref_style == context.footnote_ref_style &&
         a.footnote_ref_position == context.footnote_ref_position;
}

void take_glyphs_ahead(const BrokenAhead& ahead, shape::StyleTable& table, std::vector<shape::Glyph>& glyphs,
                       std::vector<std::uint32_t>& renamed) {
  renamed.assign(ahead.styles.size(), 0);
  for (const std::uint32_t style : ahead.interned) renamed[style] = table.intern(ahead.styles[style]);
  unpack_glyphs(*ahead.glyphs, ahead.start, renamed, glyphs);
}

}  // namespace qv::compose::detail
