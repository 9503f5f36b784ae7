/*
 * Serves the tables of compiled-in fonts and licence texts, whose bytes come from a data library
 * that may or may not be linked. Each table is a static built on the first call to its function,
 * which looks up every file by name through embedded(). The returned spans therefore stay valid
 * until the program ends, and C++ makes that first build safe between threads. The Japanese lists
 * are fresh vectors filtered from qelt_fonts(), but their records still view the same names and
 * bytes.
 */
#include "fonts/bundled.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "fonts/detail/embedded.hpp"

// Defined by the data library when the binary links it; null otherwise.
extern "C" const qv::fonts::detail::EmbeddedFiles qv_fonts_embedded __attribute__((weak));

namespace qv::fonts {
namespace {

// The embedded file of that name; empty when the data library is not linked or lacks it. A file
// whose embedded size differs from the size recorded with its checksum is not used either.
std::span<const std::uint8_t> embedded(const char* name) {
  // Only the address may be used until it is known not to be null: an undefined weak symbol has
  // address zero, and reading the table through it would crash.
  const detail::EmbeddedFiles* table = &qv_fonts_embedded;
  if (table == nullptr) return {};
  for (std::size_t i = 0; i < table->count; ++i) {
    const detail::EmbeddedFile& f = table->files[i];
    if (std::strcmp(f.name, name) != 0) continue;
    const std::size_t size = std::size_t(f.end - f.begin);
    // The first entry with the name decides; a wrong size ends the search instead of trying later
    // entries. `end` points one past the last byte, so the difference is the full size.
    if (size != f.expected_size) return {};
    return {f.begin, size};
  }
  return {};
}

// The script lists need static storage because each QeltFont keeps only a span into them, and
// copies of the records leave this file.
constexpr std::array<std::string_view, 2> kJapanese{"Jpan", "Latn"};
constexpr std::array<std::string_view, 2> kChinese{"Hans", "Latn"};
constexpr std::array<std::string_view, 1> kArabic{"Arab"};
constexpr std::array<std::string_view, 1> kThai{"Thai"};

// Noto Sans CJK ships as one collection of each weight; its simplified Chinese face is the third.
constexpr std::uint32_t kNotoCjkScIndex = 2;

}  // namespace

std::span<const BundledFace> bundled_faces() {
  // The array size must match the rows: an extra row does not compile, while a missing one would
  // leave a blank face at the end.
  static const std::array<BundledFace, 13> table{{
      {"Source Sans 3", "Regular", embedded("SourceSans3-Regular.ttf"), 0},
      {"Source Sans 3", "Semibold", embedded("SourceSans3-Semibold.ttf"), 0},
      {"Source Sans 3", "Bold", embedded("SourceSans3-Bold.ttf"), 0},
      {"Source Sans 3", "Italic", embedded("SourceSans3-It.ttf"), 0},
      {"Source Serif 4", "Regular", embedded("SourceSerif4-Regular.ttf"), 0},
      {"Source Serif 4", "Italic", embedded("SourceSerif4-It.ttf"), 0},
      {"Source Serif 4", "Semibold", embedded("SourceSerif4-Semibold.ttf"), 0},
      {"Source Serif 4", "Bold", embedded("SourceSerif4-Bold.ttf"), 0},
      {"Source Serif 4", "Bold Italic", embedded("SourceSerif4-BoldIt.ttf"), 0},
      {"Inter", "Regular", embedded("Inter-Regular.otf"), 0},
      {"Inter", "Medium", embedded("Inter-Medium.otf"), 0},
      {"Inter", "SemiBold", embedded("Inter-SemiBold.otf"), 0},
      {"JetBrains Mono", "Regular", embedded("JetBrainsMono-Regular.ttf"), 0},
  }};
  return table;
}

std::span<const QeltFont> qelt_fonts() {
  static const std::array<QeltFont, 7> table{{
      {"Shippori Mincho", "Regular", kJapanese, embedded("ShipporiMincho-Regular.ttf"), 0},
      {"BIZ UDPGothic", "Regular", kJapanese, embedded("BIZUDPGothic-Regular.ttf"), 0},
      {"BIZ UDPGothic", "Bold", kJapanese, embedded("BIZUDPGothic-Bold.ttf"), 0},
      {"BIZ UDMincho", "Regular", kJapanese, embedded("BIZUDMincho-Regular.ttf"), 0},
      {"Noto Sans CJK SC", "Regular", kChinese, embedded("NotoSansCJK-Regular.ttc"), kNotoCjkScIndex},
      {"Noto Sans Arabic", "Regular", kArabic, embedded("NotoSansArabic-Regular.ttf"), 0},
      {"Noto Sans Thai", "Regular", kThai, embedded("NotoSansThai-Regular.ttf"), 0},
  }};
  return table;
}

std::span<const BundledFace> interface_faces() {
  static const std::array<BundledFace, 6> table{{
      {"Noto Sans Arabic", "Bold", embedded("NotoSansArabic-Bold.ttf"), 0},
      {"Noto Sans CJK SC", "Bold", embedded("NotoSansCJK-Bold.ttc"), kNotoCjkScIndex},
      {"Noto Sans Hebrew", "Regular", embedded("NotoSansHebrew-Regular.ttf"), 0},
      {"DejaVu Sans", "Book", embedded("DejaVuSans.ttf"), 0},
      {"Noto Sans Symbols2", "Regular", embedded("NotoSansSymbols2-Regular.ttf"), 0},
      {"Noto Sans Math", "Regular", embedded("NotoSansMath-Regular.ttf"), 0},
  }};
  return table;
}

std::vector<QeltFont> japanese_fonts() {
  std::vector<QeltFont> out;
  for (const QeltFont& f : qelt_fonts()) {
    if (std::find(f.scripts.begin(), f.scripts.end(), "Jpan") != f.scripts.end()) out.push_back(f);
  }
  return out;
}

std::vector<QeltFont> japanese_document_fonts() {
  std::vector<QeltFont> out = japanese_fonts();
  // Key (not Mincho, not Regular), false first.
  const auto key = [](const QeltFont& f) {
    // Pairs compare by their first member, then their second, and false sorts before true. Mincho
    // Regular is (false, false), Gothic Regular (true, false) and Gothic Bold (true, true).
    return std::pair(f.family.find("Mincho") == std::string_view::npos, f.style != "Regular");
  };
  // Both Mincho faces have equal keys, so only a stable sort keeps Shippori Mincho ahead of BIZ
  // UDMincho, as in the table. The two Gothic faces follow, Regular first.
  std::stable_sort(out.begin(), out.end(), [&](const QeltFont& a, const QeltFont& b) { return key(a) < key(b); });
  return out;
}

std::span<const FontLicence> bundled_licences() {
  const auto text = [](const char* name) {
    const auto bytes = embedded(name);
    // The view takes its length from the span, so the text needs no terminating zero, and a file
    // that was not found gives an empty view.
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  static const std::array<FontLicence, 10> table{{
      {"Source Sans 3", text("SourceSans3.txt")},
      {"Source Serif 4", text("SourceSerif4.txt")},
      {"Inter", text("Inter.txt")},
      {"JetBrains Mono", text("JetBrainsMono.txt")},
      {"Shippori Mincho", text("ShipporiMincho.txt")},
      {"BIZ UDPGothic", text("BIZUDGothic.txt")},
      {"BIZ UDMincho", text("BIZUDMincho.txt")},
      {"Noto Sans CJK SC", text("NotoSansCJK.txt")},
      {"Noto Sans Arabic, Noto Sans Hebrew, Noto Sans Math, Noto Sans Symbols2, Noto Sans Thai",
       text("NotoSans.txt")},
      {"DejaVu Sans", text("DejaVu.txt")},
  }};
  return table;
}

// Tells only whether the data library is linked. A single file can still be empty, when its name
// is not found or its size does not match.
bool has_embedded_fonts() { return &qv_fonts_embedded != nullptr; }

}  // namespace qv::fonts
