/*
 * Checks what a new Importer holds before it reads anything, then how a package import ends when
 * spreads are missing, the mimetype is wrong or the page limit is reached. The import tests zip a
 * handful of parts in memory and pass them to import_idml_report with a resolver that finds no
 * link, comparing full error messages, so a change of wording there must be made here too.
 */
#include "idml/importer.hpp"

#include <gtest/gtest.h>

#include "idml/import.hpp"

namespace qv::idml {
namespace {

TEST(IdmlImporter, StartsFromANewDocumentsSetup) {
  // Counts link reads. The final check of 1 shows that constructing the importer resolves nothing
  // and that the one call comes from this test.
  int calls = 0;
  Importer im([&](std::string_view) -> std::optional<std::vector<std::uint8_t>> {
    ++calls;
    return std::nullopt;
  });
  EXPECT_EQ(im.settings.page_width, 612);
  EXPECT_EQ(im.settings.page_height, 792);
  EXPECT_TRUE(im.settings.facing_pages);
  EXPECT_EQ(im.settings.horizontal_units, Unit::picas);
  EXPECT_EQ(im.settings.bleed, Margins{});
  EXPECT_EQ(im.settings.grid, DocumentGrid{});
  EXPECT_EQ(im.settings.baseline_grid.color, (Rgb8{140, 205, 230}));
  EXPECT_EQ(im.settings.advanced_type.subscript_size, 58.3);
  EXPECT_EQ(im.settings.blend_space, BlendSpace::cmyk);
  EXPECT_FALSE(im.settings.primary_story);
  EXPECT_FALSE(im.swatches.empty());
  for (const auto& s : im.swatches) EXPECT_TRUE(s.locked) << s.name;
  for (const auto& p : im.styles.paragraph) EXPECT_FALSE(p.based_on) << p.name;
  EXPECT_EQ(im.swatch_names.at("Color/Registration"), "[Registration]");
  EXPECT_EQ(im.swatch_names.size(), 4u);
  EXPECT_FALSE(im.xref_formats.empty());
  // Ids of all kinds come from one counter that starts at 1: the plain id takes 1, the story id
  // takes 2, and next_id then holds 2, the last id given out and not the next free one.
  EXPECT_EQ(im.new_id(), 1u);
  EXPECT_EQ(im.new_id_of<StoryId>(), StoryId{2});
  EXPECT_EQ(im.next_id, 2u);
  ASSERT_TRUE(im.resolve_link);
  EXPECT_FALSE(im.resolve_link("x.png"));
  EXPECT_EQ(calls, 1);
}

// Writes the parts in the order given and without compression. No mimetype is added, so a test can
// leave it out or supply a wrong one.
std::vector<std::uint8_t> importer_test_zip(std::vector<std::pair<std::string, std::string>> parts) {
  zip::Writer w;
  for (const auto& [name, text] : parts) EXPECT_TRUE(w.add(name, text, zip::Method::stored));
  return *std::move(w).finish();
}

// A package without spreads is no document; the parts it lacks are named as the likely reason.
TEST(IdmlImporter, ReportsTheDocumentWithoutSpreads) {
  LinkResolver none = [](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); };
  // A package without a mimetype part gets as far as its content; one with an unexpected mimetype,
  // as below, is refused for that reason.
  auto plain = import::import_idml_report(importer_test_zip({{"designmap.xml", "<Document/>"}}), none);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().display(), "invalid IDML document: document has no spreads");
  auto missing = import::import_idml_report(
      importer_test_zip({{"designmap.xml", "<Document><idPkg:Spread src='A.xml'/><idPkg:Story src='B.xml'/></Document>"}}),
      none);
  ASSERT_FALSE(missing);
  // Missing parts are named in the order the designmap lists them, joined by semicolons inside one
  // pair of brackets.
  EXPECT_EQ(missing.error().display(),
            "invalid IDML document: document has no spreads (A.xml: listed in designmap.xml but missing from the "
            "package; its contents were not imported; B.xml: listed in designmap.xml but missing from the package; its "
            "contents were not imported)");
  auto broken = import::import_idml_report(importer_test_zip({{"mimetype", "x"}}), none);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().display(), "not an IDML package: unexpected mimetype `x`");
}

// A package of more pages than a document holds is refused whole, naming the limit; one at the limit
// opens.
TEST(IdmlImporter, RefusesMoreThanTheDocumentsPageLimit) {
  LinkResolver none = [](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); };
  // The two sides of the limit: the last count that opens and the first that is refused.
  for (const std::size_t pages : {std::size_t{9'999}, std::size_t{10'000}}) {
    std::string body;
    // One page per spread, so the limit is shown to hold for the document's total and not for a
    // single spread.
    for (std::size_t i = 0; i < pages; ++i) body += "<Spread><Page GeometricBounds='0 0 100 100'/></Spread>";
    auto imported = import::import_idml_report(importer_test_zip({{"designmap.xml", "<Document>" + body + "</Document>"}}), none);
    if (pages == 9'999) {
      ASSERT_TRUE(imported) << imported.error().display();
      continue;
    }
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().display(), "invalid IDML document: a document holds at most 9,999 pages");
  }
}

}  // namespace
}  // namespace qv::idml
