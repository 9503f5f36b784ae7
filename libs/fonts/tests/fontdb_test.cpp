#include "fonts/fontdb.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font_fixtures.hpp"
#include "fonts/bundled.hpp"

namespace qv::fonts {
namespace {

using namespace qv::fonts::testing;

FaceRef named(const FontBytes& bytes, std::string family, std::string style) {
  auto f = FontFace::load_named(bytes, 0, std::move(family), std::move(style), {SourceKind::Added, {}});
  EXPECT_TRUE(f.has_value()) << family << " " << style;
  return f ? *f : nullptr;
}

TEST(FontDb, FaceFallsBackToSourceSans3Regular) {
  const ScopedFonts fonts = FontDb::global().scoped(0);
  struct Case {
    const char* family;
    const char* style;
    const char* want_family;
    const char* want_style;
  };
  const Case cases[] = {
      {"Source Serif 4", "Bold", "Source Serif 4", "Bold"},
      {"source serif 4", "BOLD italic", "Source Serif 4", "Bold Italic"},
      {"Inter (OTF)", "Medium", "Inter", "Medium"},
      {"Inter", "SemiBold {wght:700}", "Inter", "SemiBold"},  // no axes: the variation part changes nothing
      {"Source Serif 4", "", "Source Serif 4", "Regular"},    // no style: the family's regular face
      {"Source Serif 4", "  Italic  ", "Source Serif 4", "Italic"},
      {"BIZ UDPGothic", "Bold", "BIZ UDPGothic", "Bold"},
      {"Minion Pro", "Regular", "Source Sans 3", "Regular"},  // unknown family
      {"Source Serif 4", "Black", "Source Sans 3", "Regular"},  // unknown style
      {"Inter (TTX)", "Medium", "Source Sans 3", "Regular"},  // not a format tag
      {"", "", "Source Sans 3", "Regular"},
  };
  for (const Case& c : cases) {
    const FaceRef f = fonts.face(c.family, c.style);
    ASSERT_TRUE(f) << c.family << " / " << c.style;
    EXPECT_EQ(f->family(), c.want_family) << c.family << " / " << c.style;
    EXPECT_EQ(f->style(), c.want_style) << c.family << " / " << c.style;
  }
  EXPECT_EQ(fonts.face("Minion Pro", "Regular"), FontDb::global().fallback_face());
  EXPECT_FALSE(fonts.exact_face("Minion Pro", "Regular"));
  EXPECT_FALSE(fonts.exact_face("Source Serif 4", "Black"));
}

TEST(FontDb, FamiliesAndStyles) {
  const FontDb& db = FontDb::global();
  const ScopedFonts fonts = db.scoped(0);
  // The compiled-in families count as present: a document set in the default font is not missing it.
  EXPECT_TRUE(fonts.has_exact_family("Source Serif 4"));
  EXPECT_TRUE(fonts.has_exact_family("SOURCE SERIF 4"));
  EXPECT_FALSE(fonts.has_exact_family("Source Serif 4 (OTF)"));
  EXPECT_FALSE(fonts.has_exact_family("Source Serif"));
  EXPECT_TRUE(db.has_family("Source Serif 4 (OTF)"));
  EXPECT_FALSE(db.has_family("Minion Pro (OTF)"));

  using Styles = std::vector<std::string>;
  EXPECT_EQ(fonts.styles("Source Sans 3"), (Styles{"Regular", "Italic", "Semibold", "Bold"}));
  EXPECT_EQ(fonts.styles("Source Serif 4"), (Styles{"Regular", "Italic", "Semibold", "Bold", "Bold Italic"}));
  EXPECT_EQ(fonts.styles("inter (otf)"), (Styles{"Regular", "Medium", "SemiBold"}));
  EXPECT_EQ(db.styles("JetBrains Mono (TTF)"), (Styles{"Regular"}));
  EXPECT_EQ(fonts.styles(""), Styles{});
  EXPECT_EQ(fonts.styles("Minion Pro"), Styles{});

  EXPECT_EQ(fonts.style_traits("Source Serif 4"),
            (std::vector<StyleInfo>{{false, 400, "Regular"},
                                    {true, 400, "Italic"},
                                    {false, 600, "Semibold"},
                                    {false, 700, "Bold"},
                                    {true, 700, "Bold Italic"}}));
}

TEST(FontDb, TraitsOfAStyle) {
  const ScopedFonts fonts = FontDb::global().scoped(0);
  struct Case {
    const char* family;
    const char* style;
    Traits want;
  };
  const Case cases[] = {
      {"Source Sans 3", "Semibold", {600, false}},
      {"Source Sans 3", "italic", {400, true}},
      {"Inter", "Medium {wght:900}", {500, false}},   // no axes: the variation part changes nothing
      {"Source Sans 3", "Black", {900, false}},       // known family, unknown style: the words
      {"Minion Pro", "Bold Italic", {700, true}},     // unknown family: the words
      {"Minion Pro", "", {400, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(fonts.traits_of(c.family, c.style), c.want) << c.family << " / " << c.style;
}

TEST(FontDb, LinkedStyles) {
  // Families made from real font files under names of our choosing; the weights come from the files:
  // DejaVu Sans Book 400 and Bold 700, Source Sans 3 Regular 400 and Semibold 600.
  FontDb db(FontDb::Options{.compiled_in = false});
  const FontBytes book = FontBytes::from_vector(read_file(kDejaVu + "DejaVuSans.ttf"));
  const FontBytes bold = FontBytes::from_vector(read_file(kDejaVu + "DejaVuSans-Bold.ttf"));
  const FontBytes regular = FontBytes::from_static(bundled_faces()[0].bytes);
  const FontBytes semibold = FontBytes::from_static(bundled_faces()[1].bytes);
  const std::vector<FaceRef> faces = {
      named(book, "Test Sans", "Regular"),       named(bold, "Test Sans", "Bold"),
      named(book, "Test Sans", "Condensed"),     named(bold, "Test Sans", "Condensed Bold"),
      named(book, "Test Sans", "Italic"),        named(bold, "Test Sans", "Bold Italic"),
      named(semibold, "Test Sans", "Semibold"),
      named(regular, "Two Weights", "Regular"),  named(semibold, "Two Weights", "Semibold"),
  };
  db.add_faces(faces);
  const ScopedFonts fonts = db.scoped(0);
  using R = LinkRequest;
  struct Case {
    const char* family;
    const char* style;
    R bold;
    R italic;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"Test Sans", "Regular", R::On, R::Unchanged, "Bold"},
      {"Test Sans", "Italic", R::On, R::Unchanged, "Bold Italic"},
      {"Test Sans", "Bold Italic", R::Off, R::Unchanged, "Italic"},
      {"Test Sans", "Bold", R::Unchanged, R::On, "Bold Italic"},
      {"Test Sans", "Bold Italic", R::Unchanged, R::Off, "Bold"},
      {"Test Sans", "Condensed", R::On, R::Unchanged, "Condensed Bold"},  // same width words win
      {"Test Sans", "Condensed Bold", R::Off, R::Unchanged, "Condensed"},
      {"Test Sans (OTF)", "Regular", R::On, R::Unchanged, "Bold"},
      {"Test Sans", "Bold", R::On, R::Unchanged, "Bold"},
      // Weight 600 is bold enough to be linked to, but bold on from it moves on to the nearest to 700.
      {"Test Sans", "Semibold", R::On, R::Unchanged, "Bold"},
      {"Test Sans", "Semibold", R::Off, R::Unchanged, "Regular"},  // not Condensed: its width words differ
      {"Test Sans", "Semibold", R::Unchanged, R::On, "Bold Italic"},  // 700 is nearer to 600 than 400 is
      {"Two Weights", "Regular", R::On, R::Unchanged, "Semibold"},  // weight 600 counts as bold
      {"Two Weights", "Semibold", R::Unchanged, R::On, std::nullopt},
      {"Two Weights", "Semibold", R::Off, R::Unchanged, "Regular"},
      {"Minion Pro", "Regular", R::On, R::Unchanged, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fonts.linked_style(c.family, c.style, c.bold, c.italic), c.want) << c.family << " / " << c.style;
  }
  // Weights come from the file; the style name only names them.
  EXPECT_EQ(fonts.traits_of("Two Weights", "Semibold"), (Traits{600, false}));
  EXPECT_EQ(fonts.traits_of("Test Sans", "Condensed Bold"), (Traits{700, false}));
}

TEST(FontDb, VariationStyles) {
  FontDb db(FontDb::Options{.compiled_in = false});
  const auto faces = load_faces(FontBytes::from_vector(read_file(kSourceSansVariable)), {SourceKind::Added, {}});
  ASSERT_TRUE(faces.has_value());
  db.add_faces(*faces);
  const ScopedFonts fonts = db.scoped(0);

  const FaceRef regular = fonts.face("SourceSans3VF", "Regular");
  const FaceRef varied = fonts.face("SourceSans3VF", "Regular {wght:650}");
  EXPECT_EQ(varied->family(), "SourceSans3VF");
  EXPECT_EQ(varied->style(), "Regular {wght:650}");
  EXPECT_EQ(varied->coords(), (std::vector<VariationCoord>{{0x77676874, 650}}));
  EXPECT_NE(varied->id(), regular->id());
  // The same location is the same face, however it is written.
  EXPECT_EQ(fonts.face("sourcesans3vf", "regular { wght : 650.0 }"), varied);
  EXPECT_EQ(fonts.face("SourceSans3VF", "Regular {wght:5000}")->coords(),
            (std::vector<VariationCoord>{{0x77676874, 900}}));
  EXPECT_EQ(fonts.face("SourceSans3VF", "Regular {wdth:80}"), regular);
  EXPECT_EQ(fonts.face("SourceSans3VF", "Regular {wght:400}"), regular);
  // No base style: the regular face at that location.
  EXPECT_EQ(fonts.face("SourceSans3VF", "{wght:650}"), varied);

  // The traits are those of the location: the bold and italic toggles start from what shows.
  const struct {
    const char* style;
    Traits want;
  } traits[] = {
      {"Regular {wght:650}", {650, false}}, {"Bold {wght:300}", {300, false}}, {"Regular {wght:5000}", {900, false}},
      {"Bold", {700, false}},               {"{wght:650}", {650, false}},      {"Regular {wdth:80}", {400, false}},
  };
  for (const auto& t : traits) EXPECT_EQ(fonts.traits_of("SourceSans3VF", t.style), t.want) << t.style;

  const auto axes = fonts.axes("SourceSans3VF", "Bold {wght:300}");
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(axes[0].tag, "wght");
  EXPECT_EQ(axes[0].min, 200);
  EXPECT_EQ(axes[0].max, 900);
  EXPECT_TRUE(fonts.axes("SourceSans3VF", "Nope").empty());
  EXPECT_TRUE(FontDb::global().scoped(0).axes("Source Sans 3", "Regular").empty());
  EXPECT_EQ(fonts.styles("SourceSans3VF"),
            (std::vector<std::string>{"ExtraLight", "Light", "Regular", "Medium", "Semibold", "Bold", "Black"}));
}

TEST(FontDb, OutlinesAreCachedPerFaceAndGlyph) {
  FontDb& db = FontDb::global();
  const FaceRef f = db.scoped(0).face("Source Sans 3", "Regular");
  const std::uint32_t h = f->glyph_for(U'H');
  const auto first = db.outline(*f, h);
  const auto again = db.outline(*f, h);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_FALSE(first->empty());
  EXPECT_LE(first->bounding_box().y1, 0);
  EXPECT_EQ(*first, f->outline(h));
  EXPECT_TRUE(db.outline(*f, f->glyph_for(U' '))->empty());
  // Source Sans draws its own .notdef.
  EXPECT_EQ(*db.outline(*f, 0), f->outline(0));
  EXPECT_FALSE(FontDb::missing_box(*f));
  // Another face's glyph with the same number is another entry.
  const FaceRef bold = db.scoped(0).face("Source Sans 3", "Bold");
  EXPECT_NE(db.outline(*bold, h).get(), first.get());
}

TEST(FontDb, OutlineCacheIsEmptiedAtItsLimit) {
  FontDb db(FontDb::Options{.outline_cache_limit = 3, .compiled_in = false});
  const FaceRef f = load_faces(FontBytes::from_vector(read_file(kDejaVu + "DejaVuSans.ttf")), {})->at(0);
  const auto a = db.outline(*f, 10);
  db.outline(*f, 11);
  db.outline(*f, 12);
  EXPECT_EQ(db.outline_cache_size(), 3u);
  db.outline(*f, 13);
  EXPECT_EQ(db.outline_cache_size(), 1u);
  // What was handed out stays valid; asking again reads the glyph anew.
  EXPECT_EQ(*a, f->outline(10));
  EXPECT_NE(db.outline(*f, 10).get(), a.get());
}

TEST(FontDb, WithoutCompiledInFontsFaceStillGivesAFace) {
  FontDb db(FontDb::Options{.compiled_in = false});
  const FaceRef f = db.scoped(0).face("Source Sans 3", "Regular");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->family(), "Source Sans 3");
  EXPECT_TRUE(f->bytes().empty());
  EXPECT_EQ(f->glyph_for(U'A'), 0u);
  EXPECT_EQ(f->advance(0), 500);
  EXPECT_FALSE(db.scoped(0).has_exact_family("Source Sans 3"));
}

}  // namespace
}  // namespace qv::fonts
