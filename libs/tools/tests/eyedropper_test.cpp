// The eyedropper's clicks as the commands they send: sampling a placed raster image, matching
// another item's attributes, selecting with nothing selected, what the image search passes over,
// and groups nested past its depth.
#include <gtest/gtest.h>

#include "tools/eyedropper.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::eyedropper_tests {
namespace {

using test::actions_json;
using test::page;
using test::rect;
using test::spread;

constexpr auto kDown = PointerPhase::Down;

Item graphic_frame(std::uint64_t id, Rect r, std::uint64_t asset, LayerId layer = LayerId{1}) {
  Item it = rect(id, r, layer);
  Graphic g;
  g.asset = AssetId{asset};
  g.size = {r.width(), r.height()};
  it.content = Content(g);
  return it;
}

Item filled(Item it) {
  it.fill = Fill::with_swatch("[Black]");
  return it;
}

// One 600 × 800 page, back to front: PNG frame 10 over (100, 100)–(300, 300); SVG frame 11 over
// (400, 100)–(500, 200); an unfilled empty frame 12 over (100, 100)–(150, 150) and filled frames 13
// over (250, 250)–(300, 300), 14 hidden over (150, 250)–(200, 300) and 15 on hidden layer 2 over
// (200, 150)–(250, 200), all above the PNG; filled frame 16 over (400, 400)–(500, 500).
struct EyedropperScene {
  test::Scene s;

  EyedropperScene() {
    s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}, Layer{.id = LayerId{2}, .name = "Off", .visible = false}};
    for (const auto& [id, mime] : {std::pair{1, "image/png"}, {2, "image/svg+xml"}}) {
      Asset a;
      a.id = AssetId{static_cast<std::uint64_t>(id)};
      a.mime = mime;
      s.doc.assets.insert_or_assign(a.id, share(std::move(a)));
    }
    Item hidden = filled(rect(14, {150, 250, 200, 300}));
    hidden.hidden = true;
    s.doc.spreads = {spread({page(600, 800)},
                            {graphic_frame(10, {100, 100, 300, 300}, 1), graphic_frame(11, {400, 100, 500, 200}, 2),
                             rect(12, {100, 100, 150, 150}), filled(rect(13, {250, 250, 300, 300})), hidden,
                             filled(rect(15, {200, 150, 250, 200}, LayerId{2})), filled(rect(16, {400, 400, 500, 500}))})};
  }
};

std::string sample(const char* at) {
  return std::string(R"([{"params":{"at":)") + at + R"(,"spread":{"index":0,"kind":"doc"}},"run":"color.sample"}])";
}
std::string match(int from) {
  return R"([{"params":{"from":)" + std::to_string(from) + R"(},"run":"object.matchAttributes"}])";
}

TEST(EyedropperTool, ClicksWithSomethingSelected) {
  const struct {
    const char* name;
    Point at;
    std::string want;
  } cases[] = {
      {"a placed PNG", {200, 200}, sample("[200.0,200.0]")},
      {"a placed SVG", {450, 150}, match(11)},
      {"an unfilled frame over the image", {125, 125}, sample("[125.0,125.0]")},
      {"a filled frame over the image", {275, 275}, match(13)},
      {"a hidden item over the image", {175, 275}, sample("[175.0,275.0]")},
      {"an item on a hidden layer over the image", {225, 175}, sample("[225.0,175.0]")},
      {"a plain filled frame", {450, 450}, match(16)},
      {"nothing", {550, 700}, "[]"},
  };
  for (const bool text : {false, true}) {
    for (const auto& c : cases) {
      EyedropperScene t;
      // Only a text selection counts as something selected too.
      if (text) {
        t.s.ctx.selection.text = TextSel{};
      } else {
        t.s.ctx.selection.items = {ItemId{16}};
      }
      EyedropperTool tool;
      EXPECT_EQ(actions_json(tool.pointer(t.s.context(), test::event(kDown, t.s.canvas(c.at)))), c.want)
          << c.name << (text ? ", text selected" : "");
    }
  }
}

TEST(EyedropperTool, WithNothingSelectedAClickSelects) {
  EyedropperScene t;
  EyedropperTool tool;
  EXPECT_EQ(tool.cursor(t.s.context(), {}, {}), Cursor::Eyedropper);
  const std::vector<Action> first = tool.pointer(t.s.context(), test::event(kDown, t.s.canvas({450, 150})));
  EXPECT_EQ(actions_json(first), R"([{"params":{"ids":[11]},"run":"selection.set"}])");
  // The engine selects it; the next click on another item matches that item's attributes.
  t.s.ctx.selection.items = {ItemId{11}};
  EXPECT_EQ(actions_json(tool.pointer(t.s.context(), test::event(kDown, t.s.canvas({450, 450})))), match(16));
  // Only presses count.
  for (const PointerPhase phase : {PointerPhase::Drag, PointerPhase::Up, PointerPhase::Move, PointerPhase::DoubleClick}) {
    EXPECT_TRUE(tool.pointer(t.s.context(), test::event(phase, t.s.canvas({200, 200}))).empty());
  }
  EXPECT_FALSE(tool.busy());
}

TEST(EyedropperTool, GroupsDeeperThanTheSearchGoes) {
  // The PNG frame inside `levels` nested groups, each moving its members 1 point right.
  const auto nested = [](int levels) {
    Item inner = graphic_frame(10, {100, 100, 300, 300}, 1);
    for (int k = 0; k < levels; ++k) inner = test::group(1000 + k, {inner}, Affine::translate(1, 0));
    return inner;
  };
  const struct {
    int levels;
    image_under::Shows shows;
  } cases[] = {{0, image_under::Shows::image}, {64, image_under::Shows::image}, {65, image_under::Shows::nothing}};
  for (const auto& c : cases) {
    EyedropperScene t;
    const Item item = nested(c.levels);
    // Moved right by one point a level: a point just inside the frame's moved right edge hits.
    const Point inside{299.5 + c.levels, 200};
    EXPECT_EQ(image_under::shows(t.s.doc, item, Affine::identity(), 0, inside), c.shows) << c.levels;
    EXPECT_EQ(image_under::shows(t.s.doc, item, Affine::identity(), 0, {99, 200}), image_under::Shows::nothing) << c.levels;
  }
  // Under the eyedropper, 65 levels find no image; the click matches the outermost group instead.
  EyedropperScene t;
  t.s.doc.spreads = {spread({page(600, 800)}, {nested(65)})};
  t.s.ctx.selection.items = {ItemId{16}};
  EyedropperTool tool;
  EXPECT_EQ(actions_json(tool.pointer(t.s.context(), test::event(kDown, t.s.canvas({300, 200})))), match(1064));
  EXPECT_TRUE(tool.pointer(t.s.context(), test::event(kDown, {NAN, NAN})).empty());
}

}  // namespace
}  // namespace qv::tools::eyedropper_tests
