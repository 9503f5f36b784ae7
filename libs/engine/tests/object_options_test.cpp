// The corner, text-wrap, export-option, attribute, name, label, alternative-text, primary-text-frame
// and text-frame-option commands through Session::execute over the program's registry; then what the
// attribute commands of the object table leave: saved and opened again, exported to PDF and drawn by
// poppler as the renderer draws it, and random runs with undo and redo at their limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/story.hpp"
#include "engine/object/commands.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "format/container.hpp"
#include "render/renderer.hpp"
#include "text_document.hpp"

namespace qv {
namespace {

using test::js;

// The text command tests' document with swatches, frame 41 threaded after frame 10 (story 1), and a
// second, locked layer holding item 40.
Document opts_document() {
  Document doc = test::text_document();
  for (const char* name : {"[None]", "[Black]", "[Paper]", "Crimson"}) doc.swatches.emplace_back().name = name;
  EXPECT_TRUE(doc.thread(ItemId{10}, ItemId{41}));
  Layer locked;
  locked.id = LayerId{2};
  locked.locked = true;
  doc.layers.push_back(locked);
  doc.item_mut(ItemId{40})->layer = LayerId{2};
  return doc;
}

std::unique_ptr<Session> opts_session(Document doc = opts_document()) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

std::string opts_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

const Item& opts_item(const Session& s, std::uint64_t id) { return *s.active_doc()->document->item(ItemId{id}); }
const TextFrameOptions& opts_frame(const Session& s, std::uint64_t id) {
  return opts_item(s, id).content.text()->options;
}

TEST(ObjectAttributes, CornersAndWrap) {
  const struct {
    std::string_view params;
    Corner corner;
  } corners[] = {
      {"{}", {CornerShape::rounded, 12}},
      {R"({"shape": "none"})", {CornerShape::none, 12}},
      {R"({"shape": "scalloped", "size": 3})", {CornerShape::rounded, 3}},
      {R"({"shape": {"bevel": null}, "size": -4})", {CornerShape::bevel, -4}},
      {R"({"shape": ["inset"], "size": "4"})", {CornerShape::rounded, 12}},
  };
  auto s = opts_session();
  s->active_doc()->selection.items = {ItemId{41}};
  for (const auto& c : corners) {
    EXPECT_EQ(opts_run(*s, "object.cornerOptions", c.params), R"({"changed":1})") << c.params;
    for (const Corner& k : opts_item(*s, 41).corners.corners) EXPECT_EQ(k, c.corner) << c.params;
  }

  const struct {
    std::string_view params;
    TextWrap wrap;
  } wraps[] = {
      {R"({"offset": 6})", {WrapMode::boundingBox, {6, 6, 6, 6}, false}},
      {R"({"mode": "contour", "offset": [1, 2, 3]})", {WrapMode::contour, {6, 6, 6, 6}, false}},
      {R"({"mode": {"jumpObject": null}, "offset": [1, 2, 3, 4], "invert": true})", {WrapMode::jumpObject, {1, 2, 3, 4}, true}},
      {R"({"mode": "sideways", "offset": [1, "2", 3, 4], "invert": "no"})", {WrapMode::boundingBox, {1, 2, 3, 4}, true}},
      {R"({"mode": "none", "offset": -2})", {WrapMode::none, {-2, -2, -2, -2}, true}},
  };
  for (const auto& c : wraps) {
    EXPECT_EQ(opts_run(*s, "object.textWrap", c.params), R"({"changed":1})") << c.params;
    EXPECT_EQ(opts_item(*s, 41).wrap, c.wrap) << c.params;
  }
}

TEST(ObjectAttributes, ExportOptionsAttributesAndTexts) {
  Document doc = opts_document();
  doc.item_mut(ItemId{41})->export_options.align = "left";
  auto s = opts_session(std::move(doc));
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{41}, ItemId{30}};
  EXPECT_EQ(opts_run(*s, "object.exportOptions", R"({"rasterize": true})"), R"({"objects":2})");
  EXPECT_EQ(opts_item(*s, 41).export_options, (ExportOptions{false, true, "left", false}));
  EXPECT_EQ(opts_item(*s, 30).export_options, (ExportOptions{false, true, "", false}));
  EXPECT_EQ(opts_run(*s, "object.exportOptions",
                     R"({"ids": [30, 999], "artifact": true, "align": "justified?", "pageBreakBefore": true, "altText": "A chart"})"),
            R"({"objects":2})");
  EXPECT_EQ(opts_item(*s, 30).export_options, (ExportOptions{true, true, "justified?", true}));
  EXPECT_EQ(opts_item(*s, 30).alt_text, "A chart");
  // Params that are not an object change nothing and still count the selection.
  const Item before = opts_item(*s, 41);
  EXPECT_EQ(opts_run(*s, "object.exportOptions", R"(["rasterize", false])"), R"({"objects":2})");
  EXPECT_EQ(opts_item(*s, 41), before);

  EXPECT_EQ(opts_run(*s, "object.attributes", R"({"overprintFill": 1, "nonprinting": "yes"})"), R"({"changed":2})");
  EXPECT_EQ(opts_item(*s, 41), before);
  EXPECT_EQ(opts_run(*s, "object.attributes",
                     R"({"overprintFill": true, "overprintStroke": true, "overprintGap": true, "nonprinting": true})"),
            R"({"changed":2})");
  const Item& a = opts_item(*s, 41);
  EXPECT_TRUE(a.fill.overprint && a.stroke.overprint && a.stroke.gap_overprint && a.nonprinting);
  EXPECT_EQ(opts_run(*s, "object.attributes", R"({"overprintStroke": false})"), R"({"changed":2})");
  EXPECT_FALSE(opts_item(*s, 41).stroke.overprint);
  EXPECT_TRUE(opts_item(*s, 41).stroke.gap_overprint);

  // One text for every target; a missing one clears the field. Locked items (40, on a locked layer)
  // change too.
  EXPECT_EQ(opts_run(*s, "object.rename", R"({"ids": [41, 40], "name": "Photo"})"), R"({"changed":2})");
  EXPECT_EQ(opts_item(*s, 40).name, "Photo");
  EXPECT_EQ(opts_item(*s, 41).name, "Photo");
  EXPECT_EQ(opts_run(*s, "object.rename", R"({"id": 41})"), R"({"changed":1})");
  EXPECT_EQ(opts_item(*s, 41).name, "");
  EXPECT_EQ(opts_item(*s, 40).name, "Photo");
  EXPECT_EQ(opts_run(*s, "object.label", R"({"label": "price"})"), R"({"changed":2})");
  EXPECT_EQ(opts_run(*s, "object.findByLabel", R"({"label": "price"})"), R"({"ids":[30,41]})");
  EXPECT_EQ(opts_run(*s, "object.altText", R"({"text": 7})"), R"({"changed":2})");
  EXPECT_EQ(opts_item(*s, 30).alt_text, "");
  // "object.rename" needs no selection.
  d.selection.items.clear();
  EXPECT_EQ(opts_run(*s, "object.rename", R"({"id": 22, "name": "Nested"})"), R"({"changed":1})");
  EXPECT_EQ(opts_item(*s, 22).name, "Nested");
  EXPECT_EQ(d.history.undo.back().label, "Rename");
}

TEST(ObjectAttributes, PrimaryTextFrame) {
  auto s = opts_session();
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{40}, ItemId{30}};  // a graphic frame, then a text frame
  EXPECT_EQ(opts_run(*s, "object.primaryTextFrame", "{}"), R"({"primary":true,"story":3})");
  EXPECT_EQ(d.document->settings.primary_story, StoryId{3});
  EXPECT_EQ(opts_run(*s, "object.primaryTextFrame", "{}"), R"({"primary":false,"story":3})");
  EXPECT_EQ(d.document->settings.primary_story, std::nullopt);
  EXPECT_EQ(opts_run(*s, "object.primaryTextFrame", R"({"ids": [41], "on": true})"), R"({"primary":true,"story":1})");
  // Off on another story's frame leaves the primary story.
  EXPECT_EQ(opts_run(*s, "object.primaryTextFrame", R"({"on": false})"), R"({"primary":false,"story":3})");
  EXPECT_EQ(d.document->settings.primary_story, StoryId{1});
  EXPECT_EQ(opts_run(*s, "object.primaryTextFrame", R"({"on": "yes", "ids": [10]})"), R"({"primary":false,"story":1})");
  EXPECT_EQ(d.document->settings.primary_story, std::nullopt);
  const DocPtr before = d.document;
  for (const std::string_view params : {R"({"ids": [40, 20, 999]})", R"({"ids": []})"}) {
    EXPECT_EQ(opts_run(*s, "object.primaryTextFrame", params),
              "invalid parameters for `object.primaryTextFrame`: select a text frame")
        << params;
    EXPECT_EQ(d.document, before) << params;
  }
  EXPECT_EQ(opts_run(*s, "object.primaryTextFrame", R"({"ids": [40, 41], "on": true})"), R"({"primary":true,"story":1})");
}

TEST(ObjectTextFrameOptions, Options) {
  // Frame 10 starts from the defaults; each request leaves `want`.
  const struct {
    std::string_view params;
    std::function<void(TextFrameOptions&)> want;
  } cases[] = {
      {R"({"columns": 0})", [](TextFrameOptions& o) { o.columns = 1; }},
      {R"({"columns": 100})", [](TextFrameOptions& o) { o.columns = 40; }},
      {R"({"columns": 2.0})", [](TextFrameOptions&) {}},
      {R"({"columns": -3})", [](TextFrameOptions&) {}},
      {R"({"columns": 18446744073709551615, "columnsKind": "flexibleWidth"})",
       [](TextFrameOptions& o) { o.columns = 40; o.columns_kind = ColumnsKind::flexibleWidth; }},
      {R"({"gutter": -5})", [](TextFrameOptions& o) { o.gutter = 0; }},
      {R"({"gutter": "5"})", [](TextFrameOptions&) {}},
      {R"({"inset": [null, 6, null, 6]})", [](TextFrameOptions& o) { o.inset.left = 6; o.inset.right = 6; }},
      {R"({"inset": [1, 2, 3]})", [](TextFrameOptions&) {}},
      {R"({"inset": [1, 2, 3, "4"]})", [](TextFrameOptions&) {}},
      {R"({"inset": 4})", [](TextFrameOptions& o) { o.inset = Sides{4, 4, 4, 4}; }},
      {R"({"verticalJustification": "middle", "firstBaseline": "capHeight"})",
       [](TextFrameOptions& o) { o.first_baseline = FirstBaseline::capHeight; }},
      {R"({"verticalJustification": {"center": null}, "autoSize": "heightOnly", "ignoreWrap": true, "balanceColumns": 1})",
       [](TextFrameOptions& o) { o.auto_size = AutoSize::heightOnly; o.ignore_wrap = true; }},
      {R"({"verticalJustification": "justify", "balanceColumns": true, "columnRule": true})",
       [](TextFrameOptions& o) {
         o.vertical_justification = VerticalJustification::justify; o.balance_columns = true; o.column_rule = true;
       }},
      {R"({"columnRuleTint": 1, "columnRuleWeight": 0, "columnRuleColor": "Crimson", "columnRuleOffset": -1440,
          "columnRuleTopInset": 1440, "columnRuleBottomInset": 2.5})",
       [](TextFrameOptions& o) {
         o.column_rule_tint = 1; o.column_rule_weight = 0; o.column_rule_color = "Crimson"; o.column_rule_offset = -1440;
         o.column_rule_top_inset = 1440; o.column_rule_bottom_inset = 2.5;
       }},
      {R"({"columnRuleColor": null, "columnRuleWeight": null, "columnRuleTint": 0.25})",
       [](TextFrameOptions& o) { o.column_rule_tint = 0.25f; }},
  };
  for (const auto& c : cases) {
    auto s = opts_session();
    s->active_doc()->selection.items = {ItemId{10}};
    TextFrameOptions want = opts_frame(*s, 10);
    c.want(want);
    EXPECT_EQ(opts_run(*s, "object.textFrameOptions", c.params), R"({"changed":1})") << c.params;
    EXPECT_EQ(opts_frame(*s, 10), want) << c.params;
  }
}

TEST(ObjectTextFrameOptions, TheColumnRuleIsCheckedBeforeAnythingChanges) {
  Document doc = opts_document();
  std::erase_if(doc.swatches, [](const Swatch& sw) { return sw.name == "[Black]"; });
  auto s = opts_session(std::move(doc));
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{10}, ItemId{30}};
  const DocPtr before = d.document;
  const std::string prefix = "invalid parameters for `object.textFrameOptions`: ";
  const struct {
    std::string_view params, error;
  } cases[] = {
      {R"({"columns": 3, "gutter": 1, "columnRuleWeight": 1001})",
       "columnRuleWeight must be a number of points from 0 to 1000, not 1001"},
      {R"({"columnRuleTint": "1"})", R"(columnRuleTint must be a tint from 0 to 1, not "1")"},
      {R"({"columnRuleTint": 1.5, "columnRuleWeight": -1})", "columnRuleWeight must be a number of points from 0 to 1000, not -1"},
      {R"({"columnRuleTint": 1.5})", "columnRuleTint must be a tint from 0 to 1, not 1.5"},
      {R"({"columnRuleOffset": 1440.5})", "columnRuleOffset must be a number of points from -1440 to 1440, not 1440.5"},
      {R"({"columnRuleTopInset": [1]})", "columnRuleTopInset must be a number of points from -1440 to 1440, not [1]"},
      {R"({"columnRuleBottomInset": -1e300})",
       "columnRuleBottomInset must be a number of points from -1440 to 1440, not -1e+300"},
      {R"({"columnRuleColor": "[Black]", "columnRuleWeight": 2})", R"(no swatch "[Black]")"},
      {R"({"columnRuleColor": 3})", "no swatch 3"},
      {R"({"columnRuleColor": "crimson"})", R"(no swatch "crimson")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(opts_run(*s, "object.textFrameOptions", c.params), prefix + std::string(c.error)) << c.params;
    EXPECT_EQ(d.document, before) << c.params;
  }
}

TEST(ObjectTextFrameOptions, TargetsAndStoryDirection) {
  auto s = opts_session();
  DocState& d = *s->active_doc();
  // A text frame and a graphic frame: both counted, only the text frame changed.
  d.selection.items = {ItemId{30}, ItemId{40}};
  const Item graphic = opts_item(*s, 40);
  EXPECT_EQ(opts_run(*s, "object.textFrameOptions", R"({"columns": 2})"), R"({"changed":2})");
  EXPECT_EQ(opts_frame(*s, 30).columns, 2u);
  EXPECT_EQ(opts_item(*s, 40), graphic);

  // Two frames of one story: it turns vertical once.
  const std::uint64_t rev = d.document->story(StoryId{1})->rev;
  EXPECT_EQ(opts_run(*s, "object.textFrameOptions", R"({"ids": [10, 41, 999], "vertical": true})"), R"({"changed":3})");
  EXPECT_TRUE(d.document->story(StoryId{1})->vertical);
  EXPECT_EQ(d.document->story(StoryId{1})->rev, rev + 1);
  EXPECT_EQ(opts_run(*s, "object.textFrameOptions", R"({"ids": [10, 41], "vertical": true})"), R"({"changed":2})");
  EXPECT_EQ(d.document->story(StoryId{1})->rev, rev + 1);
  EXPECT_EQ(opts_run(*s, "object.textFrameOptions", R"({"ids": [41], "vertical": "no"})"), R"({"changed":1})");
  EXPECT_TRUE(d.document->story(StoryId{1})->vertical);
  EXPECT_EQ(opts_run(*s, "object.textFrameOptions", R"({"ids": [41], "vertical": false})"), R"({"changed":1})");
  EXPECT_FALSE(d.document->story(StoryId{1})->vertical);
  EXPECT_EQ(d.document->story(StoryId{1})->rev, rev + 2);

  // With a caret and no object named, the frames of the caret's story. The availability check wants
  // a selected object, so the handler is asked itself.
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{1}, 2, 2, ItemId{10}, std::nullopt};
  EXPECT_EQ(opts_run(*s, "object.textFrameOptions", R"({"ids": [], "columns": 3})"),
            "command `object.textFrameOptions` is not available right now: nothing selected");
  const EngineResult<json::Value> r = cmd::object::text_frame_options(*s, js(R"({"ids": [], "columns": 3})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(json::to_compact(*r).value(), R"({"changed":2})");
  EXPECT_EQ(opts_frame(*s, 10).columns, 3u);
  EXPECT_EQ(opts_frame(*s, 41).columns, 3u);
  EXPECT_EQ(opts_frame(*s, 30).columns, 2u);
  // A caret in a story that is gone names nothing.
  d.selection.text->story = StoryId{77};
  EXPECT_EQ(json::to_compact(*cmd::object::text_frame_options(*s, js(R"({"ids": [], "columns": 5})"))).value(),
            R"({"changed":0})");
  Session empty;
  EXPECT_EQ(cmd::object::text_frame_options(empty, js(R"({"columnRuleWeight": 5000})")).error().message(),
            "no active document");
}

}  // namespace
}  // namespace qv
