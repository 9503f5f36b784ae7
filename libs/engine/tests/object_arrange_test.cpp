// Stacking order and grouping: "object.arrange" and its shortcuts, "object.group" and
// "object.ungroup", through Session::execute over the program's registry.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "engine/object/commands.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "text_document.hpp"

namespace qv {
namespace {

using compose::test::group_of;
using compose::test::shape_item;
using test::js;

// One spread of one page holding items 1, 2, 3, ... back to front, on the layers given (1 or 2).
Document arrange_doc(std::vector<std::uint64_t> layers) {
  // Both layers exist whichever ones the caller uses, so a list such as {1, 1, 1} leaves layer 2
  // empty but valid.
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.layers.emplace_back().id = LayerId{2};
  std::vector<Item> items;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    // Items are 50 wide and start 10 apart, so neighbours overlap: item 1 spans 0 to 50, item 2
    // spans 10 to 60. Ids count from 1, one more than the index.
    const double x = 10.0 * double(i);
    items.push_back(shape_item(i + 1, {x, 10, x + 50, 60}, {}, layers[i]));
  }
  doc.spreads.push_back(share(compose::test::spread_of(1, std::move(items))));
  // Lies above every id set by hand here. The counter holds the last id given out, so the first
  // item a command makes is 101.
  doc.next_id = 100;
  return doc;
}

// Lists the top level of the first spread only, back to front; the members of a group do not
// appear, just the group's own id.
std::vector<std::uint64_t> arrange_order(const Session& s) {
  std::vector<std::uint64_t> out;
  for (const Shared<Item>& it : s.active_doc()->document->spreads[0]->items) out.push_back(it->id.value);
  return out;
}

std::unique_ptr<Session> arrange_session(Document doc) {
  auto s = std::make_unique<Session>();
  // Set before the document goes in, so the preference already holds for the first command a test
  // runs.
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// Folds success and failure into one string, so a table can compare either with a plain literal. A
// command without a result yields "null", a refused one its message.
std::string arrange_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// Moves count among items of the same layer, and targets keep their order. Forward on [1, 2] of 1
// 2 3 takes 2 past 3 first, then 1 past 3, giving 3 1 2. With layers {1, 2, 1}, forward on 1 swaps
// it with 3, and 2 keeps its slot between them.
TEST(ObjectArrange, OrdersAsTheTablesSay) {
  // Back sends the targets one after another, so [3, 4] ends as 4 3 1 2: 3 goes to the back, then
  // 4 goes behind it. A repeated id moves once. A missing `to`, or one that is no string, means
  // front, and an id naming no item is passed over.
  const struct {
    std::vector<std::uint64_t> layers;
    std::string_view params;
    std::vector<std::uint64_t> order;
  } cases[] = {
      {{1, 1, 1}, R"({"to": "forward", "ids": [1]})", {2, 1, 3}},
      {{1, 1, 1}, R"({"to": "forward", "ids": [1, 2]})", {3, 1, 2}},
      {{1, 1, 1}, R"({"to": "forward", "ids": [2, 3]})", {1, 2, 3}},
      {{1, 1, 1}, R"({"to": "backward", "ids": [3]})", {1, 3, 2}},
      {{1, 1, 1}, R"({"to": "backward", "ids": [1, 2]})", {1, 2, 3}},
      {{1, 1, 1}, R"({"to": "backward", "ids": [2, 3, 3]})", {2, 3, 1}},
      {{1, 2, 1}, R"({"to": "forward", "ids": [1]})", {3, 2, 1}},
      {{1, 2, 1}, R"({"to": "backward", "ids": [2]})", {1, 2, 3}},
      {{1, 1, 1, 1}, R"({"to": "front", "ids": [1, 2]})", {3, 4, 1, 2}},
      {{1, 1, 1, 1}, R"({"to": "back", "ids": [3, 4]})", {4, 3, 1, 2}},
      {{1, 1, 1, 1}, R"({"ids": [2]})", {1, 3, 4, 2}},
      {{1, 2, 1, 1}, R"({"to": "sideways", "ids": [3]})", {1, 3, 2, 4}},
      {{1, 1, 1, 1}, R"({"to": 7, "ids": [1, 999]})", {2, 3, 4, 1}},
  };
  for (const auto& c : cases) {
    auto s = arrange_session(arrange_doc(c.layers));
    // Item 1 is selected in every case while most rows name others. The row that sends 3 backward
    // expects 1 to stay at the back, so `ids` must win over the selection.
    s->active_doc()->selection.items = {ItemId{1}};
    // Rows whose order stays the same also report "null": having nowhere to move is no error.
    EXPECT_EQ(arrange_run(*s, "object.arrange", c.params), "null") << c.params;
    EXPECT_EQ(arrange_order(*s), c.order) << c.params;
  }
}

// A member of a group is no top-level item: arranging it changes nothing.
TEST(ObjectArrange, LeavesGroupMembersAlone) {
  auto s = arrange_session(test::text_document());
  // A copy of the document from before the command, whose item list is compared with the one
  // afterwards.
  const Document before = *s->active_doc()->document;
  EXPECT_EQ(arrange_run(*s, "object.arrange", R"({"to": "back", "ids": [22]})"), "null");
  EXPECT_EQ(s->active_doc()->document->spreads[0]->items, before.spreads[0]->items);
}

// The shortcuts work on the selection whatever their params say, as one undo step of their own.
TEST(ObjectArrange, ShortcutsRunArrangeOnTheSelection) {
  // Item 2 starts second from the back of 1 2 3 4. Only item 1 lies behind it, so sending it
  // backward and sending it to the back give the same order; the two forward commands differ.
  const struct {
    std::string_view name, label;
    std::vector<std::uint64_t> order;
  } cases[] = {
      {"object.bringToFront", "Bring to Front", {1, 3, 4, 2}},
      {"object.bringForward", "Bring Forward", {1, 3, 2, 4}},
      {"object.sendBackward", "Send Backward", {2, 1, 3, 4}},
      {"object.sendToBack", "Send to Back", {2, 1, 3, 4}},
  };
  for (const auto& c : cases) {
    auto s = arrange_session(arrange_doc({1, 1, 1, 1}));
    DocState& d = *s->active_doc();
    // Keeps the document that was current before the command, to be matched with the one the undo
    // entry holds.
    const DocPtr before = d.document;
    d.selection.items = {ItemId{2}};
    // The params name item 4 on purpose. Were they followed, 4 would move and 2 would stay, and
    // none of the expected orders would come out.
    EXPECT_EQ(arrange_run(*s, c.name, R"({"ids": [4]})"), "null") << c.name;
    EXPECT_EQ(arrange_order(*s), c.order) << c.name;
    // Must stop the test on failure, since back() on an empty history is undefined.
    ASSERT_EQ(d.history.undo.size(), 1u) << c.name;
    EXPECT_EQ(d.history.undo.back().label, c.label);
    EXPECT_EQ(d.history.undo.back().document, before);
    // With nothing selected the `ids` do not make up for it: the command is refused as unavailable
    // before it runs.
    d.selection.items.clear();
    EXPECT_EQ(arrange_run(*s, c.name, R"({"ids": [4]})"),
              "command `" + std::string(c.name) + "` is not available right now: nothing selected");
  }
}

TEST(ObjectGroup, GroupsTheTopLevelTargetsOfOneSpread) {
  auto s = arrange_session(arrange_doc({1, 2, 1, 1}));
  DocState& d = *s->active_doc();
  // Selected front item first, to show that the members end up in stacking order (2, 4) and not in
  // the order of selection.
  d.selection.items = {ItemId{4}, ItemId{2}};
  EXPECT_EQ(arrange_run(*s, "object.group", "{}"), R"({"id":101})");
  // The group takes the place of its frontmost member. Item 4 stood last, so 101 follows 3; the
  // place of item 2 would have given 1 101 3.
  EXPECT_EQ(arrange_order(*s), (std::vector<std::uint64_t>{1, 3, 101}));
  EXPECT_EQ(d.document->next_id, 101u);
  const Item& g = *d.document->item(ItemId{101});
  EXPECT_EQ(g.layer, LayerId{2});  // the backmost member's
  // The pointer is followed on the next lines, so a missing group has to end the test here.
  ASSERT_TRUE(g.content.group());
  std::vector<std::uint64_t> members;
  for (const Shared<Item>& m : g.content.group()->items) members.push_back(m->id.value);
  EXPECT_EQ(members, (std::vector<std::uint64_t>{2, 4}));
  // The new group replaces its members in the selection, so a following command acts on it as a
  // whole.
  EXPECT_EQ(d.selection.items, std::vector{ItemId{101}});
  EXPECT_TRUE(d.document->check());

  // The same id twice passes the count and groups the one item.
  auto twice = arrange_session(arrange_doc({1, 1}));
  EXPECT_EQ(arrange_run(*twice, "object.group", R"({"ids": [1, 1]})"), R"({"id":101})");
  // The group stands where item 1 stood, still behind item 2.
  EXPECT_EQ(arrange_order(*twice), (std::vector<std::uint64_t>{101, 2}));
}

// The number of ids is checked first, so a single id is refused for that reason. Next comes a
// named item that does not exist, and last the case where no top-level target remains.
TEST(ObjectGroup, RefusesChangingNothing) {
  const struct {
    std::string_view params, error;
  } cases[] = {
      {R"({"ids": [1]})", "invalid parameters for `object.group`: select at least two objects"},
      {R"({"ids": [999, 1]})", "no such item i999"},
      // The first target is a member of a group, and no target lies at the top of its spread.
      {R"({"ids": [22, 999]})", "invalid parameters for `object.group`: nothing to group"},
  };
  for (const auto& c : cases) {
    auto s = arrange_session(test::text_document());
    DocState& d = *s->active_doc();
    // Gives the selection a value that differs from each row's `ids`, so a refusal that altered it
    // would show.
    d.selection.items = {ItemId{10}};
    const DocPtr before = d.document;
    const Selection selection = d.selection;
    EXPECT_EQ(arrange_run(*s, "object.group", c.params), c.error) << c.params;
    // Compares the document pointers: a refused command must leave the same document in place, not
    // an equal copy.
    EXPECT_EQ(d.document, before) << c.params;
    EXPECT_EQ(d.selection, selection) << c.params;
  }
}

// A grouped text frame stays in its story's thread.
TEST(ObjectGroup, KeepsTheThreadOfAGroupedTextFrame) {
  auto s = arrange_session(test::text_document());
  // The new id follows from the counter of this fixture, which stands at 1000.
  EXPECT_EQ(arrange_run(*s, "object.group", R"({"ids": [10, 40]})"), R"({"id":1001})");
  const Document& doc = *s->active_doc()->document;
  // The story names its frames by id, so the frame may move into a group while the list stays as
  // it was. Looking up the top level of frame 10 now leads to the group.
  EXPECT_EQ(doc.story(StoryId{1})->frames, std::vector{ItemId{10}});
  EXPECT_EQ(doc.top_level_of(ItemId{10}), ItemId{1001});
  EXPECT_TRUE(doc.check());
}

TEST(ObjectUngroup, ReleasesMembersWhereTheyStood) {
  Document doc = arrange_doc({1});
  // In a product the right factor acts first: this turns by 30° and then moves. In the same way
  // `inner` doubles x and then moves, taking (10, 10) to (25, 17).
  const Affine turn = Affine::translate(300, 200) * Affine::rotate(std::numbers::pi / 6);
  const Affine inner = Affine::translate(5, 7) * Affine::scale(2, 1);
  // Member 51 lies on layer 2, which shows later that a released member keeps its own layer. Group
  // 52 is nested to show that just one level is taken apart.
  make_mut(doc.spreads[0]).items.push_back(share(group_of(
      50, {shape_item(51, {0, 0, 10, 10}, inner, 2), group_of(52, {shape_item(53, {0, 0, 5, 5})})}, turn)));
  auto s = arrange_session(std::move(doc));
  DocState& d = *s->active_doc();
  // Item 1 is no group. It is passed over without an error and drops out of the selection, which
  // afterwards holds the released members alone.
  d.selection.items = {ItemId{50}, ItemId{1}};
  EXPECT_EQ(arrange_run(*s, "object.ungroup", "{}"), "null");
  EXPECT_EQ(arrange_order(*s), (std::vector<std::uint64_t>{1, 51, 52}));
  EXPECT_EQ(d.selection.items, (std::vector{ItemId{51}, ItemId{52}}));
  const Item& m = *d.document->item(ItemId{51});
  EXPECT_EQ(m.layer, LayerId{2});
  // The group's transform goes on the left, so the member's own acts first. Swapping the factors
  // would scale along the page's axes after the turn and shift the member elsewhere.
  const Affine want = turn * inner;
  EXPECT_DOUBLE_EQ(m.xf.a, want.a);
  EXPECT_DOUBLE_EQ(m.xf.e, want.e);
  EXPECT_DOUBLE_EQ(m.xf.f, want.f);
  // Where the group placed it on the page: its corners through the group's transform after its own.
  const Rect after51 = m.bounds();
  // The start values lie far outside the coordinates used, so the first corner replaces all four.
  // Every corner is needed, as after a turn any of them can give an extreme.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const Point p : {Point{0, 0}, Point{10, 0}, Point{0, 10}, Point{10, 10}}) {
    const Point q = turn.apply(inner.apply(p));
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  // A small tolerance, because the box and this loop may round in different orders.
  EXPECT_NEAR(after51.x0, x0, 1e-9);
  EXPECT_NEAR(after51.y0, y0, 1e-9);
  EXPECT_NEAR(after51.x1, x1, 1e-9);
  EXPECT_NEAR(after51.y1, y1, 1e-9);
  EXPECT_TRUE(d.document->item(ItemId{52})->content.group());  // groups among the members stay
  EXPECT_TRUE(d.document->check());

  // No group among the targets: nothing changes but the selection, which empties.
  d.selection.items = {ItemId{1}};
  // Having no group to release counts as success too, which is why the result is "null" here.
  EXPECT_EQ(arrange_run(*s, "object.ungroup", "{}"), "null");
  EXPECT_TRUE(d.selection.items.empty());
  EXPECT_EQ(arrange_order(*s), (std::vector<std::uint64_t>{1, 51, 52}));
}

// Each released member's transform is cairo's product of its own and the group's, for random turns,
// shears, scales and moves.
TEST(ObjectUngroup, TransformsAgreeWithCairo) {
  // The fixed seed makes every run draw the same matrices, and `round` in the messages tells which
  // draw failed.
  std::mt19937 rng(39);
  std::uniform_real_distribution<double> number(-3, 3), move(-500, 500);
  // Values in braces are evaluated from left to right, so the draws land in the same fields each
  // time.
  const auto random_affine = [&] { return Affine{number(rng), number(rng), number(rng), number(rng), move(rng), move(rng)}; };
  const auto to_cairo = [](const Affine& m) {
    cairo_matrix_t c;
    // cairo takes the values as xx, yx, xy, yy, x0, y0. That is why `b` is compared with yx and
    // `c` with xy below.
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
    return c;
  };
  for (int round = 0; round < 20; ++round) {
    const Affine outer = random_affine();
    std::vector<Item> members;
    for (std::uint64_t k = 0; k < 3; ++k) members.push_back(shape_item(51 + k, {0, 0, 10, 10}, random_affine()));
    Document doc = arrange_doc({1});
    // `members` is read again after the command for the transforms from before, so it is passed on
    // without being moved from.
    make_mut(doc.spreads[0]).items.push_back(share(group_of(50, members, outer)));
    auto s = arrange_session(std::move(doc));
    ASSERT_EQ(arrange_run(*s, "object.ungroup", R"({"ids": [50]})"), "null");
    for (const Item& m : members) {
      const cairo_matrix_t own = to_cairo(m.xf), group = to_cairo(outer);
      cairo_matrix_t want;
      cairo_matrix_multiply(&want, &own, &group);  // own first, then the group's
      const Affine& got = s->active_doc()->document->item(m.id)->xf;
      // The moves reach at most 3·500 + 3·500 + 500 = 3500, where rounding of doubles is far below
      // this bound.
      constexpr double tolerance = 1e-9;
      EXPECT_NEAR(got.a, want.xx, tolerance) << round;
      EXPECT_NEAR(got.b, want.yx, tolerance) << round;
      EXPECT_NEAR(got.c, want.xy, tolerance) << round;
      EXPECT_NEAR(got.d, want.yy, tolerance) << round;
      EXPECT_NEAR(got.e, want.x0, tolerance) << round;
      EXPECT_NEAR(got.f, want.y0, tolerance) << round;
    }
  }
}

// Composed transforms that overflow are not stored: such a group stays a group.
TEST(ObjectUngroup, KeepsAGroupWhoseTransformsOverflow) {
  // The member's own scale makes its box 1e-300 · 1e300 = 1 wide, and the group's makes that
  // 1e300, still finite. The product of the scales would be 1e600, beyond the largest double
  // (about 1.8e308), so composing them gives infinity.
  Document doc = arrange_doc({1});
  make_mut(doc.spreads[0]).items.push_back(
      share(group_of(50, {shape_item(51, {0, 0, 1e-300, 1e-300}, Affine::scale(1e300, 1e300))}, Affine::scale(1e300, 1e300))));
  auto s = arrange_session(std::move(doc));
  s->active_doc()->selection.items = {ItemId{50}};
  // Not an error for the caller: the command returns normally, the group keeps its id and place,
  // and the selection empties because no member was released.
  EXPECT_EQ(arrange_run(*s, "object.ungroup", "{}"), "null");
  EXPECT_EQ(arrange_order(*s), (std::vector<std::uint64_t>{1, 50}));
  EXPECT_TRUE(s->active_doc()->selection.items.empty());
}

}  // namespace
}  // namespace qv
