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
#include <vector>

#include "compose/glyph.hpp"
#include "compose/overlay.hpp"
#include "compose/run_style.hpp"
#include "doc/attr_enums.hpp"
#include "doc/styles.hpp"

namespace qv {
struct Story;
}
namespace qv::fonts {
class ScopedFonts;
}

namespace qv::shape {

// An anchored object's box as its marker's glyph takes it.
struct ObjectSpec {
  double width = 0;
  double height = 0;
  bool inline_ = false;  // inline: set on the line, raised by `y_offset`
  double y_offset = 0;
  double above_space = 0;  // above line: the space before plus the space after it
  bool custom = false;
  std::size_t index = 0;  // in the story's anchored-object list
  friend bool operator==(const ObjectSpec&, const ObjectSpec&) = default;
};

// What the text of a paragraph shows in place of its page-dependent and generated markers, filled by
// composition for each paragraph. The default is empty: no page name, no variable values, no hidden
// conditions.
struct SubstCtx {
  std::string page_name;                                   // shown for the current-page marker
  std::shared_ptr<const std::vector<std::string>> variables;  // text-variable values by number
  std::vector<std::string> hidden_conditions;              // text carrying one of them is not set
  bool vertical = false;                                   // the frame is vertical
  std::map<std::size_t, std::string> endnote_refs;         // byte offset of a marker → reference text
  std::map<std::size_t, ObjectSpec> objects;               // byte offset of a marker → object box
  std::map<std::size_t, std::string> xrefs;                // byte offset of a marker → cross-reference text
  std::map<std::size_t, std::string> footnote_refs;        // byte offset of a marker → reference text
  std::optional<std::string> footnote_ref_style;           // the footnote reference character style
  attrs::Position footnote_ref_position = attrs::Position::superscript;
};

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
//   out;
// - runs are itemised by face (a character the run's face lacks takes the per-script fallback face
//   when the settings allow), script and direction (from the paragraph's direction), and each is shaped
//   with the text around it as context, its language and its OpenType features;
// - advances, offsets and metrics are in points (sizes, scales, tracking and shifts from the records
//   are clamped first); break_after comes from the Unicode line-breaking rules;
// - the glyphs of right-to-left runs are already mirrored by the shaping engine (Glyph::rtl), so
//   bidirectional resolution must not mirror them again.
void shape_para(std::vector<Glyph>& out, const fonts::ScopedFonts& fonts, const styles::Styles& styles,
                const Story& story, std::size_t para_index, std::size_t start, std::size_t end,
                const styles::ResolvedPara& para, const SubstCtx& context, StyleTable& table,
                const ShapingSettings& settings, std::span<const overlay::Overlay> line_overlays = {});

// A hyphen in the face, size and style of `glyph`, as composition appends it to a hyphenated line: a
// generated glyph (no text) standing after the glyph's text.
Glyph hyphen_after(const Glyph& glyph);

}  // namespace qv::shape
