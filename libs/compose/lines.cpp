// Line setting (see detail/lines.hpp).
//
// The file in order: line metrics, first baselines and grid snapping; footnotes and annotations of a
// line; paragraph placement records and closing a paragraph; replaying a moved paragraph's earlier
// lines (replay_moved, set_moved); and set_lines with its steps (break_rest, place_line).
#include "compose/detail/lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "base/utf8.hpp"
#include "compose/breaker.hpp"
#include "compose/caret.hpp"
#include "compose/detail/boxes.hpp"
#include "compose/detail/break_ahead.hpp"
#include "compose/detail/flow.hpp"
#include "compose/detail/layout.hpp"
#include "compose/detail/lengths.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/run.hpp"
#include "compose/detail/tabs.hpp"
#include "compose/ruby.hpp"
#include "compose/warichu.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/variable_marks.hpp"
#include "fonts/face.hpp"

namespace qv::compose::detail {

namespace {

constexpr std::size_t kMaxPositions = 2000;
constexpr int kGridRetries = 4000;
// The least text a part prepared again for another page holds (see set_lines).
constexpr std::uint64_t kPartBytes = 2048;

// The em of a glyph (its size after vertical scaling) and its em box's top and bottom, y down.
struct EmBox {
  double em = 0;
  double top = 0;
  double bottom = 0;
};
EmBox em_box_of(const shape::Glyph& g) {
  const double upem = g.face() ? g.face()->units_per_em() : 0;
  const double em = upem > 0 && g.metrics().y_scale > 0 ? g.metrics().y_scale * upem : g.metrics().size;
  const double t = -em * g.metrics().ascent / std::max(g.metrics().ascent + g.metrics().descent, 1e-9);
  return {em, t, em + t};
}

// Whether line_metrics reads the same values from both glyphs, bit for bit: the glyphs of one run do,
// and the second then changes none of the maxima the first set.
bool same_metrics(const shape::Glyph& a, const shape::Glyph& b) {
  const auto differ = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) ^ std::bit_cast<std::uint64_t>(y); };
  return (differ(a.metrics().size, b.metrics().size) | differ(a.metrics().leading, b.metrics().leading) |
          differ(a.metrics().ascent, b.metrics().ascent) | differ(a.metrics().descent, b.metrics().descent) |
          differ(a.metrics().cap_height, b.metrics().cap_height) |
          differ(a.metrics().x_height, b.metrics().x_height) |
          differ(a.metrics().em_box_ratio, b.metrics().em_box_ratio) |
          differ(a.metrics().baseline_offset, b.metrics().baseline_offset) |
          differ(a.metrics().y_scale, b.metrics().y_scale)) == 0 &&
         a.face() == b.face() && a.label == b.label &&
         a.metrics().character_alignment == b.metrics().character_alignment;
}

// About how many lines a frame of `columns` columns as deep as `measure` holds at the leading of a
// line measured `m`, for the room a list of lines is given at once: no more than `left` + 1 (the
// bytes of text left, a line holding at least a byte of it and the last one perhaps none; or the
// breaks left of a paragraph), and no more than a few pages' worth, past which the list grows as it
// would.
std::size_t lines_a_frame_holds(std::size_t columns, const Rect& measure, const LineMetrics& m,
                                std::uint64_t left) {
  constexpr double kLeast = 1.0;  // the least line step counted, in points
  constexpr std::size_t kMost = 256;
  const double step = std::max({m.leading, m.ascent + m.descent, kLeast});
  const double depth = measure.y1 - measure.y0;
  if (!(depth > 0) || !std::isfinite(depth)) return 0;
  const double per_column = std::min(std::floor(depth / step) + 1, static_cast<double>(kMost));
  const std::size_t holds =
      std::min(std::max<std::size_t>(columns, 1) * static_cast<std::size_t>(per_column), kMost);
  return static_cast<std::size_t>(std::min<std::uint64_t>(holds, left + 1));
}

// The first-baseline estimate for positions ahead of breaking, from the paragraph's size alone.
double estimated_offset(const FrameSpec& spec, const Prepared& prep) {
  const double size = prep.size;
  double offset = 0;
  switch (spec.options.first_baseline) {
    case FirstBaseline::ascent: offset = 0.75 * size; break;
    case FirstBaseline::capHeight: offset = 0.75 * 0.72 * size; break;
    case FirstBaseline::leading: offset = prep.leading; break;
    case FirstBaseline::xHeight: offset = 0.75 * 0.5 * size; break;
    case FirstBaseline::fixed: offset = 0; break;
    case FirstBaseline::emboxHeight: offset = (spec.vertical ? 0.75 : 0.88) * size; break;
  }
  return std::max(offset, clamp_length(spec.options.first_baseline_min));
}

struct Position {
  double y = 0;
  double x0 = 0;
  double x1 = 0;
};

// Where the lines of the rest of the paragraph will probably go, for breaking them against the room
// text wrap leaves.
std::vector<Position> positions_ahead(const Run& run, const FrameSpec& spec, const Rect& measure,
                                      const Prepared& prep, std::size_t from) {
  std::vector<Position> out;
  const double per_line = std::max(measure.x1 - measure.x0, 10.0) * 0.5;
  // The sum stops growing the count once it asks for every position there is: the rest of a long
  // paragraph is not walked for each column it reaches.
  double total = 0;
  for (std::size_t i = from; i < prep.glyphs.size() && !(std::ceil(total / per_line) + 2 >= kMaxPositions); ++i)
    total += std::max(prep.glyphs[i].advance, 0.0);
  const double estimate = std::ceil(total / per_line) + 2;
  const std::size_t count = std::isfinite(estimate) ? std::min<std::size_t>(static_cast<std::size_t>(estimate), kMaxPositions)
                                                    : kMaxPositions;
  const Cursor& cur = run.cursor;
  const double size = prep.size, leading = prep.leading;
  double y, clearance, grid;
  if (cur.band_top) {
    y = *cur.band_top + leading + cur.band_aux2;
    clearance = leading;
    grid = leading;
  } else {
    clearance = estimated_offset(spec, prep);
    y = measure.y0 + clearance;
    grid = 0;
  }
  double bottom = y;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (std::optional<Slot> slot = wrap_slot(spec.wraps, measure, y, 0.8 * size, 0.25 * size, clearance, grid, size)) {
      out.push_back({slot->y, slot->x0, slot->x1});
      y = slot->y;
    } else {
      y = std::max(y, bottom);
      out.push_back({y, measure.x0, measure.x1});
    }
    bottom = std::max(bottom, y);
    y += leading;
    clearance = grid = leading;
  }
  return out;
}

}  // namespace

attrs::StartParagraph break_move(char32_t c) {
  switch (c) {
    case story::COLUMN_BREAK: return attrs::StartParagraph::nextColumn;
    case story::FRAME_BREAK: return attrs::StartParagraph::nextFrame;
    case story::PAGE_BREAK: return attrs::StartParagraph::nextPage;
    case story::ODD_PAGE_BREAK: return attrs::StartParagraph::nextOddPage;
    case story::EVEN_PAGE_BREAK: return attrs::StartParagraph::nextEvenPage;
    default: return attrs::StartParagraph::anywhere;
  }
}

double alignment_shift(const shape::Glyph& g, const shape::Glyph& largest) {
  // The em boxes are measured only for the alignments that use them: this runs for every glyph of
  // every line, nearly all of them on the baseline.
  switch (g.metrics().character_alignment) {
    case attrs::CharacterAlignment::baseline: return 0;
    case attrs::CharacterAlignment::emTop: return em_box_of(g).top - em_box_of(largest).top;
    case attrs::CharacterAlignment::emCenter: {
      const EmBox e = em_box_of(g), l = em_box_of(largest);
      return ((e.top + e.bottom) - (l.top + l.bottom)) / 2;
    }
    case attrs::CharacterAlignment::emBottom: return em_box_of(g).bottom - em_box_of(largest).bottom;
    case attrs::CharacterAlignment::icfTop:
      return largest.metrics().ascent - g.metrics().ascent;
    case attrs::CharacterAlignment::icfBottom:
      return g.metrics().descent - largest.metrics().descent;
  }
  return 0;
}

std::size_t largest_glyph(std::span<const shape::Glyph> glyphs) {
  if (glyphs.empty()) return 0;
  // A run's glyphs share one metrics record: its size is read once per run, not through every glyph.
  std::size_t best = 0;
  double best_size = glyphs[0].metrics().size;
  const shape::RunMetrics* read = glyphs[0].run.get();
  double read_size = best_size;
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    if (glyphs[i].run.get() != read) {
      read = glyphs[i].run.get();
      read_size = glyphs[i].metrics().size;
    }
    if (!(read_size < best_size)) {
      best = i;
      best_size = read_size;
    }
  }
  return best;
}

LineMetrics line_metrics(std::span<const shape::Glyph> glyphs, const Prepared& prep) {
  LineMetrics m;
  if (glyphs.empty()) {
    m.ascent = m.face_ascent = prep.ascent;
    m.descent = prep.descent;
    m.leading = prep.leading;
    m.cap_height = prep.cap_height;
    m.x_height = prep.x_height;
    m.em_box = prep.em_box;
    m.size = prep.size;
    return m;
  }
  const shape::Glyph& largest = glyphs[largest_glyph(glyphs)];
  m.size = largest.metrics().size;
  // Runs of glyphs share a face and scale: its ascent is read once per run.
  const fonts::FontFace* face = nullptr;
  double face_y_scale = 0, face_ascent_pt = 0;
  const shape::Glyph* folded = nullptr;  // the last glyph whose values were folded in
  for (const shape::Glyph& g : glyphs) {
    // Glyphs of one record read the same values: only the label flag can tell them apart.
    if (folded && ((folded->run == g.run && folded->label == g.label) || same_metrics(*folded, g))) continue;
    folded = &g;
    const double shift = g.metrics().character_alignment == attrs::CharacterAlignment::baseline
                             ? 0.0
                             : alignment_shift(g, largest);
    const double rise = g.metrics().baseline_offset + shift;
    const double up = std::max(rise, 0.0);
    m.ascent = std::max(m.ascent, g.metrics().ascent + up);
    m.descent = std::max(m.descent, g.metrics().descent - std::min(rise, 0.0));
    m.leading = std::max(m.leading, g.metrics().leading);
    m.cap_height = std::max(m.cap_height, g.metrics().cap_height + up);
    m.x_height = std::max(m.x_height, g.metrics().x_height + up);
    if (g.label) continue;
    if (g.face() && (g.face().get() != face || !(g.metrics().y_scale == face_y_scale))) {
      face = g.face().get();
      face_y_scale = g.metrics().y_scale;
      face_ascent_pt = face->ascent() * g.metrics().y_scale;
    }
    const double face_ascent = g.face() ? face_ascent_pt : g.metrics().ascent;
    m.face_ascent = std::max(m.face_ascent, face_ascent + up);
    const double ratio = std::isfinite(g.metrics().em_box_ratio) ? g.metrics().em_box_ratio : 0.88;
    m.em_box = std::max(m.em_box, std::max(shift, 0.0) + g.metrics().size * ratio);
  }
  const EmBox l = em_box_of(largest);
  const double a = largest.metrics().ascent, d = largest.metrics().descent, sum = std::max(a + d, 1e-9);
  switch (largest.metrics().leading_model) {
    case attrs::LeadingModel::roman: m.adjust = 0; break;
    case attrs::LeadingModel::akiBelow: m.adjust = l.em * d / sum; break;
    case attrs::LeadingModel::akiAbove: m.adjust = -l.em * a / sum; break;
    case attrs::LeadingModel::center:
    case attrs::LeadingModel::centerDown: m.adjust = l.em / 2 - l.em * a / sum; break;
  }
  return m;
}

double first_baseline_offset(const FrameSpec& spec, const LineMetrics& m) {
  const bool v = spec.vertical;
  double offset = 0;
  switch (spec.options.first_baseline) {
    case FirstBaseline::ascent: offset = v ? m.ascent : m.face_ascent; break;
    case FirstBaseline::capHeight: offset = v ? 0.72 * m.ascent : m.cap_height; break;
    case FirstBaseline::leading: offset = m.leading; break;
    case FirstBaseline::xHeight: offset = v ? 0.5 * m.ascent : m.x_height; break;
    case FirstBaseline::fixed: offset = 0; break;
    case FirstBaseline::emboxHeight: offset = v ? m.ascent : m.em_box; break;
  }
  return std::max(offset, clamp_length(spec.options.first_baseline_min));
}

double snap_to_grid(double y, double origin, double increment) {
  if (!(increment > 0) || !std::isfinite(y)) return y;
  return origin + std::ceil((y - origin) / increment - 1e-6) * increment;
}

// The footnotes a candidate line brings to the column the cursor stands in (those of its references
// not assigned yet, composed for the column's width), and the room the column's footnotes then take
// at its foot: the notes assigned to it already, plus the new ones unless the column holds no text
// yet (the first line of an empty column goes there whatever its notes take), their spaces between
// and the space before them. The room is 0 without footnotes.
struct LineNotes {
  std::vector<std::pair<std::uint64_t, notes::NoteText>> fresh;
  double room = 0;
};
LineNotes line_notes(Run& run, std::span<const shape::Glyph> glyphs, const Rect& measure) {
  LineNotes out;
  notes::Notes& n = run.notes;
  const Cursor& cur = run.cursor;
  const FrameSpec& spec = run.specs[cur.frame];
  const std::vector<Rect>& columns = run.columns[cur.frame];
  const Rect col = cur.column < columns.size() ? columns[cur.column] : measure;
  const notes::ComposeContext with{run.options, run.database, run.hyph_exceptions, run.nesting};
  for (const std::uint64_t k : n.refs_in(glyphs))
    if (!n.assigned(k)) out.fresh.emplace_back(k, n.compose(run.document, k, spec, with, col.x1 - col.x0));
  notes::Notes::ColumnLoad load = n.load(cur.frame, cur.column);
  if (cur.band_top) {
    for (const auto& [k, text] : out.fresh) load.height += text.height;
    load.count += out.fresh.size();
  }
  out.room = notes::Notes::room(run.document, load);
  return out;
}

namespace {

// Whether frames a and b show a paragraph's page numbers and text variables alike.
bool same_page_values(const Run& run, std::size_t a, std::size_t b) {
  if (a == b) return true;
  if (!run.options.page_name && run.specs[a].page_name != run.specs[b].page_name) return false;
  const auto &x = run.variables_in(a), &y = run.variables_in(b);
  return x == y || (x && y && *x == *y);
}

bool holds_page_number(std::string_view text) {
  std::string mark;
  utf8::append(mark, shape::CURRENT_PAGE_MARK);
  return text.find(mark) != std::string_view::npos;
}

bool holds_variable(std::string_view text) {
  bool any = false;
  story::for_each_variable(text, [&](std::size_t, std::size_t) { any = true; });
  return any;
}

// Whether the text holds a page number or a text variable.
bool shows_page_values(std::string_view text) { return holds_page_number(text) || holds_variable(text); }

// Whether the text in `range`, prepared as `prep`, would show other page numbers or text variables
// in `frame`: lines that move on to another page are shaped again there.
bool page_values_moved(const Run& run, TextRange range, const Prepared& prep, std::size_t frame) {
  const std::string_view text = std::string_view(run.story.text).substr(range.start, range.end - range.start);
  if (!run.options.page_name && prep.subst.page_name != run.specs[frame].page_name && holds_page_number(text))
    return true;
  if (run.variable_values.empty()) return false;
  const auto& now = run.variables_in(frame);
  if (now == prep.subst.variables || (now && prep.subst.variables && *now == *prep.subst.variables)) return false;
  return holds_variable(text);
}

// Inline notes and ruby, once the line's glyphs stand in their places: the notes' rows widen the line
// by what they take beyond its share, and the readings and marks come after the line's own glyphs.
void annotate_line(const Run& run, bool vertical, LaidLine& laid) {
  const std::span<const shape::RunStyle> styles = run.style_table.styles();
  bool notes = false, readings = false;
  for (const PlacedGlyph& g : laid.glyphs) {
    if (g.style >= styles.size()) continue;
    notes = notes || styles[g.style].warichu;
    readings = readings || styles[g.style].ruby || styles[g.style].emphasis;
  }
  if (notes) laid.end_x += warichu::place(laid.glyphs, styles);
  if (readings) ruby::annotate(run.fonts, laid.glyphs, styles, vertical, run.document.settings.glyph_fallback);
}

// The index of the first glyph at or after text offset `pos`, list labels left out: a walk, which
// asks nothing of the glyphs' order. (Preparing a part, whose glyphs run in text order and which
// looks only past the label, halves instead.)
std::size_t glyph_at_text(const std::vector<shape::Glyph>& glyphs, std::uint64_t pos) {
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (!glyphs[i].label && glyphs[i].text_pos >= pos) return i;
  return glyphs.size();
}

// A line may start inside a unit: the text a marker shows, broken by the line before. Shaped again,
// the paragraph goes on with the glyph as far into the unit standing at `pos` as `into` (the glyphs
// of it the lines before took), never past the unit, rather than with the unit's start, which would
// set what the lines before show once more.
std::size_t glyph_at_text(const std::vector<shape::Glyph>& glyphs, std::uint64_t pos, std::size_t into) {
  std::size_t i = glyph_at_text(glyphs, pos);
  for (; into > 0 && i < glyphs.size() && glyphs[i].text_pos == pos && glyphs[i].text_len > 0; --into) ++i;
  return i;
}
// How far into its unit glyph i stands: how many glyphs before it stand for the same text.
template <class TextPos>
std::size_t into_unit(std::size_t i, const TextPos& text_pos) {
  std::size_t into = 0;
  if (i == 0) return 0;
  const std::uint64_t at = text_pos(i);
  while (into < i && text_pos(i - into - 1) == at) ++into;
  return into;
}

// Whether the line from glyph `first` goes on with the text of a page number or a text variable that
// the lines before broke, and then the offset past that marker and the text it shows as `prep` was
// prepared.
template <class TextPos>
std::optional<std::pair<std::uint64_t, std::string>> continued_value(const Run& run, const Prepared& prep,
                                                                     std::size_t first, const TextPos& text_pos) {
  if (into_unit(first, text_pos) == 0) return std::nullopt;
  std::size_t past = static_cast<std::size_t>(text_pos(first));
  const std::size_t at = past;
  if (at >= run.story.text.size()) return std::nullopt;
  const char32_t c = utf8::next_code_point(run.story.text, past);
  if (c != shape::CURRENT_PAGE_MARK && !(c >= story::FIRST_VARIABLE && c < story::FIRST_VARIABLE + 256)) return std::nullopt;
  const std::optional<std::string_view> shown = shape::substitution_for(c, at, prep.subst);
  return std::pair<std::uint64_t, std::string>(past, std::string(shown.value_or(std::string_view())));
}

// Where a paragraph's lines went, for para_info.
struct Placement {
  std::uint64_t start_frame = 0, start_column = 0;  // of its first line
  std::uint64_t end_frame = 0, end_column = 0;      // of its last
  std::uint64_t lines = 0, last_lines = 0;          // all of them, and those in its last column
  std::uint64_t segments = 0, first_segment = 0, last_segment = 0;
  bool at_top = false;  // its first line began a column
};
// The paragraph's record for the keep rules: where it went and its keep options.
ParaInfo para_info(const attrs::ParaProps& para, const Placement& at) {
  ParaInfo info;
  info.start_frame = at.start_frame;
  info.start_column = at.start_column;
  info.end_frame = at.end_frame;
  info.end_column = at.end_column;
  info.lines = at.lines;
  info.last_lines = at.last_lines;
  info.segments = at.segments;
  info.first_segment = at.first_segment;
  info.last_segment = at.last_segment;
  info.keep_first = para.keep_first;
  info.keep_last = para.keep_last;
  info.keep_with_next = para.keep_with_next;
  info.at_column_top = at.at_top;
  info.keep_together = para.keep_lines_together;
  info.keep_all = para.keep_all_lines;
  return info;
}

// The rules, shading and borders close_paragraph adds, for a paragraph whose lines in frame f (the
// cursor's) begin at line `from`, the first of them its first line when `first_here`; first_frame and
// first_line_index say where its first line went.
void close_in_frame(Run& run, std::size_t p, const attrs::ParaProps& para, const PreparedValues& prep, std::size_t f,
                    std::size_t from, bool first_here, std::uint64_t first_frame, std::size_t first_line_index) {
  FrameText& frame = run.frames[f];
  if (!first_here && first_frame < run.frames.size()) {
    FrameText& ff = run.frames[first_frame];
    paragraph_rules(para, prep, ff.lines, first_line_index, first_line_index + 1, true, false, ff.decos);
    run.anchor_decos(first_frame, first_line_index, first_line_index);
  }
  // Above on the first line, below on the last, each following its own line.
  const std::size_t last = frame.lines.empty() ? 0 : frame.lines.size() - 1;
  paragraph_rules(para, prep, frame.lines, from, frame.lines.size(), first_here, false, frame.decos);
  run.anchor_decos(f, from, from);
  // Without a rule below there is nothing more to anchor: every decoration of the frame is, above.
  if (para.rule_below.on) {
    paragraph_rules(para, prep, frame.lines, from, frame.lines.size(), false, true, frame.decos);
    run.anchor_decos(f, last, last);
  }
  para_box_decos(run.frames, run.shades, p, para, first_frame, first_line_index, f, run.anchors());
}

// After a paragraph's last line: the space after it, and its rules (above on its first line, in the
// frame where it was set, below on its last line in this frame), shading and borders, when it set
// any line.
void close_paragraph(Run& run, std::size_t p, const attrs::ParaProps& para, const PreparedValues& prep, bool set_any,
                     std::uint64_t first_frame, std::size_t first_line_index) {
  Cursor& cur = run.cursor;
  cur.band_aux2 += clamp_length(para.space_after);
  if (!set_any) return;
  const std::size_t f = std::min<std::size_t>(cur.frame, run.frames.size() - 1);
  const LineList& lines = run.frames[f].lines;
  const Line* line = lines.begin();
  std::size_t from = lines.size();
  while (from > 0 && line[from - 1].paragraph == p) --from;
  const bool first_here = from < lines.size() && line[from].first_in_para;
  close_in_frame(run, p, para, prep, f, from, first_here, first_frame, first_line_index);
}

// Whether the earlier lines of a paragraph prepared as `prep` stood beside the drop cap it has now, if
// any: the box it gives on their first line is the one that line had (a drop cap sized to another
// grid, where the paragraph was prepared then, is wider or narrower, and so were its lines).
bool beside_same_drop_cap(const PreparedValues& prep, const attrs::ParaProps& para, const EarlierLines& earlier) {
  if (earlier.lines.empty()) return false;
  const Line& o = *earlier.lines[0];
  if (!prep.drop_cap || !o.drop_cap) return !prep.drop_cap && !o.drop_cap;
  const compose::DropCap box = drop_cap_box_at(*prep.drop_cap, para.direction == attrs::TextDirection::rightToLeft,
                                               prep.start_indent, o.left, o.right, o.baseline, o.drop_cap->end);
  return box == *o.drop_cap;
}

// The most lines a paragraph may have to be replayed (its baselines are worked out on the stack).
constexpr std::size_t kReplayLines = 64;

// A paragraph the edit only moved, set again whole from the column the cursor stands in: each of its
// lines is the earlier composition's line of the same number, at the baseline the cursor gives it.
// It takes the path set_lines' line loop takes for such a paragraph, line for line, and does so only
// where that loop would do nothing else: every line is one of the whole paragraph's breaks, already
// measured, at the width the earlier lines were set at, fits its column, is taken from the earlier
// composition, and no line but the last ends in a break character; the frames have no text wrap, the
// run places no footnotes and has no limits, split region, search or forced break to heed, and the
// paragraph neither spans nor splits the columns nor has lines laid out before. The lines may go on
// once to the next column (or the next frame's first) where a line does not fit, when the keep rules
// would let them (keep_rules_let_go) and that column has the width of this one. Anything else (a line
// that does not fit there either, above all, or the keep rules acting) is left to the loop: false, and
// the run is as it was. `styles_agree`: the caller knows the run's styles to be the earlier
// composition's (styles_as_earlier), which is then not asked again. `shown`: the preparation shows
// page numbers or text variables, as on the page the cursor stands on: its lines are replayed only
// in frames showing the same, where the loop would not prepare it again. A drop cap goes with the
// first line, its box at that line's baseline; `drop_cap_from` is the offset its end counts from
// (the paragraph's start in an entry of the cache of prepared paragraphs, else 0).
bool replay_moved(Run& run, std::size_t p, TextRange range, const attrs::ParaProps& para, const PreparedValues& prep,
                  bool laid_before, bool refs_numbered, const EarlierLines& earlier, std::size_t glyph_count,
                  bool shown, std::uint64_t drop_cap_from, bool styles_agree = false) {
  Cursor& cur = run.cursor;
  if (cur.past(run.specs.size()) || run.columns[cur.frame].empty() || run.search || cur.split || prep.span ||
      prep.split || laid_before || run.notes.places() || run.forced_break(p) ||
      (cur.span_limits && !cur.span_limits->empty()) || prep.breaker == BreakerKind::first_fit || glyph_count == 0)
    return false;
  const FrameSpec& spec = run.specs[cur.frame];
  const Rect measure = paragraph_measure(run, prep);
  const double width = measure.x1 - measure.x0;
  const std::vector<breaker::Break>& breaks = prep.whole_breaks;
  const std::size_t n = earlier.lines.size();
  if (!spec.wraps.empty() || !prep.whole_width || !(*prep.whole_width == width) || !(earlier.width == width) ||
      n == 0 || n > kReplayLines || breaks.size() < n || prep.whole_lines.size() < n)
    return false;
  if (!styles_agree && !styles_as_earlier(*run.resumed, run)) return false;
  if (!beside_same_drop_cap(prep, para, earlier)) return false;

  // Where the lines go: the cursor's column, and from line `moved_at` on (n: none) the next one.
  struct Place {
    std::uint64_t frame = 0, column = 0;
    const FrameSpec* spec = nullptr;
    Rect measure;
    // The bottom no line may pass: without limits, a split region or footnotes, the column's own.
    double bottom = 0;
  };
  // Where the text after the drop cap's letters begins, which its paragraph's first line reaches.
  const std::uint64_t drop_end = prep.drop_cap ? drop_cap_from + prep.drop_cap->end : 0;
  Place at{cur.frame, cur.column, &spec, measure, usable_bottom(run, prep.span, measure.y1)};
  Place next;
  std::size_t moved_at = n;
  constexpr double footnotes = 0;
  const auto on_grid = [&](const FrameSpec& in, std::size_t i) {
    return in.baseline_grid && in.baseline_grid->increment > 0 &&
           (para.grid_align == attrs::GridAlign::allLines || (para.grid_align == attrs::GridAlign::firstLineOnly && i == 0));
  };
  const auto placed_at = [&](const FrameSpec& in, std::size_t i, double baseline) {
    return on_grid(in, i) ? snap_to_grid(baseline, in.baseline_grid->origin, in.baseline_grid->increment) : baseline;
  };

  // The lines as the loop would break, measure, place and take them, without touching the run.
  std::array<double, kReplayLines> baselines;
  std::optional<double> band_top = cur.band_top;
  double band_aux = cur.band_aux, band_aux2 = cur.band_aux2;
  std::size_t first = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (first >= glyph_count) return false;
    const std::size_t end = std::clamp<std::size_t>(breaks[i].end, first + 1, glyph_count);
    const bool last_line = end >= glyph_count;
    if (last_line != (i + 1 == n)) return false;
    const Prepared::WholeLine& w = prep.whole_lines[i];
    const LineMetrics& m = w.metrics;
    double baseline = placed_at(*at.spec, i,
                                band_top ? *band_top + m.leading + band_aux2 + (band_aux - m.adjust)
                                         : at.measure.y0 + first_baseline_offset(*at.spec, m));
    if (!(at.bottom - footnotes + 0.01 >= baseline + m.descent)) {
      // The loop's move to the next column, as the cursor makes it (Cursor::next_column), when
      // nothing else would happen there: the paragraph starts that column or frame.
      const Unfit unfit{.placed = i, .before = 0, .here = i};
      if (moved_at != n || refs_numbered || !keep_rules_let_go(run, p, para, unfit)) return false;
      next.frame = at.frame;
      next.column = at.column + 1;
      if (next.column >= run.columns[at.frame].size()) {
        next.frame = at.frame + 1;
        next.column = 0;
      } else if (cur.span_carry) {
        return false;  // the column would start below the span, as the loop works out
      }
      if (next.frame >= run.specs.size() || run.columns[next.frame].empty()) return false;
      next.spec = &run.specs[next.frame];
      const std::vector<Rect>& cols = run.columns[next.frame];
      next.measure = cols[std::min<std::size_t>(next.column, cols.size() - 1)];
      next.bottom = next.measure.y1;
      if (!next.spec->wraps.empty() || !(next.measure.x1 - next.measure.x0 == width)) return false;
      at = next;
      moved_at = i;
      baseline = placed_at(*at.spec, i, at.measure.y0 + first_baseline_offset(*at.spec, m));
      if (!(at.bottom - footnotes + 0.01 >= baseline + m.descent)) return false;
    }
    const std::uint64_t text_start = range.start + w.start;
    const std::uint64_t line_end = std::max<std::uint64_t>(text_start, range.start + w.end);
    if (shown && !same_page_values(run, cur.frame, at.frame)) return false;
    const Line& o = *earlier.lines[i];
    const FrameSpec& in = run.specs[earlier.frames[i]];
    // The earlier line shows its own page's numbers and variables.
    if (!same_page_values(run, earlier.frames[i], at.frame) &&
        shows_page_values(std::string_view(run.story.text).substr(text_start, line_end - text_start)))
      return false;
    // The first line holding the drop cap starts with its letters, as the loop asks of the earlier
    // line it takes, and had its box.
    const bool holds_drop_cap = prep.drop_cap && i == 0;
    const std::uint64_t start_as_taken = holds_drop_cap ? range.start : text_start;
    const std::uint64_t end_as_taken = std::max<std::uint64_t>(start_as_taken, range.start + w.end);
    if (o.drop_cap.has_value() != holds_drop_cap) return false;
    if (!(o.left == at.measure.x0 && o.right == at.measure.x1 && o.first_in_para == (i == 0) &&
          o.last_in_para == last_line && o.hyphenated == breaks[i].hyphenated && in.left_page == at.spec->left_page &&
          in.vertical == at.spec->vertical && o.start + earlier.bytes == start_as_taken &&
          o.end + earlier.bytes == end_as_taken))
      return false;
    if (!last_line && break_move(w.last) != attrs::StartParagraph::anywhere) return false;
    baselines[i] = baseline;
    band_top = baseline;
    band_aux = m.adjust;
    band_aux2 = 0;
    first = end;
  }

  // Every line fits and is taken: set them as the loop does.
  const auto lines_of = [&](std::uint64_t f) -> std::vector<Line>& {
    FrameText& frame = run.frames[f];
    if (frame.lines.empty()) frame.lines.reserve(earlier_frame_lines(*run.resumed, f));
    return frame.lines.edit();
  };
  if (moved_at == 0) advance(run, false);
  std::vector<Line>* frame_lines = &lines_of(cur.frame);
  const std::uint64_t start_frame = cur.frame, start_column = cur.column;
  const bool at_top = !cur.band_top.has_value();
  const std::size_t first_line_index = frame_lines->size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i == moved_at && i > 0) {
      advance(run, false);
      frame_lines = &lines_of(cur.frame);
    }
    const Prepared::WholeLine& w = prep.whole_lines[i];
    const LineMetrics& m = w.metrics;
    const Line& was = *earlier.lines[i];
    ++run.lines_taken;
    Line& line = frame_lines->emplace_back(was);
    line.keep_violation = false;
    line.baseline = baselines[i];
    line.left = i < moved_at ? measure.x0 : next.measure.x0;
    line.right = i < moved_at ? measure.x1 : next.measure.x1;
    line.ascent = m.ascent;
    line.descent = m.descent;
    line.leading = m.leading;
    line.start = range.start + w.start;
    line.end = std::max<std::uint64_t>(line.start, range.start + w.end);
    if (prep.drop_cap && i == 0) {
      line.start = range.start;
      line.end = std::max<std::uint64_t>(line.end, drop_end);
      line.drop_cap = drop_cap_box_at(*prep.drop_cap, para.direction == attrs::TextDirection::rightToLeft,
                                      prep.start_indent, line.left, line.right, baselines[0], drop_end);
    }
    line.paragraph = p;
    line.end_x = was.end_x;
    line.word_space = was.word_space;
    line.column = static_cast<std::uint32_t>(cur.column);
    line.hyphenated = breaks[i].hyphenated;
    line.first_in_para = i == 0;
    line.last_in_para = i + 1 == n;
    line.spacing_class = spacing_class(was.word_space, para.word_space_min, para.word_space_max);
    note_line(run, line);
    cur.band_top = baselines[i];
    cur.band_height = m.descent;
    cur.band_aux = m.adjust;
    cur.band_aux2 = 0;
  }
  if (moved_at == n) {
    // close_paragraph, for lines all in this frame from first_line_index on, the first of them its
    // first: nothing to look for.
    cur.band_aux2 += clamp_length(para.space_after);
    close_in_frame(run, p, para, prep, cur.frame, first_line_index, true, start_frame, first_line_index);
  } else {
    close_paragraph(run, p, para, prep, true, start_frame, first_line_index);
    ++run.replayed_on;
  }
  // Its segments: the lines in its first column and those in the next.
  const std::uint64_t here = moved_at == n ? n : n - moved_at;
  const std::uint64_t segments = moved_at == n || moved_at == 0 ? 1 : 2;
  const std::uint64_t first_segment = segments == 1 ? here : moved_at;
  run.paragraph_went(
      para_info(para, {start_frame, start_column, cur.frame, cur.column, n, here, segments, first_segment, here, at_top}));
  ++run.replayed;
  return true;
}

}  // namespace

bool set_moved(Run& run, std::size_t p, TextRange range, const styles::ResolvedPara& resolved) {
  const Cursor& cur = run.cursor;
  if (!run.resumed || !run.own_prepared || run.search || run.notes.active() || cur.split || run.specs.empty() ||
      cur.past(run.specs.size()))
    return false;
  const std::size_t frame = static_cast<std::size_t>(cur.frame);
  // The entry preparing would take the paragraph from, left packed: a resumed run's for one the edit
  // left alone, standing for the paragraph's key here (its drop cap sized as here), whose lines were
  // measured.
  const std::shared_ptr<const CachedParagraph>& entry = prepared_entry(*run.resumed, p);
  if (!entry || !stands_for_key(run, p, resolved, frame, *entry)) return false;
  // Its values as preparing copies them from the entry. One that spans or splits the columns goes the
  // general way (which gives the story up), and so does one with lines laid out before, which the
  // short pass refuses anyway.
  const PreparedValues& prep = entry->prepared;
  const std::size_t glyph_count = entry->glyphs.glyphs.size();
  if (prep.whole_lines.empty() || prep.span || prep.split || glyph_count == 0) return false;
  // Preparing would intern the entry's run styles here; a run that holds all the earlier
  // composition's holds them already, each where the earlier lines' glyphs name it.
  bool holds = run.style_table.size() == run.held_earlier_styles;
  if (!holds && holds_earlier_styles(*run.resumed, run)) {
    holds = true;
    run.held_earlier_styles = run.style_table.size();
  }
  if (!holds)
    for (const RunStyle& s : entry->styles) run.style_table.intern(s);
  const EarlierLines* earlier = earlier_lines(*run.resumed, run, p, frame);
  const bool shown = entry->page_name || entry->variables;
  // An entry keeps neither lines laid out nor whether its footnote references were numbered.
  if (!earlier ||
      !replay_moved(run, p, range, resolved.para, prep, false, false, *earlier, glyph_count, shown, range.start, holds))
    return false;
  // What preparing and the loop do beside for a paragraph taken so: no list item, neither spanning
  // nor splitting (note_prepared and end_flow have nothing to do: no split region is open), its
  // glyphs left packed, and the entry kept as its preparation.
  ++run.unprepared;
  ++run.prepared_taken;
  run.list_counter = 0;
  ++run.left_packed;
  run.last_finished().prepared = entry;
  return true;
}

namespace {

// The breaks of the rest of a paragraph while its lines are set, kept from line to line.
struct LineBreaking {
  std::vector<breaker::Break> breaks;
  // First fit hands out the lines of the rest one by one as they are set: the rest of a long
  // paragraph is broken again at every column with text wrap, and only the lines the column takes
  // are found each time.
  std::optional<breaker::FirstFit> first_fit;
  std::vector<Position> positions;
  std::size_t next_break = 0;   // index into breaks of the line being set
  std::size_t broken_from = 0;  // the glyph the current breaks were computed from
  bool rebreak = true;          // the rest must be broken (again) before the next line
  double broken_width = -1;     // the measure width the breaks were computed for
  bool whole_breaks = false;    // the breaks are prep.whole_breaks, from the first glyph on
  // The lines of the whole breaks as a helper laid them out ahead of the turn, while they are the breaks.
  std::vector<LaidAhead> laid_ahead;
  // What the line widths and tab advances of the rest read (see break_rest), kept here for as long
  // as the functions handed to the breakers may be called: they refer to it by one pointer, which a
  // std::function holds within itself, where taking these by value cost two allocations a paragraph
  // (and two more for each copy first fit keeps).
  struct Widths {
    const Prepared* prep = nullptr;
    const attrs::ParaProps* para = nullptr;
    Rect measure;
    double indents = 0;
    std::size_t rest_start = 0;
    std::uint64_t placed = 0;  // the paragraph's lines placed before the rest
    bool from_start = false;

    // The room taken from line i of the rest by a drop cap beside it or the first-line indent.
    double first_w(std::size_t i) const {
      if (prep->drop_cap) return placed + i < prep->drop_cap->lines ? prep->drop_cap->width : 0.0;
      return from_start && i == 0 ? prep->first_indent : 0.0;
    }
  } widths;
  // What first_fit was made with, to make it again over the same glyphs.
  breaker::LineWidth first_fit_width;
  breaker::TabAdvance first_fit_tab;
  // While the glyphs are prepared only up to a point short of the paragraph's end (see set_lines),
  // what prepares more of them (all the rest with true), telling whether they still stop short.
  std::function<bool(bool)> prepare_more;
};

// The next line first fit hands out. A line that reaches the end of glyphs prepared only in part may
// have been broken differently with the glyphs that follow: those are prepared, and first fit is made
// again over the glyphs and brought to the line, handing out the lines before as it did (they end
// before the glyphs changed, which are all it read for them).
std::optional<breaker::Break> next_first_fit(LineBreaking& br, const Prepared& prep) {
  for (;;) {
    std::optional<breaker::Break> b = br.first_fit->next();
    if (!br.prepare_more || (b && br.broken_from + b->end < prep.glyphs.size())) return b;
    if (!br.prepare_more(false)) br.prepare_more = nullptr;
    const std::span<const shape::Glyph> rest(prep.glyphs.data() + br.broken_from, prep.glyphs.size() - br.broken_from);
    br.first_fit.emplace(rest, br.first_fit_width, br.first_fit_tab, prep.params);
    for (std::size_t i = 0; i < br.breaks.size(); ++i) br.first_fit->next();
  }
}

// Kept total-fit breaks (Run::kept_total_fit): of rests of at most so many glyphs, at most so many
// glyphs in all (some 7 MB; a shared list an entry holds counted whole, once), and at most so many of
// them, so that looking through them stays cheap.
constexpr std::size_t kKeptTotalFitGlyphs = 4096;
constexpr std::size_t kKeptTotalFitGlyphsInAll = 16 * kKeptTotalFitGlyphs;
constexpr std::size_t kKeptTotalFits = 256;

// The room of the glyph lists of the kept total-fit breaks let go of, empty, for the next copies
// (the thread's next run's too): lists of up to twice kKeptTotalFitGlyphs glyphs, of at most twice
// kKeptTotalFitGlyphsInAll glyphs in all (some 15 MB at the very most).
struct GlyphRoom {
  std::vector<std::vector<shape::Glyph>> lists;
  std::size_t glyphs = 0;  // the lists' capacities summed
};

GlyphRoom& kept_glyph_room() {
  thread_local GlyphRoom room;
  return room;
}

// Gives the room of `glyphs` back to `room` while it holds less than it may; else it is let go.
void give_back(GlyphRoom& room, std::vector<shape::Glyph>&& glyphs) {
  const std::size_t capacity = glyphs.capacity();
  if (capacity == 0 || capacity > 2 * kKeptTotalFitGlyphs || room.lists.size() >= kKeptTotalFits ||
      room.glyphs + capacity > 2 * kKeptTotalFitGlyphsInAll)
    return;
  room.lists.push_back(std::move(glyphs));
  room.lists.back().clear();
  room.glyphs += capacity;
}

// A list from `room`, empty, or a new one.
std::vector<shape::Glyph> take_room(GlyphRoom& room) {
  if (room.lists.empty()) return {};
  std::vector<shape::Glyph> glyphs = std::move(room.lists.back());
  room.lists.pop_back();
  room.glyphs -= glyphs.capacity();
  return glyphs;
}

std::uint64_t input_bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every field of a glyph is compared by same_input: one added to shape::Glyph must be compared there
// too, and this size with it.
static_assert(sizeof(shape::Glyph) == 112, "a glyph field that kept total-fit breaks do not compare");

// Whether two glyphs hold the same values bit for bit, their run metrics too.
bool same_input(const shape::Glyph& a, const shape::Glyph& b) {
  const auto differ = [](double x, double y) { return input_bits(x) ^ input_bits(y); };
  const std::uint64_t doubles = differ(a.advance, b.advance) | differ(a.x_offset, b.x_offset) |
                                differ(a.y_offset, b.y_offset) | differ(a.hang, b.hang) |
                                differ(a.source.x_offset, b.source.x_offset) |
                                differ(a.source.width, b.source.width) | differ(a.source.size, b.source.size);
  const std::uint64_t small =
      (a.text_pos ^ b.text_pos) | (a.text_len ^ b.text_len) | (std::uint64_t{a.ch} ^ std::uint64_t{b.ch}) |
      (a.glyph_id ^ b.glyph_id) | (a.style ^ b.style) | (unsigned{a.break_after} ^ unsigned{b.break_after}) |
      (unsigned{a.as_space} ^ unsigned{b.as_space}) | (unsigned{a.no_justify} ^ unsigned{b.no_justify}) |
      (unsigned{a.cluster_tail} ^ unsigned{b.cluster_tail}) | (unsigned{a.kashida} ^ unsigned{b.kashida}) |
      (unsigned{a.label} ^ unsigned{b.label}) | (unsigned{a.turned} ^ unsigned{b.turned}) |
      (unsigned{a.rtl} ^ unsigned{b.rtl}) | (unsigned{a.source.upright} ^ unsigned{b.source.upright});
  return doubles == 0 && small == 0 && (a.run == b.run || shape::same_bits(a.metrics(), b.metrics()));
}

// Whether two breakers' parameters, without functions, are the same bit for bit.
bool same_input(const breaker::Params& a, const breaker::Params& b) {
  const breaker::Spacing &x = a.spacing, &y = b.spacing;
  const auto same = [](double u, double v) { return input_bits(u) == input_bits(v); };
  return same(x.word_min, y.word_min) && same(x.word_desired, y.word_desired) && same(x.word_max, y.word_max) &&
         same(x.letter_min, y.letter_min) && same(x.letter_desired, y.letter_desired) &&
         same(x.letter_max, y.letter_max) && same(x.glyph_min, y.glyph_min) &&
         same(x.glyph_desired, y.glyph_desired) && same(x.glyph_max, y.glyph_max) && a.hyph_limit == b.hyph_limit &&
         same(a.hyphen_penalty, b.hyphen_penalty) && same(a.penalty_length, b.penalty_length) &&
         same(a.hyph_zone, b.hyph_zone) && a.justified == b.justified && a.optical_margin == b.optical_margin &&
         a.korean_char_breaks == b.korean_char_breaks && a.same_width_from == b.same_width_from;
}

// Total fit over `rest` with the lines' widths `width` and tab advances `tab`, `lines` of them told
// apart (every later one as wide as the last), under `params`: for a rest without tabs, taken from the
// breaks kept for the same input where there are, else made and kept. Breaking such a rest reads
// nothing else, so both give the same breaks bit for bit. `shared` is the list of glyphs the rest lies
// in where the paragraph shares it with the run's kept preparations, else null.
std::vector<breaker::Break> kept_total_fit(Run& run, std::span<const shape::Glyph> rest,
                                           const std::shared_ptr<const std::vector<shape::Glyph>>& shared,
                                           const breaker::LineWidth& width, const breaker::TabAdvance& tab,
                                           std::size_t lines, const breaker::Params& params) {
  const bool keeps = rest.size() <= kKeptTotalFitGlyphs && !params.hyphen_width && !params.hyphen_allowed &&
                     std::none_of(rest.begin(), rest.end(), [](const shape::Glyph& g) { return g.ch == 0x09; });
  if (!keeps) return breaker::knuth_plass(rest, width, tab, params);
  std::vector<double> widths(lines);
  for (std::size_t i = 0; i < lines; ++i) widths[i] = width(i);
  const auto same_widths = [&widths](const std::vector<double>& kept) {
    return kept.size() == widths.size() &&
           std::equal(kept.begin(), kept.end(), widths.begin(), [](double a, double b) { return input_bits(a) == input_bits(b); });
  };
  // Where the rest lies in a shared list, one kept from the same place of the same list has the same
  // glyphs without comparing them: the entry holds the list, so no other stands at its address, and
  // nothing changes a shared list. (Compared glyph by glyph, a hit read both rests whole.)
  const bool in_shared = shared && rest.data() >= shared->data() && rest.data() + rest.size() <= shared->data() + shared->size();
  const std::size_t shared_from = in_shared ? static_cast<std::size_t>(rest.data() - shared->data()) : 0;
  for (const Run::KeptTotalFit& k : run.kept_total_fit.list) {
    if (k.count != rest.size() || !same_widths(k.widths) || !same_input(k.params, params)) continue;
    const std::span<const shape::Glyph> kept = k.rest();
    if ((in_shared && k.shared == shared && k.shared_from == shared_from) ||
        std::equal(kept.begin(), kept.end(), rest.begin(),
                   [](const shape::Glyph& a, const shape::Glyph& b) { return same_input(a, b); })) {
      ++run.total_fits_kept;
      return k.breaks;
    }
  }
  std::vector<breaker::Break> breaks = breaker::knuth_plass(rest, width, tab, params);
  // Room is made by letting go of the oldest breaks kept in earlier searches, never of this search's:
  // each try sets the region again and breaks the same rests in the same order, often more of them
  // than may be kept (the rest of a paragraph beside text wrap is broken again in every column), and
  // entries replaced in turn over a longer cycle would all be gone before they were asked for again.
  // Kept until there is no more room, those first broken are found again on every try.
  std::vector<Run::KeptTotalFit>& list = run.kept_total_fit.list;
  const std::uint64_t search = run.search ? run.search->serial : 0;
  // What each entry holds: its copy, or a shared list, counted whole, once, with the newest entry
  // holding it (the oldest are let go first, so the list goes with the last of them). The new one is
  // the newest.
  std::vector<std::size_t> holds(list.size());
  std::vector<const std::vector<shape::Glyph>*> lists;
  if (in_shared) lists.push_back(shared.get());
  std::size_t held = in_shared ? shared->size() : rest.size();
  for (std::size_t i = list.size(); i-- > 0;) {
    const Run::KeptTotalFit& k = list[i];
    if (!k.shared) {
      holds[i] = k.count;
    } else if (std::find(lists.begin(), lists.end(), k.shared.get()) == lists.end()) {
      lists.push_back(k.shared.get());
      holds[i] = k.shared->size();
    }
    held += holds[i];
  }
  std::size_t drop = 0;
  const auto full = [&] { return held > kKeptTotalFitGlyphsInAll || list.size() - drop >= kKeptTotalFits; };
  while (full() && drop < list.size() && list[drop].search != search) held -= holds[drop++];
  if (full()) return breaks;
  GlyphRoom& room = kept_glyph_room();
  for (std::size_t i = 0; i < drop; ++i) {
    list[i].widths.clear();  // matches no rest from here on
    list[i].shared.reset();
    give_back(room, std::move(list[i].glyphs));
  }
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(drop));
  Run::KeptTotalFit& kept = list.emplace_back();
  // Its widths go last: an entry left without them, should a copy below fail, matches no rest.
  kept.search = search;
  if (in_shared) {
    kept.shared = shared;
    kept.shared_from = shared_from;
  } else {
    kept.glyphs = take_room(room);
    kept.glyphs.assign(rest.begin(), rest.end());
  }
  kept.count = rest.size();
  kept.params = params;
  kept.breaks = breaks;
  kept.widths = std::move(widths);
  return breaks;
}

// Whether two lists hold the same glyphs, their own values byte for byte and the same run metrics
// (padding that differs only makes them count as others).
bool same_glyphs(const std::vector<shape::Glyph>& a, const std::vector<shape::Glyph>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].run != b[i].run ||
        std::memcmp(static_cast<const shape::GlyphValues*>(&a[i]), static_cast<const shape::GlyphValues*>(&b[i]),
                    sizeof(shape::GlyphValues)) != 0)
      return false;
  return true;
}

// The widths of the lines of the rest and the advances of its tabs, as br.widths and br.positions
// say, for the breakers.
breaker::LineWidth rest_width(const LineBreaking& br) {
  return [&br](std::size_t i) {
    const LineBreaking::Widths& wd = br.widths;
    const std::vector<Position>& positions = br.positions;
    const double w = i < positions.size() ? positions[i].x1 - positions[i].x0 : wd.measure.x1 - wd.measure.x0;
    return std::max(w - wd.indents - wd.first_w(i), 1.0);
  };
}
breaker::TabAdvance rest_tab(const LineBreaking& br) {
  return [&br](std::size_t i, std::size_t glyph, double pen) {
    const LineBreaking::Widths& wd = br.widths;
    const std::vector<Position>& positions = br.positions;
    const std::vector<shape::Glyph>& all = wd.prep->glyphs;
    const double x0 = i < positions.size() ? positions[i].x0 - wd.measure.x0 : 0;
    const std::span<const shape::Glyph> after(all.data() + wd.rest_start + glyph + 1,
                                              all.size() - (wd.rest_start + glyph + 1));
    return tab_advance(wd.para->tabs, after, wd.prep->start_indent,
                       x0 + wd.prep->start_indent + wd.first_w(i) + pen)
        .advance;
  };
}

// Breaks the rest of paragraph `p` from glyph `first`, against the room text wrap leaves in `spec`'s
// frame: the whole paragraph's breaks where they are known for this width (from the cache or a
// helper), else the paragraph's breaker run on the rest. `unpack` unpacks the glyphs where they are
// needed.
template <class Unpack>
void break_rest(Run& run, std::size_t p, Prepared& prep, const attrs::ParaProps& para, const FrameSpec& spec,
                const Rect& measure, std::size_t first, std::uint64_t lines_placed, LineBreaking& br,
                const Unpack& unpack) {
  const PreparedGlyphs& glyphs = prep.glyphs;
  const bool from_start = first == 0;
  // Only the whole paragraph's breaks at the width they were made for are known without glyphs,
  // and those a helper may have made from glyphs it still holds packed.
  if (!(from_start && spec.wraps.empty() && prep.breaker != BreakerKind::first_fit &&
        (prep.whole_width ? *prep.whole_width == measure.x1 - measure.x0 : prep.ahead_packed)))
    unpack();
  br.first_fit.reset();  // its functions read `positions`
  br.positions.clear();
  if (!spec.wraps.empty()) br.positions = positions_ahead(run, spec, measure, prep, first);
  // The lines beside a drop cap are shortened by its width, which on the first line takes the place
  // of the first-line indent.
  const std::uint64_t placed = lines_placed;
  br.widths = {&prep, &para, measure, prep.start_indent + prep.end_indent, first, placed, from_start};
  const breaker::LineWidth width = rest_width(br);
  const breaker::TabAdvance tab = rest_tab(br);
  const std::span<const shape::Glyph> rest(glyphs.data() + first, glyphs.size() - first);
  // The whole paragraph without text wrap breaks alike wherever the measure has this width.
  const bool whole = from_start && br.positions.empty() && prep.breaker != BreakerKind::first_fit;
  const double measure_width = measure.x1 - measure.x0;
  std::optional<TakenAhead> ahead;
  if (whole && prep.whole_width && *prep.whole_width == measure_width) {
    br.breaks = prep.whole_breaks;
  } else if (whole) {
    // A helper may have broken the paragraph for this measure already.
    if (run.ahead) ahead = broken_ahead(*run.ahead, p, prep, para, measure_width);
    if (ahead) {
      br.breaks = std::move(ahead->breaks);
      ++run.broken_ahead;
    } else {
      unpack();
      br.breaks = whole_paragraph_breaks(glyphs, prep, para.tabs, measure_width);
    }
  } else {
    switch (prep.breaker) {
      case BreakerKind::first_fit:
        br.breaks.clear();
        br.first_fit_width = width;
        br.first_fit_tab = tab;
        br.broken_from = first;
        br.first_fit.emplace(rest, width, tab, prep.params);
        if (std::optional<breaker::Break> b = next_first_fit(br, prep)) br.breaks.push_back(*b);
        break;
      case BreakerKind::balanced:
        br.breaks = breaker::balanced(rest, width, tab, prep.params);
        break;
      case BreakerKind::total_fit: {
        // Past the wrap positions and the first line's indent every line is measured alike.
        breaker::Params params = prep.params;
        params.same_width_from = std::max<std::size_t>(br.positions.size(), from_start ? 1 : 0);
        if (run.search && run.options.keep_total_fit) {
          // A balancing search sets the same paragraphs again and again, mostly at the same places:
          // the same rest beside the same wrap is broken once. Its lines are told apart up to the
          // last one beside the wrap, the drop cap or the first-line indent (as wide as all after it).
          const std::uint64_t beside = prep.drop_cap && placed < prep.drop_cap->lines ? prep.drop_cap->lines - placed : 0;
          const std::size_t lines =
              std::max<std::size_t>({br.positions.size(), static_cast<std::size_t>(beside), from_start ? 1u : 0u}) + 1;
          br.breaks = kept_total_fit(run, rest, prep.glyphs.shared(), width, tab, lines, params);
        } else {
          br.breaks = breaker::knuth_plass(rest, width, tab, params);
        }
        break;
      }
    }
  }
  br.laid_ahead.clear();
  if (whole && prep.whole_width != measure_width) {
    prep.whole_breaks = br.breaks;
    prep.whole_width = measure_width;
    prep.whole_lines.clear();
    // A helper that broke them measured their lines as below, from the same glyphs.
    if (ahead) {
      prep.whole_lines = std::move(ahead->whole_lines);
      br.laid_ahead = std::move(ahead->laid);
    }
  }
  br.whole_breaks = whole;
  br.broken_from = first;
  br.broken_width = measure.x1 - measure.x0;
  br.next_break = 0;
  br.rebreak = false;
}

// 2. The baseline. 3. The grid. 4. The room beside text wrap: where a line of metrics `m` goes in
// `measure`, its baseline and its left and right ends.
struct LinePlace {
  double baseline = 0, x0 = 0, x1 = 0;
};
LinePlace place_line(const Cursor& cur, const FrameSpec& spec, const attrs::ParaProps& para,
                     const LineMetrics& m, const Rect& measure, bool first_line) {
  const double offset = first_baseline_offset(spec, m);
  double baseline = cur.band_top ? *cur.band_top + m.leading + cur.band_aux2 + (cur.band_aux - m.adjust)
                                 : measure.y0 + offset;
  const bool on_grid = spec.baseline_grid && spec.baseline_grid->increment > 0 &&
                       (para.grid_align == attrs::GridAlign::allLines ||
                        (para.grid_align == attrs::GridAlign::firstLineOnly && first_line));
  const auto snap = [&](double y) {
    return on_grid ? snap_to_grid(y, spec.baseline_grid->origin, spec.baseline_grid->increment) : y;
  };
  baseline = snap(baseline);

  // 4. Room beside text wrap.
  double x0 = measure.x0, x1 = measure.x1;
  if (!spec.wraps.empty()) {
    const double clearance = cur.band_top ? m.leading : offset;
    std::optional<Slot> slot;
    double asked = baseline;
    for (int attempt = 0; attempt < kGridRetries; ++attempt) {
      slot = wrap_slot(spec.wraps, measure, asked, m.ascent, m.descent, clearance, m.leading, m.size);
      if (!slot || !on_grid || !(slot->y > asked)) break;
      const double again = snap(slot->y);
      if (!(again > asked)) break;
      asked = again;
    }
    if (slot) {
      baseline = slot->y;
      x0 = slot->x0;
      x1 = slot->x1;
    } else {
      baseline = std::max(baseline, measure.y1) + 1;
    }
  }
  return {baseline, x0, x1};
}

}  // namespace

Run::KeptTotalFits::~KeptTotalFits() {
  GlyphRoom& room = kept_glyph_room();
  try {
    for (KeptTotalFit& k : list) give_back(room, std::move(k.glyphs));
  } catch (const std::bad_alloc&) {
    // No room for the list of rooms: the rest are let go.
  }
}

SetOutcome set_lines(Run& run, std::size_t p, TextRange range, const styles::ResolvedPara& resolved, Prepared& prep,
                     Resumed* resumed) {
  const attrs::ParaProps& para = resolved.para;
  const PreparedGlyphs& glyphs = prep.glyphs;
  Cursor& cur = run.cursor;

  // A paragraph taken from the cache may still hold its glyphs packed: its lines taken as the earlier
  // composition laid them out need only their text offsets, read from the packed form, and their
  // metrics, kept with the whole paragraph's breaks. So may one whose glyphs a helper made, for the
  // breaks, metrics and lines it made of them. Anything else unpacks them first.
  const PackedGlyphs* packed = prep.packed && prep.source      ? &prep.source->glyphs
                               : prep.ahead_packed && prep.ahead_glyphs ? prep.ahead_glyphs.get()
                                                                        : nullptr;
  const auto unpack = [&] {
    if (!packed) return;
    unpack_taken(run.story, range, para.direction == attrs::TextDirection::rightToLeft, prep);
    packed = nullptr;
  };
  std::size_t glyph_count = packed ? packed->glyphs.size() : glyphs.size();
  const auto text_pos = [&](std::size_t i) -> std::uint64_t {
    return packed ? range.start + packed->glyphs[i].text_pos() : glyphs[i].text_pos;
  };
  const auto text_end = [&](std::size_t i) -> std::uint64_t {
    return packed ? range.start + packed->glyphs[i].text_pos() + packed->text_len(i)
                  : glyphs[i].text_pos + glyphs[i].text_len;
  };
  const auto char_at = [&](std::size_t i) { return packed ? packed->glyphs[i].ch() : glyphs[i].ch; };

  const bool empty = glyph_count == 0;
  // A paragraph a resumed run sets again unchanged where the edit moved it: the lines the earlier
  // composition laid out for it, for those set again in the same room.
  // A balancing search that went back to where its region begins inside this paragraph goes on from
  // the state the run held there (Run::rewind_for).
  const InsideParagraph* const resuming = run.resuming_inside(p);
  const EarlierLines* earlier = nullptr;
  if (!resuming && run.resumed && prep.source && !empty && !run.specs.empty()) {
    earlier = earlier_lines(*run.resumed, run, p, std::min<std::size_t>(cur.frame, run.specs.size() - 1));
    if (earlier && !beside_same_drop_cap(prep, para, *earlier)) earlier = nullptr;
  }
  if (earlier && replay_moved(run, p, range, para, prep, !prep.laid.empty(), prep.refs_numbered, *earlier, glyph_count,
                              prep.source->page_name || prep.source->variables, 0))
    return {};
  LineBreaking br;
  // A packed line taken from those, made for the line being set (a record this size, made for every
  // line, shows: it is made once here and set where a helper laid the line out).
  std::optional<Prepared::Laid> packed_ahead;
  std::size_t first = 0;        // the next glyph to set
  std::uint64_t lines_placed = 0;
  std::uint64_t lines_here = 0;    // in the current column
  std::uint64_t lines_before = 0;  // in earlier columns
  // Where the first line went, and whether it began a column there.
  std::uint64_t start_frame = cur.frame, start_column = cur.column;
  bool at_top = !cur.band_top.has_value();
  std::uint64_t first_frame = cur.frame;
  std::size_t first_line_index = 0;
  std::uint64_t column_seen = cur.column, frame_seen = cur.frame;
  // The paragraph's segments (its lines in one frame and column) for the keep checks.
  std::uint64_t segments = 0, first_segment = 0, last_segment = 0;
  std::uint64_t segment_frame = 0, segment_column = 0;
  std::uint32_t sub_column_seen = cur.split ? cur.split->index : 0;
  // Whether the paragraph can be prepared again in parts where it runs on to another page (asked of
  // its whole preparation, once, and again after it was prepared whole on a page further on), and
  // where its lines began in the frame before.
  std::optional<bool> in_parts_ok;
  // Whether its one preparation could have been made in parts, for settling where it is broken on
  // into another frame (asked once).
  std::optional<bool> carries_ok;
  std::uint64_t frame_from = range.start;
  // The glyphs of the part prepared for this page not yet unpacked (see prepare_part_here).
  PackedRest rest;
  // A part ends at a word's start some way on (see prepare_part_here), or with the paragraph.
  const auto part_end = [&run, range](std::uint64_t pos) -> std::uint64_t {
    const std::string_view text = run.story.text;
    for (std::uint64_t i = std::max<std::uint64_t>(pos, range.start + 1); i < range.end; ++i)
      if (word_start(text, range, i)) return i;
    return range.end;
  };

  // Whether it was prepared again in parts wherever it was prepared again on another page.
  bool all_parts = true;
  // Where the paragraph went, its last line in (end_frame, end_column).
  const auto info_of = [&](std::uint64_t end_frame, std::uint64_t end_column) {
    ParaInfo info = para_info(para, {start_frame, start_column, end_frame, end_column, lines_placed, lines_here,
                                     segments, first_segment, last_segment, at_top});
    info.parts_first_fit = all_parts && prep.breaker == BreakerKind::first_fit;
    return info;
  };

  // The lines not yet set, for the keep rules: first fit is asked for more of its lines as needed.
  struct Remaining final : RemainingLines {
    LineBreaking& br;
    const Prepared& prep;
    const bool empty;
    Remaining(LineBreaking& b, const Prepared& p, bool e) : br(b), prep(p), empty(e) {}
    std::uint64_t count(std::uint64_t upto) override {
      if (empty) return 1;
      while (br.first_fit && br.breaks.size() < br.next_break + upto) {
        const std::optional<breaker::Break> b = next_first_fit(br, prep);
        if (!b) break;
        br.breaks.push_back(*b);
      }
      return br.breaks.size() > br.next_break ? br.breaks.size() - br.next_break : 1;
    }
  } remaining(br, prep, empty);

  // The state inside the paragraph as its lines go on at the top of a column, for a balancing search
  // whose region begins there (InsideParagraph): only where all of it is what is kept here, the
  // glyphs unpacked, no part left to prepare or line laid out ahead, and the rest of the breaks
  // made again or held in full. None is kept while a search is open that found none where its
  // region begins: its tries would copy the glyphs at every column for nothing.
  std::optional<Rect> measure_then;
  const auto keep_inside = [&](const Rect& measure) {
    const std::uint32_t sub = cur.split ? cur.split->index : 0;
    const bool region_start =
        sub == 0 && ((run.span_budget > 0 && cur.column == 0) || run.split_budget > 0);
    if (!run.options.resume_inside_paragraph || (run.search && run.search->whole) || !region_start ||
        p < run.own_from || lines_placed == 0 || empty || cur.past(run.specs.size()) || packed || prep.packed || prep.ahead_packed || prep.ahead_glyphs || earlier ||
        rest.pending() || br.prepare_more || !br.laid_ahead.empty() || packed_ahead ||
        !(br.rebreak || br.positions.empty()) || glyphs.size() > Run::kInsideGlyphs ||
        run.keep_rewinds >= run.keep_budget() || run.stopped)
      return;
    // The state holds the preparation's own list, shared from then on, rather than a copy: copying and
    // later freeing a long paragraph's glyphs (each counting its run's metrics in and out) at every
    // column a try went through was a fifth of a balanced row. A preparation that shares its list
    // already (a state restored, a kept preparation taken) is held as it is.
    std::shared_ptr<const std::vector<shape::Glyph>> held = prep.glyphs.shared();
    if (!held) {
      if (!run.inside.empty() && run.inside.back().paragraph == p && same_glyphs(*run.inside.back().glyphs, glyphs))
        held = run.inside.back().glyphs;
      else
        held = prep.glyphs.shareable();
    }
    if (run.inside.size() >= Run::kInside) run.inside.erase(run.inside.begin());
    InsideParagraph& in = run.inside.emplace_back();
    in.paragraph = p;
    in.cursor = cur;
    const FrameText& frame = run.frames[cur.frame];
    in.lengths = {frame.lines.size(), frame.decos.size(), frame.tables.size(),
                  run.shades.made(cur.frame) ? run.shades[cur.frame].size() : 0};
    in.list_counter = run.list_counter;
    in.notes = {run.notes.scope, run.notes.next, static_cast<std::uint32_t>(run.notes.placed.size()),
                run.notes.composed_count()};
    in.lines = {first, lines_placed, lines_here, lines_before, start_frame, start_column, at_top, first_frame,
                first_line_index, column_seen, frame_seen, segments, first_segment, last_segment, segment_frame,
                segment_column, sub_column_seen, in_parts_ok, carries_ok, frame_from, all_parts, measure,
                br.rebreak ? std::vector<breaker::Break>{} : br.breaks, br.next_break, br.broken_from,
                br.rebreak, br.broken_width, br.whole_breaks, !br.rebreak && br.first_fit.has_value(),
                br.widths.measure, br.widths.indents, br.widths.rest_start, br.widths.placed,
                br.widths.from_start};
    in.values = prep;
    in.glyphs = std::move(held);
    in.subst = prep.subst;
    in.laid = prep.laid;
    in.measured = prep.measured;
    in.refs_numbered = prep.refs_numbered;
    in.refs_page = prep.refs_page;
    in.source = prep.source;
    in.from_cache = prep.from_cache;
    in.interned = prep.interned;
    in.again_here = prep.again_here;
    in.kept_first = prep.kept_first;
  };
  if (resuming) {
    const InsideParagraph& in = *resuming;
    // The cursor as it stood there, under the limits the search has written since.
    SharedLimits<SpanKey> span_limits = std::move(cur.span_limits);
    SharedLimits<SplitKey> split_limits = std::move(cur.split_limits);
    cur = in.cursor;
    cur.span_limits = std::move(span_limits);
    cur.split_limits = std::move(split_limits);
    run.list_counter = in.list_counter;
    run.notes.rewind(in.notes.scope, in.notes.next, in.notes.placed);
    static_cast<PreparedValues&>(prep) = in.values;
    prep.glyphs.share(in.glyphs);  // copied only where a later preparation changes them
    prep.subst = in.subst;
    prep.laid = in.laid;
    prep.measured = in.measured;
    prep.refs_numbered = in.refs_numbered;
    prep.refs_page = in.refs_page;
    prep.source = in.source;
    prep.from_cache = in.from_cache;
    prep.packed = false;
    prep.interned = in.interned;
    prep.ahead_glyphs.reset();
    prep.ahead_styles.clear();
    prep.ahead_as_taken = false;
    prep.ahead_packed = false;
    prep.again_here = in.again_here;
    prep.kept_first = in.kept_first;
    resolve_levels(run.story, range, para.direction == attrs::TextDirection::rightToLeft, prep);
    packed = nullptr;
    glyph_count = glyphs.size();
    const InsideParagraph::Lines& l = in.lines;
    first = l.first;
    lines_placed = l.lines_placed;
    lines_here = l.lines_here;
    lines_before = l.lines_before;
    start_frame = l.start_frame;
    start_column = l.start_column;
    at_top = l.at_top;
    first_frame = l.first_frame;
    first_line_index = l.first_line_index;
    column_seen = l.column_seen;
    frame_seen = l.frame_seen;
    segments = l.segments;
    first_segment = l.first_segment;
    last_segment = l.last_segment;
    segment_frame = l.segment_frame;
    segment_column = l.segment_column;
    sub_column_seen = l.sub_column_seen;
    in_parts_ok = l.in_parts_ok;
    carries_ok = l.carries_ok;
    frame_from = l.frame_from;
    all_parts = l.all_parts;
    measure_then = l.measure;
    br.breaks = l.breaks;
    br.next_break = l.next_break;
    br.broken_from = l.broken_from;
    br.rebreak = l.rebreak;
    br.broken_width = l.broken_width;
    br.whole_breaks = l.whole_breaks;
    if (l.first_fit) {
      // First fit made again over the same rest and brought to where it was, handing out the lines
      // before as it did (as next_first_fit makes it again).
      br.widths = {&prep, &para, l.measure_of_rest, l.indents, l.rest_start, l.placed_before, l.from_start};
      br.first_fit_width = rest_width(br);
      br.first_fit_tab = rest_tab(br);
      const std::span<const shape::Glyph> rest_glyphs(glyphs.data() + br.broken_from, glyphs.size() - br.broken_from);
      br.first_fit.emplace(rest_glyphs, br.first_fit_width, br.first_fit_tab, prep.params);
      for (std::size_t i = 0; i < br.breaks.size(); ++i) br.first_fit->next();
    }
    run.inside_pending.reset();
  }

  while (empty ? lines_placed == 0 : first < glyph_count) {
    if (cur.past(run.specs.size())) {
      const std::uint64_t offset = empty ? range.start : text_pos(first);
      if (std::optional<std::uint64_t> back = run.out_of_frames(offset)) return {SetOutcome::Kind::rewind, *back};
      // The lines already set keep their shading and borders, and are checked against the keep
      // options like any other paragraph's.
      if (lines_placed > 0) {
        para_box_decos(run.frames, run.shades, p, para, first_frame, first_line_index, run.frames.size() - 1,
                       run.anchors());
        run.paragraph_went(info_of(segment_frame, segment_column));
      }
      return {SetOutcome::Kind::stopped, 0};
    }
    const FrameSpec& spec = run.specs[cur.frame];
    if (run.columns[cur.frame].empty()) {
      cur.next_column(run.columns);
      run.entered();
      continue;
    }
    // Gone on from inside the paragraph, the first line is measured as it was there.
    const Rect measure = measure_then ? *measure_then : paragraph_measure(run, prep);
    measure_then.reset();
    const std::uint32_t sub_column = cur.split ? cur.split->index : 0;
    if (cur.column != column_seen || cur.frame != frame_seen || sub_column != sub_column_seen) {
      // The rest of a paragraph that runs on to another page shows that page's numbers and
      // variables: the paragraph is prepared again there and the rest broken again from the glyph
      // it goes on with. A page number or variable whose text the page before broke goes on with the
      // rest of the text it began with there (one marker shows one value).
      const std::optional<std::pair<std::uint64_t, std::string>> going_on =
          cur.frame != frame_seen && lines_placed > 0 && !empty ? continued_value(run, prep, first, text_pos)
                                                                 : std::nullopt;
      if (cur.frame != frame_seen && lines_placed > 0 && !empty &&
          page_values_moved(run, {static_cast<std::size_t>(going_on ? going_on->first : text_pos(first)), range.end},
                            prep, cur.frame)) {
        const std::uint64_t at = text_pos(first);
        const std::size_t at_into = into_unit(first, text_pos);
        if (going_on)
          prep.subst.continued.emplace(static_cast<std::size_t>(at), going_on->second);
        else
          prep.subst.continued.reset();
        // What it was prepared as where it began is kept for the next composition, which takes it
        // again where it begins on a page showing the same.
        if (!prep.again_here && !prep.kept_first && prep.source) {
          if (!prep.from_cache) unpack();
          prep.kept_first = keep_prepared(run, range, prep);
        }
        // The glyphs are unpacked only to be asked whether they can be prepared in parts, or for a
        // part to keep those before `at`: preparing the paragraph whole replaces them.
        const bool frame_takes_parts = !spec.vertical && !cur.split;
        if (run.options.prepare_in_parts && !in_parts_ok && packed) {
          in_parts_ok = unpack_taken_for_parts(run, resolved, range, prep, at, frame_takes_parts);
          packed = nullptr;
        } else if (run.options.prepare_in_parts && (!in_parts_ok || (*in_parts_ok && frame_takes_parts))) {
          unpack();
        }
        // Where it can, only the text from the line on is prepared again, and of a long paragraph
        // only half as much again as the frame before took of it, more as its lines need more: each
        // page the paragraph runs on to then costs about what that page shows, not all the rest.
        br.prepare_more = nullptr;
        rest = {};
        bool in_parts = false;
        if (!in_parts_ok) in_parts_ok = run.options.prepare_in_parts && prepares_in_parts(run, resolved, prep);
        // A paragraph the edit changed before this page goes on here as it did in the earlier
        // composition, whose lines from here on (and the rest of the story) a resumed run takes over.
        // (Not one with a drop cap, whose lines beside it may run on to this page, nor one spanning the
        // columns: the earlier lines are not known to stand where these would.)
        if (*in_parts_ok && frame_takes_parts && all_parts && prep.breaker == BreakerKind::first_fit && resumed &&
            !prep.drop_cap && !prep.span) {
          if (std::optional<ParaInfo> went = settles_in_paragraph(*resumed, run, p, para, at)) {
            went->prepared = nullptr;
            run.paragraph_went(std::move(*went));
            return {SetOutcome::Kind::settled, 0};
          }
        }
        if (*in_parts_ok && frame_takes_parts) {
          std::uint64_t reach = std::max<std::uint64_t>(at - frame_from + (at - frame_from) / 2, kPartBytes);
          // Total fit and balanced lines are chosen over all the rest: they take it whole.
          std::uint64_t until = prep.breaker == BreakerKind::first_fit ? part_end(at + reach) : range.end;
          // Of a part taken as kept, only an eighth more than the frame before took is unpacked at
          // first, the rest where the lines reach it.
          const std::uint64_t taken_before = at - frame_from;
          const std::uint64_t need =
              part_end(at + std::max<std::uint64_t>(taken_before + taken_before / 8, kPartBytes));
          in_parts = prepare_part_here(run, p, resolved, prep, at, until, true, until < range.end ? &rest : nullptr,
                                       need);
          if (in_parts && until < range.end) {
            br.prepare_more = [&run, p, &resolved, &prep, &glyph_count, &glyphs, &first, &br, &in_parts_ok, &rest,
                               &all_parts, part_end, until, reach](bool all) mutable {
              if (rest.pending()) {
                unpack_rest(rest, prep);
                glyph_count = glyphs.size();
                if (!all) return true;
              }
              std::uint64_t more = all ? std::uint64_t(run.ranges[p].end) : part_end(until + 2 * reach);
              // The text from `until` on starts a word and a unit of the glyphs before: the next part
              // meets them there. Should it not, the paragraph is prepared again whole for the page,
              // which gives the glyphs before the same again, and the places of the line being set
              // and of the glyph its breaks start from are found again by their text.
              if (!prepare_part_here(run, p, resolved, prep, until, more, false)) {
                const std::uint64_t line_at = glyphs[first].text_pos, from_at = glyphs[br.broken_from].text_pos;
                const auto pos_of = [&glyphs](std::size_t i) { return glyphs[i].text_pos; };
                const std::size_t line_into = into_unit(first, pos_of), from_into = into_unit(br.broken_from, pos_of);
                prepare_again_here(run, p, resolved, prep);
                in_parts_ok.reset();
                all_parts = false;
                first = glyph_at_text(glyphs, line_at, line_into);
                br.broken_from = glyph_at_text(glyphs, from_at, from_into);
                more = run.ranges[p].end;
              }
              glyph_count = glyphs.size();
              reach *= 2;
              until = more;
              return until < run.ranges[p].end;
            };
          }
        }
        // Prepared again whole, it may be broken otherwise than where it began (its page values take
        // its glyphs across the first-fit bound): whether it can be prepared in parts is asked again
        // of this preparation on the next page.
        if (!in_parts) {
          prepare_again_here(run, p, resolved, prep);
          in_parts_ok.reset();
          all_parts = false;
        }
        frame_from = at;
        packed = nullptr;
        glyph_count = glyphs.size();
        first = glyph_at_text(glyphs, at, at_into);
        earlier = nullptr;
        packed_ahead.reset();
        br.laid_ahead.clear();
        br.rebreak = true;
        if (first >= glyph_count) break;
      } else if (cur.frame != frame_seen && lines_placed > 0 && !empty && resumed && run.options.prepare_in_parts &&
                 all_parts && prep.breaker == BreakerKind::first_fit && !packed && !prep.packed && !spec.vertical &&
                 !cur.split && spec.wraps.empty() && br.positions.empty() && !prep.drop_cap && !prep.span) {
        // Broken on into the next frame from the one preparation, a paragraph the edit changed before
        // this frame goes on here as it did in the earlier composition once its line before did.
        if (!carries_ok) carries_ok = prepares_in_parts(run, resolved, prep);
        if (*carries_ok) {
          if (std::optional<ParaInfo> went = settles_in_paragraph(*resumed, run, p, para, text_pos(first), true)) {
            went->prepared = nullptr;
            run.paragraph_went(std::move(*went));
            return {SetOutcome::Kind::settled, 0};
          }
        }
      }
      // Another column: break the rest again when it is measured differently there.
      if (!spec.wraps.empty() || !br.positions.empty() || measure.x1 - measure.x0 != br.broken_width)
        br.rebreak = true;
      column_seen = cur.column;
      frame_seen = cur.frame;
      sub_column_seen = sub_column;
      keep_inside(measure);
    }
    const bool first_line = lines_placed == 0;

    // Break the rest of the paragraph, against the room text wrap leaves when the frame has wraps.
    if (!empty && !br.rebreak && br.next_break >= br.breaks.size() && br.first_fit) {
      if (std::optional<breaker::Break> b = next_first_fit(br, prep)) br.breaks.push_back(*b);
    }
    if (!empty && (br.rebreak || br.next_break >= br.breaks.size())) {
      // The rest is broken against text wrap from guesses at where its lines go, made from all of it.
      if (br.prepare_more && !spec.wraps.empty()) {
        br.prepare_more(true);
        br.prepare_more = nullptr;
      }
      break_rest(run, p, prep, para, spec, measure, first, lines_placed, br, unpack);
    }
    std::size_t end = first;
    bool hyphenated = false;
    if (!empty) {
      // At least one glyph per line, so a glyph wider than any room still moves the paragraph on.
      end = std::clamp(br.broken_from + br.breaks[br.next_break].end, first + 1, glyph_count);
      hyphenated = br.breaks[br.next_break].hyphenated;
    }

    // 1. Metrics. 2. Baseline. 3. Grid.
    // A line of the whole paragraph's breaks is measured once for all compositions that take the
    // paragraph from the cache; a line of other breaks once for all tries of a balancing search.
    // With them the line's text [text_start, text_stop) and its last glyph's character.
    const bool whole_line = br.whole_breaks && !empty;
    LineMetrics m;
    std::uint64_t text_start = range.start, text_stop = range.start;
    char32_t last_char = 0;
    if (whole_line && br.next_break < prep.whole_lines.size()) {
      const Prepared::WholeLine& w = prep.whole_lines[br.next_break];
      m = w.metrics;
      text_start = range.start + w.start;
      text_stop = range.start + w.end;
      last_char = w.last;
    } else {
      unpack();
      const auto measured = std::find_if(prep.measured.begin(), prep.measured.end(),
                                         [&](const Prepared::Measured& k) { return k.first == first && k.end == end; });
      m = measured != prep.measured.end()
              ? measured->metrics
              : line_metrics(std::span<const shape::Glyph>(glyphs.data() + first, end - first), prep);
      constexpr std::size_t kKeptMetrics = 64;
      if (measured == prep.measured.end() && run.search && prep.measured.size() < kKeptMetrics)
        prep.measured.push_back({first, end, m});
      if (!empty) {
        text_start = text_pos(first);
        text_stop = text_end(end - 1);
        last_char = char_at(end - 1);
      }
      if (whole_line && br.next_break == prep.whole_lines.size()) {
        // A line for each of the whole paragraph's breaks at most, of which a long paragraph sets here
        // only those that the frame holds: room at once for as many.
        if (prep.whole_lines.empty()) {
          const std::size_t holds =
              lines_a_frame_holds(run.columns[cur.frame].size(), measure, m, br.breaks.size());
          prep.whole_lines.reserve(std::min(br.breaks.size(), holds));
        }
        prep.whole_lines.push_back({m, text_start - range.start, text_stop - range.start, last_char});
      }
    }
    // 2. Baseline. 3. Grid. 4. Room beside text wrap.
    const auto [baseline, x0, x1] = place_line(cur, spec, para, m, measure, first_line);

    // 5. Footnotes. 6. Fit, or a forced break of the paragraph that falls here.
    LineNotes notes;
    if (run.notes.places() && !empty) {
      unpack();
      notes = line_notes(run, std::span<const shape::Glyph>(glyphs.data() + first, end - first), measure);
    }
    const double footnotes = notes.room;
    const std::optional<std::uint64_t> forced_at = cur.split ? std::nullopt : run.forced_break(p);
    const bool forced = forced_at && *forced_at == lines_placed && lines_here > 0;
    if (forced || !(usable_bottom(run, prep.span, measure.y1) - footnotes + 0.01 >= baseline + m.descent)) {
      const Unfit unfit{lines_placed, lines_before, lines_here, forced, at_top};
      const UnfitOutcome moved = line_does_not_fit(run, p, para, prep.span, unfit, remaining);
      if (moved.kind == UnfitOutcome::Kind::rewind) return {SetOutcome::Kind::rewind, moved.rewind_to};
      if (moved.kind == UnfitOutcome::Kind::advanced) {
        lines_here = 0;
        lines_before = lines_placed;
        // Its first line moved on to a page whose footnotes number from another restart (as a line
        // moved with its footnote often does): the paragraph is numbered again there.
        if (lines_placed == 0 && prep.refs_numbered && !cur.past(run.specs.size()) &&
            notes::restart_key(run.document, run.specs[cur.frame].page_index) !=
                notes::restart_key(run.document, prep.refs_page))
          return {SetOutcome::Kind::renumber, p};
        // Its page numbers and variables show the page it moved to, shaped again there as well.
        if (lines_placed == 0 && !cur.past(run.specs.size()) && page_values_moved(run, range, prep, cur.frame))
          return {SetOutcome::Kind::renumber, p};
      }
      continue;
    }

    // 7. Glyph positioning. 8. The line.
    FrameText& frame = run.frames[cur.frame];
    // A resumed run fills a frame about as the earlier composition did; any other frame (and one the
    // earlier composition left empty) takes as many as its columns hold at this line's leading, or as
    // the frame before it when that held more (a book's pages hold as many lines): room for that many
    // at once, rather than the list grown twice as large one step after another.
    if (frame.lines.empty()) {
      std::size_t expected = run.resumed ? earlier_frame_lines(*run.resumed, cur.frame) : 0;
      if (expected == 0) {
        const std::uint64_t text_bytes = run.story.text.size();
        const std::uint64_t bytes_left = text_bytes - std::min<std::uint64_t>(text_start, text_bytes);
        expected = lines_a_frame_holds(run.columns[cur.frame].size(), measure, m, bytes_left);
        if (!run.resumed && cur.frame > 0)
          expected = std::max(expected, run.frames[cur.frame - 1].lines.size());
      }
      frame.lines.reserve(expected);
    }
    LineSpec ls;
    ls.first = first;
    ls.end = end;
    ls.x0 = x0;
    ls.x1 = x1;
    ls.tab_origin = measure.x0;
    ls.baseline = baseline;
    ls.ascent = m.ascent;
    ls.first_line = first_line;
    ls.last_line = empty || end >= glyph_count;
    ls.hyphenated = hyphenated;
    ls.left_page = spec.left_page;
    ls.line_index = frame.lines.size();
    ls.line_start = text_start;
    ls.beside_drop_cap = prep.drop_cap && lines_placed < prep.drop_cap->lines;
    ls.drop_cap_width = ls.beside_drop_cap ? prep.drop_cap->width : 0;
    // The first line holds the drop cap's letters, which stand before its other glyphs in the text.
    const bool holds_drop_cap = prep.drop_cap && first_line;
    if (holds_drop_cap) ls.line_start = range.start;
    const Prepared::LaidKey laid_key = line_key(ls, range.start);
    const auto found = empty ? prep.laid.end()
                             : std::find_if(prep.laid.begin(), prep.laid.end(),
                                            [&](const Prepared::Laid& l) { return l.key == laid_key; });
    const Prepared::Laid* known = found != prep.laid.end() ? &*found : nullptr;
    // The earlier line of the same number, when it was broken from the same glyphs at the same width
    // (both from the paragraph's first glyph on, without text wrap) and laid out under the same key.
    const Line* was = nullptr;
    if (earlier && !known && lines_placed < earlier->lines.size() && spec.wraps.empty() &&
        br.broken_from == 0 && br.broken_width == earlier->width &&
        (same_page_values(run, earlier->frames[lines_placed], cur.frame) ||
         !shows_page_values(std::string_view(run.story.text).substr(text_start, text_stop - text_start)))) {
      const Line& o = *earlier->lines[lines_placed];
      const FrameSpec& in = run.specs[earlier->frames[lines_placed]];
      const std::uint64_t line_end = std::max<std::uint64_t>(ls.line_start, text_stop);
      if (o.left == x0 && o.right == x1 && o.first_in_para == first_line && o.last_in_para == ls.last_line &&
          o.drop_cap.has_value() == holds_drop_cap &&
          o.hyphenated == hyphenated && in.left_page == spec.left_page && in.vertical == spec.vertical &&
          o.start + earlier->bytes == ls.line_start && o.end + earlier->bytes == line_end &&
          styles_as_earlier(*run.resumed, run))
        was = &o;
    }
    // A line a helper laid out ahead under the same key is the one laid out here: packed, it is set
    // as a line laid out before; else it is annotated as below.
    ReusedLaidLine reused;
    LaidLine& laid = *reused;
    AheadTaken ahead_taken = AheadTaken::none;
    if (!was && !known && !empty && br.whole_breaks && br.broken_from == 0 && !br.laid_ahead.empty()) {
      ahead_taken =
          take_laid_ahead(br.laid_ahead, br.next_break, laid_key, prep, laid, packed_ahead.emplace());
      if (ahead_taken != AheadTaken::none) ++run.laid_ahead;
      if (ahead_taken == AheadTaken::packed) known = &*packed_ahead;
    }
    if (!was && !known) unpack();
    if (was) {
      ++run.lines_taken;
      laid.end_x = was->end_x;
      laid.word_space = was->word_space;
    } else if (!known) {
      if (!empty || holds_drop_cap) {
        if (ahead_taken != AheadTaken::raw) layout_line_into(prep, para, ls, laid);
        annotate_line(run, spec.vertical, laid);
      }
      if (empty && !holds_drop_cap) laid.end_x = x0 + prep.start_indent + prep.first_indent;
    } else {
      laid.end_x = known->end_x;
      laid.word_space = known->word_space;
    }

    // The line is made in place at the end of its frame's list. A line taken from the earlier
    // composition starts as a copy of the earlier line, which gives it that line's glyphs, digest,
    // extent and caret form (a copy's caret cache starts empty); every other value is set below, the
    // keep flag (finish's to set) here.
    std::vector<Line>& frame_lines = frame.lines.edit();
    Line& line = was ? frame_lines.emplace_back(*was) : frame_lines.emplace_back();
    if (was) {
      line.keep_violation = false;
    } else if (!known) {
      // laid.glyphs stays as it is: the digest and the extent are taken from it as it is packed, and
      // the caret's form below from it after, giving what the packed list would give without
      // unpacking each glyph again.
      GlyphSummary summary;
      line.glyphs = GlyphList(laid.glyphs, std::move(laid.blocks), summary);
      line.glyph_digest.value = summary.digest;
      line.glyph_extent.value = summary.extent;
    } else {
      line.glyphs = known->glyphs;
      line.glyph_digest = known->glyph_digest;
      line.glyph_extent = known->glyph_extent;
    }
    line.baseline = baseline;
    line.left = x0;
    line.right = x1;
    line.ascent = m.ascent;
    line.descent = m.descent;
    line.leading = m.leading;
    if (empty) {
      line.start = line.end = range.start;
    } else {
      line.start = text_start;
      line.end = std::max<std::uint64_t>(line.start, text_stop);
    }
    if (holds_drop_cap) {
      line.start = range.start;
      line.end = std::max<std::uint64_t>(line.end, prep.drop_cap->end);
      line.drop_cap = drop_cap_box(prep, ls);
    }
    line.paragraph = p;
    line.end_x = laid.end_x;
    line.word_space = laid.word_space;
    line.column = static_cast<std::uint32_t>(cur.column);
    line.hyphenated = hyphenated;
    line.first_in_para = first_line;
    line.last_in_para = ls.last_line;
    line.spacing_class = spacing_class(laid.word_space, para.word_space_min, para.word_space_max);
    // A line laid out here (or by a helper) is kept for a later try of a balancing search, which sets
    // the line again in the same room, and for a later paragraph taken from the same entry of the
    // cache of prepared paragraphs.
    constexpr std::size_t kKeptLines = 64;
    const bool for_later = run.search || (prep.from_cache && !run.resumed && !prep.drop_cap);
    // A taken line's caret form is the earlier line's: its glyphs and its range's length are that line's.
    if (!was && !known) {
      // The glyphs are still in the cache: a long line's form is taken from them here.
      if (records_caret_form(laid.glyphs.size())) line.caret_form.value = caret_form(line, laid.glyphs);
      if (for_later && !empty && laid.objects.empty() && prep.laid.size() < kKeptLines)
        prep.laid.push_back({laid_key, line.glyphs, line.glyph_digest, line.glyph_extent, line.caret_form,
                             laid.end_x, laid.word_space});
    } else if (!was) {
      line.caret_form = known->caret_form;
      if (ahead_taken == AheadTaken::packed && for_later && prep.laid.size() < kKeptLines)
        prep.laid.push_back(std::move(*packed_ahead));
    }
    if (first_line) {
      first_frame = start_frame = cur.frame;
      start_column = cur.column;
      at_top = !cur.band_top.has_value();
      first_line_index = frame_lines.size() - 1;
    }
    if (segments == 0 || cur.frame != segment_frame || cur.column != segment_column) {
      ++segments;
      last_segment = 0;
      segment_frame = cur.frame;
      segment_column = cur.column;
    }
    ++last_segment;
    if (segments == 1) first_segment = last_segment;
    note_line(run, line);
    // 9. The line's footnotes go to this column.
    for (const auto& [k, text] : notes.fresh) run.notes.assign(k, cur.frame, cur.column, text);
    for (PlacedObject& o : laid.objects) frame.objects.push_back(o);

    // 10. The cursor.
    cur.band_top = baseline;
    cur.band_height = m.descent;
    cur.band_aux = m.adjust;
    cur.band_aux2 = 0;
    ++lines_placed;
    ++lines_here;
    ++br.next_break;
    const char32_t ends_with = end > first ? last_char : 0;
    const bool more = !empty && end < glyph_count;
    first = end;
    if (empty) break;
    // 11. A break character inside the paragraph moves the rest on, broken again from there.
    if (more) {
      const attrs::StartParagraph kind = break_move(ends_with);
      if (kind != attrs::StartParagraph::anywhere) {
        move_by(run, kind, prep.span);
        lines_here = 0;
        lines_before = lines_placed;
        br.rebreak = true;
      }
    }
  }

  close_paragraph(run, p, para, prep, lines_placed > 0, first_frame, first_line_index);
  run.paragraph_went(info_of(cur.frame, cur.column));
  return {};
}

}  // namespace qv::compose::detail
