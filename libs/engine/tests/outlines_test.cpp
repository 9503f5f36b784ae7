// Create Outlines: text frames replaced by the outlines of the glyphs they show, one path per fill
// and stroke, grouped when there are several, where the frame stood. Every change leaves a sound
// document that saves, and undo gives the old one back.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "compose/compose.hpp"
#include "compose/path_text.hpp"
#include "creation_fixture.hpp"
#include "geom/corners.hpp"
#include "geom/shapes.hpp"
#include "pdf_read_fixture.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_undoes;

// The text commands' document (frame 10 "Hello world" at the front of spread 0, group 20 holding
// frame 22, vertical frame 50, empty rectangle 41) with a "Red" swatch and, on top of spread 0:
//   71 a path along y = 700 from x 0 to 300 with story 7 "On a path" set on it;
//   80 a frame (100, 500)–(400, 560) showing the first part of story 8, threaded on into 81 (on the
//      spread's second page, far to the right);
//   90 a frame showing story 9 "   " (spaces only), 91 an empty text frame (story 10 "").
// Every story is set in Debian's DejaVu Sans at 12 points, loaded as the document's own font (the
// test binary has no compiled-in faces).
Document outline_document() {
  Document doc = test::text_document();
  doc.swatches.push_back(Swatch{});
  doc.swatches.back().name = "Red";
  Spread& spread = *doc.spread_mut(SpreadRef::doc(0));
  SubPath line;
  line.anchors = {Anchor::corner({0, 700}), Anchor::corner({300, 700})};
  Item on_path(ItemId{71}, LayerId{1}, Shape::path, PathData{{line}});
  TextFrameOptions options;
  options.path = PathType{};
  on_path.content = TextFrame{StoryId{7}, options};
  spread.items.push_back(share(std::move(on_path)));
  using compose::test::frame_item;
  spread.items.push_back(share(frame_item(80, 8, {100, 500, 400, 560})));
  spread.items.push_back(share(frame_item(81, 8, {100, 600, 400, 800}, {}, Affine::translate(1000, 0))));
  spread.items.push_back(share(frame_item(90, 9, {0, 0, 100, 50})));
  spread.items.push_back(share(frame_item(91, 10, {0, 50, 100, 100})));
  using compose::test::add_story;
  using compose::test::story_of;
  add_story(doc, story_of(7, "On a path", {71}));
  add_story(doc, story_of(8,
                          "Threaded text that runs on from the first frame into the second one. The first frame "
                          "holds four lines of it; what does not fit there flows on into the second frame, "
                          "which shows the rest of this story, these last words among it.",
                          {80, 81}));
  add_story(doc, story_of(9, "   ", {90}));
  add_story(doc, story_of(10, "", {91}));
  const std::optional<std::uint32_t> scope = pdftest::dejavu_scope();
  EXPECT_TRUE(scope) << "DejaVu Sans is missing";
  doc.font_scope = scope.value_or(0);
  for (auto& [id, story] : doc.stories) {
    Story dejavu = Story::with_text(id, story->text, pdftest::in_dejavu(12));
    dejavu.frames = story->frames;
    dejavu.vertical = story->vertical;
    story = share(std::move(dejavu));
  }
  return doc;
}

std::size_t top_index(const Session& s, std::uint64_t id) {
  const std::optional<ItemLocation> at = doc_of(s).find(ItemId{id});
  EXPECT_TRUE(at && at->path.size() == 1) << id << " is no top-level item";
  return at ? at->path.front() : 0;
}

Rect path_box(const Item& item) {
  const std::optional<Rect> box = item.path.transformed(item.xf).bounds();
  EXPECT_TRUE(box) << "no outlines in " << item.id.value;
  return box.value_or(Rect{});
}

// Formats the characters [from, to) of a story as `attrs` gives.
void format(Session& s, std::uint64_t story, std::uint64_t from, std::uint64_t to, std::string_view attrs) {
  ASSERT_EQ(run(s, "text.select", R"({"story": )" + std::to_string(story) + R"(, "anchor": )" + std::to_string(from) +
                                      R"(, "focus": )" + std::to_string(to) + "}"),
            "null");
  ASSERT_EQ(run(s, "type.char", R"({"attrs": )" + std::string(attrs) + "}"), "null") << attrs;
}

TEST(CreateOutlines, OneColourGivesOnePathWhereTheFrameStood) {
  auto s = session_on(outline_document());
  const DocPtr before = s->active_doc()->document;
  const std::size_t at = top_index(*s, 10);
  // A rectangle stays and is reported first, as it was given.
  EXPECT_EQ(run(*s, "type.createOutlines", R"({"ids": [41, 10]})"), R"({"ids":[41,1001]})");
  EXPECT_EQ(doc_of(*s).item(ItemId{10}), nullptr);
  EXPECT_EQ(doc_of(*s).story(StoryId{1}), nullptr);
  EXPECT_EQ(top_index(*s, 1001), at);
  const Item& outlines = item_of(*s, 1001);
  EXPECT_EQ(outlines.shape, Shape::path);
  EXPECT_EQ(outlines.layer, LayerId{1});
  EXPECT_EQ(outlines.fill, Fill::with_swatch("[Black]"));
  EXPECT_EQ(outlines.stroke, Stroke::none());
  EXPECT_EQ(outlines.content.kind(), Content::Kind::unassigned);
  // "Hello world": the contours of its ten letters, the counters of e, o and d among them, on the
  // frame's first line.
  EXPECT_EQ(outlines.path.subpaths.size(), 14u);
  const Rect box = path_box(outlines);
  EXPECT_TRUE(box.x0 >= 100 && box.x1 <= 400 && box.y0 >= 100 && box.y1 <= 130) << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1;
  EXPECT_EQ(s->active_doc()->selection, (Selection{.items = {ItemId{41}, ItemId{1001}}}));
  EXPECT_EQ(doc_of(*s).next_id, 1001u);
  sound_and_undoes(*s, before, "one colour");
}

TEST(CreateOutlines, EachFillAndStrokeGetsItsOwnPath) {
  const struct {
    std::string_view what, first, second;
    Fill fill;
    Stroke stroke;
  } cases[] = {
      {"another colour", R"({})", R"({"fill": "Red", "fillTint": 0.5})", [] {
         Fill f = Fill::with_swatch("Red");
         f.tint = 0.5f;
         return f;
       }(),
       Stroke::none()},
      // A stroke of [None] draws nothing, so its weight is not kept; it still tells the drawings apart.
      {"another unused stroke weight", R"({"strokeWeight": 3})", R"({})", Fill::with_swatch("[Black]"), Stroke::none()},
      {"a stroke", R"({})", R"({"stroke": "Red", "strokeTint": 0.25, "strokeWeight": 2})", Fill::with_swatch("[Black]"),
       [] {
         Stroke st;
         st.swatch = "Red";
         st.tint = 0.25f;
         st.weight = 2;
         return st;
       }()},
  };
  for (const auto& c : cases) {
    auto s = session_on(outline_document());
    format(*s, 1, 0, 5, c.first);
    format(*s, 1, 5, 11, c.second);
    const DocPtr before = s->active_doc()->document;
    const std::size_t at = top_index(*s, 10);
    s->active_doc()->selection = Selection{.items = {ItemId{10}}};
    EXPECT_EQ(run(*s, "type.createOutlines"), R"({"ids":[1003]})") << c.what;
    const Item& group = item_of(*s, 1003);
    EXPECT_EQ(top_index(*s, 1003), at) << c.what;
    EXPECT_EQ(group.shape, Shape::group) << c.what;
    ASSERT_NE(group.content.group(), nullptr) << c.what;
    const std::vector<Shared<Item>>& members = group.content.group()->items;
    ASSERT_EQ(members.size(), 2u) << c.what;
    // "Hello" first, as the text has it: black and without stroke.
    EXPECT_EQ(members[0]->id, ItemId{1001}) << c.what;
    EXPECT_EQ(members[0]->fill, Fill::with_swatch("[Black]")) << c.what;
    EXPECT_EQ(members[0]->stroke, Stroke::none()) << c.what;
    EXPECT_EQ(members[1]->id, ItemId{1002}) << c.what;
    EXPECT_EQ(members[1]->fill, c.fill) << c.what;
    EXPECT_EQ(members[1]->stroke, c.stroke) << c.what;
    EXPECT_TRUE(members[0]->xf == Affine::identity() && members[1]->xf == Affine::identity()) << c.what;
    EXPECT_TRUE(path_box(*members[0]).x1 < path_box(*members[1]).x0 + 1) << c.what;
    EXPECT_EQ(s->active_doc()->selection, (Selection{.items = {ItemId{1003}}})) << c.what;
    sound_and_undoes(*s, before, c.what);
  }
}

TEST(CreateOutlines, SkewedTextLeans) {
  Rect boxes[2];
  for (const int skew : {0, 20}) {
    auto s = session_on(outline_document());
    format(*s, 1, 0, 11, R"({"skew": )" + std::to_string(skew) + "}");
    EXPECT_EQ(run(*s, "type.createOutlines", R"({"ids": [10]})"), R"({"ids":[1001]})");
    boxes[skew == 0 ? 0 : 1] = path_box(item_of(*s, 1001));
  }
  // The letters' tops lean right; the baseline stays.
  EXPECT_GT(boxes[1].x1, boxes[0].x1 + 1);
  EXPECT_NEAR(boxes[1].y1, boxes[0].y1, 0.01);
  EXPECT_NEAR(boxes[1].y0, boxes[0].y0, 0.01);
}

TEST(CreateOutlines, WhatHasNoGlyphsStays) {
  auto s = session_on(outline_document());
  const DocPtr before = s->active_doc()->document;
  // Spaces only, no text at all, a group: nothing to outline.
  EXPECT_EQ(run(*s, "type.createOutlines", R"({"ids": [90, 91, 20]})"), R"({"ids":[20]})");
  EXPECT_EQ(test::creation::saved(doc_of(*s)), test::creation::saved(*before));
  EXPECT_EQ(s->active_doc()->selection, (Selection{.items = {ItemId{20}}}));
  EXPECT_EQ(run(*s, "type.createOutlines", R"({"ids": []})"), R"({"ids":[]})");
}

TEST(CreateOutlines, FramesInGroupsThreadsVerticalTextAndPaths) {
  const struct {
    std::uint64_t frame;
    std::string_view what;
  } cases[] = {{22, "a group member"}, {80, "the first of two threaded frames"}, {50, "vertical text"}, {71, "text on a path"}};
  for (const auto& c : cases) {
    auto s = session_on(outline_document());
    const DocPtr before = s->active_doc()->document;
    const Item frame = item_of(*s, c.frame);
    const Rect frame_box = test::creation::page_box(doc_of(*s), c.frame);
    const std::optional<ItemLocation> at = doc_of(*s).find(ItemId{c.frame});
    const Affine text_to_spread = doc_of(*s).parent_xf(*at) * doc_of(*s).text_xf(frame);
    const std::size_t items = doc_of(*s).spread(SpreadRef::doc(0))->items.size();
    EXPECT_EQ(run(*s, "type.createOutlines", "{\"ids\": [" + std::to_string(c.frame) + "]}"), R"({"ids":[1001]})") << c.what;
    const Item& outlines = item_of(*s, 1001);
    EXPECT_EQ(outlines.xf, text_to_spread) << c.what;
    const Rect box = path_box(outlines);
    if (c.frame == 71) {
      // Along the path, standing on it.
      EXPECT_TRUE(box.x0 >= 0 && box.x1 <= 300 && box.y0 >= 680 && box.y1 <= 705) << c.what << " " << box.y0 << " " << box.y1;
    } else {
      EXPECT_TRUE(box.x0 >= frame_box.x0 - 1 && box.x1 <= frame_box.x1 + 1 && box.y0 >= frame_box.y0 - 1 &&
                  box.y1 <= frame_box.y1 + 1)
          << c.what << " " << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1;
    }
    if (c.frame == 22) {
      // Out of the group, in front of everything on the spread.
      EXPECT_EQ(top_index(*s, 1001), items) << c.what;
      EXPECT_TRUE(item_of(*s, 21).content.group()->items.empty()) << c.what;
    }
    if (c.frame == 80) {
      // The whole text flows on into the second frame.
      const Story* story = doc_of(*s).story(StoryId{8});
      ASSERT_NE(story, nullptr);
      EXPECT_EQ(story->frames, std::vector<ItemId>{ItemId{81}});
    }
    sound_and_undoes(*s, before, c.what);
  }
}

TEST(CreateOutlines, ThreadedFramesTogetherKeepWhatEachShowed) {
  // Each frame alone gives the outlines of the text it shows.
  std::vector<PathData> alone;
  for (const std::uint64_t frame : {80, 81}) {
    auto s = session_on(outline_document());
    EXPECT_EQ(run(*s, "type.createOutlines", "{\"ids\": [" + std::to_string(frame) + "]}"), R"({"ids":[1001]})")
        << frame;
    alone.push_back(item_of(*s, 1001).path);
  }
  ASSERT_FALSE(alone[1].subpaths.empty()) << "frame 81 shows no text";
  auto s = session_on(outline_document());
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "type.createOutlines", R"({"ids": [80, 81]})"), R"({"ids":[1001,1002]})");
  EXPECT_EQ(item_of(*s, 1001).path, alone[0]);
  EXPECT_EQ(item_of(*s, 1002).path, alone[1]);
  EXPECT_EQ(doc_of(*s).story(StoryId{8}), nullptr);
  sound_and_undoes(*s, before, "80 and 81 together");
}

TEST(CreateOutlines, TextOnARoundedPathFollowsTheCorners) {
  // Frame 71's text set on a rectangle whose corners are rounded, as the page draws it.
  Document doc = outline_document();
  const std::size_t at = doc.find(ItemId{71})->path.front();
  Item& rect = make_mut(doc.spread_mut(SpreadRef::doc(0))->items[at]);
  rect.path = shapes::rectangle({0, 600, 200, 700});
  for (Corner& corner : rect.corners.corners) corner = Corner{CornerShape::rounded, 40};
  Story story = Story::with_text(StoryId{7}, "Around the rounded corner of a box", pdftest::in_dejavu(12));
  story.frames = {ItemId{71}};
  doc.stories.insert_or_assign(StoryId{7}, share(std::move(story)));
  const compose::ComposedStory composed = compose::compose_story(doc, StoryId{7});
  ASSERT_EQ(composed.frames.size(), 1u);
  BezPath bent;
  for (const auto& [style, outline] :
       compose::path_glyphs(composed, composed.frames.front(), corners::apply(rect.path, rect.corners), PathType{})) {
    bent.elements.insert(bent.elements.end(), outline.elements.begin(), outline.elements.end());
  }
  auto s = session_on(doc);
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "type.createOutlines", R"({"ids": [71]})"), R"({"ids":[1001]})");
  EXPECT_EQ(item_of(*s, 1001).path, PathData::from_bezpath(bent));
  sound_and_undoes(*s, before, "a rounded rectangle");
}

}  // namespace
}  // namespace qv
