/*
 * Checks how an importer turns the style and swatch references found in IDML into the names the
 * document uses. The tests fill its lookup tables by hand and call the reference methods directly,
 * with no package involved. Swatch references also change the importer: the first use of a colour
 * adds a swatch to its list, and later uses only return the name.
 */
#include <gtest/gtest.h>

#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using testing::importer;

TEST(IdmlRefs, TranslatesStyleReferences) {
  Importer im = importer();
  im.para_style_names = {{"ParagraphStyle/u1", "Body"}};
  im.cell_style_names = {{"CellStyle/c1", "Head Cell"}};
  // A reference in the tables gives the name stored there. Otherwise the type prefix is dropped,
  // even when doubled, an escaped colon becomes the slash between group and style, other escapes
  // are decoded, and built-in names get their bracketed form.
  const struct {
    const char* kind;
    std::string ref, want;
  } cases[] = {
      {"para", "ParagraphStyle/u1", "Body"},
      {"para", "ParagraphStyle/ParagraphStyle/Heads%3aChapter", "Heads/Chapter"},
      {"para", "ParagraphStyle/$ID/NormalParagraphStyle", "[Basic Paragraph]"},
      {"para", " ParagraphStyle/u1", " ParagraphStyle/u1"},  // only cells and tables trim
      {"char", "CharacterStyle/$ID/[No character style]", "[None]"},
      {"char", "CharacterStyle/Em", "Em"},
      {"cell", " CellStyle/c1 ", "Head Cell"},
      {"cell", "CellStyle/$ID/[None]", "[None]"},
      {"table", "\tTableStyle/$ID/[Basic Table]\n", "[Basic Table]"},
      {"table", "TableStyle/Grid%25", "Grid%"},
  };
  for (const auto& c : cases) {
    const std::string_view k = c.kind;
    const std::string got = k == "para"   ? im.para_style_ref(c.ref)
                            : k == "char" ? im.char_style_ref(c.ref)
                            : k == "cell" ? im.cell_style_ref(c.ref)
                                          : im.table_style_ref(c.ref);
    EXPECT_EQ(got, c.want) << c.kind << " " << c.ref;
  }
}

// Starts at `from`, so that the swatches the importer began with are left out.
std::vector<std::string> names_of(const std::vector<Swatch>& swatches, std::size_t from) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < swatches.size(); ++i) out.push_back(swatches[i].name);
  return out;
}

TEST(IdmlRefs, BringsSwatchesInOnFirstUse) {
  Importer im = importer();
  const std::size_t base = im.swatches.size();
  // These give bracketed names and must add nothing to the list.
  for (const char* fixed : {"Swatch/None", "Color/Paper", "Color/Black", "Color/Registration", "n", ""}) {
    const std::string got = im.swatch_ref(fixed);
    EXPECT_TRUE(got.starts_with("[")) << fixed << ": " << got;
  }
  EXPECT_EQ(im.swatch_ref("Color/Black"), "[Black]");
  EXPECT_EQ(im.swatches.size(), base);

  Swatch red;
  red.name = "Red";
  red.value = SwatchValue::Color{Color::rgb(1, 0, 0), ColorType::Process};
  im.swatch_defs.emplace("Color/Red", red);
  // A second reference with the same swatch name, which must end up under a name of its own.
  im.swatch_defs.emplace("Color/Red2", red);
  // Colours without a swatch are named by their values: 0.5 * 255 = 127.5 rounds to 128, and a
  // gray of 0.25 becomes K=25. The two oranges are equal and must share one swatch.
  im.colors = {{"Color/Orange", Color::rgb(1, 0.5f, 0)},
               {"Color/Orange again", Color::rgb(1, 0.5f, 0)},
               {"Color/Gray", Color::gray(0.25f)},
               {"Color/Ink", Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f)}};
  EXPECT_EQ(im.swatch_ref("Color/Red"), "Red");
  EXPECT_EQ(im.swatch_ref("Color/Red"), "Red");
  EXPECT_EQ(im.swatch_ref("Color/Red2"), "Red 2");  // the name is taken
  EXPECT_EQ(im.swatch_ref("Color/Red2"), "Red 2");
  EXPECT_EQ(im.swatch_ref("Color/Orange"), "R=255 G=128 B=0");
  EXPECT_EQ(im.swatch_ref("Color/Orange again"), "R=255 G=128 B=0");
  EXPECT_EQ(im.swatch_ref("Color/Gray"), "K=25");
  EXPECT_EQ(im.swatch_ref("Color/Ink"), "C=10 M=20 Y=30 K=40");
  EXPECT_EQ(im.swatch_ref("Color/Unknown"), "[None]");
  // The list follows the order of first use; the unknown colour added nothing.
  EXPECT_EQ(names_of(im.swatches, base),
            (std::vector<std::string>{"Red", "Red 2", "R=255 G=128 B=0", "K=25", "C=10 M=20 Y=30 K=40"}));
  // Definitions are taken out once used, yet the repeated calls above still found their names.
  EXPECT_TRUE(im.swatch_defs.empty());
  // Red and Red 2 come first, so the orange is the third one added.
  const Swatch& orange = im.swatches[base + 2];
  EXPECT_FALSE(orange.named);
  EXPECT_FALSE(orange.locked);
}

}  // namespace
}  // namespace qv::idml
