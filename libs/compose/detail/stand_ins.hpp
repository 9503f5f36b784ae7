#pragma once
// The paragraph steps that composition calls but does not perform yet, each behind the call it will
// keep: desired spacing and justification shares, language ranges, character-style overlays, drop
// caps, list labels, tab stops and tab leaders, inline two-line notes and ruby. What each does for now
// is the least that keeps a paragraph settable: no extra spacing, English throughout, no overlays, no
// drop cap, no label, tabs as wide as a word space, no leaders, no notes or ruby.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compose/breaker.hpp"
#include "compose/glyph.hpp"
#include "compose/hyphen.hpp"
#include "doc/para_attrs.hpp"

namespace qv::compose::detail {

// The paragraph's desired word and letter spacing, glyph scaling and CJK break rules applied to its
// glyphs. For now: nothing changes.
void apply_desired_spacing(std::span<shape::Glyph> glyphs, const attrs::ParaProps& para);

// The stretches of the paragraph in other languages than English, for hyphenation. For now: none.
std::vector<hyphen::LangRange> foreign_ranges(std::size_t start, std::size_t end);

// Shares `delta` (width to add, or to take away when negative) of a justified line among its word
// spaces (`word_spaces`, indices into `line`), changing `advances` in place; `scales` keeps its
// factors. For now the word spaces share it evenly, and shrink no further than the minimum word
// spacing allows.
void distribute(std::span<const shape::Glyph> line, std::span<const std::size_t> word_spaces,
                const breaker::Spacing& spacing, double delta, std::span<double> advances, std::span<double> scales);

// A drop cap split from the paragraph's first glyphs: its width and the lines it stands beside.
struct DropCap {
  double width = 0;
  std::uint32_t lines = 0;
};
// For now: no drop cap.
DropCap split_drop_cap(std::span<shape::Glyph> glyphs, std::size_t length, std::uint32_t lines);

// Puts a list label's glyphs in front of the paragraph's. For now: nothing is put in front (a
// footnote's number in front of its text is set by paragraph preparation itself).
void prepend_label(std::vector<shape::Glyph>& glyphs, const std::string& label);

// The advance of a tab glyph with the pen `pen_x` from the tab origin. For now: a word space.
double tab_advance(const shape::Glyph& tab, std::span<const attrs::TabStop> stops, double indent_x, double pen_x);

// The tab stop whose leader a tab at `pen_x` draws. For now: none.
const attrs::TabStop* tab_stop_at(std::span<const attrs::TabStop> stops, double pen_x);

}  // namespace qv::compose::detail
