#pragma once
// Footnotes while a story is composed: the run's record that numbers the reference markers
// (U+E00A), composes each footnote's text into a narrow frame of its own, remembers which column
// each footnote went to and, when the run ends, places the footnotes at the foot of their columns
// under the separator rule.
//
// The k-th reference marker of the story text belongs to the k-th footnote record. A story whose
// marker count differs from its record count breaks that rule; its footnotes are left alone
// (markers unnumbered, nothing composed or placed) rather than paired up wrongly.
//
// The footnotes of the story's table cells are set with the story's own: a cell's text is composed
// in a frame a million points tall, where its notes would stand out of sight, so the host run numbers
// them where the table stands in the text, hands the numbers to the cells' compositions (which place
// nothing) and places the notes at the foot of the host column the cell's row went to.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "compose/composed.hpp"
#include "compose/frame_spec.hpp"
#include "compose/hyphen.hpp"
#include "compose/shaper.hpp"
#include "doc/story/notes_options.hpp"
#include "doc/story/story.hpp"

namespace qv {
struct Document;
}
namespace qv::fonts {
class FontDb;
}

namespace qv::compose::notes {

// A footnote assigned to a column: the frame (index in the thread's specs) and column whose text
// holds its reference.
struct Placed {
  ComposedRef composed;
  std::uint64_t index = 0;
  std::uint64_t frame = 0;
  std::uint64_t column = 0;
  double height = 0;
};

// A footnote's composed text and the height it takes (the last line's baseline plus descent).
struct NoteText {
  ComposedRef composed;
  double height = 0;
};

// What a footnote's text is composed with besides the document: the host run's options, font
// database and hyphenation exceptions, and how deep the host lies (a footnote's text is one level
// deeper, counted against limits::MAX_NESTING like a table cell's).
struct ComposeContext {
  const ComposeOptions& options;
  const fonts::FontDb& database;
  std::shared_ptr<const hyphen::ExceptionMap> exceptions;
  int nesting = 0;
};

// Where footnote numbering restarts for a paragraph set on page `page`: the page index, the index of
// the spread holding it (none beyond every spread), or the first page of the section governing it (0
// before every section); none off the pages or when numbering never restarts.
std::optional<std::uint64_t> restart_key(const Document& document, std::optional<std::uint64_t> page);

// Where a footnote of a table cell comes from: the table (its key in the story), the cell's top-left
// slot and the note's index among the cell text's footnotes.
struct CellSource {
  std::uint64_t table = 0;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::uint64_t index = 0;

  friend bool operator==(const CellSource&, const CellSource&) = default;
};

// A footnote's text composes alike on every page: it holds no marker (page numbers, variables,
// cross-references and the like stand for page-dependent text) and no paragraph aligned by the spine.
bool same_on_every_page(const Document& document, const Footnote& note);

// What a run that set the story's footnotes leaves for the next composition of the story after an
// edit: where the references stood, the number each footnote took (the story's own, then its
// cells'), the assignments in order, the cells' footnotes, and what they were set under.
struct Kept {
  std::vector<std::size_t> refs;
  std::vector<std::uint32_t> numbers;
  std::vector<Placed> placed;
  // The footnotes of the story's table cells (numbers and assignments index them after the story's
  // own) and where each comes from.
  std::vector<Shared<Footnote>> cell_notes;
  std::vector<CellSource> cells;
  std::uint32_t first = 1;
  FootnoteOptions options;
  std::vector<std::uint64_t> restarts;  // restart_layout then
  // Every footnote's text composes alike on every page (same_on_every_page): a run resumed from this
  // one may take the texts composed here, and a text composed on one page stands for it on any other.
  bool page_free = false;
};

// What restart_key reads of the document beside the options: the sections' first pages when
// numbering restarts by section, the page count before each spread's end by spread; else nothing.
std::vector<std::uint64_t> restart_layout(const Document& document);

// The separator rules finishing adds to frame `frame` for the footnotes of `placed` there: one per
// column of the frame holding any, when the rule is drawn.
std::size_t rules_in(const Document& document, const std::vector<std::vector<Rect>>& columns,
                     std::span<const Placed> placed, std::uint64_t frame);

struct Notes {
  std::optional<std::uint64_t> scope;  // restart scope of the references numbered last
  std::vector<std::size_t> refs;       // byte offsets of the reference markers, ascending
  std::vector<std::uint32_t> numbers;  // the number of footnote k
  std::vector<Placed> placed;          // in assignment order
  // The story's own footnotes (k below `own`), then those of its table cells (CellSource).
  std::vector<Shared<Footnote>> notes;
  std::uint32_t next = 1;
  std::uint32_t first = 1;  // the story's first footnote number
  std::size_t own = 0;      // how many of `notes` are the story's own (refs.size(), or 0 when not set)
  // The numbers came from the host run (a table cell's text): its references show them, and nothing is
  // composed or placed here.
  bool given = false;

  // An empty record: no references, nothing to number or place.
  Notes();
  // The record of `story`'s footnotes and its cells'; with `cells_noteless` (the caller knows no cell
  // of its tables holds a note) the cells are not looked at.
  Notes(const Document& document, const Story& story, bool cells_noteless = false);
  ~Notes();
  Notes(Notes&&) noexcept;
  Notes& operator=(Notes&&) noexcept;
  // The record of a table cell's text whose references show `numbers` (one per reference, as the
  // host numbered them); the references stay unnumbered when the counts differ.
  static Notes numbered(const Story& story, std::span<const std::uint32_t> numbers);
  // The record of `story`'s own footnotes whose reference markers stand at `markers` (found from an
  // earlier composition's and the edit), and of its cells' unless the caller knows none of them holds
  // a note (`cells_noteless`); empty when the markers and records differ in count.
  static Notes of_markers(const Document& document, const Story& story, std::vector<std::size_t> markers,
                          bool cells_noteless = true);

  // Whether the cells' footnotes are those of `earlier`: the same records from the same cells.
  bool same_cells(const Kept& earlier) const;

  // A run resumed after an edit begins in the state an earlier run (`earlier`) had at a paragraph's
  // start: the numbers of the first `numbered` footnotes (whose references lie before it), the first
  // `placed` assignments, the restart scope and next number. The cells' footnotes, the same as the
  // earlier run's, take its numbers: those of the tables the run lays out again are numbered anew as
  // it meets them, the others keep what the earlier run gave them. False when those do not fit this
  // record (nothing is taken then). Texts are composed in turn, none ahead.
  bool resume(const Kept& earlier, std::size_t numbered, std::size_t placed, std::optional<std::uint64_t> scope,
              std::uint32_t next);
  // The text an earlier run composed for footnote k as it placed it (`earlier`, of the same record),
  // numbered `number`, for a column `width` wide: compose() takes it for that number and width
  // instead of composing it again. Only where every text composes alike on every page
  // (Kept::page_free).
  void take_text(std::uint64_t k, const Placed& earlier, std::uint32_t number, double width);
  // Once the resumed run takes the rest over: the numbers of footnotes [from, end) from the earlier
  // run's, `shift` indexes further back there, and its assignments from `placed_from` on, moved on
  // (the cells' footnotes, which come after the story's own, move by as many).
  void take_rest(const Kept& earlier, std::size_t from, std::size_t placed_from, std::int64_t shift);
  // What the next composition after an edit resumes from (see Kept).
  Kept kept(const Document& document, bool page_free) const;

  // Whether any footnote is set: the story's own (reference markers, exactly one per record) or its
  // cells'.
  bool active() const { return own > 0 || !cells_.empty(); }
  // Whether this run composes and places footnotes (a cell's text places none).
  bool places() const { return active() && !given; }

  // The footnotes of the cell starting at grid slot `slot` of table `table`: [first, end) of k.
  std::pair<std::size_t, std::size_t> cell_notes(std::uint64_t table, std::size_t slot) const;
  // Numbers the cell footnotes of table `table`, cell by cell in row order from grid slot `from_slot`
  // on, as references of a paragraph set on page `page`: a table numbers its cells where it starts,
  // and the cells of the rows that go on to a page where numbering restarts again there.
  void number_table(const Document& document, std::uint64_t table, std::optional<std::uint64_t> page,
                    std::size_t from_slot = 0);
  // Whether a cell of table `table` starting at grid slot `from_slot` or later has a footnote.
  bool table_has_notes(std::uint64_t table, std::size_t from_slot) const;
  // Where footnote k comes from when it is a cell's; none for the story's own.
  const CellSource* cell_source(std::uint64_t k) const {
    return k >= own && k - own < cells_.size() ? &cells_[static_cast<std::size_t>(k - own)] : nullptr;
  }

  // Numbers the references in [start, end) for a paragraph set on page `page` (absent: off the
  // pages) and records their texts, the reference style and position in `context`.
  void number_refs(const Document& document, std::size_t start, std::size_t end, std::optional<std::uint64_t> page,
                   shape::SubstCtx& context);

  // What number_refs will record for the references in [start, end) when numbering never restarts:
  // reference i always shows first + i then, so paragraphs shaped ahead of their turn (on other
  // threads, which may call this while the run numbers) are shaped as their turn will shape them.
  // Nothing when numbering restarts.
  void predict_refs(const Document& document, std::size_t start, std::size_t end, shape::SubstCtx& context) const;

  // The footnotes whose markers occur among `glyphs`, in glyph order, without repeats.
  std::vector<std::uint64_t> refs_in(std::span<const shape::Glyph> glyphs) const;

  // The text of footnote k (an index refs_in gave) composed for a column `width` wide, in a frame
  // taking its page from `host`; composed once per run for each number text and width (and kept when
  // the run goes back to an earlier paragraph). Past the nesting limit nothing is composed: an empty
  // composition of no height.
  NoteText compose(const Document& document, std::uint64_t k, const FrameSpec& host, const ComposeContext& with,
                   double width);

  // Whether footnote k is assigned to a column; assign() records it (a footnote is assigned once).
  bool assigned(std::uint64_t k) const { return k < assigned_.size() && assigned_[k] != 0; }
  void assign(std::uint64_t k, std::uint64_t frame, std::uint64_t column, const NoteText& text);

  // The heights and count of the footnotes assigned to (frame, column) so far.
  struct ColumnLoad {
    double height = 0;
    std::size_t count = 0;
  };
  ColumnLoad load(std::uint64_t frame, std::uint64_t column) const;
  // The room footnotes of `load` take at a column's foot: their heights, the spaces between them and
  // the space before them; 0 without footnotes.
  static double room(const Document& document, const ColumnLoad& load);

  // How many footnote texts were composed so far, and going back to an earlier state: the restart
  // scope and next number, and the first `placed` assignments kept.
  std::size_t composed_count() const { return cache_.size(); }
  void rewind(std::optional<std::uint64_t> scope_then, std::uint32_t next_then, std::size_t placed_then);

  // Places every assigned footnote at the foot of its column in `frames` (one per spec, columns as
  // `columns` gives them) and adds the separator rules to the frames' decorations. Footnotes of a
  // column that does not exist are not placed. Gives whether anything was added. For a run's frames
  // (RunFrames) or a plain list of frames.
  // Frames marked in `skip` (nonzero) are left as they are: a resumed run took them whole, their
  // footnotes placed already.
  template <class Frames>
  bool finish(const Document& document, const std::vector<FrameSpec>& specs,
              const std::vector<std::vector<Rect>>& columns, Frames& frames,
              std::span<const std::uint8_t> skip = {}) const;

 private:
  // The number the next reference of a paragraph on page `page` (with restart key `key`) receives.
  std::uint32_t take_number(const Document& document, std::optional<std::uint64_t> key);
  // Adds the footnotes of `story`'s table cells after those already held.
  void add_cells(const Story& story);

  using Key = std::tuple<std::uint64_t, std::string, std::uint64_t>;  // (k, number text, width bits)
  std::vector<CellSource> cells_;
  // By table key: the [first, end) k range of each grid slot (empty where no cell starts).
  std::map<std::uint64_t, std::vector<std::pair<std::size_t, std::size_t>>> tables_;
  std::map<Key, NoteText> cache_;
  // Texts an earlier run composed, by footnote index (take_text): the key each was composed for.
  struct Earlier {
    std::uint32_t number = 0;
    std::uint64_t width = 0;
    NoteText note;
  };
  std::vector<std::optional<Earlier>> earlier_;
  // Footnote texts composed ahead on helper threads (notes.cpp), started by the first compose().
  class Ahead;
  std::unique_ptr<Ahead> ahead_;
  bool ahead_tried_ = false;
  std::vector<std::uint8_t> assigned_;                     // by footnote index
  // The last load() answer, extended while the same column gains footnotes.
  mutable std::optional<std::tuple<std::uint64_t, std::uint64_t, std::size_t>> load_at_;
  mutable ColumnLoad load_;
};

}  // namespace qv::compose::notes
