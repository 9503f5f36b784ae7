// Glyph positioning of a line and paragraph rules (see detail/layout.hpp).
#include "compose/detail/layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "base/utf8.hpp"
#include "compose/bidi.hpp"
#include "compose/breaker.hpp"
#include "compose/detail/lengths.hpp"
#include "compose/detail/lines.hpp"
#include "compose/detail/spacing.hpp"
#include "compose/detail/tabs.hpp"
#include "compose/shaper.hpp"
#include "doc/story/markers.hpp"
#include "fonts/face.hpp"

namespace qv::compose::detail {

namespace {

constexpr std::size_t kMaxLeaderCopies = 2000;

// The letters after which a kashida may stand, and those that may follow it.
bool joins_forward(char32_t c) {
  return c == 0x0626 || c == 0x0628 || (c >= 0x062A && c <= 0x062E) || (c >= 0x0633 && c <= 0x063F) ||
         (c >= 0x0641 && c <= 0x0647) || c == 0x0649 || c == 0x064A || c == 0x066E || c == 0x066F ||
         (c >= 0x0678 && c <= 0x0687) || (c >= 0x069A && c <= 0x06BF) || c == 0x06C1 || c == 0x06CC ||
         c == 0x06CE || c == 0x06D0 || c == 0x06D1 || (c >= 0x06FA && c <= 0x06FC);
}
bool joins_backward(char32_t c) {
  return joins_forward(c) || (c >= 0x0622 && c <= 0x0625) || c == 0x0627 || c == 0x0629 ||
         (c >= 0x062F && c <= 0x0632) || c == 0x0648 || (c >= 0x0671 && c <= 0x0673) ||
         (c >= 0x0675 && c <= 0x0677) || (c >= 0x0688 && c <= 0x0699) || c == 0x06C0 ||
         (c >= 0x06C3 && c <= 0x06CB) || c == 0x06CD || c == 0x06CF || c == 0x06D2 || c == 0x06D3;
}

bool is_justifiable_space(const shape::Glyph& g) { return g.ch == 0x20 && !g.no_justify; }

// A kashida chosen for a line: after glyph `after` (an index into the line's working glyphs).
struct Kashida {
  std::size_t after = 0;
  double width = 0;
};

// The kashida positions of a justified line with positive slack, one per word (its last candidate
// after a seen, sad or dad group letter when it has one, else its last), sharing min(slack, the sum of
// 1.5 em per position) evenly. `glyphs` are the paragraph's; the line is [first, end).
std::vector<Kashida> kashidas(std::span<const shape::Glyph> glyphs, std::size_t first, std::size_t end,
                              double& slack) {
  std::vector<Kashida> out;
  // Every position stands before a glyph of the line that the shaping engine allows a kashida before.
  // Most lines have none (no line of Latin text has), and for them the walk over the words is left out.
  if (std::none_of(glyphs.begin() + static_cast<std::ptrdiff_t>(first), glyphs.begin() + static_cast<std::ptrdiff_t>(end),
                   [](const shape::Glyph& g) { return g.kashida; }))
    return out;
  std::vector<std::size_t> positions;  // paragraph indices of the glyph before each position
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t word_last = kNone, word_seen = kNone;
  const auto close_word = [&] {
    if (word_seen != kNone)
      positions.push_back(word_seen);
    else if (word_last != kNone)
      positions.push_back(word_last);
    word_last = word_seen = kNone;
  };
  // Positions before the line's first glyph are dropped, and the walk notes none before it: it starts
  // at the glyph before the line, which is all a first position can depend on.
  for (std::size_t i = first > 0 ? first - 1 : 0; i + 1 < end; ++i) {
    const shape::Glyph& a = glyphs[i];
    if (shape::is_space_like(a)) {
      close_word();
      continue;
    }
    const shape::Glyph& b = glyphs[i + 1];
    if (i + 1 < first) continue;
    if (a.text_pos == b.text_pos || !a.metrics().allow_kashidas || !b.metrics().allow_kashidas || !b.kashida)
      continue;
    if (!a.face() || a.face() != b.face() || a.face()->glyph_for(0x0640) == 0) continue;
    if (!joins_forward(a.ch) || !joins_backward(b.ch)) continue;
    if (a.ch == 0x0644 && (b.ch == 0x0622 || b.ch == 0x0623 || b.ch == 0x0625 || b.ch == 0x0627)) continue;
    word_last = i;
    if (a.ch >= 0x0633 && a.ch <= 0x0636) word_seen = i;
  }
  close_word();
  std::erase_if(positions, [&](std::size_t i) { return i + 1 <= first; });
  if (positions.empty()) return out;
  double sum = 0;
  for (const std::size_t i : positions) sum += 1.5 * glyphs[i].metrics().size;
  const double k = std::isnan(sum) ? slack : std::min(slack, sum);
  const double each = k / static_cast<double>(positions.size());
  for (const std::size_t i : positions) out.push_back({i - first, each});
  slack -= k;
  return out;
}

// The leader text's glyphs in the face, size and style of the tab, and their width.
std::vector<PlacedGlyph> leader_glyphs(const shape::Glyph& tab, std::string_view text, std::uint64_t line_start,
                                       double& width) {
  std::vector<PlacedGlyph> out;
  width = 0;
  if (!tab.face()) return out;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8::next_code_point(text, pos);
    PlacedGlyph g;
    g.face = tab.face();
    g.gid = tab.face()->glyph_for(c);
    g.x = width;
    g.advance = tab.face()->advance(g.gid) * tab.metrics().x_scale;
    g.sx = tab.metrics().x_scale;
    g.sy = tab.metrics().y_scale;
    g.style = tab.style;
    g.offset = tab.text_pos + tab.text_len - line_start;
    width += g.advance;
    out.push_back(std::move(g));
  }
  return out;
}

// The glyphs of a line: a stretch of the paragraph's own, and after them the hyphen a hyphenated line
// ends with, made for the line (the paragraph's glyphs are never copied for it).
class LineGlyphs {
 public:
  LineGlyphs(std::span<const shape::Glyph> body, bool hyphenated) : body_(body) {
    if (hyphenated && !body.empty()) hyphen_ = shape::hyphen_after(body.back());
  }
  std::size_t size() const { return body_.size() + (hyphen_ ? 1 : 0); }
  const shape::Glyph& operator[](std::size_t i) const { return i < body_.size() ? body_[i] : *hyphen_; }
  // The paragraph's glyphs of the line, without the hyphen.
  std::span<const shape::Glyph> body() const { return body_; }
  // As largest_glyph over all of the line's glyphs: the hyphen, last, wins a tie.
  std::size_t largest() const {
    if (body_.empty()) return 0;
    const std::size_t best = largest_glyph(body_);
    return hyphen_ && !(hyphen_->metrics().size < body_[best].metrics().size) ? body_.size() : best;
  }

 private:
  std::span<const shape::Glyph> body_;
  std::optional<shape::Glyph> hyphen_;
};

// The working arrays of layout_line, one set per thread kept from one line to the next, so that
// setting a line allocates little beyond its output. Every call sizes each array it uses afresh; a
// very long line's arrays are given back rather than kept.
struct LineScratch {
  std::vector<double> adv, scale, extra, squeezed, unit_width;
  std::vector<std::size_t> word_spaces, unit_start;
  std::vector<std::uint8_t> unit_level;

  void trim() {
    constexpr std::size_t kKept = 1 << 14;
    if (adv.capacity() > kKept) *this = LineScratch{};
  }
};

}  // namespace

attrs::Align effective_align(attrs::Align align, bool left_page) {
  if (align == attrs::Align::towardsSpine) return left_page ? attrs::Align::right : attrs::Align::left;
  if (align == attrs::Align::awayFromSpine) return left_page ? attrs::Align::left : attrs::Align::right;
  return align;
}

bool justifies(attrs::Align align, bool last_line, char32_t ends_with, bool blocked_by_tab) {
  if (!is_justified(align) || blocked_by_tab) return false;
  if (align == attrs::Align::fullyJustified) return true;
  return !last_line && !shape::ends_unjustified(ends_with);
}

bool draws(char32_t c) {
  if (c >= 0x20 && c < 0xAD) return true;  // most text: asked for every glyph of every line
  if (story::is_break(c)) return false;
  switch (c) {
    case 0x09: case 0x0A: case 0xE005: case 0xE006: case story::TABLE_MARK: case 0x00AD:
    case story::LINE_SEPARATOR: case 0x2060:
      return false;
    default:
      return true;
  }
}

namespace {

// Where the drop cap's pen starts: at the start indent on the side lines start from, less the first
// letter's side bearing when it is aligned to the edge.
double drop_cap_x(const DropCap& d, bool rtl, double start_indent, double x0, double x1) {
  if (rtl) return x1 - start_indent - d.width;
  return x0 + start_indent - d.shift;
}
double drop_cap_x(const Prepared& prep, const LineSpec& spec) {
  return drop_cap_x(*prep.drop_cap, prep.bidi.rtl(), prep.start_indent, spec.x0, spec.x1);
}

// PlacedGlyph::block for a shaped glyph's upright-block marker, the marker kept in `blocks`: only
// vertical text has any but the default.
// The test is asked for every glyph of every line and the push almost never: only the test is inline.
[[gnu::noinline]] std::uint32_t keep_block(const shape::UprightBlock& source, std::vector<shape::UprightBlock>& blocks) {
  blocks.push_back(source);
  return static_cast<std::uint32_t>(blocks.size());
}
inline std::uint32_t block_marker(const shape::UprightBlock& source, std::vector<shape::UprightBlock>& blocks) {
  // Equal to the empty marker: not upright, and each of its numbers a zero of either sign, whose bits
  // are all clear once the sign is shifted out: asked for every glyph of every line, in one branch
  // where comparing the three with zero one by one took seven.
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const bool empty =
      !source.upright && ((bits(source.x_offset) | bits(source.width) | bits(source.size)) << 1) == 0;
  return empty ? 0 : keep_block(source, blocks);
}

// The drop cap's glyphs, standing on its own baseline `depth` below the line's, put before the line's.
void place_drop_cap(const DropCap& d, double x, std::uint64_t line_start, LaidLine& out) {
  std::vector<PlacedGlyph> placed;
  placed.reserve(d.glyphs.size());
  for (const shape::Glyph& g : d.glyphs) {
    placed.emplace_back(g.face(), x + g.x_offset, d.depth - g.y_offset - g.metrics().baseline_offset,
                        g.advance, g.metrics().x_scale, g.metrics().y_scale,
                        std::uint64_t{g.text_pos} - line_start, std::uint64_t{g.text_len}, g.glyph_id,
                        g.style, block_marker(g.source, out.blocks), draws(g.ch), g.turned, false);
    x += g.advance;
  }
  out.glyphs.insert(out.glyphs.begin(), placed.begin(), placed.end());
}

}  // namespace

namespace {

// The drop cap's box from its left edge `x` and the baseline of the line it stands on.
compose::DropCap box_at(const DropCap& d, double x, double line_baseline, std::uint64_t end) {
  double ascent = 0, descent = 0;
  for (std::size_t i = 0; i < d.letters && i < d.glyphs.size(); ++i) {
    ascent = std::max(ascent, clamp_length(d.glyphs[i].metrics().ascent));
    descent = std::max(descent, clamp_length(d.glyphs[i].metrics().descent));
  }
  const double baseline = line_baseline + d.depth;
  return {Rect{x, baseline - ascent, x + d.width, baseline + descent}, end, baseline};
}

}  // namespace

compose::DropCap drop_cap_box(const Prepared& prep, const LineSpec& spec) {
  const DropCap& d = *prep.drop_cap;
  return box_at(d, drop_cap_x(prep, spec) + d.shift, spec.baseline, d.end);
}

compose::DropCap drop_cap_box_at(const DropCap& d, bool rtl, double start_indent, double x0, double x1,
                                 double baseline, std::uint64_t end) {
  return box_at(d, drop_cap_x(d, rtl, start_indent, x0, x1) + d.shift, baseline, end);
}

namespace {

// The lists ReusedLaidLine holds between lines, one set per thread; none while one is held.
struct SpareLaidLine {
  LaidLine laid;
  bool held = false;
};
thread_local SpareLaidLine spare_laid;

// Empties `laid` as a LaidLine starts, its lists' room kept.
static_assert(sizeof(LaidLine) == 3 * sizeof(std::vector<PlacedGlyph>) + 2 * sizeof(double),
              "a field of LaidLine that clear_laid does not reset");
void clear_laid(LaidLine& laid) noexcept {
  laid.glyphs.clear();
  laid.blocks.clear();
  laid.objects.clear();
  laid.end_x = 0;
  laid.word_space = 1;
}

}  // namespace

ReusedLaidLine::ReusedLaidLine() {
  if (!spare_laid.held) {
    laid_ = std::move(spare_laid.laid);
    clear_laid(laid_);
    spare_laid.held = true;
    owner_ = true;
  }
}

ReusedLaidLine::~ReusedLaidLine() {
  if (!owner_) return;
  constexpr std::size_t kKept = std::size_t{1} << 12;
  spare_laid.held = false;
  if (laid_.glyphs.capacity() > kKept || laid_.blocks.capacity() > kKept || laid_.objects.capacity() > kKept) return;
  spare_laid.laid = std::move(laid_);
}

LaidLine layout_line(const Prepared& prep, const attrs::ParaProps& para, const LineSpec& spec) {
  LaidLine out;
  layout_line_into(prep, para, spec, out);
  return out;
}

void layout_line_into(const Prepared& prep, const attrs::ParaProps& para, const LineSpec& spec, LaidLine& out) {
  clear_laid(out);
  const std::span<const shape::Glyph> all(prep.glyphs);
  const std::size_t first = std::min(spec.first, all.size());
  const std::size_t end = std::clamp(spec.end, first, all.size());
  const bool rtl = prep.bidi.rtl();

  // 1. Indents.
  double end_indent = prep.end_indent;
  double start_x = spec.x0 + prep.start_indent;
  if (spec.beside_drop_cap) {
    if (rtl)
      end_indent += spec.drop_cap_width;
    else
      start_x += spec.drop_cap_width;
  } else if (spec.first_line) {
    start_x += prep.first_indent;
  }
  const double end_x = spec.x1 - end_indent;
  const double room = end_x - start_x;

  // 2. The line's glyphs with their natural advances; tabs take theirs from the tab stops.
  thread_local LineScratch scratch;
  const LineGlyphs line(all.subspan(first, end - first), spec.hyphenated);
  const std::size_t n = line.size();
  std::vector<double>& adv = scratch.adv;
  std::vector<double>& scale = scratch.scale;
  adv.resize(n);
  scale.assign(n, 1.0);
  // What trails the line's content (spaces and break characters, which take no room at a line's end)
  // is left out of its natural width: found first from the end, a glyph or two, so that the pass
  // below that takes the advances adds up the natural width and lists the word spaces too.
  std::size_t content = n;
  while (content > 0 && (shape::is_space_like(line[content - 1]) || !draws(line[content - 1].ch))) --content;
  std::vector<std::size_t>& word_spaces = scratch.word_spaces;
  word_spaces.clear();
  // Tabs are rare: the pass that sets them runs only for a line that holds one, and the natural
  // width is then added up again from the advances they set.
  bool any_tab = false;
  double natural = 0;
  {
    // Through a pointer of its own: a word space listed might, as far as the compiler knows, move
    // the advances' storage, which was then loaded again at every glyph.
    double* const adv_at = adv.data();
    const std::span<const shape::Glyph> body = line.body();
    const std::size_t body_content = std::min(content, body.size());
    for (std::size_t i = 0; i < body_content; ++i) {
      const shape::Glyph& g = body[i];
      adv_at[i] = g.advance;
      any_tab |= g.ch == 0x09 || g.ch == 0xE006;
      natural += g.advance;
      if (shape::is_space_like(g) && !g.no_justify) word_spaces.push_back(i);
    }
    for (std::size_t i = body_content; i < n; ++i) {
      const shape::Glyph& g = line[i];
      adv_at[i] = g.advance;
      any_tab |= g.ch == 0x09 || g.ch == 0xE006;
      if (i < content) {
        natural += g.advance;
        if (shape::is_space_like(g) && !g.no_justify) word_spaces.push_back(i);
      }
    }
  }

  struct Leader {
    std::size_t tab = 0;
    std::string text;
  };
  std::vector<Leader> leaders;
  bool blocked_by_tab = false;
  bool right_indent_tab = false;
  const double right_indent_pos = end_x - spec.tab_origin;
  // The pen before glyph i, wanted only at tabs: the advances are added up to there when one is met,
  // in their order (as they would be glyph by glyph), rather than carried through every glyph.
  double pen = 0;
  std::size_t summed = 0;  // adv[0, summed) are in pen
  const auto pen_at = [&](std::size_t i) {
    for (; summed < i; ++summed) pen += adv[summed];
    return pen;
  };
  for (std::size_t i = 0; any_tab && i < n; ++i) {
    const shape::Glyph& g = line[i];
    if (g.ch == 0x09) {
      pen_at(i);
      const double pen_x = start_x - spec.tab_origin + pen;
      const std::span<const shape::Glyph> after = all.subspan(first + i + 1);
      const TabAdvance tab = tab_advance(para.tabs, after, prep.start_indent, pen_x);
      adv[i] = tab.advance;
      const attrs::TabStop* stop = tab.stop;
      blocked_by_tab = stop && stop->align != attrs::TabAlign::left;
      if (stop && !stop->leader.empty()) leaders.push_back({i, stop->leader});
    } else if (g.ch == 0xE006 && !right_indent_tab) {
      // The first right-indent tab fills what the line leaves; any later one finds nothing left (the
      // glyphs after it, itself of no width, are already counted) and keeps its own advance of 0.
      right_indent_tab = true;
      pen_at(i);
      double following = 0;
      for (std::size_t j = i + 1; j < n; ++j) following += adv[j];
      adv[i] = std::max(room - pen - following, 0.0);
      blocked_by_tab = true;
      // The leader of the first stop beyond the right indent, else of the last stop before it.
      const attrs::TabStop* chosen = nullptr;
      for (const attrs::TabStop& s : para.tabs)
        if (s.position > right_indent_pos && (!chosen || s.position < chosen->position)) chosen = &s;
      if (!chosen)
        for (const attrs::TabStop& s : para.tabs)
          if (s.position <= right_indent_pos && (!chosen || s.position > chosen->position)) chosen = &s;
      if (chosen && !chosen->leader.empty()) leaders.push_back({i, chosen->leader});
    }
  }

  // 3. Alignment and justification. The natural width leaves out what trails the line's content
  // (spaces and break characters, which take no room at a line's end) and what its last glyph may
  // hang past the end.
  if (any_tab) {
    // The widths added in order, as above, with the advances the tabs took.
    natural = 0;
    for (std::size_t i = 0; i < content; ++i) natural += adv[i];
  }
  if (content > 0) natural -= breaker::margin_hang(line[content - 1], para.optical_margin);
  double slack = room - natural;
  const char32_t ends_with = end > first ? all[end - 1].ch : 0;
  const attrs::Align align = effective_align(para.align, spec.left_page);
  const bool justified = justifies(align, spec.last_line, ends_with, blocked_by_tab);
  std::vector<double>& extra = scratch.extra;
  extra.assign(n, 0.0);
  std::vector<Kashida> chosen_kashidas;
  double lead = 0;  // slack put before the text

  // The word spaces are all among the paragraph's own glyphs (a hyphen is no space), so the glyphs
  // handed over to be spaced leave the hyphen out.
  const std::span<const shape::Glyph> spaced = line.body().first(std::min(content, line.body().size()));
  const auto squeeze = [&](double delta) {
    std::vector<double>& a = scratch.squeezed;
    a.assign(adv.begin(), adv.end());
    distribute(spaced, word_spaces, prep.params.spacing, delta, a, scale);
    for (std::size_t i = 0; i < n; ++i) extra[i] += a[i] - adv[i];
  };
  if (justified) {
    // Any method but "DefaultJustification" sets kashidas, the unset (empty) one included.
    if (slack > 0 && para.kashidas && para.arabic_justification != "DefaultJustification") {
      chosen_kashidas = kashidas(all, first, end, slack);
      for (const Kashida& k : chosen_kashidas)
        if (k.after < n) extra[k.after] += k.width;
    }
    if (!word_spaces.empty()) {
      squeeze(slack);
    } else if (content > 1 && !spec.last_line && !shape::ends_unjustified(ends_with)) {
      if (slack < 0) {
        squeeze(slack);
      } else {
        switch (para.single_word_justify) {
          case attrs::Align::center: lead = slack / 2; break;
          case attrs::Align::right: lead = slack; break;
          case attrs::Align::fullyJustified: {
            std::vector<std::size_t> takers;
            for (std::size_t i = 0; i + 1 < content; ++i)
              if (!(line[i].cluster_tail && line[i].break_after == shape::NO_BREAK)) takers.push_back(i);
            for (const std::size_t i : takers) extra[i] += slack / static_cast<double>(takers.size());
            break;
          }
          default: break;
        }
      }
    }
  } else if (is_justified(align) && slack < 0 && !word_spaces.empty() && !blocked_by_tab) {
    squeeze(slack);
  } else if (slack > 0) {
    if (align == attrs::Align::center || align == attrs::Align::centerJustified) lead = slack / 2;
    if (align == attrs::Align::right || align == attrs::Align::rightJustified) lead = slack;
  }

  // Placing: each glyph at the pen, scaled and spaced, raised by its run's baseline offset and moved by
  // its character alignment against the line's largest glyph (the line's metrics counted both).
  // The output is reserved at its size (a tatweel may follow each kashida); only tab leaders, rare,
  // grow it further.
  // The largest glyph is looked for only once a glyph not on the baseline asks for it: a line of
  // baseline-aligned text (nearly every line) needs no pass over its glyphs for it.
  const shape::Glyph* largest = nullptr;
  const auto line_largest = [&]() -> const shape::Glyph& {
    if (!largest) largest = &line[line.largest()];
    return *largest;
  };
  out.glyphs.reserve(n + chosen_kashidas.size());
  double x = start_x + lead;
  double ws_sum = 0;
  std::size_t ws_count = 0;
  // Glyph i placed at the pen. Its run's metrics are read once: the glyph written between the reads
  // might, as far as the compiler knows, lie over them, and each was loaded again.
  // The working arrays through pointers of their own: the glyph's face written to the output might,
  // as far as the compiler knows, lie over the vectors' own pointers, which were loaded again at
  // every glyph.
  const double* const adv_at = adv.data();
  const double* const scale_at = scale.data();
  const double* const extra_at = extra.data();
  // `tabs` says whether the line holds a tab at all: a line without one (nearly every line) is placed
  // by a loop that does not ask each glyph whether it is one.
  const auto place = [&](const shape::Glyph& g, std::size_t i, auto tabs) __attribute__((always_inline)) {
    const shape::RunMetrics& m = g.metrics();
    const double shift =
        m.character_alignment == attrs::CharacterAlignment::baseline ? 0.0 : alignment_shift(g, line_largest());
    const double sc = scale_at[i];
    const bool tab = decltype(tabs)::value && (g.ch == 0x09 || g.ch == 0xE006);
    const double advance = tab ? adv_at[i] + extra_at[i] : adv_at[i] * sc + extra_at[i];
    // Built in place from its values: a glyph made empty and then filled was first cleared, and that
    // store was where a fifth of this function's time went. In the order of PlacedGlyph's fields:
    // face, x, y, advance, sx, sy, offset, len, gid, style, block, visible, shaper_flag, rtl. Most
    // text draws without a call to ask.
    const double space_width = m.space_width;
    const bool justifiable = is_justifiable_space(g);
    out.glyphs.emplace_back(m.face, x + g.x_offset * sc, -g.y_offset - (m.baseline_offset + shift), advance,
                            m.x_scale * sc, m.y_scale, std::uint64_t{g.text_pos} - spec.line_start,
                            std::uint64_t{g.text_len}, g.glyph_id, g.style, block_marker(g.source, out.blocks),
                            (g.ch >= 0x20 && g.ch < 0xAD) || draws(g.ch), g.turned, false);
    if (justifiable && space_width > 0) {
      ws_sum += advance / space_width;
      ++ws_count;
    }
    x += advance;
  };
  // The paragraph's glyphs of the line, then its hyphen: each read without asking which it is.
  const std::span<const shape::Glyph> body = line.body();
  const auto place_line = [&](auto tabs) {
    for (std::size_t i = 0; i < body.size(); ++i) place(body[i], i, tabs);
    if (n > body.size()) place(line[body.size()], body.size(), tabs);
  };
  if (any_tab)
    place_line(std::true_type{});
  else
    place_line(std::false_type{});
  out.end_x = x;
  out.word_space = ws_count ? ws_sum / static_cast<double>(ws_count) : 1.0;

  // 4. Bidirectional order: units of glyphs standing for one character keep together, each placed at
  // its visual place from the line's start; the kashida gap moves to the start of its unit. A text a
  // marker shows is a unit per cluster, each at the marker's level, so that the spaces it ends the
  // line with take the paragraph's level as typed spaces do (rule L1).
  if (n > 0 && (rtl || prep.bidi.mixed())) {
    const std::size_t from = all[first].text_pos;
    const std::size_t to = end > first ? all[end - 1].text_pos + all[end - 1].text_len : from;
    const std::vector<std::uint8_t> levels = prep.bidi.line_levels(from, to);
    const std::size_t base16 = prep.bidi.index_of(from);
    std::vector<std::size_t>& unit_start = scratch.unit_start;
    std::vector<std::uint8_t>& unit_level = scratch.unit_level;
    unit_start.clear();
    unit_level.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && line[i].text_pos == line[i - 1].text_pos && line[i].text_len == line[i - 1].text_len &&
          (line[i].cluster_tail || line[i].text_len == 0))
        continue;
      unit_start.push_back(i);
      std::uint8_t level = prep.bidi.base_level();
      const std::size_t idx = prep.bidi.index_of(line[i].text_pos);
      if (bidi::removed_by_x9(line[i].ch) && !unit_level.empty())
        level = unit_level.back();
      else if (line[i].text_len > 0 && idx != bidi::Paragraph::npos && base16 != bidi::Paragraph::npos &&
               idx >= base16 && idx - base16 < levels.size())
        level = levels[idx - base16];
      unit_level.push_back(level);
    }
    for (std::size_t u = unit_start.size(); u-- > 0 && shape::is_space_like(line[unit_start[u]]);)
      unit_level[u] = prep.bidi.base_level();
    const bool any_odd = std::any_of(unit_level.begin(), unit_level.end(), [](std::uint8_t l) { return l & 1; });
    if (rtl || any_odd) {
      const std::size_t units = unit_start.size();
      std::vector<double>& width = scratch.unit_width;
      width.resize(units);
      for (std::size_t u = 0; u < units; ++u) {
        const std::size_t a = unit_start[u];
        const double next = u + 1 < units ? out.glyphs[unit_start[u + 1]].x - line[unit_start[u + 1]].x_offset *
                                                                                  scale[unit_start[u + 1]]
                                          : out.end_x;
        width[u] = next - (out.glyphs[a].x - line[a].x_offset * scale[a]);
      }
      const std::vector<std::size_t> order = bidi::visual_order(unit_level);
      double at = start_x + lead;
      for (const std::size_t u : order) {
        const std::size_t a = unit_start[u];
        const std::size_t b = u + 1 < units ? unit_start[u + 1] : n;
        const double shift = at - (out.glyphs[a].x - line[a].x_offset * scale[a]);
        for (std::size_t i = a; i < b; ++i) {
          out.glyphs[i].x += shift;
          out.glyphs[i].rtl = (unit_level[u] & 1) != 0;
        }
        at += width[u];
      }
    }
  }
  // The kashida gap sits at the start of the unit of the glyph that took it: that glyph and its
  // cluster are drawn the gap further along, the pen still moving by the full advance, and a stretched
  // tatweel fills the gap.
  for (const Kashida& k : chosen_kashidas) {
    if (k.after >= n) continue;
    const shape::Glyph& src = line[k.after];
    // The glyphs of one character stand side by side (text positions never decrease along the
    // paragraph), so its unit is found next to the glyph rather than among all the line's.
    std::size_t a = k.after, b = k.after + 1;
    while (a > 0 && line[a - 1].text_pos == src.text_pos) --a;
    while (b < n && line[b].text_pos == src.text_pos) ++b;
    for (std::size_t i = a; i < b; ++i) out.glyphs[i].x += k.width;
    PlacedGlyph& g = out.glyphs[k.after];
    g.advance -= k.width;
    if (!src.face()) continue;
    const std::uint32_t gid = src.face()->glyph_for(0x0640);
    const double tatweel = gid ? src.face()->advance(gid) * src.metrics().x_scale : 0;
    if (gid == 0 || !(tatweel > 0)) continue;
    const double gap_end = g.x - src.x_offset * scale[k.after];
    PlacedGlyph t;
    t.face = src.face();
    t.gid = gid;
    t.x = gap_end - k.width - 0.2;
    t.advance = 0;
    t.sx = src.metrics().x_scale * (k.width + 0.4) / tatweel;
    t.sy = src.metrics().y_scale;
    t.offset = src.text_pos + src.text_len - spec.line_start;
    t.style = src.style;
    t.rtl = g.rtl;
    t.filler = true;
    out.glyphs.push_back(std::move(t));
  }

  // Anchored objects: inline on the baseline until the frames are finished, which places them by
  // their anchored positions (an object that cannot be placed that way stays here). A paragraph
  // without any has no marker to look for.
  if (!prep.subst.objects.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (line[i].ch != story::OBJECT_MARK) continue;
      const auto found = prep.subst.objects.find(line[i].text_pos);
      if (found == prep.subst.objects.end()) continue;
      const shape::ObjectSpec* box = &found->second;
      PlacedObject o;
      o.width = box->width;
      o.height = box->height;
      o.index = box->index;
      o.line = spec.line_index;
      o.anchor_x = out.glyphs[i].x;
      o.line_ascent = spec.ascent > 0 ? spec.ascent : 0.75 * prep.size;
      o.x = o.anchor_x;
      o.y = spec.baseline - o.height;
      out.objects.push_back(o);
    }
  }
  // 5. Tab leaders: copies of the leader at whole multiples of its width from the tab origin, within
  // the tab's span.
  for (auto it = leaders.rbegin(); it != leaders.rend(); ++it) {
    const PlacedGlyph tab = out.glyphs[it->tab];
    double w = 0;
    const std::vector<PlacedGlyph> copy = leader_glyphs(line[it->tab], it->text, spec.line_start, w);
    if (!(w > 0.01) || !(w <= tab.advance)) continue;
    const double tab_start = tab.x - spec.tab_origin, tab_end = tab_start + tab.advance;
    std::vector<PlacedGlyph> fill;
    double k = std::ceil(tab_start / w - 1e-9);
    for (std::size_t c = 0; c < kMaxLeaderCopies && (k + 1) * w <= tab_end + 0.01; ++c, k += 1) {
      for (PlacedGlyph g : copy) {
        g.x += spec.tab_origin + k * w;
        fill.push_back(std::move(g));
      }
    }
    out.glyphs.insert(out.glyphs.begin() + static_cast<std::ptrdiff_t>(it->tab) + 1, fill.begin(), fill.end());
  }

  // Last, as the steps above find the line's glyphs by their index.
  if (spec.first_line && prep.drop_cap) place_drop_cap(*prep.drop_cap, drop_cap_x(prep, spec), spec.line_start, out);

  scratch.trim();
}

void add_paragraph_rules(const attrs::ParaProps& para, const PreparedValues& prep, const LineList& lines,
                         std::size_t first, std::size_t end, bool has_first, bool has_last, std::vector<Deco>& out) {
  end = std::min(end, lines.size());
  if (first >= end) return;
  const auto add = [&](const attrs::Rule& rule, const Line& l, double y0, double y1, const TextColor& text) {
    const double x0 = l.left, x1 = rule.column_width ? l.right : l.end_x;
    Deco d;
    const bool text_color = rule.color == "Text Color";
    d.color = text_color ? text.color : rule.color;
    d.tint = text_color ? text.tint : rule.tint;
    d.rect = {x0 + clamp_offset(rule.left_indent), y0, x1 - clamp_offset(rule.right_indent), y1};
    out.push_back(std::move(d));
  };
  if (para.rule_above.on && has_first) {
    const Line& l = lines[first];
    const double y = l.baseline - l.ascent - clamp_offset(para.rule_above.offset);
    add(para.rule_above, l, y - clamp_length(para.rule_above.weight), y, prep.first_color);
  }
  if (para.rule_below.on && has_last) {
    const Line& l = lines[end - 1];
    const double y = l.baseline + clamp_offset(para.rule_below.offset);
    add(para.rule_below, l, y, y + clamp_length(para.rule_below.weight), prep.last_color);
  }
}

}  // namespace qv::compose::detail
