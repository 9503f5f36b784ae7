/*
 * Checks the tool catalogue and the tool factory against fixed expectations, then the small
 * converters between tool types and JSON. The catalogue is read in three ways that must agree: as
 * a flat list, as numbered groups and as JSON. Lookups by shortcut or id may find nothing, while
 * the factory answers every id tried here with a tool. The tests share no changing state, so their
 * order does not matter.
 */
#include "tools/tool.hpp"

#include <gtest/gtest.h>

#include <typeinfo>

#include "base/json_write.hpp"
#include "tools/catalog.hpp"
#include "tools/params.hpp"

namespace qv::tools {
namespace {

std::string text(const json::Value& v) { return *json::to_compact(v); }

TEST(Catalog, GroupsAndRows) {
  EXPECT_EQ(catalog::tools().size(), 37u);
  std::size_t rows = 0;
  std::vector<std::size_t> empty;
  std::vector<std::string_view> order;
  for (std::size_t g = 0; g < catalog::kGroupCount; ++g) {
    if (catalog::group(g).empty()) empty.push_back(g);
    for (const ToolInfo& t : catalog::group(g)) order.push_back(t.id);
    rows += catalog::group(g).size();
  }
  EXPECT_EQ(rows, 37u);
  // Empty groups keep their number and appear in the JSON as [], so an index means the same group
  // in both forms. Index 21, one past the last, reads as empty too.
  EXPECT_EQ(empty, (std::vector<std::size_t>{5, 12, 16}));
  EXPECT_TRUE(catalog::group(21).empty());
  // Stops here on a wrong count, since the loop below uses the same index into both lists.
  ASSERT_EQ(order.size(), 37u);
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], catalog::tools()[i].id) << i;

  const json::Value groups = catalog::groups_json();
  ASSERT_EQ(groups.if_array()->size(), 21u);
  EXPECT_EQ(text((*groups.if_array())[4]),
            R"([{"icon":"tool-collector","id":"contentCollector","label":"Content Collector Tool","shortcut":"B"},)"
            R"({"icon":"tool-placer","id":"contentPlacer","label":"Content Placer Tool","shortcut":"B"}])");
  EXPECT_EQ(text((*groups.if_array())[17]),
            R"([{"icon":"tool-note","id":"note","label":"Note Tool","shortcut":null}])");
  EXPECT_EQ(text((*groups.if_array())[5]), "[]");
}

TEST(Catalog, Lookups) {
  // Matching is exact and case-sensitive. Two tools share "B" and the first in catalogue order
  // wins. Empty text finds nothing, even though some tools have no shortcut.
  const struct {
    std::string_view text;
    std::optional<std::string_view> tool;
  } shortcuts[] = {{"B", "contentCollector"}, {"b", std::nullopt},     {"Shift+P", "page"},
                   {"Shift+p", std::nullopt}, {"\\", "line"},          {"V", "selection"},
                   {"=", "addAnchor"},        {"Shift+", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : shortcuts) EXPECT_EQ(catalog::tool_for_shortcut(c.text), c.tool) << c.text;
  ASSERT_NE(catalog::tool_info("verticalTypeOnPath"), nullptr);
  EXPECT_EQ(catalog::tool_info("verticalTypeOnPath")->icon, "tool-type-path");
  EXPECT_FALSE(catalog::tool_info("verticalTypeOnPath")->shortcut);
  for (std::string_view id : {"placeGun", "Selection", "bogus", ""}) EXPECT_EQ(catalog::tool_info(id), nullptr) << id;
}

TEST(Catalog, CreateKeepsTheIdAndMakesTheSelectionToolForAStrayOne) {
  // placeGun can be created although tool_info does not list it, so a missing catalogue row alone
  // does not lead to the Selection tool.
  const struct {
    std::string_view asked, id;
  } cases[] = {{"verticalTypeOnPath", "verticalTypeOnPath"}, {"rectangleFrame", "rectangleFrame"},
               {"placeGun", "placeGun"},                     {"zoom", "zoom"},
               {"bogus", "selection"},                       {"", "selection"},
               {"Selection", "selection"}};
  for (const auto& c : cases) {
    const std::unique_ptr<Tool> tool = create(c.asked);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->id(), c.id) << c.asked;
    EXPECT_FALSE(tool->busy()) << c.asked;
  }
  // A stray id gets whatever the Selection tool is, not a look-alike that answers "selection".
  const std::unique_ptr<Tool> stray = create("bogus");
  const std::unique_ptr<Tool> selection = create("selection");
  EXPECT_EQ(typeid(*stray), typeid(*selection));
  // The id is the catalogue's own text, not the caller's.
  std::string asked = "rotate";
  const std::unique_ptr<Tool> rotate = create(asked);
  // The new text has the same length as the old, so an id that merely pointed into the caller's
  // string would now read "xxxxxx".
  asked = "xxxxxx";
  EXPECT_EQ(rotate->id(), "rotate");
}

TEST(ToolJson, CursorsRectsSpreadsAndMods) {
  EXPECT_EQ(cursor_name(Cursor::Arrow), "Arrow");
  EXPECT_EQ(cursor_name(Cursor::ZoomOut), "ZoomOut");
  EXPECT_EQ(cursor_name(Cursor::NotAllowed), "NotAllowed");
  // JSON has no infinity or NaN, so those edges become null while the array keeps its four places.
  EXPECT_EQ(text(rect_json({0, -1.5, INFINITY, NAN})), "[0.0,-1.5,null,null]");
  EXPECT_EQ(text(spread_json(SpreadRef::parent(2))), R"({"index":2,"kind":"parent"})");
  EXPECT_EQ(text(spread_json(SpreadRef::doc(0))), R"({"index":0,"kind":"doc"})");

  // Expected Mods are in field order, which is also the order of the array form. Missing entries
  // count as false and unknown keys are ignored whatever they hold, but a known key or array
  // element that is not a boolean rejects the whole value, as does a sixth element.
  const struct {
    std::string_view json;
    std::optional<Mods> mods;
  } cases[] = {
      {R"({"shift": true, "space": true})", Mods{true, false, false, false, true}},
      {R"({})", Mods{}},
      {R"({"alt": true, "other": 5})", Mods{false, true, false, false, false}},
      {R"({"cmd": 1})", std::nullopt},
      {R"([true, false, true])", Mods{true, false, true, false, false}},
      {R"([false, false, false, false, true])", Mods{false, false, false, false, true}},
      {R"([true, true, true, true, true, true])", std::nullopt},
      {R"([true, null])", std::nullopt},
      {R"("shift")", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto v = json::parse(c.json);
    // The text must parse first, so a nullopt below comes from mods_from_json and not from the
    // parser; even "null" parses to a value.
    ASSERT_TRUE(v) << c.json;
    EXPECT_EQ(mods_from_json(*v), c.mods) << c.json;
  }
}

}  // namespace
}  // namespace qv::tools
