// Font files from outside (document folders, bytes handed in, the system's font folders): loading every
// face, then the metrics, character map (as a list and as the coverage ranges the system font
// catalogue records), advances, outlines and variation axes the rest of the system reads from a face, and
// the reading of its layout tables that decides whether text is shaped word by word, with a line so
// shaped.
#include <algorithm>
#include <vector>

#include "fonts/detail/face_impl.hpp"
#include "fonts/face.hpp"
#include "fonts/names.hpp"
#include "fonts/shape.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(font_faces) {
  using namespace qv;
  const auto faces = fonts::load_faces_from_bytes(data);
  if (!faces) return;
  for (const fonts::FaceRef& face : *faces) {
    (void)face->family();
    (void)face->style();
    (void)face->units_per_em();
    (void)face->ascent();
    (void)face->descent();
    (void)face->cap_height();
    (void)face->x_height();
    (void)face->em_box();
    (void)face->traits();
    (void)face->restricted_licence();
    (void)face->missing_box();
    (void)face->chars();
    (void)fonts::detail::coverage_of(*face);
    (void)face->covers(U'A');
    const std::uint32_t glyphs = std::min<std::uint32_t>(face->glyph_count(), 64);
    for (std::uint32_t g = 0; g < glyphs; ++g) {
      (void)face->advance(g);
      (void)face->outline(g);
    }
    (void)face->outline(face->glyph_for(U'A'));
    (void)fonts::shapes_word_by_word(*face);
    (void)fonts::shape_with_context(*face, "To AV fi. Ta", {}, {});
    const auto axes = face->axes();
    if (!axes.empty()) {
      std::vector<fonts::VariationCoord> coords;
      for (const auto& axis : axes)
        if (const auto tag = fonts::tag_from_text(axis.tag)) coords.push_back({*tag, axis.max});
      const fonts::FaceRef varied = face->with_variations(face->resolve_variations(coords), "Fuzzed");
      if (varied) (void)varied->outline(varied->glyph_for(U'A'));
    }
  }
}
