#pragma once
// The shaped glyph: one glyph of a paragraph as the shaper makes it, in logical order, and as line
// breaking, hyphenation and line layout read and adjust it. Plain data; the shaper fills every field,
// composition changes advances, break classes and the spacing marks in place. What a run's glyphs
// share (face, size, metrics) sits in one RunMetrics record they point at, so that a glyph holds 112
// bytes of its own: a paragraph of a million glyphs (one long word) is shaped in about 110 MB.
//
// Lengths are points unless a field says otherwise. Text positions are UTF-8 byte offsets into the
// story text; a generated glyph (list label, hyphen, tab leader) has `text_len` 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "doc/attrs/enums.hpp"

namespace qv::fonts {
class FontFace;
}

namespace qv::shape {

// Break classes of Glyph::break_after: what may follow the glyph at a line end.
inline constexpr std::uint8_t NO_BREAK = 0;      // no line may end after this glyph
inline constexpr std::uint8_t MAY_BREAK = 1;     // an ordinary break opportunity (after a space, CJK)
inline constexpr std::uint8_t HYPHEN_BREAK = 2;  // a hyphenation point: the line shows a hyphen
inline constexpr std::uint8_t MUST_BREAK = 3;    // a mandatory break (the line ends here)

// The upright-block marker of a glyph in vertical text, copied to the placed glyph unchanged: a glyph
// of an upright block (tate-chu-yoko) carries the block's x offset, its width and its size, as
// compose::vertical_xf reads them. Every glyph of a block stands at the block's pen (all but the last
// have no advance, the last carries the block's one em along the line), so the shaper can fill them
// per glyph: `x_offset` runs from the pen to the middle of the block's em along the line, and `width`
// is where the glyph starts across the line, measured from the block's middle (negative: left of it
// as the page shows it); `size` is the block's em.
struct UprightBlock {
  bool upright = false;
  double x_offset = 0;
  double width = 0;
  double size = 0;

  friend bool operator==(const UprightBlock&, const UprightBlock&) = default;
};

// What every glyph of a shaped run shares: its face at its size and scales, and the run's settings
// that breaking and layout read. One record per run and face, shared by the run's glyphs, so that a
// paragraph of a million glyphs holds their metrics once rather than a million times; a glyph whose
// metrics composition changes (an inline object, an upright block) gets a record of its own
// (Glyph::own_run).
struct RunMetrics {
  std::shared_ptr<const fonts::FontFace> face;
  double x_scale = 0;  // points per font unit horizontally (size × horizontal scale ÷ units per em)
  double y_scale = 0;  // points per font unit vertically

  // The face at the run's size and vertical scale.
  double size = 0;     // font size of the run
  double leading = 0;  // the run's leading
  double ascent = 0;   // positive distance above the baseline
  double descent = 0;  // positive distance below the baseline
  double cap_height = 0;
  double x_height = 0;
  double em_box_ratio = 0.88;  // em-box height ÷ em of the face (0.88 when the face gives none)
  double baseline_offset = 0;  // the run's raise (baseline shift, superscript), positive up

  double space_width = 0;  // width of a word space in the run's face and size: the spacing unit

  attrs::LeadingModel leading_model = attrs::LeadingModel::roman;  // the run's CJK leading model
  attrs::CharacterAlignment character_alignment = attrs::CharacterAlignment::baseline;
  bool no_break = false;       // the run forbids line breaks inside it (noBreak): no hyphenation either
  bool allow_kashidas = true;  // the run's allowKashidas
  // The run's characterDirection: 0 default, 1 left to right, 2 right to left (an explicit embedding
  // for the bidirectional algorithm).
  std::uint8_t direction = 0;
  // Primary language subtag of the run, ASCII lower case and zero-padded ("ko", "ja", "en"); all zero
  // when the run's language has no tag.
  std::array<char, 4> lang{};

  friend bool operator==(const RunMetrics&, const RunMetrics&) = default;
};

// The metrics of a glyph of no run (no face, zero metrics).
inline const RunMetrics kNoRunMetrics{};

// Whether two runs' metrics are the same bit for bit (a zero of either sign and every NaN stay apart
// from the other), so that one record may stand for both.
bool same_bits(const RunMetrics& a, const RunMetrics& b) noexcept;

// A glyph's own values, everything but its run's metrics: trivially copyable, so that a glyph is
// copied as a block of bytes and its run's record. Copied field by field, the seven one-bit flags
// below took a load, a mask and a store each (the byte they share read again for every one, as the
// two glyphs might be one), some forty instructions of the sixty a copy took; shaping makes each
// glyph of a paragraph as a copy of its run's first.
struct GlyphValues {
  std::size_t text_pos = 0;  // first byte of the story text the glyph stands for
  std::size_t text_len = 0;  // bytes it stands for; 0 for a generated glyph
  char32_t ch = 0;           // the character (the first one of a ligature)
  std::uint32_t glyph_id = 0;
  std::uint32_t style = 0;  // index of the run's RunStyle in the style table

  std::uint8_t break_after = NO_BREAK;  // one of the break classes above
  bool as_space : 1 = false;      // an ideographic space (U+3000) that counts as a word space
  bool no_justify : 1 = false;    // a space that justification never stretches or shrinks
  bool cluster_tail : 1 = false;  // continues the cluster of the glyph before: no spacing, no break
  bool kashida : 1 = false;       // the shaping engine allows a kashida before it (never vertical)
  bool label : 1 = false;         // a list-label glyph (kept out of the line's face ascent)
  // In vertical text: the glyph stands upright on the page (kanji, kana, the vertical forms of CJK
  // punctuation), which in the frame's text space, itself turned a quarter, takes a quarter turn back
  // (compose::vertical_xf). Glyphs without it lie sideways down the line as the turned space draws
  // them, as Latin letters and digits do.
  bool turned : 1 = false;
  // From a right-to-left run: the shaping engine has already put mirrored characters' mirror glyphs
  // in, so bidirectional resolution must not mirror this glyph again.
  bool rtl : 1 = false;

  double advance = 0;   // horizontal advance, after the shaper's kerning and tracking
  double x_offset = 0;  // horizontal offset of the outline from the pen
  double y_offset = 0;  // vertical offset from the baseline, y up
  double hang = 0;      // how far the glyph may hang past the line's end (0: it does not hang)

  UprightBlock source;
};
static_assert(std::is_trivially_copyable_v<GlyphValues>, "a glyph's own values are copied as bytes");

struct Glyph : GlyphValues {
  // The run's metrics, shared with the run's other glyphs; null for none (metrics() gives the
  // defaults then).
  std::shared_ptr<const RunMetrics> run;

  const RunMetrics& metrics() const noexcept { return run ? *run : kNoRunMetrics; }
  const std::shared_ptr<const fonts::FontFace>& face() const noexcept { return metrics().face; }
  // The glyph's run metrics to change: a copy of its own, which no other glyph shares from then on.
  RunMetrics& own_run();
};

// The text a marker shows (a cross-reference, a text variable, a page name, an endnote reference),
// as the shaper set it: every glyph standing for the marker has the marker's bytes as its text, so
// this tells where in the shown text each of them is, for hyphenation to find the words of the text
// shown as it finds those typed. Made with the glyphs and read before they change.
struct ShownText {
  std::size_t at = 0;               // the marker's byte offset in the story text
  std::string text;                 // what it shows, as given (before capitals or other digits)
  std::vector<std::uint32_t> ends;  // per glyph standing for the marker, in order: the end in `text` of its cluster
};

// The primary subtag of a language tag ("ko-KR", "EN"), lower-cased, in the form RunMetrics::lang
// holds; all zero unless it is two or three ASCII letters.
std::array<char, 4> primary_subtag(std::string_view tag);

// Forced line ends: the line separator and the column, frame, page, odd-page and even-page breaks.
constexpr bool is_forced_break(char32_t c) {
  // All lie past U+2027: nearly every character is ruled out by one comparison, where breaking and
  // setting lines ask for every glyph.
  return c >= 0x2028 &&
         (c == 0x2028 || c == 0xE002 || c == 0xE003 || c == 0xE004 || c == 0xE011 || c == 0xE012);
}

// The break characters after which a line is not justified (column, frame and page breaks).
constexpr bool ends_unjustified(char32_t c) { return c == 0xE002 || c == 0xE003 || c == 0xE004; }

// Space-like glyphs: U+0020, the fixed-width spaces U+2002 to U+200A, and an ideographic space that
// counts as a word space. They take no letter spacing and hang past a line's end.
constexpr bool is_space_like(const Glyph& g) {
  // Below U+2002 (nearly every glyph) only the space is one: asked first, in one comparison.
  if (g.ch < 0x2002) return g.ch == 0x20;
  return g.ch <= 0x200A || (g.ch == 0x3000 && g.as_space);
}

// Word spaces: the space-like glyphs whose width justification may change by the word-spacing range.
constexpr bool is_word_space(const Glyph& g) { return g.ch == 0x20 || (g.ch == 0x3000 && g.as_space); }

}  // namespace qv::shape
