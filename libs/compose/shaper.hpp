#pragma once
// Shaping one paragraph of a story into glyph records: each run resolved through the document's
// styles, itemised by face, script and direction, shaped with its OpenType features, and measured in
// points; with the substitution context and the shaping settings that composition hands in.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/glyph.hpp"
#include "compose/overlay.hpp"
#include "compose/run_style.hpp"
#include "doc/attrs/enums.hpp"
#include "doc/attrs/styles.hpp"

namespace qv {
struct CharRun;
struct Story;
}
namespace qv::fonts {
class ScopedFonts;
}

namespace qv::shape {

// An anchored object's box as its marker's glyph takes it: an inline object is a box of its width
// on the baseline, raised by `y_offset`; an object above the line takes no width but adds its height
// and `above_space` to the line's leading; a custom-placed one takes nothing.
struct ObjectSpec {
  double width = 0;
  double height = 0;
  bool inline_ = false;
  double y_offset = 0;
  double above_space = 0;  // above line: the space before plus the space after it
  bool custom = false;
  std::size_t index = 0;  // in the story's anchored-object list
  friend bool operator==(const ObjectSpec&, const ObjectSpec&) = default;
};

// A place in a story's character runs: run `index`, which starts at byte `start` of the text. The
// default is the first run.
struct RunPlace {
  std::size_t index = 0;
  std::size_t start = 0;
  friend bool operator==(const RunPlace&, const RunPlace&) = default;
};

// The place of the first of `runs` that ends after byte `pos` (every run before it ends at or before
// `pos`), or of their end when none does; found from `from`, a place in the same runs (a place past
// their end stands for the first). It walks only the runs between the two, so paragraphs taken in text
// order each walk their own runs, not every run before them.
RunPlace run_place(std::span<const CharRun> runs, RunPlace from, std::size_t pos);

// What the text of a paragraph shows in place of its page-dependent and generated markers, filled by
// composition for each paragraph. The default is empty: no page name, no variable values, no hidden
// conditions.
//
// The shaper sets the text given for a marker (the current-page marker, a text variable, a footnote,
// endnote or cross-reference marker) in the marker's run, as one unit standing for the marker: every
// glyph of it has the marker as its character and its bytes as its text, the first starts the unit
// and the others continue it, so the caret, selection and editing take it as one character. But for a
// footnote reference's, which stays whole, the text breaks into lines as the same text typed would,
// and the glyphs of its spaces have the space as their character.
// Line feeds and other controls in such a text show as spaces, marker characters in it not at all. A
// marker with no text (or an empty one), and every other marker, is one glyph of no width that draws
// nothing; an anchored-object marker with an entry in `objects` takes the object's box.
// The current-page marker, which shows the name of the page its paragraph is set on.
inline constexpr char32_t CURRENT_PAGE_MARK = 0xE000;

struct SubstCtx {
  std::string page_name;                                   // shown for the current-page marker
  std::shared_ptr<const std::vector<std::string>> variables;  // text-variable values by number
  std::vector<std::string> hidden_conditions;              // text carrying one of them is not set
  bool vertical = false;                                   // the frame is vertical
  std::map<std::size_t, std::string> endnote_refs;         // byte offset of a marker → reference text
  std::map<std::size_t, ObjectSpec> objects;               // byte offset of a marker → object box
  std::map<std::size_t, std::string> xrefs;                // byte offset of a marker → cross-reference text
  // Byte offset of a footnote reference marker → its text, set in the reference character style (none:
  // the run's own look) at the reference position.
  std::map<std::size_t, std::string> footnote_refs;
  std::optional<std::string> footnote_ref_style;
  attrs::Position footnote_ref_position = attrs::Position::superscript;
  // The byte offset of a current-page marker or text variable whose text began on the page before and
  // goes on here, broken by that page's end, and that text: it shows it, not this page's value, so
  // that its lines here hold the rest of what its lines there began.
  std::optional<std::pair<std::size_t, std::string>> continued;
  // Where the shaper starts looking for the story's runs over the paragraph: any place in them (the
  // nearer the paragraph, the shorter the walk; the default, the story's first run, is always right).
  RunPlace runs_from;
};

// The text the marker `c` at byte offset `at` shows by the context, when it gives one.
std::optional<std::string_view> substitution_for(char32_t c, std::size_t at, const SubstCtx& ctx);

// The paragraph-independent settings shaping takes from the paragraph and the document.
struct ShapingSettings {
  double auto_leading = 1.2;           // leading as a fraction of the size, for automatic leading
  double superscript_size = 58.3;      // percent of the size
  double superscript_position = 33.3;  // percent of the size, up
  double subscript_size = 58.3;
  double subscript_position = 33.3;    // percent of the size, down
  bool glyph_fallback = true;          // characters the face lacks come from fallback faces
};

// Shapes [start, end) of the story's text, paragraph `para_index` (whose attributes come resolved in
// `para`), appending one Glyph per glyph in logical order:
// - each character run is resolved over the paragraph's character attributes
//   (Styles::resolve_char), with the character style of the last overlay that covers it on top (the
//   paragraph's nested and GREP styles, then `line_overlays`); text carrying a hidden condition is left
//   out; a run whose family names a composite font (with or without "CompositeFont/" before the name)
//   takes, character by character, the font, size, scales and baseline shift of the entry that claims
//   the character;
// - markers show the context's texts as SubstCtx describes; all-caps runs are set in the capitals of
//   their language with the "case" feature, small capitals and the OpenType positions by their
//   features, superscript and subscript at the settings' size and position;
// - runs are itemised by face (a character the run's face lacks takes the per-script fallback face
//   when the settings allow), script and direction (from the paragraph's direction), and each is shaped
//   with the text around it as context, its language and its OpenType features;
// - advances, offsets and metrics are in points (sizes, scales, tracking and shifts from the records
//   are clamped first); break_after comes from the Unicode line-breaking rules on the text as shown,
//   and only the last glyph of the glyphs standing for one character may end a line;
// - the glyphs of right-to-left runs are already mirrored by the shaping engine (Glyph::rtl), so
//   bidirectional resolution must not mirror them again.
// With `shown_texts`, it gets (in place of what it held) the texts the glyphs show for their markers
// but a footnote reference's, which hyphen::hyphenation_points reads.
void shape_para(std::vector<Glyph>& out, const fonts::ScopedFonts& fonts, const styles::Styles& styles,
                const Story& story, std::size_t para_index, std::size_t start, std::size_t end,
                const styles::ResolvedPara& para, const SubstCtx& context, StyleTable& table,
                const ShapingSettings& settings, std::span<const overlay::Overlay> line_overlays = {},
                std::vector<ShownText>* shown_texts = nullptr);

// shape_para in place of `out`'s glyphs rather than after them: `out` ends holding the paragraph's
// glyphs alone, as if cleared first. The glyphs already there are overwritten in place. The face's
// count, which every thread touches, changes once per run of glyphs (their RunMetrics), not per glyph.
// With `spare`, glyphs past the paragraph's end go there instead of being destroyed, and a paragraph
// longer than `out` takes its further glyphs from there first: a glyph's record is then kept or taken
// over without a change of its count, as when it is overwritten in place (the caller keeps `spare`
// beside `out`, for the glyphs of the paragraph after; what it holds is of no meaning).
void reshape_para(std::vector<Glyph>& out, const fonts::ScopedFonts& fonts, const styles::Styles& styles,
                  const Story& story, std::size_t para_index, std::size_t start, std::size_t end,
                  const styles::ResolvedPara& para, const SubstCtx& context, StyleTable& table,
                  const ShapingSettings& settings, std::span<const overlay::Overlay> line_overlays = {},
                  std::vector<Glyph>* spare = nullptr, std::vector<ShownText>* shown_texts = nullptr);

// What shape_para does to the shaping memo of the calling thread (or the record of its borrow, see
// fonts::MemoBorrow), and nothing else: the same items shaped, no glyph made. For shaping paragraphs
// ahead of their turn on other threads, where making glyph records would only cost: each one holds
// its face, and the count of a face shared by every thread is contended.
void shape_para_items(const fonts::ScopedFonts& fonts, const styles::Styles& styles, const Story& story,
                      std::size_t start, std::size_t end, const styles::ResolvedPara& para, const SubstCtx& context,
                      const ShapingSettings& settings);

// A label (a list label, a note's number) shaped as a paragraph of its own: a story holding only the
// label text, the default styles, an empty substitution context and no overlays, with `chars` as the
// paragraph's character attributes and the given direction. Every glyph is generated: it stands at
// `text_pos` with text length 0, and keeps its character (the indent-to-here marker of a label stays
// U+E005).
std::vector<Glyph> shape_label(const fonts::ScopedFonts& fonts, std::string_view label, std::size_t text_pos,
                               const attrs::CharProps& chars, StyleTable& table, const ShapingSettings& settings,
                               attrs::TextDirection direction = attrs::TextDirection::leftToRight);

// A hyphen in the face, size and style of `glyph`, as composition appends it to a hyphenated line: a
// generated glyph (no text) standing after the glyph's text.
Glyph hyphen_after(const Glyph& glyph);

}  // namespace qv::shape
