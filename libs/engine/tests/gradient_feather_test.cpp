// The gradient feather command: switched on with the settings an item has, off, its opacities and
// direction set, and the Gradient Feather tool's drag stored in the item's own coordinates. Every
// change leaves a sound document that saves, and undo gives the old one back.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "creation_fixture.hpp"

namespace qv {
namespace {

using test::creation::item_of;
using test::creation::near_point;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_undoes;

// The text commands' document (empty rectangle 41 at (420, 250)–(500, 350), text frame 30 turned a
// quarter and moved to (300, 500), frame 22 in groups moved by (60, 410) together) with item 41's
// gradient feather as `stored`.
Document feather_document(const GradientFeather& stored) {
  Document doc = test::text_document();
  doc.item_mut(ItemId{41})->effects.gradient_feather = stored;
  return doc;
}

GradientFeather feather(bool on, double angle, float start, float end, std::optional<GradientLine> vector = {},
                        bool radial = false) {
  return GradientFeather{on, radial, angle, start, end, vector};
}

TEST(GradientFeather, SettingsFromParameters) {
  const GradientLine dragged{0, 0, 50, 50};
  const struct {
    std::string_view what;
    GradientFeather stored;
    std::string_view params;
    GradientFeather want;
  } cases[] = {
      {"no parameters switch it on as it is", {}, "{}", feather(true, 0, 1, 0)},
      {"or with its own settings", feather(false, 30, 0.5f, 0.25f, dragged, true), "{}",
       feather(true, 30, 0.5f, 0.25f, dragged, true)},
      {"off keeps the settings", feather(true, 30, 0.5f, 0.25f, dragged), R"({"on": false})",
       feather(false, 30, 0.5f, 0.25f, dragged)},
      {"an on that is no boolean is on", {}, R"({"on": "yes"})", feather(true, 0, 1, 0)},
      {"opacities held to 0..100 %", {}, R"({"start": 150, "end": -20})", feather(true, 0, 1, 0)},
      {"an opacity in percent", {}, R"({"start": 50, "end": 12.5})", feather(true, 0, 0.5f, 0.125f)},
      {"an angle takes the vector away", feather(true, 0, 1, 0, dragged), R"({"angle": 90})", feather(true, 90, 1, 0)},
      {"radial", {}, R"({"radial": true})", feather(true, 0, 1, 0, {}, true)},
      {"values of other types are passed over", feather(false, 10, 0.5f, 0.5f, dragged, true),
       R"({"radial": 0, "angle": "90", "start": "5", "end": null, "from": [1, 2], "to": "x"})",
       feather(true, 10, 0.5f, 0.5f, dragged, true)},
      {"a drag sets the vector, the angle too", {}, R"({"angle": 45, "from": [420, 300], "to": [500, 300]})",
       feather(true, 45, 1, 0, GradientLine{420, 300, 500, 300})},
      {"a click without a drag keeps the vector", feather(true, 0, 1, 0, dragged),
       R"({"from": [450, 300], "to": [450, 300.0000001]})", feather(true, 0, 1, 0, dragged)},
      {"from without to keeps the vector", feather(true, 0, 1, 0, dragged), R"({"from": [450, 300]})",
       feather(true, 0, 1, 0, dragged)},
  };
  for (const auto& c : cases) {
    auto s = session_on(feather_document(c.stored));
    s->active_doc()->selection.items = {ItemId{41}};
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(run(*s, "object.gradientFeather", c.params), R"({"changed":1})") << c.what;
    const Item& item = item_of(*s, 41);
    EXPECT_EQ(item.effects.gradient_feather, c.want) << c.what;
    // Nothing else of the item changes.
    Item expected = *before->item(ItemId{41});
    expected.effects.gradient_feather = c.want;
    EXPECT_EQ(item, expected) << c.what;
    EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{ItemId{41}}) << c.what;
    if (s->active_doc()->document != before) sound_and_undoes(*s, before, c.what);
  }
}

TEST(GradientFeather, DragsAreStoredInTheItemsOwnCoordinates) {
  const struct {
    std::uint64_t id;
    Point from, to, inner_from, inner_to;
  } cases[] = {
      // Turned a quarter about the origin and moved to (300, 500): the spread's y is the item's x.
      {30, {300, 500}, {300, 600}, {0, 0}, {100, 0}},
      // Inside groups moved by (60, 410) together.
      {22, {65, 415}, {265, 415}, {5, 5}, {205, 5}},
  };
  for (const auto& c : cases) {
    auto s = session_on(feather_document({}));
    const DocPtr before = s->active_doc()->document;
    const std::string params = "{\"ids\": [" + std::to_string(c.id) + ", 41], \"from\": [" + std::to_string(c.from.x) +
                               ", " + std::to_string(c.from.y) + "], \"to\": [" + std::to_string(c.to.x) + ", " +
                               std::to_string(c.to.y) + "]}";
    EXPECT_EQ(run(*s, "object.gradientFeather", params), R"({"changed":2})") << c.id;
    const GradientFeather& got = item_of(*s, c.id).effects.gradient_feather;
    EXPECT_TRUE(got.on) << c.id;
    ASSERT_TRUE(got.vector) << c.id;
    EXPECT_TRUE(near_point({got.vector->x0, got.vector->y0}, c.inner_from)) << c.id << " " << got.vector->x0 << " " << got.vector->y0;
    EXPECT_TRUE(near_point({got.vector->x1, got.vector->y1}, c.inner_to)) << c.id << " " << got.vector->x1 << " " << got.vector->y1;
    // The second target, unmoved, takes the points as they are.
    EXPECT_EQ(item_of(*s, 41).effects.gradient_feather.vector, (GradientLine{c.from.x, c.from.y, c.to.x, c.to.y})) << c.id;
    sound_and_undoes(*s, before, "drag");
  }
}

TEST(GradientFeather, NeedsTargets) {
  auto s = session_on(feather_document({}));
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "object.gradientFeather"), "command `object.gradientFeather` is not available right now: nothing selected");
  EXPECT_EQ(s->active_doc()->document, before);
}

}  // namespace
}  // namespace qv
