// The Text Frame Options dialog: the fields it seeds from the target frame (or a new frame's values),
// the change test against its snapshot, what OK sends to "object.textFrameOptions" (only what the
// user changed, the first field that does not read refusing everything), a refused command bringing
// the dialog back, and the body a person sees, over recording commands and over the real engine.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_write.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/text_frame_options.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/one_page.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace text_frame_options_dialog_test {

using testing::obj;

// Pins the dialog's rules at three depths: seeding and the change test called directly, OK over a
// recorder that captures the command's arguments, and clicks in a drawn window over a real
// session. All of them start from the document `frames` builds and a selection made by `select`. A
// dialog goes from seeding, which writes the fields plus a "_shown" snapshot, through edits to
// `confirm`, which compares the two. Seeding has to come before the edits, or the snapshot would
// not hold the frame's own values.
std::string compact(const json::Value& v) { return json::to_compact(v).value_or("?"); }

// Each item sits on layer 1 with a plain rectangular outline. The content is left for the caller
// to set, since that decides whether the item counts as a text frame.
Item frame_item(std::uint64_t id, qv::Rect r) { return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(r)); }

// Item 10: a text frame of 2 columns, 18 pt gutter, 6 pt top inset, centred, with a 0.5 pt rule at
// 50.5 % of "C=100 M=0 Y=0 K=0"; item 11: a text frame of a new frame's values but 3 columns and a
// 30 pt gutter; item 12: a graphic frame; a gradient swatch "Fade". Lengths in `unit`.
Document frames(Unit unit = Unit::points) {
  // Item 10 differs from a new frame's values in every kind of field: number, length, word,
  // checkbox, colour and tint. Seeding that fell back to defaults anywhere would therefore show.
  Item ten = frame_item(10, {0, 0, 200, 200});
  TextFrame a;
  a.story = StoryId{1};
  a.options.columns = 2;
  a.options.gutter = 18;
  a.options.inset.top = 6;
  a.options.vertical_justification = VerticalJustification::center;
  a.options.column_rule = true;
  a.options.column_rule_weight = 0.5;
  a.options.column_rule_color = "C=100 M=0 Y=0 K=0";
  // The option is a fraction while the dialog shows a percentage, so this must seed as "50.5". The
  // float does not hold 0.505 exactly, which makes it a check on the rounding of the text as well.
  a.options.column_rule_tint = 0.505f;
  ten.content = Content(a);
  Item eleven = frame_item(11, {0, 300, 200, 500});
  TextFrame b;
  b.story = StoryId{2};
  // Only the columns and the gutter leave the defaults of 1 and 12 pt. They also differ from item
  // 10's 2 and 18 pt, so a test can tell which frame a value came from.
  b.options.columns = 3;
  b.options.gutter = 30;
  eleven.content = Content(b);
  Item twelve = frame_item(12, {300, 0, 400, 100});
  twelve.content = Content(Graphic{});
  Document doc = testing::one_page({std::move(ten), std::move(eleven), std::move(twelve)}, unit);
  // Frame and story point at each other: the frames above name their story, and here story 1 gets
  // frame 10 and story 2 gets frame 11. The ids must match those given above, or the links would
  // disagree.
  for (const auto& [story, frame] : {std::pair{1u, 10u}, std::pair{2u, 11u}}) {
    Story s = Story::with_text(StoryId{story}, "Text", ParaFormat{});
    s.frames = {ItemId{frame}};
    doc.stories.insert_or_assign(StoryId{story}, share(std::move(s)));
  }
  // Added last, after the swatches the page already has. It is there so the colour list has a
  // gradient to leave out.
  Swatch fade;
  fade.name = "Fade";
  fade.value = SwatchValue::Gradient{};
  doc.swatches.push_back(std::move(fade));
  return doc;
}

// The selected items, or a caret in a frame with nothing selected.
struct Target {
  std::vector<std::uint64_t> items;
  // Meant for 10 or 11, the two frames that have a story. `select` takes any id other than 10 to
  // mean story 2.
  std::optional<std::uint64_t> caret_frame;
};

// Replaces the whole selection of the active document, so a document must have been added first.
// It can be called again to move the selection while a dialog is open.
void select(Session& session, const Target& t) {
  qv::Selection& s = session.active_doc()->selection;
  s = qv::Selection{};
  for (const std::uint64_t id : t.items) s.items.push_back(ItemId{id});
  if (t.caret_frame) {
    const StoryId story{*t.caret_frame == 10 ? 1u : 2u};
    // Both positions are 0, so no text is marked, and the frame is named beside the story. The
    // item list stays as filled above, which is empty for the caret cases here.
    s.text = TextSel{story, 0, 0, ItemId{*t.caret_frame}, std::nullopt};
  }
}

// The seeded fields but the snapshot, as compact JSON.
std::string seeded_fields(const Dialog& d) {
  // The snapshot is left out because it would repeat the fields; the seeding test checks it
  // separately. The expected strings list their keys alphabetically, so "status" stands between
  // "insetTop" and "verticalJustification".
  json::Object out;
  for (const json::Member& m : d.fields.members()) {
    if (m.key != "_shown") out.insert_or_assign(m.key, m.value);
  }
  return compact(json::Value(std::move(out)));
}

// Lengths follow the document's unit: item 10's 18 pt gutter seeds as "1p6" in picas and its 6 pt
// top inset as "0p6". The rule weight is the exception and reads in points in every case, as in
// "0.5 pt" beside those picas.
TEST(TextFrameOptionsSeeding, FromTheTargetFrameOrANewFramesValues) {
  // Must outlive the table below, which keeps only the pointer from `c_str()`. Moving it into a
  // narrower scope would leave those cases dangling.
  const std::string defaults_points =
      R"({"columnRule":false,"columnRuleBottomInset":"0 pt","columnRuleColor":"[Black]","columnRuleOffset":"0 pt",)"
      R"("columnRuleTint":"100","columnRuleTopInset":"0 pt","columnRuleWeight":"1 pt","columns":1,"gutter":"12 pt",)"
      R"("insetBottom":"0 pt","insetLeft":"0 pt","insetRight":"0 pt","insetTop":"0 pt","verticalJustification":"top"})";
  const struct {
    const char* what;
    // When false the session stays empty, and the case's unit and target are not used.
    bool document;
    Unit unit;
    Target target;
    json::Value given;  // what the opener put in
    const char* fields;
  } cases[] = {
      {"no document: picas", false, Unit::points, {}, obj({}),
       R"({"columnRule":false,"columnRuleBottomInset":"0p0","columnRuleColor":"[Black]","columnRuleOffset":"0p0",)"
       R"("columnRuleTint":"100","columnRuleTopInset":"0p0","columnRuleWeight":"1 pt","columns":1,"gutter":"1p0",)"
       R"("insetBottom":"0p0","insetLeft":"0p0","insetRight":"0p0","insetTop":"0p0","verticalJustification":"top"})"},
      {"a graphic frame", true, Unit::points, {{12}, {}}, obj({}), defaults_points.c_str()},
      {"nothing selected", true, Unit::points, {}, obj({}), defaults_points.c_str()},
      {"the first selected text frame, in the document's unit", true, Unit::picas, {{10, 11}, {}}, obj({}),
       R"({"columnRule":true,"columnRuleBottomInset":"0p0","columnRuleColor":"C=100 M=0 Y=0 K=0","columnRuleOffset":"0p0",)"
       R"("columnRuleTint":"50.5","columnRuleTopInset":"0p0","columnRuleWeight":"0.5 pt","columns":2,"gutter":"1p6",)"
       R"("insetBottom":"0p0","insetLeft":"0p0","insetRight":"0p0","insetTop":"0p6","verticalJustification":"center"})"},
      {"the frame holding the caret", true, Unit::points, {{}, 11}, obj({}),
       R"({"columnRule":false,"columnRuleBottomInset":"0 pt","columnRuleColor":"[Black]","columnRuleOffset":"0 pt",)"
       R"("columnRuleTint":"100","columnRuleTopInset":"0 pt","columnRuleWeight":"1 pt","columns":3,"gutter":"30 pt",)"
       R"("insetBottom":"0 pt","insetLeft":"0 pt","insetRight":"0 pt","insetTop":"0 pt","verticalJustification":"top"})"},
      {"a given field stays", true, Unit::points, {{11}, {}}, obj({{"columns", 4}, {"status", "x"}}),
       R"({"columnRule":false,"columnRuleBottomInset":"0 pt","columnRuleColor":"[Black]","columnRuleOffset":"0 pt",)"
       R"("columnRuleTint":"100","columnRuleTopInset":"0 pt","columnRuleWeight":"1 pt","columns":4,"gutter":"30 pt",)"
       R"("insetBottom":"0 pt","insetLeft":"0 pt","insetRight":"0 pt","insetTop":"0 pt","status":"x",)"
       R"("verticalJustification":"top"})"},
  };
  for (const auto& c : cases) {
    Session session;
    DesignApp app{session, {}};
    if (c.document) {
      session.add_document(DocState(frames(c.unit), std::nullopt));
      select(session, c.target);
    }
    Dialog d = Dialog::new_("textFrameOptions", c.given);
    dialogs::seed_text_frame_options(app, d);
    EXPECT_EQ(seeded_fields(d), c.fields) << c.what;
    // The snapshot holds the frame's values, not what was given.
    const json::Value* shown = d.field("_shown");
    // Stops the test here, because the next line dereferences the snapshot object.
    ASSERT_TRUE(shown && shown->if_object()) << c.what;
    // One entry for each seeded field: columns, gutter, four insets, vertical justification, the
    // rule's switch, weight, colour and tint, and its two insets and offset. A given "status" must
    // not add a fifteenth.
    EXPECT_EQ(shown->if_object()->size(), 14u) << c.what;
    // Only the last case passes columns in: 4 against the snapshot's 3 reads as an edit. In the
    // other cases the field and the snapshot were seeded alike.
    EXPECT_EQ(dialogs::edited(d, "columns"), c.given.find("columns") != nullptr) << c.what;
    // A second call adds and changes nothing, whatever the selection has become.
    const Dialog once = d;
    // Moves the selection to item 10, whose 2 columns and 18 pt gutter would show up if the second
    // call read the frame again. The comparison below includes the snapshot.
    if (c.document) select(session, {{10}, {}});
    dialogs::seed_text_frame_options(app, d);
    EXPECT_EQ(compact(d.to_json()), compact(once.to_json())) << c.what;
  }
}

// Values are compared as trimmed text, never as measures. The number 2 matches " 2 " but not
// "2.0", and "12 pt" counts as a change from "1p0" although both are 12 points.
TEST(TextFrameOptionsSeeding, TheChangeTestIsTextual) {
  const json::Value shown = obj({{"columns", 2}, {"gutter", "1p0"}, {"columnRule", true}});
  const struct {
    const char* what;
    json::Value fields;
    const char* key;
    bool changed;
  } cases[] = {
      {"seeded, untouched", obj({{"columns", 2}}), "columns", false},
      {"typed with spaces about it", obj({{"columns", " 2 "}}), "columns", false},
      {"typed as 2.0", obj({{"columns", "2.0"}}), "columns", true},
      {"an equal length written otherwise", obj({{"gutter", "12 pt"}}), "gutter", true},
      {"absent", obj({}), "gutter", false},
      {"a checkbox turned off and on", obj({{"columnRule", true}}), "columnRule", false},
      {"a checkbox turned off", obj({{"columnRule", false}}), "columnRule", true},
      {"a key the snapshot lacks", obj({{"inset", "1p"}}), "inset", true},
      {"a key the snapshot lacks, absent", obj({}), "inset", false},
  };
  for (const auto& c : cases) {
    Dialog d = Dialog::new_("textFrameOptions", c.fields);
    // The snapshot is set by hand, without seeding, so a case can hold keys that the snapshot
    // lacks.
    d.set("_shown", shown);
    EXPECT_EQ(dialogs::edited(d, c.key), c.changed) << c.what;
    // Without a snapshot (or an empty one) a field counts as changed whenever it is there.
    d.set("_shown", obj({}));
    EXPECT_EQ(dialogs::edited(d, c.key), d.field(c.key) != nullptr) << c.what;
    d.fields.erase("_shown");
    EXPECT_EQ(dialogs::edited(d, c.key), d.field(c.key) != nullptr) << c.what;
  }
}

// The dialog over recording commands, opened on item 10 (lengths in points) or with a caret in it.
struct Recorded {
  // Declared before `app`, which is built on this recorder's session. Members are initialised in
  // order of declaration, so swapping the two would hand `app` a session that does not exist yet.
  testing::CommandRecorder commands{{"object.textFrameOptions"}};
  DesignApp app{commands.session(), {}};
  explicit Recorded(Target target = {{10}, {}}) {
    // The document goes in before the selection, since `select` writes to the active document.
    commands.session().add_document(DocState(frames(), std::nullopt));
    select(commands.session(), target);
  }
  // OK on the dialog with `edits` over its seeded fields: the arguments sent, "" when nothing ran.
  std::string ok(const json::Value& edits, std::string* error = nullptr) {
    // Each call opens a new dialog, so edits from an earlier call do not carry over. Running OK
    // again on a reopened dialog has to go through `confirm` directly, as the refusal test does.
    Dialog d = Dialog::new_("textFrameOptions");
    dialogs::seed_text_frame_options(app, d);
    // Edits land after seeding and leave "_shown" alone, which is what makes them count as
    // changes. A key that seeding does not write, such as "inset", is simply added.
    for (const json::Member& m : edits.if_object()->members()) d.set(m.key, m.value);
    dialogs::set_dialog(app, std::move(d));
    // The recorder keeps its calls for the life of the fixture, so only a growing count shows that
    // this OK sent something. Without it an earlier call could be taken for the new one.
    const std::size_t before = commands.calls().size();
    const auto r = dialogs::confirm(app);
    if (error) *error = r ? std::string() : r.error();
    if (commands.calls().size() == before) return "";
    EXPECT_EQ(commands.calls().size(), before + 1);
    return compact(commands.calls().back().params);
  }
};

// Bare lengths are picas, so a gutter of "2" goes out as 24.0, but a bare rule weight is points.
// "1p6" equals the seeded "18 pt" and is still sent, because its text differs. Inset arrays run
// top, left, bottom, right, with null for a side that was not edited: top "1p" and right "3" give
// [12.0,null,null,36.0]. An "inset" for every side wins outright, so the junk in "insetTop" is not
// even read.
TEST(TextFrameOptionsConfirm, SendsOnlyWhatChanged) {
  const std::string bad = "Text Frame Options: ";
  const struct {
    const char* what;
    json::Value edits;
    const char* sent;  // "" when nothing runs
    std::string error;
  } cases[] = {
      {"nothing changed", obj({}), "", ""},
      {"seeded values typed again with spaces", obj({{"gutter", " 18 pt "}, {"columns", "2"}}), "", ""},
      {"the gutter in picas", obj({{"gutter", "1p6"}}), R"({"gutter":18.0})", ""},
      {"a bare gutter is picas", obj({{"gutter", "2"}}), R"({"gutter":24.0})", ""},
      {"no columns", obj({{"columns", "0"}}), R"({"columns":1})", ""},
      {"negative columns", obj({{"columns", "-2"}}), R"({"columns":1})", ""},
      {"half a column", obj({{"columns", "0.5"}}), R"({"columns":1})", ""},
      {"a fraction dropped", obj({{"columns", "3.7"}}), R"({"columns":3})", ""},
      {"saturating columns", obj({{"columns", "1e30"}}), R"({"columns":18446744073709551615})", ""},
      {"columns in words", obj({{"columns", "three"}}), "", bad + "the number of columns is not a number"},
      {"one side", obj({{"insetLeft", "6 pt"}}), R"({"inset":[null,6.0,null,null]})", ""},
      {"two sides", obj({{"insetTop", "1p"}, {"insetRight", "3"}}), R"({"inset":[12.0,null,null,36.0]})", ""},
      {"a side that does not read", obj({{"insetBottom", "deep"}}), "", bad + "an inset is not a measure"},
      {"every side at once", obj({{"inset", "1p"}, {"insetTop", "junk"}}), R"({"inset":12.0})", ""},
      {"every side, not a measure", obj({{"inset", "x"}}), "", bad + "the inset is not a measure"},
      {"vertical justification", obj({{"verticalJustification", "justify"}}), R"({"verticalJustification":"justify"})", ""},
      {"the rule unchecked", obj({{"columnRule", false}}), R"({"columnRule":false})", ""},
      {"the rule, not a boolean", obj({{"columnRule", "yes"}}), R"({"columnRule":false})", ""},
      {"a bare weight is points", obj({{"columnRuleWeight", "2"}}), R"({"columnRuleWeight":2.0})", ""},
      {"a weight that does not read", obj({{"columnRuleWeight", "thin"}}), "", bad + "the column rule weight is not a measure"},
      {"the rule colour", obj({{"columnRuleColor", "[Paper]"}}), R"({"columnRuleColor":"[Paper]"})", ""},
      {"a tint", obj({{"columnRuleTint", "50"}}), R"({"columnRuleTint":0.5})", ""},
      {"a tint past 100 is the command's to refuse", obj({{"columnRuleTint", "150"}}), R"({"columnRuleTint":1.5})", ""},
      {"a tint in words", obj({{"columnRuleTint", "half"}}), "", bad + "the column rule tint is not a number"},
      {"the rule's insets and offset",
       obj({{"columnRuleTopInset", "1p"}, {"columnRuleBottomInset", "2 pt"}, {"columnRuleOffset", "-3"}}),
       R"({"columnRuleBottomInset":2.0,"columnRuleOffset":-36.0,"columnRuleTopInset":12.0})", ""},
      {"a rule inset that does not read", obj({{"columnRuleTopInset", "?"}}), "", bad + "the column rule top inset is not a measure"},
      {"a rule inset that does not read", obj({{"columnRuleBottomInset", "?"}}), "", bad + "the column rule bottom inset is not a measure"},
      {"an offset that does not read", obj({{"columnRuleOffset", "?"}}), "", bad + "the column rule offset is not a measure"},
      {"two bad fields: the first one", obj({{"gutter", "wide"}, {"columnRuleOffset", "?"}}), "", bad + "the gutter is not a measure"},
  };
  for (const auto& c : cases) {
    // A new recorder and app for each case, so that a dialog or status text left by a refused case
    // cannot reach the next.
    Recorded r;
    std::string error;
    EXPECT_EQ(r.ok(c.edits, &error), c.sent) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // A field that does not read brings the dialog back as typed, its reason in the status bar.
    EXPECT_EQ(r.app.ui_state.dialog.has_value(), !c.error.empty()) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(r.app.ui_state.status, c.error) << c.what;
      // The typed text itself must survive, such as "wide" in the gutter, so the person can
      // correct it instead of finding the seeded value again.
      for (const json::Member& m : c.edits.if_object()->members()) {
        EXPECT_EQ(compact(*r.app.ui_state.dialog->field(m.key)), compact(m.value)) << c.what;
      }
      // The reason belongs to the app's status text and must not be stored as a field of the
      // dialog.
      EXPECT_EQ(r.app.ui_state.dialog->field("status"), nullptr) << c.what;
    }
  }
  // A caret in the frame with nothing selected names that frame; a selection names nothing.
  Recorded caret(Target{{}, 11});
  EXPECT_EQ(caret.ok(obj({{"gutter", "1p6"}})), R"({"gutter":18.0,"ids":[11]})");
}

TEST(TextFrameOptionsConfirm, ARefusedCommandReopensTheDialogWithItsMessage) {
  Recorded r;
  // The recorder will answer the command with this error. The arguments read well to the dialog,
  // so the refusal comes from the command and not from the dialog's own checks.
  r.commands.answer("object.textFrameOptions",
                    std::unexpected(EngineError::bad_params("object.textFrameOptions", "no swatch \"Nope\"")));
  std::string error;
  EXPECT_EQ(r.ok(obj({{"columnRuleColor", "Nope"}, {"columns", " 2 "}}), &error), R"({"columnRuleColor":"Nope"})");
  EXPECT_NE(error.find("no swatch \"Nope\""), std::string::npos) << error;
  // The command's message passes through without the prefix that the dialog puts before its own
  // complaints.
  EXPECT_EQ(error.find("Text Frame Options: "), std::string::npos) << error;
  ASSERT_TRUE(r.app.ui_state.dialog.has_value());
  EXPECT_EQ(r.app.ui_state.status, error);
  // Back as typed, with the snapshot of the first opening: a second OK still leaves columns out.
  Dialog& back = *r.app.ui_state.dialog;
  EXPECT_EQ(back.s("columnRuleColor"), "Nope");
  EXPECT_EQ(back.s("columns"), " 2 ");
  back.set("columnRuleColor", json::Value("[Paper]"));
  // Replaces the refusal, so the second OK can succeed and close the dialog.
  r.commands.answer("object.textFrameOptions", json::Value(obj({{"changed", 1}})));
  const auto again = dialogs::confirm(r.app);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(compact(r.commands.calls().back().params), R"({"columnRuleColor":"[Paper]"})");
  EXPECT_FALSE(r.app.ui_state.dialog.has_value());
}

// The window's dialog over the real engine, drawn by the harness.
struct Drawn {
  Session session;
  // The order of these members matters: `app` is built on `session`, and `host` on `app`.
  DesignApp app{session, {}};
  testing::Harness h;
  testing::DesignHost host{app};
  explicit Drawn(Target target) {
    session.add_document(DocState(frames(), std::nullopt));
    select(session, target);
    h.frame(host);
    // Opened with no fields and no explicit seeding call, unlike the recorded tests. The values
    // the test finds on screen therefore come from opening and drawing the dialog.
    dialogs::set_dialog(app, Dialog::new_("textFrameOptions"));
    h.settle(host);
  }
  // Works for items 10 and 11 only, as it dereferences the text content unchecked. The result
  // refers into the current document, so it should be fetched again after a command has run.
  const TextFrameOptions& options(std::uint64_t id) const {
    return session.active_doc()->document->item(ItemId{id})->content.text()->options;
  }
  // Collects label texts in the order they were recorded, from the first one equal to `first`,
  // itself included. Labels recorded earlier are skipped, and the result is empty if `first` never
  // appears.
  std::vector<std::string> labels_after(std::string_view first) const {
    std::vector<std::string> out;
    bool in = false;
    for (const WidgetRecord& w : h.widgets()) {
      in = in || (w.role == WidgetRole::Label && w.label == first);
      if (in && w.role == WidgetRole::Label) out.push_back(w.label);
    }
    return out;
  }
};

// Both text frames are selected but the dialog is seeded from item 10 alone. Sending every field
// would copy its gutter, rule and weight onto item 11, and the checks after OK would catch that.
TEST(TextFrameOptionsDialog, TheBodyAndAnOkThatKeepsEachFramesOwnValues) {
  Drawn f({{10, 11}, {}});
  EXPECT_EQ(f.labels_after("Number of columns"),
            (std::vector<std::string>{"Number of columns", "Gutter", "Inset spacing", "Top", "Bottom", "Left", "Right",
                                      "Vertical justification", "Column Rules", "Weight", "Color", "Tint %", "Top Inset",
                                      "Bottom Inset", "Horizontal Offset"}));
  for (const char* key : {"columns", "gutter", "insetTop", "insetBottom", "insetLeft", "insetRight", "columnRuleWeight",
                          "columnRuleTint", "columnRuleTopInset", "columnRuleBottomInset", "columnRuleOffset"}) {
    EXPECT_TRUE(f.h.find(WidgetRole::TextField, key).has_value()) << key;
  }
  EXPECT_TRUE(f.h.find(WidgetRole::Checkbox, "Insert Column Rule").has_value());
  // The drop-downs show the seeded word and swatch.
  EXPECT_TRUE(f.h.find(WidgetRole::Other, "center").has_value());
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Other, "C=100 M=0 Y=0 K=0"));
  // Lets the opened list be drawn, because lookups and clicks work on the widgets of the last
  // frames. The same wait follows each click below.
  f.h.settle(f.host);
  // The colour list: the swatches but the gradient, in the document's order.
  std::vector<std::string> colours;
  // Looks each of the document's swatches up by name among the menu items. "Fade" has to be
  // missing, which leaves just the default swatches.
  for (const Swatch& s : f.session.active_doc()->document->swatches) {
    if (f.h.find(WidgetRole::MenuItem, s.name)) colours.push_back(s.name);
  }
  std::vector<std::string> want;
  for (const Swatch& s : swatch::default_swatches()) want.push_back(s.name);
  EXPECT_EQ(colours, want);
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "[Paper]"));
  f.h.settle(f.host);
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Other, "center"));
  f.h.settle(f.host);
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "justify"));
  f.h.settle(f.host);
  EXPECT_EQ(f.app.ui_state.dialog->s("verticalJustification"), "justify");
  EXPECT_EQ(f.app.ui_state.dialog->s("columnRuleColor"), "[Paper]");

  // Columns changed on both frames; each keeps its own gutter, which the dialog showed as 18 pt.
  f.app.ui_state.dialog->set("columns", json::Value("4"));
  // The spaces are part of the button's label, and the lookup needs them.
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "  OK  "));
  f.h.settle(f.host);
  EXPECT_FALSE(f.app.ui_state.dialog.has_value());
  for (const auto& [id, gutter] : {std::pair{10u, 18.0}, std::pair{11u, 30.0}}) {
    const TextFrameOptions& o = f.options(id);
    EXPECT_EQ(o.columns, 4u) << id;
    EXPECT_EQ(o.gutter, gutter) << id;
    EXPECT_EQ(o.vertical_justification, VerticalJustification::justify) << id;
    EXPECT_EQ(o.column_rule_color, "[Paper]") << id;
  }
  // Neither the weight nor the rule switch was edited, so each frame keeps its own. Item 11's rule
  // stays off although the dialog showed item 10's as checked.
  EXPECT_EQ(f.options(10).column_rule_weight, 0.5);
  EXPECT_TRUE(f.options(10).column_rule);
  EXPECT_FALSE(f.options(11).column_rule);
}

}  // namespace text_frame_options_dialog_test
}  // namespace qv::ui
