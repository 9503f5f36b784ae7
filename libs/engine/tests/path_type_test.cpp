// Type on a path: a story put on an empty path, line or shape with the caret in it, its brackets,
// side and alignment set, and the text taken off the path again. Every change leaves a sound
// document that saves, and undo gives the old one back; a refused command changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "creation_fixture.hpp"
#include "format/enums.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;
using test::creation::sound_and_undoes;

PathData line_path(Point a, Point b) {
  SubPath sub;
  sub.anchors = {Anchor::corner(a), Anchor::corner(b)};
  return PathData{{sub}};
}

// The text commands' document (text frame 10, graphic frame 40, group 20, empty rectangle 41 of
// 80 × 100) with, on top of spread 0:
//   70 an empty graphic line 100 long along y = 600;
//   71 a path 100 long along y = 700 showing story 7 "On a path" with the type-on-path settings
//      `type`;
//   73 a path 100 long along y = 750 showing story 8 "Threaded on", threaded on into text frame 74.
Document path_type_document(PathType type = {}, bool right_to_left = false) {
  Document doc = test::text_document();
  doc.settings.right_to_left_binding = right_to_left;
  Spread& spread = *doc.spread_mut(SpreadRef::doc(0));
  spread.items.push_back(share(Item(ItemId{70}, LayerId{1}, Shape::graphicLine, line_path({0, 600}, {100, 600}))));
  Item on_path(ItemId{71}, LayerId{1}, Shape::path, line_path({0, 700}, {100, 700}));
  TextFrameOptions options;
  options.path = type;
  on_path.content = TextFrame{StoryId{7}, options};
  spread.items.push_back(share(std::move(on_path)));
  Item threaded(ItemId{73}, LayerId{1}, Shape::path, line_path({0, 750}, {100, 750}));
  threaded.content = TextFrame{StoryId{8}, options};
  spread.items.push_back(share(std::move(threaded)));
  spread.items.push_back(share(compose::test::frame_item(74, 8, {300, 720, 500, 780})));
  compose::test::add_story(doc, compose::test::story_of(7, "On a path", {71}));
  compose::test::add_story(doc, compose::test::story_of(8, "Threaded on", {73, 74}));
  return doc;
}

const TextFrame& frame_of(const Session& s, std::uint64_t id) {
  static const TextFrame none;
  const TextFrame* text = item_of(s, id).content.text();
  EXPECT_NE(text, nullptr) << id;
  return text ? *text : none;
}

constexpr std::string_view kAlignError =
    "align: unknown variant `middle`, expected one of `baseline`, `ascender`, `descender`, `center`";

TEST(PathType, ErrorsChangeNothing) {
  const struct {
    std::string_view name, params;
    std::string error;
  } cases[] = {
      {"type.onPath", "{}", "invalid parameters for `type.onPath`: missing id"},
      {"type.onPath", R"({"id": -41})", "invalid parameters for `type.onPath`: missing id"},
      {"type.onPath", R"({"id": "41"})", "invalid parameters for `type.onPath`: missing id"},
      {"type.onPath", R"({"id": 999})", "no such item i999"},
      {"type.onPath", R"({"id": 10, "text": "x"})", "invalid parameters for `type.onPath`: the object already holds text"},
      {"type.onPath", R"({"id": 71})", "invalid parameters for `type.onPath`: the object already holds text"},
      {"type.onPath", R"({"id": 40})", "invalid parameters for `type.onPath`: type goes on empty paths, lines and shapes"},
      {"type.onPath", R"({"id": 20})", "invalid parameters for `type.onPath`: type goes on empty paths, lines and shapes"},
      {"type.onPath", R"({"id": 41, "align": "middle"})", "invalid parameters for `type.onPath`: " + std::string(kAlignError)},
      {"type.onPath", R"({"id": 41, "align": 3})",
       "invalid parameters for `type.onPath`: align: invalid type: integer `3`, expected string or map"},
      {"type.pathOptions", "{}", "invalid parameters for `type.pathOptions`: select type on a path"},
      {"type.pathOptions", R"({"id": 999})", "no such item i999"},
      {"type.pathOptions", R"({"id": 41})", "invalid parameters for `type.pathOptions`: not type on a path"},
      {"type.pathOptions", R"({"id": 10, "delete": true})", "invalid parameters for `type.pathOptions`: not type on a path"},
      {"type.pathOptions", R"({"id": 71, "align": "middle"})",
       "invalid parameters for `type.pathOptions`: " + std::string(kAlignError)},
      {"type.pathOptions", R"({"id": 71, "end": "far"})", "invalid parameters for `type.pathOptions`: end: a distance or null"},
      {"type.pathOptions", R"({"id": 71, "start": 20, "end": [50]})",
       "invalid parameters for `type.pathOptions`: end: a distance or null"},
  };
  auto s = session_on(path_type_document());
  const DocPtr before = s->active_doc()->document;
  const Selection selection = s->active_doc()->selection;
  for (const auto& c : cases) {
    EXPECT_EQ(run(*s, c.name, c.params), c.error) << c.name << " " << c.params;
    EXPECT_EQ(s->active_doc()->document, before) << c.name << " " << c.params;
    EXPECT_EQ(s->active_doc()->selection, selection) << c.name << " " << c.params;
  }
}

TEST(PathType, OnPathMakesAStoryWithTheCaretInIt) {
  const struct {
    std::uint64_t id;
    std::string_view params, text;
    PathType type;
    bool right_to_left = false;
  } cases[] = {
      // A closed rectangle, line ends of every platform, a start before the path raised to 0.
      {41, R"({"id": 41, "text": "Round\r\nthe\rbox", "start": -5, "flip": true, "align": "center"})", "Round\nthe\nbox",
       {0, std::nullopt, true, PathAlign::center}},
      // Without text an empty story; a start past the path's end is kept; the one-key form of align.
      {70, R"({"id": 70, "start": 250, "align": {"descender": null}})", "", {250, std::nullopt, false, PathAlign::descender}},
      // Values of the wrong type count as absent.
      {70, R"({"id": 70, "text": 5, "start": "9", "flip": 1})", "", {0, std::nullopt, false, PathAlign::baseline}},
      // Text from outside as a story takes it: no table marker (there is no table), a page break
      // ending its paragraph; the caret at the end of what was stored. A right-bound document's new
      // stories run right to left.
      {41, R"({"id": 41, "text": "a\uE009b\uE004c\uE004"})", "ab\uE004\nc\uE004\n", {}, true},
  };
  for (const auto& c : cases) {
    auto s = session_on(path_type_document({}, c.right_to_left));
    s->active_doc()->selection.items = {ItemId{10}};
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(run(*s, "type.onPath", c.params), R"({"story":1001})") << c.params;
    const TextFrame& frame = frame_of(*s, c.id);
    EXPECT_EQ(frame.story, StoryId{1001}) << c.params;
    TextFrameOptions want;
    want.path = c.type;
    EXPECT_EQ(frame.options, want) << c.params;
    const Story* story = doc_of(*s).story(StoryId{1001});
    ASSERT_NE(story, nullptr) << c.params;
    EXPECT_EQ(story->text, c.text) << c.params;
    EXPECT_EQ(story->frames, std::vector<ItemId>{ItemId{c.id}}) << c.params;
    EXPECT_EQ(story->direction, c.right_to_left ? attrs::TextDirection::rightToLeft : attrs::TextDirection::leftToRight)
        << c.params;
    EXPECT_EQ(doc_of(*s).next_id, 1001u) << c.params;
    Selection caret;
    caret.text = TextSel{StoryId{1001}, c.text.size(), c.text.size(), ItemId{c.id}, std::nullopt};
    EXPECT_EQ(s->active_doc()->selection, caret) << c.params;
    // Typing goes on the path.
    EXPECT_EQ(run(*s, "text.insert", R"({"text": "ab"})").substr(0, 1), "{") << c.params;
    EXPECT_EQ(doc_of(*s).story(StoryId{1001})->text, std::string(c.text) + "ab") << c.params;
    ASSERT_EQ(run(*s, "edit.undo").substr(0, 9), R"({"undone")") << c.params;
    sound_and_undoes(*s, before, c.params);
  }
}

TEST(PathType, OptionsKeepTheBracketsOnThePathAndInOrder) {
  const struct {
    PathType stored;
    std::string_view params, result;
  } cases[] = {
      {{}, R"({"id": 71, "start": 150})", R"({"align":"baseline","end":null,"flip":false,"start":100.0})"},
      {{}, R"({"id": 71, "start": -4})", R"({"align":"baseline","end":null,"flip":false,"start":0.0})"},
      {{}, R"({"id": 71, "end": 99.995})", R"({"align":"baseline","end":null,"flip":false,"start":0.0})"},
      {{}, R"({"id": 71, "end": 99.98})", R"({"align":"baseline","end":99.98,"flip":false,"start":0.0})"},
      {{}, R"({"id": 71, "end": 250})", R"({"align":"baseline","end":null,"flip":false,"start":0.0})"},
      {{}, R"({"id": 71, "end": -3})", R"({"align":"baseline","end":0.0,"flip":false,"start":0.0})"},
      // The bracket this command moved wins.
      {{}, R"({"id": 71, "start": 60, "end": 40})", R"({"align":"baseline","end":60.0,"flip":false,"start":60.0})"},
      {{0, 40}, R"({"id": 71, "start": 60})", R"({"align":"baseline","end":40.0,"flip":false,"start":40.0})"},
      {{20}, R"({"id": 71, "end": 10})", R"({"align":"baseline","end":20.0,"flip":false,"start":20.0})"},
      // Null, or the path's end, takes the end away and leaves the start.
      {{30, 50}, R"({"id": 71, "end": null})", R"({"align":"baseline","end":null,"flip":false,"start":30.0})"},
      {{80, 90}, R"({"id": 71, "start": 95, "end": 100})", R"({"align":"baseline","end":null,"flip":false,"start":95.0})"},
      // Side and alignment; what is not given stays, a flip that is no boolean too.
      {{10, 50}, R"({"id": 71, "flip": true, "align": {"ascender": null}})",
       R"({"align":"ascender","end":50.0,"flip":true,"start":10.0})"},
      {{10, std::nullopt, true, PathAlign::center}, R"({"id": 71, "flip": "no", "delete": 1})",
       R"({"align":"center","end":null,"flip":true,"start":10.0})"},
  };
  for (const auto& c : cases) {
    auto s = session_on(path_type_document(c.stored));
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(run(*s, "type.pathOptions", c.params), c.result) << c.params;
    // What the result says is what is stored.
    const PathType& got = *frame_of(*s, 71).options.path;
    json::Object o;
    o.insert_or_assign("start", json::Value(got.start));
    o.insert_or_assign("end", got.end ? json::Value(*got.end) : json::Value());
    o.insert_or_assign("flip", json::Value(got.flip));
    o.insert_or_assign("align", json::to_value(got.align));
    EXPECT_EQ(json::to_compact(json::Value(std::move(o))).value(), c.result) << c.params;
    if (s->active_doc()->document != before) sound_and_undoes(*s, before, c.params);
  }
}

TEST(PathType, OptionsFindTheirTarget) {
  const struct {
    std::string_view what;
    Selection selection;
  } cases[] = {
      {"the first selected item", Selection{.items = {ItemId{71}, ItemId{41}}}},
      {"the caret's story's first frame", Selection{.text = TextSel{StoryId{7}, 2, 2, std::nullopt, std::nullopt}}},
      {"the first frame of a story threaded on", Selection{.text = TextSel{StoryId{8}, 1, 4, ItemId{74}, std::nullopt}}},
  };
  for (const auto& c : cases) {
    auto s = session_on(path_type_document());
    s->active_doc()->selection = c.selection;
    EXPECT_EQ(run(*s, "type.pathOptions", R"({"start": 5})"), R"({"align":"baseline","end":null,"flip":false,"start":5.0})")
        << c.what;
    const std::uint64_t target = c.selection.text && c.selection.text->story == StoryId{8} ? 73 : 71;
    EXPECT_EQ(frame_of(*s, target).options.path->start, 5) << c.what;
    // An id wins over the selection.
    EXPECT_EQ(run(*s, "type.pathOptions", R"({"id": 41})"), "invalid parameters for `type.pathOptions`: not type on a path")
        << c.what;
  }
  // A caret in a story without frames finds nothing.
  auto s = session_on(path_type_document());
  s->active_doc()->selection.text = TextSel{StoryId{99}, 0, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(run(*s, "type.pathOptions", "{}"), "invalid parameters for `type.pathOptions`: select type on a path");
}

TEST(PathType, DeleteTakesTheTextOffThePath) {
  auto s = session_on(path_type_document());
  s->active_doc()->selection = Selection{.items = {ItemId{71}, ItemId{41}},
                                         .text = TextSel{StoryId{7}, 0, 2, ItemId{71}, std::nullopt}};
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "type.pathOptions", R"({"delete": true, "start": 9, "end": "far"})"), R"({"deleted":true})");
  EXPECT_EQ(item_of(*s, 71).content.kind(), Content::Kind::unassigned);
  EXPECT_EQ(doc_of(*s).story(StoryId{7}), nullptr);
  EXPECT_EQ(s->active_doc()->selection, (Selection{.items = {ItemId{71}, ItemId{41}}}));
  EXPECT_EQ(run(*s, "type.pathOptions", R"({"delete": true})"), "invalid parameters for `type.pathOptions`: not type on a path");
  // The empty path takes type again.
  EXPECT_EQ(run(*s, "type.onPath", R"({"id": 71, "text": "Again"})"), R"({"story":1001})");
  ASSERT_EQ(run(*s, "edit.undo").substr(0, 9), R"({"undone")");
  sound_and_undoes(*s, before, "delete");

  // Text on a path threaded on into another frame: the path leaves the thread, and the story stays
  // with the frame that is left.
  EXPECT_EQ(run(*s, "type.pathOptions", R"({"id": 73, "delete": true})"), R"({"deleted":true})");
  EXPECT_EQ(item_of(*s, 73).content.kind(), Content::Kind::unassigned);
  const Story* kept = doc_of(*s).story(StoryId{8});
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->text, "Threaded on");
  EXPECT_EQ(kept->frames, std::vector<ItemId>{ItemId{74}});
  sound_and_undoes(*s, before, "threaded");
}

}  // namespace
}  // namespace qv
