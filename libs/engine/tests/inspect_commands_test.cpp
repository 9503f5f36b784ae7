// The inspection and listing commands, on documents made by the program's own commands.
#include <gtest/gtest.h>

#include <string>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/shared.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"

namespace qv {
namespace {

using test::js;

// A refused command is reported as a failure that does not end the test, with the command's name,
// its parameters and the refusal's message, and the caller then gets a default value. Tests that
// expect a refusal call `execute` themselves, because this helper would count it as a failure.
json::Value inspect_run(Session& s, std::string_view name, std::string_view params = "{}") {
  EngineResult<json::Value> r = s.execute(name, js(params));
  EXPECT_TRUE(r.has_value()) << name << " " << params << ": " << (r ? "" : r.error().message());
  return r ? std::move(*r) : json::Value();
}

// Takes the pointer that `find` returns, so a missing key reads "(absent)" and cannot be mistaken
// for a key that is there and holds null, which reads "null".
std::string text(const json::Value* v) { return v ? *json::to_compact(*v) : "(absent)"; }
std::string text(const json::Value& v) { return text(&v); }

// Checks neither that the value is an array nor that `i` is within it: both must hold before the
// call, which is why several tests assert the array's size first.
const json::Value& at(const json::Value& v, std::size_t i) { return (*v.if_array())[i]; }

TEST(InspectCommands, ListAndHistoryFollowTheSession) {
  Session s;
  EXPECT_EQ(text(inspect_run(s, "document.list")), "[]");
  // Listing works with no document and gives an empty array; these two commands read the open
  // document, so they are refused until there is one.
  for (std::string_view name : {"document.inspect", "document.history"}) {
    EngineResult<json::Value> refused = s.execute(name, js("{}"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "command `" + std::string(name) + "` is not available right now: no document open");
  }
  inspect_run(s, "file.new", R"({"title": "One"})");
  inspect_run(s, "file.new", R"({"title": "Two"})");
  // The frame goes into the active document, the one opened last, so "Two" alone turns dirty while
  // "One" stays as it was made.
  inspect_run(s, "frame.create", R"({"rect": [10, 10, 100, 100]})");
  EXPECT_EQ(
      text(inspect_run(s, "document.list")),
      R"([{"active":false,"dirty":false,"index":0,"title":"One"},{"active":true,"dirty":true,"index":1,"title":"Two"}])");
  // Two frames made and one undone leave one label on each side of the history: the first creation
  // can still be undone, the second redone.
  inspect_run(s, "frame.create", R"({"rect": [110, 10, 200, 100]})");
  inspect_run(s, "edit.undo");
  EXPECT_EQ(text(inspect_run(s, "document.history")), R"({"redo":["Create Frame"],"undo":["Create Frame"]})");
}

TEST(InspectCommands, InspectReadsPagesItemsAndStories) {
  Session s;
  inspect_run(s, "file.new", R"({"pages": 3, "facingPages": true, "width": 600, "height": 800})");
  json::Value fresh = inspect_run(s, "document.inspect");
  EXPECT_EQ(text(fresh.find("dirty")), "false");
  EXPECT_EQ(text(fresh.find("canUndo")), "false");
  EXPECT_EQ(text(fresh.find("pageCount")), "3");
  // A right-hand first page alone, then a spread of two: indexes count across spreads, and the right
  // page of the spread starts at its offset along x and at 0 along y.
  const json::Value& spreads = *fresh.find("spreads");
  ASSERT_EQ(spreads.if_array()->size(), 2u);
  const json::Value& pages = *at(spreads, 1).find("pages");
  // The first spread's single page takes index 0, so the second spread starts at 1.
  EXPECT_EQ(text(at(pages, 0).find("index")), "1");
  EXPECT_EQ(text(at(pages, 1).find("index")), "2");
  EXPECT_EQ(text(at(pages, 1).find("side")), "\"right\"");
  // Left, top, right and bottom: the left page of the spread fills x from 0 to 600, so the right
  // one runs from 600 to 600 + 600 = 1200, and 800 is the page height.
  EXPECT_EQ(text(at(pages, 1).find("bounds")), "[600.0,0.0,1200.0,800.0]");
  EXPECT_EQ(text(at(pages, 1).find("parent")), "\"A-Parent\"");
  EXPECT_EQ(text(at(*fresh.find("parents"), 0).find("label")), "\"A-Parent\"");
  // The sizes were given as the integers 600 and 800 and are printed with a decimal point, so the
  // text compared has to carry ".0".
  EXPECT_EQ(text(fresh.find("settings")), R"({"facingPages":true,"intent":"print","pageHeight":800.0,"pageWidth":600.0})");

  // A text frame of 100 characters, a rectangle grouped twice over, a column rule switched on.
  const std::string long_text(100, 'x');
  // The text is spliced into the JSON as it is, which works because a row of the letter x needs no
  // escaping.
  inspect_run(s, "frame.create",
              R"({"rect": [10, 10, 300, 300], "content": "text", "text": ")" + long_text + R"("})");
  // Gives the id as JSON text rather than a number, ready to be joined into the parameters of the
  // next command.
  auto id_of = [](const json::Value& made) { return text(made.find("id")); };
  const std::string a =
      id_of(inspect_run(s, "frame.create", R"({"rect": [310, 10, 400, 100], "content": "unassigned"})"));
  const std::string b =
      id_of(inspect_run(s, "frame.create", R"({"rect": [410, 10, 500, 100], "content": "unassigned"})"));
  const std::string c =
      id_of(inspect_run(s, "frame.create", R"({"rect": [510, 10, 590, 100], "content": "unassigned"})"));
  inspect_run(s, "selection.set", "{\"ids\": [" + a + ", " + b + "]}");
  // The new group's own id goes into the next selection, so the second grouping puts a group and a
  // rectangle together and nests one group in the other.
  const std::string inner_group = id_of(inspect_run(s, "object.group"));
  inspect_run(s, "selection.set", "{\"ids\": [" + inner_group + ", " + c + "]}");
  inspect_run(s, "object.group");
  json::Value after = inspect_run(s, "document.inspect");
  EXPECT_EQ(text(after.find("dirty")), "true");
  EXPECT_EQ(text(after.find("canUndo")), "true");
  const json::Value& items = *at(*after.find("spreads"), 0).find("items");
  // One text frame and three rectangles make four items; grouping `a` with `b` leaves three, and
  // grouping that group with `c` leaves two. The grouped items appear below their group and no
  // longer at the top level.
  ASSERT_EQ(items.if_array()->size(), 2u);
  const json::Value& frame = at(items, 0);
  EXPECT_EQ(text(frame.find("kind")), "\"<text frame>\"");
  EXPECT_EQ(text(frame.find("columnRule")), "false");
  // The rule's details are left out of the record while the rule is off. Compare the same frame
  // below, once the switch is on.
  EXPECT_EQ(frame.find("columnRuleWeight"), nullptr);
  const json::Value& outer = at(items, 1);
  EXPECT_EQ(text(outer.find("kind")), "\"<group>\"");
  const json::Value& inner = at(*outer.find("children"), 0);
  EXPECT_EQ(text(inner.find("kind")), "\"<group>\"");
  EXPECT_EQ(text(at(*inner.find("children"), 0).find("kind")), "\"<rectangle>\"");
  const json::Value& story = at(*after.find("stories"), 0);
  // The preview stops at 80 characters while the length beside it still counts all 100.
  EXPECT_EQ(text(story.find("preview")), "\"" + long_text.substr(0, 80) + "\"");
  EXPECT_EQ(text(story.find("length")), "100");
  EXPECT_EQ(text(story.find("overset")), "false");
  EXPECT_EQ(text(story.find("lines")), "3");  // the one word of 100 letters cut at the frame's edge
  EXPECT_EQ(text(after.find("tool")), "\"selection\"");

  // Sets up the later `object.attributes` call, which names no ids in its parameters and therefore
  // works on this frame. `frame` points into `after`, so that value has to stay alive until here
  // and beyond.
  inspect_run(s, "selection.set", "{\"ids\": [" + text(frame.find("id")) + "]}");
  // Sets the column rule by editing the document through the session instead of by a command. Item
  // 0 must be the text frame, since the result of `content.text()` is used without a check.
  ASSERT_TRUE(s.edit([](Document& doc, Selection&) -> EngineResult<bool> {
                 Item& item = make_mut(doc.spread_mut(SpreadRef::doc(0))->items[0]);
                 item.content.text()->options.column_rule = true;
                 return true;
               }).has_value());
  json::Value ruled = inspect_run(s, "document.inspect");
  const json::Value& ruled_frame = at(*at(*ruled.find("spreads"), 0).find("items"), 0);
  for (std::string_view key : {"columnRuleWeight", "columnRuleColor", "columnRuleTint", "columnRuleOffset",
                               "columnRuleTopInset", "columnRuleBottomInset"}) {
    // Only the switch was set, yet all six details must now be listed, with whatever values the
    // frame already held.
    EXPECT_NE(ruled_frame.find(key), nullptr) << key;
  }
  EXPECT_EQ(text(ruled.find("selection")->find("items")), "[" + text(frame.find("id")) + "]");

  // The output attributes are in a record only while they are on.
  for (std::string_view key : {"nonprinting", "overprintFill", "overprintStroke", "overprintGap"}) {
    EXPECT_EQ(ruled_frame.find(key), nullptr) << key;
  }
  // Two of the four attributes are turned on, so the record must gain exactly those two keys and
  // still lack the two fill and stroke ones.
  inspect_run(s, "object.attributes", R"({"nonprinting": true, "overprintGap": true})");
  const json::Value flagged = inspect_run(s, "document.inspect");
  const json::Value& flagged_frame = at(*at(*flagged.find("spreads"), 0).find("items"), 0);
  EXPECT_EQ(text(flagged_frame.find("nonprinting")), "true");
  EXPECT_EQ(text(flagged_frame.find("overprintGap")), "true");
  EXPECT_EQ(flagged_frame.find("overprintFill"), nullptr);
  EXPECT_EQ(flagged_frame.find("overprintStroke"), nullptr);

  // An empty story previews as "" of length 0; a page that follows no parent names none.
  inspect_run(s, "frame.create", R"({"rect": [10, 400, 300, 500], "content": "text", "text": ""})");
  // Clears the parent of the left page of the second spread only; its neighbour is read afterwards
  // to show that the change did not spread to it.
  ASSERT_TRUE(s.edit([](Document& doc, Selection&) -> EngineResult<bool> {
                 doc.spread_mut(SpreadRef::doc(1))->pages[0].parent.reset();
                 return true;
               }).has_value());
  json::Value last = inspect_run(s, "document.inspect");
  // The story made last is expected at the end of the list, after the one of 100 letters.
  const json::Value& empty = at(*last.find("stories"), last.find("stories")->if_array()->size() - 1);
  EXPECT_EQ(text(empty.find("preview")), "\"\"");
  EXPECT_EQ(text(empty.find("length")), "0");
  const json::Value& second_spread = at(*last.find("spreads"), 1);
  EXPECT_EQ(text(at(*second_spread.find("pages"), 0).find("parent")), "null");
  EXPECT_EQ(text(at(*second_spread.find("pages"), 1).find("parent")), "\"A-Parent\"");
}

TEST(InspectCommands, ToolsAreSelectedFromTheCatalogue) {
  Session s;
  const json::Value groups = inspect_run(s, "tool.list");
  // The list is an array of groups, each itself an array of tools, so the tools are counted by
  // adding up the sizes of the groups.
  ASSERT_EQ(groups.if_array()->size(), 21u);
  std::size_t rows = 0;
  for (const json::Value& g : *groups.if_array()) rows += g.if_array()->size();
  EXPECT_EQ(rows, 37u);
  // In the raw string the two backslashes are one JSON escape, so the shortcut is a single
  // backslash. A group of one tool is still an array.
  EXPECT_EQ(text(at(groups, 7)), R"([{"icon":"tool-line","id":"line","label":"Line Tool","shortcut":"\\"}])");

  // A missing `tool`, or one that is no string, as with 5, falls back to the selection tool and
  // succeeds. Only a string that names no tool is refused, as the loop below shows.
  const struct {
    std::string_view params, answer;
  } cases[] = {
      {R"({"tool": "type"})", R"({"tool":"type"})"},
      {R"({"tool": "placeGun"})", R"({"tool":"placeGun"})"},
      {R"({"tool": "verticalTypeOnPath"})", R"({"tool":"verticalTypeOnPath"})"},
      {R"({})", R"({"tool":"selection"})"},
      {R"({"tool": 5})", R"({"tool":"selection"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(inspect_run(s, "tool.select", c.params)), c.answer) << c.params;
  inspect_run(s, "tool.select", R"({"tool": "zoom"})");
  // Names must match exactly: "Zoom" differs in case and "selection " by its trailing space. The
  // empty string counts as an unknown name and does not fall back like a missing one.
  for (std::string_view bad : {"brush", "", "Zoom", "selection "}) {
    json::Object params;
    params.insert_or_assign("tool", bad);
    EngineResult<json::Value> refused = s.execute("tool.select", json::Value(std::move(params)));
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message(),
              "invalid parameters for `tool.select`: unknown tool `" + std::string(bad) + "`");
    // Zoom was chosen just before the loop, so this shows that a refused name leaves the current
    // tool in place instead of resetting it to selection.
    EXPECT_EQ(s.tool->id(), "zoom");
  }
  // The choice is logged: a script replays it.
  ASSERT_NE(s.command_log.last(), nullptr);
  EXPECT_EQ(s.command_log.last()->name, "tool.select");
}

}  // namespace
}  // namespace qv
