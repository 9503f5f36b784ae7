// Column and frame flow (see detail/flow.hpp).
#include "compose/detail/flow.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "compose/composed.hpp"
#include "compose/detail/lengths.hpp"
#include "compose/detail/run.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"

namespace qv::compose::detail {

namespace {

// At the top of an empty column only the odd- and even-page starts act: when the frame's page has the
// wrong parity, the cursor moves on to the first later frame of the right parity.
void parity_move(Run& run, attrs::StartParagraph kind) {
  if (kind != attrs::StartParagraph::nextOddPage && kind != attrs::StartParagraph::nextEvenPage) return;
  Cursor& cur = run.cursor;
  if (cur.past(run.specs.size())) return;
  const std::optional<std::uint64_t> page = run.specs[cur.frame].page_index;
  if (!page) return;
  const bool odd = kind == attrs::StartParagraph::nextOddPage;
  const bool is_odd = run.document.page_number(static_cast<std::size_t>(*page)) % 2 == 1;
  if (is_odd != odd) {
    cur.next_page(run.specs, run.document, odd);
    run.entered();
  }
}

// The y at which the first column of the cursor's frame begins.
double first_column_top(const Run& run) {
  const std::vector<Rect>& cols = run.columns[run.cursor.frame];
  return cols.empty() ? run.specs[run.cursor.frame].area.y0 : cols.front().y0;
}

template <class Key>
bool searching(const Run& run, const Key& key) {
  return run.search && std::holds_alternative<Key>(run.search->key) && std::get<Key>(run.search->key) == key;
}

// A search still open for another region gives way to a new one: its limit goes with it.
void drop_search(Run& run) {
  if (!run.search) return;
  if (const SpanKey* k = std::get_if<SpanKey>(&run.search->key))
    set_limit(run.cursor.span_limits, *k, std::nullopt);
  else
    set_limit(run.cursor.split_limits, std::get<SplitKey>(run.search->key), std::nullopt);
  run.search.reset();
}

// A region whose lines reach down to `deepest`, under the search for `key` when one is open: the
// outcome of the try (a bottom that is not a number failed, so no such limit is ever written), or a
// fresh search between `top` and `deepest` while attempts of its kind remain. Gives the paragraph to
// go back to when the region must be set again under a new limit.
template <class Key>
std::optional<std::uint64_t> balance(Run& run, const Key& key, std::uint64_t first, double top, double deepest,
                                     bool attempts_left) {
  const bool measured = std::isfinite(deepest);
  if (searching(run, key)) return run.search_step(!measured, deepest, !measured);
  const SharedLimits<Key>& table = [&]() -> const SharedLimits<Key>& {
    if constexpr (std::is_same_v<Key, SpanKey>)
      return run.cursor.span_limits;
    else
      return run.cursor.split_limits;
  }();
  // A limit written for the region earlier stands: the region was balanced before the run went back
  // past it for another reason.
  if (limit_of(table, key)) return std::nullopt;
  drop_search(run);
  if (!measured || !std::isfinite(top) || !attempts_left) return std::nullopt;
  run.search = Search{key, first, Bisection{.lower = top, .upper = deepest}, ++run.searches_opened};
  return run.search_step(false, deepest);
}

// The first paragraph of the chain of keep-with-next paragraphs ending at `last`: walking back while
// the paragraph before has keep-with-next and started and ended in the cursor's column.
std::size_t chain_start(const Run& run, std::size_t last) {
  const Cursor& cur = run.cursor;
  std::size_t c = last;
  while (c > 0) {
    const std::optional<ParaInfo> i = run.info_of(c - 1);
    if (!i || i->keep_with_next == 0 || i->start_frame != cur.frame || i->start_column != cur.column ||
        i->end_frame != cur.frame || i->end_column != cur.column)
      break;
    --c;
  }
  return c;
}

// Goes back to paragraph q for a keep correction.
std::uint64_t keep_rewind(Run& run, std::size_t q) {
  ++run.keep_rewinds;
  run.rewind(q);
  return q;
}

// The keep rules for a line of paragraph p that did not fit. Each rule that acts records a forced
// break or a push and goes back to that paragraph.
std::optional<std::uint64_t> keep_rules(Run& run, std::size_t p, const attrs::ParaProps& para, const Unfit& u,
                                        RemainingLines& remaining) {
  if (keep_rules_let_go(run, p, para, u)) return std::nullopt;
  const Cursor& cur = run.cursor;
  // A paragraph moves to the next column once, and never from a column's top: moved from there it
  // would leave that column empty and help nothing.
  const auto push = [&](std::size_t c) -> std::optional<std::uint64_t> {
    bool at_top;
    if (c == p) {
      at_top = u.began_at_top;
    } else {
      const std::optional<ParaInfo> i = run.info_of(c);
      at_top = !i || i->at_column_top;
    }
    if (run.is_pushed(c) || at_top) return std::nullopt;
    run.mark_pushed(c);
    return keep_rewind(run, c);
  };
  const auto force = [&](std::size_t q, std::uint64_t lines) {
    run.mark_forced_break(q, lines);
    return keep_rewind(run, q);
  };

  // a. Keep with next: the paragraph before must keep lines of this one with it.
  if (p > 0 && u.before == 0) {
    const std::optional<ParaInfo> q = run.info_of(p - 1);
    if (q && q->keep_with_next != 0 && q->end_frame == cur.frame && q->end_column == cur.column) {
      const std::uint64_t want = std::min<std::uint64_t>(remaining.count(q->keep_with_next) + u.placed, q->keep_with_next);
      if (u.here < want) {
        const std::size_t c = chain_start(run, p - 1);
        if (c == p - 1 && q->last_lines > 1 && !run.forced_break(p - 1)) {
          // The paragraph before may break earlier instead, leaving lines of its own to go along.
          const bool started_here = q->start_frame == q->end_frame && q->start_column == q->end_column;
          if (q->keep_together && !q->keep_all) {
            const std::uint64_t k = std::max<std::uint32_t>(q->keep_last, 1);
            const std::uint64_t least = started_here ? std::max<std::uint32_t>(q->keep_first, 1) : 1;
            if (q->last_lines >= k + least) return force(p - 1, q->lines - k);
          } else if (!q->keep_together) {
            return force(p - 1, q->lines - 1);
          }
        }
        if (std::optional<std::uint64_t> back = push(c)) return back;
      }
    }
  }

  // b. Keep lines together.
  if (u.here == 0 || !para.keep_lines_together) return std::nullopt;
  if (para.keep_all_lines) return u.before == 0 ? push(chain_start(run, p)) : std::nullopt;
  const std::uint64_t first = std::max<std::uint32_t>(para.keep_first, 1);
  const std::uint64_t last = std::max<std::uint32_t>(para.keep_last, 1);
  if (u.before == 0) {
    if (u.here < first) return push(chain_start(run, p));
    const std::uint64_t rest = remaining.count(last);
    if (rest >= last) return std::nullopt;
    const std::uint64_t d = last - rest;
    if (u.here >= d + first && !run.forced_break(p)) return force(p, u.placed - d);
    return push(chain_start(run, p));
  }
  const std::uint64_t rest = remaining.count(last);
  if (rest >= last) return std::nullopt;
  const std::uint64_t d = last - rest;
  if (d < u.here && !run.forced_break(p)) return force(p, u.placed - d);
  return std::nullopt;
}

// The region of split paragraphs ends: balanced over its sub-columns when it has more than one line
// in this column, then the cursor goes on below its deepest line at the column's full width. (A region
// that fits its first sub-column is balanced too: left there, the paragraphs asked to split the
// column would stand in one narrow sub-column beside empty ones.)
std::optional<std::uint64_t> end_split_region(Run& run) {
  Cursor& cur = run.cursor;
  const SplitRegion region = *cur.split;
  if (region.deepest && (region.index > 0 || region.lines > 1)) {
    const SplitKey key{cur.frame, cur.column, region.paragraph};
    const double top = region.top.value_or(region.deepest->bottom);
    if (std::optional<std::uint64_t> back = balance(run, key, region.paragraph, top, region.deepest->bottom,
                                                    run.split_attempts < run.split_budget))
      return back;
  }
  if (region.deepest) {
    cur.band_top = region.deepest->baseline;
    cur.band_height = region.deepest->descent;
  }
  cur.split.reset();
  return std::nullopt;
}

// Whether paragraph p goes on with the open split region: it splits its column exactly alike.
bool goes_on_with_split(const Run& run, std::size_t p) {
  if (p >= run.paragraph_count() || !run.cursor.split) return false;
  const ParaFormat& format = run.story.para_format(p);
  const styles::ResolvedPara resolved =
      run.document.styles_or_default().resolve_para(format.style, format.para, format.chars);
  const std::optional<SplitSettings> s = split_settings(resolved.para);
  const SplitRegion& r = *run.cursor.split;
  return s && *s == SplitSettings{r.count, r.inside_gutter, r.outside_gutter};
}

}  // namespace

bool spans_columns(const attrs::ParaProps& para) {
  return para.span_columns.kind == attrs::SpanColumns::Kind::span && para.span_columns.columns != 1;
}

void advance(Run& run, bool span) {
  Cursor& cur = run.cursor;
  if (span) {
    cur.enter_frame(run.specs.size());
    run.entered();
    return;
  }
  if (cur.split && cur.split->has_text && cur.split->index + 1 < cur.split->count) {
    cur.next_sub_column();
    return;
  }
  cur.next_column(run.columns);
  run.entered();
}

void move_by(Run& run, attrs::StartParagraph kind, bool span) {
  if (kind == attrs::StartParagraph::nextColumn) {
    advance(run, span);
  } else {
    run.cursor.start(kind, run.columns, run.specs, run.document);
    run.entered();
  }
}

void start_paragraph(Run& run, std::size_t p, attrs::StartParagraph broken_by, const attrs::ParaProps& para) {
  Cursor& cur = run.cursor;
  const bool span = spans_columns(para);
  if (broken_by != attrs::StartParagraph::anywhere) {
    if (cur.band_top)
      move_by(run, broken_by, span);
    else
      parity_move(run, broken_by);
  }
  if (run.is_pushed(p)) advance(run, span);
  if (cur.band_top)
    move_by(run, para.start_paragraph, span);
  else
    parity_move(run, para.start_paragraph);
  if (cur.band_top) cur.band_aux2 += clamp_length(para.space_before);
}

double usable_bottom(const Run& run, bool span, double bottom) {
  const Cursor& cur = run.cursor;
  if (!span && cur.span_limits && !cur.span_limits->empty()) {
    if (const std::optional<double> limit = limit_of(cur.span_limits, SpanKey{cur.frame, cur.region_paragraph()}))
      bottom = std::max(std::min(bottom, *limit), cur.region_top(first_column_top(run)));
  }
  if (cur.split && cur.split_limits && !cur.split_limits->empty()) {
    const std::optional<double> limit =
        limit_of(cur.split_limits, SplitKey{cur.frame, cur.column, cur.split->paragraph});
    if (limit && *limit < bottom) bottom = *limit;
  }
  return bottom;
}

void note_line(Run& run, const Line& line) {
  Cursor& cur = run.cursor;
  const DeepLine deep{line.baseline + line.descent, line.baseline, line.descent};
  // The later of two equally deep lines wins, and so does a line whose bottom is not a number, which
  // the balancing then takes as a failed try.
  if (!cur.region_deepest || !(deep.bottom < cur.region_deepest->bottom)) cur.region_deepest = deep;
  if (!cur.split) return;
  SplitRegion& s = *cur.split;
  s.has_text = true;
  ++s.lines;
  if (!s.deepest || !(deep.bottom < s.deepest->bottom)) s.deepest = deep;
  if (!s.top) s.top = line.baseline - line.ascent;
}

std::optional<std::uint64_t> split_try_failed(Run& run) {
  const Cursor& cur = run.cursor;
  if (!cur.split) return std::nullopt;
  const SplitKey key{cur.frame, cur.column, cur.split->paragraph};
  const std::optional<double> limit = limit_of(cur.split_limits, key);
  if (searching(run, key) && limit && std::isfinite(*limit)) return run.search_step(true, 0, true);
  return std::nullopt;
}

UnfitOutcome line_does_not_fit(Run& run, std::size_t p, const attrs::ParaProps& para, bool span, const Unfit& unfit,
                               RemainingLines& remaining) {
  using Kind = UnfitOutcome::Kind;
  Cursor& cur = run.cursor;
  // 1. The next sub-column of a split region, at the region's top.
  if (cur.split && cur.split->has_text && cur.split->index + 1 < cur.split->count) {
    cur.next_sub_column();
    return {Kind::sub_column, 0};
  }
  // 2. The last sub-column overflowed under the limit its region is being balanced with: a failed try.
  if (std::optional<std::uint64_t> back = split_try_failed(run)) return {Kind::rewind, *back};
  // 3. The keep rules, unless a forced break made the move or a split region already holds lines.
  const bool region_holds_lines = cur.split && (cur.split->has_text || cur.split->index > 0);
  if (!unfit.forced && !region_holds_lines && run.keep_rewinds < run.keep_budget())
    if (std::optional<std::uint64_t> back = keep_rules(run, p, para, unfit, remaining)) return {Kind::rewind, *back};
  // 4. On.
  advance(run, span);
  return {Kind::advanced, 0};
}

std::optional<std::uint64_t> table_moves_on(Run& run, std::size_t p, bool began_at_top) {
  const Cursor& cur = run.cursor;
  if ((cur.split && (cur.split->has_text || cur.split->index > 0)) || run.keep_rewinds >= run.keep_budget())
    return std::nullopt;
  struct OneLine final : RemainingLines {
    std::uint64_t count(std::uint64_t) override { return 1; }
  } one;
  // The table's own keep options play no part: it is one line, which never breaks.
  const attrs::ParaProps table_para;
  return keep_rules(run, p, table_para, Unfit{0, 0, 0, false, began_at_top}, one);
}

namespace {

// Paragraph p opens a split region of `count` sub-columns at the cursor's band.
void open_split(Run& run, std::size_t p, std::uint32_t count, double inside, double outside) {
  Cursor& cur = run.cursor;
  SplitRegion s;
  s.band_top = cur.band_top;
  s.band_height = cur.band_height;
  s.band_aux = cur.band_aux;
  s.band_aux2 = cur.band_aux2;
  if (cur.band_top) s.bottom = *cur.band_top + cur.band_height;
  s.count = count;
  s.inside_gutter = inside;
  s.outside_gutter = outside;
  s.paragraph = p;
  cur.split = s;
}

}  // namespace

void begin_table_flow(Run& run, std::size_t p, const attrs::ParaProps& para) {
  Cursor& cur = run.cursor;
  const std::optional<SplitSettings> split = split_settings(para);
  if (p < run.splits.size()) run.splits[p] = split ? 1 : 0;
  if (cur.split && !(split && *split == SplitSettings{cur.split->count, cur.split->inside_gutter,
                                                       cur.split->outside_gutter}))
    cur.split.reset();
  if (split && !cur.split && !cur.past(run.specs.size())) open_split(run, p, split->count, split->inside, split->outside);
}

std::optional<std::uint64_t> end_table_flow(Run& run, std::size_t p) {
  Cursor& cur = run.cursor;
  if (cur.past(run.specs.size()) || !cur.split || goes_on_with_split(run, p + 1)) return std::nullopt;
  return end_split_region(run);
}

std::optional<std::uint64_t> begin_flow(Run& run, std::size_t p, const attrs::ParaProps& para, const Prepared& prep) {
  Cursor& cur = run.cursor;
  if (prep.split && !cur.split) open_split(run, p, prep.split_count, prep.split_inside, prep.split_outside);
  if (!prep.span || cur.past(run.specs.size())) return std::nullopt;

  // The region above the span: what this frame holds since its start or since its last span.
  const std::optional<DeepLine> deepest = cur.region_deepest;
  if (deepest && run.columns[cur.frame].size() > 1) {
    const SpanKey key{cur.frame, cur.region_paragraph()};
    if (std::optional<std::uint64_t> back = balance(run, key, key.paragraph, cur.region_top(first_column_top(run)),
                                                    deepest->bottom, run.span_attempts < run.span_budget))
      return back;
  }
  // Accepted: the span starts at the first column, below the deepest line of all of them.
  cur.column = 0;
  if (deepest) {
    if (!cur.band_top) cur.band_aux2 += clamp_length(para.space_before);
    cur.band_top = deepest->baseline;
    cur.band_height = deepest->descent;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> end_flow(Run& run, std::size_t p, const Prepared& prep) {
  Cursor& cur = run.cursor;
  if (cur.past(run.specs.size())) return std::nullopt;
  if (prep.span) {
    const FrameText& frame = run.frames[cur.frame];
    if (!frame.lines.empty() && frame.lines.back().paragraph == p) {
      std::size_t first = frame.lines.size() - 1;
      while (first > 0 && frame.lines[first - 1].paragraph == p) --first;
      const Line& last = frame.lines.back();
      SpanCarry carry;
      carry.bottom = last.baseline + last.descent;
      carry.top = frame.lines[first].baseline - frame.lines[first].ascent;
      carry.baseline = last.baseline;
      carry.descent = last.descent;
      carry.aux = cur.band_aux;
      carry.aux2 = cur.band_aux2;
      carry.paragraph = p + 1;
      carry.line = frame.lines.size();
      cur.span_carry = carry;
      cur.region_deepest.reset();
    }
  }
  if (cur.split && !goes_on_with_split(run, p + 1)) return end_split_region(run);
  return std::nullopt;
}

}  // namespace qv::compose::detail
