// The object commands at their limits: groups nested 100,000 deep, lists of 100,000 ids and bad
// arguments of every kind, through Session::execute over the program's registry. Nothing may exhaust
// the stack, and a refused command changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "text_document.hpp"

namespace qv {
namespace {

using compose::test::shape_item;
using test::js;

// Builds a document around one very deep chain of groups, or takes the small text document, wraps
// it in a session and sends commands by name with JSON parameters. Each outcome comes back as one
// string, either compact JSON or the error's message, so a success and a refusal are compared in
// the same way. The deep test runs its commands in sequence on one session, each step relying on
// what the earlier ones left. The two table tests open a new session for every case.
constexpr std::size_t kDeep = 100'000;
constexpr std::uint64_t kTop = 10;                // the outermost group
constexpr std::uint64_t kInnermost = 10 + kDeep;  // the shape inside the innermost group

// One spread holding shape 1, then a chain of kDeep groups (ids 10, 11, ...), each moved by (1, 0),
// around shape kInnermost labelled "deep", then shape 2.
Document limits_deep_doc() {
  // Ids must not collide: the groups take 10 to 100009, the shape inside them is 100010, and the
  // two plain shapes are 1 and 2.
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Item inner = shape_item(kInnermost, {0, 0, 10, 10});
  inner.label = "deep";
  // Built from the inside out by moving, so no level copies the chain below it. The test `k-- > 0`
  // lets the body see 99999 down to 0 without an unsigned wrap, and the last group made is the
  // outermost, id 10.
  for (std::size_t k = kDeep; k-- > 0;) {
    Item g(ItemId{kTop + k}, LayerId{1}, Shape::group, PathData{});
    g.xf = Affine::translate(1, 0);
    g.content = Content::Group({share(std::move(inner))});
    inner = std::move(g);
  }
  std::vector<Item> items;
  items.push_back(shape_item(1, {0, 0, 5, 5}));
  items.push_back(std::move(inner));
  items.push_back(shape_item(2, {0, 0, 5, 5}));
  doc.spreads.push_back(share(compose::test::spread_of(1, std::move(items))));
  // Above every id in use. New ids are counted up from here, so the first one handed out is
  // 200001.
  doc.next_id = 2 * kDeep;
  return doc;
}

std::unique_ptr<Session> limits_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// The error's message and the result share one return type, so a command that fails unexpectedly
// shows its reason in the failed comparison.
std::string limits_run(Session& s, std::string_view name, const json::Value& params) {
  const EngineResult<json::Value> r = s.execute(name, params);
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// Lists top-level items of the first spread only, without going into groups. The list runs from
// back to front, as the arrange steps below show.
std::vector<std::uint64_t> limits_order(const Session& s) {
  std::vector<std::uint64_t> out;
  for (const Shared<Item>& it : s.active_doc()->document->spreads[0]->items) out.push_back(it->id.value);
  return out;
}

TEST(ObjectLimits, GroupsNestedDeepGoThroughTheCommands) {
  auto s = limits_session(limits_deep_doc());
  DocState& d = *s->active_doc();
  const std::string innermost = std::to_string(kInnermost);
  EXPECT_EQ(limits_run(*s, "object.findByLabel", js(R"({"label": "deep"})")), "{\"ids\":[" + innermost + "]}");
  // Spread points reach the innermost shape through every group: each of the chain moves by 1.
  EXPECT_EQ(limits_run(*s, "path.setAnchor", js("{\"id\": " + innermost + R"(, "anchor": 0, "p": [100005, 7]})")), "null");
  // The 100,000 groups add 100,000 to x and nothing to y, so the spread point (100005, 7) is (5,
  // 7) in the shape's own coordinates.
  EXPECT_EQ(d.document->item(ItemId{kInnermost})->path.subpaths[0].anchors[0].p, (Point{5, 7}));
  EXPECT_EQ(limits_run(*s, "path.moveAnchors", js("{\"id\": " + innermost + R"(, "anchors": [[0, 0]], "dx": 1, "dy": -1})")),
            "null");
  // A shift is not changed by translations: (5, 7) moved by (1, -1) gives (6, 6), with no group
  // offset taken off.
  EXPECT_EQ(d.document->item(ItemId{kInnermost})->path.subpaths[0].anchors[0].p, (Point{6, 6}));
  EXPECT_EQ(limits_run(*s, "object.lock", js("{\"ids\": [" + innermost + "]}")), R"({"changed":1})");
  EXPECT_TRUE(d.document->item(ItemId{kInnermost})->locked);
  // The shape was locked just above, and its content still changes.
  EXPECT_EQ(limits_run(*s, "object.content", js("{\"ids\": [" + innermost + "], \"type\": \"text\"}")), "null");
  EXPECT_TRUE(d.document->item(ItemId{kInnermost})->content.text());
  EXPECT_EQ(limits_run(*s, "object.arrange", js(R"({"to": "back", "ids": [10]})")), "null");
  EXPECT_EQ(limits_order(*s), (std::vector<std::uint64_t>{10, 1, 2}));
  EXPECT_EQ(limits_run(*s, "object.arrange", js(R"({"to": "forward", "ids": [10]})")), "null");
  EXPECT_EQ(limits_order(*s), (std::vector<std::uint64_t>{1, 10, 2}));
  // Ungrouping the outermost group hands its one member the composed transform.
  EXPECT_EQ(limits_run(*s, "object.ungroup", js(R"({"ids": [10]})")), "null");
  EXPECT_EQ(limits_order(*s), (std::vector<std::uint64_t>{1, 11, 2}));
  // Group 10's shift of 1 is added to group 11's own shift of 1.
  EXPECT_EQ(d.document->item(ItemId{11})->xf, Affine::translate(2, 0));
  EXPECT_EQ(d.selection.items, std::vector{ItemId{11}});
  // The expected id is 200002, not 200001, because an earlier command in this sequence has already
  // taken one new id.
  EXPECT_EQ(limits_run(*s, "object.group", js(R"({"ids": [2, 11]})")),
            "{\"id\":" + std::to_string(2 * kDeep + 2) + "}");
  EXPECT_EQ(limits_run(*s, "object.findByLabel", js(R"({"label": "deep"})")), "{\"ids\":[" + innermost + "]}");
  // Eight commands changed the document: two path edits, lock, content, two arranges, ungroup and
  // group. The two label searches leave no undo step.
  EXPECT_EQ(d.history.undo.size(), 8u);
}

// An id list of 100,000 values of every kind: the ids that name items count, the rest are passed
// over, and nothing else happens.
TEST(ObjectLimits, HundredThousandIds) {
  json::Array ids;
  for (std::size_t i = 0; i < 100'000; ++i) {
    // 100,000 is 14,285 sevens and 5 over, so cases 0 to 4 occur 14,286 times each and the last
    // two 14,285 times. Items 10 and 40 exist; the ids from 1,000,001 up name nothing.
    switch (i % 7) {
      case 0: ids.emplace_back(std::uint64_t{10}); break;
      case 1: ids.emplace_back(std::uint64_t{1'000'000 + i}); break;
      case 2: ids.emplace_back(-static_cast<std::int64_t>(i)); break;
      case 3: ids.emplace_back(0.5 + double(i)); break;
      case 4: ids.emplace_back(std::to_string(i)); break;
      case 5: ids.emplace_back(); break;
      default: ids.emplace_back(std::uint64_t{40}); break;
    }
  }
  const auto with_ids = [&](std::string_view params) {
    json::Value v = js(params);
    // The list is copied into each case's parameters, so every command gets all of it. The
    // parameters must be a JSON object, since the pointer is used unchecked.
    v.if_object()->insert_or_assign("ids", json::Value(ids));
    return v;
  };
  // Repeats are counted each time. Lock and setLayer count every value that reads as an id, even
  // one naming no item: 14,286 + 14,286 + 14,285 = 42,857. The swap counts existing items only,
  // 14,286 + 14,285 = 28,571, and fittingOptions just the 14,285 mentions of item 40.
  const struct {
    std::string_view name, params, result;
  } cases[] = {
      {"object.lock", "{}", R"({"changed":42857})"},
      {"object.swapFillStroke", "{}", R"({"changed":28571})"},
      {"object.content", R"({"type": "unassigned"})", "null"},
      {"object.fittingOptions", R"({"autoFit": true})", R"({"changed":14285})"},
      {"object.fit", R"({"mode": "centerContent"})", "null"},
      {"object.arrange", R"({"to": "front"})", "null"},
      {"object.arrange", R"({"to": "forward"})", "null"},
      {"object.group", "{}", R"({"id":1001})"},
      {"object.ungroup", "{}", "null"},
      {"object.setLayer", R"({"layer": 1})", R"({"changed":42857})"},
  };
  for (const auto& c : cases) {
    // A new document each time keeps the cases independent; the group's id 1001 holds only while
    // no earlier case has used up ids.
    auto s = limits_session(test::text_document());
    DocState& d = *s->active_doc();
    d.selection.items = {ItemId{30}};
    EXPECT_EQ(limits_run(*s, c.name, with_ids(c.params)), c.result) << c.name << " " << c.params;
    // Item 30 is selected but not listed, so after object.lock this shows that the ids given
    // replace the selection.
    EXPECT_FALSE(d.document->item(ItemId{30})->locked);
    EXPECT_TRUE(d.document->check()) << c.name;
  }
}

// Bad arguments give the commands' own texts and change nothing.
TEST(ObjectLimits, BadArgumentsChangeNothing) {
  // As deep as a command's parameters may nest.
  std::string deep(120, '[');
  deep += std::string(120, ']');
  // The parameters and errors own their text because some are joined at run time, and a view of
  // such a temporary would dangle. For setLayer, 1e300 does not read as an id and counts as
  // missing, while the largest unsigned 64-bit number does and is looked up. An unknown fitting is
  // reported ahead of the bad crop beside it.
  const struct {
    std::string_view name;
    std::string params, error;
  } cases[] = {
      {"object.fill", R"({"swatch": 5})", "invalid parameters for `object.fill`: missing swatch"},
      {"object.fill", R"({"tint": 1e308})", "invalid parameters for `object.fill`: `tint` is 0..1"},
      {"object.fill", R"({"swatch": "Blak"})",
       "invalid parameters for `object.fill`: swatch: no swatch named `Blak`; create one with `swatch.create` and "
       "use its returned name"},
      {"object.setLayer", R"({"layer": 1e300})", "invalid parameters for `object.setLayer`: missing layer"},
      {"object.setLayer", R"({"layer": 18446744073709551615})",
       "invalid parameters for `object.setLayer`: no layer 18446744073709551615"},
      {"object.matchAttributes", R"({"from": [40]})", "invalid parameters for `object.matchAttributes`: missing from"},
      {"object.fittingOptions", R"({"crop": )" + deep + "}",
       "invalid parameters for `object.fittingOptions`: bad `crop`: " + deep + " (n or [t, l, b, r])"},
      {"object.fittingOptions", R"({"fitting": "", "crop": "x"})",
       "invalid parameters for `object.fittingOptions`: unknown fitting ``"},
      {"object.fit", R"({"mode": "fitFrameToContent ", "ids": [40]})",
       "invalid parameters for `object.fit`: unknown mode `fitFrameToContent `"},
  };
  for (const auto& c : cases) {
    Document doc = test::text_document();
    doc.swatches.push_back(Swatch{});
    // With this swatch present, the refusal of `Blak` shows that a near name is not accepted.
    doc.swatches.back().name = "[Black]";
    auto s = limits_session(std::move(doc));
    DocState& d = *s->active_doc();
    // Gives the commands that name no ids a target, so they fail on their arguments and not for
    // want of a selection.
    d.selection.items = {ItemId{40}};
    const DocPtr before = d.document;
    const auto params = json::parse(c.params);
    // Stops before the parse result is used below; the text is cut to 40 characters because the
    // nested case is long.
    ASSERT_TRUE(params) << c.params.substr(0, 40);
    EXPECT_EQ(limits_run(*s, c.name, *params), c.error) << c.name;
    EXPECT_EQ(d.document, before) << c.name;
    // A refused command must not leave an empty undo step either.
    EXPECT_TRUE(d.history.undo.empty()) << c.name;
  }
}

}  // namespace
}  // namespace qv
