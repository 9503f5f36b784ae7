/*
 * Pins the tables of compiled-in fonts, their licence texts and the way the process-wide font
 * database presents them. The table tests hold literal lists and compare them by position, so
 * adding, dropping or reordering an entry means changing the list here too. Names are checked
 * twice, against the list and against what the font bytes themselves say, through faces_of and
 * own_names. The last two tests go the other way round: they walk the tables and ask the database
 * for each entry by family and style.
 */
#include "fonts/bundled.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
namespace {

// Style names as a font file spells them may differ from the table's in spaces ("Semi Bold").
std::string squeeze(std::string_view s) {
  // Case is dropped along with the spaces, so "Semi Bold", "SemiBold" and "Semibold" all become
  // "semibold" and compare equal.
  std::string out;
  for (const char c : s) {
    if (c != ' ') out.push_back(ascii::to_lower(c));
  }
  return out;
}

// All faces of a compiled-in file, read where the bytes lie (copying tens of megabytes is slow under
// the sanitizers).
std::vector<FaceRef> faces_of(std::span<const std::uint8_t> bytes) {
  auto faces = load_faces(FontBytes::from_static(bytes), {});
  // The check is non-fatal because GoogleTest's ASSERT macros work only in functions returning
  // void. A failed load is recorded here and the caller gets an empty vector instead of a
  // dereferenced error.
  EXPECT_TRUE(faces.has_value());
  return faces ? *faces : std::vector<FaceRef>{};
}

// The family and style the font file itself gives for that face.
std::pair<std::string, std::string> own_names(std::span<const std::uint8_t> bytes, std::uint32_t index) {
  const std::vector<FaceRef> faces = faces_of(bytes);
  // An index past the end, which includes any index after a failed load, gives two empty strings.
  // The caller's name comparison then fails rather than the vector being read out of range.
  if (index >= faces.size()) return {};
  return {faces[index]->family(), faces[index]->style()};
}

TEST(BundledFonts, TheThirteenFaceTable) {
  ASSERT_TRUE(has_embedded_fonts());
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Source Sans 3", "Regular"},   {"Source Sans 3", "Semibold"}, {"Source Sans 3", "Bold"},
      {"Source Sans 3", "Italic"},    {"Source Serif 4", "Regular"}, {"Source Serif 4", "Italic"},
      {"Source Serif 4", "Semibold"}, {"Source Serif 4", "Bold"},    {"Source Serif 4", "Bold Italic"},
      {"Inter", "Regular"},           {"Inter", "Medium"},           {"Inter", "SemiBold"},
      {"JetBrains Mono", "Regular"},
  };
  const auto table = bundled_faces();
  // Fatal, since the loop below indexes the table by the list's size.
  ASSERT_EQ(table.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const BundledFace& f = table[i];
    EXPECT_EQ(f.family, want[i].first) << i;
    EXPECT_EQ(f.style, want[i].second) << i;
    // Ends the whole test on an empty entry, before own_names tries to parse it.
    ASSERT_FALSE(f.bytes.empty()) << f.family << " " << f.style;
    const auto [family, style] = own_names(f.bytes, f.index);
    EXPECT_EQ(family, f.family);
    // Only the style is compared loosely; the family must match the font file's own spelling
    // exactly.
    EXPECT_EQ(squeeze(style), squeeze(f.style)) << f.family << " " << f.style;
  }
}

TEST(BundledFonts, TheInterfaceFacesAreNotDocumentFonts) {
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Noto Sans Arabic", "Bold"},      {"Noto Sans CJK SC", "Bold"},   {"Noto Sans Hebrew", "Regular"},
      {"DejaVu Sans", "Book"},           {"Noto Sans Symbols2", "Regular"}, {"Noto Sans Math", "Regular"},
  };
  const auto table = interface_faces();
  ASSERT_EQ(table.size(), want.size());
  const ScopedFonts fonts = FontDb::global().scoped(0);
  for (std::size_t i = 0; i < want.size(); ++i) {
    const BundledFace& f = table[i];
    EXPECT_EQ(std::pair(std::string(f.family), std::string(f.style)), want[i]) << i;
    ASSERT_FALSE(f.bytes.empty()) << f.family << " " << f.style;
    // Family and style are compared as one pair and without squeeze, so here the table has to
    // spell the style just as the font file does.
    EXPECT_EQ(own_names(f.bytes, f.index), want[i]) << i;
    // Documents never set text in them: the font database does not hold their bytes.
    const FaceRef in_db = fonts.exact_face(f.family, f.style);
    // Finding no face passes, and so does a face of the same name from another source. The test
    // fails only when the database's face starts at the very address of the compiled-in bytes.
    EXPECT_TRUE(!in_db || in_db->bytes().data() != f.bytes.data()) << f.family << " " << f.style;
  }
}

TEST(BundledFonts, ScriptFaces) {
  struct Want {
    const char* family;
    const char* style;
    std::vector<std::string_view> scripts;
  };
  const Want want[] = {
      {"Shippori Mincho", "Regular", {"Jpan", "Latn"}},  {"BIZ UDPGothic", "Regular", {"Jpan", "Latn"}},
      {"BIZ UDPGothic", "Bold", {"Jpan", "Latn"}},       {"BIZ UDMincho", "Regular", {"Jpan", "Latn"}},
      {"Noto Sans CJK SC", "Regular", {"Hans", "Latn"}}, {"Noto Sans Arabic", "Regular", {"Arab"}},
      {"Noto Sans Thai", "Regular", {"Thai"}},
  };
  const auto table = qelt_fonts();
  ASSERT_EQ(table.size(), std::size(want));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const QeltFont& f = table[i];
    EXPECT_EQ(f.family, want[i].family) << i;
    EXPECT_EQ(f.style, want[i].style) << i;
    // The tags are copied into a vector so that they compare by content and in order: {"Latn",
    // "Jpan"} would not match {"Jpan", "Latn"}.
    EXPECT_EQ(std::vector<std::string_view>(f.scripts.begin(), f.scripts.end()), want[i].scripts) << i;
    ASSERT_FALSE(f.bytes.empty()) << f.family;
    const auto [family, style] = own_names(f.bytes, f.index);
    EXPECT_EQ(family, f.family);
    EXPECT_EQ(style, f.style);
  }
  // The CJK face is the simplified Chinese face of the whole collection.
  EXPECT_EQ(table[4].index, 2u);
  // Ten faces load from these bytes, so the entry holds a whole collection and its index of 2
  // picks the third face. Replacing the collection can shift both numbers.
  EXPECT_EQ(faces_of(table[4].bytes).size(), 10u);
}

TEST(BundledFonts, JapaneseOrders) {
  // Flattens each font to "family style", which lets a failure print the two orders as readable
  // lists.
  const auto names = [](const std::vector<QeltFont>& fonts) {
    std::vector<std::string> out;
    for (const QeltFont& f : fonts) out.push_back(std::string(f.family) + " " + std::string(f.style));
    return out;
  };
  EXPECT_EQ(names(japanese_fonts()), (std::vector<std::string>{"Shippori Mincho Regular", "BIZ UDPGothic Regular",
                                                               "BIZ UDPGothic Bold", "BIZ UDMincho Regular"}));
  // The same four faces as above in another order: BIZ UDMincho Regular moves from last place to
  // second, ahead of both BIZ UDPGothic faces.
  EXPECT_EQ(names(japanese_document_fonts()), (std::vector<std::string>{"Shippori Mincho Regular", "BIZ UDMincho Regular",
                                                                        "BIZ UDPGothic Regular", "BIZ UDPGothic Bold"}));
}

TEST(BundledFonts, LicencesShipWithTheFonts) {
  const auto licences = bundled_licences();
  ASSERT_EQ(licences.size(), 10u);
  for (const FontLicence& l : licences) {
    EXPECT_NE(l.text.find("License"), std::string_view::npos) << l.fonts;
    EXPECT_NE(l.text.find("Copyright"), std::string_view::npos) << l.fonts;
  }
  // The first entry must be under this particular licence; the others need only contain the words
  // checked in the loop.
  EXPECT_NE(licences[0].text.find("SIL Open Font License"), std::string_view::npos);
}

TEST(BundledFonts, TheGlobalDatabaseHoldsEveryCompiledInFace) {
  const ScopedFonts fonts = FontDb::global().scoped(0);
  std::size_t count = 0;
  const auto check = [&](std::string_view family, std::string_view style, std::span<const std::uint8_t> bytes) {
    const FaceRef f = fonts.exact_face(family, style);
    // A fatal failure inside a lambda leaves only the lambda. The remaining faces are still
    // checked, but this one is not counted, so the total below fails as well.
    ASSERT_TRUE(f) << family << " " << style;
    EXPECT_EQ(f->family(), family);
    EXPECT_EQ(f->style(), style);
    EXPECT_EQ(f->source().kind, SourceKind::Bundled);
    EXPECT_EQ(source_label(f->source().kind), "bundled");
    EXPECT_TRUE(f->source().path.empty());
    // The compiled-in bytes themselves, not a copy.
    EXPECT_EQ(f->bytes().data(), bytes.data());
    ++count;
  };
  for (const BundledFace& f : bundled_faces()) check(f.family, f.style, f.bytes);
  for (const QeltFont& f : qelt_fonts()) check(f.family, f.style, f.bytes);
  // 13 document faces and 7 script faces. A new entry in either table changes this number.
  EXPECT_EQ(count, 20u);
  // The lambda takes no index, so the one belonging to the collection's face is compared
  // separately.
  EXPECT_EQ(fonts.exact_face("Noto Sans CJK SC", "Regular")->index(), 2u);
}

// The database catalogues the compiled-in faces without opening them: each answers as the same face
// loaded at once does, for what the catalogue records (names, second name, traits) and for what it
// reads when first asked (metrics, coverage, glyphs).
TEST(BundledFonts, CataloguedFacesAnswerAsLoadedOnes) {
  const ScopedFonts fonts = FontDb::global().scoped(0);
  // Characters from many scripts, with a symbol, an emoji and an ideograph beyond U+FFFF. No face
  // needs to cover them all: a character that a face lacks checks that both sides agree on its
  // absence.
  const char32_t probes[] = {U'A',      U'x',          U'\u00e9',    U'\u0416', U'\u05d0',
                             U'\u0627', U'\u0e01',     U'\u2211',    U'\u3042', U'\u4e2d',
                             U'\uac00', U'\U0001f600', U'\U00020000'};
  const auto check = [&](std::string_view family, std::string_view style, std::span<const std::uint8_t> bytes,
                         std::uint32_t index) {
    const std::string name = std::string(family) + " " + std::string(style);
    // The reference face is built directly from the same bytes, index and names, without going
    // through the database.
    const auto loaded = FontFace::load_named(FontBytes::from_static(bytes), index, std::string(family),
                                             std::string(style), FontSource{SourceKind::Bundled, {}});
    ASSERT_TRUE(loaded.has_value()) << name;
    const FontFace& want = **loaded;
    const FaceRef got = fonts.exact_face(family, style);
    ASSERT_TRUE(got) << name;
    // The recorded values come first, ahead of the coverage and metric questions below that read
    // the font, so that the second comparison of the traits at the end can show a change made by
    // opening it.
    EXPECT_EQ(got->second_name(), want.second_name()) << name;
    EXPECT_EQ(got->traits(), want.traits()) << name;
    EXPECT_EQ(got->index(), want.index()) << name;
    EXPECT_EQ(got->coords(), want.coords()) << name;
    for (const char32_t c : probes) {
      // The cast makes the message print a number: C++20 deletes stream output of char32_t to a
      // narrow stream.
      EXPECT_EQ(got->covers(c), want.covers(c)) << name << " U+" << std::hex << std::uint32_t(c);
      EXPECT_EQ(got->glyph_for(c), want.glyph_for(c)) << name << " U+" << std::hex << std::uint32_t(c);
    }
    EXPECT_EQ(got->units_per_em(), want.units_per_em()) << name;
    EXPECT_EQ(got->ascent(), want.ascent()) << name;
    EXPECT_EQ(got->descent(), want.descent()) << name;
    EXPECT_EQ(got->cap_height(), want.cap_height()) << name;
    EXPECT_EQ(got->x_height(), want.x_height()) << name;
    EXPECT_EQ(got->glyph_count(), want.glyph_count()) << name;
    EXPECT_EQ(got->restricted_licence(), want.restricted_licence()) << name;
    EXPECT_EQ(got->no_subsetting(), want.no_subsetting()) << name;
    // Opening it kept the recorded traits, which are the loaded face's.
    EXPECT_EQ(got->traits(), want.traits()) << name;
  };
  for (const BundledFace& f : bundled_faces()) check(f.family, f.style, f.bytes, f.index);
  for (const QeltFont& f : qelt_fonts()) check(f.family, f.style, f.bytes, f.index);
}

}  // namespace
}  // namespace qv::fonts
