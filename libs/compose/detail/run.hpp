#pragma once
// The state of one composition run, owned by compose_with_db and dropped at its end, with the
// machinery that lets later checks correct earlier decisions: a snapshot before every paragraph, the
// limit tables the balancing searches write, rewinding to a paragraph, and the budgets that keep every
// correction loop finite.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "compose/composed.hpp"
#include "compose/detail/boxes.hpp"
#include "compose/detail/frame_window.hpp"
#include "compose/detail/notes.hpp"
#include "compose/detail/prepare.hpp"
#include "compose/detail/slices.hpp"
#include "compose/frame_spec.hpp"
#include "compose/hyphen.hpp"
#include "compose/run_style.hpp"
#include "compose/shaper.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"

namespace qv {
struct Document;
}

namespace qv::compose::table {
struct LaidCells;
struct Placement;
// A table record and its cells as a composition last laid them out: kept with the composed story for
// the next composition after an edit (the record is held so that its identity means that table).
struct EarlierCells {
  Shared<Table> table;
  std::shared_ptr<const LaidCells> cells;
  // Where that composition placed the table's rows, when it placed the table itself (none when it
  // took the table over from the composition before it): the next one takes over the frames whose
  // fragment comes out as it did.
  std::shared_ptr<const Placement> placement;
};
}

namespace qv::compose::detail {

// A set of frame indices held as ranges [from, to), a range added where the last one ends joined to
// it: the frames a table's rows pass through one after another are one range, however many they are.
class FrameRanges {
 public:
  struct Range {
    std::size_t from = 0, to = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };
  // Adds the frames [from, to).
  void push(std::size_t from, std::size_t to) {
    if (from >= to) return;
    count_ += to - from;
    if (!ranges_.empty() && ranges_.back().to == from)
      ranges_.back().to = to;
    else
      ranges_.push_back({from, to});
  }
  void push(std::size_t f) { push(f, f + 1); }
  // Drops the frames from `at` on.
  void drop_from(std::size_t at) {
    std::erase_if(ranges_, [&](const Range& r) { return r.from >= at; });
    count_ = 0;
    for (Range& r : ranges_) {
      r.to = std::min(r.to, at);
      count_ += r.to - r.from;
    }
  }
  bool contains(std::size_t f) const noexcept {
    return std::any_of(ranges_.begin(), ranges_.end(), [&](const Range& r) { return r.from <= f && f < r.to; });
  }
  // How many frames were added (a frame added twice counts twice).
  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  const std::vector<Range>& ranges() const noexcept { return ranges_; }

 private:
  std::vector<Range> ranges_;
  std::size_t count_ = 0;
};

struct CachedParagraph;

// Paragraphs being shaped ahead on helper threads (see shape_ahead); they read the run's document,
// story, options, fonts, frame specs and paragraph ranges. Ending it stops and joins the helpers.
class AheadBatch;
struct EndAheadBatch {
  void operator()(AheadBatch* batch) const noexcept;
};

class ParagraphRecords;
class PreparedCache;

// How far the text before a stretch of paragraphs moved, modulo 2^64.
struct ByteShift {
  std::uint64_t bytes = 0;
  ByteShift then(const ByteShift& later) const { return {bytes + later.bytes}; }
  TextRange apply(TextRange r) const {
    return {static_cast<std::size_t>(r.start + bytes), static_cast<std::size_t>(r.end + bytes)};
  }
  friend bool operator==(const ByteShift&, const ByteShift&) = default;
};
// The byte range of every paragraph. A run resumed after an edit shares the earlier run's ranges
// before and after the edit (those after it moved by the edit's bytes), and so does its record.
using ParagraphRanges = SharedSlices<TextRange, ByteShift>;
class Resumed;

// The run state at the start of a paragraph, so that the run can return there.
struct Snapshot {
  Cursor cursor;            // with its shared limit tables
  std::size_t lines = 0;    // lengths of the lists of the frame the cursor was in
  std::size_t decos = 0;
  std::size_t tables = 0;
  std::size_t shades = 0;  // and of its shading (Run::shades)
  std::uint32_t list_number = 0;  // the unnamed list's running number
};

// The footnote state a rewind restores: the restart scope and next number, how many notes were
// assigned to columns, and how many note texts were composed.
struct NotesSnapshot {
  std::optional<std::uint64_t> scope;
  std::uint32_t next = 0;
  std::uint32_t placed = 0;
  std::size_t composed = 0;
};

// What makes a paragraph's entry a place where a run resumed after an edit may begin or end, once the
// run went back for corrections (keeps, balancing). A run that goes back sets some paragraphs again
// under what later text decided, so its last state at a paragraph may hold the text after it.
// - The first arrival at the paragraph since the run last went back before it holds only what the
//   run knew then: `ahead` paragraphs past it had been started already (their text read), and the
//   run had interned `first_styles` run styles. No later correction went back before it (else the
//   entry would have gone), so the lines before it stand. With `begins` (no balancing search open, no
//   limit that the text from it on would read), a resumed run may begin there, with the limit tables
//   empty, when the edit lies past everything it had read.
// - The last arrival, whose state the entry holds: with `ends` (no search open, no limit the text from
//   it on would read, no keep move recorded for it), the rest of the run followed from that state
//   and the text from it on alone, so a resumed run whose state there is equal may take the rest.
// - `reach`: how many frames past the paragraph's own (its cursor's at the last arrival) the run had
//   entered by then, in any pass, at most (Run::furthest). Until then the run read no frame more
//   than one past that one, so a run through fewer frames, as long as it has those, went the same way
//   up to there (compose_through_with_db).
// - `spans`, `splits`, `keeps`: the corrections the run had made by its first arrival, counted at
//   most as Resume::span_total and the others are (a resumed run's from the earlier one's): what a
//   run through fewer frames begun there counts before its own.
// A count as an Arrival holds it: the largest std::uint32_t stands for any count past it.
inline std::uint32_t saturated_count(std::uint64_t n) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

struct Arrival {
  std::uint32_t ahead = 0;  // saturates: a count too large to hold begins nothing
  std::uint32_t first_styles = 0;
  std::uint32_t reach = 0;  // saturates too, as the three counts do
  std::uint32_t spans = 0;
  std::uint32_t splits = 0;
  std::uint32_t keeps = 0;
  bool begins = true;
  bool ends = true;
};

// The run's state as a paragraph starts, which a rewind returns to and which a later composition of
// the story compares its own with (detail/resume.hpp): the snapshot, the footnote state and how many
// run styles had been interned (the run styles are numbered in the order the run first meets them).
struct ParagraphStart {
  Snapshot snapshot;
  NotesSnapshot notes;
  std::uint32_t styles = 0;
  // Where a later run may begin or end (Arrival): as the run first reached the paragraph since it last
  // went back before it, and as it last did.
  Arrival arrival;
};

// Where a finished paragraph went, for the keep rules.
struct ParaInfo {
  std::uint64_t start_frame = 0;
  std::uint64_t start_column = 0;
  std::uint64_t end_frame = 0;
  std::uint64_t end_column = 0;
  std::uint64_t lines = 0;
  std::uint64_t last_lines = 0;  // lines in its last column
  // Its segments (runs of its lines in one frame and column), and the lines of the first and last:
  // what the keep options are checked against once the frames are finished.
  std::uint64_t segments = 0;
  std::uint64_t first_segment = 0;
  std::uint64_t last_segment = 0;
  std::uint32_t keep_first = 2;
  std::uint32_t keep_last = 2;
  std::uint32_t keep_with_next = 0;
  bool at_column_top = false;
  bool keep_together = false;
  bool keep_all = false;
  // Broken first fit, and prepared again in parts (prepare_part_here) wherever its lines ran on to a
  // page showing other page values: its glyphs from each such page's first line on followed from the
  // text around them alone.
  bool parts_first_fit = false;
  // Its preparation as the run's cache of prepared paragraphs holds it (kept there, or taken from
  // there), or null: a later run that sets it again unchanged takes it from here, without a look-up,
  // and does not shape it ahead.
  std::shared_ptr<const CachedParagraph> prepared;
};

// The parts of the cursor that a paragraph's state seldom holds: a span carried in its frame, an
// open split region and the limit tables (which hold anything only while a region is balanced). An
// entry holds them out of line, null when there are none, and the entries of paragraphs between
// which they did not change share one.
struct CursorRare {
  std::optional<SpanCarry> span_carry;
  std::optional<SplitRegion> split;
  SharedLimits<SpanKey> span_limits;  // null for a table without limits
  SharedLimits<SplitKey> split_limits;

  // Whether `c` holds any of them (an empty limit table counts as none).
  static bool in(const Cursor& c) {
    return c.span_carry || c.split || (c.span_limits && !c.span_limits->empty()) ||
           (c.split_limits && !c.split_limits->empty());
  }
  // `c`'s rare parts, null when it holds none.
  static std::shared_ptr<const CursorRare> of(const Cursor& c);
  // Whether these are `c`'s: its span carry and split region equal, its limit tables the same ones.
  bool same_as(const Cursor& c) const {
    return span_carry == c.span_carry && split == c.split && span_limits == held(c.span_limits) &&
           split_limits == held(c.split_limits);
  }

 private:
  template <class Key>
  static SharedLimits<Key> held(const SharedLimits<Key>& t) {
    return t && !t->empty() ? t : nullptr;
  }
};

// One paragraph's entry in the record: the run's state as the paragraph started and where the
// paragraph went (for one the run stopped in, its lines set before it stopped; empty when none was). The paragraph numbers the state holds (its own,
// where its frame's text began, a span carried or a split region begun in its frame) are counted back
// from the paragraph's own number, and limit tables are left out (a run resumed from the entry
// begins only where the text from it on reads none, Arrival): so an entry reads the same at
// whatever paragraph an edit before it moved it to.
//
// An entry is made for every paragraph a run sets, so it holds each part of the state once: the
// cursor's column state and the lengths of its frame's lists in the head, its paragraph numbers and
// deepest region line beside it, and what it seldom holds (CursorRare) out of line.
struct KeptParagraph {
  // What a resumed run reads of every entry it passes, together in the entry's first bytes: its
  // preparation (moved here from `info`, whose own stays null), where its lines went, and the parts
  // of its state compared first. The rest of the entry is read only where those agree.
  struct Head {
    std::shared_ptr<const CachedParagraph> prepared;
    std::uint64_t frame = 0;      // the cursor's frame
    std::size_t lines = 0;        // the lines of that frame (Snapshot::lines)
    std::uint64_t end_frame = 0;  // info.end_frame
    std::uint64_t count = 0;      // info.lines
    std::uint64_t column = 0;     // of the cursor, as are the next five
    std::uint64_t frame_start_line = 0;
    std::optional<double> band_top;
    double band_height = 0;
    double band_aux = 0;
    double band_aux2 = 0;
    std::size_t decos = 0;  // Snapshot's, as are the next three
    std::size_t tables = 0;
    std::size_t shades = 0;
    std::uint32_t list_number = 0;
    bool span_carry = false;  // the cursor holds one
    bool split = false;
  };
  KeptParagraph() = default;
  // An entry not sealed yet, holding the state at its paragraph's start, made in place: the cursor
  // (its rare parts as `rare` holds them, null when it has none), the lengths of its frame's lists
  // (Snapshot's), the list number, the footnote state and the count of run styles.
  struct Lengths {
    std::size_t lines = 0, decos = 0, tables = 0, shades = 0;
  };
  // Inline: the run makes one for every paragraph it sets.
  KeptParagraph(const Cursor& c, std::shared_ptr<const CursorRare> rare_parts, const Lengths& n,
                std::uint32_t list_number, const NotesSnapshot& notes_state, std::uint32_t style_count,
                const Arrival& arrived = {})
      : head{nullptr, c.frame, n.lines, 0, 0, c.column, c.frame_start_line, c.band_top, c.band_height, c.band_aux,
             c.band_aux2, n.decos, n.tables, n.shades, list_number, c.span_carry.has_value(), c.split.has_value()},
        paragraph(c.paragraph),
        frame_start_paragraph(c.frame_start_paragraph),
        region_deepest(c.region_deepest),
        rare(std::move(rare_parts)),
        notes(notes_state),
        styles(style_count),
        arrival(arrived) {}
  // Paragraph p's entry, made in place from its state and where it went.
  KeptParagraph(std::size_t p, ParagraphStart&& start, ParaInfo&& info);
  // Makes this the entry of paragraph p, from the state it holds as the run took it (its paragraph
  // numbers as they are, its limit tables) and where p went (`info`): what the constructor makes. Sealing
  // entries in order, `limitless` carries the rare parts last sealed with their limit tables left
  // out, which the next entry shares when it held the same parts as the last.
  struct Limitless {
    std::shared_ptr<const CursorRare> from;
    std::shared_ptr<const CursorRare> to;
  };
  void seal(std::size_t p, Limitless& limitless);

  // The cursor of an entry not sealed yet, as the run took it.
  Cursor taken() const;
  // The cursor of a sealed entry read as paragraph p's, its frame as the entry holds it.
  Cursor at(std::size_t p) const;

  Head head;
  // The cursor's paragraph numbers: its own and where its frame's text began, and, once sealed,
  // those of its span carry and split region (held in `rare` until then).
  std::uint64_t paragraph = 0;
  std::uint64_t frame_start_paragraph = 0;
  std::uint64_t carry_paragraph = 0;
  std::uint64_t split_paragraph = 0;
  std::optional<DeepLine> region_deepest;
  std::shared_ptr<const CursorRare> rare;
  NotesSnapshot notes;
  std::uint32_t styles = 0;
  Arrival arrival;
  ParaInfo info;
};

// One bisection of a balancing search: the y limit down to which a region's columns may be filled,
// between a lower bound known to be too small and an upper bound known to fit.
struct Bisection {
  enum class Mode : std::uint8_t { fresh, searching, settled };
  double lower = 0;
  double upper = 0;
  double tried = 0;  // the last limit written
  int iterations = 0;
  Mode mode = Mode::fresh;

  // What one step decided: the limit to write, and whether the run must go back and try it.
  struct Step {
    double limit = 0;
    bool go_on = false;
  };
  // Takes the outcome of the last try (failed, or succeeded with the region's new bottom `measured`):
  // a failure raises the lower bound to the tried limit, a success lowers the upper bound to what it
  // measured. With the budget spent, or a failure after settling, the limit becomes infinite and the
  // search ends. Otherwise after the 16th step or once the bounds are within 0.5 pt the limit becomes
  // the upper bound and the search settles; else the midpoint is tried next.
  Step step(bool failed, double measured, bool budget_spent);
};

// An open balancing search: which limit it solves and where its region begins.
struct Search {
  std::variant<SpanKey, SplitKey> key;
  std::uint64_t first_paragraph = 0;
  Bisection bisection;
  std::uint64_t serial = 0;  // 1 for the run's first search, and so on
  // A try of it set its first paragraph again from its start, no state inside it found where the
  // region begins (Run::rewind_for): none is kept for it from then on.
  bool whole = false;
};

// The run's state inside a paragraph as its lines go on at the top of a column (set_lines), kept
// while the story holds paragraphs that span or split the columns. A balancing search goes back to its
// region's first paragraph; when that paragraph began in an earlier frame or column, its lines before
// the region follow from the state at its start alone, which no limit of the region reads, so each
// try goes on from here instead and those lines stay as the first try set them.
struct InsideParagraph {
  std::size_t paragraph = 0;
  Cursor cursor;                   // its limit tables as they were then
  KeptParagraph::Lengths lengths;  // of the lists of the cursor's frame
  std::uint32_t list_counter = 0;
  NotesSnapshot notes;
  // set_lines' own state there (see lines.cpp).
  struct Lines {
    std::size_t first = 0;
    std::uint64_t lines_placed = 0, lines_here = 0, lines_before = 0;
    std::uint64_t start_frame = 0, start_column = 0;
    bool at_top = false;
    std::uint64_t first_frame = 0;
    std::size_t first_line_index = 0;
    std::uint64_t column_seen = 0, frame_seen = 0;
    std::uint64_t segments = 0, first_segment = 0, last_segment = 0, segment_frame = 0, segment_column = 0;
    std::uint32_t sub_column_seen = 0;
    std::optional<bool> in_parts_ok, carries_ok;
    std::uint64_t frame_from = 0;
    bool all_parts = true;
    Rect measure;
    // The breaks of the rest, when they are not to be made again before the next line.
    std::vector<breaker::Break> breaks;
    std::size_t next_break = 0, broken_from = 0;
    bool rebreak = true;
    double broken_width = -1;
    bool whole_breaks = false;
    // First fit handing those out, made again over the same rest (LineBreaking::Widths).
    bool first_fit = false;
    Rect measure_of_rest;
    double indents = 0;
    std::size_t rest_start = 0;
    std::uint64_t placed_before = 0;
    bool from_start = false;
  } lines;
  // The paragraph's preparation there, but for its levels (resolved again from its glyphs) and the
  // spare glyphs; one held packed or by a helper is never kept so.
  PreparedValues values;
  // The preparation's own list, shared with it from then on (and so with the state kept before it
  // in the paragraph while the paragraph is not prepared again between them, as on the columns of one
  // page); restored, shared again, so that only a later preparation that changes them copies them.
  std::shared_ptr<const std::vector<shape::Glyph>> glyphs;
  shape::SubstCtx subst;
  std::vector<Prepared::Laid> laid;
  std::vector<Prepared::Measured> measured;
  bool refs_numbered = false;
  std::optional<std::uint64_t> refs_page;
  std::shared_ptr<const CachedParagraph> source;
  bool from_cache = false;
  std::vector<std::uint32_t> interned;
  bool again_here = false;
  std::shared_ptr<const CachedParagraph> kept_first;
};

struct Run {
  // A number no earlier run had.
  static std::uint64_t next_serial() noexcept;

  const Document& document;
  const Story& story;
  const ComposeOptions& options;
  const fonts::FontDb& database;  // whose view `fonts` is; table cells are composed with it too
  fonts::ScopedFonts fonts;
  const std::vector<FrameSpec>& specs;
  // The column rectangles per spec, right to left for a right-to-left story in a horizontal frame;
  // shared with the composition's record, so that a run resumed from it does not lay them out again.
  std::shared_ptr<const std::vector<std::vector<Rect>>> column_rects;
  const std::vector<std::vector<Rect>>& columns;
  // One per spec, made as the run first reaches them (detail/frame_window.hpp).
  RunFrames frames;
  // The shading rectangles of each frame, kept apart from its decorations until the frame is finished
  // (they go in front of them then), so that a rewind drops exactly the shading set after its
  // paragraph (detail/boxes.hpp).
  FrameWindow<std::vector<Deco>> shades;
  // Which lines each decoration and shading rectangle follows when the frame is justified
  // vertically, parallel to each frame's decorations and to `shades`.
  FrameWindow<std::vector<DecoLines>> deco_lines;
  FrameWindow<std::vector<DecoLines>> shade_lines;
  DecoAnchors anchors() { return {&deco_lines, &shade_lines}; }
  // Anchors the decorations of frame f beyond those anchored already to lines `top` and `bottom`.
  void anchor_decos(std::size_t f, std::size_t top, std::size_t bottom);
  Cursor cursor;
  ParagraphRanges ranges;
  // The byte offsets of the story's endnote and anchored-object markers, in order, found once so that
  // each paragraph numbers its own from its place in these (only when the story has such notes or
  // objects). Read by the threads that shape ahead too: made before any starts, never changed.
  std::vector<std::size_t> endnote_marks;
  std::vector<std::size_t> object_marks;
  // The number of the story's first endnote (endnote_start), found once for the threads that shape
  // ahead as for the turn; only when the story has endnotes.
  std::uint64_t endnote_first = 0;
  // The document's hyphenation exceptions, made once per story and shared with its table cells.
  std::shared_ptr<const hyphen::ExceptionMap> hyph_exceptions;
  // What the story's generated markers show, made before any paragraph is shaped: the text-variable
  // values per frame (index = spec, one entry without frames; empty when the text holds no variable
  // marker), the byte offsets of the cross-reference markers in order and the text of each of the
  // story's cross-references (the k-th marker shows the k-th).
  std::vector<std::shared_ptr<const std::vector<std::string>>> variable_values;
  // The text-variable values frame `frame` shows (a frame past the list shows its last entry's); null
  // for none.
  const std::shared_ptr<const std::vector<std::string>>& variables_in(std::size_t frame) const {
    static const std::shared_ptr<const std::vector<std::string>> none;
    return variable_values.empty() ? none : variable_values[std::min(frame, variable_values.size() - 1)];
  }
  std::vector<std::size_t> xref_marks;
  std::vector<std::string> xref_texts;
  // Numbers of named-list paragraphs, index = paragraph; empty when no paragraph has one.
  std::vector<std::optional<std::uint32_t>> list_numbers;
  bool named_lists = false;                                 // some paragraph has one
  // The story's footnotes: numbered, composed and assigned to columns as the text is set, placed
  // when the run ends. Only a story composed on its own has them set: a table cell's or a footnote's
  // text is composed in a frame a million points tall, at whose foot no footnote could be seen.
  notes::Notes notes;
  // The state at the start of each paragraph this run reached and where each went, from paragraph
  // own_from on (index = paragraph − own_from): a run resumed after an edit holds its own paragraphs
  // only, the earlier ones staying in the earlier composition's record.
  std::size_t own_from = 0;
  // A resumed run's earlier record, where the paragraphs before own_from went.
  const ParagraphRecords* earlier = nullptr;
  // A resumed run's view of the earlier composition, whose lines of the paragraphs after the edit a
  // line set again in the same room takes instead of being laid out (detail/resume.hpp).
  const Resumed* resumed = nullptr;
  // The entries of the record the run makes, each holding the state at its paragraph's start as the
  // run holds it (its numbers as they are, its limit tables), which a rewind returns to, until
  // add_own_paragraphs seals them; the first `finished` of them hold in `info` where their paragraph
  // went (the others' is empty).
  std::vector<KeptParagraph> starts;
  std::size_t finished = 0;
  // Records where the paragraph being set went, in its entry (which take_snapshot made).
  void paragraph_went(ParaInfo&& info) {
    if (finished < starts.size()) starts[finished++].info = std::move(info);
  }
  // Where the paragraph last finished went (one has been).
  ParaInfo& last_finished() { return starts[finished - 1].info; }
  // The rare parts of the cursor (CursorRare) as the last entry that had any holds them, which the
  // next shares while they stay the same.
  std::shared_ptr<const CursorRare> last_rare;
  // Prepared paragraphs (detail/prepared_cache.hpp) the run takes from and keeps its own in, with
  // those of the compositions of the story before it; kept with its composition (none for the story
  // of a table cell or a footnote).
  std::shared_ptr<PreparedCache> own_prepared;
  std::size_t prepared_taken = 0;  // paragraphs taken from it
  // Bytes of text prepared again where a paragraph ran on to another page (prepare_again_here and
  // prepare_part_here, the margins of a part included).
  std::size_t prepared_again_bytes = 0;
  // The glyphs a part prepared again is shaped into (prepare_part_here), kept from part to part: each
  // is shaped over the last one's glyphs in place (most keep their face) instead of into a new list.
  std::vector<shape::Glyph> part_glyphs;
  // The total-fit breaks of the rest of a paragraph made while a balancing search sets the same
  // paragraphs again at the same places, most of them beside the same text wrap (see break_rest):
  // each with what they were made from, the glyphs, the lines' widths and the parameters, so that
  // the same rest broken again is answered from here, bit for bit what breaking it gives.
  struct KeptTotalFit {
    // The rest's glyphs: a copy, or where the rest lay in a paragraph's shared glyphs (which nothing
    // changes while they are held), that list and where in it the rest starts, with `count` glyphs.
    std::vector<shape::Glyph> glyphs;
    std::shared_ptr<const std::vector<shape::Glyph>> shared;
    std::size_t shared_from = 0;
    std::size_t count = 0;
    std::span<const shape::Glyph> rest() const noexcept {
      return shared ? std::span<const shape::Glyph>(shared->data() + shared_from, count)
                    : std::span<const shape::Glyph>(glyphs);
    }
    std::vector<double> widths;  // of the first lines; every later line as wide as the last of them
    breaker::Params params;      // without functions
    std::vector<breaker::Break> breaks;
    std::uint64_t search = 0;  // Search::serial of the search it was made in
  };
  // The room their glyphs took goes back to the thread when the run ends, for the next run's (see
  // lines.cpp): a composition that balances columns keeps a few such copies, and each new one, of up
  // to some 450 KB, was memory touched afresh in every composition.
  struct KeptTotalFits {
    std::vector<KeptTotalFit> list;  // oldest first
    KeptTotalFits() = default;
    KeptTotalFits(const KeptTotalFits&) = delete;
    KeptTotalFits& operator=(const KeptTotalFits&) = delete;
    ~KeptTotalFits();
  };
  KeptTotalFits kept_total_fit;
  std::size_t total_fits_kept = 0;    // breaks taken from there
  std::uint64_t searches_opened = 0;  // the last Search::serial given
  // The preparations of paragraphs prepared again on the pages they ran on to (prepare_again_here),
  // made while the story holds paragraphs that span or split the columns: a balancing search goes back
  // to its region's first paragraph again and again, and sets it again through the same pages, where
  // it shows the same page values as before. Each is kept with all that preparing it read that can
  // differ within a run (the paragraph's resolved attributes, the frame, column and sub-column the
  // cursor stands in, what its markers show there, the unnamed list's count before it), so that the
  // same preparation asked for again is answered from here, as preparing it again gives it.
  struct KeptAgain {
    std::size_t paragraph = 0;
    std::uint64_t frame = 0;
    std::uint64_t column = 0;
    std::uint32_t sub_column = 0;
    std::uint32_t list_counter = 0;        // before it,
    std::uint32_t list_counter_after = 0;  // and after it
    styles::ResolvedPara resolved;
    shape::SubstCtx context;
    // What it gave: its values and glyphs (its bidirectional levels are resolved again from these),
    // the glyphs shared with the preparations that took them, none of which changes them.
    PreparedValues values;
    std::shared_ptr<const std::vector<shape::Glyph>> glyphs;
  };
  std::vector<KeptAgain> kept_again;
  // The glyphs of paragraphs taken from the cache of prepared paragraphs and unpacked, under the same
  // option and while the story holds such paragraphs: each try of a balancing search takes its
  // region's paragraphs from their entries again, and unpacking one gives the same glyphs wherever the
  // entry, the paragraph's start and the run styles its styles were interned as are the same. The
  // first take is only noted (no glyphs); the second keeps its glyphs, and every later take shares
  // them with the preparations that took them before, none of which changes them (a preparation that
  // changes its glyphs makes its own first). The entry is held, so no other comes to its address. At
  // most kTaken, of at most kTakenGlyphs glyphs each; the oldest goes first.
  struct TakenGlyphs {
    std::shared_ptr<const CachedParagraph> entry;
    std::size_t start = 0;
    std::vector<std::uint32_t> styles;
    std::shared_ptr<const std::vector<shape::Glyph>> glyphs;
  };
  std::vector<TakenGlyphs> taken_glyphs;
  static constexpr std::size_t kTaken = 16;
  static constexpr std::size_t kTakenGlyphs = 8192;
  std::size_t again_kept = 0;  // preparations taken from there, and list items' first ones (compose.cpp)
  // The states inside paragraphs (InsideParagraph) of the run's present pass, in the order it took
  // them: a rewind drops those taken after the state it returns to. At most kInside, of paragraphs of
  // at most kInsideGlyphs glyphs.
  std::vector<InsideParagraph> inside;
  static constexpr std::size_t kInside = 8;
  static constexpr std::size_t kInsideGlyphs = 8192;
  // The one of those a balancing search went back to (its index there), which set_lines goes on from
  // when the run comes to its paragraph again; the lines of its frames before it were left in place.
  std::optional<std::size_t> inside_pending;
  std::size_t resumed_inside = 0;  // tries that went on so
  std::size_t inside_unprepared = 0;  // of those, the ones that took its preparation from there alone
  // Whether paragraph p goes on from inside_pending.
  const InsideParagraph* resuming_inside(std::size_t p) const {
    return inside_pending && inside[*inside_pending].paragraph == p ? &inside[*inside_pending] : nullptr;
  }
  // The lines laid out for paragraphs taken from that cache, by the entry they were taken from: a
  // later paragraph of this run taken from the same entry has the same glyphs, and a line of it set
  // in the same room takes the line laid out before (Prepared::laid) instead of laying it out again.
  // A text that repeats its paragraphs lays each of their lines out once. The entry is watched, not
  // held: one the cache has let go is never taken again, and its lines go with the run.
  struct EntryLines {
    std::weak_ptr<const CachedParagraph> entry;
    std::vector<Prepared::Laid> laid;
  };
  std::unordered_map<const CachedParagraph*, EntryLines> entry_lines;
  // Where the walks over the story's character runs stand: the first run of the paragraph last
  // prepared. Paragraphs are prepared mostly in text order, so each walks from here over its own runs
  // only (for its key, its shaping and its languages), not over every run before it.
  shape::RunPlace runs_at;
  // The count of run styles at which a resumed run was last found to hold every run style of the
  // earlier composition (holds_earlier_styles), or -1: styles are only ever added, so the run holds
  // them still while it has that many.
  std::size_t held_earlier_styles = static_cast<std::size_t>(-1);
  // Lines a resumed run set again as the earlier composition laid them out (EarlierLines).
  std::size_t lines_taken = 0;
  // Paragraphs among those set whole from such lines by the short pass (replay_moved), and of those
  // the ones it carried on into the next column.
  std::size_t replayed = 0;
  std::size_t replayed_on = 0;
  // Whether the run took the rest over inside the paragraph the edit changed (settles_in_paragraph).
  bool settled_inside = false;
  // Of those, the ones set so without being prepared (set_moved).
  std::size_t unprepared = 0;
  // Paragraphs taken from the cache whose lines were all taken so, their glyphs never unpacked.
  std::size_t left_packed = 0;
  // Times a paragraph took the breaks a helper made for it ahead of its turn (broken_ahead).
  std::size_t broken_ahead = 0;
  // Lines of those paragraphs set as the helper laid them out (take_laid_ahead).
  std::size_t laid_ahead = 0;
  // Table rows taken whole from the earlier placement, a stretch of a column at a time (rows_ahead).
  std::size_t table_rows_taken = 0;
  // Table fragments whose rows were taken whole from the earlier placement, no block tried (whole).
  std::size_t table_fragments_taken = 0;
  // Table rows a resumed run left as the earlier composition placed them, taking the rest of their
  // table and of the story over from the frame they go on into (settles_in_table).
  std::size_t table_rows_settled = 0;
  // Of the fragments taken whole, those a resumed run passed at once with their frames, without
  // entering them one by one (frames_ahead).
  std::size_t table_fragments_passed = 0;
  // Of those passed, the fragments passed on what the earlier run found of them and their frames,
  // without a look at each (table::Placement::Passed).
  std::size_t table_fragments_trusted = 0;
  // Table fragments made from the earlier composition's, only the cells laid out again placed anew
  // (emit_relaid).
  std::size_t table_fragments_relaid = 0;
  // This run among all runs, from 1: what a placement records of the frames it passed names the run
  // that found it (table::Placement::Passed::run).
  std::uint64_t serial = next_serial();
  // What the keep rules recorded, index = paragraph − own_from, a paragraph past the end unmarked
  // (a rewind cuts both lists after the paragraph it returns to): the paragraph starts in the next
  // column, or breaks to the next column after that many lines.
  std::vector<std::uint8_t> pushed;
  std::vector<std::optional<std::uint64_t>> forced_breaks;
  std::vector<std::uint8_t> spans;
  std::vector<std::uint8_t> splits;
  std::uint32_t list_counter = 0;
  shape::StyleTable style_table;
  std::uint64_t span_budget = 0;
  std::uint64_t split_budget = 0;
  std::uint64_t span_attempts = 0;
  std::uint64_t split_attempts = 0;
  std::uint64_t keep_rewinds = 0;
  std::optional<Search> search;
  // How many paragraphs the run has started (one past the furthest): a resumed run begins with the
  // earlier run's count at the entry it begins from.
  std::uint64_t reached = 0;
  // The paragraph before own_from a resumed run had to go back to, which gave it up.
  std::optional<std::size_t> wanted;
  // The furthest frame the cursor has entered, in any pass, at most: a resumed run begins with the
  // earlier run's at the entry it begins from (Arrival::reach). `reach_known` is false when that
  // does not hold for every entry of the record the run makes (Resume::reach_known).
  std::uint64_t furthest = 0;
  bool reach_known = true;
  // Takes the cursor's frame into `furthest`: called wherever the cursor may enter another frame.
  void entered() { furthest = std::max<std::uint64_t>(furthest, cursor.frame); }
  // Known already: no cell of the story's tables holds a note (else end_run looks).
  std::optional<bool> cells_noteless;
  // A resumed run: the corrections a whole composition would have made before the paragraph the run
  // begins at, at most (its entry's Arrival::spans...), which the budgets count on from.
  std::uint64_t span_before = 0;
  std::uint64_t split_before = 0;
  std::uint64_t keep_before = 0;
  // And the earlier composition's totals (Resume::span_total...), which the record's count on from:
  // those hold the corrections of the rest a run that settles takes over, which it never counts.
  std::uint64_t span_total_before = 0;
  std::uint64_t split_total_before = 0;
  std::uint64_t keep_total_before = 0;
  // Whether the corrections made, with those counted before, reach a budget: a run that may have
  // spent one can have decided otherwise than a whole composition would.
  bool may_have_spent() const {
    return (span_budget > 0 && span_before + span_attempts >= span_budget) ||
           (split_budget > 0 && split_before + split_attempts >= split_budget) ||
           keep_before + keep_rewinds >= keep_base();
  }
  // The keep rules' budget of rewinds for one span attempt: four a paragraph and 64 more.
  std::uint64_t keep_base() const { return 4 * static_cast<std::uint64_t>(paragraph_count()) + 64; }
  std::size_t paragraphs_set = 0;
  bool stopped = false;
  std::uint64_t overset_at = 0;
  // How many table cells deep the story lies (0 for a story of its own); cells below
  // limits::MAX_NESTING are not composed.
  int nesting = 0;
  // The cells of each table paragraph as last composed in this run, by paragraph (detail/table.hpp).
  std::unordered_map<std::size_t, std::shared_ptr<const table::LaidCells>> laid_tables;
  // Where each table paragraph's rows went as last placed in this run, by paragraph.
  std::unordered_map<std::size_t, std::shared_ptr<const table::Placement>> table_placements;
  // The frames of a resumed run that hold only a fragment of a table, placed as the earlier
  // composition placed it: shared with that composition whole instead of being made again (a rewind
  // drops those from its frame on).
  FrameRanges table_frames_shared;
  // A resumed run's tables as the earlier composition laid out their cells, whose cells that the edit
  // left alone it takes over instead of composing them again.
  const std::vector<table::EarlierCells>* earlier_tables = nullptr;
  // The paragraphs [ahead_first, ahead_end) were handed to shape_ahead together; the helpers of that
  // batch, if any, are last among the members so that they stop before what they read goes.
  std::size_t ahead_first = 0;
  std::size_t ahead_end = 0;
  // No paragraph from here on is shaped ahead: a run resumed after an edit shapes ahead only what it
  // must set, not the paragraphs it may yet take over from the earlier composition.
  std::size_t ahead_until = static_cast<std::size_t>(-1);
  std::unique_ptr<AheadBatch, EndAheadBatch> ahead;

  // The frames, the cursor and the document's hyphenation exceptions (`exceptions` when given); then,
  // with `derive`, what the run derives from the story's paragraphs (derive_paragraphs). A run resumed
  // after an edit derives those from the earlier run's record instead, and takes its column
  // rectangles, `laid`, from it.
  Run(const Document& doc, const Story& s, const std::vector<FrameSpec>& frame_specs, const ComposeOptions& opts,
      const fonts::FontDb& db, bool derive = true,
      std::shared_ptr<const std::vector<std::vector<Rect>>> laid = nullptr,
      std::shared_ptr<const hyphen::ExceptionMap> exceptions = nullptr);

  // variable_values and xref_texts, from the story's text and the options' page and indexes.
  void derive_generated_texts();
  // The paragraph ranges, the endnote, anchored-object and cross-reference markers, the named-list
  // numbers and the balancing budgets, from the whole story; then size_paragraph_lists.
  void derive_paragraphs();
  // The named-list numbers and the balancing budgets, from every paragraph's resolved format.
  void derive_list_numbers();
  // The per-paragraph lists sized to the paragraph count. A run resumed after an edit leaves them
  // empty: nothing it sets marks a paragraph in them, and readers take a paragraph past their end as
  // unmarked.
  void size_paragraph_lists();

  std::size_t paragraph_count() const { return ranges.size(); }
  // Where paragraph p went: as this run set it, or before own_from as the earlier composition a
  // resumed run began from set it; none for a paragraph not set yet.
  std::optional<ParaInfo> info_of(std::size_t p) const;
  bool is_pushed(std::size_t p) const { return p >= own_from && p - own_from < pushed.size() && pushed[p - own_from]; }
  std::optional<std::uint64_t> forced_break(std::size_t p) const {
    return p >= own_from && p - own_from < forced_breaks.size() ? forced_breaks[p - own_from] : std::nullopt;
  }
  void mark_pushed(std::size_t p);
  void mark_forced_break(std::size_t p, std::uint64_t lines);
  // (4 × paragraphs + 64) × (span attempts + 1): how many keep rewinds the run may make.
  std::uint64_t keep_budget() const;

  // Records the state at the start of paragraph p (dropping snapshots of p and later).
  void take_snapshot(std::size_t p);
  // How many paragraphs a run sets before it makes room in `starts` for every
  // paragraph left (a keystroke's resumed run settles long before).
  static constexpr std::size_t kOwnBeforeReserve = 64;
  // Returns to the state at the start of paragraph q: later lines, decorations, table fragments and
  // objects go (the frames stay), keep moves of later paragraphs are forgotten, a balancing search of
  // a region after q is closed (its limit went with the cursor), and the run goes on. A paragraph
  // before own_from has no state here to return to: only a resumed run has such, and it gives up on
  // a correction that would go there.
  void rewind(std::size_t q);
  // A balancing search of `key`'s region goes back to its first paragraph q: to q's state inside it
  // where the region begins (InsideParagraph), when the run holds one that the text from q's start
  // alone set; else as rewind(q). The run comes to q again as after rewind(q), its entry taken as then.
  void rewind_for(std::size_t q, const std::variant<SpanKey, SplitKey>& key);
  // Cuts the frames' lists back to `lengths` in frame `at` and empties them in every later frame.
  void cut_frames(std::uint64_t at, const KeptParagraph::Lengths& lengths);
  // One step of the open search after a try that failed, or succeeded with `measured` as the region's
  // new bottom: writes the limit; gives the paragraph to rewind to when the search goes on (or
  // always, with `rewind_anyway`). The search is closed when it settles or ends.
  std::optional<std::uint64_t> search_step(bool failed, double measured, bool rewind_anyway = false);
  // The cursor ran past the last frame with text from `offset` on still to place: an open search
  // counts it as a failed try (and gives the paragraph to rewind to); otherwise the run stops with
  // the overset at `offset`.
  std::optional<std::uint64_t> out_of_frames(std::uint64_t offset);
  // Gives frame f its column rectangles (FrameText::columns, which only finishing and the readers of
  // the composed story read), when it has none yet.
  void set_columns(std::size_t f);
};

// Whether the text from paragraph p on, set from the cursor `c`, could read a limit its tables hold:
// its current region's (span or split), or one of a region that begins at p or later. The limits of
// regions the run has left are read only by a run that goes back to them.
bool reads_limits(const Cursor& c, std::uint64_t p);

// compose_with_db for a story `nesting` table cells deep, with the host's hyphenation exceptions
// (made from the document when null). A nested story places no footnotes; its references show
// `note_numbers` (one per reference, as the host numbered them) or, without them, no number. A story
// of its own takes what it can of `earlier_prepared`, the prepared paragraphs of its composition
// before an edit, and of `earlier_tables`, its tables' cells as that composition laid them out (under
// the same options). A story whose tables' cells the caller found to hold no notes (`cells_noteless`)
// is not looked over for them again.
ComposedStory compose_nested(const Document& document, const Story& story, const std::vector<FrameSpec>& specs,
                             const ComposeOptions& options, const fonts::FontDb& database, int nesting,
                             std::shared_ptr<const hyphen::ExceptionMap> exceptions = nullptr,
                             std::span<const std::uint32_t> note_numbers = {},
                             const std::shared_ptr<const PreparedCache>& earlier_prepared = nullptr,
                             const std::vector<table::EarlierCells>* earlier_tables = nullptr,
                             bool cells_noteless = false);

}  // namespace qv::compose::detail
