// Frame content and fitting: "object.content", "object.fittingOptions" and "object.fit", through
// Session::execute over the program's registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "geom/shapes.hpp"
#include "text_document.hpp"

namespace qv {
namespace {

using compose::test::shape_item;
using test::js;

// Smart text reflow is switched off before the document goes in, so every session these tests
// build runs with that preference off. The session takes the document over and makes it the active
// one, which is why the tests can use active_doc() straight away.
std::unique_ptr<Session> content_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// Folds success and failure into one string, so a test can compare either with a single EXPECT_EQ:
// the result as compact JSON, or the bare error message. A command with nothing to report
// therefore shows up as the text "null".
std::string content_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// A graphic frame (0, 0)-(200, 100) holding a 50 × 50 picture moved to (3, 4).
Item content_graphic_frame(std::uint64_t id, Fitting auto_fit = Fitting::none, Rect frame = {0, 0, 200, 100}) {
  // auto_fit is only stored here, not applied: the picture stays at (3, 4) whatever mode is
  // passed. Tests rely on that to tell a command that placed the picture from one that left it
  // alone.
  Item item = shape_item(id, frame);
  Graphic g;
  g.asset = AssetId{7};
  g.size = {50, 50};
  g.xf = Affine::translate(3, 4);
  g.auto_fit = auto_fit;
  item.content = g;
  return item;
}

// The text command document with frame 41 threaded after frame 10 (story 1) when asked, and graphic
// frame 70 (content_graphic_frame) in front, its picture stored as asset 7.
Document content_doc(bool thread_41 = false, bool right_to_left = false) {
  // Frame 70 is appended last, and several tests replace it through items.back(). Anything added
  // to the spread after it would make those tests overwrite the wrong item.
  Document doc = test::text_document();
  doc.settings.right_to_left_binding = right_to_left;
  make_mut(doc.spreads[0]).items.push_back(share(content_graphic_frame(70)));
  Asset picture;
  picture.id = AssetId{7};
  picture.name = "picture.png";
  doc.assets.insert_or_assign(picture.id, share(std::move(picture)));
  if (thread_41) {
    // Threading needs frame 41 to be there already as an empty frame. A failure is recorded
    // against the running test, but the document is still returned.
    EXPECT_TRUE(doc.thread(ItemId{10}, ItemId{41}));
  }
  return doc;
}

// The id must exist, because the lookup result is dereferenced unchecked. The reference points
// into the document that is current at the call, so a value to be compared after a further command
// should be copied first.
const Item& content_item(const Session& s, std::uint64_t id) { return *s.active_doc()->document->item(ItemId{id}); }

// Runs each case on a session of its own, since the commands change the document. The expected
// kinds show that turning a text frame into "graphic" gives an unassigned frame: a frame counts as
// graphic once it holds a picture.
TEST(ObjectContent, TurnsFramesIntoTextGraphicOrEmptyFrames) {
  using K = Content::Kind;
  // An absent type and one that is not a string (7) act alike and empty the frame, while an
  // unknown word ("picture") changes nothing. Groups such as 20 and 21 are passed over, and so is
  // the unknown id 999, without an error.
  const struct {
    std::string_view params;
    bool thread_41, right_to_left;
    std::vector<std::pair<std::uint64_t, K>> kinds;  // after
    std::vector<std::uint64_t> stories_gone;
    std::vector<std::uint64_t> new_stories;  // ids of the stories made, in order
    // Compared only while story 1 still exists, so the cases that remove the story leave this list
    // empty.
    std::vector<std::uint64_t> story_1_frames;
  } cases[] = {
      // No type: text and graphic frames become empty; a lone frame's story goes with it.
      {R"({"ids": [10, 70]})", false, false, {{10, K::unassigned}, {70, K::unassigned}}, {1}, {}, {}},
      {R"({"ids": [10], "type": "graphic"})", false, false, {{10, K::unassigned}}, {1}, {}, {}},
      // The second frame of a thread leaves it; the story stays with the first.
      {R"({"ids": [41], "type": "graphic"})", true, false, {{41, K::unassigned}, {10, K::text}}, {}, {}, {10}},
      {R"({"ids": [10], "type": "unassigned"})", true, false, {{10, K::unassigned}, {41, K::text}}, {}, {}, {41}},
      {R"({"ids": [70], "type": "unassigned"})", false, false, {{70, K::unassigned}}, {}, {}, {10}},
      // Text: one new story per frame, numbered on from the counter.
      {R"({"ids": [41, 70], "type": "text"})", false, false, {{41, K::text}, {70, K::text}}, {}, {1001, 1002}, {10}},
      {R"({"ids": [70, 41], "type": "text"})", false, true, {{41, K::text}, {70, K::text}}, {}, {1001, 1002}, {10}},
      // Pairings that change nothing.
      {R"({"ids": [10], "type": "text"})", false, false, {{10, K::text}}, {}, {}, {10}},
      {R"({"ids": [41], "type": "graphic"})", false, false, {{41, K::unassigned}}, {}, {}, {10}},
      {R"({"ids": [41], "type": "unassigned"})", false, false, {{41, K::unassigned}}, {}, {}, {10}},
      {R"({"ids": [70], "type": "graphic"})", false, false, {{70, K::graphic}}, {}, {}, {10}},
      {R"({"ids": [20, 21], "type": "text"})", false, false, {{20, K::group}, {21, K::group}}, {}, {}, {10}},
      {R"({"ids": [10, 70], "type": "picture"})", false, false, {{10, K::text}, {70, K::graphic}}, {}, {}, {10}},
      {R"({"ids": [10, 999], "type": 7})", false, false, {{10, K::unassigned}}, {1}, {}, {}},
  };
  for (const auto& c : cases) {
    auto s = content_session(content_doc(c.thread_41, c.right_to_left));
    DocState& d = *s->active_doc();
    // Item 22 is in no case's ids. Selecting it shows both that the ids parameter is used in place
    // of the selection and that the command leaves the selection as it was.
    d.selection.items = {ItemId{22}};
    // Keeps the old document alive and its address known, so the undo check at the end can ask for
    // this very object.
    const DocPtr before = d.document;
    const std::uint64_t next_id = before->next_id;
    // Success is "null" in every case, including those that change nothing, so the checks below
    // have to look at the document itself.
    EXPECT_EQ(content_run(*s, "object.content", c.params), "null") << c.params;
    const Document& doc = *d.document;
    for (const auto& [id, kind] : c.kinds) EXPECT_EQ(doc.item(ItemId{id})->content.kind(), kind) << c.params << " " << id;
    for (const std::uint64_t id : c.stories_gone) EXPECT_FALSE(doc.story(StoryId{id})) << c.params << " " << id;
    // The counter may grow only by the stories made. Two frames turned to text move it on by 2 and
    // give stories 1001 and 1002; a conversion to an empty frame must use up no id.
    EXPECT_EQ(doc.next_id, next_id + c.new_stories.size()) << c.params;
    // Goes from the story to its frame and back to the story, which proves the link in both
    // directions. It does not pin which of two converted frames received which id.
    for (const std::uint64_t id : c.new_stories) {
      const Story* story = doc.story(StoryId{id});
      // ASSERT rather than EXPECT, because the story is dereferenced next. The size check after it
      // guards frames[0] in the same way.
      ASSERT_TRUE(story) << c.params << " " << id;
      ASSERT_EQ(story->frames.size(), 1u);
      EXPECT_EQ(doc.item(story->frames[0])->content.text()->story, StoryId{id});
      EXPECT_EQ(doc.item(story->frames[0])->content.text()->options, TextFrameOptions{});
      EXPECT_TRUE(story->text.empty());
      EXPECT_EQ(story->direction,
                c.right_to_left ? attrs::TextDirection::rightToLeft : attrs::TextDirection::leftToRight);
    }
    // When frame 10 was the only frame of story 1 and was converted, the story is gone and there
    // is nothing to compare. Otherwise the order of the frames matters too, as they form a thread.
    if (const Story* one = doc.story(StoryId{1})) {
      std::vector<std::uint64_t> frames;
      for (const ItemId f : one->frames) frames.push_back(f.value);
      EXPECT_EQ(frames, c.story_1_frames) << c.params;
    }
    // The picture's asset stays in the document; the selection is not touched.
    EXPECT_TRUE(doc.assets.contains(AssetId{7}));
    EXPECT_EQ(d.selection.items, std::vector{ItemId{22}});
    ASSERT_TRUE(doc.check()) << c.params << ": " << doc.check().error().message();
    // This compares pointers, not contents. When the command put a new document in place, the
    // newest undo step has to hold the same object that was current before, not merely an equal
    // one.
    if (d.document != before) {
      EXPECT_EQ(d.history.undo.back().document, before) << c.params;
    }
  }
}

// The frame a graphic leaves in the new text frame keeps its outline; the graphic frame's new story
// follows the document's binding when it is made, not later.
TEST(ObjectContent, ConvertedFramesKeepTheirPlace) {
  auto s = content_session(content_doc(false, true));
  // A copy, not a reference: the next command changes item 70, and the old path and transform are
  // needed for comparison afterwards.
  const Item frame = content_item(*s, 70);
  EXPECT_EQ(content_run(*s, "object.content", R"({"id": 70, "type": "text"})"), "null");
  // Fetched again after the command, since the edit put a new document in place and the item has
  // to be read from that one.
  const Item& text = content_item(*s, 70);
  EXPECT_EQ(text.path, frame.path);
  EXPECT_EQ(text.xf, frame.xf);
  EXPECT_EQ(text.content.text()->story, StoryId{1001});
  // Back to a graphic frame: an empty one, the story gone with its only frame.
  EXPECT_EQ(content_run(*s, "object.content", R"({"id": 70, "type": "graphic"})"), "null");
  EXPECT_EQ(content_item(*s, 70).content.kind(), Content::Kind::unassigned);
  // Story 1001 had frame 70 as its single frame, so converting that frame must remove the story as
  // well instead of leaving one without frames.
  EXPECT_FALSE(s->active_doc()->document->story(StoryId{1001}));
  EXPECT_EQ(content_run(*s, "object.content", R"({"type": "text"})"),
            "command `object.content` is not available right now: nothing selected");
}

// Where fitting puts a 50 × 50 picture in the 200 × 100 frame, reference point at the centre.
constexpr Affine kFilled{4, 0, 0, 4, 0, -50};
// Fitting takes the smaller of 200 / 50 = 4 and 100 / 50 = 2. The picture becomes 100 × 100, and
// half of the 100 points left in width goes on each side, hence x = 50. Filling takes the larger
// factor, 4: the 200 × 200 result is 100 too tall, so it starts at y = -50.
constexpr Affine kFitted{2, 0, 0, 2, 50, 0};
// Each axis gets its own factor, 200 / 50 = 4 across and 100 / 50 = 2 down, so nothing is left
// over to distribute.
constexpr Affine kStretched{4, 0, 0, 2, 0, 0};
// The size stays 50 × 50 and the free space is halved: (200 - 50) / 2 = 75 and (100 - 50) / 2 =
// 25.
constexpr Affine kCentred{1, 0, 0, 1, 75, 25};
constexpr Affine kUnmoved = Affine::translate(3, 4);

// Two results are checked separately: the mode that stays stored in auto_fit and the transform the
// command applies at once. They can differ: switching auto-fit off stores none, yet the picture is
// still placed by the fitting that was given or was stored before.
TEST(ObjectFittingOptions, AutoFitAndWhatIsApplied) {
  using F = Fitting;
  const struct {
    // The auto_fit mode the frame starts with. The picture itself starts at (3, 4) in every case,
    // so kUnmoved means that no fitting was applied.
    F had;
    std::string_view params;
    // The mode stored afterwards. Auto-fit switched on with no fitting to keep stores
    // fillProportionally, but that fallback does not move the picture in the same call.
    F auto_fit;
    Affine xf;
  } cases[] = {
      // Fitting and auto-fit on.
      {F::none, R"({"fitting": "fitProportionally", "autoFit": true})", F::fitProportionally, kFitted},
      {F::fitProportionally, R"({"fitting": "none", "autoFit": true})", F::fillProportionally, kUnmoved},
      {F::none, R"({"fitting": "fillProportionally", "autoFit": true})", F::fillProportionally, kFilled},
      // Fitting and auto-fit off.
      {F::fitProportionally, R"({"fitting": "fitContentToFrame", "autoFit": false})", F::none, kStretched},
      // Fitting alone: auto-fit follows only where it was on.
      {F::fillProportionally, R"({"fitting": "centerContent"})", F::centerContent, kCentred},
      {F::none, R"({"fitting": "fitProportionally"})", F::none, kFitted},
      {F::fitProportionally, R"({"fitting": "none"})", F::none, kUnmoved},
      // Auto-fit alone: the old fitting is applied.
      {F::none, R"({"autoFit": true})", F::fillProportionally, kUnmoved},
      {F::fitContentToFrame, R"({"autoFit": true})", F::fitContentToFrame, kStretched},
      {F::fillProportionally, R"({"autoFit": true})", F::fillProportionally, kFilled},
      {F::centerContent, R"({"autoFit": false})", F::none, kCentred},
      // Neither.
      {F::fillProportionally, R"({"autoFit": "yes", "fitting": 3})", F::fillProportionally, kFilled},
      {F::none, "{}", F::none, kUnmoved},
  };
  for (const auto& c : cases) {
    Document doc = content_doc();
    // Replaces frame 70, the last item content_doc adds, with one that has the starting auto-fit
    // mode of the case.
    make_mut(doc.spreads[0]).items.back() = share(content_graphic_frame(70, c.had));
    auto s = content_session(std::move(doc));
    s->active_doc()->selection.items = {ItemId{70}};
    // The count is 1 even for "{}", where mode and transform stay as they were: it counts the
    // graphics handled, not the ones that ended up different.
    EXPECT_EQ(content_run(*s, "object.fittingOptions", c.params), R"({"changed":1})") << c.params;
    const Graphic& g = *content_item(*s, 70).content.graphic();
    EXPECT_EQ(g.auto_fit, c.auto_fit) << c.params;
    EXPECT_EQ(g.xf, c.xf) << c.params;
  }
}

TEST(ObjectFittingOptions, ReferencePointAndCrop) {
  const struct {
    std::string_view params;
    // With the picture fitted to 100 × 100 there are 100 points of free width. Point 0 leaves the
    // picture at x = 0, 4 would give 50, and 8 gives 100. A whole number that is too large is
    // clamped (12 becomes 8), while -1, 2.5 and "3" are ignored and keep 4.
    std::uint8_t align;
    // One number sets all four sides. In a list of four, an entry that is not a number counts as
    // 0, so [1, 2, 3, "x"] gives 1, 2, 3, 0. Positive values enlarge the area the picture is
    // fitted to: 210 / 50 = 4.2 and 110 / 50 = 2.2.
    Sides crop;
    Affine xf;
  } cases[] = {
      {R"({"align": 12, "fitting": "fitProportionally"})", 8, {}, {2, 0, 0, 2, 100, 0}},
      {R"({"align": 0, "fitting": "fitProportionally"})", 0, {}, {2, 0, 0, 2, 0, 0}},
      {R"({"align": -1})", 4, {}, kUnmoved},
      {R"({"align": 2.5})", 4, {}, kUnmoved},
      {R"({"align": "3"})", 4, {}, kUnmoved},
      // 5 points past every edge: a 210 × 110 area from (-5, -5).
      {R"({"crop": 5, "fitting": "fitContentToFrame"})", 4, {5, 5, 5, 5}, {4.2, 0, 0, 2.2, -5, -5}},
      {R"({"crop": [1, 2, 3, "x"]})", 4, {1, 2, 3, 0}, kUnmoved},
      // Space inside the frame: a 180 × 80 area from (10, 10).
      {R"({"crop": -10, "fitting": "fitProportionally", "align": 6})", 6, {-10, -10, -10, -10}, {1.6, 0, 0, 1.6, 10, 10}},
  };
  for (const auto& c : cases) {
    auto s = content_session(content_doc());
    // The selected frame 41 has no picture. If the command used the selection instead of ids, the
    // count would not be 1.
    s->active_doc()->selection.items = {ItemId{41}};
    // Inserting at index 1 puts the ids straight after the opening brace. This needs every case to
    // have a member of its own, as "{}" would end in a trailing comma. Of the three ids just 70
    // counts: 10 holds text and 999 does not exist.
    EXPECT_EQ(content_run(*s, "object.fittingOptions", std::string(c.params).insert(1, R"("ids": [70, 10, 999], )")),
              R"({"changed":1})")
        << c.params;
    const Graphic& g = *content_item(*s, 70).content.graphic();
    EXPECT_EQ(g.fit_align, c.align) << c.params;
    EXPECT_EQ(g.crop, c.crop) << c.params;
    EXPECT_EQ(g.xf, c.xf) << c.params;
  }
}

// Fitting names are matched with their case. A malformed crop is an error whatever its type, null
// included, whereas the tests above show that a fitting which is not a string is ignored. Messages
// quote the value as compact JSON, so [1, 2, 3] comes back as [1,2,3].
TEST(ObjectFittingOptions, BadValuesChangeNothing) {
  const struct {
    std::string_view params, error;
  } cases[] = {
      {R"({"fitting": "stretch"})", "unknown fitting `stretch`"},
      {R"({"fitting": "None", "crop": 1})", "unknown fitting `None`"},
      {R"({"crop": [1, 2, 3]})", "bad `crop`: [1,2,3] (n or [t, l, b, r])"},
      {R"({"crop": null})", "bad `crop`: null (n or [t, l, b, r])"},
      {R"({"crop": "5"})", "bad `crop`: \"5\" (n or [t, l, b, r])"},
      {R"({"crop": [1, 2, 3, 4, 5], "align": 1})", "bad `crop`: [1,2,3,4,5] (n or [t, l, b, r])"},
      {R"({"crop": {"t": 1}})", "bad `crop`: {\"t\":1} (n or [t, l, b, r])"},
  };
  for (const auto& c : cases) {
    auto s = content_session(content_doc());
    DocState& d = *s->active_doc();
    d.selection.items = {ItemId{70}};
    const DocPtr before = d.document;
    EXPECT_EQ(content_run(*s, "object.fittingOptions", c.params),
              "invalid parameters for `object.fittingOptions`: " + std::string(c.error));
    // Same pointer, so no edit was made at all. That covers the cases pairing a bad value with a
    // good one, such as the valid crop of 1 beside the fitting "None": the good half must not be
    // applied.
    EXPECT_EQ(d.document, before) << c.params;
    EXPECT_TRUE(d.history.undo.empty());
  }
  // Targets without a placed graphic are not counted.
  auto s = content_session(content_doc());
  EXPECT_EQ(content_run(*s, "object.fittingOptions", R"({"ids": [10, 22, 41], "autoFit": true})"), R"({"changed":0})");
}

// The stored mode is centerContent throughout, so an fit that wrote its mode into auto_fit would
// be noticed in the other cases. An absent mode and one that is not a string both fall back to
// fitProportionally.
TEST(ObjectFit, FitsOnceLeavingAutoFitAlone) {
  const struct {
    std::string_view params;
    Affine xf;
  } cases[] = {
      {R"({"mode": "fillProportionally"})", kFilled},
      {R"({"mode": "fitProportionally"})", kFitted},
      {R"({"mode": "fitContentToFrame"})", kStretched},
      {R"({"mode": "centerContent"})", kCentred},
      {"{}", kFitted},
      {R"({"mode": 4})", kFitted},
  };
  for (const auto& c : cases) {
    Document doc = content_doc();
    make_mut(doc.spreads[0]).items.back() = share(content_graphic_frame(70, Fitting::centerContent));
    auto s = content_session(std::move(doc));
    // Text frame 10 is selected as well, to show that it is skipped without an error and does not
    // keep frame 70 from being fitted.
    s->active_doc()->selection.items = {ItemId{10}, ItemId{70}};
    EXPECT_EQ(content_run(*s, "object.fit", c.params), "null") << c.params;
    const Item& item = content_item(*s, 70);
    EXPECT_EQ(item.content.graphic()->xf, c.xf) << c.params;
    EXPECT_EQ(item.content.graphic()->auto_fit, Fitting::centerContent);
    EXPECT_EQ(item.content.graphic()->fit_align, 4);
  }
}

TEST(ObjectFit, UnknownModesFailOnlyWithAGraphic) {
  // "none" is a valid fitting for object.fittingOptions but not a mode here, and the match minds
  // the case. The mode is looked at once a graphic is among the targets, so the same word passes
  // when the ids name no placed picture.
  for (const std::string_view mode : {"none", "stretch", "FitProportionally"}) {
    const std::string params = R"({"mode": ")" + std::string(mode) + R"(", "ids": [10, 70]})";
    auto s = content_session(content_doc());
    DocState& d = *s->active_doc();
    const DocPtr before = d.document;
    EXPECT_EQ(content_run(*s, "object.fit", params),
              "invalid parameters for `object.fit`: unknown mode `" + std::string(mode) + "`");
    EXPECT_EQ(d.document, before);
    // Text frames only: nothing to fit, nothing said.
    EXPECT_EQ(content_run(*s, "object.fit", R"({"mode": ")" + std::string(mode) + R"(", "ids": [10, 22, 41]})"),
              "null");
  }
}

// The frame becomes the box of the turned picture; the frame's own placement and kind stay.
TEST(ObjectFit, FrameToTurnedContent) {
  Document doc = content_doc();
  Item frame = content_graphic_frame(70, Fitting::none);
  // Shape and outline disagree on purpose: the outline is the rectangle the helper made. The
  // command should replace the outline and leave the shape word alone.
  frame.shape = Shape::oval;
  // A frame that is itself moved and turned shows that the new outline is worked out in the
  // frame's own coordinates. Mixing this transform in would give a different box.
  frame.xf = Affine::translate(300, 300) * Affine::rotate(0.25);
  // The rightmost factor acts first: the picture is scaled, then turned, then moved. The corner
  // (50, 0) becomes (100, 0), then about (86.6, 50), then (106.6, 60).
  const Affine turned = Affine::translate(20, 10) * Affine::rotate(std::numbers::pi / 6) * Affine::scale(2, 1);
  frame.content.graphic()->xf = turned;
  make_mut(doc.spreads[0]).items.back() = share(frame);
  auto s = content_session(std::move(doc));
  EXPECT_EQ(content_run(*s, "object.fit", R"({"mode": "fitFrameToContent", "ids": [70]})"), "null");
  const Item& item = content_item(*s, 70);
  // Corners of the 50 × 50 picture through 2 × 1 scaling, 30 degrees and (20, 10), worked by hand.
  const double c = std::cos(std::numbers::pi / 6), sn = std::sin(std::numbers::pi / 6);
  const double xs[] = {0, 100 * c, -50 * sn, 100 * c - 50 * sn};
  const double ys[] = {0, 100 * sn, 50 * c, 100 * sn + 50 * c};
  // With c ≈ 0.866 and sn = 0.5, x runs from -25 to 86.6 and y from 0 to 93.3. Adding (20, 10)
  // gives a box of about (-5, 10) to (106.6, 103.3).
  const Rect want{20 + *std::min_element(std::begin(xs), std::end(xs)), 10 + *std::min_element(std::begin(ys), std::end(ys)),
                  20 + *std::max_element(std::begin(xs), std::end(xs)), 10 + *std::max_element(std::begin(ys), std::end(ys))};
  const Rect got = *item.path.bounds();
  EXPECT_NEAR(got.x0, want.x0, 1e-9);
  EXPECT_NEAR(got.y0, want.y0, 1e-9);
  EXPECT_NEAR(got.x1, want.x1, 1e-9);
  EXPECT_NEAR(got.y1, want.y1, 1e-9);
  EXPECT_EQ(item.path, shapes::rectangle(got));
  // The picture's transform must be untouched, since it is the frame that adapts to the picture
  // here and not the other way round.
  EXPECT_EQ(item.content.graphic()->xf, turned);
  EXPECT_EQ(item.xf, frame.xf);
  EXPECT_EQ(item.shape, Shape::oval);
  EXPECT_TRUE(s->active_doc()->document->check());

  // A picture whose size was never read gives the frame no box: it keeps its outline.
  auto empty = content_session(test::text_document());
  // Copied before the command, so the comparison below is with the outline as it was.
  const PathData path = content_item(*empty, 40).path;
  EXPECT_EQ(content_run(*empty, "object.fit", R"({"mode": "fitFrameToContent", "ids": [40]})"), "null");
  EXPECT_EQ(content_item(*empty, 40).path, path);
}

// Filling and fitting proportionally give the sizes ImageMagick's -resize gives with WxH^ and WxH.
TEST(ObjectFit, SizesAgreeWithImageMagick) {
  const struct {
    int w, h, frame_w, frame_h;
  } cases[] = {{640, 480, 200, 100}, {300, 900, 250, 250}, {97, 31, 400, 333}, {1000, 10, 120, 90}};
  for (const auto& c : cases) {
    for (const bool fill : {true, false}) {
      // The "^" makes the given size a minimum that the result covers; without it the size is a
      // maximum the result stays within. Error output is dropped, so a missing program shows up as
      // a failed read and not as noise in the test log.
      const std::string command = "convert -size " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                                  " xc:white -resize " + std::to_string(c.frame_w) + "x" + std::to_string(c.frame_h) +
                                  (fill ? "^" : "") + " -format '%w %h' info: 2>/dev/null";
      FILE* p = popen(command.c_str(), "r");
      int w = 0, h = 0;
      // False when the pipe did not open or two numbers could not be read. The pipe is closed
      // before the skip below, which leaves the whole test and not just this case.
      const bool read = p && std::fscanf(p, "%d %d", &w, &h) == 2;
      if (p) pclose(p);
      if (!read) GTEST_SKIP() << "ImageMagick's convert is not installed";

      Document doc = content_doc();
      Item frame = content_graphic_frame(70, Fitting::none, {0, 0, double(c.frame_w), double(c.frame_h)});
      frame.content.graphic()->size = {double(c.w), double(c.h)};
      make_mut(doc.spreads[0]).items.back() = share(frame);
      auto s = content_session(std::move(doc));
      const std::string params = std::string(R"({"ids": [70], "mode": ")") +
                                 (fill ? "fillProportionally" : "fitProportionally") + "\"}";
      ASSERT_EQ(content_run(*s, "object.fit", params), "null");
      const Affine& xf = content_item(*s, 70).content.graphic()->xf;
      // The picture is not turned, so a and d are plain scale factors. ImageMagick reports whole
      // pixels, hence the tolerance of 1: 640 × 480 fitted into 200 × 100 scales by 100 / 480 to
      // 133.33 × 100, which it reports as 133 × 100.
      EXPECT_NEAR(xf.a * c.w, w, 1.0) << command;
      EXPECT_NEAR(xf.d * c.h, h, 1.0) << command;
    }
  }
}

}  // namespace
}  // namespace qv
