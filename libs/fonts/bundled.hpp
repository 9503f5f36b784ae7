#pragma once
// The fonts compiled into the program: the thirteen document and interface faces, the seven
// script faces (`QeltFont`), the six faces of the interface alone and the licence texts that come
// with them. The font bytes live in the
// data library (qv_fonts_data), which only the program and the fonts tests link; elsewhere the tables
// keep their names but every face's bytes are empty.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv::fonts {

// One face of the compiled-in font table.
struct BundledFace {
  std::string_view family;
  std::string_view style;
  std::span<const std::uint8_t> bytes;  // the whole font file; empty without the data library
  std::uint32_t index = 0;              // the face's index within that file
};

// "Source Sans 3" Regular, Semibold, Bold and Italic; "Source Serif 4" Regular, Italic, Semibold,
// Bold and Bold Italic; "Inter" Regular, Medium and SemiBold; "JetBrains Mono" Regular; in this order.
std::span<const BundledFace> bundled_faces();

// A compiled-in face for a script, with the ISO 15924 tags of the scripts it serves.
struct QeltFont {
  std::string_view family;
  std::string_view style;
  std::span<const std::string_view> scripts;
  std::span<const std::uint8_t> bytes;  // the whole font file; empty without the data library
  std::uint32_t index = 0;              // the face's index within that file (a collection for CJK)
};

// Shippori Mincho Regular, BIZ UDPGothic Regular and Bold, BIZ UDMincho Regular (Jpan, Latn); Noto
// Sans CJK SC Regular (Hans, Latn); Noto Sans Arabic Regular (Arab); Noto Sans Thai Regular (Thai).
std::span<const QeltFont> qelt_fonts();

// The faces only the interface draws with (documents cannot choose them): "Noto Sans Arabic" Bold (its
// semibold right-to-left face), "Noto Sans CJK SC" Bold (the ideographs of its semibold text in
// Chinese), "Noto Sans Hebrew" Regular, and for the symbols of its labels that the text faces lack
// "DejaVu Sans" Book, "Noto Sans Symbols2" Regular and "Noto Sans Math" Regular; in this order.
std::span<const BundledFace> interface_faces();

// The records whose scripts hold "Jpan", in table order.
std::vector<QeltFont> japanese_fonts();

// japanese_fonts sorted (stably) with families whose name holds "Mincho" first and, within each
// group, the style "Regular" first.
std::vector<QeltFont> japanese_document_fonts();

// The licence of a group of compiled-in fonts, as its makers ship it.
struct FontLicence {
  std::string_view fonts;  // "Source Sans 3", "BIZ UDPGothic", ...
  std::string_view text;   // empty without the data library
};
std::span<const FontLicence> bundled_licences();

// True when this program carries the compiled-in font data.
bool has_embedded_fonts();

}  // namespace qv::fonts
