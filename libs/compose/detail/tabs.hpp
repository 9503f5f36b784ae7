#pragma once
// Tab stops and the parts of a paragraph set apart from its running text: the advance a tab takes
// from the paragraph's stops, the drop cap split from its first letters, and the list label put in
// front of it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "compose/glyph.hpp"
#include "compose/shaper.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"

namespace qv::fonts {
class FontDb;
}

namespace qv::compose::detail {

// The stop a tab goes to (none for the default stops or an indent) and its advance, at least 0.
struct TabAdvance {
  const attrs::TabStop* stop = nullptr;
  double advance = 0;
};

// The advance of a tab whose pen stands at `pen_x` from the tab origin, `following` being the glyphs
// after it. The stops are taken in list order as given (not sorted): the first one more than 0.01 pt
// beyond the pen, unless `indent_x` (where the first tab of a hanging indent goes) comes before it;
// without one, every 36 pt from the origin. Left, center, right and character stops place the text up
// to the next tab or forced break after, around, before the stop, or with its alignment character
// (the first of alignOn, "." when empty) at it. Stops or positions that are not finite numbers count
// as none.
TabAdvance tab_advance(std::span<const attrs::TabStop> stops, std::span<const shape::Glyph> following,
                       double indent_x, double pen_x);

// A drop cap split from the paragraph's first glyphs.
struct DropCap {
  std::vector<shape::Glyph> glyphs;  // the enlarged letters, then the spaces that followed them
  std::size_t end = 0;               // story byte where the text after the drop cap begins
  std::uint32_t lines = 1;           // lines it spans, 1 to 25
  double width = 0;                  // of the letters, scaled, tabs resolved
  double shift = 0;                  // the first letter's left side bearing, scaled, when aligned left
  double depth = 0;                  // from the first line's baseline down to the drop cap's own
  std::size_t letters = 0;           // how many of `glyphs` are letters (the rest are the spaces)
};

// How a drop cap is sized and where its tabs go.
struct DropCapSettings {
  std::uint32_t lines = 0;
  bool snap_to_grid = false;
  double grid_step = 0;
  double leading = 0;     // the body's, unless its first text glyph gives one
  double cap_height = 0;  // likewise
  bool align_left = false;
  std::span<const attrs::TabStop> stops;
  double start_x = 0;  // where the pen starts for the drop cap's tabs (the start indent)
};

// Takes the leading glyphs that stand before `end_byte` and the spaces after them out of `glyphs` as
// the drop cap, scaled so that its letters' cap height reaches from the last line it spans up to the
// body's cap height on the first (a one-line drop cap never grows; at most 1000 times). None, and
// `glyphs` unchanged, when the first glyph stands at or after `end_byte`.
std::optional<DropCap> split_drop_cap(const fonts::FontDb& db, std::vector<shape::Glyph>& glyphs,
                                      std::size_t end_byte, const DropCapSettings& settings);

// Puts the glyphs of `label`, shaped on its own with the paragraph's character attributes, in front of
// `glyphs` as generated glyphs at `text_pos`; gives how many.
std::size_t prepend_label(const fonts::ScopedFonts& fonts, std::vector<shape::Glyph>& glyphs, std::string_view label,
                          std::size_t text_pos, const attrs::CharProps& chars, shape::StyleTable& table,
                          const shape::ShapingSettings& settings, attrs::TextDirection direction);

}  // namespace qv::compose::detail
