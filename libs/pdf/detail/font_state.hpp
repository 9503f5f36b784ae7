#pragma once
// What the document keeps of each font it embeds: the program (read once by HarfBuzz, behind an
// opaque pointer so its types stay in font.cpp), the codes and widths drawing needs, the glyphs used
// and the text each glyph first stood for.
#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
  // By glyph id: the first text drawn with it (text()), kept as a range of `text_units` so that a copy
  // for drawing a page ahead copies two arrays rather than a string per glyph.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> text_at;  // start and length
  std::vector<char16_t> text_units;
  std::vector<bool> has_text;
  std::u16string_view text(std::uint32_t glyph) const {
    const auto [start, length] = text_at[glyph];
    return std::u16string_view(text_units.data() + start, length);
  }
  // By glyph id: the code content draws it with plus one (0: not drawn yet). Codes are given in the
  // order glyphs are first drawn, through the font's own encoding: one byte each for the first
  // kOneByteCodes (a book's subset is rarely larger), then two bytes. A font with more glyphs than
  // those codes number (poppler reads no longer codes in ToUnicode) is drawn with its CIDs, two
  // bytes each (Identity-H). Code 32 is kept for the first glyph drawn standing for a space alone,
  // the one glyph word spacing (Tw) moves. The one-byte codes that a string in content must escape
  // (carriage return, the parentheses, the backslash) are given last of them: a book's few dozen
  // glyphs then never take one, where one of them among its commonest letters cost every page
  // thousands of bytes.
  std::vector<std::uint32_t> drawn_code;
  std::uint32_t drawn_count = 0;
  // By glyph id, for a glyph drawn with a one-byte code of its own whose first text is one ASCII
  // character: kPlain | the character << 8 | the code (0: not known so). A code and a first text
  // never change once given, so a plain letter drawn again (nearly every glyph of a book) reads this
  // one entry in place of its text, its mark of use and its code. Empty until drawing starts.
  std::vector<std::uint16_t> plain;
  static constexpr std::uint16_t kPlain = 0x8000;
  static constexpr std::uint32_t kNoGlyph = 0xFFFFFFFF;
  std::uint32_t space_glyph = kNoGlyph;
  // Grows whenever drawing changes what later drawing depends on: a glyph used, given its code or
  // its first text, the space glyph chosen. A page drawn ahead from a copy is as this font would
  // have drawn it as long as this has not grown since the copy.
  std::uint64_t changes = 0;

  static constexpr std::uint32_t kOneByteCodes = 0xC0;  // <00> to <BF>
  static constexpr std::uint32_t kTwoByteFirst = 0xC000;  // to <FFFF>
  static constexpr std::uint32_t kCodes = kOneByteCodes + (0x10000 - kTwoByteFirst);
  // The one-byte codes but 32, in the order they are given.
  static constexpr std::array<std::uint8_t, kOneByteCodes - 1> kOneByteOrder = [] {
    std::array<std::uint8_t, kOneByteCodes - 1> order{};
    const auto escaped = [](std::uint32_t c) { return c == '\r' || c == '(' || c == ')' || c == '\\'; };
    std::size_t n = 0;
    for (const bool last : {false, true})
      for (std::uint32_t c = 0; c < kOneByteCodes; ++c)
        if (c != 0x20 && escaped(c) == last) order[n++] = static_cast<std::uint8_t>(c);
    return order;
  }();
  bool own_codes() const { return widths.size() <= kCodes; }
  // Its code, given now if it has none: 32 when it stands for a space and no glyph has that yet.
  std::uint32_t code_for(std::uint32_t glyph, bool space = false) {
    if (!own_codes()) return codes[glyph];
    if (drawn_code.size() != widths.size()) drawn_code.resize(widths.size(), 0);
    std::uint32_t& slot = drawn_code[glyph];
    if (slot == 0) {
      ++changes;
      if (space && space_glyph == kNoGlyph) {
        space_glyph = glyph;
        slot = 1 + 0x20;
      } else {
        const std::uint32_t n = drawn_count++;
        slot = 1 + (n < kOneByteOrder.size() ? kOneByteOrder[n] : kTwoByteFirst + (n - kOneByteOrder.size()));
      }
    }
    return slot - 1;
  }
  // The code a drawn glyph was given plus one, 0 for none.
  std::uint32_t drawn(std::uint32_t glyph) const {
    if (!own_codes()) return used[glyph] ? std::uint32_t{codes[glyph]} + 1 : 0;
    return glyph < drawn_code.size() ? drawn_code[glyph] : 0;
  }
  // The CID of a glyph. Poppler takes word spacing to move the glyph of CID 32 (not of code 32, as
  // it draws), and would extract words split where another glyph has that CID: in a TrueType font,
  // whose CIDs are glyph ids through a map of the file's own, the space glyph and glyph 32 trade
  // places. In a CFF font the CIDs are the program's.
  bool cids_swapped() const {
    return !cff && space_glyph != kNoGlyph && space_glyph != 0x20 && space_glyph < widths.size() &&
           widths.size() > 0x20;
  }
  std::uint32_t cid(std::uint32_t glyph) const {
    if (cids_swapped()) {
      if (glyph == space_glyph) return 0x20;
      if (glyph == 0x20) return space_glyph;
    }
    return codes[glyph];
  }
  // Whether word spacing may move the space glyph: it has CID 32, or no glyph has.
  bool word_spacing() {
    if (space_glyph == kNoGlyph) return false;
    if (cid(space_glyph) == 0x20) return true;
    if (cid32_free < 0) cid32_free = std::find(codes.begin(), codes.end(), std::uint16_t{0x20}) == codes.end() ? 1 : 0;
    return cid32_free == 1;
  }
  int cid32_free = -1;

  // The bytes of a code.
  int code_length(std::uint32_t code) const { return own_codes() && code < 0x100 ? 1 : 2; }

  std::uint32_t glyph_count() const { return static_cast<std::uint32_t>(widths.size()); }

  // Marks a glyph drawn and gives its first text when it has none yet.
  void use(std::uint32_t glyph) {
    if (used[glyph]) return;
    used[glyph] = true;
    ++changes;
  }
  void first_text(std::uint32_t glyph, std::u16string_view units) {
    text_at[glyph] = {static_cast<std::uint32_t>(text_units.size()), static_cast<std::uint32_t>(units.size())};
    text_units.insert(text_units.end(), units.begin(), units.end());
    has_text[glyph] = true;
    ++changes;
  }
};

// A copy of what drawing reads and changes (no program: it cannot be written), for drawing a page
// on another thread.
std::unique_ptr<FontState> drawing_copy(const FontState& font);
// Takes over what drawing the copy changed.
void adopt_drawing(FontState& font, FontState&& copy);

// Reads and checks a program (trial subset included); the message says why it was refused.
std::expected<std::unique_ptr<FontState>, std::string> load_font(const FontProgram& program);
// Subsets the font to its used glyphs and writes its objects, the composite font under `type0`.
// Fails with a message when the subset cannot be made.
std::expected<void, std::string> write_font(DocState& doc, FontState& font);

}  // namespace qv::pdf::detail
