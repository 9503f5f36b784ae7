#pragma once
// Table composition: a table paragraph's cells composed as small stories of their own, its column
// widths and row heights, its rows placed down the columns and broken between them at row boundaries
// (with repeated header and footer rows), and each column's share turned into a TableFrag with its
// cells, fills, text positions and boundary strokes.
//
// The table is read over the grid its queries use (Table::grid_rows, Table::owners): a table that
// fails its own check still shows, and nothing here indexes past its cells. Every length read from
// the table goes through the composition's length clamps, so no NaN or infinity reaches a fragment.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compose/composed.hpp"
#include "compose/detail/frame_window.hpp"
#include "doc/attrs/para.hpp"
#include "doc/tables/table.hpp"

namespace qv::compose::detail {

struct Run;
class Resumed;

// How placing a table ended: placed; failed; the run went back to an earlier paragraph
// (`rewind_to`), as the keep rules do when the table moves on whole from the column where a paragraph
// that keeps with it ends; or, in a run resumed after an edit, the rest of the table and of the story
// was taken over from the earlier composition (settles_in_table).
struct TableOutcome {
  enum class Kind : std::uint8_t { placed, failed, rewind, settled };
  Kind kind = Kind::placed;
  std::uint64_t rewind_to = 0;
};

// Places the table of paragraph p, whose marker stands at byte `marker`, from the cursor on: cell
// texts composed, widths and heights found, rows placed column after column, fragments pushed into
// the run's frames, the cursor left below the table with the table's space after waiting. Fails when
// the table has no grid, the cursor stands past the last frame, the frames run out, or a block of rows
// is taller than an empty column; fragments emitted before then stay where they are. A resumed run
// (`resumed`) that enters a frame with rows that go on as they went in the earlier composition takes
// the rest over there.
TableOutcome place_table(Run& run, const Table& table, std::uint64_t marker, std::size_t p,
                         const attrs::ParaProps& para, Resumed* resumed = nullptr);

}  // namespace qv::compose::detail

namespace qv::compose::table {

// How many of the `count` rows or columns from `at` on a span covers: 0 counts as 1, and the span ends
// at the grid's edge.
inline std::size_t clipped_span(std::uint32_t span, std::size_t at, std::size_t count) {
  const std::size_t s = span == 0 ? 1 : span;
  return at >= count ? 0 : std::min(s, count - at);
}

// What one cell's text needs: its composition (null when nothing was composed, past the nesting
// limit), the height down to each of its lines, the largest of those, and a shared copy of its text.
struct CellLayout {
  ComposedRef text;
  std::vector<double> line_needs;
  double height = 0;
  std::shared_ptr<const std::string> source;
};

// Values of a table's slots or rows held in shared blocks, themselves held in shared chunks of
// blocks: a list made from an earlier one after an edit (a copy, or share) shares the chunks the edit
// left alone, one reference a chunk rather than one a value or a block, so that neither making it nor
// letting the earlier list go touches every cell or row of a long table; set copies the one chunk of
// block pointers and the one block it writes when another list shares them.
template <class T>
class SharedBlocks {
 public:
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kFan = 8;  // blocks a chunk
  static constexpr std::size_t kChunk = kBlock * kFan;

  std::size_t size() const noexcept { return size_; }
  const T& operator[](std::size_t i) const { return (*(*chunks_[i / kChunk])[i / kBlock % kFan])[i % kBlock]; }
  // `n` values, each `value`.
  void assign(std::size_t n, const T& value) {
    size_ = n;
    chunks_.clear();
    chunks_.reserve((n + kChunk - 1) / kChunk);
    for (std::size_t at = 0; at < n; at += kBlock) {
      if (at % kChunk == 0) {
        chunks_.push_back(std::make_shared<Chunk>());
        chunks_.back()->reserve(std::min(kFan, (n - at + kBlock - 1) / kBlock));
      }
      chunks_.back()->push_back(std::make_shared<std::vector<T>>(std::min(kBlock, n - at), value));
    }
  }
  // The values of `from`, their chunks shared.
  void share(const SharedBlocks& from) { *this = from; }
  // Sets one value, its chunk and block copied first when another list shares them.
  void set(std::size_t i, T value) {
    std::shared_ptr<Chunk>& chunk = chunks_[i / kChunk];
    own(chunk);
    std::shared_ptr<std::vector<T>>& block = (*chunk)[i / kBlock % kFan];
    own(block);
    (*block)[i % kBlock] = std::move(value);
  }

 private:
  using Chunk = std::vector<std::shared_ptr<std::vector<T>>>;
  // Makes `p` this list's alone, copied when another list holds it. A list on another thread (an
  // earlier composition being drawn) may let it go at any moment: held alone, the acquire fence orders
  // that list's last reads before this one's write, as make_mut does (doc/shared.hpp).
  template <class U>
  static void own(std::shared_ptr<U>& p) {
    if (p.use_count() > 1)
      p = std::make_shared<U>(*p);
    else
      std::atomic_thread_fence(std::memory_order_acquire);
  }
  // Written only by the list that holds a chunk or block alone (set copies a shared one first).
  std::vector<std::shared_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
};

// The layouts of a table's slots, null where no cell starts.
using CellLayouts = SharedBlocks<std::shared_ptr<const CellLayout>>;
// Per row of a table, a length: its height, or what its cells need.
using RowLengths = SharedBlocks<double>;

// The owner of every slot of a table's grid (Table::owners), with the number of cells starting in the
// rows before each row. The owners follow from the grid's size and the cells' spans alone, so the
// layouts of a table whose edit left every span as it was share the earlier layout's grid.
struct OwnerGrid {
  std::vector<CellPos> slots;              // rows × cols, row by row
  std::vector<std::size_t> starts_before;  // rows + 1 counts; empty when `slots` is short of the grid

  // The owners of `t` over its first `rows` rows of `cols` columns.
  static std::shared_ptr<const OwnerGrid> of(const Table& t, std::size_t rows, std::size_t cols);
  // How many cells start in row r.
  std::size_t starting(std::size_t r) const { return starts_before[r + 1] - starts_before[r]; }
};

// A cell over two rows or more, with what it needs with its insets: what sizing the rows and keeping
// them together asks of it.
struct SpanningCell {
  std::size_t slot = 0;
  std::uint32_t rows = 0;  // its row span as the table gives it
  double need = 0;
};

// The cells of one table composed for one set of column edges and one page: what a later placement
// of the same table paragraph in the same run (after the run went back to an earlier paragraph, or
// while a balancing search tries its limits) takes over instead of composing every cell again.
struct LaidCells {
  const Table* table = nullptr;
  std::vector<double> edges;
  std::optional<std::uint64_t> page;
  std::optional<std::string> page_name;
  bool left_page = false;
  // The numbers the cells' footnote references show, slot by slot, each slot's led by their count.
  std::vector<std::uint32_t> note_numbers;
  std::shared_ptr<const OwnerGrid> owners;         // the table's, as laid out
  // Per slot, set where a cell starts; shared, so that a placement taking the cells an edit left alone
  // from an earlier one holds them without copying their line lists.
  CellLayouts layouts;
  // What the rows are sized from, kept so that a layout made from an earlier one after an edit sets
  // again only the rows of the cells the edit replaced: per row, the most that a cell starting in it
  // over one row needs with its insets (-infinity for none); and the cells over more rows, row by row.
  RowLengths row_needs;
  std::vector<SpanningCell> spanning;
};

// A row placed in a column: the table row, the y of its top, and whether it is a header or footer row
// repeated in a continuation.
struct PlacedRow {
  std::uint64_t row = 0;
  double y = 0;
  bool repeated = false;
};

// Per row of a table laid out from an earlier layout, whether the row is alike there: every slot
// with the owner it had, drawn alike with the layout it had. Over the same owners only the rows of
// the cells the edit replaced can differ, and those are listed (a keystroke in a cell marks its row,
// whatever the table's length); otherwise each row holds a flag. Empty (size 0) when not known.
class RowsAlike {
 public:
  std::size_t size() const noexcept { return rows_; }
  bool operator[](std::size_t r) const {
    return flags_.empty() ? !std::binary_search(unlike_.begin(), unlike_.end(), r) : flags_[r] != 0;
  }
  void clear() noexcept {
    rows_ = 0;
    unlike_.clear();
    flags_.clear();
  }
  // The `rows` rows alike but `unlike` (ascending, each once).
  void all_but(std::size_t rows, std::vector<std::size_t> unlike) {
    rows_ = rows;
    flags_.clear();
    unlike_ = std::move(unlike);
  }
  // The `rows` rows alike until marked otherwise by unlike().
  void all(std::size_t rows) {
    rows_ = rows;
    unlike_.clear();
    flags_.assign(rows, 1);
  }
  void unlike(std::size_t r) { flags_[r] = 0; }

 private:
  std::size_t rows_ = 0;
  std::vector<std::size_t> unlike_;  // when flags_ is empty
  std::vector<std::uint8_t> flags_;
};

// The table as placement measured it, shared by every fragment of one placement.
struct Measured {
  const Table* table = nullptr;
  std::size_t rows = 0;  // grid rows
  std::size_t cols = 0;
  std::size_t header_rows = 0;  // leading header rows
  std::size_t footer_from = 0;  // first of the trailing footer rows (rows when none)
  std::shared_ptr<const OwnerGrid> owners;
  RowLengths heights;        // per grid row
  std::vector<double> edges;  // cols + 1 cumulative widths from 0
  std::shared_ptr<const LaidCells> cells;

  // The owner of `slot` (< rows × cols).
  const CellPos& owner(std::size_t slot) const { return owners->slots[slot]; }
  // The layout of the cell starting in `slot`.
  const CellLayout& layout(std::size_t slot) const { return *cells->layouts[slot]; }
  // When the cells were laid out from an earlier layout of the table (`alike_to`): per row, whether
  // each of its slots has the owner it had there, drawn alike with the same layout.
  const LaidCells* alike_to = nullptr;
  RowsAlike rows_alike;
  // When the cells were laid out from the earlier placement's cells over the same owners: the rows
  // of the cells the edit replaced (ascending, each once), the only rows whose needs can differ.
  std::optional<std::vector<std::size_t>> rows_seen;
  // Set by sizing against the earlier placement: the rows taller or shorter than they were there or
  // drawn otherwise (ascending, each once). Absent when it is not known without a look at every row.
  std::optional<std::vector<std::size_t>> rows_changed;
  // With the same owners, the rows a cell drawn otherwise than in the earlier layout covers (its fill,
  // strokes, insets, justification, spans or picture: ascending, each once); the other rows not
  // alike only hold cells laid out again. Absent when not known.
  std::optional<std::vector<std::size_t>> rows_redrawn;
  std::uint64_t marker = 0;
  std::uint64_t paragraph = 0;
  double left = 0;  // the table's left x in the current column
};

// The column a fragment stands in.
struct FragmentPlace {
  std::size_t frame = 0;
  std::uint32_t column = 0;
  double top = 0;     // where its first row starts
  double bottom = 0;  // below its last row
  double column_x0 = 0;
  double column_x1 = 0;
  bool first = false;
  bool last = false;
};

// Where one placement of a table put its rows, with what decided each fragment: the measures, the
// cells' layouts and, per fragment, its column and rows. A placement after an edit whose fragment
// in a column comes out of the same inputs (only cells of other rows changed) gives the same frame.
struct Placement {
  std::shared_ptr<const LaidCells> cells;  // its ->table is the record placed, with its owners
  RowLengths heights;
  std::vector<double> edges;
  std::size_t rows = 0, cols = 0, header_rows = 0, footer_from = 0;
  struct Fragment {
    FragmentPlace place;
    double left = 0;
    // Its rows, shared with the next placement when that one takes the fragment whole.
    std::shared_ptr<const std::vector<PlacedRow>> rows;
    double room_bottom = 0;  // the bottom of the room its column gave the rows
  };
  // The fragments in blocks shared copy-on-write. A placement made after an edit takes the earlier
  // placement's fragments before and after the fragment it makes again, at the same places: it
  // shares their blocks instead of copying every fragment (and counting a reference to its rows) of
  // a table that runs through many frames.
  class Fragments {
   public:
    static constexpr std::size_t kBlock = 16;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const Fragment& operator[](std::size_t i) const { return (*blocks_[i / kBlock])[i % kBlock]; }
    void push_back(Fragment f) {
      const std::size_t used = size_ % kBlock;
      if (used == 0) {
        auto block = std::make_shared<Block>();
        block->reserve(kBlock);
        blocks_.push_back(std::move(block));
      } else {
        own(blocks_.back());
        // A block taken for the head of its fragments holds the rest of them too.
        Block& block = *blocks_.back();
        if (block.size() > used) block.erase(block.begin() + static_cast<std::ptrdiff_t>(used), block.end());
      }
      blocks_.back()->push_back(std::move(f));
      ++size_;
    }
    // Appends fragments [first, last) of `from`. When this list holds `first` fragments, those of
    // `from` stand at the same places here, and every block of `from` the range reaches into is
    // shared, the last one for as far as the range goes (the list holds its head).
    void append(const Fragments& from, std::size_t first, std::size_t last) {
      last = std::min(last, from.size_);
      std::size_t i = first;
      if (size_ == first) {
        // A last block holding what the same block of `from` holds before `first` is that block's
        // head: the block of `from` is taken in its place.
        if (i % kBlock != 0 && i < last) {
          const std::size_t b = i / kBlock;
          if (same_head(*blocks_.back(), i % kBlock, *from.blocks_[b], from.used(b))) {
            blocks_.back() = from.blocks_[b];
            i = size_ = std::min(last, b * kBlock + from.used(b));
          }
        }
        for (; i < last && i % kBlock != 0; ++i) push_back(from[i]);
        while (i < last) {
          const std::size_t b = i / kBlock;
          blocks_.push_back(from.blocks_[b]);
          i = size_ = std::min(last, i + from.used(b));
        }
      }
      for (; i < last; ++i) push_back(from[i]);
    }
    // The first fragment in frame `frame` or after it; size() when none.
    std::size_t first_in_frame(std::size_t frame) const {
      std::size_t lo = 0, hi = size_;
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if ((*this)[mid].place.frame < frame)
          lo = mid + 1;
        else
          hi = mid;
      }
      return lo;
    }
    // Whether fragment i of this list and of `other` is one record in one shared block.
    bool shares(const Fragments& other, std::size_t i) const noexcept {
      return i < size_ && i < other.size_ && blocks_[i / kBlock] == other.blocks_[i / kBlock];
    }

   private:
    using Block = std::vector<Fragment>;
    // The fragments of this list in block b: a block may hold more, past the list's end.
    std::size_t used(std::size_t b) const noexcept { return std::min(blocks_[b]->size(), size_ - b * kBlock); }
    // Whether the first `n` fragments of `ours` are the first fragments of `theirs` (of which the
    // list taken from holds `held`), alike.
    static bool same_head(const Block& ours, std::size_t n, const Block& theirs, std::size_t held) {
      if (n > held) return false;
      if (&ours == &theirs) return true;
      for (std::size_t k = 0; k < n; ++k) {
        const Fragment& a = ours[k];
        const Fragment& b = theirs[k];
        const FragmentPlace& p = a.place;
        const FragmentPlace& q = b.place;
        if (p.frame != q.frame || p.column != q.column || p.top != q.top || p.bottom != q.bottom ||
            p.column_x0 != q.column_x0 || p.column_x1 != q.column_x1 || p.first != q.first || p.last != q.last ||
            a.left != b.left || a.room_bottom != b.room_bottom || !a.rows != !b.rows)
          return false;
        if (a.rows != b.rows && !std::equal(a.rows->begin(), a.rows->end(), b.rows->begin(), b.rows->end(),
                                            [](const PlacedRow& x, const PlacedRow& y) {
                                              return x.row == y.row && x.y == y.y && x.repeated == y.repeated;
                                            }))
          return false;
      }
      return true;
    }
    // Makes `block` this list's alone, as SharedBlocks::own does.
    static void own(std::shared_ptr<Block>& block) {
      if (block.use_count() > 1)
        block = std::make_shared<Block>(*block);
      else
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    // Every block but the last holds kBlock fragments; the last may hold more than the list's end
    // (taken for its head from a longer list), which are cut off before one is added. A block is
    // written only by the list that holds it alone.
    std::vector<std::shared_ptr<Block>> blocks_;
    std::size_t size_ = 0;
  };
  Fragments fragments;  // in the order emitted, so by frame
  // The fragments [from, to) a resumed run passed at once, each found standing alone in a frame of the
  // earlier composition that this one shares whole (SameFragments::frames_ahead), and what that
  // finding rested on besides the rows: the run's serial and column rectangles, the table's marker
  // and paragraph, its offset in the column and the repeated header and footer rows. The next run
  // resumed from the composition this run made (Resume::passes_of) holds the same frames there and
  // passes them again on this alone, checking only the rows the edit changed.
  struct Passed {
    std::size_t from = 0, to = 0;
    std::size_t last_frame = 0;  // the frame of fragment to − 1
    std::uint64_t run = 0;
    const void* columns = nullptr;
    std::uint64_t marker = 0, paragraph = 0;
    double shift = 0;
    std::size_t header = 0, footer_rows = 0;
  };
  std::optional<Passed> passed;
  // The ends of the blocks of body rows that may not be separated. They follow from the owners and
  // the regions alone, so a placement over the same owners shares them.
  std::shared_ptr<const std::vector<std::size_t>> ends;
};

// Turns the rows placed in one column into a TableFrag: cells with their rectangles, fills, text
// origins and (cut) texts, then the boundary strokes. Pushes a placeholder line and the fragment into
// frames[place.frame]; gives the placeholder line. For a run's frames (RunFrames) or a plain list.
template <class Frames>
const Line& emit(const Measured& m, std::span<const PlacedRow> rows, const FragmentPlace& place, Frames& frames);
// Pushes `frag`, made for rows standing at `place` (an earlier composition's fragment that emit would
// make again alike), as emit pushes what it makes: its marker the table's, with its placeholder line.
template <class Frames>
const Line& emit_made(const Measured& m, TableFrag frag, const FragmentPlace& place, Frames& frames);
// Pushes the fragment of `rows` standing at `place` as emit makes it, from `was`, the fragment an
// earlier placement made of the same rows at the same place, as tall and drawn alike, with the cells
// the edit left alone (m.rows_alike, with the earlier layout's owners): the cells of the rows alike
// are taken from `was`, those of the others, laid out again, placed anew; the strokes, which follow
// from the rows' heights and the cells' strokes alone, are `was`'s, shared.
template <class Frames>
const Line& emit_relaid(const Measured& m, const TableFrag& was, std::span<const PlacedRow> rows,
                        const FragmentPlace& place, Frames& frames);

// A stroke segment being built, with the priority that orders it.
struct PendingSeg {
  StrokeSeg seg;
  std::int32_t priority = 0;
};

// Where a chosen stroke came from: a table-level stroke, or an edge of a cell (the table border
// counting as coming from the cell it borders). Segments extend each other only from one source.
struct StrokeSource {
  bool table_level = false;
  std::size_t slot = 0;  // the cell's owner slot
  int edge = 0;          // 0 top, 1 left, 2 bottom, 3 right
  friend bool operator==(const StrokeSource&, const StrokeSource&) = default;
};

// Adds the segment (x0, y0)-(x1, y1) drawn with `stroke`: nothing when the stroke draws nothing (which
// breaks the run of segments: `previous` is cleared); an extension of the last segment when that one
// ends where this starts with the same stroke, priority and source; else a new segment.
void push_boundary_stroke(std::vector<PendingSeg>& segments, std::optional<StrokeSource>& previous,
                          const CellStroke& stroke, std::int32_t priority, StrokeSource source, double x0,
                          double y0, double x1, double y1);

// The segments in drawing order, lowest priority first (equal priorities keep their order).
std::vector<StrokeSeg> fragment_strokes(std::vector<PendingSeg> segments);

}  // namespace qv::compose::table
