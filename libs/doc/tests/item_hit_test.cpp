#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/items/hit_index.hpp"
#include "item_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

constexpr double kHitNaN = std::numeric_limits<double>::quiet_NaN();

// A free-form closed path (shape `path`, nothing in it) around (0, 0, 100, 50).
Item free_form(std::uint64_t id) {
  Item it = rect_item(id, {0, 0, 100, 50});
  it.shape = Shape::path;
  return it;
}

Item hit_line(std::uint64_t id, double weight) {
  Item it(ItemId{id}, LayerId{1}, Shape::graphicLine, shapes::line(0, 0, 100, 0));
  it.stroke.weight = weight;
  return it;
}

TEST(ItemHit, InsideAndNearTheOutline) {
  Item filled = free_form(1);
  filled.fill = Fill::with_swatch("[Black]");
  Item oval(ItemId{1}, LayerId{1}, Shape::oval, shapes::ellipse({0, 0, 100, 50}));
  Item on_path = text_frame(1, 1);
  on_path.content.text()->options.path = PathType{};
  Item no_weight = hit_line(1, kHitNaN);
  Item collapsed = text_frame(1, 1);
  collapsed.xf = Affine::scale(0, 1);
  Item open_filled = filled;
  open_filled.path.subpaths[0].closed = false;

  struct Case {
    const char* name;
    Item item;
    double x, y, tolerance;
    bool hit;
  };
  const Case cases[] = {
      {"text frame without fill, centre", text_frame(1, 1), 50, 25, 0, true},
      {"graphic frame, centre", graphic_frame(1, 1), 50, 25, 0, true},
      {"unfilled rectangle shape, centre", rect_item(1, {0, 0, 100, 50}), 50, 25, 0, true},
      {"unfilled oval, centre", oval, 50, 25, 0, true},
      {"unfilled oval, corner of its box", oval, 3, 3, 0, false},
      {"unfilled free-form path, centre", free_form(1), 50, 25, 0, false},
      {"unfilled free-form path, within half a point", free_form(1), 50, 0.4, 0, true},
      {"unfilled free-form path, outside by half a point", free_form(1), 50, -0.5, 0, true},
      {"unfilled free-form path, outside by more", free_form(1), 50, -0.6, 0, false},
      {"filled free-form path, centre", filled, 50, 25, 0, true},
      {"open filled path, centre", open_filled, 50, 25, 0, false},
      {"open filled path, where its closing edge would run", open_filled, 0.3, 25, 0, false},
      {"open filled path, near an edge it has", open_filled, 50, 0.3, 0, true},
      {"line: margin 3 + 0.5, above at the edge", hit_line(1, 0.5), 50, -3.5, 3, true},
      {"line: below within the margin", hit_line(1, 0.5), 50, 3.4, 3, true},
      {"line: below at the edge of the box, which is open there", hit_line(1, 0.5), 50, 3.5, 3, false},
      {"line: above beyond the margin", hit_line(1, 0.5), 50, -3.6, 3, false},
      {"line: weight 4 gives margin 5", hit_line(1, 4), 50, 4.9, 3, true},
      {"line: weight 4, beyond", hit_line(1, 4), 50, -5.1, 3, false},
      {"line: weight not a number counts as 1", no_weight, 50, 0.45, 0, true},
      {"line: past its end", hit_line(1, 0.5), 100.4, 0, 0, true},
      {"text on a path reaches 12 more", on_path, 50, -12.4, 0, true},
      {"text on a path, beyond", on_path, 50, -12.6, 0, false},
      {"collapsed transform hits nothing", collapsed, 0, 25, 10, false},
      {"point not a number", text_frame(1, 1), kHitNaN, 25, 10, false},
  };
  for (const Case& c : cases) EXPECT_EQ(edit::item_hit(c.item, c.x, c.y, c.tolerance), c.hit) << c.name;
}

TEST(ItemHit, GroupsTestTheirMembersInTheirOwnCoordinates) {
  const Item g = group_item(
      1, {share(rect_item(2, {0, 0, 10, 10})), share(rect_item(3, {0, 0, 10, 10}, Affine::translate(100, 0)))},
      Affine::scale(2, 2));
  EXPECT_TRUE(edit::item_hit(g, 5, 5, 0));
  EXPECT_TRUE(edit::item_hit(g, 205, 5, 0));
  EXPECT_FALSE(edit::item_hit(g, 100, 10, 0));  // between the members
  EXPECT_FALSE(edit::item_hit(group_item(1, {}), 0, 0, 100));
}

// Spread 0 of a document with layers 1 (front) and 2.
Document layered(std::vector<Item> items, std::function<void(Document&)> adjust = {}) {
  Document d;
  d.layers = layers(2);
  d.spreads.push_back(share(spread_with(1, std::move(items))));
  if (adjust) adjust(d);
  return d;
}

Item on_layer(std::uint64_t id, std::uint64_t layer) { return rect_item(id, {0, 0, 100, 100}, {}, layer); }

TEST(HitItem, FrontToBack) {
  const auto hit = [](const Document& d) { return d.hit_item(0, 50, 50, 0); };
  EXPECT_EQ(hit(layered({on_layer(1, 1), on_layer(2, 1)})), ItemId{2});  // later in the list
  EXPECT_EQ(hit(layered({on_layer(1, 1), on_layer(2, 2)})), ItemId{1});  // the first layer is in front
  // Layers missing from the list go with the last layer, in list order among its items.
  EXPECT_EQ(hit(layered({on_layer(1, 2), on_layer(2, 9)})), ItemId{2});
  EXPECT_EQ(hit(layered({on_layer(1, 9), on_layer(2, 2)})), ItemId{2});
  EXPECT_EQ(hit(layered({on_layer(1, 9), on_layer(2, 1)})), ItemId{2});
  EXPECT_EQ(hit(layered({on_layer(2, 1), on_layer(1, 9)})), ItemId{2});

  EXPECT_EQ(hit(layered({on_layer(1, 2), on_layer(2, 1)}, [](Document& d) { d.layers[0].visible = false; })),
            ItemId{1});
  EXPECT_EQ(hit(layered({on_layer(1, 2), on_layer(2, 1)}, [](Document& d) { d.layers[0].locked = true; })), ItemId{1});
  EXPECT_EQ(hit(layered({on_layer(1, 1)}, [](Document& d) { d.layers[0].locked = true; })), std::nullopt);
  Item hidden = on_layer(2, 1);
  hidden.hidden = true;
  EXPECT_EQ(hit(layered({on_layer(1, 1), hidden})), ItemId{1});
  Item hidden_unlisted = on_layer(2, 9);
  hidden_unlisted.hidden = true;
  EXPECT_EQ(hit(layered({on_layer(1, 2), hidden_unlisted})), ItemId{1});
  Item locked = on_layer(2, 1);
  locked.locked = true;
  EXPECT_EQ(hit(layered({on_layer(1, 1), locked})), ItemId{2});  // an item's own lock does not matter

  // A group answers with its own id, whichever member was hit.
  EXPECT_EQ(hit(layered({group_item(5, {share(on_layer(6, 1)), share(on_layer(7, 1))})})), ItemId{5});
  EXPECT_EQ(layered({on_layer(1, 1)}).hit_item(0, 500, 500, 0), std::nullopt);
  EXPECT_EQ(layered({on_layer(1, 1)}).hit_item(1, 50, 50, 0), std::nullopt);
  EXPECT_EQ(layered({}).hit_item(0, 50, 50, 0), std::nullopt);
}

// ---- Agreement with cairo ----
//
// The oracle takes from cairo what this code does not share with it: the transforms (composed and
// inverted by cairo) and the flattening of the curves (cairo_copy_path_flat, to a hundredth of a
// unit); on the polylines it runs the textbook tests, the non-zero crossing count for the inside
// and the distance to the nearest segment for the margin. Points whose distance lies within a
// twentieth of a unit of the margin are on the edge of the band and skipped.
//
// cairo's own point tests were tried first and are not fit for it: cairo_in_fill (cairo 1.16)
// answers "outside" for the point of the case below, which a fine polyline of the outline, cairo's
// rasteriser and this code all put inside, 3.3 units from the outline; and cairo's rasteriser
// without antialiasing sets pixels well outside stroked outlines that cross themselves.

enum class Verdict { outside, inside, unsure };

void add_path(cairo_t* cr, const PathData& path) {
  cairo_new_path(cr);
  for (const SubPath& s : path.subpaths) {
    if (s.anchors.empty()) continue;
    cairo_move_to(cr, s.anchors[0].p.x, s.anchors[0].p.y);
    const std::size_t n = s.anchors.size();
    for (std::size_t i = 0; i + 1 < n + (s.closed ? 1 : 0); ++i) {
      const Anchor& a = s.anchors[i];
      const Anchor& b = s.anchors[(i + 1) % n];
      cairo_curve_to(cr, a.out.x, a.out.y, b.in.x, b.in.y, b.p.x, b.p.y);
    }
    if (s.closed) cairo_close_path(cr);
  }
}

// One leaf item as the oracle sees it: cairo's inverse of its transform to the spread, and its
// outline flattened by cairo in its own coordinates.
struct FlatLeaf {
  cairo_matrix_t to_local;
  std::vector<std::vector<Point>> polylines;
  std::vector<bool> closed;
  bool interior = false;
  double margin = 0;

  Verdict at(double x, double y) const {
    cairo_matrix_transform_point(&to_local, &x, &y);
    const Point q{x, y};
    double best = std::numeric_limits<double>::infinity();
    int winding = 0;
    for (std::size_t k = 0; k < polylines.size(); ++k) {
      const auto& pts = polylines[k];
      const std::size_t edges = closed[k] ? pts.size() : pts.size() - 1;
      for (std::size_t i = 0; i < edges; ++i) {
        const Point a = pts[i], b = pts[(i + 1) % pts.size()];
        const Point ab = b - a;
        const double len2 = dot(ab, ab);
        const double t = len2 > 0 ? std::clamp(dot(q - a, ab) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, distance(q, a + ab * t));
        const double side = cross(ab, q - a);
        if (a.y <= q.y && q.y < b.y && side > 0) ++winding;
        if (b.y <= q.y && q.y < a.y && side < 0) --winding;
      }
    }
    if (interior && winding != 0) return Verdict::inside;
    if (best <= margin - 0.05) return Verdict::inside;
    return best >= margin + 0.05 ? Verdict::outside : Verdict::unsure;
  }
};

class Oracle {
 public:
  Oracle() : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_)) {
    cairo_set_tolerance(cr_, 0.01);
  }
  ~Oracle() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  // Takes in `it` (with its members) for a hit test with `tolerance`.
  void load(const Item& it, double tolerance) {
    leaves_.clear();
    cairo_identity_matrix(cr_);
    add(it, tolerance);
  }

  // Inside when some leaf is, unsure when none is but one is unsure.
  Verdict at(double x, double y) const {
    Verdict out = Verdict::outside;
    for (const FlatLeaf& leaf : leaves_) {
      const Verdict v = leaf.at(x, y);
      if (v == Verdict::inside) return v;
      if (v == Verdict::unsure) out = v;
    }
    return out;
  }

 private:
  void add(const Item& it, double tolerance) {
    cairo_save(cr_);
    const cairo_matrix_t m{it.xf.a, it.xf.b, it.xf.c, it.xf.d, it.xf.e, it.xf.f};
    cairo_transform(cr_, &m);
    if (const Content::Group* g = it.content.group()) {
      for (const Shared<Item>& member : g->items) add(*member, tolerance);
      cairo_restore(cr_);
      return;
    }
    FlatLeaf leaf;
    cairo_get_matrix(cr_, &leaf.to_local);
    ASSERT_EQ(cairo_matrix_invert(&leaf.to_local), CAIRO_STATUS_SUCCESS);
    cairo_identity_matrix(cr_);
    add_path(cr_, it.path);
    cairo_path_t* flat = cairo_copy_path_flat(cr_);
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
      const cairo_path_data_t& d = flat->data[i];
      const Point p = d.header.length > 1 ? Point{flat->data[i + 1].point.x, flat->data[i + 1].point.y} : Point{};
      switch (d.header.type) {
        case CAIRO_PATH_MOVE_TO:
          leaf.polylines.push_back({p});
          leaf.closed.push_back(false);
          break;
        case CAIRO_PATH_LINE_TO: leaf.polylines.back().push_back(p); break;
        case CAIRO_PATH_CLOSE_PATH: leaf.closed.back() = true; break;
        case CAIRO_PATH_CURVE_TO: break;  // none in a flattened path
      }
    }
    cairo_path_destroy(flat);
    cairo_new_path(cr_);
    bool all_closed = !it.path.subpaths.empty();
    for (const SubPath& s : it.path.subpaths) all_closed = all_closed && s.closed;
    leaf.interior = all_closed && it.fill.swatch != "[None]";
    leaf.margin = tolerance + std::max(it.stroke.weight, 1.0) / 2;
    leaves_.push_back(std::move(leaf));
    cairo_restore(cr_);
  }

  cairo_surface_t* surface_;
  cairo_t* cr_;
  std::vector<FlatLeaf> leaves_;
};

TEST(ItemHit, SelfCrossingCurvesUnderATransform) {
  // The case cairo_in_fill gets wrong (see above): inside by the non-zero rule.
  PathData path;
  SubPath s;
  s.closed = true;
  s.anchors = {Anchor::corner({1.58795, 41.5973}), Anchor::with_handles({96.651, 1.79905}, {128.697, 11.5714}, {64.6052, -7.97334}),
               Anchor::corner({7.99031, 82.2965}), Anchor::corner({45.9888, 26.384}), Anchor::corner({82.5982, 89.0401})};
  path.subpaths.push_back(s);
  Item it(ItemId{1}, LayerId{1}, Shape::path, path);
  it.fill = Fill::with_swatch("[Black]");
  it.xf = Affine{-0.499294, 0.894529, 1.62731, 0.908307, 3.43735, 19.9568} *
          Affine{0.327685, 0.743087, 0.949533, -0.418723, -13.1012, -8.9485} *
          Affine{-1.29886, 0.586309, -0.504509, -1.11764, 22.6144, 4.25575};
  const double x = -48.373143277462503, y = -105.36907941752072;
  EXPECT_TRUE(edit::item_hit(it, x, y, 0));
  Oracle oracle;
  oracle.load(it, 0);
  EXPECT_EQ(oracle.at(x, y), Verdict::inside);
}

class RandomItems {
 public:
  explicit RandomItems(unsigned seed) : rng_(seed) {}

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  Affine transform() {
    const double angle = uniform(0, 6.3), sx = uniform(0.5, 2), sy = uniform(0.5, 2);
    Affine xf = Affine::rotate(angle) * Affine::scale(pick(0, 3) == 0 ? -sx : sx, sy);
    xf.e = uniform(-30, 30);
    xf.f = uniform(-30, 30);
    return xf;
  }

  // A free-form path of one or two subpaths, straight or curved, closed or open, often crossing
  // itself; filled or not.
  Item leaf(std::uint64_t id) {
    PathData path;
    const int subpaths = pick(1, 2);
    const bool closed = pick(0, 3) != 0;
    for (int s = 0; s < subpaths; ++s) {
      SubPath sub;
      sub.closed = closed;
      const int n = pick(2, 6);
      for (int i = 0; i < n; ++i) {
        const Point p{uniform(0, 100), uniform(0, 100)};
        if (pick(0, 1) == 0) {
          sub.anchors.push_back(Anchor::corner(p));
        } else {
          const Point d{uniform(-40, 40), uniform(-40, 40)};
          sub.anchors.push_back(Anchor::with_handles(p, p - d, p + d));
        }
      }
      path.subpaths.push_back(std::move(sub));
    }
    Item it(ItemId{id}, LayerId{1}, Shape::path, std::move(path));
    it.fill = pick(0, 2) == 0 ? Fill::none() : Fill::with_swatch("[Black]");
    it.stroke.weight = uniform(0.1, 4);
    it.xf = transform();
    return it;
  }

  Item item(std::uint64_t& next_id, int depth) {
    if (depth == 0 || pick(0, 2) != 0) return leaf(next_id++);
    std::vector<Shared<Item>> members;
    const int n = pick(1, 3);
    for (int i = 0; i < n; ++i) members.push_back(share(item(next_id, depth - 1)));
    return group_item(next_id++, std::move(members), transform());
  }

 private:
  std::mt19937 rng_;
};

TEST(ItemHit, AgreesWithCairoOnRandomPathsAndNestedGroups) {
  Oracle oracle;
  RandomItems r(20240611);
  int compared = 0, skipped = 0;
  std::uint64_t next_id = 1;
  for (int round = 0; round < 120; ++round) {
    const Item it = r.item(next_id, 3);
    const double tolerance = r.pick(0, 1) == 0 ? 0 : r.uniform(0, 3);
    oracle.load(it, tolerance);
    for (int k = 0; k < 200; ++k) {
      const double x = r.uniform(-150, 150), y = r.uniform(-150, 150);
      const Verdict v = oracle.at(x, y);
      if (v == Verdict::unsure) {
        ++skipped;
        continue;
      }
      ++compared;
      ASSERT_EQ(edit::item_hit(it, x, y, tolerance), v == Verdict::inside)
          << "round " << round << " point (" << x << ", " << y << ") tolerance " << tolerance;
    }
  }
  // The comparison must have had enough to bite on.
  EXPECT_GT(compared, 20 * skipped);
  EXPECT_GT(compared, 20000);
}


// A wandering path of many segments, so that its runs of segments are many: corners and curves,
// some coordinates not numbers, some subpaths of one anchor, open or closed.
Item long_path(RandomItems& r, std::uint64_t id) {
  PathData path;
  const int subpaths = r.pick(1, 3);
  const bool closed = r.pick(0, 2) != 0;
  for (int s = 0; s < subpaths; ++s) {
    SubPath sub;
    sub.closed = closed;
    const int n = r.pick(0, 5) == 0 ? 1 : r.pick(2, 160);
    Point p{r.uniform(0, 100), r.uniform(0, 100)};
    for (int i = 0; i < n; ++i) {
      p = p + Point{r.uniform(-12, 12), r.uniform(-12, 12)};
      if (r.pick(0, 1) == 0) {
        sub.anchors.push_back(Anchor::corner(p));
      } else {
        const Point d{r.uniform(-20, 20), r.uniform(-20, 20)};
        sub.anchors.push_back(Anchor::with_handles(p, p - d, p + d));
      }
      if (r.pick(0, 400) == 0) sub.anchors.back().p.y = kHitNaN;
    }
    path.subpaths.push_back(std::move(sub));
  }
  Item it(ItemId{id}, LayerId{1}, Shape::path, std::move(path));
  it.fill = r.pick(0, 2) == 0 ? Fill::none() : Fill::with_swatch("[Black]");
  it.stroke.weight = r.uniform(0.1, 4);
  if (r.pick(0, 1) == 0) it.xf = r.transform();
  return it;
}

// The index measures each outline once and tests only the runs of segments near the point; the
// answers must be the walk over every segment's, bit for bit, on points near and on the outlines
// (anchors themselves, where rounding decides) as well as far.
TEST(HitIndex, AnswersAsTheWalkOverEverySegment) {
  RandomItems r(20261229);
  std::uint64_t next_id = 1;
  int hits = 0, misses = 0;
  for (int round = 0; round < 30; ++round) {
    std::vector<Item> items;
    const int n = r.pick(1, 5);
    for (int i = 0; i < n; ++i) {
      if (r.pick(0, 3) == 0) {
        std::vector<Shared<Item>> members{share(long_path(r, next_id++)), share(long_path(r, next_id++))};
        items.push_back(group_item(next_id++, std::move(members), r.transform()));
      } else {
        items.push_back(long_path(r, next_id++));
      }
    }
    const Shared<Document> doc = share(layered(items));
    HitIndex index;
    index.use(doc);
    for (int k = 0; k < 150; ++k) {
      double x = r.uniform(-200, 300), y = r.uniform(-200, 300);
      if (k % 3 == 0) {
        const Item& top = items[std::size_t(r.pick(0, n - 1))];
        const Item* leaf = top.content.group() ? top.content.group()->items.front().get() : &top;
        const SubPath& sub = leaf->path.subpaths.front();
        // Level with an anchor, beside it or on it: where the crossing rule's half-open ends decide.
        // Every 32nd anchor often: where one run of segments meets the next.
        const int last = int(sub.anchors.size()) - 1;
        const int pick = r.pick(0, 1) == 0 ? std::min(last, 32 * r.pick(0, last / 32)) : r.pick(0, last);
        const Point on = sub.anchors[std::size_t(pick)].p;
        const Point a{on.x + (r.pick(0, 1) == 0 ? 0.0 : r.uniform(-150, 150)), on.y};
        const Point at = top.content.group() ? top.xf.apply(leaf->xf.apply(a)) : leaf->xf.apply(a);
        x = at.x;
        y = at.y;
      }
      const double tolerance = r.pick(0, 1) == 0 ? 0 : r.uniform(0, 3);
      std::optional<ItemId> walked;
      for (auto it = items.rbegin(); it != items.rend() && !walked; ++it) {
        if (edit::item_hit(*it, x, y, tolerance)) walked = it->id;
      }
      ASSERT_EQ(index.hit_item(*doc, 0, x, y, tolerance), walked) << "round " << round << " point " << k;
      (walked ? hits : misses) += 1;
    }
  }
  EXPECT_GT(hits, 600);
  EXPECT_GT(misses, 600);
}

// After an edit the index keeps what it measured of the items the edit left alone and measures the
// new ones; a document it does not hold gets the plain walk.
TEST(HitIndex, KeepsUnchangedItemsAcrossEditsAndServesOnlyItsDocument) {
  std::vector<Item> items;
  for (std::uint64_t i = 1; i <= 20; ++i) items.push_back(rect_item(i, {double(i) * 200, 0, double(i) * 200 + 100, 100}));
  const Shared<Document> before = share(layered(items));
  HitIndex index;
  index.use(before);
  for (std::size_t i = 1; i <= 20; ++i) EXPECT_EQ(index.hit_item(*before, 0, double(i) * 200 + 50, 50, 0), ItemId{i});
  EXPECT_EQ(index.size(), 20u);

  // Item 5 moves off its place: a new item in a new document that shares the other 19.
  Document edited = *before;
  Item moved = *edited.spreads[0]->items[4];
  moved.xf = Affine::translate(0, 500);
  make_mut(edited.spreads[0]).items[4] = share(std::move(moved));
  const Shared<Document> after = share(std::move(edited));
  index.use(after);
  EXPECT_EQ(index.hit_item(*after, 0, 1050, 50, 0), std::nullopt);
  EXPECT_EQ(index.hit_item(*after, 0, 1050, 550, 0), ItemId{5});
  for (std::size_t i = 1; i <= 20; ++i) {
    if (i == 5) continue;
    EXPECT_EQ(index.hit_item(*after, 0, double(i) * 200 + 50, 50, 0), ItemId{i});
  }
  // 19 entries carried over, one new, and the moved item's old one still kept with `before`.
  EXPECT_EQ(index.size(), 21u);

  // Asked on the older document while the index holds the newer one: answered without the index.
  EXPECT_EQ(index.hit_item(*before, 0, 1050, 50, 0), ItemId{5});
  EXPECT_EQ(index.size(), 21u);
}

// The index keeps a document's spreads, not the document: its stories are held by the document
// alone, and a later document holding the same spreads (an edit of text) is served through the
// index with the outlines measured already.
TEST(HitIndex, HoldsTheSpreadsAndNotTheStories) {
  std::vector<Item> items;
  for (std::uint64_t i = 1; i <= 5; ++i) items.push_back(rect_item(i, {double(i) * 200, 0, double(i) * 200 + 100, 100}));
  Document with_story = layered(items);
  with_story.stories.insert_or_assign(StoryId{1}, share(Story(StoryId{1})));
  const Shared<Document> first = share(std::move(with_story));
  HitIndex index;
  index.prepare(first);
  index.settle();
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(first->stories.get(StoryId{1})->use_count(), 1);
  EXPECT_EQ(index.size(), 5u);

  Document edited = *first;
  make_mut(*edited.stories.get(StoryId{1})).text = std::string("typed");
  const Shared<Document> second = share(std::move(edited));
  index.prepare(second);
  index.settle();
  EXPECT_EQ(index.size(), 5u);
  for (std::size_t i = 1; i <= 5; ++i) EXPECT_EQ(index.hit_item(*second, 0, double(i) * 200 + 50, 50, 0), ItemId{i});
  EXPECT_EQ(index.size(), 5u) << "the same spreads were measured again";
}

// Prepared ahead, the index holds every outline before the first lookup, groups' members included,
// and answers as the walk does; a document replaced while its outlines are measured stops that work
// and the new one is measured instead.
TEST(HitIndex, MeasuresAPreparedDocumentAhead) {
  std::vector<Item> items;
  for (std::uint64_t i = 1; i <= 300; ++i) items.push_back(rect_item(i, {double(i) * 20, 0, double(i) * 20 + 10, 10}));
  const Shared<Document> first = share(layered(items));
  Document grouped = *first;
  const std::vector<Shared<Item>> members{grouped.spreads[0]->items[1], grouped.spreads[0]->items[2]};
  make_mut(grouped.spreads[0]).items.push_back(share(group_item(1000, members, Affine::translate(0, 100))));
  const Shared<Document> second = share(std::move(grouped));

  HitIndex index;
  index.prepare(first);
  index.prepare(second);
  index.settle();
  // The 300 rectangles and the two members of the new group, which are items the document already
  // held: 300 outlines.
  EXPECT_EQ(index.size(), 300u);
  for (const Point p : {Point{25, 5}, Point{45, 5}, Point{65, 5}, Point{3005, 5}, Point{3500, 5}, Point{45, 105}}) {
    EXPECT_EQ(index.hit_item(*second, 0, p.x, p.y, 0), second->hit_item(0, p.x, p.y, 0)) << p.x << " " << p.y;
  }
  EXPECT_EQ(index.hit_item(*second, 0, 45, 105, 0), ItemId{1000});
  EXPECT_EQ(index.size(), 300u);

  // Prepared again without a change: nothing to do, nothing lost.
  index.prepare(second);
  index.settle();
  EXPECT_EQ(index.size(), 300u);
}

// Whether `prepare` measures a document itself or hands it to the helper, after `settle` every
// outline is measured and lookups answer as the walk does: documents on either side of the few items
// and anchors measured at once, with groups whose members take part in the count and an item on a
// parent spread.
TEST(HitIndex, MeasuresSmallAndLargeDocumentsAlike) {
  // `rects` rectangles in a row, a group of two more after them and, with `anchors`, a polyline of
  // that many anchors on the parent spread.
  const auto document = [](std::uint64_t rects, std::size_t anchors) {
    std::vector<Item> items;
    for (std::uint64_t i = 1; i <= rects; ++i) items.push_back(rect_item(i, {double(i) * 20, 0, double(i) * 20 + 10, 10}));
    const std::vector<Shared<Item>> members{share(rect_item(901, {0, 0, 10, 10})), share(rect_item(902, {20, 0, 30, 10}))};
    items.push_back(group_item(900, members, Affine::translate(0, 100)));
    return share(layered(std::move(items), [&](Document& d) {
      if (anchors == 0) return;
      Item line = rect_item(950, {0, 0, 1, 1});
      SubPath sub;
      for (std::size_t k = 0; k < anchors; ++k) sub.anchors.push_back(Anchor::corner(Point{double(k), 300 + double(k % 2)}));
      line.path.subpaths = {sub};
      d.parents.push_back(share(spread_with(2, {line})));
    }));
  };
  struct Case {
    const char* name;
    std::uint64_t rects;
    std::size_t anchors;
    std::size_t outlines;
  };
  const Case cases[] = {
      {"a few items", 5, 0, 7},
      {"items and group members up to the bound", 61, 0, 63},
      {"one item past the bound", 62, 0, 64},
      {"many items", 200, 0, 202},
      {"a small outline on a parent spread", 5, 16, 8},
      {"a long outline on a parent spread", 5, 5000, 8},
  };
  for (const Case& c : cases) {
    const Shared<Document> doc = document(c.rects, c.anchors);
    HitIndex index;
    index.prepare(doc);
    index.settle();
    EXPECT_EQ(index.size(), c.outlines) << c.name;
    for (const Point p : {Point{25, 5}, Point{35, 5}, Point{25, 105}, Point{45, 105}, Point{33, 105}}) {
      EXPECT_EQ(index.hit_item(*doc, 0, p.x, p.y, 0), doc->hit_item(0, p.x, p.y, 0)) << c.name << " " << p.x;
    }
    EXPECT_EQ(index.hit_item(*doc, 0, 25, 105, 0), ItemId{900}) << c.name;
    EXPECT_EQ(index.size(), c.outlines) << c.name << ": measured again";
  }
}

}  // namespace
}  // namespace qv
