// Parent-page overrides: "layout.overrideParentItems", "layout.removeOverrides" and
// "layout.detachAll", through Session::execute over the program's registry.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/session.hpp"
#include "creation_fixture.hpp"
#include "engine_fixture.hpp"
#include "random_run.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

using test::creation::run;
using test::creation::session_on;
using test::js;

// A new facing-pages document of four pages (parent "A" on every page) whose parent spread holds
// item 7001 on its left page and 7002 on its right page; page 0 is a right page alone, pages 1 and
// 2 a left and right pair.
Document ov_doc() {
  NewDocument settings;
  settings.pages = 4;
  settings.facing_pages = true;
  Document doc = Document::new_(settings);
  Spread& parent = *doc.spread_mut(SpreadRef::parent(0));
  const double w = parent.pages.at(0).width;
  parent.items.push_back(share(Item(ItemId{7001}, doc.layers.front().id, Shape::rectangle,
                                    shapes::rectangle({100, 100, 200, 200}))));
  parent.items.push_back(share(Item(ItemId{7002}, doc.layers.front().id, Shape::rectangle,
                                    shapes::rectangle({w + 50, 100, w + 150, 200}))));
  doc.next_id = std::max<std::uint64_t>(doc.next_id, 8000);
  return doc;
}

const Page& ov_page(const Document& doc, std::size_t index) {
  for (const Shared<Spread>& s : doc.spreads) {
    if (index < s->pages.size()) return s->pages[index];
    index -= s->pages.size();
  }
  throw std::out_of_range("page");
}

TEST(ParentOverrides, CopyTheParentPageOfEachSide) {
  auto s = session_on(ov_doc());
  const Document& start = *s->active_doc()->document;
  const Page& left = ov_page(start, 1);
  const Page& right = ov_page(start, 2);
  ASSERT_EQ(left.side, PageSide::left);
  ASSERT_EQ(right.side, PageSide::right);

  // A left page takes the parent's left page, a right page its right page, at the same distance
  // from the page's left edge.
  const std::string l = run(*s, "layout.overrideParentItems", R"({"page": 1})");
  const std::string r = run(*s, "layout.overrideParentItems", R"({"page": 2})");
  const Document& doc = *s->active_doc()->document;
  const Item& lc = *doc.item(ItemId{js(l).find("ids")->if_array()->front().as_u64().value()});
  const Item& rc = *doc.item(ItemId{js(r).find("ids")->if_array()->front().as_u64().value()});
  EXPECT_EQ(lc.overrides, ItemId{7001});
  EXPECT_EQ(rc.overrides, ItemId{7002});
  EXPECT_DOUBLE_EQ(lc.bounds().x0 - ov_page(doc, 1).x, 100);
  EXPECT_DOUBLE_EQ(rc.bounds().x0 - ov_page(doc, 2).x, 50);
  EXPECT_EQ(ov_page(doc, 1).overridden, std::vector<ItemId>{ItemId{7001}});
  EXPECT_EQ(doc.page_of_item(rc.id), 2u);
  EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{rc.id});

  // Twice: no second copies.
  EXPECT_EQ(run(*s, "layout.overrideParentItems", R"({"page": 2})"), R"({"ids":[]})");
  EXPECT_TRUE(s->active_doc()->document->check());
}

TEST(ParentOverrides, PagesAndFilters) {
  auto s = session_on(ov_doc());
  // Without `page` and with nothing selected: the first page, a right page alone.
  const std::string first = run(*s, "layout.overrideParentItems");
  EXPECT_EQ(js(first).find("ids")->if_array()->size(), 1u);
  EXPECT_EQ(s->active_doc()->document->page_of_item(s->active_doc()->selection.items.front()), 0u);
  EXPECT_EQ(run(*s, "layout.removeOverrides", R"({"page": 9})"), "invalid parameters for `layout.removeOverrides`: no page 9");
  // The `ids` filter: a parent item of the other page, and an empty list, copy nothing.
  EXPECT_EQ(run(*s, "layout.overrideParentItems", R"({"page": 1, "ids": [7002]})"), R"({"ids":[]})");
  EXPECT_EQ(run(*s, "layout.overrideParentItems", R"({"page": 1, "ids": []})"), R"({"ids":[]})");
  // The page from the selection: overriding page 3 selects its copy, and "layout.detachAll" without
  // `page` then cuts loose that copy, not page 0's.
  const std::string three = run(*s, "layout.overrideParentItems", R"({"page": 3, "ids": [7001, 7002]})");
  ASSERT_EQ(js(three).find("ids")->if_array()->size(), 1u);
  EXPECT_EQ(run(*s, "layout.detachAll"), R"({"detached":1})");
  const auto copy = [](const std::string& result) {
    return ItemId{js(result).find("ids")->if_array()->front().as_u64().value()};
  };
  EXPECT_FALSE(s->active_doc()->document->item(copy(three))->overrides);
  EXPECT_TRUE(s->active_doc()->document->item(copy(first))->overrides);
  // A page without a parent.
  Document plain = ov_doc();
  plain.spread_mut(SpreadRef::doc(0))->pages[0].parent.reset();
  auto p = session_on(std::move(plain));
  EXPECT_EQ(run(*p, "layout.overrideParentItems", R"({"page": 0})"),
            "invalid parameters for `layout.overrideParentItems`: the page has no parent");
}

TEST(ParentOverrides, RemoveAndDetachInBothOrders) {
  auto s = session_on(ov_doc());
  const DocPtr start = s->active_doc()->document;
  ASSERT_NE(run(*s, "layout.overrideParentItems", R"({"page": 1})"), R"({"ids":[]})");
  EXPECT_EQ(run(*s, "layout.removeOverrides", R"({"page": 1})"), R"({"removed":1})");
  EXPECT_TRUE(ov_page(*s->active_doc()->document, 1).overridden.empty());
  EXPECT_TRUE(s->active_doc()->selection.items.empty());
  // Overriding again copies everything again; detaching keeps `overridden`.
  const std::string again = run(*s, "layout.overrideParentItems", R"({"page": 1})");
  EXPECT_NE(again, R"({"ids":[]})");
  EXPECT_EQ(run(*s, "layout.detachAll", R"({"page": 1})"), R"({"detached":1})");
  EXPECT_EQ(ov_page(*s->active_doc()->document, 1).overridden.size(), 1u);
  // Remove after detach deletes nothing but empties `overridden`.
  EXPECT_EQ(run(*s, "layout.removeOverrides", R"({"page": 1})"), R"({"removed":0})");
  EXPECT_TRUE(ov_page(*s->active_doc()->document, 1).overridden.empty());
  EXPECT_EQ(run(*s, "layout.detachAll", R"({"page": 1})"), R"({"detached":0})");
  EXPECT_TRUE(s->active_doc()->document->check());
  // Undo gives back the document before each step; the last detach, detaching nothing, made none.
  const std::size_t steps = s->active_doc()->history.undo.size();
  EXPECT_EQ(steps, 5u);
  for (std::size_t i = 0; i < steps; ++i) ASSERT_EQ(run(*s, "edit.undo").substr(0, 9), R"({"undone")");
  EXPECT_EQ(s->active_doc()->document, start);
}

// Seeded runs of the override, caption, QR code and selection commands on a facing-pages document with
// live captions: after every step the model's check passes, a refusal changes nothing, and undo
// gives back the very document from before the step and redo the one after it.
TEST(ObjectCommandsRandom, UndoAndRedoKeepTheDocumentSound) {
  const auto start = [](std::uint32_t) { return session_on(ov_doc()); };
  static constexpr const char* kSelect[] = {"select.firstAbove", "select.nextAbove", "select.nextBelow",
                                            "select.lastBelow", "select.container", "select.content",
                                            "select.nextInGroup", "select.previousInGroup"};
  static constexpr const char* kShapes[] = {"rectangle", "roundedRectangle", "ellipse", "triangle", "polygon",
                                            "line", "openPath", "closedPath", "blob"};
  const auto step_of = [&](Session& s, std::mt19937& rng, int step) -> std::optional<test::RandomCommand> {
    const auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % n); };
    DocState& d = *s.active_doc();
    const std::vector<ItemId> items = d.document->all_items();
    const auto item = [&] { return items.empty() ? std::string("1") : std::to_string(items[pick(items.size())].value); };
    const std::string page = std::to_string(pick(5));
    std::string name;
    std::string params;
    switch (pick(9)) {
      case 0: name = "layout.overrideParentItems"; params = R"({"page": )" + page + "}"; break;
      case 1: name = "layout.removeOverrides"; params = R"({"page": )" + page + "}"; break;
      case 2: name = "layout.detachAll"; params = R"({"page": )" + page + "}"; break;
      case 3:
        name = "object.caption";
        params = R"({"ids": [)" + item() + R"(], "text": "{label} {name}", "live": )" + (pick(2) ? "true" : "false") + "}";
        break;
      case 4: name = "object.label"; params = R"({"ids": [)" + item() + R"(], "label": "L)" + std::to_string(step) + R"("})"; break;
      case 5:
        name = "object.qrCode";
        params = pick(2) ? R"({"content": "x)" + std::to_string(step) + R"(", "rect": [10, 10, 90, 90]})"
                         : R"({"type": "sms", "number": "1"})";
        break;
      case 6: name = "object.convertShape"; params = R"({"to": ")" + std::string(kShapes[pick(9)]) + R"(", "ids": [)" + item() + "]}"; break;
      case 7: name = "object.group"; params = R"({"ids": [)" + item() + "," + item() + "]}"; break;
      default: name = kSelect[pick(8)]; params = "{}"; break;
    }
    if (pick(3) == 0 && !items.empty()) {
      d.selection = Selection{};
      d.selection.items = {items[pick(items.size())]};
    }
    return test::RandomCommand{name, test::js(params)};
  };
  test::random_command_runs({.seeds = 12, .steps = 40, .undo_redo_each = true}, start, step_of);
}

}  // namespace
}  // namespace qv
