// The corner, text-wrap, export-option, attribute, name, label, alternative-text, primary-text-frame
// and text-frame-option commands through Session::execute over the program's registry; then what the
// attribute commands of the object table leave: saved and opened again, exported to PDF and drawn by
// poppler as the renderer draws it, and random runs with undo and redo at their limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/object/commands.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "random_run.hpp"
#include "format/container.hpp"
#include "pdf/export.hpp"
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

// ---- What these commands leave, in files and on pages ----

// Runs every attribute command of the object table on the options document; gives the session.
std::unique_ptr<Session> opts_dressed() {
  auto s = opts_session();
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{10}, ItemId{41}, ItemId{22}, ItemId{60}};
  const char* commands[][2] = {
      {"object.stroke", R"({"swatch": "Crimson", "weight": 3, "type": {"kind": "dashed", "pattern": [4, 2, 1]},
                            "align": "inside", "cap": "round", "join": "bevel", "miterLimit": 7, "start": "barbed",
                            "end": "squareSolid", "gapSwatch": "[Paper]", "gapTint": 0.5, "gapOverprint": true})"},
      {"object.stroke", R"({"ids": [30], "type": {"kind": "stripes", "bands": [[0, 0.25], [0.5, 0.5]]}, "weight": 2})"},
      {"object.opacity", R"({"opacity": 0.625, "blend": "Hard Light"})"},
      {"object.dropShadow", R"({"distance": 1e9, "size": 3.5, "color": "Crimson", "globalLight": true})"},
      {"object.innerShadow", R"({"choke": 40, "opacity": 2})"},
      {"object.outerGlow", R"({"spread": 12})"},
      {"object.innerGlow", R"({"center": true})"},
      {"object.bevel", R"({"depth": 250, "shadow": "Crimson"})"},
      {"object.satin", R"({"invert": true, "angle": -45})"},
      {"object.directionalFeather", R"({"widths": [1, 0, 2.5, 0]})"},
      {"object.feather", R"({"width": 4})"},
      {"object.transparencyGroup", R"({"ids": [20], "isolate": true, "knockout": true})"},
      {"object.globalLight", R"({"angle": 250})"},
      {"object.cornerOptions", R"({"shape": "fancy", "size": 5})"},
      {"object.textWrap", R"({"mode": "contour", "offset": [1, 2, 3, 4], "invert": true})"},
      {"object.exportOptions", R"({"artifact": true, "align": "center", "pageBreakBefore": true, "altText": "Élan"})"},
      {"object.attributes", R"({"overprintFill": true, "overprintStroke": true, "nonprinting": true})"},
      {"object.rename", R"({"name": "Framed"})"},
      {"object.label", R"({"label": "price\ttag"})"},
      {"object.altText", R"({"ids": [40], "text": "A graphic"})"},
      {"object.primaryTextFrame", R"({"ids": [41]})"},
      {"object.textFrameOptions", R"({"columns": 3, "gutter": 9, "inset": [1, 2, 3, 4], "verticalJustification": "bottom",
                                     "firstBaseline": "xHeight", "autoSize": "widthOnly", "columnsKind": "fixedWidth",
                                     "balanceColumns": true, "columnRule": true, "columnRuleWeight": 0.5,
                                     "columnRuleColor": "Crimson", "columnRuleTint": 0.75, "columnRuleOffset": -3,
                                     "columnRuleTopInset": 6, "columnRuleBottomInset": -6, "vertical": true})"},
  };
  for (const auto& [name, params] : commands) {
    const EngineResult<json::Value> r = s->execute(name, js(params));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message());
  }
  return s;
}

TEST(ObjectAttributeFiles, SavedAndOpenedWithEqualRecords) {
  auto s = opts_dressed();
  const Document& doc = *s->active_doc()->document;
  ASSERT_TRUE(doc.check());
  const auto bytes = format::save(doc);
  ASSERT_TRUE(bytes) << bytes.error().text();
  const auto opened = format::load(*bytes);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_TRUE(opened->check());
  for (const ItemId id : doc.all_items()) {
    ASSERT_TRUE(opened->item(id)) << id.value;
    EXPECT_EQ(*opened->item(id), *doc.item(id)) << id.value;
  }
  EXPECT_EQ(opened->all_items(), doc.all_items());
  for (const auto& [id, story] : doc.stories) EXPECT_EQ(opened->story(id)->vertical, story->vertical) << id.value;
  EXPECT_EQ(opened->settings.global_light, -110);
  EXPECT_EQ(opened->settings.primary_story, StoryId{1});
  // The settings came through, not a document of defaults.
  EXPECT_EQ(opened->item(ItemId{41})->content.text()->options.columns, 3u);
  EXPECT_EQ(opened->item(ItemId{10})->stroke.type.kind(), StrokeType::Kind::dashed);
  EXPECT_TRUE(opened->story(StoryId{1})->vertical);
  const auto again = format::save(*opened);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *bytes);
}

std::filesystem::path opts_dir() {
  struct Dir {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("qv_object_options_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

std::string opts_shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "cannot run: " + command;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

void opts_write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::uint64_t opts_id(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  EXPECT_TRUE(r) << name << params << (r ? "" : r.error().message());
  return r ? r->find("id")->as_u64().value_or(0) : 0;
}

void opts_run(Session& s, std::string_view name, const std::string& params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  EXPECT_TRUE(r) << name << params << (r ? "" : r.error().message());
}

// A new RGB swatch's name: poppler and the renderer turn process colours into screen colours each
// their own way.
std::string opts_colour(Session& s, std::string_view hex) {
  const EngineResult<json::Value> r = s.execute("swatch.create", js("{\"color\": \"" + std::string(hex) + "\"}"));
  return r ? r->find("name")->if_string()->str() : std::string();
}

// The active document's first page exported by file.exportPdf (kept as NAME.pdf) and drawn by
// pdftoppm at 144 dpi, beside the renderer's at 2 px/pt: both blurred by two pixels first, as poppler
// smooths edges its own way, then compared. `differing` is the count of pixels further apart than
// `fuzz`, -1 when a step failed; `message` says what happened and which files to look at.
struct OptsComparison {
  long differing = -1;
  std::string message;
  std::filesystem::path pdf;
};

// With `writer_only` the PDF comes from the writer itself, not the export command, which would hand
// it soft effects already drawn as pictures.
OptsComparison opts_against_poppler(Session& s, const std::string& name, const std::string& fuzz,
                                    bool writer_only = false) {
  OptsComparison out;
  const Document& doc = *s.active_doc()->document;
  std::vector<std::uint8_t> bytes;
  if (writer_only) {
    auto written = pdf::export_pdf(doc, *s.cache, pdf::PdfOptions{});
    if (!written) {
      out.message = written.error().message();
      return out;
    }
    bytes = std::move(*written);
  } else {
    const EngineResult<json::Value> exported = s.execute("file.exportPdf", js("{}"));
    if (!exported) {
      out.message = exported.error().message();
      return out;
    }
    bytes = base64::decode_lenient(*exported->find("base64")->as_string());
  }
  const std::filesystem::path dir = opts_dir();
  out.pdf = dir / (name + ".pdf");
  opts_write(out.pdf, bytes);
  const std::string a = (dir / (name + "_poppler.ppm")).string(), b = (dir / (name + "_render.png")).string();
  const std::string drawn =
      opts_shell("pdftoppm -r 144 -singlefile '" + out.pdf.string() + "' '" + (dir / (name + "_poppler")).string() + "'");
  Renderer renderer;
  renderer.threads = 0;
  compose::cache::Cache cache;
  const std::optional<Rendered> page = renderer.render_page(doc, cache, 0, false, 2, RenderOptions{.print_only = true});
  if (!drawn.empty() || !page) {
    out.message = "pdftoppm: " + drawn + (page ? "" : "; no page rendered");
    return out;
  }
  opts_write(b, page->to_png());
  const std::string ae = opts_shell("convert " + a + " -blur 0x2 " + a + ".blur.png && convert " + b + " -blur 0x2 " + b +
                                    ".blur.png && compare -metric AE -fuzz " + fuzz + " " + a + ".blur.png " + b +
                                    ".blur.png null:");
  // compare prints its count alone; anything else (images of two sizes, say) is a failure.
  if (!ae.empty() && std::isdigit(static_cast<unsigned char>(ae.front()))) out.differing = std::strtol(ae.c_str(), nullptr, 10);
  out.message = ae + ": " + a + " against " + b;
  return out;
}

// Dashed, aligned and arrowed strokes, an overprinting fill, a translucent multiplying fill and a
// non-printing item, made by the commands and exported to PDF, which qpdf must find sound. poppler
// must draw it as the renderer draws the same page.
TEST(ObjectAttributeFiles, ExportedStrokesAndAttributesAsPopplerDrawsThem) {
  Session s;
  s.prefs.smart_text_reflow = false;
  ASSERT_TRUE(s.execute("file.new", js(R"({"width": 300, "height": 200, "pages": 1, "margins": 0})")));
  const auto run = [&](std::string_view name, const std::string& params) { opts_run(s, name, params); };
  const auto colour = [&](std::string_view hex) { return opts_colour(s, hex); };
  const std::string black = colour("#000000"), red = colour("#e01010"), cyan = colour("#00a0e0"),
                    yellow = colour("#ffe000"), magenta = colour("#e000a0");
  opts_id(s, "line.create", R"({"a": [20, 30], "b": [280, 30]})");
  run("object.stroke", R"({"weight": 6, "type": {"kind": "dashed", "pattern": [20, 10]}, "swatch": ")" + black + "\"}");
  opts_id(s, "line.create", R"({"a": [20, 55], "b": [280, 55]})");
  run("object.stroke", R"({"weight": 4, "type": {"kind": "dashed", "pattern": [20, 10]}, "gapSwatch": ")" + yellow +
                           R"(", "swatch": ")" + black + "\"}");
  opts_id(s, "frame.create", R"({"rect": [20, 80, 120, 140]})");
  run("object.stroke", R"({"weight": 8, "align": "inside", "swatch": ")" + black + "\"}");
  opts_id(s, "frame.create", R"({"rect": [160, 80, 260, 140]})");
  run("object.stroke", R"({"swatch": ")" + cyan + R"(", "weight": 8, "align": {"outside": null}})");
  opts_id(s, "line.create", R"({"a": [20, 172], "b": [200, 172]})");
  run("object.stroke", R"({"weight": 3, "start": "triangle", "end": "circleSolid", "swatch": ")" + black + "\"}");
  opts_id(s, "frame.create", R"({"rect": [220, 160, 280, 195]})");
  run("object.fill", R"({"swatch": ")" + yellow + "\"}");
  run("object.attributes", R"({"overprintFill": true})");
  opts_id(s, "frame.create", R"({"rect": [120, 150, 180, 195]})");
  run("object.fill", R"({"swatch": ")" + cyan + "\"}");
  run("object.attributes", R"({"nonprinting": true})");
  opts_id(s, "frame.create", R"({"rect": [100, 40, 140, 120]})");
  run("object.fill", R"({"swatch": ")" + magenta + "\"}");
  run("object.opacity", R"({"opacity": 0.5, "blend": "multiply"})");
  run("object.stroke", R"({"swatch": ")" + red + R"(", "weight": 2})");

  const OptsComparison seen = opts_against_poppler(s, "strokes", "2%");
  const std::string check = opts_shell("qpdf --check '" + seen.pdf.string() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  // Some 1,000 pixels differ along edges, most of them along the inner edge of the outside stroke,
  // where poppler clips without smoothing; a dashed line drawn solid would add 2,000 more.
  EXPECT_GE(seen.differing, 0) << seen.message;
  EXPECT_LT(seen.differing, 1500) << seen.message;
}

// A shaded, bordered paragraph balanced over the two columns of a frame with a column rule, under a
// heading that spans the columns, exported to PDF and drawn by poppler as the renderer draws it; the
// rule runs down the gutter's middle above and below the heading and not across it. (The text is
// set without a fill, so that only what the frame finishing adds is compared.)
TEST(ObjectAttributeFiles, ExportedShadingBordersAndColumnRulesAsPopplerDrawsThem) {
  Session s;
  s.prefs.smart_text_reflow = false;
  ASSERT_TRUE(s.execute("file.new", js(R"({"width": 300, "height": 200, "pages": 1, "margins": 0})")));
  DocState& d = *s.active_doc();
  Document doc = *d.document;
  Swatch grey;
  grey.name = "Grey";
  grey.value = SwatchValue::Color{Color::rgb(0.6f, 0.6f, 0.6f)};
  doc.swatches.push_back(grey);
  // Process black is turned into a screen colour by poppler and the renderer each their own way.
  Swatch ink;
  ink.name = "Ink";
  ink.value = SwatchValue::Color{Color::rgb(0, 0, 0)};
  doc.swatches.push_back(ink);
  TextFrameOptions options;
  options.columns = 2;
  options.gutter = 20;
  options.column_rule = true;
  options.column_rule_weight = 2;
  options.column_rule_color = "Ink";
  const StoryId story_id{doc.next_id + 2};
  Item frame = compose::test::frame_item(doc.next_id + 1, story_id.value, {20, 20, 280, 180}, options);
  frame.layer = doc.layers.front().id;
  doc.next_id += 2;
  Spread spread = *doc.spreads.front();
  spread.items.push_back(share(std::move(frame)));
  doc.spreads.front() = share(std::move(spread));
  std::string body;
  for (int w = 0; w < 24; ++w) body += (w ? " " : "") + std::string(w % 3 ? "column" : "rule");
  Story story = compose::test::story_of(story_id.value, body + "\nA heading across\n" + body, {doc.next_id - 1});
  for (ParaFormat& f : story.paras) {
    f.chars.edit().fill = "[None]";
    f.para.edit().hyphenate = false;
  }
  attrs::ParaAttrFields& shaded = story.paras[0].para.edit();
  shaded.shading_on = true;
  shaded.shading_color = "Grey";
  shaded.shading_tint = 1;
  shaded.shading_offsets = {2, 2, 2, 2};
  shaded.border_on = true;
  shaded.border_color = "Ink";
  shaded.border_weights = {2, 1, 2, 1};
  shaded.border_offsets = {3, 3, 3, 3};
  story.paras[1].para.edit().span_columns = attrs::SpanColumns::span(0);
  compose::test::add_story(doc, std::move(story));
  d.document = share(std::move(doc));

  // Where the heading went, and that the shaded paragraph was set in both columns.
  const compose::ComposedStory composed = compose::compose_story(*d.document, story_id);
  ASSERT_EQ(composed.frames.size(), 1u);
  double heading_top = 1e9, heading_bottom = -1e9;
  std::set<std::uint32_t> shaded_columns;
  for (const compose::Line& l : composed.frames[0].lines) {
    if (l.paragraph == 0) shaded_columns.insert(l.column);
    if (l.paragraph != 1) continue;
    heading_top = std::min(heading_top, l.baseline - l.ascent);
    heading_bottom = std::max(heading_bottom, l.baseline + l.descent);
  }
  ASSERT_EQ(shaded_columns.size(), 2u);
  ASSERT_GT(heading_top, 40);
  ASSERT_LT(heading_bottom, 160);

  const OptsComparison seen = opts_against_poppler(s, "column_rules", "2%");
  // Some 2,800 pixels differ, along the lower edges of the shading and its bars, which fall between
  // pixel rows and which poppler fills without smoothing; a missing bar or rule would add 1,200 more.
  EXPECT_GE(seen.differing, 0) << seen.message;
  EXPECT_LT(seen.differing, 3500) << seen.message;

  // The renderer's page at 2 px/pt: the gutter's middle (x 150) is dark above and below the heading,
  // paper across it and beside the rule (x 146, inside the gutter).
  Renderer renderer;
  renderer.threads = 0;
  compose::cache::Cache cache;
  const std::optional<Rendered> page = renderer.render_page(*d.document, cache, 0, false, 2, RenderOptions{.print_only = true});
  ASSERT_TRUE(page);
  const auto red = [&](double x, double y) {
    return page->pixels[(static_cast<std::size_t>(y * 2) * page->width + static_cast<std::size_t>(x * 2)) * 4];
  };
  for (const double y : {30.0, heading_top - 4, heading_bottom + 4, 170.0}) {
    EXPECT_LT(red(150, y), 60) << "the rule at y " << y;
    EXPECT_GT(red(146, y), 200) << "paper beside the rule at y " << y;
  }
  EXPECT_GT(red(150, (heading_top + heading_bottom) / 2), 200) << "no rule across the heading";
  // The shading lies under the shaded paragraph's first column.
  EXPECT_GT(red(60, 30), 120);
  EXPECT_LT(red(60, 30), 180);
}

// Drop shadows set by the command, with their own angle and after the global light, written to PDF
// (whose writer draws a shadow as the item's shape, moved and translucent; the export command would
// hand it pictures of the shadowed items instead) and drawn by poppler: the same page as the
// renderer's, shadows without blur being alike in both.
TEST(ObjectAttributeFiles, ExportedDropShadowsAsPopplerDrawsThem) {
  Session s;
  s.prefs.smart_text_reflow = false;
  ASSERT_TRUE(s.execute("file.new", js(R"({"width": 300, "height": 200, "pages": 1, "margins": 0})")));
  const auto run = [&](std::string_view name, const std::string& params) { opts_run(s, name, params); };
  const auto colour = [&](std::string_view hex) { return opts_colour(s, hex); };
  const std::string ink = colour("#102040"), red = colour("#e01010"), cyan = colour("#00a0e0");
  run("object.globalLight", R"({"angle": 90})");
  opts_id(s, "frame.create", R"({"rect": [20, 20, 120, 100]})");
  run("object.fill", R"({"swatch": ")" + red + "\"}");
  run("object.dropShadow", R"({"on": true, "size": 0, "distance": 12, "angle": 135, "opacity": 0.6, "color": ")" + ink + "\"}");
  opts_id(s, "frame.create", R"({"rect": [160, 30, 270, 90]})");
  run("object.fill", R"({"swatch": ")" + cyan + "\"}");
  run("object.dropShadow", R"({"on": true, "size": 0, "distance": 15, "globalLight": true, "color": ")" + ink + "\"}");
  opts_id(s, "frame.create", R"({"rect": [60, 130, 240, 180]})");
  run("object.fill", R"({"swatch": ")" + cyan + "\"}");
  run("object.opacity", R"({"opacity": 0.7})");
  run("object.dropShadow", R"({"on": true, "size": 0, "distance": 8, "angle": 30, "opacity": 1, "color": ")" + red + "\"}");

  // Edge pixels differ by up to 24 levels unblurred; a shadow a point out of place would still differ
  // along all its edges.
  const OptsComparison seen = opts_against_poppler(s, "shadows", "3%", true);
  EXPECT_GE(seen.differing, 0) << seen.message;
  EXPECT_LT(seen.differing, 50) << seen.message;
}

// ---- Random runs and limits ----

// The attribute commands of the object table with good, odd and bad parameters.
constexpr const char* kOptsCommands[][2] = {
    {"object.stroke", R"({"weight": 2, "type": {"kind": "dotted"}, "end": "bar"})"},
    {"object.stroke", R"({"tint": 0.5, "ids": [10, 22, 41]})"},
    {"object.stroke", R"({"swatch": "Nope"})"},
    {"object.stroke", R"({"swatch": "Crimson", "gapSwatch": "[Paper]", "miterLimit": 1e300, "tint": -1e300})"},
    {"object.opacity", R"({"opacity": 0.3, "blend": "screen"})"},
    {"object.opacity", R"({"blend": 12})"},
    {"object.dropShadow", "{}"},
    {"object.innerShadow", R"({"on": true, "size": 1e9, "distance": -1e9})"},
    {"object.outerGlow", R"({"color": "Anything", "opacity": 1e300})"},
    {"object.innerGlow", R"({"center": true, "ids": [20, 21, 22]})"},
    {"object.bevel", R"({"on": false, "depth": "deep"})"},
    {"object.satin", R"({"invert": true})"},
    {"object.directionalFeather", R"({"widths": [1, 2, 3, 4]})"},
    {"object.feather", R"({"width": 1e308})"},
    {"object.transparencyGroup", R"({"isolate": true, "knockout": true})"},
    {"object.globalLight", R"({"angle": -1e308})"},
    {"object.globalLight", R"({"angle": "up"})"},
    {"object.cornerOptions", R"({"shape": "inverseRounded", "size": 1e300})"},
    {"object.textWrap", R"({"mode": "jumpToNextColumn", "offset": 1e300})"},
    {"object.exportOptions", R"({"rasterize": true, "align": "\u0000"})"},
    {"object.attributes", R"({"nonprinting": true, "overprintGap": true})"},
    {"object.rename", R"({"name": "Name \ud83d\ude00"})"},
    {"object.label", R"({"ids": [60, 999], "label": "parent"})"},
    {"object.altText", "{}"},
    {"object.primaryTextFrame", "{}"},
    {"object.primaryTextFrame", R"({"ids": [40]})"},
    {"object.textFrameOptions", R"({"columns": 4, "inset": 1e300, "vertical": true})"},
    {"object.textFrameOptions", R"({"vertical": false, "columnRuleWeight": 2000})"},
    {"object.textFrameOptions", R"({"columnRule": true, "columnRuleColor": "Crimson", "gutter": 1e308})"},
    {"object.group", "{}"},
    {"object.ungroup", "{}"},
    {"object.lock", "{}"},
    {"object.unlockAll", "{}"},
};

// Random runs with undo and redo on a document with a group, a locked layer and a threaded story:
// the document stays sound, a refused command changes nothing, undo gives back the document from
// before and redo the one after, and every document saves.
TEST(ObjectAttributeRuns, RandomSequencesUndoAndRedo) {
  const auto step = [](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    DocState& d = *s.active_doc();
    if (rng() % 4 == 0) {
      d.selection.items.clear();
      for (const std::uint64_t id : {10, 20, 22, 30, 40, 41, 50, 60}) {
        if (rng() % 3 == 0) d.selection.items.push_back(ItemId{id});
      }
      return std::nullopt;
    }
    const auto& [name, params] = kOptsCommands[rng() % std::size(kOptsCommands)];
    return test::RandomCommand{std::string(name), js(params)};
  };
  const auto saves = [](Session& s, const std::string& where, const test::RandomCommand&,
                        const EngineResult<json::Value>& r) {
    if (r) {
      ASSERT_TRUE(format::save(*s.active_doc()->document)) << where;
    }
  };
  test::random_command_runs({.seeds = 8, .steps = 50, .undo_redo_each = true, .after_command = saves},
                            [](std::uint32_t) { return opts_session(); }, step);
}

TEST(ObjectAttributeRuns, WrongTypesDeepJsonAndManyIds) {
  auto s = opts_session();
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{41}};
  // Values of every wrong type are absent or defaults, never faults; the bad ones the Parts name fail.
  const json::Value deep = test::deep_array(20'000);
  const char* names[] = {"object.stroke",        "object.opacity",       "object.dropShadow",     "object.bevel",
                         "object.directionalFeather", "object.feather", "object.transparencyGroup", "object.globalLight",
                         "object.cornerOptions", "object.textWrap",      "object.exportOptions",  "object.attributes",
                         "object.rename",        "object.label",         "object.altText",        "object.primaryTextFrame",
                         "object.textFrameOptions"};
  const char* keys[] = {"swatch", "tint",   "weight", "type",  "cap",    "opacity", "blend",  "on",     "size",
                        "widths", "width",  "angle",  "shape", "mode",   "offset",  "align",  "name",   "label",
                        "text",   "columns", "inset", "gutter", "vertical", "columnRuleColor", "columnRuleTint", "ids"};
  const json::Value values[] = {js("null"), js("true"), js("-1"), js("1e308"), js("\"x\""), js("[]"), js("{}"),
                                js(R"({"kind": "wavy"})"), js("[1, null, \"2\", 4]")};
  const auto attempt = [&](const char* name, const json::Value& params, std::string_view what) {
    const DocPtr before = d.document;
    const EngineResult<json::Value> r = s->execute(name, params);
    ASSERT_TRUE(d.document->check()) << name << " " << what;
    if (!r) {
      EXPECT_EQ(d.document, before) << name << " " << what;
      EXPECT_NE(r.error().message().find("invalid parameters"), std::string::npos)
          << name << " " << what << ": " << r.error().message();
    }
  };
  for (const char* name : names) {
    // Every key holding the same value of one type.
    for (const json::Value& value : values) {
      json::Object o;
      for (const char* key : keys) o.insert_or_assign(key, value);
      attempt(name, json::Value(std::move(o)), json::to_compact(value).value());
    }
    // Nested 20,000 deep: as the params, and under the keys read as records.
    attempt(name, deep, "deep params");
    for (const char* key : {"type", "shape", "ids"}) {
      json::Object o;
      o.insert_or_assign(key, deep);
      attempt(name, json::Value(std::move(o)), key);
    }
  }
  ASSERT_TRUE(format::save(*d.document));

  // 100,000 ids, most of them naming nothing: counted, each existing one changed.
  json::Array ids;
  for (std::uint64_t k = 0; k < 100'000; ++k) ids.emplace_back(k % 1000 == 0 ? 41 : 100'000 + k);
  json::Object o;
  o.insert_or_assign("ids", json::Value(std::move(ids)));
  o.insert_or_assign("weight", json::Value(5.0));
  EXPECT_EQ(json::to_compact(*s->execute("object.stroke", json::Value(o))).value(), R"({"changed":100000})");
  EXPECT_EQ(opts_item(*s, 41).stroke.weight, 5);
  o.insert_or_assign("columnRuleTint", json::Value(2.0));
  const DocPtr before = d.document;
  EXPECT_EQ(s->execute("object.textFrameOptions", json::Value(o)).error().message(),
            "invalid parameters for `object.textFrameOptions`: columnRuleTint must be a tint from 0 to 1, not 2.0");
  EXPECT_EQ(d.document, before);
}

}  // namespace
}  // namespace qv
