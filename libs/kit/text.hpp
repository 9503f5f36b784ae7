#pragma once
// Text layout: a LayoutJob (a UTF-8 text cut into formatted sections, with wrapping settings) goes in,
// a Galley (rows of placed glyphs, shared and immutable) comes out. Layout runs left to right: every
// code point is one glyph of its section's font, rows break after spaces (or anywhere, or between CJK
// characters) when they would pass the maximum width, and a text with more rows than allowed ends in
// the overflow character. Right-to-left text is ordered, shaped and broken by the rtl layer above
// this one, which hands this layout its rows already in display order.
//
// Coordinates are points, relative to the galley's origin: with the horizontal alignment Min rows
// start at x = 0, with Center they are centred on x = 0, with Max they end there.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/fonts.hpp"
#include "kit/types.hpp"

namespace qv::ui {

// A setting of a variable font's axis ("wght" at 600).
struct FontVariation {
  char tag[4] = {};
  float value = 0.0f;
  friend bool operator==(const FontVariation& a, const FontVariation& b) {
    return a.tag[0] == b.tag[0] && a.tag[1] == b.tag[1] && a.tag[2] == b.tag[2] && a.tag[3] == b.tag[3] &&
           a.value == b.value;
  }
};

struct TextFormat {
  FontId font_id;
  float extra_letter_spacing = 0.0f;
  std::optional<float> line_height;  // points; none: the font's own
  Color32 color = Color32::from_gray(160);
  Color32 background{};
  bool italics = false;
  Stroke underline;
  Stroke strikethrough;
  Align valign = Align::Max;  // where a smaller glyph sits in a taller row
  std::vector<FontVariation> variations;

  static TextFormat simple(FontId font, Color32 color) {
    TextFormat f;
    f.font_id = std::move(font);
    f.color = color;
    return f;
  }
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

struct LayoutSection {
  float leading_space = 0.0f;  // points before the section's first glyph
  std::size_t begin = 0;       // byte range of the job's text
  std::size_t end = 0;
  TextFormat format;

  friend bool operator==(const LayoutSection&, const LayoutSection&) = default;
};

struct TextWrapping {
  float max_width = std::numeric_limits<float>::infinity();  // not finite: no wrapping
  std::size_t max_rows = std::numeric_limits<std::size_t>::max();
  bool break_anywhere = false;
  std::optional<char32_t> overflow_character = U'\u2026';

  static TextWrapping wrap_at_width(float width) {
    TextWrapping w;
    w.max_width = width;
    return w;
  }
  // One row, cut anywhere, ending in the overflow character when the text does not fit.
  static TextWrapping truncate_at_width(float width) {
    TextWrapping w;
    w.max_width = width;
    w.max_rows = 1;
    w.break_anywhere = true;
    return w;
  }
  friend bool operator==(const TextWrapping&, const TextWrapping&) = default;
};

// How the right-to-left layer (rtl.hpp) finds the direction of each paragraph of a text that holds
// right-to-left content; the toolkit's own layout reads nothing of it.
// - interface: the interface's own text, read as the interface reads: from the right in a
//   right-to-left interface, whatever its first word ("PDF موسوم" begins with a Latin word and is
//   still an Arabic phrase), else as first_strong. The layer's entry points settle it from the
//   context before the text is laid out or cached.
// - first_strong: from the paragraph's first strong character, left to right without one: a name the
//   user gave (a style's, a file's) or document text, which reads the same in every interface.
// - right_to_left: from the right.
enum class ParagraphDirection : std::uint8_t { interface, first_strong, right_to_left };

struct LayoutJob {
  std::string text;
  std::vector<LayoutSection> sections;
  TextWrapping wrap;
  float first_row_min_height = 0.0f;
  bool break_on_newline = true;  // off: line feeds and carriage returns show as spaces
  Align halign = Align::Min;
  bool justify = false;  // wrapped rows (not the last of a paragraph) stretch their spaces to the width
  bool round_output_to_gui = true;
  ParagraphDirection paragraph_direction = ParagraphDirection::interface;

  // One section over the whole text, wrapped at `wrap_width` (infinity: not wrapped).
  static LayoutJob simple(std::string text, FontId font, Color32 color,
                          float wrap_width = std::numeric_limits<float>::infinity());
  // One section over the whole text, one row: line feeds show as spaces.
  static LayoutJob simple_singleline(std::string text, FontId font, Color32 color);
  static LayoutJob single_section(std::string text, TextFormat format);
  // Appends text with its own format as a new section.
  void append(std::string_view more, float leading_space, TextFormat format);

  friend bool operator==(const LayoutJob&, const LayoutJob&) = default;
};

// The 64-bit key of a job over every field; equal jobs have equal keys (not the other way round).
std::uint64_t layout_job_hash(const LayoutJob& job);

struct Glyph {
  char32_t chr = 0;
  Pos2 pos;  // the left of its advance, at the top of its line box
  float advance_width = 0.0f;
  float line_height = 0.0f;
  float ascent = 0.0f;
  std::uint32_t section_index = 0;
  std::uint32_t byte_offset = 0;  // where its character starts in the job's text
  // For drawing: the baked font it comes from and the points per pixel of that bake.
  std::uint32_t font_slot = 0;
  float font_scale = 1.0f;
};

struct Row {
  std::vector<Glyph> glyphs;
  Rect rect;  // the row's box: its glyphs' advances and its line height
  bool ends_with_newline = false;
};

struct Galley {
  LayoutJob job;  // the job it was made from
  std::vector<Row> rows;
  bool elided = false;  // the text had more rows than allowed and ends in the overflow character
  Rect rect;            // every row's box
  Rect mesh_bounds;     // the drawn glyphs' bounds (nothing for a text without visible glyphs)
  std::uint64_t font_generation = 0;
  // Laid out by the right-to-left layer (rtl.hpp): its rows are in display order and its glyphs point
  // back at the job's text and sections, so laying it out again takes that layer, not lay_out.
  bool reordered = false;

  Vec2 size() const { return rect.size(); }
  std::string_view text() const { return job.text; }
  std::size_t glyph_count() const;
};

}  // namespace qv::ui
