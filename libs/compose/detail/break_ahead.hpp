#pragma once
// Breaking a paragraph on a helper thread before its turn: the breaks of a whole paragraph as line
// setting makes them, what a helper keeps of a paragraph it broke, and the test that tells whether
// those breaks are the ones the turn would make.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "compose/breaker.hpp"
#include "compose/detail/layout.hpp"
#include "compose/detail/prepare.hpp"
#include "compose/detail/prepared_cache.hpp"
#include "compose/glyph.hpp"
#include "compose/run_style.hpp"
#include "compose/shaper.hpp"
#include "doc/attrs/tabs_rules.hpp"

namespace qv::compose::detail {

// The breaks of the whole of the prepared paragraph `prep` (its glyphs `glyphs`, its breaker, its
// parameters and indents) without text wrap in a measure `measure_width` wide: every line narrowed by
// the indents, the first by the first-line indent or, beside a drop cap, the lines by its width. Line
// setting breaks a paragraph that starts without text wrap with this, and so does a helper that
// breaks it ahead, so that the two cannot drift apart. Never for the first-fit breaker, which line
// setting runs one line at a time.
std::vector<breaker::Break> whole_paragraph_breaks(std::span<const shape::Glyph> glyphs, const Prepared& prep,
                                                   const std::vector<attrs::TabStop>& tabs,
                                                   double measure_width);

// A column the lines of a paragraph broken ahead are laid out for: its edges, and whether it stands
// on a left page.
struct LineRoom {
  double x0 = 0;
  double x1 = 0;
  bool left_page = false;
};

// What line layout reads of a paragraph's attributes beyond what breaking reads (the tab stops and
// the optical margin are compared with the breaks).
struct LayoutAttrs {
  attrs::Align align = attrs::Align::left;
  attrs::Align single_word_justify = attrs::Align::fullyJustified;
  bool kashidas = true;
  std::string arabic_justification;
  friend bool operator==(const LayoutAttrs&, const LayoutAttrs&) = default;
};
LayoutAttrs layout_attrs(const attrs::ParaProps& para);

// One line a helper laid out, its glyphs' style indices the helper's. A line whose runs set no
// inline notes, ruby or emphasis marks (which the turn adds by the run's styles) is packed as line
// setting packs it, with its extent and caret form (which read no style) and its digest under the
// helper's style indices (which the turn takes where its own name them alike); any other is kept as
// layout_line gives it.
struct AheadLine {
  bool packed = false;
  Prepared::Laid laid;  // packed; its digest under the helper's style indices
  LaidLine raw;         // otherwise
};

// The lines of a paragraph broken ahead as line setting lays them out in `room` from the whole
// paragraph's breaks, each with the key line setting finds a laid-out line by (Prepared::LaidKey).
struct LaidAhead {
  LineRoom room;
  bool either_page = false;  // the alignment does not turn with the page, so the room's page is not read
  std::vector<Prepared::LaidKey> keys;
  std::vector<AheadLine> lines;
};

// A paragraph a helper broke for the measure it expected it in: what the breaks were made from (the
// glyphs as preparation makes them, style indices of the helper's own table aside, and the breaker's
// inputs) and the breaks. Once broken, the glyphs are kept packed (a ninth of their size: a batch
// holds those of every paragraph broken ahead of the turn) with their text counted from `start`, and
// with what the turn needs to take them for its own: the context they were shaped in, the run styles
// of the helper's table (the glyphs' style indices) and the index of every style the shaping interned
// there, in order. The packed glyphs are shared with the turn that takes them (Prepared::ahead_glyphs),
// whose cache of prepared paragraphs keeps them instead of packing the glyphs again.
struct BrokenAhead {
  Prepared prep;  // breaker, params, indents; no drop cap; the glyphs while breaking
  std::shared_ptr<PackedGlyphs> glyphs;  // never null once broken
  std::size_t start = 0;
  shape::SubstCtx context;
  bool markers = false;  // the paragraph's text holds marker characters (which show the page name or variables)
  std::vector<shape::ShownText> shown_texts;  // what the glyphs shaped show for their markers, for hyphenation
  std::vector<shape::RunStyle> styles;
  std::vector<std::uint32_t> interned;
  std::vector<attrs::TabStop> tabs;
  double width = 0;
  std::vector<breaker::Break> breaks;
  LayoutAttrs layout;  // of the paragraph its lines are laid out by (LinesAhead)
};

// The lines of a paragraph's breaks, measured (Prepared::whole_lines) and, for each room the helper
// was given, laid out; none laid out where line layout would read what a helper cannot know alike
// (see lay_out_ahead).
struct LinesAhead {
  std::vector<Prepared::WholeLine> whole_lines;
  std::vector<LaidAhead> laid;
};

// What line setting takes of a paragraph broken ahead: the breaks and their lines as the helper
// measured and laid them out, the laid-out lines only when their glyphs' styles can be named in the
// run's table (the turn took the helper's glyphs) and the attributes layout reads are the same.
struct TakenAhead {
  std::vector<breaker::Break> breaks;
  std::vector<Prepared::WholeLine> whole_lines;
  std::vector<LaidAhead> laid;
};

// Measures the lines of the whole paragraph's breaks `breaks` and lays them out for every one of
// `rooms`, as line setting measures them and lays them out there without text wrap (see set_lines),
// for the paragraph prepared as `prep` (its glyphs, indents and spacing, without levels, drop cap or
// anchored objects) from byte `start` on, its glyphs' styles `styles`, with the attributes `para`.
// None are laid out for a right-to-left paragraph, whose levels a helper does not resolve. Once
// `stop` is set, between one line and the next, it gives up and returns no lines at all: a paragraph
// left half laid out is of no use to anyone, and the thread that set it is waiting for this one.
LinesAhead lay_out_ahead(const Prepared& prep, std::size_t start, std::span<const breaker::Break> breaks,
                         std::span<const shape::RunStyle> styles, const attrs::ParaProps& para,
                         std::span<const LineRoom> rooms, const std::atomic<bool>* stop = nullptr);

// The laid-out line that `taken` holds for line `index` of the whole paragraph's breaks, laid out
// under `key`, with its glyphs' styles renamed to the run's through prep.ahead_styles: packed into
// `packed`, digest included, or as layout_line gave it into `raw`, for the turn to add its notes and
// readings; none, and both untouched, when none was laid out under that key (a page side the
// alignment does not read aside), or the paragraph as prepared in turn (`prep`) has levels of its own,
// anchored objects or a drop cap, which the helper's layout did not read.
enum class AheadTaken : std::uint8_t { none, raw, packed };
AheadTaken take_laid_ahead(std::vector<LaidAhead>& taken, std::size_t index, const Prepared::LaidKey& key,
                           const Prepared& prep, LaidLine& raw, Prepared::Laid& packed);

// Whether `ahead` holds the breaks whole_paragraph_breaks gives for the paragraph prepared in turn
// as `prep`, with these tab stops, at `measure_width`: every input the breaker reads is the same, bit
// for bit (a glyph's style index is left out: the helper interned the run styles in a table of its
// own, and breaking reads no style). Costs one pass over the glyphs, far less than breaking, and none
// when the turn's glyphs are the helper's as taken (Prepared::ahead_as_taken).
// `styled` when the turn took these very glyphs (Prepared::ahead_glyphs) and every glyph's style index
// is also the helper's as prep.ahead_styles renames it; `breaks` when only the breaks hold.
enum class Holds : std::uint8_t { no, breaks, styled };
Holds breaks_hold(const BrokenAhead& ahead, const Prepared& prep, const std::vector<attrs::TabStop>& tabs,
                  double measure_width);

// Whether `text` holds one of the story's marker characters (U+E000 to U+E1FF).
bool has_markers(std::string_view text);

// Whether the glyphs of `ahead` are the ones its paragraph's turn shapes in `context` (with the same
// attributes, as every paragraph broken ahead is resolved alike): the same context, its character
// runs looked up from wherever, and the page name and text variables, which only markers show, left
// out for a paragraph without them; none with anchored objects, whose boxes are not compared. Then
// the turn takes them (take_glyphs_ahead) instead of shaping them again.
bool shaped_alike(const BrokenAhead& ahead, const shape::SubstCtx& context);

// The styles of the glyphs of `ahead` as the turn's shaping would give them: the helper's run styles
// interned in `table` as that shaping interns them, call for call (so the table and its trace come out
// the same); `renamed` gets the table's index of each of the helper's, through which unpacking the
// glyphs (unpack_glyphs) gives them as shaped in turn. Only where shaped_alike.
void take_glyphs_ahead(const BrokenAhead& ahead, shape::StyleTable& table, std::vector<std::uint32_t>& renamed);

}  // namespace qv::compose::detail
