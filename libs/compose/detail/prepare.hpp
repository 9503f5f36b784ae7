#pragma once
// Preparing one paragraph for line setting: its glyphs with their break opportunities and
// hyphenation points, the bidirectional levels of its text, its leading and capital height, the grid
// it aligns to, the measure it is broken against and the line breaker that breaks it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/bidi.hpp"
#include "compose/composed.hpp"
#include "compose/breaker.hpp"
#include "compose/detail/tabs.hpp"
#include "compose/glyph.hpp"
#include "compose/hyphen.hpp"
#include "compose/shaper.hpp"
#include "doc/attrs/para.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "geom/rect.hpp"

namespace qv::compose::detail {

struct Run;
struct CachedParagraph;
struct PackedGlyphs;

enum class BreakerKind : std::uint8_t { total_fit, balanced, first_fit };

// The fill of a run, for rules drawn in the paragraph's text colour.
struct TextColor {
  std::string color = "[Black]";
  float tint = 1;
};

// What a line's glyphs take above and below the baseline.
struct LineMetrics {
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  double cap_height = 0;
  double x_height = 0;
  double face_ascent = 0;  // of the text glyphs (list labels left out)
  double em_box = 0;       // em-box height of the text glyphs
  double adjust = 0;       // the em-box adjustment of the line's leading model
  double size = 0;         // font size of the line's largest glyph
};

// What a paragraph's preparation gives beside its glyphs, their levels and what line setting adds:
// all that the cache of prepared paragraphs keeps of it with the glyphs (detail/prepared_cache.hpp),
// held there without the rest of a Prepared, which an entry never fills and which took it two thirds
// of its own size.
struct PreparedValues {
  double size = 12;  // the paragraph's font size
  double leading = 14.4;
  double cap_height = 0;
  // The paragraph's face at its size, for lines without glyphs.
  double ascent = 0;
  double descent = 0;
  double x_height = 0;
  double em_box = 0;  // em-box height
  std::optional<double> grid_step;  // every line aligns to the frame's grid of this step
  BreakerKind breaker = BreakerKind::total_fit;
  breaker::Params params;
  TextColor first_color;  // of the first and of the last glyph that stands for text
  TextColor last_color;
  double start_indent = 0;  // on the side lines start from: the right indent for right-to-left
  double end_indent = 0;
  double first_indent = 0;
  std::size_t drop_cap_len = 0;  // bytes of the paragraph the drop cap takes
  std::optional<DropCap> drop_cap;  // its letters, set beside the paragraph's first lines
  bool span = false;   // spans columns (a count other than 1)
  std::uint32_t span_count = 0;  // columns spanned; 0: all
  bool split = false;  // splits its column
  std::uint32_t split_count = 2;
  double split_inside = 0;  // gutters of a split, finite and not negative
  double split_outside = 0;
  // The breaks of the whole paragraph at a measure width without text wrap, kept for the next time it
  // is set at that width: a balancing search sets its region again and again where only the column
  // bottoms differ, and the breaks depend on the glyphs, the width and the parameters alone.
  std::vector<breaker::Break> whole_breaks;
  std::optional<double> whole_width;
  // The lines of whole_breaks, the first ones as far as they were measured: a paragraph taken from
  // the cache of prepared paragraphs has its lines measured already. With each line's metrics go its
  // text, in bytes from the paragraph's start (its first glyph's start, its last glyph's end), and its
  // last glyph's character: a line taken again as an earlier composition laid it out then reads none
  // of its glyphs, which in a packed paragraph lie in memory nothing else has touched.
  struct WholeLine {
    LineMetrics metrics;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    char32_t last = 0;
  };
  std::vector<WholeLine> whole_lines;
};

// `glyphs` as a list to share, read only. Once nothing holds it, it goes back to the thread's pool of
// glyph lists with its glyphs as they were, while the pool has room (at most 16 lists, 65,536 glyphs
// in all, some 7 MB): a preparation overwrites a list's glyphs in place, and a glyph overwritten by
// one of the same run keeps its run record, whose count is not touched, where destroying a shared
// list and shaping into a new one counted every glyph's record out and in again (a balancing search
// shares a long paragraph's glyphs with its kept states and preparations, and let go of them all at
// the end of each composition). The glyphs a pooled list holds keep their faces alive, as the
// thread's spare list of prepared glyphs does (compose.cpp).
std::shared_ptr<const std::vector<shape::Glyph>> share_glyphs(std::vector<shape::Glyph>&& glyphs);
// A list of the thread's pool, its glyphs meaningless, or a new one, with room for `n` glyphs.
std::vector<shape::Glyph> pooled_glyphs(std::size_t n);

// The glyphs of a prepared paragraph: a list of its own, or one it shares, read only, with the
// preparations a run keeps (Run::kept_again), so that taking a kept preparation copies none of its
// glyphs (each copy counted every glyph's run metrics in, and freed, out again). Reading never
// copies; edit() gives the list to change, its own, made from the shared one first where it shares
// one, and overwrite() its own list to fill anew. A shared list is never changed while anything holds
// it. While it shares one, its own list keeps the glyphs it held before, meaningless, to be
// overwritten in place by the next preparation (as a run reuses one list from paragraph to paragraph,
// most of them then keep their run record, whose count is not touched).
class PreparedGlyphs {
 public:
  using List = std::vector<shape::Glyph>;
  PreparedGlyphs() = default;
  PreparedGlyphs(const PreparedGlyphs& o) : own_(o.shared_ ? List() : o.own_), shared_(o.shared_) {}
  PreparedGlyphs(PreparedGlyphs&&) noexcept = default;
  PreparedGlyphs& operator=(const PreparedGlyphs& o) {
    if (this == &o) return *this;
    if (!o.shared_) own_ = o.own_;
    shared_ = o.shared_;
    return *this;
  }
  PreparedGlyphs& operator=(PreparedGlyphs&&) noexcept = default;
  PreparedGlyphs& operator=(List&& glyphs) noexcept {
    own_ = std::move(glyphs);
    shared_.reset();
    return *this;
  }
  PreparedGlyphs& operator=(const List& glyphs) {
    own_ = glyphs;
    shared_.reset();
    return *this;
  }

  const List& list() const noexcept { return shared_ ? *shared_ : own_; }
  operator const List&() const noexcept { return list(); }
  operator std::span<const shape::Glyph>() const noexcept { return list(); }
  std::size_t size() const noexcept { return list().size(); }
  bool empty() const noexcept { return list().empty(); }
  const shape::Glyph* data() const noexcept { return list().data(); }
  const shape::Glyph& operator[](std::size_t i) const noexcept { return list()[i]; }
  const shape::Glyph& front() const noexcept { return list().front(); }
  const shape::Glyph& back() const noexcept { return list().back(); }
  List::const_iterator begin() const noexcept { return list().begin(); }
  List::const_iterator end() const noexcept { return list().end(); }
  List::const_reverse_iterator rbegin() const noexcept { return list().rbegin(); }
  List::const_reverse_iterator rend() const noexcept { return list().rend(); }

  // The list to change, its own: where it shares one, a copy of the shared list's first `keep`
  // glyphs (all by default), so that a caller that cuts the list there copies no more than it keeps.
  List& edit(std::size_t keep = static_cast<std::size_t>(-1)) {
    if (shared_) {
      const std::size_t n = std::min(keep, shared_->size());
      own_.assign(shared_->begin(), shared_->begin() + static_cast<std::ptrdiff_t>(n));
      shared_.reset();
    }
    return own_;
  }
  // Its own list, for a caller that overwrites or replaces every glyph (reshaping or unpacking the
  // paragraph): what it holds is of no meaning.
  List& overwrite() noexcept {
    shared_.reset();
    return own_;
  }
  // The glyphs as a list of their own, taken from here, which holds none after.
  List release() {
    List out = std::move(edit());
    own_ = List();
    return out;
  }
  // The shared list it reads, or null while it reads its own.
  const std::shared_ptr<const List>& shared() const noexcept { return shared_; }
  // Shares `glyphs` from here on.
  void share(std::shared_ptr<const List> glyphs) noexcept { shared_ = std::move(glyphs); }
  // The glyphs as a list to share, shared from then on (share_glyphs): its own list goes there, and a
  // list of the thread's pool with room for as many is taken for the next preparation.
  std::shared_ptr<const List> shareable() {
    if (!shared_) {
      const std::size_t n = own_.size();
      shared_ = share_glyphs(std::move(own_));
      own_ = pooled_glyphs(n);
    }
    return shared_;
  }

 private:
  List own_;
  std::shared_ptr<const List> shared_;  // when set, the glyphs
};

// A paragraph ready for line setting.
struct Prepared : PreparedValues {
  PreparedGlyphs glyphs;  // logical order, list-label glyphs first
  // Glyphs of earlier paragraphs past the end of the next one shaped here, for a longer one after it
  // to shape over (shape::reshape_para's `spare`); they mean nothing.
  std::vector<shape::Glyph> spare_glyphs;
  shape::SubstCtx subst;             // what the paragraph's markers show, anchored-object boxes
  bidi::Paragraph bidi;
  // Lines laid out before, for a line set again with the same glyphs in the same room: its glyphs are
  // placed the same whatever its baseline (a line with anchored objects is laid out each time, as
  // they take its baseline and index). Their text is counted from the paragraph's start, so that
  // another paragraph with the same glyphs (taken from the same entry of the cache of prepared
  // paragraphs) can take them too.
  struct LaidKey {
    std::size_t first = 0, end = 0;
    double x0 = 0, x1 = 0, tab_origin = 0;
    bool first_line = false, last_line = false, hyphenated = false, left_page = false, beside_drop_cap = false;
    double drop_cap_width = 0;
    std::uint64_t line_start = 0;  // from the paragraph's start, modulo 2^64
    friend bool operator==(const LaidKey&, const LaidKey&) = default;
  };
  struct Laid {
    LaidKey key;
    GlyphList glyphs;
    Digest glyph_digest;
    GlyphExtent glyph_extent;
    CaretForm caret_form;
    double end_x = 0;
    double word_space = 1;
  };
  std::vector<Laid> laid;
  // The metrics of lines measured before, by their glyphs [first, end), for the same reason.
  struct Measured {
    std::size_t first = 0, end = 0;
    LineMetrics metrics;
  };
  std::vector<Measured> measured;
  // Whether the paragraph's footnote references were numbered, and for which page.
  bool refs_numbered = false;
  std::optional<std::uint64_t> refs_page;
  // For the cache of prepared paragraphs (detail/prepared_cache.hpp), when the paragraph may be kept
  // there: the entry it was taken from (`from_cache`), or one holding only what it was prepared from;
  // and the run styles its preparation interned, in order.
  std::shared_ptr<const CachedParagraph> source;
  bool from_cache = false;
  // Taken from the cache with its glyphs and bidirectional levels still packed in `source`: until
  // unpack_taken, `glyphs` and `bidi` hold another paragraph's (a run that sets the paragraph's lines
  // again as an earlier composition laid them out reads neither).
  bool packed = false;
  std::vector<std::uint32_t> interned;
  // The glyphs as the helper that broke the paragraph ahead of its turn packed them (shaped_ahead),
  // with the run's style index of each of the helper's: the cache of prepared paragraphs keeps that
  // packing rather than packing the glyphs again, once it has checked they are still these glyphs.
  std::shared_ptr<PackedGlyphs> ahead_glyphs;
  std::vector<std::uint32_t> ahead_styles;
  // Whether `glyphs` are still ahead_glyphs unpacked through ahead_styles, as taken: no drop cap split
  // off and no label put before them since. Then they are known to be the helper's packing without
  // comparing them glyph by glyph. Anything that changes `glyphs` after preparation clears it.
  bool ahead_as_taken = false;
  // Taken from a helper and left packed in ahead_glyphs, its levels resolved from there: until
  // unpack_taken, `glyphs` hold another paragraph's. A paragraph whose lines a helper laid out is set
  // without unpacking them. Its preparation ends with keep_prepared, which lets the packing go
  // (unpacking it first while a balancing search may set the paragraph again).
  bool ahead_packed = false;
  // Prepared again in a later frame for its lines set there (prepare_again_here): its glyphs before
  // the lines set there show another page's values, so no later try of a balancing search takes it.
  bool again_here = false;
  // The entry of the cache of prepared paragraphs kept for it (or taken from there) as it was prepared
  // where it began, before it was prepared again on another page: what keep_prepared gives for it then.
  std::shared_ptr<const CachedParagraph> kept_first;
  // A field added here that preparation fills and the cache is to keep goes to PreparedValues.
};

// The bidirectional levels of the paragraph in `range` with its prepared glyphs, whose runs with a
// character direction of their own are embeddings.
void resolve_levels(const Story& story, TextRange range, bool rtl, Prepared& out);

// Keeps the prepared paragraph, set, in the run's cache of prepared paragraphs (nothing when it has
// none or the paragraph is not kept); the entry the cache holds for it now (kept, or taken from
// there), or null. The helper's packing of its glyphs (ahead_glyphs) is let go, taken into the entry
// where it still holds them.
std::shared_ptr<const CachedParagraph> keep_prepared(Run& run, TextRange range, Prepared& prepared);

// Keeps the lines laid out for a paragraph taken from the cache entry `entry` (Run::entry_lines), for
// the next paragraph of the run taken from it.
void keep_laid(Run& run, const std::shared_ptr<const CachedParagraph>& entry, const Prepared& prepared);
// Whether the run keeps lines laid out for a paragraph taken from `entry`.
bool laid_before(const Run& run, const std::shared_ptr<const CachedParagraph>& entry);

// Fills `out` for paragraph p with its resolved attributes. A run resumed after an edit leaves the
// glyphs of a paragraph it takes from the cache packed (Prepared::packed).
void prepare_paragraph(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& out);
// Prepares paragraph p again for the frame the cursor has moved on to with some of its lines set:
// what its page numbers and text variables show there, for the lines still to set. Its footnote
// references keep the numbers they were given, its list label its number and its drop cap the size
// it was drawn at where the paragraph began; the preparation is shaped here, neither taken from nor
// kept for the cache of prepared paragraphs.
void prepare_again_here(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& out);
// A list item's preparation as prepare_paragraph gave it, kept while a balancing search is open: the
// cache of prepared paragraphs holds no list item, and one set on into a later frame is prepared
// again there, so that every try of the search shaped and hyphenated it afresh where it began. Its
// glyphs are shared with the preparation, not copied.
struct FirstPreparation {
  PreparedValues values;
  std::shared_ptr<const std::vector<shape::Glyph>> glyphs;
  shape::SubstCtx subst;
};
// `prepared`, as prepare_paragraph just gave it for a paragraph with the attributes `resolved`, to
// keep as such; none where it is no list item or holds more than such a preparation does (an entry of
// the cache, glyphs left packed, more glyphs than are kept).
std::optional<FirstPreparation> first_preparation(const styles::ResolvedPara& resolved, Prepared& prepared);
// Fills `out` for paragraph p from `kept`, as prepare_paragraph gave it in the same place under the
// same list and footnote counts: its footnote references numbered again and its levels resolved again.
void take_first_preparation(Run& run, std::size_t p, const styles::ResolvedPara& resolved,
                            const FirstPreparation& kept, Prepared& out);
// Whether a paragraph with the attributes `resolved`, prepared as `prep` and set with some of its
// lines, can be prepared again for another page in parts (prepare_part_here) and give the glyphs
// preparing it whole would give there: broken first fit, it is so on every page whatever its page
// numbers and variables show; it is set left to right, horizontally, without a right-to-left
// character, a tab, an inline note, a page value among a drop cap's letters or any style that counts
// from the paragraph's start (nested, line and GREP styles), and does not split the columns. Asked of
// the whole preparation, before any part; each part is also to be set in a horizontal frame (and,
// for a drop cap, shaped from past its letters). (A part broken total fit or balanced runs to the
// paragraph's end and keeps its breaker only where preparing it whole could not have chosen first
// fit for its length.)
bool prepares_in_parts(const Run& run, const styles::ResolvedPara& resolved, const Prepared& prep);
// Whether a word starts at byte i of `text` inside `range` (after an ASCII space, itself none): where
// a part of a paragraph prepared in parts may end, and its shaping start or stop.
inline bool word_start(std::string_view text, TextRange range, std::uint64_t i) {
  return i > range.start && i < range.end && text[i - 1] == ' ' && text[i] != ' ';
}
// Where the shaping of a part prepared from `at` on starts (see prepare_part_here): the glyphs from
// `at` on read the text of the paragraph in `range` from there on alone.
std::size_t part_shaping_start(std::string_view text, TextRange range, std::uint64_t at);
// For a paragraph that prepares_in_parts: prepares the text [at, until) of paragraph p again, `at`
// the start of a line to set and `until` a word's start or the paragraph's end, keeping the glyphs
// before `at` (its list label among them) and dropping those from `until` on, so that the glyphs
// from `at` on are those that preparing the paragraph whole (prepare_again_here) would give; with
// `here`, for what its page numbers and variables show where the cursor stands, else for what they
// showed in the last part. The text is shaped from a word some words before `at` to one some words
// past `until`, as no shaping, line-breaking or hyphenation rule reaches that far across a space in
// such a paragraph. False, and `out` as it was, where the parts would not meet on the same glyph
// boundary, or where a part broken total fit or balanced (which runs to the paragraph's end) could
// come to a length preparing it whole would break first fit.
// With `rest`, a part taken packed from the cache is unpacked only up to `need` (a word's start
// between `at` and `until` that begins a unit of it), its glyphs from there on left in `rest` for
// unpack_rest: a page mostly takes less of a part than it reaches.
struct PackedRest;
bool prepare_part_here(Run& run, std::size_t p, const styles::ResolvedPara& resolved, Prepared& out,
                       std::uint64_t at, std::uint64_t until, bool here, PackedRest* rest = nullptr,
                       std::uint64_t need = 0);
// The glyphs [next, last) of a part taken packed that prepare_part_here left packed, to follow those
// of the paragraph it unpacked.
struct PackedRest {
  std::shared_ptr<const CachedParagraph> part;
  std::size_t from = 0;  // the text offset the part's glyphs count from
  std::vector<std::uint32_t> styles;
  std::size_t next = 0, last = 0;
  bool pending() const { return part && next < last; }
};
// Unpacks all of `rest` after the glyphs of `out`, and empties it.
void unpack_rest(PackedRest& rest, Prepared& out);
// Unpacks the glyphs and resolves the levels of the paragraph in `range` when `out` holds them packed.
void unpack_taken(const Story& story, TextRange range, bool rtl, Prepared& out);
// For a paragraph whose lines run on to another page at `at`: unpack_taken, and whether it
// prepares_in_parts. Where it does and the frame there takes parts, the glyphs of one taken packed
// from the cache are unpacked only up to the one at `at` (those before it and it, all a part
// prepared from there on keeps of them): a long paragraph's later glyphs, replaced page by page,
// are never unpacked.
bool unpack_taken_for_parts(const Run& run, const styles::ResolvedPara& resolved, TextRange range, Prepared& out,
                            std::uint64_t at, bool frame_takes_parts);
// The text of the paragraph in `range`.
inline std::string_view paragraph_text(const Story& story, TextRange range) {
  return std::string_view(story.text).substr(range.start, range.end - range.start);
}
// Numbers the footnote references of the paragraph in `range` for the page the cursor stands on and
// records their texts in the paragraph's substitution context (nothing when the story's footnotes are not set). Preparing a
// paragraph does it; so does a run that took the paragraph from an earlier try, as the numbers go on
// from the state the run is in.
void number_footnotes(Run& run, TextRange range, Prepared& prepared);
// What preparing paragraph p as `out` tells the run: whether it spans or splits, and whether an open
// split region ends before it. (prepare_paragraph calls it; so does a run that took `out` from an
// earlier try of the same paragraph.)
void note_prepared(Run& run, std::size_t p, const Prepared& out);

// The breaks a helper of the run's batch made for paragraph p, when they are ready and the same as
// breaking it in turn, prepared as `prep` with the attributes `para`, without text wrap in a measure
// `measure_width` wide would give (see whole_paragraph_breaks), with their lines as the helper
// measured and laid them out (see TakenAhead); none otherwise, and none the next time (the caller
// keeps them with the paragraph). Never waits.
class AheadBatch;
struct TakenAhead;
std::optional<TakenAhead> broken_ahead(AheadBatch& batch, std::size_t p, const Prepared& prep,
                                       const attrs::ParaProps& para, double measure_width);
// The glyphs a helper of the batch made for paragraph p, when they are ready and shaped as its turn
// shapes it in out.subst, into out.glyphs (spacing and hyphenation points done), with the run styles
// interned in `table` as shaping in turn interns them, and the helper's packing of them into
// out.ahead_glyphs and out.ahead_styles; false otherwise. Never waits.
bool shaped_ahead(AheadBatch& batch, std::size_t p, shape::StyleTable& table, Prepared& out);

// Called before paragraph p is prepared. When p is not in the last batch, the paragraphs from p on
// (some 64 KB of text) that this thread has not shaped lately, and that a run resumed after an edit
// will not take from its cache of prepared paragraphs (prepared_before), become a batch for up to
// three helper threads (no more than the cores beside this thread's, one at least), which shape them
// in story order, each in the context of the frame the cursor stands in and never more than 16 KB of
// text ahead of the turn, while this thread goes on setting lines;
// before each paragraph's turn, what a helper shaped for it goes into this thread's shaping memo,
// where the turn finds it. So the shaping of new text, most of the cost of composing it, is mostly
// done beside the rest. The turn never waits: a paragraph no helper has finished is shaped in turn.
// Fewer than 4 KB of new text are left to their turns, as handing them out would cost more than it
// saves (bench/compose_story_bench's ComposeNewTextAhead); so is all of it with
// ComposeOptions::shape_ahead off. Composition is the same either way: the memo gives back what
// shaping gives, and a paragraph whose context turns out otherwise misses it.
// When the measure the batch's paragraphs will be set in is known (every column of the thread as
// wide, or failing that every column of the frame the cursor stands in, without text wrap there), the
// helpers also break the paragraphs whose glyphs and breaker depend on nothing but their own text and
// format (no list label, drop cap, nested line styles, span or split) for that measure, after handing
// over what they shaped; preparation takes their glyphs through shaped_ahead and line setting their
// breaks through broken_ahead. Breaking is about a fifth of composing new text.
void shape_ahead(Run& run, std::size_t p);

// The rectangle the paragraph is broken against where the cursor stands: its column (the last one
// when the cursor's index is beyond), widened for a span, narrowed for a split; the frame's text area
// in a frame without columns; empty past the last frame.
Rect paragraph_measure(const Run& run, const PreparedValues& prep);

// ---- The decisions of preparation, each on plain values ----

// Bytes of the paragraph text [start, end) the drop cap takes: min(chars, 150) characters, trailing
// line feeds left out, extended to the end of the grapheme cluster the count ends in; 0 without a drop
// cap (either count 0), for an empty paragraph or in a vertical frame.
std::size_t drop_cap_length(std::string_view text, std::size_t start, std::size_t end, std::uint32_t lines,
                            std::uint32_t chars, bool vertical);

// First fit for the single-line composer, a paragraph holding a tab or more than 4000 glyphs; else
// total fit for justified text or without balanceRagged, balanced for ragged text with it.
BreakerKind choose_breaker(const attrs::ParaProps& para, std::span<const shape::Glyph> glyphs);
// The same for glyphs still packed.
BreakerKind choose_breaker(const attrs::ParaProps& para, const PackedGlyphs& glyphs);

// Whether the alignment is one of the four justified ones.
bool is_justified(attrs::Align align);

// The breaker's parameters from the paragraph (spacing ranges, hyphen limit, penalty and zone) at
// font size `size`.
breaker::Params breaker_params(const attrs::ParaProps& para, double size);

// The hyphenation settings of the paragraph, as the hyphenator takes them.
hyphen::Settings hyphen_settings(const attrs::ParaProps& para);

// The rectangle paragraph text is broken against in `column` of a frame whose columns are `columns`:
// the column itself; for a span over `span` columns (0 or more than there are: all) from the first to
// the span's last column, keeping the column's top and bottom; for a split sub-column `index` of
// `count` inside the outside gutters.
Rect span_measure(std::span<const Rect> columns, std::size_t column, std::uint32_t span);
Rect split_measure(const Rect& column, std::uint32_t count, double inside_gutter, double outside_gutter,
                   std::uint32_t index = 0);

// How a paragraph splits its column: the sub-column count (2 below 3, at most 64) and the two
// gutters, finite and not negative; none when it does not split. A split region goes on only with
// paragraphs that split alike.
struct SplitSettings {
  std::uint32_t count = 2;
  double inside = 0;
  double outside = 0;
  friend bool operator==(const SplitSettings&, const SplitSettings&) = default;
};
std::optional<SplitSettings> split_settings(const attrs::ParaProps& para);

// The number of a numbered paragraph, given its list's counter before it (the unnamed list's, or a
// named list's running number): max(startAt, 1) when it sets one, else counter + 1 (the largest u32
// stays).
std::uint32_t next_list_number(std::optional<std::uint32_t> start_at, std::uint32_t counter);

// The list label of a paragraph with this number ("" when the paragraph is not a list item).
std::string list_label(const attrs::ParaProps& para, std::uint32_t number);

}  // namespace qv::compose::detail
