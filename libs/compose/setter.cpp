// The plain paragraph setter behind the paragraph seam (see detail/setter.hpp).
#include "compose/detail/setter.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/utf8.hpp"
#include "compose/breaker.hpp"
#include "compose/detail/lengths.hpp"
#include "compose/detail/paragraphs.hpp"
#include "compose/detail/run.hpp"
#include "doc/limits.hpp"
#include "fonts/face.hpp"

namespace qv::compose::detail {

namespace {

// Font sizes from records: the range the layout commands allow.
constexpr double kMinSize = 0.1;
constexpr double kMaxSize = 1296;

double font_size(const attrs::CharProps& c) { return limits::clamp_size(c.size, kMinSize, kMaxSize, 12); }

// Fixed leading is taken in points from the characters; automatic leading is their size times the
// paragraph's factor, so 10 pt text at a factor of 1.2 leads by 12. A run in larger type therefore
// asks for more leading, and set_lines takes the largest of the line.
double leading_of(const attrs::CharProps& c, const attrs::ParaProps& p) {
  const double size = font_size(c);
  if (c.leading.kind == attrs::Leading::Kind::points) return clamp_length(c.leading.value);
  return size * limits::clamp_scale(p.auto_leading, 0, 100, 1.2);
}

// Markers and controls that take no room in this setter: the private-use markers of the story text,
// line feeds and the zero-width characters.
bool zero_width(char32_t c) {
  // The first range is the whole private use area of the basic plane, so a font's own symbols
  // typed from there also get glyph 0 and no width.
  return (c >= 0xE000 && c <= 0xF8FF) || c == 0x0A || c == 0x0D || c == 0x200B || c == 0x2060 || c == 0xFEFF;
}

// The characters that take room but draw nothing.
bool invisible(char32_t c) {
  // Read by set_lines for the visible flag alone: the glyph is still placed with its byte and its
  // advance.
  switch (c) {
    case 0x09: case 0x0A: case 0xE002: case 0xE003: case 0xE004: case 0xE005: case 0xE006: case 0xE009:
    case 0xE011: case 0xE012: case 0x00AD: case 0x2028: case 0x2060:
      return true;
    default:
      return false;
  }
}

// The class tells what may happen after the character. A soft hyphen may end a line with a hyphen,
// which set_lines then adds as a glyph of its own.
std::uint8_t break_class(char32_t c) {
  if (c == 0x20 || c == 0x09 || c == 0x2D || c == 0x2010 || c == 0x2013 || c == 0x2014 || c == 0x200B)
    return shape::MAY_BREAK;
  if (c == 0x00AD) return shape::HYPHEN_BREAK;
  if (shape::is_forced_break(c)) return shape::MUST_BREAK;
  return shape::NO_BREAK;
}

// Where a line of the paragraph starts below the column top (or the carried span), by the frame's
// first-baseline rule, never above its minimum.
double first_baseline_offset(const FrameSpec& spec, double ascent, double cap, double x_height, double leading,
                             double size) {
  double offset = 0;
  // Vertical frames take cap height and x-height as shares of the ascent rather than from the
  // glyphs' faces: an ascent of 10 gives 7.2 and 5.
  const bool v = spec.vertical;
  switch (spec.options.first_baseline) {
    case FirstBaseline::ascent: offset = ascent; break;
    case FirstBaseline::capHeight: offset = v ? 0.72 * ascent : cap; break;
    case FirstBaseline::leading: offset = leading; break;
    case FirstBaseline::xHeight: offset = v ? 0.5 * ascent : x_height; break;
    case FirstBaseline::fixed: offset = 0; break;
    case FirstBaseline::emboxHeight: offset = v ? ascent : 0.88 * size; break;
  }
  // The minimum holds under each rule. With fixed the offset starts at 0, so a minimum of 14 is
  // the whole offset.
  return std::max(offset, clamp_length(spec.options.first_baseline_min));
}

}  // namespace

// Fills `out` with one glyph per code point in text order, piece by piece, each piece under one
// resolved set of attributes. set_lines relies on that order when it takes a line's byte range
// from its first and last glyph.
void prepare_paragraph(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& out) {
  out.glyphs.clear();
  const TextRange range = run.ranges[p];
  const std::string_view text = run.story.text;
  const styles::Styles& styles = document_styles(run.document);
  const fonts::FaceRef para_face = run.fonts.face(resolved.chars.font_family, resolved.chars.font_style);
  out.size = font_size(resolved.chars);
  out.leading = leading_of(resolved.chars, resolved.para);
  // Font units to points for the paragraph's own face. These metrics serve set_lines for a line
  // without glyphs, which has no run to measure.
  const double para_scale = out.size / para_face->units_per_em();
  out.ascent = para_face->ascent() * para_scale;
  out.descent = para_face->descent() * para_scale;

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
      // With runs over bytes 0–5 and 8–12, byte 5 finds the second run, which starts later, so
      // bytes 5 to 8 form a piece in the paragraph's attributes. A run that goes on into the next
      // paragraph is cut at range.end.
      if (it->start <= pos) {
        chars = styles.resolve_char(resolved.chars, it->format->style, it->format->over);
        piece_end = std::min(range.end, it->end);
      } else {
        piece_end = std::min(range.end, it->start);
      }
    }
    const std::uint32_t style = run.style_table.intern(chars, run.fonts);
    // The face outlives the piece: it is looked up again only when the family or style name
    // changes, not for a change of size alone.
    if (!face || chars.font_family != family || chars.font_style != style_name) {
      face = run.fonts.face(chars.font_family, chars.font_style);
      family = chars.font_family;
      style_name = chars.font_style;
    }
    const double size = font_size(chars);
    const double upem = face->units_per_em();
    const double h = limits::clamp_scale(chars.h_scale, 0.01, 100, 1);
    const double v = limits::clamp_scale(chars.v_scale, 0.01, 100, 1);
    // Points per font unit, kept apart for widths and heights: size 12 at 1000 units per em gives
    // 0.012, and a horizontal scale of 0.5 makes that 0.006 for advances while heights keep 0.012.
    const double sx = size * h / upem, sy = size * v / upem;
    const double space = face->advance(face->glyph_for(0x20)) * sx;
    const double leading = leading_of(chars, resolved.para);
    while (pos < piece_end) {
      const std::size_t at = pos;
      const char32_t c = utf8::next_code_point(text, pos);
      shape::Glyph g;
      g.face = face;
      g.text_pos = at;
      g.text_len = pos - at;
      g.ch = c;
      // A tab borrows the space's glyph and with it the space's advance; no tab stops are applied
      // here.
      g.glyph_id = zero_width(c) ? 0 : face->glyph_for(c == 0x09 ? 0x20 : c);
      g.style = style;
      g.advance = zero_width(c) ? 0 : face->advance(g.glyph_id) * sx;
      g.x_scale = sx;
      g.y_scale = sy;
      g.size = size;
      g.leading = leading;
      g.ascent = face->ascent() * sy;
      g.descent = face->descent() * sy;
      g.cap_height = face->cap_height() * sy;
      g.x_height = face->x_height() * sy;
      g.space_width = space;
      g.break_after = break_class(c);
      out.glyphs.push_back(std::move(g));
    }
  }
}

// Sets the paragraph line by line from the cursor the paragraph before left, and leaves it after
// the last line. Each pass either places one line or moves the cursor on and tries the same glyphs
// again, so `first` advances only with a placed line. When the frames run out it returns before
// the ParaInfo is recorded, and does not itself take back the lines already placed.
SetOutcome set_lines(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& prep) {
  const attrs::ParaProps& para = resolved.para;
  const TextRange range = run.ranges[p];
  const std::vector<shape::Glyph>& glyphs = prep.glyphs;
  Cursor& cur = run.cursor;
  const double left_indent = clamp_offset(para.left_indent);
  const double right_indent = clamp_offset(para.right_indent);
  const double first_indent = clamp_offset(para.first_line_indent);

  breaker::Params params;
  params.spacing.word_min = para.word_space_min;
  params.spacing.word_desired = para.word_space_desired;
  params.spacing.word_max = para.word_space_max;

  std::vector<breaker::Break> breaks;
  std::size_t next_break = 0;  // index into breaks of the line being set
  // Break ends count from this glyph, not from the start of the paragraph: with broken_from 40, a
  // break end of 12 is glyph 52.
  std::size_t broken_from = 0;  // the glyph the current breaks were computed from
  double broken_width = -1;     // the measure they were computed for
  std::size_t first = 0;        // the next glyph to set
  std::uint64_t lines_placed = 0;
  std::uint64_t lines_here = 0;  // in the current column
  const std::uint64_t start_frame = cur.frame, start_column = cur.column;
  // Without a band_top the first line is set by the frame's first-baseline rule, as the top line
  // of its column. Read before the loop, since the first placed line fills band_top.
  const bool at_top = !cur.band_top.has_value();

  // An empty paragraph still sets one empty line.
  const bool empty = glyphs.empty();
  // Counting lines rather than glyphs for an empty paragraph keeps it in the loop through skipped
  // columns until its one line is placed.
  while (empty ? lines_placed == 0 : first < glyphs.size()) {
    if (cur.past(run.specs.size())) {
      // The first byte not yet set. An offset handed back for it means setting must go on again
      // from there; none means it stops here.
      const std::uint64_t offset = empty ? range.start : glyphs[first].text_pos;
      if (std::optional<std::uint64_t> back = run.out_of_frames(offset))
        return {SetOutcome::Kind::rewind, *back};
      return {SetOutcome::Kind::stopped, 0};
    }
    const FrameSpec& spec = run.specs[cur.frame];
    const std::vector<Rect>& cols = run.columns[cur.frame];
    // A frame without columns is passed over before anything is indexed; otherwise cols.size() - 1
    // below would wrap round.
    if (cols.empty()) {
      cur.next_column(run.columns);
      continue;
    }
    const Rect column = cols[std::min<std::size_t>(cur.column, cols.size() - 1)];
    double x0 = column.x0, x1 = column.x1;
    const bool first_line = lines_placed == 0;
    const double indent_first = first_line ? first_indent : 0;

    // Break the rest of the paragraph against this measure when it is not broken for it yet.
    const double measure = std::max(x1 - x0 - left_indent - right_indent, 1.0);
    // Breaks are kept from line to line while the measure stays the same, so a paragraph in equal
    // columns need not be broken for each line. The start value -1 never matches, since a measure
    // is at least 1.
    if (!empty && (broken_width != measure || next_break >= breaks.size())) {
      const std::span<const shape::Glyph> rest(glyphs.data() + first, glyphs.size() - first);
      const double first_width = std::max(measure - indent_first, 1.0);
      breaks = breaker::greedy(
          rest, [&](std::size_t line) { return line == 0 ? first_width : measure; }, {}, params);
      broken_from = first;
      broken_width = measure;
      next_break = 0;
    }
    std::size_t end = first;
    bool hyphenated = false;
    if (!empty) {
      end = broken_from + breaks[next_break].end;
      hyphenated = breaks[next_break].hyphenated;
    }

    // Line metrics.
    double ascent = 0, descent = 0, leading = 0, cap = 0, xh = 0;
    for (std::size_t i = first; i < end; ++i) {
      ascent = std::max(ascent, glyphs[i].ascent);
      descent = std::max(descent, glyphs[i].descent);
      leading = std::max(leading, glyphs[i].leading);
      cap = std::max(cap, glyphs[i].cap_height);
      xh = std::max(xh, glyphs[i].x_height);
    }
    if (empty || end == first) {
      ascent = prep.ascent;
      descent = prep.descent;
      leading = prep.leading;
      cap = 0.72 * prep.ascent;
      xh = 0.5 * prep.ascent;
    }

    double baseline;
    // Below another line, the baseline is the last one plus this line's leading and the gaps
    // waiting in the cursor: 100 with a leading of 12 and 6 of space after gives 118. At the top
    // of a column the gaps are not used.
    if (cur.band_top)
      baseline = *cur.band_top + leading + cur.band_aux2 + cur.band_aux;
    else
      baseline = column.y0 + first_baseline_offset(spec, ascent, cap, xh, leading, prep.size);
    if (spec.baseline_grid && spec.baseline_grid->increment > 0 &&
        (para.grid_align == attrs::GridAlign::allLines ||
         (para.grid_align == attrs::GridAlign::firstLineOnly && first_line))) {
      // Moves the baseline down to the next grid line: origin 36, increment 12 and baseline 50
      // give 60. The 1e-6 keeps a baseline already on the grid, give or take rounding, from
      // dropping a whole increment.
      const double o = spec.baseline_grid->origin, inc = spec.baseline_grid->increment;
      baseline = o + std::ceil((baseline - o) / inc - 1e-6) * inc;
    }
    if (!spec.wraps.empty()) {
      const double clearance = cur.band_top ? leading : baseline - column.y0;
      if (std::optional<Slot> slot = wrap_slot(spec.wraps, column, baseline, ascent, descent, clearance, leading,
                                               prep.size)) {
        baseline = slot->y;
        x0 = slot->x0;
        x1 = slot->x1;
      } else {
        // No slot is left beside the wraps: a baseline past the column's foot makes the fit test
        // below fail, so the line moves on.
        baseline = std::max(baseline, column.y1) + 1;
      }
    }

    // Fit; a line that does not fit moves on to the next column and is measured again there.
    if (!(column.y1 + 0.01 >= baseline + descent)) {
      // The test is negated so that a NaN baseline counts as not fitting too, and the 0.01
      // forgives rounding. `first` is unchanged, so the same glyphs are tried again in the next
      // column.
      cur.next_column(run.columns);
      lines_here = 0;
      continue;
    }
    // Room narrowed by wrap: break the rest again for this line's width when it no longer fits.
    const double room = std::max(x1 - x0 - left_indent - right_indent, 1.0);
    // A line broken for 200 points with only 120 left beside an object would run into it. A slot
    // as wide as the measure keeps its breaks.
    if (!empty && room < broken_width - 1e-9) {
      const std::span<const shape::Glyph> rest(glyphs.data() + first, glyphs.size() - first);
      const double first_width = std::max(room - indent_first, 1.0);
      breaks = breaker::greedy(
          rest, [&](std::size_t line) { return line == 0 ? first_width : room; }, {}, params);
      broken_from = first;
      broken_width = -1;  // broken for this line only
      next_break = 0;
      // The old end belongs to the breaks just replaced, so both values are read again before any
      // glyph is placed.
      end = broken_from + breaks[0].end;
      hyphenated = breaks[0].hyphenated;
    }

    Line line;
    line.baseline = baseline;
    line.left = x0;
    line.right = x1;
    line.ascent = ascent;
    line.descent = descent;
    line.leading = leading;
    line.paragraph = p;
    line.column = static_cast<std::uint32_t>(cur.column);
    line.first_in_para = first_line;
    line.hyphenated = hyphenated;
    double pen = x0 + left_indent + indent_first;
    line.glyphs.reserve(end - first + (hyphenated ? 1 : 0));
    for (std::size_t i = first; i < end; ++i) {
      const shape::Glyph& g = glyphs[i];
      PlacedGlyph pg;
      pg.source = g.source;
      pg.face = g.face;
      pg.x = pen + g.x_offset;
      // Glyph offsets count upwards, while y grows down the page.
      pg.y = -g.y_offset;
      pg.advance = g.advance;
      pg.sx = g.x_scale;
      pg.sy = g.y_scale;
      pg.byte = g.text_pos;
      pg.len = g.text_len;
      pg.gid = g.glyph_id;
      pg.style = g.style;
      pg.visible = !invisible(g.ch);
      pg.shaper_flag = g.turned;
      pen += g.advance;
      line.glyphs.push_back(std::move(pg));
    }
    // The hyphen stands for no story text, so it points at the byte after the last glyph and is
    // given no length.
    if (hyphenated && end > first) {
      const shape::Glyph& last = glyphs[end - 1];
      PlacedGlyph hy;
      hy.face = last.face;
      hy.gid = last.face ? last.face->glyph_for(0x2D) : 0;
      hy.x = pen;
      hy.advance = last.face ? last.face->advance(hy.gid) * last.x_scale : 0;
      hy.sx = last.x_scale;
      hy.sy = last.y_scale;
      hy.byte = last.text_pos + last.text_len;
      hy.style = last.style;
      pen += hy.advance;
      line.glyphs.push_back(std::move(hy));
    }
    // Trailing spaces are included, as each glyph up to the break has moved the pen.
    line.end_x = pen;
    if (empty || end == first) {
      line.start = line.end = empty ? range.start : glyphs[first].text_pos;
    } else {
      line.start = glyphs[first].text_pos;
      line.end = glyphs[end - 1].text_pos + glyphs[end - 1].text_len;
    }
    line.last_in_para = empty || end >= glyphs.size();
    run.frames[cur.frame].lines.push_back(std::move(line));
    // The baseline, not the line's foot, is what the next line measures from. The waiting gaps are
    // cleared so that the space after a paragraph counts once.
    cur.band_top = baseline;
    cur.band_height = descent;
    cur.band_aux = 0;
    cur.band_aux2 = 0;
    ++lines_placed;
    ++lines_here;
    ++next_break;
    const bool more = !empty && end < glyphs.size();
    // Read before `first` moves on: after that, end > first could no longer hold.
    const char32_t ends_with = end > first ? glyphs[end - 1].ch : 0;
    first = end;
    if (empty) break;
    // A break character inside the paragraph moves the rest on, broken again from there.
    if (more && ends_with >= 0xE002) {
      // Other characters from 0xE002 up leave the kind at anywhere, and the text simply goes on. A
      // break marker at the very end of the paragraph moves nothing here, since `more` is false.
      attrs::StartParagraph kind = attrs::StartParagraph::anywhere;
      switch (ends_with) {
        case 0xE002: kind = attrs::StartParagraph::nextColumn; break;
        case 0xE003: kind = attrs::StartParagraph::nextFrame; break;
        case 0xE004: kind = attrs::StartParagraph::nextPage; break;
        case 0xE011: kind = attrs::StartParagraph::nextOddPage; break;
        case 0xE012: kind = attrs::StartParagraph::nextEvenPage; break;
        default: break;
      }
      if (kind != attrs::StartParagraph::anywhere) {
        cur.start(kind, run.columns, run.specs, run.document);
        lines_here = 0;
        broken_width = -1;
      }
    }
  }

  // Left for the next paragraph, whose first line adds it to its baseline; if that line opens a
  // column, the sum is not used and the space falls away.
  cur.band_aux2 += clamp_length(para.space_after);
  ParaInfo info;
  info.start_frame = start_frame;
  info.start_column = start_column;
  info.end_frame = cur.frame;
  info.end_column = cur.column;
  info.lines = lines_placed;
  // The lines in the column where the paragraph ends: 7 lines split 4 and 3 give 3. The keep
  // settings are only recorded beside these counts; this function moves no line to honour them.
  info.last_lines = lines_here;
  info.keep_first = para.keep_first;
  info.keep_last = para.keep_last;
  info.keep_with_next = para.keep_with_next;
  info.at_column_top = at_top;
  info.keep_together = para.keep_lines_together;
  info.keep_all = para.keep_all_lines;
  run.para_infos.push_back(info);
  return {};
}

}  // namespace qv::compose::detail
