// Font bytes from outside as a document's font: its faces in a database of their own, drawn as the
// font menu's sample line and the glyphs panel's grid, and its variation axes as the panels read them
// (every axis's ends in order).
#include <array>
#include <vector>

#include "fonts/fontdb.hpp"
#include "fuzz/fuzz_target.hpp"
#include "render/font_preview.hpp"

QV_FUZZ_TARGET(font_preview) {
  using namespace qv;
  const auto faces = fonts::load_faces_from_bytes(data);
  if (!faces || faces->empty()) return;
  fonts::FontDb db(fonts::FontDb::Options{.compiled_in = false});
  db.add_faces(*faces);
  const fonts::ScopedFonts view = db.scoped(0);
  static constexpr std::array<char32_t, 6> kChars{U'A', U'g', U'\u00e9', U'\u4e00', U'0', 0x10FFFF};
  for (const fonts::FaceRef& face : *faces) {
    const std::vector<fonts::VariationAxis> axes = view.axes(face->family(), face->style());
    for (const fonts::VariationAxis& a : axes) {
      if (a.min > a.max) __builtin_trap();
    }
    (void)glyphs::text_line(view, face->family(), face->style(), "Sample \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", 18, {0, 0, 0, 255});
    (void)glyphs::glyph_grid(view, face->family(), face->style(), kChars, 3, 24, {255, 255, 255, 255});
  }
}
