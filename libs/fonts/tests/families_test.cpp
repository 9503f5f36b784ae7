#include "fonts/families.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "font_fixtures.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
namespace {

using namespace qv::fonts::testing;

const FamilyInfo* find(const std::vector<FamilyInfo>& infos, std::string_view family) {
  const auto it = std::find_if(infos.begin(), infos.end(), [&](const FamilyInfo& f) { return f.family == family; });
  return it == infos.end() ? nullptr : &*it;
}

TEST(FamilyInfos, OnePerFamilyWithGroupAndSecondName) {
  FontDb db;
  const auto dejavu = load_faces(FontBytes::from_vector(read_file(kDejaVu + "DejaVuSerif.ttf")), {SourceKind::Installed, {}});
  ASSERT_TRUE(dejavu.has_value());
  db.add_faces(*dejavu);
  const std::vector<FamilyInfo> infos = db.scoped(0).family_infos();
  // Thirteen compiled-in document faces in four families, six script families, and DejaVu Serif.
  EXPECT_EQ(infos.size(), 11u);
  EXPECT_EQ(infos.front(), (FamilyInfo{"Source Sans 3", std::nullopt, FontGroup::Bundled}));
  ASSERT_TRUE(find(infos, "BIZ UDPGothic"));
  EXPECT_EQ(find(infos, "BIZ UDPGothic")->second_name, "BIZ UDPゴシック");
  EXPECT_EQ(find(infos, "BIZ UDMincho")->second_name, "BIZ UD明朝");
  EXPECT_EQ(find(infos, "Inter")->second_name, std::nullopt);
  EXPECT_EQ(find(infos, "DejaVu Serif")->group, FontGroup::Installed);

  // A document's own families come first, in their own group; a family the document shares with the
  // database is listed once, as the document's.
  const TempFolder folder;
  folder.copy(kDejaVu + "DejaVuSerif.ttf", "DejaVuSerif.ttf");
  const DocumentFonts doc = db.load_document_fonts(folder.str());
  ASSERT_NE(doc.scope, 0u);
  const std::vector<FamilyInfo> scoped = db.scoped(doc.scope).family_infos();
  EXPECT_EQ(scoped.size(), 11u);
  EXPECT_EQ(scoped.front(), (FamilyInfo{"DejaVu Serif", std::nullopt, FontGroup::Document}));
}

TEST(FamilyInfos, Matches) {
  const FamilyInfo biz{"BIZ UDPGothic", "BIZ UDPゴシック", FontGroup::Bundled};
  const FamilyInfo plain{"Ärger Sans", std::nullopt, FontGroup::Installed};
  struct Case {
    const FamilyInfo* info;
    const char* search;
    bool want;
  };
  const Case cases[] = {
      {&biz, "", true},       {&biz, "udp", true},      {&biz, "ゴシック", true}, {&biz, "mincho", false},
      {&biz, "UDP", false},  // the search text comes lower-cased
      {&plain, "ärger", true}, {&plain, "sans", true},  {&plain, "gothic", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.info->matches(c.search), c.want) << c.info->family << " / " << c.search;
  EXPECT_EQ(lower_case("ÄRGER İx"), "ärger i̇x");  // full lower-casing: İ becomes i and a dot above
}

TEST(FamilyInfos, SortForMenuIsStableWithTheSecondNameSwitch) {
  const std::vector<FamilyInfo> start = {
      {"Zeta", std::nullopt, FontGroup::Installed},
      {"mincho one", "あ明朝", FontGroup::Installed},
      {"Beta", std::nullopt, FontGroup::Bundled},
      {"Alpha", "Zulu", FontGroup::Installed},
      {"beta", std::nullopt, FontGroup::Bundled},  // equal key to "Beta": keeps its place after it
      {"Doc", std::nullopt, FontGroup::Document},
      {"Ärger", std::nullopt, FontGroup::Installed},
  };
  const auto names = [](const std::vector<FamilyInfo>& v) {
    std::vector<std::string> out;
    for (const FamilyInfo& f : v) out.push_back(f.family);
    return out;
  };
  std::vector<FamilyInfo> english = start;
  group::sort_for_menu(english, true);
  EXPECT_EQ(names(english),
            (std::vector<std::string>{"Doc", "Beta", "beta", "Alpha", "mincho one", "Zeta", "Ärger"}));
  std::vector<FamilyInfo> local = start;
  group::sort_for_menu(local, false);
  // Second names shown: "Alpha" sorts as "zulu", "mincho one" as "あ明朝" (after every Latin name).
  EXPECT_EQ(names(local), (std::vector<std::string>{"Doc", "Beta", "beta", "Zeta", "Alpha", "Ärger", "mincho one"}));
}

}  // namespace
}  // namespace qv::fonts
