// Footnotes while a story is composed (see detail/notes.hpp).
#include "compose/detail/notes.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "base/parallel.hpp"
#include "compose/compose.hpp"
#include "compose/detail/lengths.hpp"
#include "compose/detail/run.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/markers.hpp"
#include "doc/tables/table.hpp"

namespace qv::compose::notes {

namespace {

// The frame a footnote's text is composed in is this tall, so that no footnote runs out of room.
constexpr double kNoteFrameHeight = 1000000;

// The references' position and character style ("[None]" for none; any other name, even empty, as
// given).
void set_reference_look(const FootnoteOptions& o, shape::SubstCtx& context) {
  context.footnote_ref_position = o.ref_position;
  if (o.ref_char_style == "[None]")
    context.footnote_ref_style.reset();
  else
    context.footnote_ref_style = o.ref_char_style;
}

}  // namespace

// The key names the scope a number belongs to: take_number() starts counting again when it
// changes. It is the page itself, the index of the page's spread or the start page of its section,
// and nothing when numbering never restarts or the text has no page.
std::optional<std::uint64_t> restart_key(const Document& document, std::optional<std::uint64_t> page) {
  const FootnoteOptions& o = document.footnote_options;
  if (!page || o.restart == NoteRestart::never) return std::nullopt;
  switch (o.restart) {
    case NoteRestart::never: return std::nullopt;
    case NoteRestart::page: return page;
    case NoteRestart::spread: {
      std::uint64_t pages = 0;
      for (std::size_t s = 0; s < document.spreads.size(); ++s) {
        const Shared<Spread>& spread = document.spreads[s];
        pages += spread ? spread->pages.size() : 0;
        // Pages count from 0, so the first running total above the page marks its spread. Spreads
        // of 1, 2 and 2 pages give totals 1, 3 and 5, so page 2 stops at 3 and gets key 1.
        if (pages > *page) return s;
      }
      return std::nullopt;  // beyond every spread
    }
    case NoteRestart::section: {
      std::optional<std::uint64_t> first;
      // The latest start at or before the page wins, in whatever order the sections are stored:
      // starts 0, 4 and 10 give page 7 the key 4. A page before the first section falls back to
      // key 0.
      for (const Section& section : document.sections)
        if (section.start <= *page && (!first || section.start >= *first)) first = section.start;
      return first.value_or(0);
    }
  }
  return std::nullopt;
}

namespace {

std::vector<std::size_t> markers_of(const std::string& text) {
  std::vector<std::size_t> out;
  // The mark takes three bytes in UTF-8, so the search goes on three bytes further. The offsets
  // come out ascending, which the binary searches over refs depend on.
  for (std::size_t at = qv::story::find_char(text, qv::story::FOOTNOTE_MARK); at != std::string_view::npos;
       at = qv::story::find_char(text, qv::story::FOOTNOTE_MARK, at + 3))
    out.push_back(at);
  return out;
}

// Whether a story's footnotes can be set: reference markers, exactly one per record.
bool in_step(const Story& story, std::size_t markers) { return markers > 0 && markers == story.notes.size(); }

// Footnote k's text behind the label `text`, composed for a column `w` wide (w ≥ 1) in a frame taking
// its page from `host`.
NoteText compose_text(const Document& document, const Shared<Footnote>& note, const std::string& text, double w,
                      const FrameSpec& host, const ComposeOptions& host_options, const fonts::FontDb& database,
                      const std::shared_ptr<const hyphen::ExceptionMap>& exceptions, int nesting) {
  const FootnoteOptions& o = document.footnote_options;
  NoteText out;
  // A missing record or too deep a nesting yields an empty composed story instead of a null
  // pointer, so the result can be placed like any other.
  if (!note || nesting + 1 > limits::MAX_NESTING) {
    out.composed = std::make_shared<const ComposedStory>();
    return out;
  }
  std::vector<FrameSpec> specs(1);
  FrameSpec& spec = specs.front();
  spec.options.first_baseline = o.first_baseline;
  spec.options.first_baseline_min = o.first_baseline_min;
  spec.page_index = host.page_index;
  spec.page_name = host.page_name;
  spec.left_page = host.left_page;
  // The frame's corner is at 0, 0, so the lines are positioned relative to the note's own top;
  // finish() later sets the origin in the column.
  spec.area = Rect{0, 0, w, kNoteFrameHeight};
  ComposeOptions options;
  options.page = host_options.page;
  options.page_name = host_options.page_name;
  options.running = host_options.running;
  options.xrefs = host_options.xrefs;
  options.shape_ahead = host_options.shape_ahead;
  options.await_helpers = host_options.await_helpers;
  options.label = text;
  ComposedStory composed =
      detail::compose_nested(document, note->text, specs, options, database, nesting + 1, exceptions);
  // The height reaches from the frame's top to the descent of the last line: a last baseline at 20
  // with a descent of 3 gives 23.
  if (!composed.frames.empty() && !composed.frames.front().lines.empty()) {
    const Line& last = composed.frames.front().lines.back();
    out.height = last.baseline + last.descent;
  }
  out.composed = std::make_shared<const ComposedStory>(std::move(composed));
  return out;
}

}  // namespace

// Errs on the side of no: a marker of whatever kind counts as page dependent, and so does
// alignment by the spine, which turns on whether the page is a left one. The helpers compose with
// the page of the first request, so a wrong yes would put text meant for one page on another.
bool same_on_every_page(const Document& document, const Footnote& note) {
  const std::string& text = note.text.text;
  // Markers are U+E000 to U+E1FF: EE 80..87 xx in UTF-8.
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) == 0xEE && (static_cast<unsigned char>(text[i + 1]) & 0xF8) == 0x80)
      return false;
  const styles::Styles& styles = document.styles_or_default();
  for (std::size_t p = 0; p < note.text.paras.size(); ++p) {
    const ParaFormat& format = note.text.para_format(p);
    const attrs::Align align = styles.resolve_para(format.style, format.para, format.chars).para.align;
    if (align == attrs::Align::towardsSpine || align == attrs::Align::awayFromSpine) return false;
  }
  return true;
}

namespace {

// Fewer footnotes than this are composed in turn only: helpers would cost more than they save.
constexpr std::size_t kAheadLeast = 16;
constexpr unsigned kAheadThreads = 2;

}  // namespace

// Footnote texts composed ahead of the run's turn on helper threads of its own. With numbering that
// never restarts, footnote k shows first + k wherever it is set, so its text can be composed before
// its reference is set, for the width of the column the first request came from. The run takes a
// text composed ahead only for the same number text and width, and only for a footnote whose text
// is the same on every page (the helpers compose it in the first request's page); anything else it
// composes in turn. The composition is the same either way.
class Notes::Ahead {
 public:
  // The threads start last, when the texts and options are complete, because serve() reads them
  // without a lock. The note pointers and the host frame are copied, so changes the run makes to
  // its own do not reach the helpers; the document and the font database are held by reference and
  // must outlive this object.
  Ahead(const Document& document, const Notes& notes, double width, const FrameSpec& host, const ComposeContext& with)
      : document_(document),
        notes_(notes.notes.begin(), notes.notes.begin() + static_cast<std::ptrdiff_t>(notes.own)),
        width_(width),
        host_(host),
        database_(with.database),
        exceptions_(with.exceptions),
        nesting_(with.nesting),
        slots_(notes_.size()) {
    const FootnoteOptions& o = document.footnote_options;
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    texts_.reserve(notes_.size());
    for (std::size_t k = 0; k < notes_.size(); ++k) {
      // The sum is taken in 64 bits and capped, as take_number() also stays at the largest u32.
      // Otherwise the label composed here would differ from the one the run asks for.
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{notes.first} + k, kLargest));
      texts_.push_back(o.label(n, true) + o.separator);
    }
    options_.page = with.options.page;
    options_.page_name = with.options.page_name;
    options_.running = with.options.running;
    options_.xrefs = with.options.xrefs;
    options_.shape_ahead = false;
    // Without a thread the run composes every text in turn.
    for (unsigned i = 0; i < kAheadThreads; ++i) {
      // Starting a thread can throw. Were the exception to leave the constructor, a thread already
      // started would be destroyed while joinable, which ends the program; the catch keeps those
      // that run and goes on with fewer.
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  ~Ahead() {
    // The helpers look at the flag between two notes, so joining waits for a text that is being
    // composed at that moment. The flag passes no other data on, so relaxed order is enough.
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& t : threads_) t.join();
  }

  // The text of footnote k if a helper composed (or is composing) it for this request; nothing when
  // the run is to compose it itself.
  std::optional<NoteText> take(std::size_t k, const std::string& text, double width) {
    // The width is compared bit for bit, as in the cache key of compose(), so a match means
    // exactly the same request.
    if (k >= slots_.size() || text != texts_[k] || std::bit_cast<std::uint64_t>(width) != std::bit_cast<std::uint64_t>(width_))
      return std::nullopt;
    Slot& slot = slots_[k];
    // Tells the helpers how far the run has come. It is a hint only: a helper that reads an old
    // value loses a little time, while the slot's state still decides who composes the note.
    turn_.store(k, std::memory_order_relaxed);
    int state = kFree;
    // Winning the exchange claims the note for the run, and no helper can start it afterwards.
    // Losing it loads the slot's real state into `state`, which the lines below go by.
    if (slot.state.compare_exchange_strong(state, kTaken, std::memory_order_acquire)) return std::nullopt;
    // A helper is at work on this very text, so waiting is preferred to composing it twice. The
    // acquire load pairs with the release store in serve() and makes slot.text readable once kDone
    // is seen.
    while (state == kBusy) {
      slot.state.wait(kBusy, std::memory_order_acquire);
      state = slot.state.load(std::memory_order_acquire);
    }
    if (state != kDone) return std::nullopt;
    return slot.text;
  }

 private:
  // A slot leaves kFree once: to kTaken when the run claims it, or to kBusy when a helper does,
  // and from there to kDone or kTaken. The last two are final, so the text is written only while
  // the slot is busy and is read only when it is done.
  static constexpr int kFree = 0, kBusy = 1, kDone = 2, kTaken = 3;
  struct Slot {
    std::atomic<int> state{kFree};
    NoteText text;
  };

  void serve() {
    while (!stop_.load(std::memory_order_relaxed)) {
      // The counter hands out an index once, so two helpers do not meet on the same note; the
      // exchange below settles the race with the run.
      std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
      if (k >= slots_.size()) return;
      // Notes the run has passed already are left to it.
      if (const std::size_t turn = turn_.load(std::memory_order_relaxed); k < turn) continue;
      Slot& slot = slots_[k];
      int state = kFree;
      if (!slot.state.compare_exchange_strong(state, kBusy, std::memory_order_relaxed)) continue;
      if (notes_[k] && same_on_every_page(document_, *notes_[k])) {
        slot.text = compose_text(document_, notes_[k], texts_[k], width_, host_, options_, database_, exceptions_,
                                 nesting_);
        slot.state.store(kDone, std::memory_order_release);
      } else {
        // This note's text depends on its page. The slot must still leave kBusy, or a run waiting
        // in take() would not go on; finding kTaken, the run composes the text for its own page.
        slot.state.store(kTaken, std::memory_order_release);
      }
      // Wakes the run if it is blocked on this slot; changing the value alone does not end a wait.
      slot.state.notify_all();
    }
  }

  const Document& document_;
  const std::vector<Shared<Footnote>> notes_;
  std::vector<std::string> texts_;
  const double width_;
  const FrameSpec host_;
  ComposeOptions options_;
  const fonts::FontDb& database_;
  const std::shared_ptr<const hyphen::ExceptionMap> exceptions_;
  const int nesting_;
  // Sized once, from notes_, which is declared earlier and therefore initialised earlier. A Slot
  // holds an atomic and cannot be moved, so this vector must not grow.
  std::vector<Slot> slots_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> turn_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;  // last: they stop before what they read goes
};

// These are defined below Ahead because destroying ahead_ needs the complete class.
Notes::Notes() = default;
Notes::~Notes() = default;
Notes::Notes(Notes&&) noexcept = default;
Notes& Notes::operator=(Notes&&) noexcept = default;

// The story's own footnotes fill indices 0 to own - 1 of `notes`, in step with refs, and the
// cells' footnotes follow behind them. If markers and records disagree, the story sets none of its
// own, but its cells may still add theirs. The numbers filled in here are placeholders until
// number_refs() and number_table() replace them.
Notes::Notes(const Document& document, const Story& story, bool cells_noteless) {
  if (!story.notes.empty()) refs = markers_of(story.text);
  if (in_step(story, refs.size())) {
    notes = story.notes;
    own = refs.size();
  } else {
    refs.clear();
  }
  if (!cells_noteless) add_cells(story);
  if (notes.empty()) return;
  next = first = document.footnote_start(story.id);
  numbers.assign(notes.size(), next);
}

// Appends to `notes` and cells_ in step, so the note at index own + i comes from cells_[i]. For a
// table with footnotes, tables_ keeps a half-open range of note indices per grid slot.
void Notes::add_cells(const Story& story) {
  // The cells' footnotes, table by table; a cell whose markers and records differ keeps its own.
  // Only a table with a footnote in one of its cells has its owners found: that walk over the grid
  // would otherwise cost every composition of a story holding a long table.
  {
    for (const auto& [id, table] : story.tables) {
      if (!table) continue;
      const Table& t = *table;
      const std::size_t rows = std::min(t.grid_rows(), t.rows.size());
      const std::size_t cols = t.columns.size();
      if (std::none_of(t.cells.begin(), t.cells.end(), [](const Cell& cell) { return !cell.text->notes.empty(); }))
        continue;
      const std::vector<CellPos> owners = t.owners();
      // Slots are addressed as r * cols + c, so both arrays must cover the whole grid before they
      // are indexed that way.
      if (rows == 0 || cols == 0 || owners.size() < rows * cols || t.cells.size() < rows * cols) continue;
      std::vector<std::pair<std::size_t, std::size_t>> slots(rows * cols, {0, 0});
      bool any = false;
      for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
          const std::size_t slot = r * cols + c;
          const Story& text = t.cells[slot].text;
          // A merged cell spans several slots, but its notes are taken at the owner's position
          // only; otherwise they would be set once per covered slot.
          if (owners[slot] != CellPos{r, c} || text.notes.empty()) continue;
          if (!in_step(text, markers_of(text.text).size())) continue;
          const std::size_t from = notes.size();
          for (std::size_t i = 0; i < text.notes.size(); ++i) {
            notes.push_back(text.notes[i]);
            cells_.push_back(CellSource{t.id, r, c, i});
          }
          // With 5 notes collected so far and 2 in this cell, the slot gets {5, 7}. Slots without
          // notes keep {0, 0}, an empty range.
          slots[slot] = {from, notes.size()};
          any = true;
        }
      if (any) tables_.emplace(t.id, std::move(slots));
    }
  }
}

// Uses numbers the caller has fixed: with `given` set, number_refs() shows them as they are and
// takes none from the running count. The result is empty unless numbers, markers and records are
// equally many. Footnotes in cells are not collected.
Notes Notes::numbered(const Story& story, std::span<const std::uint32_t> given_numbers) {
  Notes out;
  if (given_numbers.empty() || !in_step(story, given_numbers.size())) return out;
  std::vector<std::size_t> markers = markers_of(story.text);
  if (markers.size() != given_numbers.size()) return out;
  out.refs = std::move(markers);
  out.notes = story.notes;
  out.own = out.refs.size();
  out.numbers.assign(given_numbers.begin(), given_numbers.end());
  out.given = true;
  return out;
}

// For a caller that already holds the marker offsets, which saves a scan of the text. They must be
// ascending, as markers_of() returns them. When they do not match the records, the result is empty
// and the cells are not looked at.
Notes Notes::of_markers(const Document& document, const Story& story, std::vector<std::size_t> markers,
                        bool cells_noteless) {
  Notes out;
  if (!markers.empty() || !story.notes.empty()) {
    if (!in_step(story, markers.size())) return out;
    out.refs = std::move(markers);
    out.notes = story.notes;
    out.own = out.refs.size();
  }
  if (!cells_noteless) out.add_cells(story);
  if (out.notes.empty()) return out;
  out.next = out.first = document.footnote_start(story.id);
  out.numbers.assign(out.notes.size(), out.next);
  return out;
}

// The sizes are compared first because std::equal takes the length from its first range and would
// otherwise read past the end of `notes`.
bool Notes::same_cells(const Kept& earlier) const {
  return cells_ == earlier.cells && earlier.cell_notes.size() == cells_.size() &&
         std::equal(earlier.cell_notes.begin(), earlier.cell_notes.end(), notes.begin() + static_cast<std::ptrdiff_t>(own));
}

// Puts this object in the state an earlier run had before some paragraph: the first `numbered`
// numbers of the story's own notes, the cells' numbers, the first placed_then placements and the
// running count. The checks come before the first write, so a false return leaves the object as it
// was and the caller can compose from the start.
bool Notes::resume(const Kept& earlier, std::size_t numbered, std::size_t placed_then,
                   std::optional<std::uint64_t> scope_then, std::uint32_t next_then) {
  const std::size_t earlier_own = earlier.refs.size();
  if (given || numbered > own || numbered > earlier_own || earlier.numbers.size() != earlier_own + cells_.size() ||
      placed_then > earlier.placed.size() || earlier.first != first || !same_cells(earlier))
    return false;
  // The story's own footnotes assigned by then are those before the paragraph; the cells' come after
  // the story's own in both records.
  const auto index_now = [&](std::uint64_t k) { return k < earlier_own ? k : k - earlier_own + own; };
  // An own note at or past `numbered` belongs to text that is about to be composed again, so
  // having it among the placements taken over rules out resuming.
  for (std::size_t i = 0; i < placed_then; ++i)
    if (earlier.placed[i].index >= numbered && earlier.placed[i].index < earlier_own) return false;
  std::copy(earlier.numbers.begin(), earlier.numbers.begin() + static_cast<std::ptrdiff_t>(numbered), numbers.begin());
  std::copy(earlier.numbers.begin() + static_cast<std::ptrdiff_t>(earlier_own), earlier.numbers.end(),
            numbers.begin() + static_cast<std::ptrdiff_t>(own));
  // Cell notes move with the number of own notes: with 5 then and 7 now, index 6 becomes 8, while
  // own note 3 stays 3.
  for (std::size_t i = 0; i < placed_then; ++i) {
    const Placed& p = earlier.placed[i];
    assign(index_now(p.index), p.frame, p.column, NoteText{p.composed, p.height});
  }
  scope = scope_then;
  next = next_then;
  // A resumed run sets a few paragraphs: helpers composing every later text would work for nothing.
  ahead_tried_ = true;
  return true;
}

// Offers a text composed by an earlier run; compose() uses it only if number and width both match.
// The width goes through the same clamping as there, since the two are compared by their bits.
void Notes::take_text(std::uint64_t k, const Placed& earlier, std::uint32_t number, double width) {
  if (k >= own) return;
  const double w = std::isfinite(width) ? std::max(width, 1.0) : 1.0;
  if (earlier_.size() < own) earlier_.resize(own);
  earlier_[static_cast<std::size_t>(k)] =
      Earlier{number, std::bit_cast<std::uint64_t>(w), NoteText{earlier.composed, earlier.height}};
}

// Takes the remaining numbers and placements from the earlier run, for text that moved by `shift`
// notes: with a shift of 2, note 7 gets the number that note 5 had. The arithmetic is signed
// because footnotes may also have been removed, which makes the shift negative.
void Notes::take_rest(const Kept& earlier, std::size_t from, std::size_t placed_from, std::int64_t shift) {
  for (std::size_t k = from; k < own; ++k) {
    const auto was = static_cast<std::int64_t>(k) - shift;
    if (was >= 0 && static_cast<std::size_t>(was) < earlier.numbers.size())
      numbers[k] = earlier.numbers[static_cast<std::size_t>(was)];
  }
  // The cells' numbers stand as resume() took them, but for the tables the run laid out again.
  for (std::size_t i = placed_from; i < earlier.placed.size(); ++i) {
    const Placed& p = earlier.placed[i];
    const auto k = static_cast<std::int64_t>(p.index) + shift;
    // An index that falls outside the present notes is dropped, and assign() ignores a note this
    // run has already placed, so newer placements win.
    if (k < 0 || static_cast<std::size_t>(k) >= notes.size()) continue;
    assign(static_cast<std::uint64_t>(k), p.frame, p.column, NoteText{p.composed, p.height});
  }
}

// Saves what resume(), take_text() and take_rest() read back. The cells' records are stored apart
// from the story's own, whose count can be read from refs.
Kept Notes::kept(const Document& document, bool page_free) const {
  Kept out;
  out.refs = refs;
  out.numbers = numbers;
  out.placed = placed;
  out.cell_notes.assign(notes.begin() + static_cast<std::ptrdiff_t>(own), notes.end());
  out.cells = cells_;
  out.first = first;
  out.options = document.footnote_options;
  out.restarts = restart_layout(document);
  out.page_free = page_free;
  return out;
}

// Reduces the document to what restart_key() depends on under the current option, so that under
// the same option equal results mean equal keys for a page. Spreads of 1, 2 and 2 pages give 1, 3,
// 5; sections give their start pages. The other two options do not depend on the layout and give
// an empty list.
std::vector<std::uint64_t> restart_layout(const Document& document) {
  std::vector<std::uint64_t> out;
  switch (document.footnote_options.restart) {
    case NoteRestart::never:
    case NoteRestart::page: break;
    case NoteRestart::spread: {
      std::uint64_t pages = 0;
      for (const Shared<Spread>& spread : document.spreads) out.push_back(pages += spread ? spread->pages.size() : 0);
      break;
    }
    case NoteRestart::section:
      for (const Section& section : document.sections) out.push_back(section.start);
      break;
  }
  return out;
}

// Counts the columns of the frame that hold a placed footnote, because finish() draws one rule per
// such column. The condition on the rule must stay the same in both places, or the count would not
// match the rules drawn.
std::size_t rules_in(const Document& document, const std::vector<std::vector<Rect>>& columns,
                     std::span<const Placed> placed, std::uint64_t frame) {
  const NoteRule& rule = document.footnote_options.rule;
  if (!(rule.on && rule.weight > 0) || frame >= columns.size()) return 0;
  std::vector<std::uint64_t> seen;
  for (const Placed& p : placed)
    if (p.frame == frame && p.column < columns[frame].size() &&
        std::find(seen.begin(), seen.end(), p.column) == seen.end())
      seen.push_back(p.column);
  return seen.size();
}

// The pair is a half-open range of indices into `notes`. An unknown table or slot gives {0, 0}, so
// a loop over the result does nothing.
std::pair<std::size_t, std::size_t> Notes::cell_notes(std::uint64_t table, std::size_t slot) const {
  const auto found = tables_.find(table);
  if (found == tables_.end() || slot >= found->second.size()) return {0, 0};
  return found->second[slot];
}

// Numbers follow the order of the calls, so the calls must come in the order the references are
// read.
std::uint32_t Notes::take_number(const Document& document, std::optional<std::uint64_t> key) {
  const FootnoteOptions& o = document.footnote_options;
  if (o.restart != NoteRestart::never) {
    // With restarts by page and start_at 1, references on pages 0, 0 and 1 get 1, 2 and 1. The
    // first keyed call finds no scope yet and so begins at start_at too.
    if (key && scope != key) {
      scope = key;
      next = o.start_at;
    } else if (!key && scope) {
      // Text without a page after text with one starts a count of its own. Later calls without a
      // key find the scope empty and simply count on.
      scope.reset();
      next = o.start_at;
    }
  }
  const std::uint32_t n = next;
  // A number past the largest u32 stays there rather than wrapping to 0.
  if (next != std::numeric_limits<std::uint32_t>::max()) ++next;
  return n;
}

// Numbers the notes row by row, left to right, as the slots are laid out. Slots before from_slot
// keep the numbers they have. One page, and so one key, serves the whole call.
void Notes::number_table(const Document& document, std::uint64_t table, std::optional<std::uint64_t> page,
                         std::size_t from_slot) {
  const auto found = tables_.find(table);
  if (found == tables_.end() || given) return;
  const std::optional<std::uint64_t> key = restart_key(document, page);
  for (std::size_t slot = from_slot; slot < found->second.size(); ++slot)
    for (std::size_t k = found->second[slot].first; k < found->second[slot].second; ++k)
      numbers[k] = take_number(document, key);
}

bool Notes::table_has_notes(std::uint64_t table, std::size_t from_slot) const {
  const auto found = tables_.find(table);
  if (found == tables_.end()) return false;
  for (std::size_t slot = from_slot; slot < found->second.size(); ++slot)
    if (found->second[slot].first < found->second[slot].second) return true;
  return false;
}

// Writes the labels the references are expected to get without taking any numbers, so
// number_refs() must still run for the same text. Where numbering cannot be foreseen the context
// is left unchanged. With first at 3, the reference at index 3 is shown as number 6.
void Notes::predict_refs(const Document& document, std::size_t start, std::size_t end,
                         shape::SubstCtx& context) const {
  const FootnoteOptions& o = document.footnote_options;
  // The cells' notes take numbers where their tables stand, which only the run's turn knows.
  if (o.restart != NoteRestart::never || given || !cells_.empty()) return;
  // Both searches need refs ascending and bound the references with start ≤ position < end: for
  // refs 4, 20 and 33, start 10 and end 33 give i0 = 1 and i1 = 2, so only the one at 20 is
  // labelled.
  const std::size_t i0 = static_cast<std::size_t>(std::lower_bound(refs.begin(), refs.end(), start) - refs.begin());
  const std::size_t i1 = static_cast<std::size_t>(std::lower_bound(refs.begin(), refs.end(), end) - refs.begin());
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t i = i0; i < i1; ++i) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{first} + i, kLargest));
    context.footnote_refs.insert_or_assign(refs[i], o.label(n, false));
  }
  set_reference_look(o, context);
}

// Moves the running count on, so doing the same range again gives new numbers unless rewind() has
// set the count back. The whole range is numbered under one page, even if its lines later fall on
// several.
void Notes::number_refs(const Document& document, std::size_t start, std::size_t end,
                        std::optional<std::uint64_t> page, shape::SubstCtx& context) {
  const FootnoteOptions& o = document.footnote_options;
  const std::optional<std::uint64_t> key = restart_key(document, page);
  const std::size_t i0 = static_cast<std::size_t>(std::lower_bound(refs.begin(), refs.end(), start) - refs.begin());
  const std::size_t i1 = static_cast<std::size_t>(std::lower_bound(refs.begin(), refs.end(), end) - refs.begin());
  for (std::size_t i = i0; i < i1; ++i) {
    if (!given) numbers[i] = take_number(document, key);
    context.footnote_refs.insert_or_assign(refs[i], o.label(numbers[i], false));
  }
  set_reference_look(o, context);
}

std::vector<std::uint64_t> Notes::refs_in(std::span<const shape::Glyph> glyphs) const {
  std::vector<std::uint64_t> out;
  for (const shape::Glyph& g : glyphs) {
    if (g.ch != qv::story::FOOTNOTE_MARK || g.text_len == 0) continue;
    const auto found = std::lower_bound(refs.begin(), refs.end(), g.text_pos);
    // The search returns the next reference at or after the position, so only an exact hit counts
    // as a known one.
    if (found == refs.end() || *found != g.text_pos) continue;
    const auto k = static_cast<std::uint64_t>(found - refs.begin());
    // Several glyphs can share one text position, such as the digits of a longer number, so the
    // index is added once. The order of first appearance is kept.
    if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  }
  return out;
}


// Looks in the cache, then at the text of an earlier run, then at the helpers, and composes the
// text here if none of them has it. The label is built from numbers[k], so the note must have been
// numbered before.
NoteText Notes::compose(const Document& document, std::uint64_t k, const FrameSpec& host, const ComposeContext& with,
                        double width) {
  const FootnoteOptions& o = document.footnote_options;
  const std::string text = o.label(numbers[static_cast<std::size_t>(k)], true) + o.separator;
  // A width that is not a number counts as the narrowest column, so equal requests meet in the cache.
  const double w = std::isfinite(width) ? std::max(width, 1.0) : 1.0;
  Key key{k, text, std::bit_cast<std::uint64_t>(w)};
  if (const auto found = cache_.find(key); found != cache_.end()) return found->second;

  // The first text composed starts the helpers, when numbering never restarts and there are enough.
  if (!ahead_tried_) {
    // Set before the conditions are tested, so the decision is made once per object and a refusal
    // is not reconsidered for later notes. The helpers assume that note k shows first + k, which
    // given numbers or footnotes in cells would break.
    ahead_tried_ = true;
    if (with.options.shape_ahead && with.nesting == 0 && !given && cells_.empty() && own >= kAheadLeast &&
        document.footnote_options.restart == NoteRestart::never && parallel::usable_cores() >= 4)
      ahead_ = std::make_unique<Ahead>(document, *this, w, host, with);
  }
  // The earlier run's text is tried before the helpers because take() may have to wait for one of
  // them.
  std::optional<NoteText> out;
  // The same number shows the same label: the text an earlier run composed for it at this width.
  if (k < earlier_.size() && earlier_[k] && earlier_[k]->number == numbers[static_cast<std::size_t>(k)] &&
      earlier_[k]->width == std::bit_cast<std::uint64_t>(w))
    out = earlier_[k]->note;
  if (!out && ahead_ && k < own) out = ahead_->take(static_cast<std::size_t>(k), text, w);
  if (!out) out = compose_text(document, notes[static_cast<std::size_t>(k)], text, w, host, with.options,
                               with.database, with.exceptions, with.nesting);
  cache_.emplace(std::move(key), *out);
  return *out;
}

// A note is placed once; a second call changes nothing until rewind() releases the index. The
// order of `placed` is the order in which finish() stacks the notes of a column.
void Notes::assign(std::uint64_t k, std::uint64_t frame, std::uint64_t column, const NoteText& text) {
  if (assigned(k)) return;
  if (assigned_.size() <= k) assigned_.resize(static_cast<std::size_t>(k) + 1, 0);
  assigned_[static_cast<std::size_t>(k)] = 1;
  placed.push_back(Placed{text.composed, k, frame, column, text.height});
}

Notes::ColumnLoad Notes::load(std::uint64_t frame, std::uint64_t column) const {
  // Footnotes are assigned in text order, so one column's are asked for again and again while it
  // gains more: the sum so far is extended rather than taken again.
  std::size_t from = 0;
  // The third field is how many placements the sum already covers. If it covers 4 and 6 are placed
  // now, only entries 4 and 5 are added. A request for another column starts from zero.
  if (load_at_ && std::get<0>(*load_at_) == frame && std::get<1>(*load_at_) == column &&
      std::get<2>(*load_at_) <= placed.size()) {
    from = std::get<2>(*load_at_);
  } else {
    load_ = {};
  }
  for (std::size_t i = from; i < placed.size(); ++i) {
    if (placed[i].frame != frame || placed[i].column != column) continue;
    load_.height += placed[i].height;
    ++load_.count;
  }
  load_at_.emplace(frame, column, placed.size());
  return load_;
}

// The space a column gives up to its footnotes: if clamping changes nothing, three notes with
// heights adding up to 30, 2 between them and 6 before give 30 + 4 + 6 = 40. The early return for
// no notes also keeps count - 1 from wrapping around.
double Notes::room(const Document& document, const ColumnLoad& load) {
  if (load.count == 0) return 0;
  const FootnoteOptions& o = document.footnote_options;
  return load.height + static_cast<double>(load.count - 1) * detail::clamp_length(o.space_between) +
         detail::clamp_length(o.space_before);
}

// Undoes the numbering and placing done since the caller noted these three values. The entries in
// `numbers` are not reset; numbering the references again overwrites them.
void Notes::rewind(std::optional<std::uint64_t> scope_then, std::uint32_t next_then, std::size_t placed_then) {
  scope = scope_then;
  next = next_then;
  if (placed.size() > placed_then) {
    for (std::size_t i = placed_then; i < placed.size(); ++i) assigned_[static_cast<std::size_t>(placed[i].index)] = 0;
    placed.resize(placed_then);
    // Without this, new placements could bring the list back to its old length, and load() would
    // go on from a sum that includes removed notes.
    load_at_.reset();
  }
}

// Turns the placements into notes and rules on the frames, once placing is over. Frames marked in
// `skip` are left as they are. The result says whether something was added to a frame.
template <class Frames>
bool Notes::finish(const Document& document, const std::vector<FrameSpec>& specs,
                   const std::vector<std::vector<Rect>>& columns, Frames& frames,
                   std::span<const std::uint8_t> skip) const {
  if (placed.empty()) return false;
  const FootnoteOptions& o = document.footnote_options;
  const NoteRule& rule = o.rule;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (const Placed& p : placed)
    if (!(p.frame < skip.size() && skip[static_cast<std::size_t>(p.frame)] != 0)) pairs.emplace_back(p.frame, p.column);
  // Sorting and removing duplicates leaves each pair of frame and column once, so a column gets
  // one rule and one stack of notes.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  bool added = false;
  for (const auto& [f, c] : pairs) {
    if (f >= columns.size() || c >= columns[f].size() || f >= specs.size() || f >= frames.size()) continue;
    const Rect col = columns[f][c];
    double total = 0;
    std::size_t count = 0;
    for (const Placed& p : placed)
      if (p.frame == f && p.column == c) {
        total += p.height;
        ++count;
      }
    // The stack is aligned with the column's bottom. With y1 at 700, notes 20 and 30 high and 4
    // between them, it starts at 646, the second note begins at 670, and that one ends at 700. The
    // count is at least 1, because the pair came from a placement.
    double top = col.y1 - (static_cast<double>(count - 1) * o.space_between + total);
    FrameText& frame = frames[f];
    if (rule.on && rule.weight > 0) {
      const double x0 = col.x0 + rule.left_indent;
      // The test comes first because std::min would return the NaN when it is the first argument;
      // a column without a right edge gets the rule's full width.
      const double x1 = std::isnan(col.x1) ? x0 + rule.width : std::min(col.x1, x0 + rule.width);
      frame.decos.push_back(Deco{rule.color, Rect{x0, top + rule.offset - rule.weight, x1, top + rule.offset}, rule.tint});
    }
    for (const Placed& p : placed) {
      if (p.frame != f || p.column != c) continue;
      const Shared<Footnote>& note = notes[static_cast<std::size_t>(p.index)];
      PlacedNote out;
      out.label = o.label(numbers[static_cast<std::size_t>(p.index)], true);
      out.composed = p.composed;
      out.source = std::make_shared<const std::string>(note ? note->text.text.get() : std::string());
      out.key = note ? note->id : 0;
      out.index = p.index;
      // A note from a cell is reported by its index within the cell's own text, with the cell's
      // position beside it, since its index in `notes` means nothing outside this object.
      if (const CellSource* from = cell_source(p.index)) {
        out.index = from->index;
        out.cell = PlacedNote::Cell{from->table, from->row, from->col};
      }
      out.origin = Point{col.x0, top};
      out.rect = Rect{col.x0, top, col.x1, top + p.height};
      out.column = static_cast<std::uint32_t>(c);
      frame.notes.push_back(std::move(out));
      top += p.height + o.space_between;
    }
    added = true;
  }
  return added;
}

// The template's body stands in this source file, so other files can only link against the two
// container types instantiated here; a further type needs a line of its own.
template bool Notes::finish(const Document&, const std::vector<FrameSpec>&, const std::vector<std::vector<Rect>>&,
                            std::vector<FrameText>&, std::span<const std::uint8_t>) const;
template bool Notes::finish(const Document&, const std::vector<FrameSpec>&, const std::vector<std::vector<Rect>>&,
                            detail::RunFrames&, std::span<const std::uint8_t>) const;

}  // namespace qv::compose::notes
