#pragma once
// What a composition keeps so that the next composition of its story, after an edit of the text or of
// paragraph formats, can resume at the first changed paragraph instead of the story's start, and take
// the rest over once the layout settles (see recompose_with_db).
//
// The record holds the run's state at the start of every paragraph of its last pass and what the run
// derived from the whole story up front (paragraph ranges, marker places, named-list numbers), so that
// the next run derives its own from these and the edit instead of from the whole story again.
//
// Extending the composer: a value that the run carries from one paragraph to the next, or reads from
// outside the paragraph it sets, decides whether the old paragraphs after an edit may be taken over.
// It belongs in ParagraphStart (detail/run.hpp, and in resume.cpp's comparison), or must be provably equal on both
// sides, or the run must say that it cannot be resumed (Resume::resumable false).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "compose/composed.hpp"
#include "compose/detail/prepared_cache.hpp"
#include "compose/detail/run.hpp"
#include "compose/detail/slices.hpp"
#include "compose/frame_spec.hpp"
#include "doc/story/story.hpp"

namespace qv::compose::detail {

// The entries of every paragraph a run reached, in order, held as slices of shared blocks
// (SharedSlices): the record of a composition resumed after an edit shares the earlier record's
// entries before and after the edit, with a frame shift and a least style count per slice (for the
// paragraphs taken over a number of frames further on, or after the resumed run interned more run
// styles), and holds only the entries it made itself.
class ParagraphRecords {
 public:
  static constexpr std::size_t kSmall = 32;

  // Corrections added to the counts of entries taken over (Arrival::spans, splits, keeps).
  struct Corrections {
    std::uint32_t spans = 0;
    std::uint32_t splits = 0;
    std::uint32_t keeps = 0;
    Corrections then(const Corrections& later) const {
      return {sum(spans, later.spans), sum(splits, later.splits), sum(keeps, later.keeps)};
    }
    void add_to(Arrival& a) const {
      a.spans = sum(a.spans, spans);
      a.splits = sum(a.splits, splits);
      a.keeps = sum(a.keeps, keeps);
    }
    static std::uint32_t sum(std::uint32_t a, std::uint32_t b) {
      return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
    }
    friend bool operator==(const Corrections&, const Corrections&) = default;
  };

  std::size_t size() const noexcept { return entries_.size(); }
  // The run's state at the start of paragraph p and where p went (p < size()).
  ParagraphStart start(std::size_t p) const;
  ParaInfo info(std::size_t p) const;
  // info(p) without its preparation (`prepared` null): where p went, for the keep checks, without
  // counting another holder of the preparation.
  ParaInfo placement(std::size_t p) const;
  // Whether the run's state at the start of paragraph p may equal start(p): the parts of it kept as
  // they were (column, band, the lengths of its frame's lists, list and footnote numbers) are
  // compared in place. False means start(p) differs from such a state; true proves nothing.
  struct Lengths {
    std::size_t lines = 0, decos = 0, tables = 0, shades = 0;  // Snapshot's
    std::uint32_t list_number = 0;
  };
  bool may_start_as(std::size_t p, const Cursor& cursor, const Lengths& lengths) const;
  // Of start(p) and info(p), where p's lines went, without copying the entry's shared parts.
  struct Lines {
    std::uint64_t frame = 0;     // the frame the cursor stood in as p began
    std::size_t before = 0;      // the lines that frame held then
    std::uint64_t end_frame = 0;  // the frame of p's last line
    std::uint64_t count = 0;      // p's lines
  };
  Lines lines(std::size_t p) const;
  // info(p).prepared, without copying the entry (or counting another holder of the preparation).
  const std::shared_ptr<const CachedParagraph>& prepared(std::size_t p) const;
  // lines(p) and prepared(p) from one look-up of the entry, its preparation null when it has none.
  struct Placed {
    Lines lines;
    const CachedParagraph* prepared = nullptr;
  };
  Placed placed(std::size_t p) const;
  // The heap bytes held, the blocks counted whole even where other records share them.
  std::size_t bytes() const noexcept { return entries_.bytes(); }
  std::size_t blocks() const noexcept { return entries_.slices(); }

  // Makes a record entry by entry and stretch by stretch, in paragraph order.
  class Builder;
  // Makes the calls above for paragraphs read mostly one after another, on one thread, without
  // searching the record's slices for each (the record must outlive it unchanged).
  class Reader;

 private:
  // Added to every frame number of the entries, the least style count they read with, added to
  // their counts of footnotes assigned, and added to their counts of corrections (Arrival::spans and
  // the others; saturating).
  struct Shift {
    std::uint64_t frames = 0;
    std::uint32_t styles = 0;
    std::uint32_t notes = 0;
    Corrections corrections;
    Shift then(const Shift& later) const {
      return {frames + later.frames, std::max(styles, later.styles), notes + later.notes,
              corrections.then(later.corrections)};
    }
    KeptParagraph apply(KeptParagraph k) const;
    friend bool operator==(const Shift&, const Shift&) = default;
  };
  using Entries = SharedSlices<KeptParagraph, Shift>;
  static_assert(Entries::kSmall == kSmall);

  Entries entries_;
};

class ParagraphRecords::Reader {
 public:
  explicit Reader(const ParagraphRecords& records) : entries_(records.entries_) {}
  // `lengths` gives the Lengths, asked for only where the cursor's parts agree.
  template <class GetLengths>
  bool may_start_as(std::size_t p, const Cursor& c, GetLengths&& lengths) const {
    const KeptParagraph::Head& h = entries_.held(p).entry.head;
    if (!(c.column == h.column && c.band_top == h.band_top && c.band_height == h.band_height &&
          c.band_aux == h.band_aux && c.band_aux2 == h.band_aux2 && c.frame_start_line == h.frame_start_line &&
          c.span_carry.has_value() == h.span_carry && c.split.has_value() == h.split))
      return false;
    const Lengths now = lengths();
    return now.lines == h.lines && now.decos == h.decos && now.tables == h.tables && now.shades == h.shades &&
           now.list_number == h.list_number;
  }
  Lines lines(std::size_t p) const;
  const std::shared_ptr<const CachedParagraph>& prepared(std::size_t p) const;
  Placed placed(std::size_t p) const;
  ParaInfo placement(std::size_t p) const;
  // placement(p) as the entry holds it, not copied, with its frames shifted: read those from
  // start_frame and end_frame here, not from info.
  struct InPlace {
    const ParaInfo& info;
    std::uint64_t start_frame = 0, end_frame = 0;
  };
  InPlace in_place(std::size_t p) const {
    const Entries::Held held = entries_.held(p);
    const ParaInfo& info = held.entry.info;
    return {info, info.start_frame + held.shift.frames, info.end_frame + held.shift.frames};
  }

 private:
  Entries::Reader entries_;
};

class ParagraphRecords::Builder {
 public:
  // The entry of the next paragraph, p (its number in the record made), made from `start` and `info`.
  void add(std::size_t p, ParagraphStart&& start, ParaInfo&& info);
  // `entries`, sealed, as the next ones, taken over whole (one block, not copied).
  void adopt(std::vector<KeptParagraph>&& entries);
  // The entries [from, to) of `old` as the next ones, unchanged but for their frames, moved on by
  // `frames`, their style counts, raised to at least `styles`, their counts of footnotes assigned,
  // moved on by `notes` (modulo 2^32), and their counts of corrections, raised by `corrections`:
  // shared, not copied.
  void take(const ParagraphRecords& old, std::size_t from, std::size_t to, std::uint64_t frames,
            std::uint32_t styles, std::uint32_t notes = 0, const Corrections& corrections = {});
  ParagraphRecords finish();

 private:
  Entries::Builder out_;
};

struct Resume {
  // Whether a later run may resume from this one: false when it placed footnotes it keeps no record
  // of (a table cell's), or when a budget of corrections may have been spent (the run then accepted
  // a layout that a run with another count would have corrected further).
  bool resumable = true;
  // Whether every paragraph entry's Arrival::reach holds for the whole composition of the story's
  // text as it is: false when the run placed tables (their rows move the cursor on their own), or
  // took entries over from a record where it did not hold, or took the rest over after having entered
  // frames further on than the earlier run had by then.
  bool reach_known = true;
  // The story's own footnotes as the run set them, when it set any and no cell holds one.
  std::optional<notes::Kept> notes;
  // The balancing budgets the run had (20 per spanning or splitting paragraph), and the corrections
  // it and the compositions it resumed from made, counted at most (a resumed run adds its own to its
  // earlier composition's): a run resumed from this one that keeps these and its own under the
  // budgets decides every correction as a whole composition would, whatever the count it began at.
  std::uint64_t span_budget = 0;
  std::uint64_t split_budget = 0;
  std::uint64_t span_total = 0;
  std::uint64_t split_total = 0;
  std::uint64_t keep_total = 0;
  // The inputs the whole composition was made under, beside the story and document.
  std::shared_ptr<const std::vector<FrameSpec>> specs;
  std::shared_ptr<const std::vector<std::vector<Rect>>> columns;  // Run::column_rects
  ComposeOptions options;
  attrs::TextDirection direction = attrs::TextDirection::leftToRight;
  // Derived from the whole story when the run began; list_numbers is empty when no paragraph is
  // numbered in a named list.
  ParagraphRanges ranges;
  std::vector<std::size_t> endnote_marks;
  std::vector<std::size_t> object_marks;
  std::vector<std::optional<std::uint32_t>> list_numbers;
  bool named_lists = false;  // some paragraph is numbered in a named list
  // The state at the start of each paragraph the run's last pass reached, and where each went.
  ParagraphRecords paragraphs;
  // The paragraphs as the run prepared them, for the next composition to take those an edit left
  // alone from (none for a nested story).
  std::shared_ptr<const PreparedCache> prepared;
  std::size_t prepared_taken = 0;  // paragraphs the run took from the earlier composition's
  std::size_t lines_taken = 0;     // lines it took from there as laid out (Run::lines_taken)
  std::size_t left_packed = 0;     // paragraphs it set without unpacking them (Run::left_packed)
  std::size_t prepared_again_bytes = 0;  // text it prepared again on other pages (Run::prepared_again_bytes)
  std::size_t total_fits_kept = 0;       // Run::total_fits_kept
  std::size_t again_kept = 0;            // Run::again_kept
  std::size_t resumed_inside = 0;        // Run::resumed_inside
  std::size_t inside_unprepared = 0;     // Run::inside_unprepared
  std::size_t replayed = 0;        // paragraphs it set from such lines in a short pass (Run::replayed)
  std::size_t replayed_on = 0;     // of those, paragraphs carried on into the next column (Run::replayed_on)
  bool settled_inside = false;     // it took the rest over inside the edited paragraph (Run::settled_inside)
  std::size_t unprepared = 0;      // of those, paragraphs it did not prepare (Run::unprepared)
  std::size_t broken_ahead = 0;    // paragraphs it set with the breaks a helper made (Run::broken_ahead)
  std::size_t laid_ahead = 0;      // lines it set as such a helper laid them out (Run::laid_ahead)
  std::size_t table_frames_shared = 0;  // frames of table fragments it took over whole
  std::size_t table_rows_taken = 0;     // table rows it placed again as they were (Run::table_rows_taken)
  std::size_t table_fragments_taken = 0;  // table fragments whose rows it took whole
  std::size_t table_rows_settled = 0;     // table rows it took over with the rest (Run::table_rows_settled)
  std::size_t table_fragments_passed = 0;  // table fragments it passed at once (Run::table_fragments_passed)
  std::size_t table_fragments_trusted = 0;  // of those, passed on the earlier run's finding (Run::table_fragments_trusted)
  // The serial of the run that made it when every table placement that run made holds the frames it
  // passed, shared whole into this composition (table::Placement::Passed); 0 when one does not.
  std::uint64_t passes_of = 0;
  std::size_t table_fragments_relaid = 0;  // table fragments it made from the earlier ones (Run::table_fragments_relaid)
  bool stopped = false;
  std::uint64_t overset_at = 0;
  bool placed = false;  // some frame holds a footnote
  bool cells_noteless = false;  // no cell of the story's tables holds a note (cells_hold_notes)
  // Each table's cells as the run last laid them out, by table key (the earlier record's for tables
  // a resumed run took over without placing them).
  std::vector<table::EarlierCells> tables;
  // The cross-references' texts as the run set them and where their markers stand.
  std::vector<std::size_t> xref_marks;
  std::vector<std::string> xref_texts;
  // What the run that made this record did: paragraphs it set, the corrections it went back for, and
  // where it took the old composition over (none when it composed to the end or from the start).
  std::size_t paragraphs_set = 0;
  std::uint64_t keep_rewinds = 0;
  std::uint64_t balancing_tries = 0;
  std::optional<std::size_t> resumed_at;
  std::optional<std::size_t> settled_at;
  std::int64_t settled_frames = 0;
};

// The break a paragraph must honour because of how the paragraph before ended (its range `before`):
// its last character when it is a column, frame, page, odd-page or even-page break.
attrs::StartParagraph break_after(std::string_view text, TextRange before);
// The same for paragraph p, none for the first. Inline: the paragraph loop asks for every paragraph.
inline attrs::StartParagraph break_before(std::string_view text, const ParagraphRanges::Reader& ranges,
                                          std::size_t p) {
  if (p == 0 || p > ranges.size()) return attrs::StartParagraph::anywhere;
  return break_after(text, ranges[p - 1]);
}

// Where `mark` (not empty) last begins in `text`, or npos, as rfind gives: found by the mark's first byte with memrchr, which looks at many bytes a step, where rfind compares
// the whole mark at every place from the end and takes milliseconds over a book-length story.
std::size_t last_of(std::string_view text, std::string_view mark);

// Whether a table cell of the story (or of a table in a cell, from `depth` tables down) holds
// footnotes or endnotes: the host numbers and places those, which the paragraph records do not hold.
// Past the nesting limit, as if it did.
bool cells_hold_notes(const Story& story, int depth = 0);
// The same for one cell at `depth`.
bool cell_holds_notes(const Cell& cell, int depth);

// A run resumed after an edit (resume.cpp): at the start of each paragraph it is asked whether the
// layout has settled, and then takes the rest over from the earlier composition.
class Resumed;
// Whether the resumed run's layout has settled at the start of paragraph p; when it has, the rest of
// the earlier composition has been taken over into the run.
bool settles(Resumed& resumed, Run& run, std::size_t p);
// Whether the resumed run's layout settles inside table paragraph p, at the top of the frame its
// cursor has just entered with the table's rows: the caller found that the earlier composition's
// frame there begins with the same table's fragment at the same place and that the rows from there on
// are all as tall and drawn as they were (with the header and footer rows), so the earlier run placed
// the rest of the table as the run would. The rest of the story follows as it did when the state
// after the table, the earlier run's, is one settles would take the rest over at: the edit ends with
// the table (at byte `marker`), neither run had a correction pending or a limit in force there, nor
// keeps the table with the next paragraph. When it settles, every frame from the cursor's on is taken
// over from the earlier composition, and it gives where the earlier run's table paragraph went.
std::optional<ParaInfo> settles_in_table(Resumed& resumed, Run& run, std::size_t p, std::uint64_t marker);

// Whether the resumed run's layout settles inside paragraph p, the one the edit changed, at the top of
// the frame its cursor has just entered with the paragraph's text from byte `at` on still to set,
// where the paragraph is prepared again for that frame's page values and broken afresh: the earlier
// run broke it first fit and prepared it in parts there too (ParaInfo::parts_first_fit), its lines
// before that frame went frame by frame and column by column as the run's, its frame there begins
// with the line at `at`, the text the part is shaped from is the earlier one, and the run holds the
// earlier run's styles; nothing of the paragraph but its lines is drawn (no rules, shading or
// border), it keeps with no next paragraph, and neither run had a correction pending or a limit in
// force. Its lines from that frame on then come out as the earlier ones, and so does the rest of the
// story: every frame from the cursor's on is taken over from the earlier composition, and it gives
// where the earlier run's paragraph went. `carried`: the paragraph is not prepared again there but
// broken on from the line before, which must then be the earlier run's line before, moved, shaped
// from the same text and not hyphenated (what the breaker carries over from it is then the same).
std::optional<ParaInfo> settles_in_paragraph(Resumed& resumed, Run& run, std::size_t p, const attrs::ParaProps& para,
                                             std::uint64_t at, bool carried = false);

// The lines the earlier composition set for a paragraph the edit left alone, which the resumed run
// sets again where the edit moved it (after a paste, every later paragraph lands in another frame or
// at another height, and the layout never settles). A line of it set again from the same glyphs in
// the same room is the earlier line translated: its glyphs stand at the same x, their y and text
// offsets counted from the line's baseline and start. So it is taken, glyphs shared, instead of
// being laid out again.
//
// Given only when the two preparations of the paragraph are equal: it is one the prepared-paragraph
// cache may keep (its preparation reads its text, runs and format, and of its frame only whether it
// is vertical and its grid), every frame it was set in is vertical and gridded as the frame the run
// prepares it in, and none of those frames has text wrap. Its earlier lines were then all broken at
// one measure width from its first glyph on (no wrap and no break character rebreaks them): any line
// the run breaks at that width from the first glyph on has the glyph range of the earlier line of
// the same number.
struct EarlierLines {
  std::vector<const Line*> lines;    // in order
  std::vector<std::uint64_t> frames;  // the frame of each
  double width = 0;                   // the measure width every one was set at
  std::uint64_t bytes = 0;            // added to their text offsets by the edit (modulo 2^64)
};
// Paragraph p's earlier lines, for the run prepared in `frame` (none when p was changed or moved in a
// way that proves nothing, or its lines do not meet the conditions above). Held by `resumed` until
// the next call, which reuses their lists.
const EarlierLines* earlier_lines(const Resumed& resumed, const Run& run, std::size_t p, std::size_t frame);
// The earlier composition's frames, finished.
const FrameList& earlier_frames(const Resumed& resumed);
// The earlier composition's Resume::passes_of.
std::uint64_t earlier_passes_of(const Resumed& resumed);
// How many lines the earlier composition set in frame f, and a few more: room for a resumed run's
// lines there.
std::size_t earlier_frame_lines(const Resumed& resumed, std::size_t f);
// Whether paragraph p is one the edit left alone whose preparation the earlier composition kept in
// its cache of prepared paragraphs, so that the run will most likely take it from there: it is not
// shaped ahead. (Only a hint: should the run not find it there after all, it shapes it in turn.)
bool prepared_before(const Resumed& resumed, std::size_t p);
// The entry of the earlier composition's cache that new paragraph p, left alone by the edit, was
// prepared from or kept as, or null (see PreparedCache::lineage for when it may stand for a look-up).
// Held by `resumed` (or null) for as long as it lives.
const std::shared_ptr<const CachedParagraph>& prepared_entry(const Resumed& resumed, std::size_t p);
// Whether every run style the run has interned stands at the same index in the earlier
// composition's list: a glyph of an earlier line then names the style it would name now.
bool styles_as_earlier(const Resumed& resumed, const Run& run);
// Whether the run has interned every run style of the earlier composition, each at its index there.
// Then it holds the styles of every paragraph the earlier composition set, and so those of each
// entry prepared_entry gives (the entry the earlier run prepared its paragraph from or kept it as,
// whose styles it interned): interning them again adds none.
bool holds_earlier_styles(const Resumed& resumed, const Run& run);

enum class LoopEnd : std::uint8_t {
  finished,   // every paragraph set, or the frames ran out
  settled,    // the rest was taken over from the earlier composition
  abandoned,  // the resumed run had to go back before the paragraph it began at (Run::wanted)
};

// The paragraph loop from paragraph p on (the whole story from 0, with no resumed run).
LoopEnd compose_paragraphs(Run& run, std::size_t p, Resumed* resumed);

// Where a resumed run began setting paragraphs and where it took the rest over, how many frames
// further on.
struct RunOrigin {
  std::optional<std::size_t> resumed_at;
  std::optional<std::size_t> settled_at;
  std::int64_t settled_frames = 0;
};

// Adds the entries of the paragraphs the run set itself to `records`, moved out of the run (which
// is left with none).
void add_own_paragraphs(ParagraphRecords::Builder& records, Run& run);

// What a frame's entry in `taken` says when the run holds no frame there: the composed story shares
// the earlier composition's (SharedFrames).
constexpr std::uint8_t kShared = 2;

// The end of the run of frames from f on whose entries in `taken` are all taken[f], within `to` and
// the entries: a long run (the frames a table's rows pass through, shared) is passed eight entries at
// a time. f when f is past either.
inline std::size_t taken_run_end(const std::vector<std::uint8_t>& taken, std::size_t f, std::size_t to) {
  to = std::min(to, taken.size());
  if (f >= to) return f;
  const std::uint8_t value = taken[f];
  const std::uint64_t all = 0x0101010101010101ull * value;
  for (; f + 8 <= to; f += 8) {
    std::uint64_t word;
    std::memcpy(&word, taken.data() + f, 8);
    if (const std::uint64_t differs = word ^ all) {
      // Each byte that differs sets its top bit here; the lowest such byte is the first entry off the
      // run (little-endian loads as the entries' order).
      const std::uint64_t low = 0x7f7f7f7f7f7f7f7full;
      const std::uint64_t tops = (((differs & low) + low) | differs) & ~low;
      if constexpr (std::endian::native == std::endian::little)
        return f + static_cast<std::size_t>(std::countr_zero(tops) / 8);
      else
        break;
    }
  }
  while (f < to && taken[f] == value) ++f;
  return f;
}

// The frames a resumed run shares with the earlier composition instead of holding them: those before
// `before` as they were, and those from `after` on with the text before them moved by `shift`.
struct SharedFrames {
  const FrameList* earlier = nullptr;
  std::size_t before = 0;
  std::size_t after = static_cast<std::size_t>(-1);
  FrameList::Shift shift;
  bool earlier_stopped = false;  // the earlier composition ran out of frames
};

// Finishes the frames and makes the composed story with its record. `specs`: the run's frame specs
// when already shared; `paragraphs`: the record's paragraph entries; `taken`: per frame, whether it
// was taken whole from an earlier composition, its range, depth and digest set (kShared: shared with
// the earlier composition as `shared` says, the run's own frame there left empty).
ComposedStory end_run(Run& run, std::shared_ptr<const std::vector<FrameSpec>> specs, ParagraphRecords paragraphs,
                      const std::vector<std::uint8_t>& taken, const RunOrigin& origin = {},
                      const SharedFrames& shared = {});

}  // namespace qv::compose::detail
