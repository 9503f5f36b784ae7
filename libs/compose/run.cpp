// The composition run's setup, snapshots, rewinds and balancing searches.
#include "compose/detail/run.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compose/detail/paragraphs.hpp"
#include "compose/detail/prepare.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/variables.hpp"
#include "compose/running_index.hpp"
#include "compose/xref_index.hpp"
#include "doc/document.hpp"
#include "doc/story/endnote_start.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"

namespace qv::compose::detail {

Bisection::Step Bisection::step(bool failed, double measured, bool budget_spent) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (failed)
    lower = tried;
  else if (measured < upper)
    upper = measured;
  if (budget_spent || (failed && mode == Mode::settled)) {
    mode = Mode::settled;
    tried = inf;
    return {inf, false};
  }
  ++iterations;
  // A NaN gap (broken bounds) settles at once rather than bisecting for ever.
  if (iterations > 15 || !(upper - lower > 0.5)) {
    mode = Mode::settled;
    tried = upper;
    return {upper, false};
  }
  mode = Mode::searching;
  tried = (lower + upper) / 2;
  return {tried, true};
}

namespace {

std::shared_ptr<const std::vector<std::vector<Rect>>> lay_out_columns(const std::vector<FrameSpec>& specs,
                                                                        attrs::TextDirection direction) {
  const bool rtl = direction == attrs::TextDirection::rightToLeft;
  auto out = std::make_shared<std::vector<std::vector<Rect>>>();
  out->reserve(specs.size());
  for (const FrameSpec& spec : specs) {
    std::vector<Rect> cols = spec.columns();
    if (rtl && !spec.vertical) std::reverse(cols.begin(), cols.end());
    out->push_back(std::move(cols));
  }
  return out;
}

// The byte offsets of `marker` in `text`, in order.
std::vector<std::size_t> marks_of(std::string_view text, char32_t marker) {
  std::vector<std::size_t> marks;
  for (std::size_t at = qv::story::find_char(text, marker); at != std::string_view::npos;
       at = qv::story::find_char(text, marker, at + 3))
    marks.push_back(at);
  return marks;
}

}  // namespace

std::uint64_t Run::next_serial() noexcept {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Run::Run(const Document& doc, const Story& s, const std::vector<FrameSpec>& frame_specs, const ComposeOptions& opts,
         const fonts::FontDb& db, bool derive, std::shared_ptr<const std::vector<std::vector<Rect>>> laid,
         std::shared_ptr<const hyphen::ExceptionMap> exceptions)
    : document(doc),
      story(s),
      options(opts),
      database(db),
      fonts(db.scoped(doc.font_scope)),
      specs(frame_specs),
      column_rects(laid && laid->size() == frame_specs.size() ? std::move(laid)
                                                               : lay_out_columns(frame_specs, s.direction)),
      columns(*column_rects),
      frames(frame_specs),
      shades(frame_specs),
      deco_lines(frame_specs),
      shade_lines(frame_specs) {
  // The cursor starts with no limit tables: null reads as an empty table everywhere, and the first
  // limit a balancing search sets makes one. A table cell composes as a run of its own, so two empty
  // tables made here for every cell were two allocations a cell for nothing.
  hyph_exceptions = exceptions ? std::move(exceptions)
                               : std::make_shared<const hyphen::ExceptionMap>(
                                     hyphen::exception_map(document.hyphenation_exceptions));
  derive_generated_texts();
  if (derive) derive_paragraphs();
}

void Run::derive_generated_texts() {
  if (!document.text_variables.empty() && !variables_of(story.text).empty()) {
    // One list per distinct page: the frames of a thread share few pages.
    std::map<std::optional<std::uint64_t>, std::shared_ptr<const std::vector<std::string>>> by_page;
    const auto for_page = [&](std::optional<std::uint64_t> page) {
      auto [it, added] = by_page.try_emplace(page);
      if (added)
        it->second = std::make_shared<const std::vector<std::string>>(vars::values(document, page, options.running.get()));
      return it->second;
    };
    if (specs.empty()) variable_values.push_back(for_page(options.page));
    for (const FrameSpec& spec : specs) variable_values.push_back(for_page(options.page ? options.page : spec.page_index));
  }
  if (!story.endnotes.empty()) endnote_first = endnote_start(document, story.id);
  if (!story.xrefs.empty()) xref_texts = xref::xref_texts(document, story, options.xrefs.get());
}

void Run::derive_paragraphs() {
  ranges = ParagraphRanges(story.para_ranges());
  if (!story.endnotes.empty()) endnote_marks = marks_of(story.text, qv::story::ENDNOTE_MARK);
  if (!story.objects.empty()) object_marks = marks_of(story.text, qv::story::OBJECT_MARK);
  if (!story.xrefs.empty()) xref_marks = marks_of(story.text, qv::story::XREF_MARK);
  derive_list_numbers();
  size_paragraph_lists();
}

void Run::derive_list_numbers() {
  // Named lists: each name keeps a running number, started where the list stood before this story.
  const std::size_t n = ranges.size();
  list_numbers.assign(n, std::nullopt);
  std::map<std::string, std::uint32_t, std::less<>> running;
  const auto carried = [&](std::string_view name) -> std::uint32_t {
    if (!options.list_starts) return list_start(document, story.id, name);
    for (const auto& [list, count] : *options.list_starts)
      if (list == name) return count;
    return 0;
  };
  std::uint64_t span_paras = 0, split_paras = 0;
  const styles::Styles& styles = document.styles_or_default();
  for (std::size_t p = 0; p < n; ++p) {
    const ParaFormat& format = story.para_format(p);
    const styles::ResolvedPara resolved = styles.resolve_para(format.style, format.para, format.chars);
    const attrs::ParaProps& para = resolved.para;
    if (para.span_columns.kind == attrs::SpanColumns::Kind::span) ++span_paras;
    if (para.span_columns.kind == attrs::SpanColumns::Kind::split) ++split_paras;
    if (para.list_type != attrs::ListType::numbers || para.list_name.empty() || ranges[p].start == ranges[p].end)
      continue;
    auto it = running.find(para.list_name);
    if (it == running.end()) it = running.emplace(para.list_name, carried(para.list_name)).first;
    const std::uint32_t number = next_list_number(para.start_at, it->second);
    it->second = number;
    list_numbers[p] = number;
    named_lists = true;
  }
  if (!named_lists) list_numbers.clear();
  span_budget = 20 * span_paras;
  split_budget = 20 * split_paras;
}

void Run::size_paragraph_lists() {
  const std::size_t n = ranges.size();
  starts.reserve(n);
  spans.assign(n, 0);
  splits.assign(n, 0);
}

std::optional<ParaInfo> Run::info_of(std::size_t p) const {
  if (p >= own_from) {
    if (p - own_from < finished) return starts[p - own_from].info;
    return std::nullopt;
  }
  if (earlier && p < earlier->size()) return earlier->info(p);
  return std::nullopt;
}

void Run::mark_pushed(std::size_t p) {
  if (p < own_from) return;
  const std::size_t i = p - own_from;
  if (pushed.size() <= i) pushed.resize(i + 1, 0);
  pushed[i] = 1;
}

void Run::mark_forced_break(std::size_t p, std::uint64_t lines) {
  if (p < own_from) return;
  const std::size_t i = p - own_from;
  if (forced_breaks.size() <= i) forced_breaks.resize(i + 1);
  forced_breaks[i] = lines;
}

void Run::anchor_decos(std::size_t f, std::size_t top, std::size_t bottom) {
  if (f >= frames.size()) return;
  // Decorations a resumed run took over from an earlier composition come with their anchors
  // (UnfinishedFrame) where finishing could move them; the others are anchored alike here. A frame
  // without decorations whose anchors were never made reads as anchoring none already: it is left
  // unmade (a table cell's paragraph would make them for nothing).
  const std::size_t decos = frames[f].decos.size();
  if (decos == 0 && !deco_lines.made(f)) return;
  std::vector<DecoLines>& lines = deco_lines[f];
  if (lines.size() != decos) lines.resize(decos, DecoLines{top, bottom});
}

std::uint64_t Run::keep_budget() const { return keep_base() * (span_attempts + 1); }

bool reads_limits(const Cursor& c, std::uint64_t p) {
  if (c.span_limits) {
    const std::uint64_t from = std::min<std::uint64_t>(p, c.region_paragraph());
    for (const auto& entry : *c.span_limits)
      if (entry.first.paragraph >= from) return true;
  }
  if (c.split_limits) {
    const std::uint64_t from = c.split ? std::min<std::uint64_t>(p, c.split->paragraph) : p;
    for (const auto& entry : *c.split_limits)
      if (entry.first.paragraph >= from) return true;
  }
  return false;
}

void Run::take_snapshot(std::size_t p) {
  const std::size_t own = p - own_from;
  // Back at p by a rewind to it, the run keeps what its first arrival there since it last went back
  // before p was.
  const bool again = starts.size() > own;
  Arrival arrival;
  // Come back by rewind_for, which left the frames' lists and the footnotes placed as they stood
  // inside p: the entry holds p's start as rewind(p) leaves it, as it did before.
  std::optional<KeptParagraph::Lengths> lengths_then;
  std::uint32_t notes_placed = static_cast<std::uint32_t>(notes.placed.size());
  if (again) {
    arrival = starts[own].arrival;
    if (resuming_inside(p)) {
      const KeptParagraph& then = starts[own];
      lengths_then = {then.head.lines, then.head.decos, then.head.tables, then.head.shades};
      notes_placed = then.notes.placed;
    }
  } else {
    const std::uint64_t ahead = reached > p ? reached - p : 0;
    arrival.ahead = saturated_count(ahead);
    arrival.first_styles = static_cast<std::uint32_t>(style_table.size());
    arrival.begins = !search && !reads_limits(cursor, p);
    arrival.spans = saturated_count(span_before + span_attempts);
    arrival.splits = saturated_count(split_before + split_attempts);
    arrival.keeps = saturated_count(keep_before + keep_rewinds);
  }
  arrival.ends = !search && !is_pushed(p) && !forced_break(p) && !reads_limits(cursor, p);
  entered();
  arrival.reach = saturated_count(furthest - cursor.frame);
  reached = std::max<std::uint64_t>(reached, p + 1);
  if (again) starts.resize(own);
  finished = std::min(finished, own);
  // A run does not know how many paragraphs it will set (one resumed after an edit mostly settles
  // within a few): one that has set kOwnBeforeReserve sets at most the rest of the story (a rewind
  // sets none twice over in that list), so it gets that room once instead of growing by doubling.
  if (own == kOwnBeforeReserve && starts.capacity() <= own) {
    const std::size_t rest = paragraph_count() > own_from ? paragraph_count() - own_from : 0;
    starts.reserve(rest);
  }
  // Made in place, the cursor copied straight into it.
  KeptParagraph::Lengths lengths;
  if (lengths_then) {
    lengths = *lengths_then;
  } else if (cursor.frame < frames.size()) {
    const FrameText& f = frames[cursor.frame];
    // A frame's shading not made yet is none: read so, it is not made for the look.
    lengths = {f.lines.size(), f.decos.size(), f.tables.size(),
               shades.made(cursor.frame) ? shades[cursor.frame].size() : 0};
  }
  // The rare parts are shared with the entry before while they stay the same (a span carried through
  // the rest of its frame).
  std::shared_ptr<const CursorRare> rare;
  if (CursorRare::in(cursor)) {
    if (!last_rare || !last_rare->same_as(cursor)) last_rare = CursorRare::of(cursor);
    rare = last_rare;
  }
  starts.emplace_back(cursor, std::move(rare), lengths, list_counter,
                      NotesSnapshot{notes.scope, notes.next, notes_placed, notes.composed_count()},
                      static_cast<std::uint32_t>(style_table.size()), arrival);
}

void Run::cut_frames(std::uint64_t at, const KeptParagraph::Lengths& lengths) {
  // In frame `at` the lists keep the lengths they had; in later ones they go. Values not made yet
  // are empty already.
  const auto from_snapshot = [&](auto& window, auto&& cut) {
    for (std::size_t f = std::max<std::size_t>(window.first(), static_cast<std::size_t>(std::min<std::uint64_t>(at, window.size())));
         f < window.last(); ++f)
      if (window.made(f)) cut(window[f], f == at);
  };
  from_snapshot(frames, [&](FrameText& frame, bool here) {
    if (!here) {
      frame.lines.clear();
      frame.decos.clear();
      frame.tables.clear();
      frame.objects.clear();
      return;
    }
    frame.lines.resize(std::min(frame.lines.size(), lengths.lines));
    frame.decos.resize(std::min(frame.decos.size(), lengths.decos));
    frame.tables.resize(std::min(frame.tables.size(), lengths.tables));
    const std::size_t kept = frame.lines.size();
    std::erase_if(frame.objects, [&](const PlacedObject& o) { return o.line >= kept; });
  });
  const auto cut_to = [](std::size_t n) {
    return [n](auto& list, bool here) { list.resize(here ? std::min(list.size(), n) : 0); };
  };
  from_snapshot(shades, cut_to(lengths.shades));
  from_snapshot(shade_lines, cut_to(lengths.shades));
  from_snapshot(deco_lines, cut_to(lengths.decos));
  table_frames_shared.drop_from(at);
}

void Run::rewind(std::size_t q) {
  const std::size_t keep = q >= own_from ? q - own_from + 1 : 0;
  if (pushed.size() > keep) pushed.resize(keep);
  if (forced_breaks.size() > keep) forced_breaks.resize(keep);
  if (search && q < search->first_paragraph) search.reset();
  // What the run held inside q and later paragraphs follows from the state it goes back to no more.
  std::erase_if(inside, [&](const InsideParagraph& in) { return in.paragraph >= q; });
  inside_pending.reset();
  if (q >= own_from && q - own_from < starts.size()) {
    const KeptParagraph& snap = starts[q - own_from];
    const KeptParagraph::Head& head = snap.head;
    cut_frames(head.frame, {head.lines, head.decos, head.tables, head.shades});
    cursor = snap.taken();
    list_counter = head.list_number;
    stopped = false;
    // The footnotes assigned and composed after q go; frames hold no placed footnote yet (they are
    // placed once, when the run ends).
    const NotesSnapshot& n = snap.notes;
    notes.rewind(n.scope, n.next, n.placed);
  }
}

namespace {

// Whether two limit tables hold the same limits but for `key`'s.
template <class Key>
bool same_but(const SharedLimits<Key>& a, const SharedLimits<Key>& b, const std::optional<Key>& key) {
  if (a == b) return true;
  const auto others = [&](const SharedLimits<Key>& t) {
    std::vector<std::pair<Key, double>> out;
    if (t)
      for (const auto& [k, v] : *t)
        if (!key || !(k == *key)) out.emplace_back(k, v);
    return out;
  };
  const auto x = others(a), y = others(b);
  if (x.size() != y.size()) return false;
  // Bit for bit, and in any order (each key is there once).
  return std::all_of(x.begin(), x.end(), [&](const std::pair<Key, double>& e) {
    return std::any_of(y.begin(), y.end(), [&](const std::pair<Key, double>& o) {
      return o.first == e.first && std::bit_cast<std::uint64_t>(o.second) == std::bit_cast<std::uint64_t>(e.second);
    });
  });
}

}  // namespace

void Run::rewind_for(std::size_t q, const std::variant<SpanKey, SplitKey>& key) {
  const std::size_t own = q - own_from;
  if (!options.resume_inside_paragraph || q < own_from || own >= starts.size()) return rewind(q);
  // Where the region begins: a span's region at its frame's top, a split region at its column's.
  const SpanKey* span = std::get_if<SpanKey>(&key);
  const SplitKey* split = std::get_if<SplitKey>(&key);
  const std::uint64_t frame = span ? span->frame : split->frame;
  const std::uint64_t column = span ? 0 : split->column;
  const KeptParagraph& snap = starts[own];
  const Cursor start = snap.taken();
  std::optional<std::size_t> found;
  for (std::size_t i = inside.size(); i-- > 0;) {
    const InsideParagraph& in = inside[i];
    if (in.paragraph != q) continue;
    const std::uint32_t sub = in.cursor.split ? in.cursor.split->index : 0;
    if (in.cursor.frame == frame && in.cursor.column == column && sub == 0) {
      found = i;
      break;
    }
  }
  // Set from q's start under these limits, the lines before it would read none but the region's.
  const auto as_key = [](const auto* k) { return k ? std::optional(*k) : std::nullopt; };
  if (!found || !same_but(inside[*found].cursor.span_limits, start.span_limits, as_key(span)) ||
      !same_but(inside[*found].cursor.split_limits, start.split_limits, as_key(split))) {
    // The first try of a search sets its region from q's start, keeping what it can go on from;
    // a later one that finds nothing will not find it on the tries after it either.
    if (search && search->bisection.iterations > 1) search->whole = true;
    return rewind(q);
  }
  const std::size_t keep = own + 1;
  if (pushed.size() > keep) pushed.resize(keep);
  if (forced_breaks.size() > keep) forced_breaks.resize(keep);
  inside.resize(*found + 1);
  inside_pending = found;
  ++resumed_inside;
  const InsideParagraph& in = inside[*found];
  cut_frames(in.cursor.frame, in.lengths);
  // The run comes to q again as from rewind(q), but for the footnotes assigned to the lines before
  // the region, which stay with them.
  cursor = start;
  list_counter = snap.head.list_number;
  stopped = false;
  notes.rewind(snap.notes.scope, snap.notes.next, in.notes.placed);
}

std::optional<std::uint64_t> Run::search_step(bool failed, double measured, bool rewind_anyway) {
  if (!search) return std::nullopt;
  const bool is_span = std::holds_alternative<SpanKey>(search->key);
  const bool spent = is_span ? span_attempts >= span_budget : split_attempts >= split_budget;
  const Bisection::Step step = search->bisection.step(failed, measured, spent);
  const std::variant<SpanKey, SplitKey> key = search->key;
  const std::uint64_t first = search->first_paragraph;
  std::optional<std::uint64_t> back;
  if (step.go_on || rewind_anyway) {
    if (step.go_on) {
      if (is_span)
        ++span_attempts;
      else
        ++split_attempts;
    }
    // Rewinding restores the snapshot's cursor with its limit tables, so the new limit is written
    // after it: written before, it would be lost with the cursor it went into.
    rewind_for(static_cast<std::size_t>(first), key);
    back = first;
  }
  if (!step.go_on) search.reset();
  if (is_span)
    set_limit(cursor.span_limits, std::get<SpanKey>(key), step.limit);
  else
    set_limit(cursor.split_limits, std::get<SplitKey>(key), step.limit);
  return back;
}

void Run::set_columns(std::size_t f) {
  // Shared with the run's laid-out rectangles, and so with every composition resumed from this one.
  if (f < frames.size() && frames[f].columns.empty() && !columns[f].empty())
    frames[f].columns = ColumnRects(std::shared_ptr<const std::vector<Rect>>(column_rects, &columns[f]));
}

std::optional<std::uint64_t> Run::out_of_frames(std::uint64_t offset) {
  // The region is set again under its new limit (an infinite one when the search gave up), so the
  // run rewinds even when the search ends with this step; the closed search cannot bring it back.
  if (search) return search_step(true, 0, true);
  stopped = true;
  overset_at = offset;
  return std::nullopt;
}

}  // namespace qv::compose::detail
