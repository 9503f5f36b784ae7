#pragma once
// The Glyphs panel: the characters of one face of the font database (the fonts of the active
// document's own font folder included), chosen by family and style, found by the character itself or
// by its code point ("U+20AC"), and inserted at the text cursor by one click on the grid or on the row
// of recently used characters, as "text.insert" {"text", "raw": true}: the character takes the
// formatting of text typed there, the face only says what is browsed.
//
// Between frames the panel keeps its State under "glyphs_panel" in the toolkit's temporary memory
// (never saved), the face's listed characters and the filtered list (remade only when the face or the
// query changes, so a face of 45,000 characters (a CJK face) is not walked every frame), and the grid images
// (grid.hpp). A frame draws only the rows of the grid in view. Interface thread only.
//
// The Glyphs panel browses one face of the font database (the font at the text cursor at first, then the
// family and style chosen in its boxes): its characters in code point order, at most 1,200, narrowed by a
// search for a character or a "U+" code; a click on a cell, or on a character of its Recently Used row
// (the last 12), inserts it at the text cursor as typed text.
//
// Its grid is one image per face, search, width and scale, rendered a few rows a frame where a face's
// glyphs take long (a CJK face), with only the rows in view drawn.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::glyphs {

inline constexpr float kCell = 30.0f;  // points
inline constexpr std::size_t kMaxGlyphs = 1200;
inline constexpr std::size_t kMaxRecent = 12;
inline constexpr float kMaxGridHeight = 320.0f;

struct State {
  std::string family;
  std::string style;
  std::string query;             // as typed
  std::vector<char32_t> recent;  // most recent first, each once
};

void show(CommandContext app, Context& ui);

// The code point a trimmed query names: "U+" or "u+" and then hexadecimal digits, with one optional
// "+" before them, up to FFFFFFFF; none for anything else.
std::optional<std::uint32_t> query_code_point(std::string_view trimmed);

// "U+" and the code point in upper-case hexadecimal, at least four digits.
std::string code_label(char32_t c);

// The characters of a face's character map the panel can list: without the C0 and C1 controls and
// DEL, ascending, each once.
std::vector<char32_t> listable(std::span<const std::pair<char32_t, std::uint32_t>> map);

// The first kMaxGlyphs of `chars` (ascending) that the trimmed query finds: all for an empty query;
// else those equal to its code point, those it holds itself, and those whose code (as code_label
// writes it, without "U+") holds it with its ASCII letters in upper case.
std::vector<char32_t> find_glyphs(std::span<const char32_t> chars, std::string_view trimmed);

// `recent` after `c` was inserted: `c` first, wherever it stood before, at most kMaxRecent.
std::vector<char32_t> with_recent(std::vector<char32_t> recent, char32_t c);

}  // namespace qv::ui::panels::glyphs
