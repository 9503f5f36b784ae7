#include "fonts/vertical.hpp"

#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <string>
#include <vector>

#include "font_fixtures.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"

namespace qv::fonts {
namespace {

using namespace qv::fonts::testing;

const std::string kBizGothic = "/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf";

FaceRef load_one_face(const std::string& path, std::uint32_t index = 0) {
  auto faces = load_faces(FontBytes::from_vector(read_file(path)), {SourceKind::Added, {}});
  EXPECT_TRUE(faces.has_value()) << path;
  return faces && index < faces->size() ? (*faces)[index] : FontFace::empty("none", "Regular");
}

// HarfBuzz's own vertical origins for the same face: its OpenType functions read the vertical-origin
// table, else the glyph's box with its top side bearing, else the box centred in the line.
struct HbReference {
  hb_blob_t* blob;
  hb_face_t* face;
  hb_font_t* font;
  HbReference(const FontFace& f) {
    const auto bytes = f.bytes();
    blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face = hb_face_create(blob, f.index());
    font = hb_font_create(face);
  }
  ~HbReference() {
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  hb_position_t origin_y(std::uint32_t glyph) const {
    hb_position_t x = 0, y = 0;
    hb_font_get_glyph_v_origin(font, glyph, &x, &y);
    return y;
  }
};

TEST(VMetrics, OriginsAgreeWithHarfBuzz) {
  struct Case {
    const char* name;
    FaceRef face;
  };
  const Case cases[] = {
      // A CFF collection with a vertical-origin table.
      {"Noto Sans CJK SC", FontDb::global().scoped(0).face("Noto Sans CJK SC", "Regular")},
      // TrueType with vertical metrics and no vertical-origin table.
      {"BIZ UDPGothic", load_one_face(kBizGothic)},
      // Neither table: boxes centred in the line.
      {"DejaVu Sans", load_one_face(kDejaVu + "DejaVuSans.ttf")},
  };
  for (const Case& c : cases) {
    const VMetrics m(c.face);
    const HbReference hb(*c.face);
    for (const char32_t ch : std::u32string(U"あ。ー「A漢g")) {
      const std::uint32_t g = c.face->glyph_for(ch);
      if (g == 0) continue;
      // HarfBuzz halves an odd difference by shifting; allow that unit.
      EXPECT_NEAR(m.origin(g), hb.origin_y(g), 1.0) << c.name << " U+" << std::hex << std::uint32_t(ch);
    }
  }
}

TEST(VMetrics, AdvanceHeightsAndTheEmBox) {
  const FaceRef biz = load_one_face(kBizGothic);
  const VMetrics m(biz);
  // あ's vertical form (glyph 12041, what vertical shaping picks) is 2008 units high: hb-shape
  // --direction=ttb gives it a y advance of -2008; the upright form and A take the whole em.
  EXPECT_EQ(m.advance_height(12041), 2008);
  EXPECT_EQ(m.advance_height(biz->glyph_for(U'あ')), 2048);
  EXPECT_EQ(m.advance_height(biz->glyph_for(U'A')), 2048);
  EXPECT_EQ(m.em_box().top - m.em_box().bottom, biz->em_box().top - biz->em_box().bottom);
  EXPECT_EQ(m.face(), biz);

  // Without vertical metrics: ascent plus descent.
  const FaceRef dejavu = load_one_face(kDejaVu + "DejaVuSans.ttf");
  EXPECT_EQ(VMetrics(dejavu).advance_height(dejavu->glyph_for(U'A')), dejavu->ascent() + dejavu->descent());
  // A face without data answers too.
  const FaceRef empty = FontFace::empty("Nowhere", "Regular");
  EXPECT_EQ(VMetrics(empty).advance_height(0), 1000);
  EXPECT_EQ(VMetrics(empty).origin(0), 800);
}

TEST(VerticalFuncs, VariantGlyphsAndCharacterMap) {
  const FaceRef biz = load_one_face(kBizGothic);
  const VerticalFuncs& v = VerticalFuncs::of(*biz);
  EXPECT_EQ(&v, &VerticalFuncs::of(*biz));  // one set per face
  // From the face's variation-sequence table (as HarfBuzz's hb_font_get_variation_glyph reads it):
  // 侮 with FE00 has a glyph of its own; 㐂 with E0100 is the default sequence, so its nominal glyph;
  // a sequence the table does not list has none.
  struct Case {
    char32_t c;
    char32_t selector;
    std::optional<std::uint32_t> want;
  };
  const Case cases[] = {
      {0x4FAE, 0xFE00, 1924u},
      {0x3402, 0xE0100, 1903u},
      {0x41, 0xFE00, std::nullopt},
      {0x4FAE, 0xE0105, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v.variant_glyph(c.c, c.selector), c.want) << std::hex << std::uint32_t(c.c);
  }
  EXPECT_EQ(v.nominal_glyph(0x4FAE), 4516u);
  EXPECT_EQ(v.nominal_glyph(0xE000), std::nullopt);

  // The batch form stops at the first character without a glyph.
  const char32_t chars[] = {U'A', U'あ', 0xE000, U'B'};
  std::uint32_t glyphs[4] = {};
  EXPECT_EQ(v.nominal_glyphs(chars, glyphs), 2u);
  EXPECT_EQ(glyphs[0], biz->glyph_for(U'A'));
  EXPECT_EQ(glyphs[1], biz->glyph_for(U'あ'));
  EXPECT_EQ(v.nominal_glyphs(std::span(chars, 2), glyphs), 2u);

  const std::uint32_t a = biz->glyph_for(U'A');
  EXPECT_EQ(v.advance(a), 1556);
  EXPECT_EQ(v.origin(a), (std::pair<std::int32_t, std::int32_t>{778, 1802}));
  EXPECT_EQ(v.v_advance(a), 2048);
  ASSERT_TRUE(v.extents(a));
  EXPECT_GT(v.extents(a)->height, 0 - 2048);
  EXPECT_LT(v.extents(a)->height, 0);
}

TEST(VerticalFuncs, VerticalShapingUsesThem) {
  // hb-shape --direction=ttb --language=ja BIZUDPGothic-Regular.ttf "あ。ーA" gives
  // [12041=0@-1024,-1802+0,-2008|12482=3@-1024,-1802+0,-1291|12039=6@-1024,-1802+0,-1967|1291=9@-778,-1802+0,-2048]
  // (the full stop and the long vowel mark take their vertical forms).
  const FaceRef biz = load_one_face(kBizGothic);
  ShapeContext ctx;
  ctx.vertical = true;
  ctx.language = "ja";
  const std::vector<ShapedGlyph> got = shape_with_context(*biz, "あ。ーA", {}, ctx);
  struct W {
    std::uint32_t glyph;
    std::size_t cluster;
    std::int32_t dx, dy, ay;
  };
  const W want[] = {{12041, 0, -1024, -1802, -2008},
                    {12482, 3, -1024, -1802, -1291},
                    {12039, 6, -1024, -1802, -1967},
                    {1291, 9, -778, -1802, -2048}};
  ASSERT_EQ(got.size(), std::size(want));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].glyph_id, want[i].glyph) << i;
    EXPECT_EQ(got[i].cluster, want[i].cluster) << i;
    EXPECT_EQ(got[i].x_offset, want[i].dx) << i;
    EXPECT_EQ(got[i].y_offset, want[i].dy) << i;
    EXPECT_EQ(got[i].x_advance, 0) << i;
    EXPECT_EQ(got[i].y_advance, want[i].ay) << i;
    EXPECT_FALSE(got[i].safe_to_insert_tatweel) << i;
  }
  // Variation sequences reach the vertical answers: 侮 with FE00 is its own glyph, the selector
  // joins its cluster.
  const std::vector<ShapedGlyph> variant = shape_with_context(*biz, "侮\uFE00", {}, ctx);
  ASSERT_FALSE(variant.empty());
  EXPECT_EQ(variant[0].glyph_id, 1924u);
}

}  // namespace
}  // namespace qv::fonts
