// The composition run: setup, the loop over paragraphs with their start moves, and the end of the run.
#include "compose/compose.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "base/utf8.hpp"
#include "compose/detail/boxes.hpp"
#include "compose/detail/finish.hpp"
#include "compose/detail/flow.hpp"
#include "compose/detail/lengths.hpp"
#include "compose/detail/lines.hpp"
#include "compose/detail/prepare.hpp"
#include "compose/detail/prepared_cache.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/run.hpp"
#include "compose/detail/table.hpp"
#include "compose/detail/unfinished.hpp"
#include "doc/story/markers.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {

namespace {

using detail::ParagraphRecords;
using detail::ParaInfo;
using detail::Run;
using detail::column_rule_rects;
using detail::drawn_tint;
using detail::flag_keep_violations;
using detail::place_objects;
using detail::spans_columns;
using detail::vertical_justify;

// The footnotes at the foot of their columns, under their separator rules, which stay where they
// are when the frame is justified vertically (they follow no line). The frames `taken` whole from an
// earlier composition hold theirs already.
bool place_notes(Run& run, const std::vector<std::uint8_t>& taken) {
  if (run.notes.placed.empty()) return false;
  std::vector<std::size_t> decos;
  for (std::size_t f = 0; f < run.frames.size(); ++f)
    decos.push_back(f < taken.size() && taken[f] != 0 ? 0 : run.frames[f].decos.size());
  if (!run.notes.finish(run.document, run.specs, run.columns, run.frames, taken)) return false;
  constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
  for (std::size_t f = 0; f < run.frames.size(); ++f)
    if (!(f < taken.size() && taken[f] != 0) && run.deco_lines[f].size() == decos[f])
      run.deco_lines[f].resize(run.frames[f].decos.size(), {kNoLine, kNoLine});
  return true;
}

// Whether paragraph p spans the columns (or, with `split`, splits its column): as the run prepared
// it, or for a paragraph a resumed run took from the earlier composition, from its attributes.
bool divides_columns(const Run& run, std::uint64_t p, bool split) {
  if (p < run.spans.size()) return (split ? run.splits[p] : run.spans[p]) != 0;
  const ParaFormat& format = run.story.para_format(static_cast<std::size_t>(p));
  const styles::ResolvedPara resolved =
      run.document.styles_or_default().resolve_para(format.style, format.para, format.chars);
  return split ? resolved.para.span_columns.kind == attrs::SpanColumns::Kind::split : spans_columns(resolved.para);
}

// Ends the run: footnotes; each frame's text range and depth; shading put in front of the
// decorations; vertical justification; the places of the anchored objects; the positions of frames
// that received no text; the column rules after the decorations; the keep options checked for the
// paragraphs of [keeps_from, keeps_to), from where `paragraphs` says each went. A frame `taken` whole from an
// earlier composition is finished already. A frame that finishing changes (justified vertically,
// shaded, ruled) keeps itself as the paragraph loop left it (FrameText::unfinished), which is what a
// later run resumed inside it takes over. Gives whether footnotes were placed: a composition that
// placed some is resumed from only with the record of the story's own (Resume::notes).
bool finish(Run& run, const std::vector<FrameSpec>& specs, const std::vector<std::uint8_t>& taken,
            const ParagraphRecords& paragraphs, std::size_t keeps_from, std::size_t keeps_to,
            const detail::SharedFrames& shared) {
  const bool changed = place_notes(run, taken);
  // The frames finishing changes, as the paragraph loop left them.
  std::vector<std::pair<std::size_t, std::shared_ptr<detail::UnfinishedFrame>>> unfinished;
  const auto is_taken = [&](std::size_t f) { return f < taken.size() && taken[f] != 0; };
  const auto is_shared = [&](std::size_t f) { return f < taken.size() && taken[f] == detail::kShared; };
  // The frames shared with the earlier composition before and after the run's own are finished
  // already.
  const std::size_t own_from = shared.earlier ? std::min(shared.before, run.frames.size()) : 0;
  const std::size_t own_to = shared.earlier ? std::min(shared.after, run.frames.size()) : run.frames.size();
  std::uint64_t last_end = 0;
  for (std::size_t f = own_from > 0 ? own_from - 1 : 0; f < own_to; ++f) {
    if (is_shared(f)) {
      // Finished already; where its text ended is the earlier frame's end, moved with the text: of a
      // run of shared frames, the last one's.
      f = detail::taken_run_end(taken, f, own_to) - 1;
      if (f + 1 < run.frames.size() && !is_shared(f + 1))
        last_end = (*shared.earlier)[f].end + (f >= shared.after ? shared.shift.bytes : 0);
      continue;
    }
    run.set_columns(f);
    FrameText& frame = run.frames[f];
    if (frame.lines.empty()) {
      frame.start = frame.end = run.stopped && run.overset_at >= last_end ? run.overset_at : last_end;
      frame.depth = 0;
      continue;
    }
    if (is_taken(f)) {
      last_end = frame.end;
      continue;
    }
    frame.unfinished.held.reset();
    // A frame's shading and anchors not made yet are none: read so, they are not made for the look
    // (a table cell's frame would make them for nothing).
    const bool shaded = run.shades.made(f) && !run.shades[f].empty();
    if (specs[f].options.vertical_justification != VerticalJustification::top || specs[f].options.column_rule ||
        shaded) {
      auto u = std::make_shared<detail::UnfinishedFrame>();
      u->frame = frame;
      u->shades = run.shades[f];
      u->shade_lines = run.shade_lines[f];
      u->deco_lines = run.deco_lines[f];
      unfinished.emplace_back(f, std::move(u));
    }
    frame.start = frame.lines.front().start;
    frame.end = frame.lines.back().end;
    const std::uint32_t col = frame.lines.back().column;
    double deepest = -std::numeric_limits<double>::infinity();
    for (const Line& l : frame.lines)
      if (l.column == col) deepest = std::max(deepest, l.baseline + l.descent);
    frame.depth = deepest - specs[f].area.y0;
    last_end = frame.end;

    // Shading goes in front of the frame's decorations; vertical justification then moves them
    // with their lines.
    if (shaded) {
      std::vector<Deco>& shades = run.shades[f];
      std::vector<detail::DecoLines>& anchors = run.deco_lines[f];
      frame.decos.insert(frame.decos.begin(), shades.begin(), shades.end());
      anchors.insert(anchors.begin(), run.shade_lines[f].begin(), run.shade_lines[f].end());
      shades.clear();
    }
    if (specs[f].options.vertical_justification != VerticalJustification::top) {
      std::vector<detail::DecoLines>& anchors = run.deco_lines[f];
      bool spanned = false, split = false;
      std::optional<std::uint64_t> seen;
      for (const Line& l : frame.lines) {
        if (seen == l.paragraph) continue;
        seen = l.paragraph;
        spanned = spanned || divides_columns(run, l.paragraph, false);
        split = split || divides_columns(run, l.paragraph, true);
      }
      vertical_justify(frame, specs[f], spanned, split, anchors);
    }
    place_objects(frame, specs[f], run.story);
  }

  for (std::size_t f = own_from; f < own_to; ++f) {
    if (is_taken(f)) {
      f = detail::taken_run_end(taken, f, own_to) - 1;
      continue;
    }
    FrameText& frame = run.frames[f];
    const TextFrameOptions& options = specs[f].options;
    if (!options.column_rule) continue;
    const float tint = drawn_tint(options.column_rule_tint);
    for (const Rect& r : column_rule_rects(frame.columns, frame.lines, options))
      frame.decos.push_back(Deco{options.column_rule_color, r, tint});
  }

  // A frame taken whole from the earlier composition keeps its digest, unless a keep flag changed in
  // it here (the digest covers the flags).
  std::vector<std::size_t> flagged;
  flag_keep_violations(run.frames, keeps_from, keeps_to, paragraphs, &flagged);
  for (const std::size_t f : flagged)
    if (is_taken(f) && !is_shared(f)) run.frames[f].digest.value = frame_digest(run.frames[f]);
  // The unfinished frames keep the finished keep flags (the lines are the same, in the same order).
  for (auto& [f, u] : unfinished) {
    FrameText& frame = run.frames[f];
    const LineList& done = frame.lines;
    const LineList& set = u->frame.lines;
    const auto flag_differs = [&](std::size_t i) { return done[i].keep_violation != set[i].keep_violation; };
    std::size_t i = 0;
    while (i < set.size() && i < done.size() && !flag_differs(i)) ++i;
    if (i < set.size() && i < done.size()) {
      std::vector<Line>& lines = u->frame.lines.edit();
      for (; i < lines.size() && i < done.size(); ++i) lines[i].keep_violation = done[i].keep_violation;
    }
    frame.unfinished.held = std::move(u);
  }
  return changed;
}

}  // namespace

namespace detail {

attrs::StartParagraph break_after(std::string_view text, TextRange prev) {
  // Every break marker is three bytes long; step back over a well-formed sequence only.
  if (prev.end - prev.start < 3 || prev.end > text.size()) return attrs::StartParagraph::anywhere;
  // A paragraph mostly ends in a character of one byte, which no break marker is.
  if (static_cast<unsigned char>(text[prev.end - 1]) < 0x80) return attrs::StartParagraph::anywhere;
  const utf8::Sequence last = utf8::decode(text, prev.end - 3);
  if (last.len != 3) return attrs::StartParagraph::anywhere;
  return break_move(last.cp);
}

namespace {

// The resolved attributes of the last paragraph format asked for. Neighbouring paragraphs mostly
// share their style and overrides, and resolving walks the style's chain and builds every
// attribute: a format equal to the last one gets the last result.
class LastResolved {
 public:
  explicit LastResolved(const styles::Styles& styles) : styles_(styles) {}
  // Valid until the next call.
  const styles::ResolvedPara& of(const ParaFormat& format) {
    if (!resolved_ || format.style != style_ || !(format.para == para_) || !(format.chars == chars_)) {
      resolved_ = styles_.resolve_para(format.style, format.para, format.chars);
      style_ = format.style;
      para_ = format.para;
      chars_ = format.chars;
    }
    return *resolved_;
  }

 private:
  const styles::Styles& styles_;
  std::string style_;
  attrs::ParaAttrs para_;
  attrs::CharAttrs chars_;
  std::optional<styles::ResolvedPara> resolved_;
};

// The glyph list the paragraphs of a composition are prepared into is the one the thread's last
// composition left, its glyphs overwritten in place (see unpack_glyph_range): a long paragraph's,
// grown and destroyed anew every keystroke, cost a tenth of one. Kept up to kSpareGlyphs glyphs.
// So are the room of the spare glyphs beside it (Prepared::spare_glyphs, which a long paragraph
// after a short one is shaped over) and of the parts prepared again (Run::part_glyphs): grown from
// nothing in each composition, both went through every size up to the longest paragraph's, and
// from there on each was new memory to be touched page by page. Only the room is kept; the glyphs
// are let go with their composition, so no run record or face outlives it.
class SpareGlyphs {
 public:
  static constexpr std::size_t kSpareGlyphs = std::size_t{1} << 16;
  enum class List : std::uint8_t { prepared, spare, parts };
  SpareGlyphs(std::vector<shape::Glyph>& glyphs, List list) : glyphs_(glyphs), list_(list) {
    std::swap(glyphs_, spare(list_));
  }
  ~SpareGlyphs() {
    std::vector<shape::Glyph>& kept = spare(list_);
    kept.clear();
    if (glyphs_.capacity() <= kSpareGlyphs) {
      std::swap(glyphs_, kept);
      if (list_ != List::prepared) kept.clear();  // meaningless past the composition
    }
  }
  SpareGlyphs(const SpareGlyphs&) = delete;
  SpareGlyphs& operator=(const SpareGlyphs&) = delete;

 private:
  static std::vector<shape::Glyph>& spare(List list) {
    thread_local std::array<std::vector<shape::Glyph>, 3> kept;
    return kept[static_cast<std::size_t>(list)];
  }
  std::vector<shape::Glyph>& glyphs_;
  List list_;
};

// The most list items' first preparations a balancing search keeps (of up to 8,192 glyphs each).
constexpr std::size_t kFirstMemo = 16;

}  // namespace

LoopEnd compose_paragraphs(Run& run, std::size_t p, Resumed* resumed) {
  const styles::Styles& styles = run.document.styles_or_default();
  LastResolved last_resolved(styles);
  const std::vector<FrameSpec>& specs = run.specs;
  const Story& story = run.story;
  const std::size_t count = run.paragraph_count();
  // The paragraph ranges as this thread reads them, mostly one after another (the helpers shaping
  // ahead read run.ranges too, which therefore keeps no place of its own).
  const ParagraphRanges::Reader ranges(run.ranges);
  Prepared prepared;
  const SpareGlyphs spare_glyphs(prepared.glyphs.edit(), SpareGlyphs::List::prepared);
  const SpareGlyphs spare_room(prepared.spare_glyphs, SpareGlyphs::List::spare);
  const SpareGlyphs part_room(run.part_glyphs, SpareGlyphs::List::parts);
  // While a balancing search tries limits, the paragraphs of its region are set again and again in
  // the same frame: prepared once for each frame and list number, they are taken from here on the
  // later tries. (Only the column bottoms differ between tries, which move paragraphs between columns;
  // a preparation depends on the frame's page and settings but not on the column.)
  struct Place {
    std::uint64_t frame = 0;
    std::uint32_t list_counter = 0;
    // The footnote numbering state: the paragraph's reference numbers follow from it.
    std::optional<std::uint64_t> notes_scope;
    std::uint32_t notes_next = 0;
    bool operator==(const Place&) const = default;
  };
  struct Memo {
    Place place;
    std::uint32_t list_counter_after = 0;
    Prepared prepared;
  };
  std::unordered_map<std::size_t, Memo> memo;
  std::optional<Memo> last;  // where the paragraph `prepared` holds was prepared
  // A list item set on into a later frame is prepared again there and so not kept above: its
  // preparation where it began is kept here (detail::first_preparation), for the same place.
  struct FirstMemo {
    Place place;
    std::uint32_t list_counter_after = 0;
    detail::FirstPreparation kept;
  };
  std::unordered_map<std::size_t, FirstMemo> first_memo;  // at most kFirstMemo, while a search is open
  std::size_t last_p = 0;
  // A resumed run goes back only to paragraphs it set itself: one before those gives it up, and the
  // run says where it had to go (its caller may begin again there).
  const auto gives_up = [&](std::uint64_t to) {
    if (!resumed || to >= run.own_from) return false;
    run.wanted = static_cast<std::size_t>(to);
    return true;
  };
  while (p < count) {
    // The last paragraph's preparation is kept while a search is open (moved: it is not needed
    // until the same paragraph comes round again).
    if (last && run.search) {
      last->prepared = std::move(prepared);
      last->prepared.spare_glyphs = {};  // of use only to the paragraphs shaped next
      memo.insert_or_assign(last_p, std::move(*last));
    }
    last.reset();
    if (!run.search) {
      memo.clear();
      first_memo.clear();
    }
    if (resumed && settles(*resumed, run, p)) return LoopEnd::settled;
    run.cursor.paragraph = p;
    run.take_snapshot(p);
    // A span search whose frame the cursor has already left failed its try: the region did not reach
    // the spanning paragraph in its frame. (A region whose first paragraph began in the frame before
    // is set again from there: the cursor has not reached the region's frame yet.)
    if (run.search && std::holds_alternative<SpanKey>(run.search->key) &&
        run.cursor.frame > std::get<SpanKey>(run.search->key).frame) {
      if (std::optional<std::uint64_t> back = run.search_step(true, 0, true)) {
        if (gives_up(*back)) return LoopEnd::abandoned;
        p = static_cast<std::size_t>(*back);
        continue;
      }
    }
    // The paragraph's range, read once for the pass.
    const TextRange range = ranges[p];
    const ParaFormat& format = story.para_format(p);
    const styles::ResolvedPara& resolved = last_resolved.of(format);
    detail::start_paragraph(run, p, break_before(story.text, ranges, p), resolved.para);
    if (run.cursor.past(specs.size())) {
      if (std::optional<std::uint64_t> back = run.out_of_frames(range.start)) {
        if (gives_up(*back)) return LoopEnd::abandoned;
        p = static_cast<std::size_t>(*back);
        continue;
      }
      break;
    }
    // A table paragraph is its table, never shaped. A resumed run places it as a whole one does,
    // taking the cells the edit left alone from the earlier composition.
    if (format.table) {
      if (const auto found = story.tables.find(*format.table); found != story.tables.end() && found->second) {
        const std::uint64_t start = range.start;
        const std::size_t at = qv::story::find_char(detail::paragraph_text(story, range), qv::story::TABLE_MARK);
        const std::uint64_t marker = at == std::string_view::npos ? start : start + at;
        detail::begin_table_flow(run, p, resolved.para);
        const detail::TableOutcome placed =
            detail::place_table(run, *found->second, marker, p, resolved.para, resumed);
        if (placed.kind == detail::TableOutcome::Kind::settled) return LoopEnd::settled;
        if (placed.kind == detail::TableOutcome::Kind::placed) {
          if (const std::optional<std::uint64_t> back = detail::end_table_flow(run, p)) {
            if (gives_up(*back)) return LoopEnd::abandoned;
            p = static_cast<std::size_t>(*back);
            continue;
          }
          ++p;
          continue;
        }
        if (placed.kind == detail::TableOutcome::Kind::rewind) {
          if (gives_up(placed.rewind_to)) return LoopEnd::abandoned;
          p = static_cast<std::size_t>(placed.rewind_to);
          continue;
        }
        if (std::optional<std::uint64_t> back = run.out_of_frames(start)) {
          if (gives_up(*back)) return LoopEnd::abandoned;
          p = static_cast<std::size_t>(*back);
          continue;
        }
        break;
      }
    }
    detail::shape_ahead(run, p);
    // A try going on inside the paragraph (Run::rewind_for) sets it in set_lines, which the state
    // kept there is for.
    if (resumed && !run.resuming_inside(p) && detail::set_moved(run, p, range, resolved)) {
      ++run.paragraphs_set;
      ++p;
      continue;
    }
    const Cursor& cur = run.cursor;
    const Place place{cur.frame, run.list_counter, run.notes.scope, run.notes.next};
    // A try going on inside the paragraph takes the preparation it goes on with from the state kept
    // there (set_lines restores it all, the list counter and the footnote numbers with it): preparing
    // the paragraph where it began, only to have that replaced, cost every such try a look-up and the
    // unpacking of all its glyphs. Until then only note_prepared and begin_flow read the preparation,
    // for whether and how the paragraph spans or splits, which its attributes decide alike on every
    // page. Nothing of it is kept for a later try at the paragraph's start (see `last`).
    const detail::InsideParagraph* const inside =
        run.options.inside_takes_preparation ? run.resuming_inside(p) : nullptr;
    if (inside) {
      static_cast<detail::PreparedValues&>(prepared) = inside->values;
      prepared.glyphs.share(inside->glyphs);
      prepared.packed = false;
      prepared.ahead_packed = false;
      prepared.ahead_glyphs.reset();
      prepared.ahead_as_taken = false;
      detail::note_prepared(run, p, prepared);
      ++run.inside_unprepared;
    } else if (const auto found = memo.find(p); found != memo.end() && found->second.place == place) {
      prepared = std::move(found->second.prepared);
      run.list_counter = found->second.list_counter_after;
      memo.erase(found);
      detail::number_footnotes(run, range, prepared);
      detail::note_prepared(run, p, prepared);
    } else if (const auto first = first_memo.find(p); first != first_memo.end() && first->second.place == place) {
      detail::take_first_preparation(run, p, resolved, first->second.kept, prepared);
      run.list_counter = first->second.list_counter_after;
      ++run.again_kept;
    } else {
      detail::prepare_paragraph(run, p, resolved, prepared);
      if (run.search && run.options.keep_prepared_again) {
        if (first_memo.size() < kFirstMemo || first_memo.contains(p)) {
          if (std::optional<detail::FirstPreparation> kept = detail::first_preparation(resolved, prepared))
            first_memo.insert_or_assign(p, FirstMemo{place, run.list_counter, std::move(*kept)});
        }
      }
    }
    if (run.search && !inside) {
      last.emplace(Memo{place, run.list_counter, {}});
      last_p = p;
    }
    ++run.paragraphs_set;
    if (const std::optional<std::uint64_t> back = detail::begin_flow(run, p, resolved.para, prepared)) {
      if (gives_up(*back)) return LoopEnd::abandoned;
      p = static_cast<std::size_t>(*back);
      continue;
    }
    detail::SetOutcome outcome = detail::set_lines(run, p, range, resolved, prepared, resumed);
    // Each renumbering starts from a frame further on, so this ends with the frames.
    while (outcome.kind == detail::SetOutcome::Kind::renumber) {
      // The numbers go on from the state at the paragraph's start, in the frame it moved to; the
      // list counter too goes back, as preparing counts the paragraph's list number again. Prepared
      // elsewhere than its place says, the paragraph is not kept for a later try.
      const detail::KeptParagraph& start = run.starts[p - run.own_from];
      run.notes.rewind(start.notes.scope, start.notes.next, start.notes.placed);
      run.list_counter = start.head.list_number;
      detail::prepare_paragraph(run, p, resolved, prepared);
      last.reset();
      outcome = detail::set_lines(run, p, range, resolved, prepared, resumed);
    }
    if (prepared.again_here) last.reset();
    if (outcome.kind == detail::SetOutcome::Kind::settled) {
      // The rest was taken over inside the paragraph: its preparation where it began is kept as any.
      std::shared_ptr<const detail::CachedParagraph> kept = detail::keep_prepared(run, range, prepared);
      if (p >= run.own_from && p - run.own_from < run.finished) run.starts[p - run.own_from].info.prepared = std::move(kept);
      return LoopEnd::settled;
    }
    if (outcome.kind == detail::SetOutcome::Kind::rewind) {
      if (gives_up(outcome.rewind_to)) return LoopEnd::abandoned;
      p = static_cast<std::size_t>(outcome.rewind_to);
      continue;
    }
    if (outcome.kind == detail::SetOutcome::Kind::stopped) break;
    if (const std::optional<std::uint64_t> back = detail::end_flow(run, p, prepared)) {
      if (gives_up(*back)) return LoopEnd::abandoned;
      p = static_cast<std::size_t>(*back);
      continue;
    }
    if (prepared.packed) ++run.left_packed;
    std::shared_ptr<const detail::CachedParagraph> kept = detail::keep_prepared(run, range, prepared);
    detail::keep_laid(run, kept, prepared);
    if (p >= run.own_from && p - run.own_from < run.finished) run.starts[p - run.own_from].info.prepared = std::move(kept);
    ++p;
  }
  return LoopEnd::finished;
}

void add_own_paragraphs(ParagraphRecords::Builder& records, Run& run) {
  KeptParagraph::Limitless limitless;
  for (std::size_t i = 0; i < run.starts.size(); ++i) run.starts[i].seal(run.own_from + i, limitless);
  // The entries become the record's where they are, unless the room reserved for them would stay
  // held mostly empty (a run that reserved for the rest of the story and settled or stopped early).
  std::vector<KeptParagraph>& own = run.starts;
  if (own.capacity() - own.size() > own.size() / 8 + ParagraphRecords::kSmall) own.shrink_to_fit();
  records.adopt(std::move(own));
  run.starts.clear();
  run.finished = 0;
}

// The cells of every table of the story as this run last laid them out, or as the earlier
// composition did for a table the run took over without placing it.
static std::vector<table::EarlierCells> tables_laid_out(const Run& run) {
  std::vector<table::EarlierCells> out;
  if (run.story.tables.empty()) return out;
  const auto add = [&](const std::shared_ptr<const table::LaidCells>& cells,
                       std::shared_ptr<const table::Placement> placement) {
    if (!cells || !cells->table) return;
    const auto found = run.story.tables.find(cells->table->id);
    if (found == run.story.tables.end() || found->second.get() != cells->table) return;
    for (const table::EarlierCells& e : out)
      if (e.table == found->second) return;
    out.push_back({found->second, cells, std::move(placement)});
  };
  // A table this run placed keeps where its rows went; one it took over keeps the earlier placement,
  // whose frames may since have moved on (a later placement checks each frame it takes).
  for (const auto& [p, cells] : run.laid_tables) {
    const auto placed = run.table_placements.find(p);
    add(cells, placed != run.table_placements.end() && placed->second->cells == cells ? placed->second : nullptr);
  }
  if (run.earlier_tables)
    for (const table::EarlierCells& e : *run.earlier_tables) add(e.cells, e.placement);
  return out;
}

ComposedStory end_run(Run& run, std::shared_ptr<const std::vector<FrameSpec>> specs, ParagraphRecords paragraphs,
                      const std::vector<std::uint8_t>& taken_frames, const RunOrigin& origin,
                      const SharedFrames& shared_frames) {
  // A frame without text shows where the text ran out when it did: should either composition run
  // out of frames, the frames before the edit are the run's own again, finished as the others.
  SharedFrames shared = shared_frames;
  std::vector<std::uint8_t> own_taken;
  const auto own = [&]() -> std::vector<std::uint8_t>& {
    if (own_taken.empty()) {
      own_taken = taken_frames;
      if (own_taken.size() < run.frames.size()) own_taken.resize(run.frames.size(), 0);
    }
    return own_taken;
  };
  const bool ran_out = run.stopped || shared.earlier_stopped;
  if (shared.earlier && shared.before > 0 && ran_out) {
    own();
    for (std::size_t f = 0; f < shared.before && f < run.frames.size(); ++f) {
      run.frames[f] = (*shared.earlier)[f];
      own_taken[f] = 1;
    }
    shared.before = 0;
  }
  // The frames holding only a table fragment placed as before are shared with the earlier
  // composition too (copied when the frames ran out, as those before the edit are).
  for (const FrameRanges::Range& r : run.table_frames_shared.ranges()) {
    const std::size_t to = std::min(r.to, run.frames.size());
    if (r.from >= to || !run.resumed) continue;
    if (ran_out || !shared.earlier) {
      for (std::size_t f = r.from; f < to; ++f) {
        run.frames[f] = earlier_frames(*run.resumed)[f];
        own()[f] = 1;
      }
    } else {
      std::vector<std::uint8_t>& marks = own();
      std::fill(marks.begin() + static_cast<std::ptrdiff_t>(r.from), marks.begin() + static_cast<std::ptrdiff_t>(to),
                kShared);
    }
  }
  const std::vector<std::uint8_t>& taken = own_taken.empty() ? taken_frames : own_taken;
  // Helpers still shaping ahead read the run's paragraph ranges, which the record takes.
  run.ahead.reset();
  // The keep options of the paragraphs a resumed run set itself, and of the one before them (which
  // may keep with the first); the others went where they went in the earlier composition, which
  // flagged none.
  const std::size_t keeps_from = run.own_from > 0 ? run.own_from - 1 : 0;
  const std::size_t keeps_to = origin.settled_at ? *origin.settled_at : run.paragraph_count();
  const bool finished = finish(run, run.specs, taken, paragraphs, keeps_from, keeps_to, shared);

  ComposedStory out;
  const Story& story = run.story;
  // An empty story has nothing left over, even when it has no frame to show its empty paragraph.
  if (run.stopped && !story.text.empty()) out.overset = run.overset_at;
  const std::size_t count = run.frames.size();
  const std::size_t own_from = shared.earlier ? std::min(shared.before, count) : 0;
  const std::size_t own_to = shared.earlier ? std::min(shared.after, count) : count;
  // The frames shared with the earlier composition hold no footnote (it was resumed from).
  bool placed = false;
  for (std::size_t f = own_from; f < own_to; ++f) {
    if (f < taken.size() && taken[f] == kShared) {  // the run's own frame there stays empty
      f = taken_run_end(taken, f, own_to) - 1;
      continue;
    }
    FrameText& frame = run.frames[f];
    if (f >= taken.size() || !taken[f]) frame.digest.value = frame_digest(frame);
    placed = placed || !frame.notes.empty();
  }
  if (!shared.earlier) {
    std::vector<FrameText> frames;
    frames.reserve(count);
    for (std::size_t f = 0; f < count; ++f) frames.push_back(std::move(run.frames[f]));
    out.frames = std::move(frames);
  } else {
    // The frames the run did not hold are the earlier composition's.
    FrameList::Builder frames;
    frames.take(*shared.earlier, 0, own_from, {});
    const auto is_shared = [&](std::size_t f) { return f < taken.size() && taken[f] == kShared; };
    for (std::size_t f = own_from; f < own_to;) {
      if (!is_shared(f)) {
        frames.add(std::move(run.frames[f++]));
        continue;
      }
      const std::size_t to = taken_run_end(taken, f, own_to);
      frames.take(*shared.earlier, f, to, {});
      f = to;
    }
    frames.take(*shared.earlier, own_to, count, shared.shift);
    out.frames = frames.finish();
  }
  out.run_styles = run.style_table.take();
  out.story = story.id;
  out.rev = story.rev;
  out.text_len = story.text.size();
  // A table cell's or a footnote's text is composed whole each time its host sets it, never resumed
  // from: the record, with its copies of the specs, options and paragraph ranges, would be made for
  // every cell of every table only to be let go unread.
  if (run.nesting > 0) return out;

  auto record = std::make_shared<Resume>();
  // The story's footnotes (its own and its cells') are kept for the next composition to resume from.
  // Whether every text composes alike on every page: a resumed run took only such texts over (the
  // earlier composition's and the records find_edit checked), a whole one looks at each.
  if (run.notes.places() && run.nesting == 0) {
    bool page_free = run.resumed != nullptr;
    if (!page_free) {
      page_free = true;
      for (const Shared<Footnote>& note : run.notes.notes)
        if (!note || !notes::same_on_every_page(run.document, *note)) {
          page_free = false;
          break;
        }
    }
    record->notes = run.notes.kept(run.document, page_free);
  }
  record->resumable = (!finished || record->notes) && !run.may_have_spent();
  record->reach_known = run.reach_known && story.tables.empty();
  record->span_budget = run.span_budget;
  record->split_budget = run.split_budget;
  record->span_total = run.span_total_before + run.span_attempts;
  record->split_total = run.split_total_before + run.split_attempts;
  record->keep_total = run.keep_total_before + run.keep_rewinds;
  record->specs = specs ? std::move(specs) : std::make_shared<const std::vector<FrameSpec>>(run.specs);
  record->columns = run.column_rects;
  record->options = run.options;
  record->direction = story.direction;
  record->ranges = std::move(run.ranges);
  record->endnote_marks = std::move(run.endnote_marks);
  record->object_marks = std::move(run.object_marks);
  record->list_numbers = std::move(run.list_numbers);
  record->named_lists = run.named_lists;
  record->paragraphs = std::move(paragraphs);
  record->prepared = std::move(run.own_prepared);
  record->prepared_taken = run.prepared_taken;
  record->lines_taken = run.lines_taken;
  record->left_packed = run.left_packed;
  record->prepared_again_bytes = run.prepared_again_bytes;
  record->total_fits_kept = run.total_fits_kept;
  record->again_kept = run.again_kept;
  record->resumed_inside = run.resumed_inside;
  record->inside_unprepared = run.inside_unprepared;
  record->replayed = run.replayed;
  record->replayed_on = run.replayed_on;
  record->settled_inside = run.settled_inside;
  record->unprepared = run.unprepared;
  record->broken_ahead = run.broken_ahead;
  record->laid_ahead = run.laid_ahead;
  record->table_rows_taken = run.table_rows_taken;
  record->table_fragments_taken = run.table_fragments_taken;
  record->table_rows_settled = run.table_rows_settled;
  record->table_fragments_passed = run.table_fragments_passed;
  record->table_fragments_trusted = run.table_fragments_trusted;
  // What the run's placements record of the frames they passed holds for this composition's frames
  // when each of those frames is the earlier composition's, shared whole (not copied because the
  // frames ran out, nor made again after a rewind).
  bool passes_hold = shared.earlier != nullptr && !ran_out;
  for (const auto& [p, placement] : run.table_placements)
    if (placement && placement->passed &&
        (placement->passed->run != run.serial || !run.table_frames_shared.contains(placement->passed->last_frame)))
      passes_hold = false;
  record->passes_of = passes_hold ? run.serial : 0;
  record->table_fragments_relaid = run.table_fragments_relaid;
  record->table_frames_shared = run.table_frames_shared.size();
  record->stopped = run.stopped;
  record->overset_at = run.overset_at;
  record->placed = placed;
  record->cells_noteless = run.cells_noteless ? *run.cells_noteless : !cells_hold_notes(story);
  record->tables = tables_laid_out(run);
  record->xref_marks = run.xref_marks;
  record->xref_texts = run.xref_texts;
  record->paragraphs_set = run.paragraphs_set;
  record->keep_rewinds = run.keep_rewinds;
  record->balancing_tries = run.span_attempts + run.split_attempts;
  record->resumed_at = origin.resumed_at;
  record->settled_at = origin.settled_at;
  record->settled_frames = origin.settled_frames;
  out.resume.held = std::move(record);
  return out;
}

}  // namespace detail

ComposedStory compose_story(const Document& document, StoryId story_id, const ComposeOptions& options) {
  const std::vector<FrameSpec> specs = frame_specs(document, story_id);
  const Story* story = document.story(story_id);
  if (!story) {
    ComposedStory empty;
    empty.story = story_id;
    return empty;
  }
  return compose_with_db(document, *story, specs, options, fonts::FontDb::global());
}

ComposedStory compose_with_db(const Document& document, const Story& story, const std::vector<FrameSpec>& specs,
                              const ComposeOptions& options, const fonts::FontDb& database) {
  return detail::compose_nested(document, story, specs, options, database, 0);
}

ComposedStory detail::compose_nested(const Document& document, const Story& story, const std::vector<FrameSpec>& specs,
                                     const ComposeOptions& options, const fonts::FontDb& database, int nesting,
                                     std::shared_ptr<const hyphen::ExceptionMap> exceptions,
                                     std::span<const std::uint32_t> note_numbers,
                                     const std::shared_ptr<const PreparedCache>& earlier_prepared,
                                     const std::vector<table::EarlierCells>* earlier_tables, bool cells_noteless) {
  Run run(document, story, specs, options, database, true, nullptr, std::move(exceptions));
  run.nesting = nesting;
  if (nesting == 0) {
    run.earlier_tables = earlier_tables;
    run.own_prepared = PreparedCache::following(document, &database, story, earlier_prepared);
    // Found once, for the notes and for the record the next composition reads it from.
    run.cells_noteless = cells_noteless || !detail::cells_hold_notes(story);
    run.notes = notes::Notes(document, story, *run.cells_noteless);
  } else {
    if (cells_noteless) run.cells_noteless = true;
    run.notes = notes::Notes::numbered(story, note_numbers);
  }
  detail::compose_paragraphs(run, 0, nullptr);
  detail::ParagraphRecords::Builder records;
  detail::add_own_paragraphs(records, run);
  return detail::end_run(run, nullptr, records.finish(), {});
}

}  // namespace qv::compose
