// The article commands through the session over the program's registry: making, filling, emptying,
// reordering, renaming and deleting articles, their refusals and chosen names, items of groups and
// parent spreads, ids of deleted items, undo and redo, and the list as the saved file keeps it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "creation_fixture.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "format/container.hpp"

namespace qv {
namespace articles_test {

using compose::test::group_of;
using compose::test::shape_item;
using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

// Items 3, 4, 5, 7 and 9 on the spread, group 10 holding 11 and 12, and item 21 on a parent spread;
// no id names anything else.
Document article_doc(std::vector<Article> articles = {}) {
  // Each call builds a fresh document, so a case can edit its own without touching another's.
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  std::vector<Item> items;
  for (const std::uint64_t id : {3, 4, 5, 7, 9}) items.push_back(shape_item(id, {0, 0, 10, 10}));
  items.push_back(group_of(10, {shape_item(11, {0, 0, 5, 5}), shape_item(12, {0, 0, 5, 5})}));
  doc.spreads.push_back(share(compose::test::spread_of(1, std::move(items))));
  // Item 21 sits under `doc.parents` and not under `doc.spreads`, so a command keeps it only if
  // its lookup of ids covers both.
  Spread parent = compose::test::spread_of(1, {shape_item(21, {0, 0, 5, 5})}, 2);
  parent.parent = ParentInfo{"A", "Parent", std::nullopt};
  doc.parents.push_back(share(std::move(parent)));
  // The articles go in as given, past the commands, so a case can start from states that
  // `article.new` refuses, such as two articles both named "Article 1".
  doc.articles = std::move(articles);
  // Above the largest id used here, 21. The cases rely on 42, 77, 99 and 100 naming nothing, so
  // giving an item one of these ids would change their results.
  doc.next_id = 100;
  return doc;
}

// One command, compared with its result as exact text. A `want` that starts with "invalid
// parameters" also brings in the check that the articles stayed as they were.
struct Step {
  const char* command;
  const char* params;
  const char* want;  // the compact result or the error text
};

// The steps of a case share one session and run in order, so a later step sees what the earlier
// ones did. In the case of the taken names, the second `article.new` with an empty name is refused
// only because the one before it made that article.
struct Case {
  const char* what;
  std::vector<Article> articles;
  // Put into the selection before the first step. It serves the steps whose "ids" are missing or
  // are not an array.
  std::vector<std::uint64_t> selected;
  std::vector<Step> steps;
  // Compared as text, so the order of the keys (export, items, name) and the lack of spaces count
  // too.
  const char* list;  // "article.list" at the end
};

TEST(ArticleCommands, ListsAndEdits) {
  // A starts with 3, 4, 9 and is exported; B starts with 5 and is not. Each case that names this
  // list gets its own copy.
  const std::vector<Article> three{{"A", {ItemId{3}, ItemId{4}, ItemId{9}}, true}, {"B", {ItemId{5}}, false}};
  // Some results traced: "ids" of [9, 9, -1, 2.5, "4", 100, 11] gives 9, 9, 11, as entries that
  // are no whole id or name no item drop out while the repeat stays. "ids" of "4" is no array, so
  // the selection 12, 3, 21, 99 is used, and 99 drops out. Adding the selection 7, 3 to A appends
  // only 7, since 3 is held already. With four articles named 1, 1, 2 and 3 the chosen number is
  // 4, the first one free, and not 5.
  const Case cases[] = {
      {"no articles", {}, {}, {}, "[]"},
      {"a chosen name, empty without a selection", {}, {},
       {{"article.new", "{}", R"({"name":"Article 1"})"}},
       R"([{"export":true,"items":[],"name":"Article 1"}])"},
      {"the first free number, then the count plus one",
       {{"Article 1", {}, true}, {"Article 3", {}, true}}, {},
       {{"article.new", "{}", R"({"name":"Article 2"})"}, {"article.new", "{}", R"({"name":"Article 4"})"}},
       R"([{"export":true,"items":[],"name":"Article 1"},{"export":true,"items":[],"name":"Article 3"},)"
       R"({"export":true,"items":[],"name":"Article 2"},{"export":true,"items":[],"name":"Article 4"}])"},
      {"repeated names leave a number free: count + 1 at worst",
       {{"Article 1", {}, true}, {"Article 1", {}, true}, {"Article 2", {}, true}, {"Article 3", {}, false}},
       {},
       {{"article.new", "{}", R"({"name":"Article 4"})"}},
       R"([{"export":true,"items":[],"name":"Article 1"},{"export":true,"items":[],"name":"Article 1"},)"
       R"({"export":true,"items":[],"name":"Article 2"},{"export":false,"items":[],"name":"Article 3"},)"
       R"({"export":true,"items":[],"name":"Article 4"}])"},
      {"names like the chosen ones that are not: a leading zero, a sign, a suffix",
       {{"Article 01", {}, true}, {"Article +1", {}, true}, {"Article 1x", {}, true}}, {},
       {{"article.new", "{}", R"({"name":"Article 1"})"}},
       R"([{"export":true,"items":[],"name":"Article 01"},{"export":true,"items":[],"name":"Article +1"},)"
       R"({"export":true,"items":[],"name":"Article 1x"},{"export":true,"items":[],"name":"Article 1"}])"},
      {"the selection in its order; group members and parent items kept, unknown ids and repeats as given",
       {}, {12, 3, 21, 99},
       {{"article.new", R"({"name": "S"})", R"({"name":"S"})"},
        {"article.new", R"({"name": "I", "ids": [9, 9, -1, 2.5, "4", 100, 11]})", R"({"name":"I"})"},
        {"article.new", R"({"name": "E", "ids": "4"})", R"({"name":"E"})"}},
       R"([{"export":true,"items":[12,3,21],"name":"S"},{"export":true,"items":[9,9,11],"name":"I"},)"
       R"({"export":true,"items":[12,3,21],"name":"E"}])"},
      {"a taken name is refused, whatever the case; the empty name is a name", three, {},
       {{"article.new", R"({"name": "A"})", "invalid parameters for `article.new`: an article named `A` exists"},
        {"article.new", R"({"name": "a"})", R"({"name":"a"})"},
        {"article.new", R"({"name": ""})", R"({"name":""})"},
        {"article.new", R"({"name": ""})", "invalid parameters for `article.new`: an article named `` exists"}},
       R"([{"export":true,"items":[3,4,9],"name":"A"},{"export":false,"items":[5],"name":"B"},)"
       R"({"export":true,"items":[],"name":"a"},{"export":true,"items":[],"name":""}])"},
      {"add: existing ids once each, in order; the selection by default", three, {7, 3},
       {{"article.add", R"({"name": "B", "ids": [5, 7, 7, 42, 12, 21]})", "null"},
        {"article.add", R"({"name": "B", "ids": [7]})", "null"},
        {"article.add", R"({"name": "A"})", "null"}},
       R"([{"export":true,"items":[3,4,9,7],"name":"A"},{"export":false,"items":[5,7,12,21],"name":"B"}])"},
      {"add, remove, options and delete refuse an unknown name, and the missing one", three, {3},
       {{"article.add", R"({"name": "C"})", "invalid parameters for `article.add`: no article `C`"},
        {"article.add", R"({"ids": [3]})", "invalid parameters for `article.add`: no article ``"},
        {"article.remove", R"({"name": 1})", "invalid parameters for `article.remove`: no article ``"},
        {"article.options", R"({"export": false})", "invalid parameters for `article.options`: no article ``"},
        {"article.delete", R"({"name": "a"})", "invalid parameters for `article.delete`: no article `a`"}},
       R"([{"export":true,"items":[3,4,9],"name":"A"},{"export":false,"items":[5],"name":"B"}])"},
      {"remove: every held id of the request, unchecked; the selection by default", three, {9},
       {{"article.remove", R"({"name": "A", "ids": [4, 42]})", "null"},
        {"article.remove", R"({"name": "B", "ids": [77]})", "null"},
        {"article.remove", R"({"name": "A"})", "null"}},
       R"([{"export":true,"items":[3],"name":"A"},{"export":false,"items":[5],"name":"B"}])"},
      {"options: order, export and a new name", three, {},
       {{"article.options", R"({"name": "A", "order": [9, 3]})", "null"},
        {"article.options", R"({"name": "B", "export": true, "to": "Main"})", "null"},
        {"article.options", R"({"name": "Main", "export": "no", "to": 3, "order": "9"})", "null"}},
       R"([{"export":true,"items":[9,3,4],"name":"A"},{"export":true,"items":[5],"name":"Main"}])"},
      {"an order of ids not held changes nothing", three, {},
       {{"article.options", R"({"name": "A", "order": [42, -3, 5]})", "null"}},
       R"([{"export":true,"items":[3,4,9],"name":"A"},{"export":false,"items":[5],"name":"B"}])"},
      {"an order moves each held entry once, repeats included",
       {{"R", {ItemId{3}, ItemId{4}, ItemId{3}, ItemId{9}}, true}}, {},
       {{"article.options", R"({"name": "R", "order": [9, 3]})", "null"},
        {"article.options", R"({"name": "R", "order": [4, 4, 4]})", "null"}},
       R"([{"export":true,"items":[4,9,3,3],"name":"R"}])"},
      {"the first of two of a name is edited; delete removes both", three, {},
       {{"article.options", R"({"name": "B", "to": "A"})", "null"},
        {"article.add", R"({"name": "A", "ids": [5]})", "null"},
        {"article.options", R"({"name": "A", "export": false})", "null"},
        {"article.new", R"({"name": "C"})", R"({"name":"C"})"},
        {"article.delete", R"({"name": "A"})", "null"}},
       R"([{"export":true,"items":[],"name":"C"}])"},
  };
  // A new session for each case keeps selection, articles and undo steps from leaking into the
  // next.
  for (const Case& c : cases) {
    const auto s = session_on(article_doc(c.articles));
    // Written straight into the selection, with no command in between, so it can hold an id such
    // as 99 that names no item.
    for (const std::uint64_t id : c.selected) s->active_doc()->selection.items.push_back(ItemId{id});
    for (const Step& step : c.steps) {
      // A copy, taken anew before each step: the comparison after a refusal needs the state just
      // before that step, not the one at the start of the case.
      const Document before = doc_of(*s);
      const std::string got = run(*s, step.command, step.params);
      EXPECT_EQ(got, step.want) << c.what << ": " << step.command << " " << step.params;
      // `run` returns results and errors alike as text, so the prefix tells a refusal apart.
      // Successful results here are "null" or JSON, which cannot start this way.
      if (got.starts_with("invalid parameters")) {
        EXPECT_EQ(doc_of(*s).articles, before.articles) << c.what << ": a refusal changes nothing";
      }
    }
    EXPECT_EQ(run(*s, "article.list"), c.list) << c.what;
    // Checked on the end state of each case, so repeated ids, repeated names and the empty name
    // have to pass as well.
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << c.what;
  }
}

// The parameters name an article that cannot exist without a document, yet the expected error is
// the missing document and not "no article `A`": availability is settled before the parameters
// matter.
TEST(ArticleCommands, WithoutADocument) {
  Session s;
  for (const char* command :
       {"article.list", "article.new", "article.add", "article.remove", "article.options", "article.delete"}) {
    EXPECT_EQ(run(s, command, R"({"name": "A"})"),
              "command `" + std::string(command) + "` is not available right now: no document open");
  }
}

// An id whose item goes later stays in the article (exports pass over it), but is no longer taken
// by new or add; the list comes back with undo and goes again with redo, and the file keeps it.
TEST(ArticleCommands, DeletedItemsUndoRedoAndTheFile) {
  // Starts without articles, so every entry in the lists below comes from the commands run here.
  const auto s = session_on(article_doc());
  EXPECT_EQ(run(*s, "article.new", R"({"name": "A", "ids": [3, 11, 21]})"), R"({"name":"A"})");
  EXPECT_EQ(run(*s, "edit.clear", R"({"ids": [3]})"), R"({"deleted":1})");
  // An assertion that stops the test, because the steps below mean nothing if item 3 still exists.
  ASSERT_EQ(doc_of(*s).item(ItemId{3}), nullptr);
  // Only 4 is appended, giving 3, 11, 21, 4. The 3 at the front is the entry from before the
  // deletion.
  EXPECT_EQ(run(*s, "article.add", R"({"name": "A", "ids": [3, 4]})"), "null");
  // The only id given names no item any more, so the article is made empty instead of being
  // refused.
  EXPECT_EQ(run(*s, "article.new", R"({"ids": [3]})"), R"({"name":"Article 1"})");
  const std::string filled =
      R"([{"export":true,"items":[3,11,21,4],"name":"A"},{"export":true,"items":[],"name":"Article 1"}])";
  EXPECT_EQ(run(*s, "article.list"), filled);

  // Saved and opened again, the articles are the same.
  const auto bytes = format::save(doc_of(*s));
  // Stops the test on failure, since the result is dereferenced next.
  ASSERT_TRUE(bytes);
  const auto opened = format::load(*bytes);
  ASSERT_TRUE(opened);
  // The equality covers the entry 3, whose item is gone, and the empty "Article 1", so loading
  // must drop neither.
  EXPECT_EQ(opened->articles, doc_of(*s).articles);

  // Removing works on the held entries and not on the items of the document, so 3 can be taken out
  // although its item is gone. That leaves 11, 21, 4.
  EXPECT_EQ(run(*s, "article.remove", R"({"name": "A", "ids": [3]})"), "null");
  // The order [11, 4] moves those two to the front and leaves 21 behind them: 11, 4, 21. Name,
  // export and order change together as one undo step, which is why a single undo below takes all
  // three back.
  EXPECT_EQ(run(*s, "article.options", R"({"name": "A", "to": "B", "export": false, "order": [11, 4]})"), "null");
  EXPECT_EQ(run(*s, "article.delete", R"({"name": "Article 1"})"), "null");
  const std::string edited = R"([{"export":false,"items":[11,4,21],"name":"B"}])";
  EXPECT_EQ(run(*s, "article.list"), edited);
  // "article.list" only reads: it adds no step.
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Delete Article"})");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Article Options"})");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Remove from Article"})");
  // Three undos reach the state before the removal, so 3 is held again. The deletion of item 3
  // came earlier and is not undone, so the entry still names no item.
  EXPECT_EQ(run(*s, "article.list"), filled);
  EXPECT_EQ(run(*s, "edit.redo"), R"({"redone":"Remove from Article"})");
  EXPECT_EQ(run(*s, "edit.redo"), R"({"redone":"Article Options"})");
  EXPECT_EQ(run(*s, "edit.redo"), R"({"redone":"Delete Article"})");
  // The redone steps must give the very list the commands gave the first time, order included.
  EXPECT_EQ(run(*s, "article.list"), edited);
  EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s)));
}

}  // namespace articles_test
}  // namespace qv
