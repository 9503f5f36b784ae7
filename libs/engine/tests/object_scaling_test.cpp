// Where scaling is kept (scale_item, scale_weights), baking a transform into a path, the box of
// several items and "transform.clear", with cairo's matrices as the oracle for the transforms.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/object/creation.hpp"
#include "creation_fixture.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::near_point;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

cairo_matrix_t scaling_cairo(const Affine& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
  return c;
}

Point scaling_apply(const cairo_matrix_t& m, Point p) {
  cairo_matrix_transform_point(&m, &p.x, &p.y);
  return p;
}

// xf⁻¹ ∘ T ∘ xf by cairo: xf first, then T, then the inverse of xf.
cairo_matrix_t scaling_local_map(const Affine& xf, const Affine& t) {
  const cairo_matrix_t x = scaling_cairo(xf), tc = scaling_cairo(t);
  cairo_matrix_t inv = x;
  EXPECT_EQ(cairo_matrix_invert(&inv), CAIRO_STATUS_SUCCESS);
  cairo_matrix_t step, out;
  cairo_matrix_multiply(&step, &x, &tc);
  cairo_matrix_multiply(&out, &step, &inv);
  return out;
}

Item scaling_frame(std::uint64_t id, Content content, Affine xf, double weight) {
  Item item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 100, 50}));
  item.content = std::move(content);
  item.xf = xf;
  item.stroke = Stroke();
  item.stroke.weight = weight;
  return item;
}

Item scaling_group(std::uint64_t id, std::vector<Item> members, Affine xf = {}) {
  Item g(ItemId{id}, LayerId{1}, Shape::group, PathData{});
  std::vector<Shared<Item>> shared;
  for (Item& m : members) shared.push_back(share(std::move(m)));
  g.content = Content::Group(std::move(shared));
  g.xf = xf;
  g.stroke.weight = 4;
  return g;
}

const Affine kTurned = Affine::translate(30, 40) * Affine::rotate(0.5);

TEST(ScaleItem, PathScaledItemsAgainstCairo) {
  const Affine t{2, 0, 0, 3, -10, 5};
  for (const bool strokes : {false, true}) {
    Graphic graphic;
    graphic.xf = Affine::translate(5, 6);
    for (Content content : {Content(Content::Unassigned{}), Content(graphic)}) {
      Item item = scaling_frame(1, content, kTurned, 2);
      item.fill.gradient_vector = GradientLine{0, 0, 100, 0};
      const Item before = item;
      cmd::object::scale_item(item, t, strokes, std::sqrt(6.0));
      const cairo_matrix_t m = scaling_local_map(before.xf, t);
      EXPECT_EQ(item.xf, before.xf);
      const auto& was = before.path.subpaths[0].anchors;
      const auto& now = item.path.subpaths[0].anchors;
      for (std::size_t k = 0; k < was.size(); ++k) {
        EXPECT_TRUE(near_point(now[k].p, scaling_apply(m, was[k].p), 1e-9)) << k;
        EXPECT_TRUE(near_point(now[k].out, scaling_apply(m, was[k].out), 1e-9)) << k;
      }
      EXPECT_TRUE(near_point({item.fill.gradient_vector->x1, item.fill.gradient_vector->y1}, scaling_apply(m, {100, 0}), 1e-9));
      EXPECT_DOUBLE_EQ(item.stroke.weight, strokes ? 2 * std::sqrt(6.0) : 2);
      if (const Graphic* g = item.content.graphic()) {
        // The placed graphic follows its frame: its origin lands where the frame's map sends it.
        EXPECT_TRUE(near_point(g->xf.apply({0, 0}), scaling_apply(m, {5, 6}), 1e-9));
      }
      // Seen from the spread, the outline moved by T.
      EXPECT_TRUE(near_point(item.xf.apply(now[2].p), t.apply(before.xf.apply(was[2].p)), 1e-9));
    }
  }
}

TEST(ScaleItem, TransformScaledItemsKeepOrDivideTheirStrokes) {
  // A text frame scaled by 2: the transform takes the factor; without scaled strokes the weight halves.
  for (const bool strokes : {false, true}) {
    Item frame = scaling_frame(1, TextFrame{StoryId{2}, {}}, Affine::translate(10, 10), 3);
    cmd::object::scale_item(frame, Affine::scale(2, 2), strokes, 2);
    EXPECT_EQ(frame.xf, (Affine{2, 0, 0, 2, 20, 20}));
    EXPECT_EQ(frame.path, shapes::rectangle({0, 0, 100, 50}));
    EXPECT_DOUBLE_EQ(frame.stroke.weight, strokes ? 3 : 1.5);
  }
  // A group scaled by (4, 1): w = 2 divides every weight, nested members too.
  Item group = scaling_group(1, {scaling_frame(2, {}, {}, 1), scaling_group(3, {scaling_frame(4, {}, {}, 8)})});
  const Item original = group;
  cmd::object::scale_item(group, Affine::scale(4, 1), false, 2);
  EXPECT_EQ(group.xf, Affine::scale(4, 1));
  std::vector<double> weights;
  group.walk([&](const Item& it) { weights.push_back(it.stroke.weight); });
  EXPECT_EQ(weights, (std::vector<double>{2, 0.5, 2, 4}));
  // The members were shared with the original, which keeps its weights.
  std::vector<double> kept;
  original.walk([&](const Item& it) { kept.push_back(it.stroke.weight); });
  EXPECT_EQ(kept, (std::vector<double>{4, 1, 4, 8}));
  // w at or below 1e-9 leaves the weights alone.
  Item frame = scaling_frame(1, TextFrame{StoryId{2}, {}}, {}, 3);
  cmd::object::scale_item(frame, Affine::scale(1e-9, 1e-9), false, 1e-9);
  EXPECT_DOUBLE_EQ(frame.stroke.weight, 3);
}

// Transforms without an inverse, and results that overflow, leave the item as it was.
TEST(ScaleItem, SingularAndOverflowingTransformsLeaveTheItem) {
  const struct {
    Affine xf, t;
    Content content;
  } cases[] = {
      {Affine::scale(1e-7, 1e-7), Affine::scale(2, 2), Content::Unassigned{}},  // |det| 1e-14
      {Affine{1, 2, 2, 4, 0, 0}, Affine::scale(2, 2), Content::Unassigned{}},   // det 0
      {{}, Affine::scale(1e308, 1e308), Content::Unassigned{}},
      {Affine::scale(1e300, 1), Affine::scale(1e300, 1), TextFrame{StoryId{2}, {}}},
      {{}, Affine{NAN, 0, 0, 1, 0, 0}, TextFrame{StoryId{2}, {}}},
  };
  for (const auto& c : cases) {
    Item item = scaling_frame(1, c.content, c.xf, 1);
    const Item before = item;
    cmd::object::scale_item(item, c.t, true, 2);
    EXPECT_EQ(item, before) << c.xf.a << " " << c.t.a;
  }
  Item item = scaling_frame(1, {}, {}, 1e300);
  cmd::object::scale_weights(item, 1e300);
  EXPECT_EQ(item.stroke.weight, 1e300);
}

TEST(Bake, MovesThePathNotTheTransform) {
  Item item = scaling_frame(1, {}, Affine::translate(5, 5), 1);
  item.fill.gradient_vector = GradientLine{0, 0, 10, 0};
  cmd::object::bake(item, Affine::translate(7, -3));
  EXPECT_EQ(item.xf, Affine::translate(5, 5));
  EXPECT_EQ(item.path, shapes::rectangle({7, -3, 107, 47}));
  EXPECT_EQ(*item.fill.gradient_vector, (GradientLine{7, -3, 17, -3}));
  EXPECT_EQ(item.bounds(), (Rect{12, 2, 112, 52}));
  const Item before = item;
  cmd::object::bake(item, Affine::scale(1e308, 1e308));
  EXPECT_EQ(item, before);
}

TEST(UnionBounds, JoinsTheItemsThatExist) {
  const Document doc = test::text_document();
  const ItemId none[] = {ItemId{5}, ItemId{6}};
  EXPECT_EQ(cmd::object::union_bounds(doc, none), Rect{});
  const ItemId some[] = {ItemId{10}, ItemId{5}, ItemId{41}};
  EXPECT_EQ(cmd::object::union_bounds(doc, some), (Rect{100, 100, 500, 350}));
}

TEST(TransformClear, RemovesRotationKeepingTheCentre) {
  Document doc = test::text_document();
  // Frame 41 (420, 250)–(500, 350) turned 30° about its centre, and locked.
  Item* frame = doc.item_mut(ItemId{41});
  const Affine about = Affine::translate(460, 300) * Affine::rotate(std::numbers::pi / 6) * Affine::translate(-460, -300);
  frame->xf = about * frame->xf;
  frame->locked = true;
  const Affine group_xf = doc.item(ItemId{20})->xf;
  doc.item_mut(ItemId{22})->xf = Affine::translate(3, 4) * Affine::scale(2, 0.5);
  auto s = session_on(std::move(doc));
  const Rect before = item_of(*s, 41).bounds();
  // The centre of the box by cairo: the path's corners through the turned transform.
  const cairo_matrix_t m = scaling_cairo(item_of(*s, 41).xf);
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Anchor& a : item_of(*s, 41).path.subpaths[0].anchors) {
    const Point p = scaling_apply(m, a.p);
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  EXPECT_TRUE(near_point(before.center(), {(x0 + x1) / 2, (y0 + y1) / 2}, 1e-9));

  EXPECT_EQ(run(*s, "transform.clear", R"({"ids": [41, 20, 22]})"), "null");
  const Item& cleared = item_of(*s, 41);
  EXPECT_EQ(cleared.xf.a, 1);
  EXPECT_EQ(cleared.xf.b, 0);
  EXPECT_EQ(cleared.xf.c, 0);
  EXPECT_EQ(cleared.xf.d, 1);
  EXPECT_TRUE(near_point(cleared.bounds().center(), before.center(), 1e-9));
  EXPECT_TRUE(near_point({cleared.bounds().width(), cleared.bounds().height()}, {80, 100}, 1e-9));
  // The group stays; its member is cleared in the group's space.
  EXPECT_EQ(item_of(*s, 20).xf, group_xf);
  EXPECT_EQ(item_of(*s, 22).xf, (Affine{1, 0, 0, 1, 108, -23.5}));
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Clear Transformations");
}

// A group nested ten thousand deep (no file may hold one, but commands can build it): scaling walks
// it without recursion.
TEST(ScaleItem, TenThousandDeepGroup) {
  Item inner = scaling_frame(2, {}, {}, 1);
  for (std::uint64_t k = 0; k < 10'000; ++k) inner = scaling_group(3 + k, {std::move(inner)});
  cmd::object::scale_item(inner, Affine::scale(2, 2), false, 2);
  std::size_t n = 0;
  double deepest = 0;
  inner.walk([&](const Item& it) {
    ++n;
    deepest = it.stroke.weight;
  });
  EXPECT_EQ(n, 10'001u);
  EXPECT_DOUBLE_EQ(deepest, 0.5);
}

}  // namespace
}  // namespace qv
