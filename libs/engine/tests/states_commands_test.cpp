// Multi-state objects through the session over the program's registry: making them from several
// objects (grouped first, a step of its own) or from one group, listing, showing by index or name,
// renaming and releasing; refusals that change nothing, undo, and the drawing of the shown state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "creation_fixture.hpp"
#include "engine/states/commands.hpp"
#include "interactive_fixture.hpp"

namespace qv {
namespace states_test {

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::run;
using test::creation::session_on;

void select(Session& s, std::vector<std::uint64_t> ids) {
  Selection sel;
  for (const std::uint64_t id : ids) sel.items.push_back(ItemId{id});
  s.active_doc()->selection = std::move(sel);
}

// The text command tests' document with frames 40, 41 and 30 made a three-state object, group 1001
// (the id counter stands at 1000), which is selected.
std::unique_ptr<Session> with_three_states() {
  auto s = session_on();
  select(*s, {40, 41, 30});
  EXPECT_EQ(run(*s, "states.create"), R"({"id":1001,"states":["State 1","State 2","State 3"]})");
  select(*s, {1001});
  return s;
}

TEST(StatesCommands, CreateFromObjectsOrAGroup) {
  auto s = session_on();
  const DocPtr before = s->active_doc()->document;
  // Refused: nothing named, a group of one member, a single frame; the document stays.
  select(*s, {20});
  EXPECT_EQ(run(*s, "states.create"), "invalid parameters for `states.create`: select two or more objects (or a group)");
  EXPECT_EQ(run(*s, "states.create", R"({"ids": [40]})"),
            "invalid parameters for `states.create`: select two or more objects (or a group)");
  EXPECT_EQ(run(*s, "states.create", R"({"ids": []})"),
            "invalid parameters for `states.create`: select two or more objects (or a group)");
  EXPECT_EQ(s->active_doc()->document, before);

  // Two objects: grouped first, then the group's two states; the grouping is part of the command's
  // undo step, as every command a command runs is.
  EXPECT_EQ(run(*s, "states.create", R"({"ids": [40, 41]})"), R"({"id":1001,"states":["State 1","State 2"]})");
  EXPECT_EQ(item_of(*s, 1001).shape, Shape::group);
  EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s)));
  EXPECT_EQ(run(*s, "states.list", R"({"id": 1001})"), R"({"active":0,"states":["State 1","State 2"]})");
  ASSERT_EQ(run(*s, "edit.undo").substr(0, 9), R"({"undone")");
  EXPECT_EQ(s->active_doc()->document, before);

  // An existing multi-state object made again gets the default names and shows state 1.
  auto t = with_three_states();
  EXPECT_EQ(run(*t, "states.rename", R"({"index": 0, "name": "Off"})"), "null");
  EXPECT_EQ(run(*t, "states.show", R"({"index": 2})"), R"({"active":2})");
  EXPECT_EQ(run(*t, "states.create"), R"({"id":1001,"states":["State 1","State 2","State 3"]})");
  EXPECT_EQ(item_of(*t, 1001).active_state, 0u);
}

TEST(StatesCommands, ShowRenameReleaseAndRefusals) {
  struct Case {
    const char* what;
    test::interactive::Steps steps;
    const char* want;
  };
  const Case cases[] = {
      {"index wins over name; a name two states share picks the first",
       {{"states.show", R"({"index": 1, "name": "State 1"})"},
        {"states.rename", R"({"index": 2, "name": "State 1"})"},
        {"states.show", R"({"name": "State 1"})"}},
       R"({"active":1} | null | {"active":0} | {"active":0,"states":["State 1","State 2","State 1"]})"},
      {"show refusals",
       {{"states.show", "{}"}, {"states.show", R"({"index": 3})"}, {"states.show", R"({"name": "Nope"})"},
        {"states.show", R"({"index": -1, "name": 4})"}, {"states.show", R"({"id": 40, "index": 0})"},
        {"states.show", R"({"id": 999, "index": 0})"}},
       "invalid parameters for `states.show`: `index` or `name` required | invalid parameters for `states.show`: "
       "no state 3 | invalid parameters for `states.show`: no state `Nope` | invalid parameters for `states.show`: "
       "`index` or `name` required | invalid parameters for `states.show`: not a multi-state object | invalid "
       "parameters for `states.show`: no such object | {\"active\":0,\"states\":[\"State 1\",\"State 2\",\"State 3\"]}"},
      {"rename: no name gives an empty one; refusals",
       {{"states.rename", R"({"index": 1})"}, {"states.rename", R"({"name": "x"})"},
        {"states.rename", R"({"index": 3, "name": "x"})"}, {"states.rename", R"({"id": 999, "index": 0})"}},
       "null | invalid parameters for `states.rename`: `index` required | invalid parameters for `states.rename`: "
       "no state 3 | invalid parameters for `states.rename`: no such object | "
       "{\"active\":0,\"states\":[\"State 1\",\"\",\"State 3\"]}"},
      {"release keeps the group; a plain item lists no states and releases without error",
       {{"states.show", R"({"index": 2})"}, {"states.release", "{}"}, {"states.list", R"({"id": 40})"},
        {"states.release", R"({"id": 40})"}, {"states.list", R"({"id": 999})"}},
       R"({"active":2} | null | {"active":0,"states":[]} | null | )"
       R"(invalid parameters for `states.list`: no such object | {"active":0,"states":[]})"},
  };
  for (const Case& c : cases) {
    auto s = with_three_states();
    EXPECT_EQ(test::interactive::outcome(*s, c.steps, "states.list"), c.want) << c.what;
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << c.what;
    EXPECT_EQ(item_of(*s, 1001).content.group()->items.size(), 3u) << c.what;
  }
}

TEST(StatesCommands, RefusalsKeepTheDocumentAndChangesUndo) {
  auto s = with_three_states();
  const DocPtr before = s->active_doc()->document;
  for (const char* params : {R"({"index": 7})", R"({"name": "x"})", "{}", R"({"id": 999, "index": 0})"}) {
    run(*s, "states.show", params);
    EXPECT_EQ(s->active_doc()->document, before) << params;
  }
  EXPECT_EQ(run(*s, "states.show", R"({"index": 1})"), R"({"active":1})");
  test::creation::sound_and_undoes(*s, before, "show");
  EXPECT_EQ(run(*s, "states.rename", R"({"index": 0, "name": "Für"})"), "null");
  test::creation::sound_and_undoes(*s, before, "rename");
  EXPECT_EQ(run(*s, "states.release"), "null");
  test::creation::sound_and_undoes(*s, before, "release");

  // Without `id` and a selection the handlers refuse under the family's name (the session's own
  // check says "nothing selected" first).
  select(*s, {});
  EXPECT_EQ(run(*s, "states.list"), "command `states.list` is not available right now: nothing selected");
  const EngineResult<json::Value> direct = cmd::states::list(*s, json::Value(json::Object{}));
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().message(), "invalid parameters for `states`: select a multi-state object");
}

}  // namespace states_test
}  // namespace qv
