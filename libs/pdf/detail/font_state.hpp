#pragma once
// What the document keeps of each font it embeds: the program (read once by HarfBuzz, behind an
// opaque pointer so its types stay in font.cpp), the codes and widths drawing needs, the glyphs used
// and the text each glyph first stood for.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "pdf/font.hpp"

namespace qv::pdf::detail {

struct DocState;
struct FontSource;  // HarfBuzz's view of the program, in font.cpp

struct FontState {
  FontState();
  ~FontState();
  FontState(const FontState&) = delete;
  FontState& operator=(const FontState&) = delete;

  std::unique_ptr<FontSource> source;
  std::shared_ptr<const void> owner;  // keeps the program's bytes alive
  std::uint32_t type0 = 0;            // object number of the composite font, numbered when added
  double units_per_em = 1000;
  // The font's bounding box from its head table, in ems, y up (x0, y0, x1, y1): how far outlines
  // may reach from a glyph's origin.
  float bbox[4] = {0, -0.5f, 1, 1};
  bool cff = false;
  bool whole = false;                 // every glyph embedded, the file as it is where it can be
  std::vector<float> widths;          // by glyph id, in thousandths of an em
  std::vector<std::uint16_t> codes;   // by glyph id: the code content uses (CID, or the glyph id)
  std::vector<bool> used;             // by glyph id
  std::vector<std::u16string> text;   // by glyph id: the first text drawn with it
  std::vector<bool> has_text;
  // By glyph id: the code content draws it with plus one (0: not drawn yet). Codes are given in the
  // order glyphs are first drawn, through the font's own encoding: one byte each for the first
  // kOneByteCodes (a book's subset is rarely larger), then two bytes, then three, so any number of
  // glyphs has codes.
  std::vector<std::uint32_t> drawn_code;
  std::uint32_t drawn_count = 0;

  static constexpr std::uint32_t kOneByteCodes = 0xC0;  // <00> to <BF>
  static constexpr std::uint32_t kTwoByteFirst = 0xC000, kTwoByteLast = 0xFEFF;
  static constexpr std::uint32_t kThreeByteFirst = 0xFF0000;
  // Its code, given now if it has none.
  std::uint32_t code_for(std::uint32_t glyph) {
    if (drawn_code.size() != widths.size()) drawn_code.resize(widths.size(), 0);
    std::uint32_t& slot = drawn_code[glyph];
    if (slot == 0) {
      const std::uint32_t n = drawn_count++;
      constexpr std::uint32_t two = kTwoByteLast - kTwoByteFirst + 1;
      slot = 1 + (n < kOneByteCodes         ? n
                  : n < kOneByteCodes + two ? kTwoByteFirst + (n - kOneByteCodes)
                                            : kThreeByteFirst + (n - kOneByteCodes - two));
    }
    return slot - 1;
  }
  // The bytes of a code.
  static int code_length(std::uint32_t code) { return code < 0x100 ? 1 : code < 0x10000 ? 2 : 3; }

  std::uint32_t glyph_count() const { return static_cast<std::uint32_t>(widths.size()); }
};

// Reads and checks a program (trial subset included); the message says why it was refused.
std::expected<std::unique_ptr<FontState>, std::string> load_font(const FontProgram& program);
// Subsets the font to its used glyphs and writes its objects, the composite font under `type0`.
// Fails with a message when the subset cannot be made.
std::expected<void, std::string> write_font(DocState& doc, FontState& font);

}  // namespace qv::pdf::detail
