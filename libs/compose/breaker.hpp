#pragma once
// Line breaking of a shaped paragraph: first fit (greedy), total fit (knuth_plass) and balanced ragged
// lines (balanced), all on one parameter record, and the character-wise CJK break rule (cjk_pair).
//
// A line may end after glyph i when glyph i's break class is not NO_BREAK, glyph i + 1 does not
// continue a cluster (cluster_tail) and the two are not Korean letters (unless korean_char_breaks:
// Korean breaks at spaces by default, whatever break classes the shaper gave); it must end after a
// forced break (U+2028 and the column, frame and
// page break markers, or the class MUST_BREAK). A line ending at a hyphenation point (HYPHEN_BREAK or a
// soft hyphen, U+00AD) is hyphenated and gets a hyphen. Space-like glyphs and break characters at a
// line's end take no width; the last glyph may hang past the end by its `hang` (and, with optical
// margins, by margin_hang).
//
// Every breaker returns at least one line and never fails. The hyphen limit and hyphen_allowed give
// way where keeping them leaves a line no break that fits: one hyphen too many is better than an
// overfull line (a long word with soft hyphens would otherwise run its whole rest out of the column).
// A stretch with no break opportunity (a long word or syllable, a URL, words joined by no-break
// spaces or word joiners) too wide for its line even alone is cut as a last resort, without a hyphen:
// it starts a line of its own, and each of its lines ends after the last cluster that fits (at least
// one cluster a line, so that a line narrower than a letter still moves on); its last piece goes on
// like any word. Cuts fall only between clusters of text (never inside a ligature or a cluster, nor
// beside a tab or an anchored object), and every other line is broken as it would be without them.
// A stretch that cannot be cut at all (one cluster, or nothing but tabs and objects) becomes an
// overfull line at the first break after it.
//
// Work is bounded by the number of glyphs: a candidate line is measured from prefix sums in constant
// time, first fit looks no further than one line ahead of each line's start, and total fit keeps a
// bounded set of active break nodes, so a long paragraph costs time in proportion to its length.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "compose/glyph.hpp"

namespace qv::breaker {

// The paragraph's spacing ranges: word spacing as a fraction of the space width (1 is the font's
// space), letter spacing as a fraction of the space width added after a letter, glyph scaling as a
// horizontal scale factor.
struct Spacing {
  double word_min = 0.8;
  double word_desired = 1.0;
  double word_max = 1.33;
  double letter_min = 0;
  double letter_desired = 0;
  double letter_max = 0;
  double glyph_min = 1;
  double glyph_desired = 1;
  double glyph_max = 1;
};

struct Params {
  Spacing spacing;
  // Most consecutive lines that end hyphenated; 0 sets no limit. Passed only where nothing else fits.
  std::uint32_t hyph_limit = 3;
  // Cost of ending a line at a hyphenation point, in badness units (50 + 450 × hyphWeight) ...
  double hyphen_penalty = 275;
  // ... and the length it is weighed against (2 × the font size): a gap of this length at the end of
  // a ragged line has badness 100. (A justified line without word spaces is weighed against the
  // stretch one word space would have, and against this only where word spaces do not stretch.)
  double penalty_length = 24;
  // First fit on ragged lines: a line ends at its last space rather than hyphenating the next word
  // unless that would leave more than this gap (0: hyphenate whenever it costs less).
  double hyph_zone = 0;
  bool justified = false;
  bool optical_margin = false;
  bool korean_char_breaks = false;
  // Width of the hyphen a line ending after the given glyph shows; unset: a third of the glyph's
  // font size.
  std::function<double(const shape::Glyph&)> hyphen_width;
  // Whether the given line (0-based) may end hyphenated; unset: every line may. Composition answers
  // false for a line that ends a column when words may not be hyphenated across columns. Like the
  // limit, a false gives way where nothing else fits.
  std::function<bool(std::size_t line)> hyphen_allowed;
  // The line (0-based) from which on every line is alike: as wide as the next, with tabs advancing
  // alike; unset: any line may differ. Total fit then keeps, of the ways of reaching a break that
  // differ only in how many lines past it they took, just the cheapest: they can only go on alike, so
  // the breaks stay the same (or come out cheaper where the bounded search would have spent its room
  // on such copies), and long paragraphs stay fast. Ignored with hyphen_allowed, which may tell any
  // line apart.
  std::optional<std::size_t> same_width_from;
};

// One line: glyphs [first, end), the word-space factor it is set with (the mean over its word spaces
// of the set width ÷ the space width, as justification will share out its slack; the desired word
// spacing for a line that is not stretched, 1 without word spaces), and whether it ends hyphenated.
struct Break {
  std::size_t first = 0;
  std::size_t end = 0;
  double word_space = 1;
  bool hyphenated = false;
  // The line ends inside a stretch too wide for it, between two clusters where no break is allowed.
  bool cut = false;
};

// The width of the given line (0-based), at least 1.
using LineWidth = std::function<double(std::size_t line)>;
// The advance of the tab glyph at `glyph` on line `line`, with the pen `pen` points from the line's
// start; unset: the tab's own advance.
using TabAdvance = std::function<double(std::size_t line, std::size_t glyph, double pen)>;

// First fit: each line takes as much as fits, and a word is hyphenated when that costs less than
// leaving the gap (on ragged lines: when the gap exceeds the hyphenation zone).
std::vector<Break> greedy(std::span<const shape::Glyph> glyphs, const LineWidth& width,
                          const TabAdvance& tab, const Params& params);

// First fit one line at a time: the lines greedy gives, each found when it is asked for (with the
// glyphs measured only as far as it needs), so that a caller that sets only the first lines of a long
// paragraph before breaking the rest again (at the next column) pays for those alone. It keeps its
// own copies of the functions and parameters; the glyphs must outlive it.
class FirstFit {
 public:
  FirstFit(std::span<const shape::Glyph> glyphs, LineWidth width, TabAdvance tab, Params params);
  ~FirstFit();
  FirstFit(FirstFit&&) noexcept;
  FirstFit& operator=(FirstFit&&) noexcept;

  // The next line; nothing once the paragraph is set. An empty paragraph has one empty line.
  std::optional<Break> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Total fit: the breaks of the whole paragraph chosen together, minimising the sum of the lines'
// demerits (badness of their spacing, hyphens, consecutive hyphens, adjacent lines of very different
// tightness). The last line and lines before a column or page break are not stretched.
std::vector<Break> knuth_plass(std::span<const shape::Glyph> glyphs, const LineWidth& width,
                               const TabAdvance& tab, const Params& params);

namespace detail {
// What knuth_plass_weighed tells of its search: the demerits of the way it chose and how many of its
// lines passed the hyphen limit (infinite demerits when there is none), and the bound it searched
// under (infinite without one).
struct Weighed {
  double demerits = 0;
  std::uint16_t over = 0;
  double bound = 0;
};
// knuth_plass, with or without the bound it takes from one whole way found first (ways that already
// cost more are left out), telling what it found: what the tests hold the bound to.
std::vector<Break> knuth_plass_weighed(std::span<const shape::Glyph> glyphs, const LineWidth& width,
                                       const TabAdvance& tab, const Params& params, bool with_bound,
                                       Weighed& weighed);
}  // namespace detail

// Balanced ragged lines: as many lines as first fit takes, with the breaks chosen so that the lines,
// the last one included, come out as even in length as they can.
std::vector<Break> balanced(std::span<const shape::Glyph> glyphs, const LineWidth& width,
                            const TabAdvance& tab, const Params& params);

// Whether a line may break between two adjacent glyphs by character-wise CJK breaking: true when
// either belongs to the scripts that break between any two characters (ideographs, kana, CJK symbols
// and punctuation, Bopomofo, Yi, full-width forms). Hangul, and ideographs whose glyph's language is
// Korean ("ko"), count only with `korean_char_breaks`.
bool cjk_pair(const shape::Glyph& glyph, const shape::Glyph& next, bool korean_char_breaks);

// How far the glyph may hang past the end of a line it ends: its own `hang`, and with optical margins
// the protrusion of trailing punctuation (all of a full stop, comma, hyphen or closing quote, half of a
// colon, semicolon or dash). Never more than its advance.
double margin_hang(const shape::Glyph& glyph, bool optical_margin);

}  // namespace qv::breaker
