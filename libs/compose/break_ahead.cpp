// Breaks of a whole paragraph, made in turn or ahead of it (see detail/break_ahead.hpp).
#include "compose/detail/break_ahead.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "compose/caret.hpp"
#include "compose/detail/lines.hpp"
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

Holds breaks_hold(const BrokenAhead& ahead, const Prepared& prep, const std::vector<attrs::TabStop>& tabs,
                  double measure_width) {
  const Prepared& a = ahead.prep;
  const breaker::Params& x = a.params;
  const breaker::Params& y = prep.params;
  // Parameters that carry functions or a width pattern of their own are not compared: never taken.
  if (x.hyphen_width || x.hyphen_allowed || y.hyphen_width || y.hyphen_allowed || x.same_width_from ||
      y.same_width_from)
    return Holds::no;
  if (!same(ahead.width, measure_width) || prep.drop_cap || a.drop_cap || a.breaker != prep.breaker ||
      prep.breaker == BreakerKind::first_fit || !same(a.start_indent, prep.start_indent) ||
      !same(a.end_indent, prep.end_indent) || !same(a.first_indent, prep.first_indent))
    return Holds::no;
  if (!same_spacing(x.spacing, y.spacing) || x.hyph_limit != y.hyph_limit ||
      !same(x.hyphen_penalty, y.hyphen_penalty) || !same(x.penalty_length, y.penalty_length) ||
      !same(x.hyph_zone, y.hyph_zone) || x.justified != y.justified || x.optical_margin != y.optical_margin ||
      x.korean_char_breaks != y.korean_char_breaks)
    return Holds::no;
  if (!ahead.glyphs || ahead.tabs != tabs) return Holds::no;
  if (prep.ahead_glyphs != ahead.glyphs) {
    // Glyphs left packed in another packing are not compared: the turn unpacks and breaks them itself.
    if (prep.ahead_packed) return Holds::no;
    return packed_as(*ahead.glyphs, ahead.start, prep.glyphs) ? Holds::breaks : Holds::no;
  }
  // Unpacked from this packing and not changed since: the same glyphs by construction.
  if (prep.ahead_as_taken) return names_every_style(*ahead.glyphs, prep.ahead_styles) ? Holds::styled : Holds::breaks;
  switch (packed_match(*ahead.glyphs, ahead.start, prep.glyphs, &prep.ahead_styles)) {
    case PackedMatch::none: return Holds::no;
    case PackedMatch::glyphs: return Holds::breaks;
    case PackedMatch::styled: return Holds::styled;
  }
  return Holds::no;
}

namespace {

// Whether the turn would add nothing to a line of these glyphs, their styles `styles`, once they
// stand in their places: no inline notes, ruby or emphasis marks (see annotate_line), each style one
// that the turn's renaming names (every glyph's style is one the helper's shaping interned).
bool plain(std::span<const shape::RunStyle> styles, std::span<const PlacedGlyph> glyphs) {
  return std::all_of(glyphs.begin(), glyphs.end(), [styles](const PlacedGlyph& g) {
    return g.style < styles.size() && !styles[g.style].warichu && !styles[g.style].ruby && !styles[g.style].emphasis;
  });
}

}  // namespace

LayoutAttrs layout_attrs(const attrs::ParaProps& para) {
  return {para.align, para.single_word_justify, para.kashidas, para.arabic_justification};
}

LinesAhead lay_out_ahead(const Prepared& prep, std::size_t start, std::span<const breaker::Break> breaks,
                         std::span<const shape::RunStyle> styles, const attrs::ParaProps& para,
                         std::span<const LineRoom> rooms, const std::atomic<bool>* stop) {
  const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  LinesAhead ahead;
  const PreparedGlyphs& glyphs = prep.glyphs;
  const std::size_t n = glyphs.size();
  if (n == 0) return ahead;
  // The lines as set_lines cuts them from the whole paragraph's breaks: at least one glyph each, and
  // none past a break character inside the paragraph, after which line setting breaks the rest again.
  struct Cut {
    std::size_t first = 0, end = 0;
    bool hyphenated = false;
  };
  std::vector<Cut> cuts;
  cuts.reserve(breaks.size());
  for (std::size_t k = 0, first = 0; k < breaks.size() && first < n; ++k) {
    const std::size_t end = std::clamp<std::size_t>(breaks[k].end, first + 1, n);
    cuts.push_back({first, end, breaks[k].hyphenated});
    if (end < n && break_move(glyphs[end - 1].ch) != attrs::StartParagraph::anywhere) break;
    first = end;
  }
  // Measured as set_lines measures a line of the whole breaks (Prepared::whole_lines).
  ahead.whole_lines.reserve(cuts.size());
  for (const Cut& c : cuts) {
    const std::uint64_t text_start = glyphs[c.first].text_pos;
    const std::uint64_t text_stop = glyphs[c.end - 1].text_pos + glyphs[c.end - 1].text_len;
    ahead.whole_lines.push_back({line_metrics(std::span<const shape::Glyph>(glyphs.data() + c.first, c.end - c.first), prep),
                                 text_start - start, text_stop - start, glyphs[c.end - 1].ch});
  }
  // The helper resolves no levels: its layout is that of a paragraph all left to right, which the turn
  // takes only for a paragraph whose levels are so (take_laid_ahead).
  if (para.direction == attrs::TextDirection::rightToLeft) return ahead;
  const bool either_page = effective_align(para.align, true) == effective_align(para.align, false);
  ahead.laid.reserve(rooms.size());
  ReusedLaidLine raw;
  for (const LineRoom& room : rooms) {
    LaidAhead& laid = ahead.laid.emplace_back();
    laid.room = room;
    laid.either_page = either_page;
    laid.keys.reserve(cuts.size());
    laid.lines.reserve(cuts.size());
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      if (stopped()) return {};
      LineSpec ls;
      ls.first = cuts[k].first;
      ls.end = cuts[k].end;
      ls.x0 = room.x0;
      ls.x1 = room.x1;
      ls.tab_origin = room.x0;
      ls.ascent = ahead.whole_lines[k].metrics.ascent;
      ls.first_line = k == 0;
      ls.last_line = cuts[k].end >= n;
      ls.hyphenated = cuts[k].hyphenated;
      ls.left_page = room.left_page;
      ls.line_start = glyphs[cuts[k].first].text_pos;
      const Prepared::LaidKey key = line_key(ls, start);
      laid.keys.push_back(key);
      AheadLine& line = laid.lines.emplace_back();
      layout_line_into(prep, para, ls, *raw);
      if (!plain(styles, raw->glyphs)) {
        // Kept as laid out, at its size: the reused lists stay the thread's.
        line.raw = *raw;
        continue;
      }
      // Packed as set_lines packs a line it laid out, a long line's caret form taken from a line of
      // the same range, end and glyphs, its digest from the glyphs under the helper's style indices.
      const std::vector<PlacedGlyph>& placed = raw->glyphs;
      Line set;
      GlyphSummary summary;
      set.glyphs = GlyphList(placed, std::move(raw->blocks), summary);
      set.start = ls.line_start;
      set.end = std::max<std::uint64_t>(set.start, start + ahead.whole_lines[k].end);
      set.end_x = raw->end_x;
      line.laid = {key, set.glyphs, {summary.digest}, {summary.extent},
                   {records_caret_form(placed.size()) ? caret_form(set, placed) : std::nullopt}, raw->end_x,
                   raw->word_space};
      line.packed = true;
    }
  }
  return ahead;
}

AheadTaken take_laid_ahead(std::vector<LaidAhead>& taken, std::size_t index, const Prepared::LaidKey& key,
                           const Prepared& prep, LaidLine& raw, Prepared::Laid& packed) {
  if (taken.empty() || prep.bidi.rtl() || prep.bidi.mixed() || !prep.subst.objects.empty() || prep.drop_cap)
    return AheadTaken::none;
  for (LaidAhead& a : taken) {
    if (index >= a.lines.size()) continue;
    Prepared::LaidKey k = a.keys[index];
    if (a.either_page) k.left_page = key.left_page;
    // The room's edges bit for bit: the glyphs' places are sums that start from them.
    if (!(k == key) || !same(k.x0, key.x0) || !same(k.x1, key.x1) || !same(k.tab_origin, key.tab_origin)) continue;
    AheadLine& line = a.lines[index];
    // As unpacking names the turn's glyphs' styles (unpack_glyphs), so the turn's own layout would.
    const std::vector<std::uint32_t>& styles = prep.ahead_styles;
    if (line.packed) {
      // The turn's table mostly numbers the styles as the helper's did: then the helper's digest,
      // taken while its glyphs were still in the cache, is the turn's.
      const bool kept = line.laid.glyphs.keeps_styles(styles);
      if (!kept && !line.laid.glyphs.rename_styles(styles)) return AheadTaken::none;
      packed = std::move(line.laid);
      packed.key = key;
      if (!kept) packed.glyph_digest.value = glyph_digest(packed.glyphs);
      return AheadTaken::packed;
    }
    if (!std::all_of(line.raw.glyphs.begin(), line.raw.glyphs.end(),
                     [&styles](const PlacedGlyph& g) { return g.style < styles.size(); }))
      return AheadTaken::none;
    for (PlacedGlyph& g : line.raw.glyphs) g.style = styles[g.style];
    raw = std::move(line.raw);
    return AheadTaken::raw;
  }
  return AheadTaken::none;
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
static_assert(sizeof(shape::SubstCtx) == 384, "a field of the shaping context that shaped_alike does not compare");
bool shaped_alike(const BrokenAhead& ahead, const shape::SubstCtx& context) {
  const shape::SubstCtx& a = ahead.context;
  const bool same_shown = !ahead.markers ||
                          (a.page_name == context.page_name &&
                           (a.variables == context.variables ||
                            (a.variables && context.variables && *a.variables == *context.variables)));
  return a.objects.empty() && context.objects.empty() && same_shown && a.hidden_conditions == context.hidden_conditions && a.vertical == context.vertical &&
         a.endnote_refs == context.endnote_refs && a.xrefs == context.xrefs &&
         a.footnote_refs == context.footnote_refs && a.footnote_ref_style == context.footnote_ref_style &&
         a.footnote_ref_position == context.footnote_ref_position && a.continued == context.continued;
}

void take_glyphs_ahead(const BrokenAhead& ahead, shape::StyleTable& table, std::vector<std::uint32_t>& renamed) {
  renamed.assign(ahead.styles.size(), 0);
  for (const std::uint32_t style : ahead.interned) renamed[style] = table.intern(ahead.styles[style]);
}

}  // namespace qv::compose::detail
