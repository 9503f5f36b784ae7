// The anchored object commands: items moved into text, their placement changed, released back onto
// the spread where composition set them, and listed; run through the session over the program's
// registry on the text command tests' document.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/anchored/commands.hpp"
#include "creation_fixture.hpp"
#include "engine_fixture.hpp"

namespace qv {
namespace {

using test::js;
using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;
using test::js;

constexpr std::string_view kObj = "\xEE\x80\x8E";

TextSel caret(std::uint64_t story, std::uint64_t anchor, std::uint64_t focus) {
  TextSel t;
  t.story = StoryId{story};
  t.anchor = anchor;
  t.focus = focus;
  return t;
}

// The text command document with a rotated group 70 (30°, at (200, 600)) holding the rectangle 71
// (0, 0)–(40, 20) scaled by (2, 1) and a group 72 moved by (5, 5) holding the oval 73 (0, 0)–(10, 10).
Document anchored_document() {
  using compose::test::group_of;
  using compose::test::shape_item;
  Document doc = test::text_document();
  Item oval = shape_item(73, {0, 0, 10, 10});
  oval.shape = Shape::oval;
  Item group = group_of(70,
                        {shape_item(71, {0, 0, 40, 20}, Affine::scale(2, 1)),
                         group_of(72, {std::move(oval)}, Affine::translate(5, 5))},
                        Affine::translate(200, 600) * Affine::rotate(std::numbers::pi / 6));
  make_mut(doc.spreads.front()).items.push_back(share(std::move(group)));
  return doc;
}

// A JSON text written as the engine writes it (keys in order), so answers compare as text.
std::string norm(std::string_view text) {
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return std::string(text);
  return json::to_compact(js(text)).value();
}

const Story& story_of(const Session& s, std::uint64_t id) { return *doc_of(s).story(StoryId{id}); }

// ---- Inserting ----

// Every row starts again from the document, with the caret of the row (if any): refusals change
// nothing; accepted rows answer as written and leave the markers where `text` shows them.
TEST(AnchoredInsert, EdgeCases) {
  struct Case {
    const char* params;
    std::optional<TextSel> sel;
    const char* answer;
    const char* text;  // story 1 afterwards, "#" for each marker; empty for a refusal
  };
  const Case cases[] = {
      {R"({"ids": [10], "story": 1})", {}, "invalid parameters for `anchored.insert`: text frames can't be anchored yet", ""},
      {R"({"ids": [41, 20], "story": 1})", {}, "invalid parameters for `anchored.insert`: text frames can't be anchored yet", ""},
      {R"({"story": 1})", {}, "invalid parameters for `anchored.insert`: missing ids", ""},
      {R"({"ids": 41, "story": 1})", {}, "invalid parameters for `anchored.insert`: missing ids", ""},
      {R"({"ids": [41, 999], "story": 1})", {}, "invalid parameters for `anchored.insert`: no item 999", ""},
      {R"({"ids": [41, 41], "story": 1})", {}, "no such item i41", ""},
      {R"({"ids": [41], "story": 77})", {}, "no such story s77", ""},
      {R"({"ids": [41], "pos": 3})", {}, "invalid parameters for `anchored.insert`: give `story` or place the insertion point in story text", ""},
      {R"({"ids": [41], "position": "floating", "story": 1})", {}, "invalid parameters for `anchored`: unknown position `floating`", ""},
      {R"({"ids": [41], "position": "custom", "xRelative": "page", "story": 1})", {}, "invalid parameters for `anchored`: `xRelative`: anchor|textFrame|columnEdge|pageMargin|pageEdge", ""},
      // `story` without `pos`, and `pos` past the end: the end of the story.
      {R"({"ids": [41], "story": 1})", {}, R"({"pos":14,"story":1})", "Hello world#"},
      {R"({"ids": [41], "story": 1, "pos": 100})", {}, R"({"pos":14,"story":1})", "Hello world#"},
      {R"({"ids": [41], "story": 1, "pos": "5"})", {}, R"({"pos":14,"story":1})", "Hello world#"},
      // Two items at byte 5.
      {R"({"ids": [40, 41], "story": 1, "pos": 5})", {}, R"({"pos":11,"story":1})", "Hello## world"},
      // `pos` without `story`: the insertion point; a range stays, the objects go before it.
      {R"({"ids": [41], "pos": 9})", caret(1, 2, 2), R"({"pos":5,"story":1})", "He#llo world"},
      {R"({"ids": [41]})", caret(1, 8, 2), R"({"pos":5,"story":1})", "He#llo world"},
      {R"({"ids": [], "story": 1, "pos": 3})", {}, R"({"pos":3,"story":1})", "Hello world"},
      // A member of a group goes alone; the group keeps its other members.
      {R"({"ids": [73], "story": 1, "pos": 0})", {}, R"({"pos":3,"story":1})", "#Hello world"},
  };
  for (const Case& c : cases) {
    auto s = session_on(anchored_document());
    DocState& d = *s->active_doc();
    if (c.sel) d.selection.text = *c.sel;
    const DocPtr before = d.document;
    const Selection sel_before = d.selection;
    EXPECT_EQ(run(*s, "anchored.insert", c.params), norm(c.answer)) << c.params;
    if (std::string_view(c.text).empty()) {
      EXPECT_EQ(d.document, before) << c.params;
      EXPECT_EQ(d.selection, sel_before) << c.params;
      continue;
    }
    std::string shown = story_of(*s, 1).text;
    for (std::size_t at = shown.find(kObj); at != std::string::npos; at = shown.find(kObj)) shown.replace(at, 3, "#");
    EXPECT_EQ(shown, c.text) << c.params;
    EXPECT_TRUE(d.selection.items.empty()) << c.params;
    ASSERT_TRUE(d.selection.text) << c.params;
    EXPECT_EQ(d.selection.text->anchor, d.selection.text->focus) << c.params;
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.params;
    // Anchoring no object changes nothing and makes no step.
    if (std::string_view(c.params).starts_with(R"({"ids": [],)")) {
      EXPECT_TRUE(d.history.undo.empty()) << c.params;
      continue;
    }
    ASSERT_FALSE(d.history.undo.empty()) << c.params;
    EXPECT_EQ(d.history.undo.back().label, "Insert Anchored Object…");
  }
}

// Two objects at byte 5 list at 5 and 8, after an object earlier in the story; the items left the page.
TEST(AnchoredInsert, ListedInTextOrder) {
  auto s = session_on(anchored_document());
  ASSERT_EQ(run(*s, "anchored.insert", R"({"ids": [73], "story": 1, "pos": 0})"), R"({"pos":3,"story":1})");
  ASSERT_EQ(run(*s, "anchored.insert", R"({"ids": [40, 41], "story": 1, "pos": 8})"), R"({"pos":14,"story":1})");
  EXPECT_FALSE(doc_of(*s).item(ItemId{40}));
  EXPECT_FALSE(doc_of(*s).find(ItemId{41}));
  const std::string listed = run(*s, "anchored.list", "{}");
  EXPECT_EQ(listed,
            norm(R"([{"story":1,"index":0,"pos":0,"position":{"kind":"inline","y_offset":0.0},"size":[13.660254037844386,13.660254037844386]},)"
            R"({"story":1,"index":1,"pos":8,"position":{"kind":"inline","y_offset":0.0},"size":[80.0,100.0]},)"
            R"({"story":1,"index":2,"pos":11,"position":{"kind":"inline","y_offset":0.0},"size":[80.0,100.0]}])"));
  EXPECT_EQ(run(*s, "anchored.list", R"({"story": 1})"), listed);
  EXPECT_EQ(run(*s, "anchored.list", R"({"story": 77})"), "[]");
  EXPECT_EQ(run(*s, "anchored.list", R"({"story": 2})"), "[]");
  EXPECT_EQ(run(*s, "anchored.list", R"({"story": "2"})"), listed) << "a story of another type is ignored";
  // Listing changes nothing and makes no step.
  EXPECT_EQ(s->active_doc()->history.undo.size(), 2u);
}

// A member named before its enclosing group goes into the text alone, and the group after it without
// it, so each id stands in the document once; named after its group it is gone with the group, and
// the command is refused as for an id named twice.
TEST(AnchoredInsert, AMemberNamedBeforeItsGroupIsAnchoredOnce) {
  auto s = session_on(anchored_document());
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "anchored.insert", R"({"ids": [70, 73], "story": 1})"), "no such item i73");
  EXPECT_EQ(s->active_doc()->document, before);

  ASSERT_EQ(run(*s, "anchored.insert", R"({"ids": [73, 70], "story": 1})"), R"({"pos":17,"story":1})");
  const Story& story = story_of(*s, 1);
  ASSERT_EQ(story.objects.size(), 2u);
  std::map<ItemId, int> seen;
  for (const Shared<AnchoredObject>& o : story.objects) o->item.walk([&](const Item& it) { ++seen[it.id]; });
  for (const ItemId id : doc_of(*s).all_items()) ++seen[id];
  EXPECT_EQ(seen[ItemId{73}], 1);
  EXPECT_EQ(story.objects[0]->item.id, ItemId{73});
  EXPECT_EQ(story.objects[1]->item.id, ItemId{70});
  for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << "item " << id.value;
  // The oval still shows where it did: its transform carries the groups' that held it.
  const Rect box = story.objects[0]->item.bounds();
  EXPECT_NEAR(box.x0, 0, 1e-9);
  EXPECT_NEAR(box.y0, 0, 1e-9);
  EXPECT_NEAR(box.width(), 13.660254037844386, 1e-9);
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

// Whether two documents hold the same items (compared deep, spread by spread) and the same stories
// with the same threads: all that taking items out of the page may change.
bool same_items(const Document& a, const Document& b) {
  const auto lists = [](const Document& d) {
    std::vector<const std::vector<Shared<Item>>*> out;
    for (const auto* spreads : {&d.spreads, &d.parents}) {
      for (const Shared<Spread>& sp : *spreads) out.push_back(&sp->items);
    }
    return out;
  };
  const auto la = lists(a), lb = lists(b);
  if (la.size() != lb.size()) return false;
  for (std::size_t k = 0; k < la.size(); ++k) {
    if (!std::equal(la[k]->begin(), la[k]->end(), lb[k]->begin(), lb[k]->end(),
                    [](const Shared<Item>& x, const Shared<Item>& y) { return *x == *y; })) {
      return false;
    }
  }
  return std::equal(a.stories.begin(), a.stories.end(), b.stories.begin(), b.stories.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.second->frames == y.second->frames && x.second->text == y.second->text;
  });
}

// The items taken one after another, as anchored.insert took them before it took them in one walk:
// each looked up, copied through its groups and removed in its turn.
EngineResult<std::vector<Item>> take_one_by_one(Document& doc, std::span<const ItemId> ids) {
  for (const ItemId id : ids) {
    const std::optional<ItemLocation> at = doc.find(id);
    const Item* item = at ? doc.item_at(*at) : nullptr;
    if (!item) return std::unexpected(cmd::bad("anchored.insert", "no item " + std::to_string(id.value)));
    bool holds_text = false;
    item->walk([&](const Item& it) { holds_text = holds_text || it.content.text() != nullptr; });
    if (holds_text) return std::unexpected(cmd::bad("anchored.insert", "text frames can't be anchored yet"));
  }
  std::vector<Item> copies;
  for (const ItemId id : ids) {
    const std::optional<ItemLocation> at = doc.find(id);
    const Item* item = at ? doc.item_at(*at) : nullptr;
    if (!item) return std::unexpected(EngineError::from(DocError(DocError::NoSuchItem{id})));
    Item copy = *item;
    copy.xf = doc.parent_xf(*at) * copy.xf;
    if (auto removed = doc.remove_item(id); !removed) return std::unexpected(EngineError::from(removed.error()));
    copies.push_back(std::move(copy));
  }
  return copies;
}

// On random documents of turned, nested groups and random lists of ids (repeats, unknown ids, text
// frames, members before and after their groups), taking the items in one walk gives what taking
// them one by one gives: the same refusal, or the same copies and the same document after.
TEST(AnchoredInsert, TakenAtOnceAsOneByOne) {
  int taken = 0, refused = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::uint64_t next = 2000;
    const std::function<Item(int)> tree = [&](int depth) -> Item {
      const std::uint64_t id = next++;
      const Affine xf = Affine::translate(double(pick(50)), double(pick(50))) * Affine::rotate(double(pick(7)) * 0.3);
      if (depth >= 4 || pick(3) == 0) return compose::test::shape_item(id, {0, 0, double(1 + pick(30)), 10}, xf);
      std::vector<Item> members;
      for (std::size_t k = 1 + pick(3); k-- > 0;) members.push_back(tree(depth + 1));
      return compose::test::group_of(id, std::move(members), xf);
    };
    Document base = anchored_document();
    for (int k = 0; k < 3; ++k) make_mut(base.spreads.front()).items.push_back(share(tree(0)));
    make_mut(base.parents.front()).items.push_back(share(tree(1)));
    base.next_id = 5000;
    std::vector<std::pair<std::size_t, ItemId>> pool;  // depth, id
    for (const auto* list : {&base.spreads, &base.parents}) {
      for (const Shared<Spread>& sp : *list) {
        for (const Shared<Item>& top : sp->items) {
          top->walk([&](const Item& it) { pool.emplace_back(base.find(it.id)->path.size(), it.id); });
        }
      }
    }
    std::vector<ItemId> ids;
    const std::size_t n = pick(9);
    if (seed % 2) {
      // Distinct ids, the deepest first: a member always before the groups holding it.
      std::shuffle(pool.begin(), pool.end(), rng);
      pool.resize(std::min(n, pool.size()));
      std::stable_sort(pool.begin(), pool.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      for (const auto& [depth, id] : pool) ids.push_back(id);
    } else {
      for (std::size_t k = 0; k < n; ++k) ids.push_back(pick(12) == 0 ? ItemId{9999} : pool[pick(pool.size())].second);
    }
    Document at_once = base, one_by_one = base;
    const EngineResult<std::vector<Item>> a = cmd::anchored::take_items(at_once, ids);
    const EngineResult<std::vector<Item>> b = take_one_by_one(one_by_one, ids);
    std::string where = "seed " + std::to_string(seed) + ", ids";
    for (const ItemId id : ids) where += " " + std::to_string(id.value);
    ASSERT_EQ(a.has_value(), b.has_value()) << where << ": " << (a ? b.error().message() : a.error().message());
    if (!a) {
      EXPECT_EQ(a.error().message(), b.error().message()) << where;
      EXPECT_TRUE(same_items(at_once, base)) << where << ": a refusal changes nothing";
      ++refused;
      continue;
    }
    ++taken;
    EXPECT_EQ(*a, *b) << where;
    EXPECT_TRUE(same_items(at_once, one_by_one)) << where;
    if (!ids.empty()) {
      EXPECT_FALSE(same_items(at_once, base)) << where;
    }
  }
  EXPECT_GT(taken, 100);
  EXPECT_GT(refused, 50);
}

// On random stories (runs of two formats, paragraphs, a table, objects anchored before, a character
// of two bytes) and positions, anchoring the items with one insertion of their markers leaves the
// story that inserting them one at a time leaves, but for the change counter, raised once.
TEST(AnchoredInsert, AnchoredAtOnceAsOneAtATime) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    Document doc = test::text_document();
    Story& s = *doc.story_mut(StoryId{1});
    s.replace(0, s.text.size(), "ab\xC3\xA9" "c\nde");
    s.format_chars(1, 4, [](CharFormat& f) { f.style = "Emphasis"; });
    if (pick(2)) s.insert_table(pick(s.text.size() + 1), Table::new_(7, 1, 1, 0, 0, 50));
    for (std::size_t k = pick(4); k-- > 0;) {
      s.insert_object(pick(s.text.size() + 1), AnchoredObject(compose::test::shape_item(500 + k, {0, 0, 3, 3}), AnchorPosition{}));
    }
    std::vector<Item> items;
    for (std::size_t k = pick(6); k-- > 0;) {
      items.push_back(compose::test::shape_item(600 + k, {double(k), 2, 9, 9}, Affine::rotate(double(k))));
    }
    const std::size_t pos = pick(s.text.size() + 3);
    const AnchorPosition placement = pick(2) ? AnchorPosition{} : AnchorPosition{AnchorPosition::AboveLine{}};

    Document one_at_a_time = doc;
    Story& t = *one_at_a_time.story_mut(StoryId{1});
    std::size_t at = story::snap(t.text, pos);
    for (Item item : items) {
      const Rect box = item.bounds();
      item.xf = Affine::translate(-box.x0, -box.y0) * item.xf;
      t.insert_object(at, AnchoredObject(std::move(item), placement));
      at += kObj.size();
    }
    const std::uint64_t rev = s.rev;
    const auto end = cmd::anchored::anchor_items(doc, StoryId{1}, pos, items, placement);
    const std::string where = "seed " + std::to_string(seed);
    ASSERT_TRUE(end) << where;
    EXPECT_EQ(*end, at) << where;
    const Story& a = *doc.story(StoryId{1});
    EXPECT_EQ(a.text, t.text) << where;
    EXPECT_EQ(a.chars, t.chars) << where;
    EXPECT_EQ(a.paras, t.paras) << where;
    EXPECT_EQ(a.tables.size(), t.tables.size()) << where;
    ASSERT_EQ(a.objects.size(), t.objects.size()) << where;
    for (std::size_t k = 0; k < a.objects.size(); ++k) EXPECT_EQ(*a.objects[k], *t.objects[k]) << where << " object " << k;
    EXPECT_EQ(a.rev, items.empty() ? rev : rev + 1) << where;
    EXPECT_TRUE(a.check()) << where;
  }
}

// Thousands of ids in one command, every group named after its members: each item is anchored once.
TEST(AnchoredLarge, ManyIdsAtOnce) {
  Document doc = test::text_document();
  std::vector<std::uint64_t> named;
  for (std::uint64_t k = 0; k < 1000; ++k) {
    const std::uint64_t g = 10'000 + 3 * k;
    make_mut(doc.spreads.front()).items.push_back(share(compose::test::group_of(
        g, {compose::test::shape_item(g + 1, {0, 0, 5, 5}), compose::test::shape_item(g + 2, {0, 0, 5, 5})},
        Affine::translate(double(k % 50), 0))));
    named.insert(named.end(), {g + 1, g});  // one member alone, then its group with the other one
  }
  doc.next_id = 14'000;
  auto s = session_on(std::move(doc));
  std::string params = R"({"story": 1, "pos": 0, "ids": [)";
  for (std::size_t k = 0; k < named.size(); ++k) params += (k ? "," : "") + std::to_string(named[k]);
  params += "]}";
  EXPECT_EQ(run(*s, "anchored.insert", params), R"({"pos":6000,"story":1})");
  const Story& story = story_of(*s, 1);
  ASSERT_EQ(story.objects.size(), 2000u);
  EXPECT_EQ(story.objects[1]->item.content.group()->items.size(), 1u);
  EXPECT_EQ(story.objects[1]->item.content.group()->items[0]->id, ItemId{10'002});
  EXPECT_FALSE(doc_of(*s).find(ItemId{10'002}));
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

// An item in a rotated, scaled, nested group keeps its look: its stored transform is the groups'
// and its own composed (as cairo composes them), moved so that its box's corner is at (0, 0).
TEST(AnchoredInsert, KeepsTheLookOfAnItemInRotatedGroups) {
  auto s = session_on(anchored_document());
  const Document& doc = doc_of(*s);
  const auto to_cairo = [](const Affine& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
    return c;
  };
  const Item& group = *doc.item(ItemId{70});
  struct Case {
    std::uint64_t id;
    std::vector<Affine> chain;  // outermost first
  };
  const Case cases[] = {
      {71, {group.xf, doc.item(ItemId{71})->xf}},
      {73, {group.xf, doc.item(ItemId{72})->xf, doc.item(ItemId{73})->xf}},
  };
  for (const Case& c : cases) {
    auto t = session_on(anchored_document());
    cairo_matrix_t want = to_cairo(c.chain.back());
    for (auto it = c.chain.rbegin() + 1; it != c.chain.rend(); ++it) {
      const cairo_matrix_t outer = to_cairo(*it);
      cairo_matrix_t product;
      cairo_matrix_multiply(&product, &want, &outer);  // inner first, then the enclosing group's
      want = product;
    }
    ASSERT_EQ(run(*t, "anchored.insert", "{\"ids\": [" + std::to_string(c.id) + "], \"story\": 1}"),
              R"({"pos":14,"story":1})");
    const Story& story = story_of(*t, 1);
    ASSERT_EQ(story.objects.size(), 1u);
    const Item& stored = story.objects[0]->item;
    EXPECT_EQ(stored.id, ItemId{c.id});
    constexpr double tolerance = 1e-9;
    EXPECT_NEAR(stored.xf.a, want.xx, tolerance) << c.id;
    EXPECT_NEAR(stored.xf.b, want.yx, tolerance) << c.id;
    EXPECT_NEAR(stored.xf.c, want.xy, tolerance) << c.id;
    EXPECT_NEAR(stored.xf.d, want.yy, tolerance) << c.id;
    const Rect box = stored.bounds();
    EXPECT_NEAR(box.x0, 0, tolerance) << c.id;
    EXPECT_NEAR(box.y0, 0, tolerance) << c.id;
    // The same corner seen through cairo: the box of the item's corners under the composed matrix.
    const Rect path = stored.path.bounds().value();
    double x0 = INFINITY, y0 = INFINITY;
    for (const Point p : {Point{path.x0, path.y0}, Point{path.x1, path.y0}, Point{path.x0, path.y1}, Point{path.x1, path.y1}}) {
      double x = p.x, y = p.y;
      cairo_matrix_transform_point(&want, &x, &y);
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
    }
    EXPECT_NEAR(stored.xf.e, want.x0 - x0, 1e-9) << c.id;
    EXPECT_NEAR(stored.xf.f, want.y0 - y0, 1e-9) << c.id;
    EXPECT_TRUE(sound_and_saves(doc_of(*t)));
  }
}

// ---- Options ----

TEST(AnchoredOptions, EdgeCases) {
  struct Case {
    std::optional<TextSel> sel;
    const char* params;
    const char* answer;
  };
  // Story 1 holds "Hello" object 0, object 1 " world" (markers at 5 and 8); object 1 is custom with
  // offsets 4 and 6, points 3 and 5, kept within its column.
  const Case cases[] = {
      // The caret between the markers: the object after it.
      {caret(1, 8, 8), R"({"position": "aboveLine"})",
       R"({"position":{"kind":"aboveLine","align":"left","space_before":0.0,"space_after":0.0}})"},
      {caret(1, 5, 5), R"({"yOffset": 2.5})", R"({"position":{"kind":"inline","y_offset":2.5}})"},
      // The caret just after the last marker: the one before it.
      {caret(1, 11, 11), R"({"yOffset": -1})",
       R"({"position":{"kind":"custom","x_relative":"pageEdge","y_relative":"columnEdge","x_offset":4.0,"y_offset":-1.0,"object_point":3,"ref_point":5,"keep_within_column":true}})"},
      // A range holding a marker.
      {caret(1, 12, 2), R"({})", R"({"position":{"kind":"inline","y_offset":0.0}})"},
      {std::nullopt, R"({"story": 1, "index": 0, "position": "custom"})",
       R"({"position":{"kind":"custom","x_relative":"textFrame","y_relative":"anchor","x_offset":0.0,"y_offset":0.0,"object_point":0,"ref_point":0,"keep_within_column":false}})"},
      {std::nullopt, R"({"story": 1, "index": 1, "objectPoint": 12, "refPoint": -1})",
       R"({"position":{"kind":"custom","x_relative":"pageEdge","y_relative":"columnEdge","x_offset":4.0,"y_offset":6.0,"object_point":8,"ref_point":5,"keep_within_column":true}})"},
      {std::nullopt, R"({"story": 1, "index": 1, "objectPoint": 2.5, "keepWithinColumn": 0, "xOffset": "7"})",
       R"({"position":{"kind":"custom","x_relative":"pageEdge","y_relative":"columnEdge","x_offset":4.0,"y_offset":6.0,"object_point":3,"ref_point":5,"keep_within_column":true}})"},
      {std::nullopt, R"({"story": 1, "index": 1, "position": "custom", "yRelative": "pageMargin", "keepWithinColumn": false})",
       R"({"position":{"kind":"custom","x_relative":"pageEdge","y_relative":"pageMargin","x_offset":4.0,"y_offset":6.0,"object_point":3,"ref_point":5,"keep_within_column":false}})"},
      // Keys of another kind are not read; `position` of another type keeps the kind.
      {std::nullopt, R"({"story": 1, "index": 0, "position": 3, "align": "justify", "xRelative": 1})",
       R"({"position":{"kind":"inline","y_offset":0.0}})"},
      {std::nullopt, R"({"story": 1, "index": 0, "position": "aboveLine", "align": "justify"})",
       "invalid parameters for `anchored`: unknown align `justify`"},
      {std::nullopt, R"({"story": 1, "index": 0, "position": "aboveLine", "align": 7, "spaceAfter": 3})",
       R"({"position":{"kind":"aboveLine","align":"left","space_before":0.0,"space_after":3.0}})"},
      {std::nullopt, R"({"story": 1, "index": 1, "yRelative": null})",
       "invalid parameters for `anchored`: `yRelative`: anchor|textFrame|columnEdge|pageMargin|pageEdge"},
      {std::nullopt, R"({"story": 1, "index": 0, "position": "Inline"})",
       "invalid parameters for `anchored`: unknown position `Inline`"},
      {std::nullopt, R"({"story": 1, "index": 2})", "invalid parameters for `anchored.options`: no such anchored object"},
      {std::nullopt, R"({"story": 77, "index": 0})", "invalid parameters for `anchored.options`: no such anchored object"},
      {std::nullopt, R"({"story": 1})",
       "invalid parameters for `anchored.options`: give `story` and `index`, or put the insertion point next to an anchored object"},
      {caret(1, 1, 1), R"({"story": 1, "index": -1})",
       "invalid parameters for `anchored.options`: no anchored object at the insertion point"},
      {caret(1, 12, 9), R"({})", "invalid parameters for `anchored.options`: no anchored object at the insertion point"},
      {caret(77, 0, 0), R"({})", "invalid parameters for `anchored.options`: no such story"},
  };
  for (const Case& c : cases) {
    auto s = session_on(anchored_document());
    ASSERT_EQ(run(*s, "anchored.insert", R"({"ids": [40, 41], "story": 1, "pos": 5})"), R"({"pos":11,"story":1})");
    ASSERT_EQ(run(*s, "anchored.options",
                  R"({"story": 1, "index": 1, "position": "custom", "xRelative": "pageEdge", "yRelative": "columnEdge",)"
                  R"( "xOffset": 4, "yOffset": 6, "objectPoint": 3, "refPoint": 5, "keepWithinColumn": true})"),
              norm(R"({"position":{"kind":"custom","x_relative":"pageEdge","y_relative":"columnEdge","x_offset":4.0,"y_offset":6.0,"object_point":3,"ref_point":5,"keep_within_column":true}})"));
    DocState& d = *s->active_doc();
    d.selection.text = c.sel;
    const DocPtr before = d.document;
    const std::uint64_t rev = story_of(*s, 1).rev;
    const std::string answer = run(*s, "anchored.options", c.params);
    EXPECT_EQ(answer, norm(c.answer)) << c.params;
    if (answer.starts_with("invalid")) {
      EXPECT_EQ(d.document, before) << c.params;
      continue;
    }
    EXPECT_EQ(story_of(*s, 1).rev, rev + 1) << c.params;
    EXPECT_EQ(story_of(*s, 1).text, before->story(StoryId{1})->text) << c.params;
    EXPECT_EQ(d.selection.text, c.sel) << "the selection stays";
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.params;
  }
}

// ---- Releasing ----

// An object set in a frame lands where composition set it, on that frame's spread, under a new id,
// selected; the marker leaves the text.
TEST(AnchoredRelease, LandsWhereComposedAndIsSelected) {
  auto s = session_on(anchored_document());
  ASSERT_EQ(run(*s, "anchored.insert", R"({"ids": [71], "story": 1, "pos": 6})"), R"({"pos":9,"story":1})");
  const DocPtr anchored = s->active_doc()->document;
  const compose::ComposedRef composed = s->cache->get(*anchored, StoryId{1});
  ASSERT_EQ(composed->frames.size(), 1u);
  ASSERT_EQ(composed->frames[0].objects.size(), 1u);
  const compose::PlacedObject placed = composed->frames[0].objects[0];
  const Item& frame = *anchored->item(ItemId{10});
  const Point corner = anchored->text_xf(frame).apply({placed.x, placed.y});

  const std::uint64_t next = anchored->next_id;
  s->active_doc()->selection.text = caret(1, 6, 6);
  EXPECT_EQ(run(*s, "anchored.release", "{}"), "{\"id\":" + std::to_string(next + 1) + "}");
  const Document& doc = doc_of(*s);
  EXPECT_EQ(doc.story(StoryId{1})->text, "Hello world");
  EXPECT_TRUE(doc.story(StoryId{1})->objects.empty());
  const Item& released = *doc.item(ItemId{next + 1});
  EXPECT_EQ(doc.spreads[0]->items.back()->id, released.id) << "on top of the frame's spread";
  const Rect box = released.bounds();
  EXPECT_NEAR(box.x0, corner.x, 1e-9);
  EXPECT_NEAR(box.y0, corner.y, 1e-9);
  EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{released.id});
  EXPECT_FALSE(s->active_doc()->selection.text);
  EXPECT_TRUE(sound_and_saves(doc));
}

TEST(AnchoredRelease, OversetTextDeletedLayerAndRefusals) {
  // Object 0 sits at the end of a story far longer than its frame; its item is on layer 9, which the
  // document lacks.
  Document doc = anchored_document();
  std::string long_text;
  for (int i = 0; i < 400; ++i) long_text += "a line of text\n";
  Story& story = make_mut(doc.stories.find(StoryId{1})->second);
  story = compose::test::story_of(1, long_text, {10});
  Item item = compose::test::shape_item(0, {0, 0, 30, 40}, {}, 9);
  item.id = ItemId{500};
  (void)cmd::anchored::anchor_items(doc, StoryId{1}, SIZE_MAX, {item}, AnchorPosition{});

  struct Case {
    const char* params;
    const char* answer;
  };
  const Case refusals[] = {
      {R"({"story": 77, "index": 0})", "invalid parameters for `anchored.release`: no such story"},
      {R"({"story": 1, "index": 1})", "invalid parameters for `anchored.release`: no such anchored object"},
      {R"({"index": 0})",
       "invalid parameters for `anchored.release`: give `story` and `index`, or put the insertion point next to an anchored object"},
  };
  auto s = session_on(doc);
  for (const Case& c : refusals) {
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(run(*s, "anchored.release", c.params), c.answer);
    EXPECT_EQ(s->active_doc()->document, before);
  }
  EXPECT_EQ(run(*s, "anchored.release", R"({"story": 1, "index": 0})"), R"({"id":1001})");
  const Item& released = *doc_of(*s).item(ItemId{1001});
  EXPECT_EQ(doc_of(*s).spreads[0]->items.back()->id, ItemId{1001});
  EXPECT_EQ(released.xf, Affine::identity()) << "its own transform: the box's corner at the spread's origin";
  EXPECT_EQ(released.bounds(), (Rect{0, 0, 30, 40}));
  EXPECT_EQ(released.layer, LayerId{1}) << "the first layer, the item's being gone";
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, long_text);
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));

  // An object whose marker is missing from the text (a damaged story).
  make_mut(doc.stories.find(StoryId{3})->second).objects.edit().push_back(share(AnchoredObject{}));
  auto damaged = session_on(doc);
  EXPECT_EQ(run(*damaged, "anchored.release", R"({"story": 3, "index": 0})"),
            "invalid parameters for `anchored.release`: no mark");
}

// A group nested 100,000 deep goes into the text and comes back out; `at` numbers far out of range
// and a huge reference point give results, not faults.
TEST(AnchoredLarge, DeepGroupAndHugeNumbers) {
  Item deep = compose::test::shape_item(2000, {0, 0, 10, 10});
  for (std::uint64_t k = 0; k < 100'000; ++k) deep = compose::test::group_of(3000 + k, {std::move(deep)}, Affine::translate(1, 0));
  Document doc = test::text_document();
  make_mut(doc.spreads.front()).items.push_back(share(std::move(deep)));
  doc.next_id = 200'000;
  auto s = session_on(std::move(doc));
  EXPECT_EQ(run(*s, "anchored.insert", R"({"ids": [102999], "story": 1, "pos": 0})"), R"({"pos":3,"story":1})");
  EXPECT_EQ(run(*s, "anchored.options",
                R"({"story": 1, "index": 0, "position": "custom", "xOffset": 1e308, "yOffset": -1e308, "objectPoint": 18446744073709551615})"),
            norm(R"({"position":{"kind":"custom","x_relative":"textFrame","y_relative":"anchor","x_offset":1e308,"y_offset":-1e308,"object_point":8,"ref_point":0,"keep_within_column":false}})"));
  const std::string listed = run(*s, "anchored.list", "{}");
  EXPECT_NE(listed.find(R"("size":[10.0,10.0])"), std::string::npos) << listed.substr(0, 300);
  const std::string released = run(*s, "anchored.release", R"({"story": 1, "index": 0})");
  EXPECT_EQ(released, R"({"id":200001})");
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, "Hello world");
}

}  // namespace
}  // namespace qv
