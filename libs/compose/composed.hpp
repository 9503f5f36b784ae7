#pragma once
// The composed story: what composing one story through the frames of its thread produces, and the
// options a caller composes it with. Everything downstream reads these records: the renderer draws
// them, PDF and EPUB export walk them, carets and hits are answered from them, and the composition
// cache shares them.
//
// Coordinates are the text coordinates of the frame that holds the line (the frame's untransformed
// path space, turned a quarter for vertical frames as FrameSpec describes), in points, y growing down
// the page; rectangles are Rect (x0, y0, x1, y1). Text positions are UTF-8 byte offsets into the
// story text.
//
// The records are built only by the composition pipeline and never change once handed out: a
// finished ComposedStory is shared as std::shared_ptr<const ComposedStory>, so every reader on every
// thread sees the same immutable value.
//
// Invariants: every PlacedGlyph::style indexes ComposedStory::run_styles; every PlacedObject::line
// indexes its frame's lines; every line has start <= end; a generated glyph has len 0.
#include <array>
#include <bit>
#include <compare>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/glyph.hpp"
#include "compose/run_style.hpp"
#include "doc/ids.hpp"
#include "doc/items/item.hpp"
#include "doc/items/stroke.hpp"
#include "doc/shared.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace qv::compose {

namespace vars {
struct RunningIndex;
}
namespace xref {
struct XrefIndex;
}

// The drawing styles of runs are the shaper's: its style table interns them, and a composition keeps
// the table's list.
using shape::RunStyle;

struct ComposedStory;
// A finished composition, shared read-only.
using ComposedRef = std::shared_ptr<const ComposedStory>;

// Two shared compositions are the same when they are the same record or hold equal values.
bool same_composition(const ComposedRef& a, const ComposedRef& b);

// What a caller asks a composition for. Every field absent (the default) composes the story for the
// pages its frames are on, with no generated label and no document-wide indexes.
struct ComposeOptions {
  // The absolute page index for which page-dependent text (the current-page marker, text variables,
  // running headers) is set; absent: each frame's own page.
  std::optional<std::uint64_t> page;
  // The displayed name of that page; absent: each frame's own page name.
  std::optional<std::string> page_name;
  // Generated text put before the story's first paragraph (a note's number and separator).
  std::optional<std::string> label;
  std::shared_ptr<const vars::RunningIndex> running;
  std::shared_ptr<const xref::XrefIndex> xrefs;
  // The numbers the lists continued across stories stand at before this story, by list name (the
  // cache gives them from its table); absent: counted from the document's earlier stories.
  std::optional<std::vector<std::pair<std::string, std::uint32_t>>> list_starts;
  // Whether text this thread has not shaped lately is shaped ahead of its turn on helper threads, in
  // batches large enough to pay for them. The composition is the same either way.
  bool shape_ahead = true;
  // For checks of that work: whether the turn, before each paragraph shaped ahead, waits (a second at
  // most) until the helpers are done with it and with the paragraphs of the next few kilobytes, so
  // that what they shape, break and lay out ahead is ready at its turn however the threads are
  // scheduled. The composition is the same either way; off, the turn never waits for a paragraph a
  // helper has not started on.
  bool await_helpers = false;
  // Whether a long paragraph that runs on to another page, where its page numbers or text variables
  // show otherwise, is prepared again there only from the line it goes on with and only as far as
  // the lines set there take it (else all the rest of it, for every page). The composition is the
  // same either way.
  bool prepare_in_parts = true;
  // Whether the total-fit breaks of the rest of a paragraph made while the columns are balanced are
  // kept for that search to take where it breaks the same rest under the same widths again. The
  // composition is the same either way.
  bool keep_total_fit = true;
  // Whether a paragraph prepared again on a page it runs on to, while the story holds paragraphs that
  // span or split the columns, is kept for the run to take where it prepares the same paragraph
  // again there under the same values, as a balancing search does on each try; whether a list
  // item's preparation where it began is kept while a search is open, for its later tries; and
  // whether the glyphs of a paragraph taken from the cache of prepared paragraphs, unpacked, are kept
  // for the run's later takes of it in the same place. The composition is the same either way.
  bool keep_prepared_again = true;
  // Whether a balancing search whose region begins inside its first paragraph, in a later frame or
  // column than the paragraph does, goes on from the run's state there on each try rather than
  // setting the paragraph again from its start. The composition is the same either way.
  bool resume_inside_paragraph = true;
  // Whether such a try takes the paragraph's preparation from the run's state there alone, rather
  // than preparing the paragraph where it began first, as a try that sets it from its start does. The
  // composition is the same either way.
  bool inside_takes_preparation = true;

  friend bool operator==(const ComposeOptions&, const ComposeOptions&) = default;
};

// A filled rectangle drawn with the text: paragraph rules, shading and borders, footnote separators,
// column rules.
struct Deco {
  std::string color;  // swatch name
  Rect rect;
  float tint = 1;  // 0 to 1

  friend bool operator==(const Deco&, const Deco&) = default;
};

// A placed glyph's face, by address. The list that holds the glyph keeps its faces alive (GlyphList),
// so a glyph spends a pointer on its face rather than a shared pointer and a reference count: a book
// holds some 700,000 glyphs, and they are most of its composition's memory. A glyph taken out of its
// list keeps its face only while something else holds it (the list, the font database).
class GlyphFace {
 public:
  constexpr GlyphFace() noexcept = default;
  constexpr GlyphFace(std::nullptr_t) noexcept {}                              // NOLINT: as a pointer
  constexpr GlyphFace(const fonts::FontFace* face) noexcept : face_(face) {}   // NOLINT: as a pointer
  GlyphFace(const std::shared_ptr<const fonts::FontFace>& face) noexcept      // NOLINT: as a pointer
      : face_(face.get()) {}

  constexpr const fonts::FontFace* get() const noexcept { return face_; }
  constexpr const fonts::FontFace& operator*() const noexcept { return *face_; }
  constexpr const fonts::FontFace* operator->() const noexcept { return face_; }
  constexpr explicit operator bool() const noexcept { return face_ != nullptr; }
  // The face as the font database shares it, for a reader that keeps it past the glyph's list; null
  // for no face.
  std::shared_ptr<const fonts::FontFace> shared() const;

  friend constexpr bool operator==(GlyphFace, GlyphFace) noexcept = default;
  friend constexpr bool operator==(GlyphFace a, std::nullptr_t) noexcept { return a.face_ == nullptr; }

 private:
  const fonts::FontFace* face_ = nullptr;
};

// One glyph of a line, whole, as its list gives it (GlyphList keeps it packed). Faces compare by
// identity: the font database hands out one record per face.
struct PlacedGlyph {
  GlyphFace face;  // held alive by the glyph's list
  double x = 0;        // pen position of the glyph's origin
  double y = 0;        // offset of the glyph's baseline from the line's baseline (y down)
  double advance = 0;  // after justification and letter spacing; may be negative
  // Points per font unit; with k = −tan(skew), the outline is drawn with [sx, 0, k·sy, sy, x, baseline + y].
  double sx = 0;
  double sy = 0;
  // The story bytes the glyph stands for, its first counted from its line's start (Line::byte_of
  // gives the story offset), so that a recomposition can keep a line whose text moved without
  // touching its glyphs; len 0: a generated glyph. Counted modulo 2^64: a glyph standing before its
  // line's start would wrap, and adding the start gives its byte back all the same.
  std::uint64_t offset = 0;
  std::uint64_t len = 0;
  std::uint32_t gid = 0;
  std::uint32_t style = 0;  // index into ComposedStory::run_styles
  // The upright-block marker copied unchanged from the shaped glyph, which only vertical text sets:
  // 0 for none (the default marker), else 1 + its index in the list's blocks (GlyphList::block_of).
  // Composition never reads it.
  std::uint32_t block = 0;
  bool visible = true;      // false for glyphs that take room but draw nothing (tabs, breaks, markers)
  // Copied unchanged from the shaped glyph (Glyph::turned): in vertical text, turned a quarter back in
  // the frame's turned text space to stand upright on the page (compose::vertical_xf).
  bool shaper_flag = false;
  bool rtl = false;          // belongs to a right-to-left run
  // Set by composition to fill room (a tatweel stretched over a kashida): it stands for no text of the
  // story, and an export gives it none, so that text extracted or searched is the story's.
  bool filler = false;

  friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

namespace detail {

// The steps and comparisons of an iterator that walks a list by index: Self holds the index as `at_`
// (befriending this) and reads the element there.
template <class Self>
class IndexSteps {
 public:
  using difference_type = std::ptrdiff_t;

  Self& operator++() noexcept { return ++self().at_, self(); }
  Self operator++(int) noexcept {
    Self was = self();
    ++self().at_;
    return was;
  }
  Self& operator--() noexcept { return --self().at_, self(); }
  Self operator--(int) noexcept {
    Self was = self();
    --self().at_;
    return was;
  }
  Self& operator+=(difference_type n) noexcept {
    self().at_ = static_cast<std::size_t>(static_cast<difference_type>(self().at_) + n);
    return self();
  }
  Self& operator-=(difference_type n) noexcept { return *this += -n; }
  friend Self operator+(Self it, difference_type n) noexcept { return it += n; }
  friend Self operator+(difference_type n, Self it) noexcept { return it += n; }
  friend Self operator-(Self it, difference_type n) noexcept { return it -= n; }
  friend difference_type operator-(const Self& a, const Self& b) noexcept {
    return static_cast<difference_type>(at(a)) - static_cast<difference_type>(at(b));
  }
  friend bool operator==(const Self& a, const Self& b) noexcept { return at(a) == at(b); }
  friend auto operator<=>(const Self& a, const Self& b) noexcept { return at(a) <=> at(b); }

 private:
  Self& self() noexcept { return static_cast<Self&>(*this); }
  static std::size_t at(const Self& it) noexcept { return it.at_; }
};

}  // namespace detail

// The glyphs of a line, with what they refer to: the faces they are drawn in, held alive here, and
// the upright-block markers of vertical text. A composition that takes a line over from an earlier
// one shares its glyphs with it rather than copying them; since composed records never change once
// handed out, a list is only changed while its line is being built (or a test sets one up), and a
// change first makes the list this line's own.
//
// A book holds some 700,000 glyphs, so the list keeps them packed: what the glyphs of a run share
// (face, scale, style, baseline offset, flags, the high half of their text offsets, their text
// lengths, the high half of their ids) is kept once, in a table of the line's distinct values, and
// each glyph keeps the index of its advance in the line's distinct ones, the low halves of its text
// offset and id and the index of its entry: 6 bytes in place of a PlacedGlyph's 80, and its pen x
// only where that is not where the glyph before ends (XStep). (A line of more than 256 distinct
// values, or advances, keeps every glyph's index, or advance, whole beside them.) Every value comes
// back bit for bit. Reading a
// glyph (operator[], iteration) gives it whole, by value:
// bind it to a const reference or copy it, but never keep its address past the statement, and use
// indices where glyphs of a line are to be remembered.
struct GlyphSummary;

class GlyphList {
 public:
  // What glyphs of a line share, once per distinct value.
  struct Shared {
    GlyphFace face;
    double y = 0;
    double sx = 0;
    double sy = 0;
    std::uint32_t style = 0;
    std::uint32_t block = 0;
    std::uint64_t offset_high = 0;  // PlacedGlyph::offset above its low 16 bits
    std::uint64_t len = 0;
    std::uint16_t gid_high = 0;
    bool visible = true;
    bool shaper_flag = false;
    bool rtl = false;
    bool filler = false;
    // Equal bit for bit: a zero of either sign and every NaN stay what they were.
    bool same(const Shared& o) const noexcept;
  };
  // One glyph as the list keeps it: 6 bytes, its pen x apart. A line's glyphs take few distinct
  // advances (a letter's is the same wherever it stands in the line, and a justified line's spaces
  // share one), so each glyph names its advance in the list's own list of them; a line of more than
  // 256 of them (or of shared values) keeps every glyph's instead.
  //
  // The two indices share one 16-bit field, the shared value's in its low byte: a byte-typed field
  // may alias anything to the compiler, so that every store of one made the packing loop load again
  // each value it held (the glyphs' list, the shared value compared with, the advances' table).
  struct Packed {
    std::uint16_t offset = 0;  // low 16 bits of PlacedGlyph::offset
    std::uint16_t gid = 0;     // low half of PlacedGlyph::gid
    std::uint16_t indices = 0;
    // The index into the list's shared values, unless `wide` holds them.
    std::uint8_t shared() const noexcept { return static_cast<std::uint8_t>(indices); }
    // The index into the list's advances, unless it holds every glyph's.
    std::uint8_t advance() const noexcept { return static_cast<std::uint8_t>(indices >> 8); }
    static constexpr std::uint16_t indices_of(std::size_t shared, std::size_t advance) noexcept {
      return static_cast<std::uint16_t>((shared & 0xFF) | (advance & 0xFF) << 8);
    }
  };
  // Nearly every glyph of a line stands where the one before it ends: its x is the x before plus that
  // glyph's advance, to the bit. The list keeps the x of the others only, and of the first of every
  // kXStep glyphs, so that a glyph read on its own adds fewer than kXStep advances: each step of
  // glyphs marks in `kept` (bit k for its glyph k) which of them keep theirs, the kept x from `first`
  // on. Steps and kept x are held after the advances, in the advances' own list.
  static constexpr std::size_t kXStep = 16;
  struct XStep {
    std::uint32_t first = 0;
    std::uint32_t kept = 0;
  };
  // A glyph whole from its packed form, its x, the values it shares and its advance. Inlined wherever
  // it is used: called out of line, it cost a reader that unpacks a line (the PDF export) three times
  // the copy itself.
  [[gnu::always_inline]] static PlacedGlyph whole(const Packed& p, double x, const Shared& s, double advance) noexcept {
    PlacedGlyph g;
    g.face = s.face;
    g.x = x;
    g.y = s.y;
    g.advance = advance;
    g.sx = s.sx;
    g.sy = s.sy;
    g.offset = s.offset_high << 16 | p.offset;
    g.len = s.len;
    g.gid = std::uint32_t{s.gid_high} << 16 | p.gid;
    g.style = s.style;
    g.block = s.block;
    g.visible = s.visible;
    g.shaper_flag = s.shaper_flag;
    g.rtl = s.rtl;
    g.filler = s.filler;
    return g;
  }

 private:
  // A line's glyphs as the list holds them: one block, counted references at its head, then its
  // distinct shared values, its doubles (advances, steps of x and the kept x, as below), the faces
  // the glyphs name, the wide indices (if any) and the packed glyphs. One allocation a line, where a
  // header and a list for each of these took five, with their headers and the slack of each.
  struct Build;
  class Held {
   public:
    // A block holding what `built` holds, its references at 1: the faces are moved in, so that a
    // line takes its faces' counts from the builder rather than counting each once more (every
    // composing thread's lines count the same few faces, and each count moves the count's cache
    // line to the counting core).
    static Held* make(Build& built);
    // A block holding the same as this one, its references at 1.
    Held* clone() const;
    void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    static void release(const Held* h) noexcept;
    bool shared_elsewhere() const noexcept { return refs_.load(std::memory_order_acquire) > 1; }

    std::span<const Packed> glyphs() const noexcept { return {at<Packed>(glyphs_at()), glyph_count_}; }
    std::span<const Shared> shared() const noexcept { return {at<Shared>(shared_at()), shared_count_}; }
    std::span<Shared> shared() noexcept { return {at<Shared>(shared_at()), shared_count_}; }
    // Every glyph's index into `shared`, once a line has more values than Packed::shared can name;
    // empty otherwise.
    std::span<const std::uint32_t> wide() const noexcept { return {at<std::uint32_t>(wide_at()), wide_count_}; }
    // Each distinct advance once (bit for bit), in the order first met; every glyph's advance instead,
    // by index, once a line has more distinct ones than Packed::advance can name (`each_advance`).
    // Then, from `steps_from`, the glyphs' steps of x (an XStep in each slot, for every kXStep glyphs),
    // and from `xs_from` the x the steps keep.
    const double* advances() const noexcept { return at<double>(advances_at()); }
    std::uint32_t steps_from() const noexcept { return steps_from_; }
    std::uint32_t xs_from() const noexcept { return xs_from_; }
    bool each_advance() const noexcept { return each_advance_; }
    const std::vector<shape::UprightBlock>& blocks() const noexcept { return blocks_; }
    // Every face a glyph names, once, in address order.
    std::span<const std::shared_ptr<const fonts::FontFace>> faces() const noexcept {
      return {at<std::shared_ptr<const fonts::FontFace>>(faces_at()), face_count_};
    }

    std::size_t size() const noexcept { return glyph_count_; }
    double advance(std::size_t i) const noexcept { return advances()[each_advance_ ? i : glyphs()[i].advance()]; }
    // Glyph i's x: the last x its step keeps at or before it, and the advances from there, added in
    // order as the line was set.
    double x(std::size_t i) const noexcept {
      const double* const a = advances();
      const XStep step = step_at(a + steps_from_ + i / kXStep);
      const std::size_t k = i % kXStep;
      const std::uint32_t kept = step.kept & ((std::uint32_t{2} << k) - 1);  // bit 0 always set
      const std::size_t from = i - k + static_cast<std::size_t>(std::bit_width(kept) - 1);
      double at = a[xs_from_ + step.first + static_cast<std::size_t>(std::popcount(kept)) - 1];
      for (std::size_t j = from; j < i; ++j) at += advance(j);
      return at;
    }
    // Glyph i + 1's x from glyph i's: its kept x, or glyph i's x plus its advance (the sum x() makes).
    double next_x(std::size_t i, double x_i) const noexcept {
      const double* const a = advances();
      const std::size_t n = i + 1;
      const XStep step = step_at(a + steps_from_ + n / kXStep);
      const std::size_t k = n % kXStep;
      if ((step.kept >> k & 1) == 0) return x_i + advance(i);
      const std::uint32_t kept = step.kept & ((std::uint32_t{2} << k) - 1);
      return a[xs_from_ + step.first + static_cast<std::size_t>(std::popcount(kept)) - 1];
    }
    PlacedGlyph glyph(std::size_t i, double x_i) const noexcept {
      const Packed& p = glyphs()[i];
      return whole(p, x_i, shared()[wide_count_ == 0 ? p.shared() : wide()[i]], advance(i));
    }
    PlacedGlyph glyph(std::size_t i) const noexcept { return glyph(i, x(i)); }
    // The step held in a slot of the advances' list.
    static XStep step_at(const double* slot) noexcept { return std::bit_cast<XStep>(*slot); }
    // Whether `other` holds the same glyphs, shared values, wide indices and doubles bit for bit, every
    // double among them finite (so that no sum of advances makes a NaN either): then each glyph the two
    // give is equal, and lists packed from equal glyphs nearly always hold the same bytes (a
    // composition compared with one made again, a line taken over and its original). False says
    // nothing: the glyphs are then compared one by one, where a zero of either sign equals the other
    // and a NaN equals nothing.
    bool packed_alike(const Held& other) const noexcept;

   private:
    Held() = default;
    ~Held() = default;
    // A block of the size `counts` gives, its head holding the same counts and flags, its references
    // at 1, its markers and lists still to be filled.
    static Held* allocate(const Held& counts);
    template <class T>
    T* at(std::size_t offset) const noexcept {
      return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(const_cast<Held*>(this)) + offset);
    }
    // Where each list starts, in bytes from the block's start, and the block's size.
    std::size_t shared_at() const noexcept { return (sizeof(Held) + alignof(Shared) - 1) / alignof(Shared) * alignof(Shared); }
    std::size_t advances_at() const noexcept { return shared_at() + sizeof(Shared) * shared_count_; }
    std::size_t faces_at() const noexcept { return advances_at() + sizeof(double) * double_count_; }
    std::size_t wide_at() const noexcept {
      return faces_at() + sizeof(std::shared_ptr<const fonts::FontFace>) * face_count_;
    }
    std::size_t glyphs_at() const noexcept { return wide_at() + sizeof(std::uint32_t) * wide_count_; }
    std::size_t bytes() const noexcept { return glyphs_at() + sizeof(Packed) * glyph_count_; }
    mutable std::atomic<std::uint32_t> refs_{1};
    std::uint32_t glyph_count_ = 0, shared_count_ = 0, wide_count_ = 0, face_count_ = 0, double_count_ = 0;
    std::uint32_t steps_from_ = 0, xs_from_ = 0;
    bool each_advance_ = false;
    std::vector<shape::UprightBlock> blocks_;
  };
  // A line's glyphs being packed, in lists the thread keeps from one line to the next.
  struct Build {
    std::vector<Packed> glyphs;
    std::vector<Shared> shared;
    std::vector<std::uint32_t> wide;
    std::vector<double> advances;  // as Held::advances lists them
    std::uint32_t steps_from = 0;
    std::uint32_t xs_from = 0;
    bool each_advance = false;
    std::vector<shape::UprightBlock> blocks;
    std::vector<std::shared_ptr<const fonts::FontFace>> faces;
    // Gathers every face the shared values name, once, in address order.
    void hold_faces();
    // Keeps `built` (the glyphs' advances, as `advances` holds them) and the x of the glyphs `from`
    // that the list was packed from, as `advances` and what follows there; and, given `summary`, sets
    // it to their digest and extent.
    void keep_x(const std::vector<PlacedGlyph>& from, const std::vector<double>& built, GlyphSummary* summary);
    // Adds a glyph, naming an equal shared value where one of those searched is (`index` finds any
    // of them by hash), and its advance by `advance_index`.
    struct AdvanceIndex;
    void add(const PlacedGlyph& g, std::unordered_multimap<std::uint64_t, std::uint32_t>& index,
             AdvanceIndex& advance_index);
    // Packs the glyphs `from`, with the markers `markers`, in place of what the lists held (and sets
    // `summary`, when given, as keep_x does).
    void assign(const std::vector<PlacedGlyph>& from, std::vector<shape::UprightBlock> markers, GlyphSummary* summary);
  };
  // The thread's lists for packing a line.
  static Build& build_lists();
  // The list packed from `glyphs` with `blocks`, an empty one for no glyphs.
  static Held* pack(const std::vector<PlacedGlyph>& glyphs, std::vector<shape::UprightBlock> blocks,
                    GlyphSummary* summary = nullptr);
  Held& own();

 public:
  using value_type = PlacedGlyph;
  using size_type = std::size_t;

  // Walks the glyphs, giving each whole by value. Stepped forward from a glyph it has read, it carries
  // that glyph's x on to the next one's, as the line's x were added up, rather than adding up to
  // kXStep advances again for each glyph.
  class const_iterator : public detail::IndexSteps<const_iterator> {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = PlacedGlyph;
    using difference_type = std::ptrdiff_t;
    using reference = PlacedGlyph;
    struct pointer {
      PlacedGlyph glyph;
      const PlacedGlyph* operator->() const noexcept { return &glyph; }
    };

    const_iterator() noexcept = default;
    const_iterator(const Held* held, std::size_t at) noexcept : held_(held), at_(at) {}
    PlacedGlyph operator*() const noexcept { return held_->glyph(at_, x()); }
    pointer operator->() const noexcept { return {held_->glyph(at_, x())}; }
    const_iterator& operator++() noexcept {
      if (x_at_ == at_ && at_ + 1 < held_->size()) {
        x_ = held_->next_x(at_, x_);
        x_at_ = at_ + 1;
      }
      ++at_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    PlacedGlyph operator[](difference_type n) const noexcept {
      return held_->glyph(static_cast<std::size_t>(static_cast<difference_type>(at_) + n));
    }
    // The glyph's index in its list.
    std::size_t index() const noexcept { return at_; }

   private:
    friend class detail::IndexSteps<const_iterator>;
    // The glyph's x: carried from the glyph before, or found from the list.
    double x() const noexcept {
      if (x_at_ != at_) {
        x_ = held_->x(at_);
        x_at_ = at_;
      }
      return x_;
    }
    const Held* held_ = nullptr;
    std::size_t at_ = 0;
    // The x of glyph x_at_, once read (none: SIZE_MAX).
    mutable std::size_t x_at_ = static_cast<std::size_t>(-1);
    mutable double x_ = 0;
  };
  using iterator = const_iterator;

  // The glyphs to change in place, this line's own list, unpacked: when the editor goes, they are
  // packed again and the list holds the faces they name then. A glyph's face must be alive (held by
  // a shared pointer) while it is changed.
  class Editor {
   public:
    explicit Editor(GlyphList& list);
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
    ~Editor();
    std::vector<PlacedGlyph>& glyphs() noexcept { return glyphs_; }
    std::vector<PlacedGlyph>* operator->() noexcept { return &glyphs_; }
    PlacedGlyph& operator[](std::size_t i) noexcept { return glyphs_[i]; }
    auto begin() noexcept { return glyphs_.begin(); }
    auto end() noexcept { return glyphs_.end(); }
    void pop_back() noexcept { glyphs_.pop_back(); }
    // The markers that PlacedGlyph::block counts into.
    std::vector<shape::UprightBlock>& blocks() noexcept { return blocks_; }

   private:
    GlyphList& list_;
    std::vector<PlacedGlyph> glyphs_;
    std::vector<shape::UprightBlock> blocks_;
  };

  GlyphList() = default;
  GlyphList(const GlyphList& other) noexcept : list_(other.list_) {
    if (list_) list_->retain();
  }
  GlyphList(GlyphList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
  GlyphList& operator=(const GlyphList& other) noexcept {
    if (other.list_) other.list_->retain();
    Held::release(std::exchange(list_, other.list_));
    return *this;
  }
  GlyphList& operator=(GlyphList&& other) noexcept {
    if (this != &other) Held::release(std::exchange(list_, std::exchange(other.list_, nullptr)));
    return *this;
  }
  ~GlyphList() { Held::release(list_); }
  // A line's glyphs are set from a vector, with the upright-block markers they count into.
  GlyphList(const std::vector<PlacedGlyph>& glyphs, std::vector<shape::UprightBlock> blocks = {});  // NOLINT
  // The same, with `summary` set to glyph_digest_and_extent(glyphs), taken in the pass that packs
  // them rather than in one of its own.
  GlyphList(const std::vector<PlacedGlyph>& glyphs, std::vector<shape::UprightBlock> blocks, GlyphSummary& summary);
  GlyphList(std::initializer_list<PlacedGlyph> glyphs) : GlyphList(std::vector<PlacedGlyph>(glyphs)) {}

  const_iterator begin() const noexcept { return {list_, 0}; }
  const_iterator end() const noexcept { return {list_, size()}; }
  std::reverse_iterator<const_iterator> rbegin() const noexcept { return std::reverse_iterator(end()); }
  std::reverse_iterator<const_iterator> rend() const noexcept { return std::reverse_iterator(begin()); }
  std::size_t size() const noexcept { return list_ ? list_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  PlacedGlyph operator[](std::size_t i) const noexcept { return list_->glyph(i); }
  PlacedGlyph front() const noexcept { return list_->glyph(0); }
  PlacedGlyph back() const noexcept { return list_->glyph(size() - 1); }
  // The glyphs unpacked, for a reader that wants them contiguous (a span of a run).
  std::vector<PlacedGlyph> unpacked() const { return std::vector<PlacedGlyph>(begin(), end()); }

  // The upright-block marker of one of this list's glyphs; null for the default marker (and for a
  // count past the list's markers).
  const shape::UprightBlock* block_of(const PlacedGlyph& g) const noexcept {
    return g.block != 0 && list_ && g.block <= list_->blocks().size() ? &list_->blocks()[g.block - 1] : nullptr;
  }
  // The faces the glyphs name, each once.
  std::span<const std::shared_ptr<const fonts::FontFace>> faces() const noexcept {
    return list_ ? list_->faces()
                 : std::span<const std::shared_ptr<const fonts::FontFace>>();
  }
  // The glyphs unpacked into `into` (its earlier contents replaced), in one inlined pass: for a reader
  // that walks every glyph of many lines with a list it reuses.
  void unpack_into(std::vector<PlacedGlyph>& into) const {
    const std::size_t n = size();
    into.resize(n);
    if (n == 0) return;
    const Held& h = *list_;
    PlacedGlyph* const out = into.data();
    const double* const advances = h.advances();
    const Packed* const glyphs = h.glyphs().data();
    const Shared* const shared = h.shared().data();
    const std::span<const std::uint32_t> wide = h.wide();
    // The x of each glyph from the one before, as x() would give it.
    const double* steps = advances + h.steps_from();
    const double* kept = advances + h.xs_from();
    double x = 0;
    double advance = 0;
    if (wide.empty() && !h.each_advance()) {
      for (std::size_t i = 0; i < n; ++i) {
        x = (Held::step_at(steps + i / kXStep).kept >> (i % kXStep) & 1) != 0 ? *kept++ : x + advance;
        advance = advances[glyphs[i].advance()];
        out[i] = whole(glyphs[i], x, shared[glyphs[i].shared()], advance);
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        x = (Held::step_at(steps + i / kXStep).kept >> (i % kXStep) & 1) != 0 ? *kept++ : x + advance;
        advance = h.advance(i);
        out[i] = whole(glyphs[i], x, shared[wide.empty() ? glyphs[i].shared() : wide[i]], advance);
      }
    }
  }
  // A forward walk over the glyphs as the list keeps them, for a reader that visits every glyph of
  // many lines and wants a few of each one's values (the PDF export draws a book's glyphs from it):
  // no glyph is made whole unless asked, and the values glyphs share are named by their index among
  // the line's distinct ones, so that two glyphs agreeing in face, scale, style, baseline offset,
  // flags, text length and the high halves of text offset and id are told by two numbers. Each
  // glyph's x is carried on from the one before as unpack_into adds them, bit for bit. A reader is
  // valid while its list is alive and unchanged; copies walk on independently.
  class Reader {
   public:
    explicit Reader(const GlyphList& list) noexcept {
      if (list.list_ == nullptr || list.list_->size() == 0) return;
      const Held& h = *list.list_;
      size_ = h.size();
      advances_ = h.advances();
      glyphs_ = h.glyphs().data();
      shared_ = h.shared().data();
      shared_count_ = h.shared().size();
      wide_ = h.wide().empty() ? nullptr : h.wide().data();
      steps_ = advances_ + h.steps_from();
      kept_ = advances_ + h.xs_from();
      each_advance_ = h.each_advance();
      x_ = *kept_++;  // the first glyph of every step keeps its x
      load();
    }
    bool done() const noexcept { return at_ >= size_; }
    // The glyph's index in its list, and the list's glyph count.
    std::size_t index() const noexcept { return at_; }
    std::size_t size() const noexcept { return size_; }
    double x() const noexcept { return x_; }
    double advance() const noexcept { return advance_; }
    std::uint32_t shared_index() const noexcept { return index_; }
    const Shared& shared() const noexcept { return shared_[index_]; }
    std::uint32_t gid() const noexcept { return std::uint32_t{shared().gid_high} << 16 | glyphs_[at_].gid; }
    // PlacedGlyph::offset, and PlacedGlyph::len, of the glyph.
    std::uint64_t offset() const noexcept { return shared().offset_high << 16 | glyphs_[at_].offset; }
    std::uint64_t len() const noexcept { return shared().len; }
    PlacedGlyph glyph() const noexcept { return whole(glyphs_[at_], x_, shared(), advance_); }
    // Every distinct shared value of the list, as shared_index() counts them.
    std::span<const Shared> shared_values() const noexcept { return {shared_, shared_count_}; }
    // On to the next glyph (past the last: done()).
    void next() noexcept {
      ++at_;
      if (at_ >= size_) return;
      x_ = (Held::step_at(steps_ + at_ / kXStep).kept >> (at_ % kXStep) & 1) != 0 ? *kept_++ : x_ + advance_;
      load();
    }

   private:
    // The current glyph's advance and shared value.
    void load() noexcept {
      const Packed& p = glyphs_[at_];
      advance_ = advances_[each_advance_ ? at_ : p.advance()];
      index_ = wide_ != nullptr ? wide_[at_] : p.shared();
    }
    const double* advances_ = nullptr;
    const Packed* glyphs_ = nullptr;
    const Shared* shared_ = nullptr;
    const std::uint32_t* wide_ = nullptr;  // null: each glyph names its shared value itself
    const double* steps_ = nullptr;
    const double* kept_ = nullptr;  // the next kept x
    std::size_t size_ = 0, shared_count_ = 0, at_ = 0;
    double x_ = 0, advance_ = 0;
    std::uint32_t index_ = 0;
    bool each_advance_ = false;
  };

  // How many distinct shared values the glyphs name (what packing them saved).
  std::size_t shared_values() const noexcept { return list_ ? list_->shared().size() : 0; }

  // The list to change (copied first when another line shares it).
  Editor edit();
  // Names every glyph's style through `styles` (an index it does not hold becomes 0), as the list
  // packed from the glyphs so renamed would name them; false, and nothing changed, when two of the
  // list's styles would be named alike (that list might share values this one holds apart).
  bool rename_styles(std::span<const std::uint32_t> styles);
  // Whether renaming through `styles` (as rename_styles does) leaves every glyph's style as it is: then
  // whatever was read from the glyphs' styles before still holds.
  bool keeps_styles(std::span<const std::uint32_t> styles) const noexcept;
  void clear() noexcept { Held::release(std::exchange(list_, nullptr)); }

  // Whether two lists are one shared list.
  bool shares(const GlyphList& other) const noexcept { return list_ == other.list_; }

  // Equal glyphs, whose upright-block markers are equal.
  friend bool operator==(const GlyphList& a, const GlyphList& b);

 private:
  Held* list_ = nullptr;
};

// The box of a drop cap, on the first line of its paragraph.
struct DropCap {
  Rect rect;               // the area the enlarged letters take
  std::uint64_t end = 0;   // byte offset at which the drop-cap letters end
  double baseline = 0;     // the drop cap's own baseline

  friend bool operator==(const DropCap&, const DropCap&) = default;
};

// A 128-bit digest of composed values that Cache::changed_frames compares, taken by composition as
// it sets them, so that an unchanged frame is told from its earlier composition in one comparison
// instead of a walk over every glyph: two equal digests stand for those values equal bit for bit (a
// false match is beyond concern at 128 bits). Not part of a record's value: records compare equal
// whatever their digests hold, and a copy keeps them, so whoever changes a composed line's glyphs
// or a frame's lines or decorations after composition must reset the digests it covers. Values a
// digest cannot stand for (a NaN or an infinity where the comparison allows a tolerance, a NaN where
// it compares exactly: neither is ever found equal, even to itself) leave it empty, and so do
// records made any other way; those are compared value by value.
namespace detail {
struct UnfinishedFrame;
}

// What composition keeps beside a finished frame for a later composition resumed inside it
// (detail/unfinished.hpp). Not part of the value: frames compare equal whatever they keep, and a copy
// shares it.
struct Unfinished {
  std::shared_ptr<const detail::UnfinishedFrame> held;

  friend bool operator==(const Unfinished&, const Unfinished&) noexcept { return true; }
};

struct Digest {
  struct Value {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Value&, const Value&) = default;
  };
  std::optional<Value> value;

  friend bool operator==(const Digest&, const Digest&) noexcept { return true; }
};

// How far a line's glyphs reach: the least and the greatest of every glyph's x and x + advance, and
// the largest |y| (NaNs passed over; with no glyphs x0 is +inf, x1 is -inf and lift 0). Taken with
// the line's glyph digest as the line is set, so that the damage of a changed frame is found from
// its lines without reading their glyphs again. Not part of the line's value, and kept by a copy, as
// a Digest: whoever changes a composed line's glyphs must reset it; a line without one is measured
// from its glyphs.
struct GlyphExtent {
  struct Value {
    double x0 = 0;
    double x1 = 0;
    double lift = 0;
  };
  std::optional<Value> value;

  friend bool operator==(const GlyphExtent&, const GlyphExtent&) noexcept { return true; }
};

// What the caret functions (caret.hpp) first ask of a line: whether some glyph runs right to left,
// whether its text glyphs share one row, whether their bytes rise without overlap inside the line's
// range, and then where the x of the caret's stops turns back. Taken for a long line as it is set
// (records_caret_form in caret.hpp), while the glyphs are still in the cache, so the first click on it
// reads a few of them instead of all. Not part of the line's value, and kept by a copy, as a Digest:
// whoever changes a composed line's glyphs, range or end x must reset it. A line without one (every
// shorter line), or with one that does not fit its glyphs, is read whole on the first question, and
// what was learnt is kept in its CaretCache.
struct CaretForm {
  struct Value {
    static constexpr std::size_t max_runs = 8;
    std::uint32_t glyphs = 0;     // how many glyphs the line held
    std::uint32_t last_text = 0;  // 1 + the index of the last text glyph; 0: none
    // Where each run of stops but the last ends (the next begins there); the last ends at the end.
    std::array<std::uint32_t, max_runs - 1> turns{};
    std::uint8_t runs = 0;  // 0: not forward, a position not finite, or too many runs to search
    bool rtl = false;
    bool one_row = false;
    bool forward = false;
    bool first_falling = false;  // the first run's x falls; the runs alternate

    friend bool operator==(const Value&, const Value&) = default;
  };
  std::optional<Value> value;

  friend bool operator==(const CaretForm&, const CaretForm&) noexcept { return true; }
};

namespace detail {
struct CaretIndex;
}

// What the caret functions (caret.hpp) derive from a line's glyphs: its form, from one pass, and when
// that does not answer, its caret stops by x, stacked glyphs and rows. Built on the first question
// asked of the line and kept with it, so later clicks and arrow keys on a long line cost a search. Not
// part of the line's value: a copy starts without it, and lines compare equal whatever it holds. The
// line's glyphs never change once the line is handed out, so what was built stays true. Any thread may
// build it; the first to finish publishes it, and the others use that one.
class CaretCache {
 public:
  CaretCache() noexcept = default;
  CaretCache(const CaretCache&) noexcept {}
  CaretCache& operator=(const CaretCache&) noexcept {
    clear();
    return *this;
  }
  ~CaretCache() { clear(); }
  friend bool operator==(const CaretCache&, const CaretCache&) noexcept { return true; }

  // The index built for the line, or null before the first question.
  const detail::CaretIndex* get() const noexcept { return index_.load(std::memory_order_acquire); }
  // Keeps `built` unless another thread published an index first; gives the one kept.
  const detail::CaretIndex* publish(std::unique_ptr<detail::CaretIndex> built) const;

 private:
  void clear() noexcept;
  mutable std::atomic<detail::CaretIndex*> index_{nullptr};
};

// An optional value held out of line, for a member that few of many records set (a line's drop cap):
// a pointer's room in each record instead of the value's. Copies copy the value; compares as
// std::optional does.
template <class T>
class OutOfLine {
 public:
  OutOfLine() noexcept = default;
  OutOfLine(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  OutOfLine(const T& value) : held_(std::make_unique<T>(value)) {}  // NOLINT: as std::optional
  OutOfLine(const OutOfLine& other) : held_(other.held_ ? std::make_unique<T>(*other.held_) : nullptr) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(const OutOfLine& other) {
    if (this != &other) held_ = other.held_ ? std::make_unique<T>(*other.held_) : nullptr;
    return *this;
  }
  OutOfLine& operator=(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(std::nullopt_t) noexcept {
    held_.reset();
    return *this;
  }
  OutOfLine& operator=(const T& value) {
    if (held_)
      *held_ = value;
    else
      held_ = std::make_unique<T>(value);
    return *this;
  }
  ~OutOfLine() = default;

  bool has_value() const noexcept { return held_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() noexcept { return *held_; }
  const T& operator*() const noexcept { return *held_; }
  T* operator->() noexcept { return held_.get(); }
  const T* operator->() const noexcept { return held_.get(); }
  void reset() noexcept { held_.reset(); }

  friend bool operator==(const OutOfLine& a, const OutOfLine& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }

 private:
  std::unique_ptr<T> held_;
};

// One line of text. A table fragment stands in its frame's lines as a line without glyphs whose
// range is the table marker (start, start + 3) and whose baseline is the fragment's bottom.
struct Line {
  OutOfLine<DropCap> drop_cap;  // on the first line of a paragraph that has one
  GlyphList glyphs;  // logical order, right-to-left runs already reordered for display
  double baseline = 0;
  double left = 0;  // the x extent of the line's measure
  double right = 0;
  double ascent = 0;   // positive distances above and below the baseline
  double descent = 0;
  double leading = 0;
  std::uint64_t start = 0;  // the story bytes [start, end) the line shows
  std::uint64_t end = 0;
  std::uint64_t paragraph = 0;
  double end_x = 0;       // pen x after the content: the caret's place at the line end
  double word_space = 1;  // the word-space factor the line was set with (1: natural spaces)
  std::uint32_t column = 0;
  bool hyphenated = false;
  bool first_in_para = false;
  bool last_in_para = false;
  bool keep_violation = false;  // the paragraph's keep options are not met (for display only)
  // How far word_space lies outside the paragraph's word-spacing range: 0 inside, then 1, 2 or 3 as
  // the ratio to the violated limit reaches 1.1 and 1.25.
  std::uint8_t spacing_class = 0;
  CaretCache caret_cache;  // derived from the glyphs above on first use; see CaretCache
  Digest glyph_digest;     // of the glyphs' ids, styles and places, taken as the line is set
  GlyphExtent glyph_extent;  // taken with glyph_digest
  CaretForm caret_form;      // taken once the line's range and end x are set

  // The story offset of one of this line's glyphs.
  std::uint64_t byte_of(const PlacedGlyph& g) const noexcept { return start + g.offset; }

  Line();
  // Made, copied, moved, destroyed and compared in the module, once, rather than in every file that
  // copies a frame's lines.
  Line(const Line&);
  Line(Line&&) noexcept;
  Line& operator=(const Line&);
  Line& operator=(Line&&) noexcept;
  ~Line();

  friend bool operator==(const Line&, const Line&);
};

// The lines of a frame, held in one shared list. A composition that takes a frame over from an
// earlier one shares its lines; when the text before them changed length, the shared lines still hold
// the offsets they were set at, and the list holds how far they moved (Shift): the first question
// about a line makes the moved copy once, which the list keeps and its copies share (any thread may
// make it; the first to finish publishes it, as CaretCache does). So a recomposition takes over the
// frames after an edit at a cost per frame, not per line, and only the frames someone reads are
// moved. Since composed records never change once handed out, a list is changed only while its frame
// is being built (or a test sets one up), and a change first makes the list this frame's own.
class LineList {
 public:
  using value_type = Line;
  using size_type = std::size_t;
  using const_iterator = const Line*;
  using iterator = const_iterator;

  // How far shared lines moved: added to their text offsets (start, end, a drop cap's end) and to
  // their paragraph index, modulo 2^64.
  struct Shift {
    std::uint64_t bytes = 0;
    std::uint64_t paragraphs = 0;
    bool none() const noexcept { return bytes == 0 && paragraphs == 0; }
    friend bool operator==(const Shift&, const Shift&) = default;
  };

  LineList() noexcept = default;
  LineList(std::vector<Line> lines);  // NOLINT: a frame's lines are set from a vector
  LineList(std::initializer_list<Line> lines) : LineList(std::vector<Line>(lines)) {}
  LineList(const LineList& other);
  LineList(LineList&& other) noexcept;
  LineList& operator=(const LineList& other);
  LineList& operator=(LineList&& other) noexcept;
  ~LineList();

  // `lines` moved by `shift`, sharing their list.
  static LineList moved(const LineList& lines, Shift shift);

  const Line* begin() const { return data(); }
  const Line* end() const { return data() + size(); }
  std::reverse_iterator<const Line*> rbegin() const { return std::reverse_iterator(end()); }
  std::reverse_iterator<const Line*> rend() const { return std::reverse_iterator(begin()); }
  const Line* data() const;
  std::size_t size() const noexcept { return held_ ? held_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  const Line& operator[](std::size_t i) const { return data()[i]; }
  const Line& front() const { return data()[0]; }
  const Line& back() const { return data()[size() - 1]; }
  // The furthest end of the lines' text (0 without lines), as a walk over them finds it, without
  // making the moved copy a shifted list's lines are read from.
  std::uint64_t max_end() const;

  // The list to change, this frame's own and moved (copied first when shared or shifted).
  std::vector<Line>& edit();
  void push_back(Line line) { edit().push_back(std::move(line)); }
  void resize(std::size_t n) { edit().resize(n); }
  void reserve(std::size_t n) { edit().reserve(n); }
  void clear() noexcept;

  // Whether two lists are one shared list moved alike.
  bool shares(const LineList& other) const noexcept { return held_ == other.held_ && shift_ == other.shift_; }

  friend bool operator==(const LineList& a, const LineList& b);

 private:
  using Held = std::shared_ptr<std::vector<Line>>;
  const Line* moved_lines() const;
  void drop_moved() noexcept;

  Held held_;    // as set, before the shift
  Shift shift_;  // none: held_ is the list itself
  // The moved copy once made (owned; null before the first question or without a shift).
  mutable std::atomic<Held*> moved_{nullptr};
};

// An anchored object whose marker was set in this frame.
struct PlacedObject {
  double x = 0;  // top-left position, in the frame's text coordinates
  double y = 0;
  double width = 0;
  double height = 0;
  std::uint64_t index = 0;  // in the story's anchored objects
  std::uint64_t line = 0;   // index in FrameText::lines of the line holding the marker
  double anchor_x = 0;      // x of the marker in that line
  double line_ascent = 0;

  friend bool operator==(const PlacedObject&, const PlacedObject&) = default;
};

// A list of records held shared: a copy shares the one vector, read as a const vector. A placed
// table's cells and strokes are held so, since a composition resumed after an edit copies the frames
// beside the ones it set into a block of its own (FrameList), and a frame of a long table holds
// hundreds of cells. Only a composition being built writes (edit(), which copies a list another copy
// holds first); a finished one is never changed.
template <class T>
class SharedList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  SharedList() noexcept = default;
  SharedList(std::vector<T> items) {  // NOLINT: set from a vector as the vector it replaces was
    if (!items.empty()) held_ = share(std::move(items));
  }
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

  const std::vector<T>& get() const noexcept { return held_ ? *held_ : none(); }
  std::size_t size() const noexcept { return get().size(); }
  bool empty() const noexcept { return get().empty(); }
  const T& operator[](std::size_t i) const { return get()[i]; }
  const T& at(std::size_t i) const { return get().at(i); }
  const T& front() const { return get().front(); }
  const T& back() const { return get().back(); }
  const_iterator begin() const noexcept { return get().begin(); }
  const_iterator end() const noexcept { return get().end(); }

  // The list to change, this copy's own.
  std::vector<T>& edit() { return make_mut(held_); }
  void push_back(T item) { edit().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.held_ == b.held_ || a.get() == b.get();
  }

 private:
  static const std::vector<T>& none() noexcept {
    static const std::vector<T> empty;
    return empty;
  }
  Shared<std::vector<T>> held_;
};

namespace table {

// One cell of a placed table fragment.
struct PlacedCell {
  std::optional<std::string> fill;  // swatch name; absent: no fill
  float fill_tint = 1;
  std::optional<Graphic> graphic;  // the cell's picture, copied for drawing
  ComposedRef text;                // the cell's composed text (one frame), possibly cut
  std::shared_ptr<const std::string> source;  // the cell story's text
  std::uint64_t row = 0;  // the cell's top-left slot
  std::uint64_t col = 0;
  Rect rect;
  Point origin;  // where the cell text's frame coordinates start
  Rect inner;    // inside the insets
  bool overset = false;
  bool repeated = false;  // part of a header or footer row repeated in a continuation

  // Texts compare by value (same_composition), sources by content.
  friend bool operator==(const PlacedCell& a, const PlacedCell& b);
};

// A stretch of cell boundary: horizontal ones run left to right, vertical ones top to bottom.
struct StrokeSeg {
  StrokeType kind;
  std::string color;
  double weight = 0;
  float tint = 1;
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  friend bool operator==(const StrokeSeg&, const StrokeSeg&) = default;
};

// The part of a table placed in one column.
struct TableFrag {
  SharedList<PlacedCell> cells;
  SharedList<StrokeSeg> strokes;  // in drawing order
  std::uint64_t table = 0;         // the table's key in the story
  std::uint64_t marker = 0;        // byte offset of the table marker
  Rect bounds;                     // the table's x extent and the fragment's y extent
  std::uint64_t line = 0;          // index of the placeholder line in the frame's lines
  std::uint32_t column = 0;
  bool first = false;
  bool last = false;

  friend bool operator==(const TableFrag&, const TableFrag&) = default;
};

}  // namespace table

// A footnote placed at the foot of a column.
struct PlacedNote {
  std::string label;   // the number as shown in front of the note's text
  ComposedRef composed;  // the note's text; its frame coordinates start at `origin`
  std::shared_ptr<const std::string> source;  // the note story's text
  std::uint64_t key = 0;
  std::uint64_t index = 0;  // the note's index in the story
  Point origin;             // in the host frame's text coordinates
  // The note's area in the host frame's text coordinates: its column's width, from its top down by
  // its height. Hits inside it go to the note.
  Rect rect;
  std::uint32_t column = 0;  // the column at whose foot it stands
  // For a footnote of a table cell's text: the cell it belongs to (`key` and `index` then name it among
  // the cell text's footnotes). Absent for the story's own footnotes.
  struct Cell {
    std::uint64_t table = 0;  // the table's key in the story
    std::uint64_t row = 0;    // the cell's top-left slot
    std::uint64_t col = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  std::optional<Cell> cell;

  friend bool operator==(const PlacedNote& a, const PlacedNote& b);
};

// A frame's column rectangles. Every composition of a story through the same thread lays its
// frames' columns out alike, so the frames share one list of them instead of each holding a copy:
// making, copying and dropping a frame then costs no allocation for its columns. Read as a
// std::vector<Rect>; a change makes the list this frame's own.
class ColumnRects {
 public:
  using value_type = Rect;
  using size_type = std::size_t;
  using const_iterator = const Rect*;
  using iterator = const_iterator;

  ColumnRects() noexcept = default;
  ColumnRects(std::vector<Rect> rects);  // NOLINT: a frame's columns are set from a vector
  ColumnRects(std::initializer_list<Rect> rects) : ColumnRects(std::vector<Rect>(rects)) {}
  // Shares `held` (which no one changes once shared).
  explicit ColumnRects(std::shared_ptr<const std::vector<Rect>> held) noexcept : held_(std::move(held)) {}

  const std::vector<Rect>& get() const noexcept { return held_ ? *held_ : none(); }
  operator const std::vector<Rect>&() const noexcept { return get(); }  // NOLINT: read as the vector
  const Rect* begin() const noexcept { return get().data(); }
  const Rect* end() const noexcept { return get().data() + get().size(); }
  std::size_t size() const noexcept { return held_ ? held_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  const Rect& operator[](std::size_t i) const { return (*held_)[i]; }
  const Rect& front() const { return held_->front(); }
  const Rect& back() const { return held_->back(); }

  // Whether both read one shared list.
  bool shares(const ColumnRects& other) const noexcept { return held_ && held_ == other.held_; }

  friend bool operator==(const ColumnRects& a, const ColumnRects& b) {
    return a.held_ == b.held_ || a.get() == b.get();
  }

 private:
  static const std::vector<Rect>& none() noexcept;
  std::shared_ptr<const std::vector<Rect>> held_;
};

// One frame of the thread.
struct FrameText {
  LineList lines;  // column by column, top to bottom
  std::vector<Deco> decos;
  // The frame's column rectangles, the first being the rightmost for a right-to-left story in a
  // horizontal frame.
  ColumnRects columns;
  std::vector<table::TableFrag> tables;
  std::vector<PlacedNote> notes;
  std::vector<PlacedObject> objects;
  ItemId frame;
  std::uint64_t start = 0;  // first byte shown (for a frame without lines: where composition stood)
  std::uint64_t end = 0;    // just after the last byte shown; start for a frame without lines
  double depth = 0;         // the depth of text in the frame below the top of its text area
  bool vertical = false;
  // Of what the frame shows: its lines' baselines, left edges and ends, their glyph digests and keep
  // marks, and its decorations; not the text offsets the lines stand for, so a frame whose text only moved (an
  // edit before it) keeps its digest. Taken when the story is finished.
  Digest digest;
  // The frame before finishing, when finishing changed its lines or decorations (see Unfinished).
  Unfinished unfinished;

  friend bool operator==(const FrameText&, const FrameText&) = default;
};

// The frames of a composition, in thread order. A recomposition after an edit shares the frames the
// edit left alone with the earlier composition instead of copying them, so that its cost goes by the
// frames it sets, not by the thread's length. The list is made of pieces, each a stretch of a shared
// block of frames and how far the text before them moved since they were set (Shift): a frame of a
// moved piece is made, once, on its first reading, with its lines shared and moved on read (LineList),
// and copies of the list share what was made (any thread may make it; the first to finish publishes
// it). A piece of fewer than kLeast frames (but the first) stands beside one of 2 kLeast or more that
// stands beside no other, and two short pieces never stand side by side, so the pieces stay few
// however many edits a list has passed through: no more than one per kLeast frames, plus one.
//
// Read as a vector of frames. Since composed records never change once handed out, a list is changed
// only while it is being built (or a test sets one up): the non-const members first make the list one
// vector of its own (copied when another list shares it).
class FrameList {
 public:
  static constexpr std::size_t kLeast = 8;

  // How far the text before a piece's frames moved: added to their start and end, their lines' text
  // offsets and paragraph indexes (as LineList::Shift), their anchored objects' indexes and their
  // footnotes' indexes (the story's own, not a cell's), modulo 2^64.
  struct Shift {
    std::uint64_t bytes = 0;
    std::uint64_t paragraphs = 0;
    std::uint64_t objects = 0;
    std::uint64_t notes = 0;
    bool none() const noexcept { return bytes == 0 && paragraphs == 0 && objects == 0 && notes == 0; }
    friend bool operator==(const Shift&, const Shift&) = default;
  };

  class const_iterator : public detail::IndexSteps<const_iterator> {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = FrameText;
    using difference_type = std::ptrdiff_t;
    using pointer = const FrameText*;
    using reference = const FrameText&;

    const_iterator() noexcept = default;
    const_iterator(const FrameList* list, std::size_t at) noexcept : list_(list), at_(at) {}
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    reference operator[](difference_type n) const { return (*list_)[at_ + static_cast<std::size_t>(n)]; }

   private:
    friend class detail::IndexSteps<const_iterator>;
    const FrameList* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using value_type = FrameText;
  using size_type = std::size_t;
  using reference = const FrameText&;
  using const_reference = const FrameText&;

  FrameList() noexcept = default;
  FrameList(std::vector<FrameText> frames);  // NOLINT: a composition's frames are set from a vector
  FrameList(std::initializer_list<FrameText> frames) : FrameList(std::vector<FrameText>(frames)) {}

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const FrameText& operator[](std::size_t i) const;
  const FrameText& at(std::size_t i) const;
  const FrameText& front() const { return (*this)[0]; }
  const FrameText& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const noexcept { return {this, 0}; }
  const_iterator end() const noexcept { return {this, size()}; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  std::reverse_iterator<const_iterator> rbegin() const noexcept { return std::reverse_iterator(end()); }
  std::reverse_iterator<const_iterator> rend() const noexcept { return std::reverse_iterator(begin()); }

  // Frame i as its block holds it, not moved: every field as read but its text offsets (start and
  // end, its lines' offsets and paragraphs, its objects' and footnotes' indexes), which are those it
  // was set at.
  // For readers of what a frame shows, without making the moved frame.
  const FrameText& unmoved(std::size_t i) const;
  // How far frame i's text moved from unmoved(i)'s: its offsets read as that one's plus this.
  Shift shift(std::size_t i) const;

  // The list to change, one vector of this list's own.
  std::vector<FrameText>& edit();
  FrameText& operator[](std::size_t i) { return edit()[i]; }
  FrameText& at(std::size_t i) { return edit().at(i); }
  FrameText& front() { return edit().front(); }
  FrameText& back() { return edit().back(); }
  std::vector<FrameText>::iterator begin() { return edit().begin(); }
  std::vector<FrameText>::iterator end() { return edit().end(); }
  std::reverse_iterator<std::vector<FrameText>::iterator> rbegin() { return edit().rbegin(); }
  std::reverse_iterator<std::vector<FrameText>::iterator> rend() { return edit().rend(); }
  void push_back(FrameText frame) { edit().push_back(std::move(frame)); }
  template <class... Args>
  FrameText& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  template <class... Args>
  std::vector<FrameText>::iterator erase(Args&&... args) {
    return edit().erase(std::forward<Args>(args)...);
  }
  void resize(std::size_t n) { edit().resize(n); }
  void reserve(std::size_t n) { edit().reserve(n); }
  void clear() noexcept;

  // How many pieces the list holds (its own vector counting as one).
  std::size_t pieces() const noexcept { return own_ ? 1 : pieces_.size(); }

  // Makes a list frame by frame and stretch by stretch, in thread order.
  class Builder;

  friend bool operator==(const FrameList& a, const FrameList& b);

 private:
  struct Moved;
  struct Piece {
    std::shared_ptr<const std::vector<FrameText>> block;
    std::size_t from = 0;  // the piece's first frame in the block
    std::size_t count = 0;
    Shift shift;
    std::shared_ptr<Moved> moved;  // the frames made moved; null without a shift
  };
  std::size_t piece_of(std::size_t i) const;
  const FrameText& read(const Piece& piece, std::size_t k) const;
  void push(Piece piece);

  std::vector<Piece> pieces_;
  std::vector<std::size_t> ends_;  // the frame after each piece's last
  // The list as one vector of its own, once edit() made it so (pieces_ then empty).
  std::shared_ptr<std::vector<FrameText>> own_;
};

class FrameList::Builder {
 public:
  // The next frame, this list's own.
  void add(FrameText frame);
  // Frames [first, last) of `from` as the next ones, the text before them moved by `shift` (on top of
  // their own shift): stretches of kLeast or more are shared, shorter ones copied.
  void take(const FrameList& from, std::size_t first, std::size_t last, Shift shift);
  FrameList finish();

 private:
  // Makes the pending frames a piece; `next`: the frames of the piece about to follow them (0: none
  // known).
  void settle_pending(std::size_t next = 0);
  // Whether the pending frames, fewer than kLeast, may be a piece of their own before a piece of
  // `next` frames.
  bool may_stand_alone(std::size_t next) const;

  std::vector<FrameText> pending_;
  FrameList out_;
};

// The digest of a line's glyphs (id, style, x and y of each, in order); none when a position is not
// finite.
std::optional<Digest::Value> glyph_digest(const GlyphList& glyphs);
// The reach of a line's glyphs, as GlyphExtent describes it.
GlyphExtent::Value glyph_extent(const GlyphList& glyphs);
// The same two of the glyphs a list is made from (GlyphList(glyphs) gives the same answers), for a
// caller that still holds them.
std::optional<Digest::Value> glyph_digest(std::span<const PlacedGlyph> glyphs);
GlyphExtent::Value glyph_extent(std::span<const PlacedGlyph> glyphs);
// Both of those in one pass over the glyphs, for a caller that takes both as it sets a line.
struct GlyphSummary {
  std::optional<Digest::Value> digest;
  GlyphExtent::Value extent;
};
GlyphSummary glyph_digest_and_extent(std::span<const PlacedGlyph> glyphs);
// The digest of what `frame` shows (FrameText::digest): its lines and decorations, with each line's
// glyph digest (taken here for a line that has none); none when a line number it covers is not
// finite, a line's glyphs have no digest or a decoration holds a NaN.
std::optional<Digest::Value> frame_digest(const FrameText& frame);

namespace detail {
struct Resume;
}

// What composition keeps beside a composed story so that the next composition of the story after an
// edit can resume where the edit begins (compose.hpp's recompose_with_db). Not part of the value:
// compositions compare equal whatever they keep, and a copy shares it.
struct ResumeRecord {
  std::shared_ptr<const detail::Resume> held;

  friend bool operator==(const ResumeRecord&, const ResumeRecord&) noexcept { return true; }
};

// The result of composing a story. A story id that names no story gives overset absent, both lists
// empty, that id, and rev and text_len 0.
struct ComposedStory {
  std::optional<std::uint64_t> overset;  // the byte offset from which text was not placed
  FrameList frames;                      // one per frame spec of the thread, in thread order
  std::vector<RunStyle> run_styles;
  StoryId story;
  std::uint64_t rev = 0;
  std::uint64_t text_len = 0;
  ResumeRecord resume;

  friend bool operator==(const ComposedStory&, const ComposedStory&) = default;
};

}  // namespace qv::compose
