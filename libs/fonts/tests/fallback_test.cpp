#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "font_fixtures.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
namespace {

using namespace qv::fonts::testing;

TEST(Fallback, PerScriptChains) {
  const ScopedFonts fonts = FontDb::global().scoped(0);
  struct Case {
    char32_t c;
    std::optional<std::string_view> language;
    const char* want;  // family; null for no face
  };
  const Case cases[] = {
      // Han by language: Japanese faces first for Japanese, Noto Sans CJK SC first otherwise.
      {U'漢', "ja", "Shippori Mincho"},
      {U'漢', "ja_JP", "Shippori Mincho"},
      {U'漢', "zh", "Noto Sans CJK SC"},
      {U'漢', "zh-Hant", "Noto Sans CJK SC"},
      {U'漢', std::nullopt, "Noto Sans CJK SC"},
      // A simplified form no Japanese face has falls through to the Chinese face even for Japanese.
      {U'这', "ja", "Noto Sans CJK SC"},
      {U'あ', std::nullopt, "Shippori Mincho"},
      {U'한', "ko", "Noto Sans CJK SC"},
      {U'ب', std::nullopt, "Noto Sans Arabic"},
      {U'ก', "th", "Noto Sans Thai"},
      {U'é', std::nullopt, "Source Sans 3"},
      {U'Ж', std::nullopt, "Source Sans 3"},
      // Common characters Source Sans 3 lacks: the first face of the view that has them.
      {U'\u3000', std::nullopt, "Shippori Mincho"},
      // Braille and Devanagari: no compiled-in face covers them.
      {U'\u2800', std::nullopt, nullptr},
      {U'\u0950', "hi", nullptr},
      {char32_t(0x110000), std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    const FaceRef f = fonts.fallback_for(c.c, c.language);
    const std::string label = "U+" + std::to_string(std::uint32_t(c.c));
    if (!c.want) {
      EXPECT_FALSE(f) << label << " gave " << f->family();
      continue;
    }
    ASSERT_TRUE(f) << label;
    EXPECT_EQ(f->family(), c.want) << label;
    EXPECT_TRUE(f->covers(c.c)) << label;
  }
}

TEST(Fallback, AnyFaceOfTheViewComesLast) {
  FontDb db;
  const auto faces = load_faces(FontBytes::from_vector(read_file(kDejaVu + "DejaVuSans.ttf")), {SourceKind::Added, {}});
  ASSERT_TRUE(faces.has_value());
  db.add_faces(*faces);
  const FaceRef f = db.scoped(0).fallback_for(U'\u2800');
  ASSERT_TRUE(f);
  EXPECT_EQ(f->family(), "DejaVu Sans");
  // The chains still come first: DejaVu has é as well, Source Sans 3 is asked before it.
  EXPECT_EQ(db.scoped(0).fallback_for(U'é')->family(), "Source Sans 3");

  // A document's own faces are asked before the shared ones.
  const DocumentFonts doc = db.load_document_fonts(kDejaVu.substr(0, kDejaVu.size() - 1));
  ASSERT_NE(doc.scope, 0u);
  EXPECT_EQ(db.scoped(doc.scope).fallback_for(U'\u2800')->source().kind, SourceKind::Document);
}

}  // namespace
}  // namespace qv::fonts
