// The Preferences dialog: the fields it opens with (from the engine's and the document's preferences
// and the interface state, a refused query leaving fallbacks), what OK sends and sets in which order
// (and where a failing step stops), the document preferences read from typed text, and the body a
// person sees and edits, over the real engine.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/prefs.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/preferences.hpp"
#include "ui/menus/settings.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/one_page.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace preferences_dialog_test {

using testing::compact;
using testing::obj;

json::Value parsed(const char* text) { return *json::parse(text); }

// The interface over recording engine commands, with a document in `unit` when asked for.
struct Recorded {
  testing::CommandRecorder commands{
      {"prefs.set", "document.preferences", "spelling.words", "spelling.setWords"}};
  DesignApp app{commands.session(), {}};
  std::size_t seen = 0;
  explicit Recorded(bool document, Unit unit = Unit::points) {
    if (document) commands.session().add_document(DocState(testing::one_page({}, unit), std::nullopt));
  }
  // The fields "app.preferences" opens with, as compact JSON, for the keys asked for ("-" for one that
  // is missing).
  std::vector<std::string> opened(const std::vector<std::string>& keys) {
    EXPECT_TRUE(app.run("app.preferences", json::Value(json::Object())));
    std::vector<std::string> out;
    const Dialog& d = *app.ui_state.dialog;
    EXPECT_EQ(d.id, "preferences");
    for (const std::string& k : keys) out.push_back(d.field(k) ? compact(*d.field(k)) : "-");
    return out;
  }
  // OK on a dialog of these fields: the commands recorded, each "name {params}".
  std::vector<std::string> ok(const json::Value& fields, std::expected<json::Value, std::string>* result = nullptr) {
    dialogs::set_dialog(app, Dialog::new_("preferences", fields));
    seen = commands.calls().size();
    auto r = dialogs::confirm(app);
    if (result) *result = r;
    return commands.sent_since(seen, {"spelling.words"});  // asked, not sent
  }
};

TEST(PreferencesSeed, FromTheEngineTheDocumentAndTheInterface) {
  const std::vector<std::string> keys = {
      "scaleStrokes", "horizontalUnits", "verticalUnits", "adv.superscriptSize", "adv.subscriptPosition",
      "userWords", "keyboardIncrement", "bg.start", "bg.increment", "bg.relativeTo", "bg.viewThreshold", "bg.color",
      "grid.horizontal", "grid.subdivisions", "grid.inBack", "marginColor", "pasteboard.h", "pasteboard.v",
      "overprintBlack", "snap.alignEdges", "snap.zone", "displayQuality", "uiScale", "storyEditorSize",
      "autocorrectText", "section"};
  const json::Value document = parsed(
      R"({"horizontalUnits":"picas","verticalUnits":"points","overprintBlack":true,"glyphFallback":false,)"
      R"("advancedType":{"superscriptSize":58.3,"subscriptPosition":-33.3},"keyboardIncrement":0.25,)"
      R"("baselineGrid":{"start":36,"increment":12,"relativeTo":"topMargin","viewThreshold":0.755,"color":[1,2,3]},)"
      R"("grid":{"horizontal":72,"subdivisions":8,"inBack":true},"marginColor":[255,56,255],"pasteboard":[18]})");
  struct Case {
    const char* what;
    bool document;
    std::optional<EngineResult<json::Value>> answer;  // of "document.preferences"
    std::vector<std::string> want;
  };
  const std::vector<std::string> interface_tail = {"true", "4.0", R"("high")", "100", "14.0",
                                                   "\"teh \xe2\x86\x92 the\"", R"("general")"};
  const auto with_tail = [&](std::vector<std::string> head) {
    head.insert(head.end(), interface_tail.begin(), interface_tail.end());
    return head;
  };
  const Case cases[] = {
      {"no document: no document key", false, std::nullopt,
       with_tail({"true", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"})},
      {"a document, lengths in its unit (picas), the threshold rounded half away from zero", true, document,
       with_tail({"true", R"("picas")", R"("points")", R"("58.3")", R"("-33.3")", "\"alpha\\nbeta\"", R"("0.25 pt")",
                  R"("3p0")", R"("1p0")", R"("topMargin")", "76", "[1,2,3]", R"("6p0")", "8", "true",
                  "[255,56,255]", R"("1p6")", R"("0p0")", "true"})},
      {"refused document preferences: nulls and fallbacks, still a document", true,
       EngineResult<json::Value>(std::unexpected(EngineError::no_document())),
       with_tail({"true", "null", "null", R"("0")", R"("0")", "\"alpha\\nbeta\"", R"("1 pt")", R"("0p0")", R"("0p0")",
                  "null", "75", "null", R"("0p0")", "null", "null", "null", R"("0p0")", R"("0p0")", "null"})},
  };
  for (const Case& c : cases) {
    Recorded r(c.document, Unit::picas);
    r.commands.answer("prefs.set", json::Value(obj({{"scaleStrokes", true}, {"polygonSides", 6}})));
    r.commands.answer("spelling.words", parsed(R"(["alpha", 5, "beta"])"));
    if (c.answer) r.commands.answer("document.preferences", *c.answer);
    r.commands.session().prefs.autocorrect_list = {{"teh", "the"}};
    EXPECT_EQ(r.opened(keys), c.want) << c.what;
    // Opening asks and changes nothing: every command ran with no keys.
    for (const auto& call : r.commands.calls()) EXPECT_EQ(compact(call.params), "{}") << c.what << " " << call.name;
  }
}

TEST(PreferencesConfirm, EachOwnerInTurnTheDocumentLast) {
  Recorded r(true);
  std::expected<json::Value, std::string> result;
  const json::Value fields = obj({
      {"scaleStrokes", true},
      {"highlightHj", "yes"},  // only true is true
      {"recoveryMinutes", "2.5"},
      {"autocorrectText", "Teh \xe2\x86\x92 the\nadn->and\nteh\n \xe2\x86\x92 x\ny \xe2\x86\x92 \r\n"
                          "a \xe2\x86\x92 b \xe2\x86\x92 c\r\n\xc3\x89T\xc3\x89 -> summer"},
      {"dynamicSpelling", true},
      {"userWords", "one\n\ntwo\r\nthree\n"},
      {"storyEditorSize", 72},
      {"displayQuality", "Fast"},  // not "fast": high quality
      {"richBlack", true},
      {"uiScale", "150"},
      {"snap.alignEdges", false},
      {"snap.alignCenters", true},
      {"snap.dimensions", true},
      {"snap.zone", "7"},
      {"horizontalUnits", "inches"},
      {"verticalUnits", "points"},
  });
  r.app.ui_state.view.smart_spacing = true;
  const std::vector<std::string> sent = r.ok(fields, &result);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0],
            R"(prefs.set {"autocorrectList":[["teh","the"],["adn","and"],)"
            "[\"a\",\"b \xe2\x86\x92 c\"],[\"\xc3\xa9t\xc3\xa9\",\"summer\"]],"
            R"("highlightHj":false,"recoveryMinutes":2.5,"scaleStrokes":true})");
  EXPECT_EQ(sent[1], R"(spelling.setWords {"words":["one","","two","three"]})");
  EXPECT_EQ(sent[2].substr(0, sent[2].find(' ')), "document.preferences");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(r.app.ui_state.dialog.has_value());
  const UiState& s = r.app.ui_state;
  EXPECT_TRUE(s.dynamic_spelling);
  EXPECT_EQ(s.story_editor_size, 36.0f);
  EXPECT_EQ(s.display_quality, DisplayQuality::High);
  EXPECT_TRUE(s.rich_black);
  EXPECT_EQ(s.ui_scale, 1.5f);
  EXPECT_FALSE(s.view.align_edges);
  EXPECT_TRUE(s.view.align_centers);
  EXPECT_TRUE(s.view.smart_dimensions);
  EXPECT_FALSE(s.view.smart_spacing);  // sent as false: the field is missing
  EXPECT_EQ(s.view.snap_zone, 7.0);

  // Without a document's fields: no user words, no smart guides, no document; what is missing keeps
  // its setting or takes its fallback.
  Recorded bare(false);
  bare.app.ui_state.story_editor_size = 20;
  bare.app.ui_state.ui_scale = 1.25f;
  bare.app.ui_state.display_quality = DisplayQuality::Fast;
  const std::vector<std::string> few =
      bare.ok(obj({{"storyEditorSize", "big"}, {"displayQuality", "typical"}, {"recoveryMinutes", "soon"}}), &result);
  ASSERT_EQ(few.size(), 1u);
  // Only what the dialog holds: every other engine preference, the autocorrect list too, stays.
  EXPECT_EQ(few[0], R"(prefs.set {"recoveryMinutes":0.5})");
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->is_null());
  EXPECT_EQ(bare.app.ui_state.story_editor_size, 20.0f);
  EXPECT_EQ(bare.app.ui_state.ui_scale, 1.25f);
  EXPECT_EQ(bare.app.ui_state.display_quality, DisplayQuality::Typical);
  EXPECT_EQ(bare.ok(obj({{"storyEditorSize", 4}, {"userWords", ""}})).at(1), R"(spelling.setWords {"words":[]})");
  EXPECT_EQ(bare.app.ui_state.story_editor_size, 8.0f);
  // The words the document has already are not sent again: that would be an undo step of nothing.
  bare.commands.answer("spelling.words", parsed(R"(["one", "two"])"));
  EXPECT_EQ(bare.ok(obj({{"userWords", "one\ntwo"}})).size(), 1u);
  EXPECT_EQ(bare.ok(obj({{"userWords", "one\ntwo\nthree"}})).at(1), R"(spelling.setWords {"words":["one","two","three"]})");
}

TEST(PreferencesConfirm, AFailingStepStopsTheRestAndBringsTheDialogBack) {
  const struct {
    const char* failing;
    std::vector<std::string> ran;  // command names, in order
    bool engine_set;               // the dynamic-spelling switch, set after "prefs.set"
  } cases[] = {
      {"prefs.set", {"prefs.set"}, false},
      {"spelling.setWords", {"prefs.set", "spelling.setWords"}, true},
      {"document.preferences", {"prefs.set", "spelling.setWords", "document.preferences"}, true},
  };
  for (const auto& c : cases) {
    Recorded r(true);
    r.commands.answer(c.failing, std::unexpected(EngineError::bad_params(c.failing, "refused")));
    const json::Value fields = obj({{"dynamicSpelling", true}, {"userWords", "a"}, {"uiScale", 200},
                                    {"horizontalUnits", "points"}, {"verticalUnits", "points"}, {"section", "units"}});
    std::expected<json::Value, std::string> result;
    std::vector<std::string> names;
    for (const std::string& line : r.ok(fields, &result)) names.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(names, c.ran) << c.failing;
    ASSERT_FALSE(result.has_value()) << c.failing;
    EXPECT_NE(result.error().find("refused"), std::string::npos) << result.error();
    EXPECT_EQ(r.app.ui_state.dynamic_spelling, c.engine_set) << c.failing;
    // Back as it was, on the same page, the reason shown; the interface scale ran only when the
    // failure came after it.
    ASSERT_TRUE(r.app.ui_state.dialog.has_value()) << c.failing;
    const Dialog& back = *r.app.ui_state.dialog;
    EXPECT_EQ(back.s("status"), result.error());
    EXPECT_EQ(back.s("section"), "units");
    EXPECT_EQ(back.s("userWords"), "a");
    EXPECT_EQ(r.app.ui_state.ui_scale, std::string_view(c.failing) == "document.preferences" ? 2.0f : 1.0f);
  }
}

TEST(PreferencesConfirm, TheDocumentsPreferencesFromTypedText) {
  // A dialog without a snapshot of what it showed (a control client's) sends each field it holds.
  const char* const base = R"("horizontalUnits":"points")";
  const struct {
    const char* what;
    json::Value fields;
    const char* want;  // the members beyond those of `base`, or the whole object when it starts with "{"
  } cases[] = {
      {"nothing typed", obj({}), ""},
      {"bare lengths are picas, a negative start 0", obj({{"bg.start", "12"}, {"grid.horizontal", "1p"}}),
       R"({"baselineGrid":{"start":144.0},"grid":{"horizontal":12.0},"horizontalUnits":"points"})"},
      {"start below 0", obj({{"bg.start", "-3p"}}), R"("start":0.0)"},
      {"an increment of 0 and a gridline that does not read are left out",
       obj({{"bg.increment", "0"}, {"grid.vertical", "wide"}}), ""},
      {"view threshold limited", obj({{"bg.viewThreshold", "2"}}), R"("viewThreshold":0.05)"},
      {"view threshold limited above", obj({{"bg.viewThreshold", 5000}}), R"("viewThreshold":40.0)"},
      {"subdivisions cut", obj({{"grid.subdivisions", "2.7"}}), R"("subdivisions":2)"},
      {"subdivisions at least 1", obj({{"grid.subdivisions", "0"}}), R"("subdivisions":1)"},
      {"subdivisions at most 100", obj({{"grid.subdivisions", "250"}}), R"("subdivisions":100)"},
      {"advanced type limited",
       obj({{"adv.superscriptSize", "0"}, {"adv.subscriptPosition", "-900"}, {"adv.subscriptSize", "x"}}),
       R"("advancedType":{"subscriptPosition":-500.0,"superscriptSize":1.0})"},
      {"a cursor key of 0", obj({{"keyboardIncrement", "0"}}), R"("keyboardIncrement":0.001)"},
      {"a bare cursor key is points", obj({{"keyboardIncrement", "2"}}), R"("keyboardIncrement":2.0)"},
      {"a cursor key a control client set as a number is not read", obj({{"keyboardIncrement", 5}}), ""},
      {"one pasteboard margin is not enough", obj({{"pasteboard.h", "1p"}}), ""},
      {"both pasteboard margins, none below 0", obj({{"pasteboard.h", "1p"}, {"pasteboard.v", "-1"}}),
       R"("pasteboard":[12.0,0.0])"},
      {"colours and units as they are",
       obj({{"bg.color", parsed("[1,2,3]")}, {"slugColor", parsed("[4,5,6]")}, {"verticalUnits", "ciceros"},
            {"bg.relativeTo", "topMargin"}}),
       R"({"baselineGrid":{"color":[1,2,3],"relativeTo":"topMargin"},"horizontalUnits":"points",)"
       R"("slugColor":[4,5,6],"verticalUnits":"ciceros"})"},
      {"a grid reference that is no name is left out", obj({{"bg.relativeTo", json::Value()}}), ""},
      {"switches as they are", obj({{"grid.inBack", true}, {"overprintBlack", false}}),
       R"({"grid":{"inBack":true},"horizontalUnits":"points","overprintBlack":false})"},
      {"with a snapshot, only what differs from it",
       obj({{"bg.start", " 3p "}, {"bg.increment", "1p"}, {"keyboardIncrement", "1 pt"}, {"pasteboard.h", "1p"},
            {"pasteboard.v", "2p"},
            {"_shown", obj({{"bg.start", "3p"}, {"bg.increment", "2p"}, {"keyboardIncrement", "1 pt"},
                            {"pasteboard.h", "1p"}, {"pasteboard.v", "1p"}, {"horizontalUnits", "points"}})}}),
       R"({"baselineGrid":{"increment":12.0},"pasteboard":[12.0,24.0]})"},
      {"with a snapshot and nothing changed, nothing", obj({{"_shown", obj({{"horizontalUnits", "points"}})}}), "{}"},
  };
  for (const auto& c : cases) {
    json::Object fields = *c.fields.if_object();
    fields.insert_or_assign("horizontalUnits", json::Value("points"));
    const std::string got = compact(json::Value(dialogs::document_preferences_args(Dialog::new_("preferences", fields))));
    const std::string want(c.want);
    if (want.starts_with("{")) {
      EXPECT_EQ(got, want) << c.what;
    } else if (want.empty()) {
      EXPECT_EQ(got, "{" + std::string(base) + "}") << c.what;
    } else {
      EXPECT_NE(got.find(want), std::string::npos) << c.what << ": " << got;
    }
  }
}

// The interface over the real engine, with a new document given `settings` as its preferences.
struct Real {
  Session session;
  DesignApp app{session, {}};
  explicit Real(const json::Value& settings = json::Value()) {
    EXPECT_TRUE(session.execute("file.new", json::Value(json::Object())));
    if (settings.if_object()) {
      EXPECT_TRUE(session.execute("document.preferences", settings));
    }
  }
  const DocSettings& settings() const { return session.active_doc()->document->settings; }
  std::size_t steps() const { return session.active_doc()->history.undo.size(); }
  // OK on the dialog as the menu opens it, once `edit` has changed its fields.
  template <typename Edit>
  std::expected<json::Value, std::string> ok(Edit edit) {
    EXPECT_TRUE(app.run("app.preferences", json::Value(json::Object())));
    edit(*app.ui_state.dialog);
    return dialogs::confirm(app);
  }
  // OK on a dialog a control client opened with these fields.
  std::expected<json::Value, std::string> ok_fields(const json::Value& fields) {
    dialogs::set_dialog(app, Dialog::new_("preferences", fields));
    return dialogs::confirm(app);
  }
};

TEST(PreferencesConfirm, WhatWasNotEditedKeepsTheDocumentsExactValues) {
  // Values no unit's three decimals hold exactly: read back from the shown text, each would move.
  const char* const stored =
      R"({"keyboardIncrement":0.28346456692913385,"pasteboard":[100.3,17.7],"grid":{"horizontal":71.3,"vertical":13.1},)"
      R"("baselineGrid":{"start":36.5,"increment":12,"viewThreshold":0.755},"horizontalUnits":")";
  for (const char* unit : {"inches", "inchesDecimal", "millimeters", "centimeters", "picas", "points"}) {
    Real r(parsed((std::string(stored) + unit + "\"}").c_str()));
    const DocSettings before = r.settings();
    const std::size_t steps = r.steps();
    const auto done = r.ok([](Dialog& d) { d.set("uiScale", json::Value(125)); });
    ASSERT_TRUE(done.has_value()) << unit << ": " << done.error();
    EXPECT_EQ(r.app.ui_state.ui_scale, 1.25f) << unit;
    EXPECT_TRUE(r.settings() == before) << unit << ": " << compact(*r.session.execute("document.preferences", json::Value(json::Object())));
    EXPECT_EQ(r.steps(), steps) << unit << ": an OK that changed nothing of the document is no undo step";

    // One length typed: that one alone changes, in one undo step.
    const auto typed = r.ok([](Dialog& d) { d.set("bg.increment", json::Value("18 pt")); });
    ASSERT_TRUE(typed.has_value()) << unit << ": " << typed.error();
    DocSettings want = before;
    want.baseline_grid.increment = 18;
    EXPECT_TRUE(r.settings() == want) << unit << ": " << compact(*r.session.execute("document.preferences", json::Value(json::Object())));
    EXPECT_EQ(r.steps(), steps + 1) << unit;
  }
}

TEST(PreferencesConfirm, AClientsDialogChangesOnlyWhatItNames) {
  Real r;
  r.session.prefs.autocorrect_list = {{"teh", "the"}};
  r.session.prefs.highlight_hj = true;
  r.session.prefs.recovery_minutes = 3;
  const Prefs engine = r.session.prefs;
  const DocSettings document = r.settings();
  // Units without the vertical one or the baseline grid's reference: the document keeps both.
  const auto done = r.ok_fields(parsed(R"({"typographersQuotes":false,"scaleStrokes":false,"uiScale":100,)"
                                       R"("horizontalUnits":"millimeters"})"));
  ASSERT_TRUE(done.has_value()) << done.error();
  Prefs want = engine;
  want.typographers_quotes = false;
  want.scale_strokes = false;
  EXPECT_TRUE(r.session.prefs == want) << compact(r.session.prefs.to_value());
  DocSettings units = document;
  units.horizontal_units = Unit::millimeters;
  EXPECT_TRUE(r.settings() == units) << compact(*r.session.execute("document.preferences", json::Value(json::Object())));
}

TEST(PreferencesConfirm, TheAutocorrectListIsSentOnlyWhenItsTextChanged) {
  Real r;
  // Pairs a client can store that the text form cannot carry back unchanged.
  const std::vector<AutocorrectPair> stored = {
      {"a\xe2\x86\x92" "b", "c"}, {"\xe2\x86\x92", "->"}, {"Teh", "the"}, {" x", "y\nz"}};
  r.session.prefs.autocorrect_list = stored;
  ASSERT_TRUE(r.ok([](Dialog& d) { d.set("uiScale", json::Value(150)); }).has_value());
  EXPECT_EQ(r.session.prefs.autocorrect_list, stored);
  // Edited, the list is the text's pairs.
  ASSERT_TRUE(r.ok([](Dialog& d) { d.set("autocorrectText", json::Value("Adn -> and")); }).has_value());
  EXPECT_EQ(r.session.prefs.autocorrect_list, (std::vector<AutocorrectPair>{{"adn", "and"}}));
}

// The dialog over the real engine, opened as the menu opens it.
struct Drawn {
  Session session;
  DesignApp app{session, {}};
  testing::Harness h;
  testing::DesignHost host{app};
  explicit Drawn(bool document) {
    if (document) {
      EXPECT_TRUE(session.execute("file.new", json::Value(json::Object())));
    }
    h.frame(host);
    EXPECT_TRUE(app.run("app.preferences", json::Value(json::Object())));
    h.settle(host);
  }
  std::vector<std::string> sections() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button && w.label.starts_with("section.")) out.push_back(w.label.substr(8));
    }
    return out;
  }
  bool shows(std::string_view label) const { return h.find(WidgetRole::Label, label).has_value(); }
  void open(std::string_view section) {
    ASSERT_TRUE(h.click(host, WidgetRole::Button, "section." + std::string(section)));
    h.settle(host);
  }
  // A press on the widget, the pointer taken `dx` points across in steps, and a release.
  void drag(std::string_view key, float dx) {
    const auto w = h.find(WidgetRole::Other, key);
    ASSERT_TRUE(w.has_value()) << key;
    Pos2 at = w->rect.center();
    h.move_to(at);
    h.frame(host);
    h.press(at);
    h.frame(host);
    for (int i = 0; i < 20; ++i) {
      at.x += dx / 20;
      h.move_to(at);
      h.frame(host);
    }
    h.release(at);
    h.settle(host);
  }
  void choose(std::string_view face, std::string_view entry) {
    ASSERT_TRUE(h.click(host, WidgetRole::Other, face)) << face;
    h.settle(host);
    ASSERT_TRUE(h.click(host, WidgetRole::MenuItem, entry)) << entry;
    h.settle(host);
  }
};

TEST(PreferencesDialog, SectionsAndPagesAsAPersonUsesThem) {
  Drawn bare(false);
  EXPECT_EQ(bare.sections(), (std::vector<std::string>{"general", "interface", "type", "composition", "spelling",
                                                       "autocorrect", "notes", "trackChanges", "storyEditor",
                                                       "display", "files"}));
  EXPECT_TRUE(bare.shows("When Scaling"));
  EXPECT_TRUE(bare.h.find(WidgetRole::Button, "section.general")->state.selected);
  // Without a document the Composition page ends with the substituted fonts.
  bare.open("composition");
  EXPECT_TRUE(bare.h.find(WidgetRole::Checkbox, "Substituted Fonts"));
  EXPECT_FALSE(bare.shows("Missing Glyphs"));
  // A section no list holds shows General, and no entry is marked.
  bare.app.ui_state.dialog->set("section", json::Value("nowhere"));
  bare.h.settle(bare.host);
  EXPECT_TRUE(bare.shows("When Scaling"));
  EXPECT_FALSE(bare.h.find(WidgetRole::Button, "section.general")->state.selected);
  // Numbers no slider or drag field can hold are shown at the end of their range.
  bare.app.ui_state.dialog->set("uiScale", json::Value(1e308));
  bare.app.ui_state.dialog->set("recoveryMinutes", json::Value(-1e308));
  for (const char* section : {"interface", "files"}) bare.open(section);
  EXPECT_EQ(compact(*bare.app.ui_state.dialog->field("uiScale")), "1e+308");
  // Dragged far to the left, the recovery interval stops at 0.1 minutes and becomes a number; a
  // slider moved stores its value as a number, on its step.
  bare.app.ui_state.dialog->set("recoveryMinutes", json::Value("2"));
  bare.open("files");
  bare.drag("recoveryMinutes", -400);
  EXPECT_EQ(compact(*bare.app.ui_state.dialog->field("recoveryMinutes")), "0.1");
  bare.app.ui_state.dialog->set("uiScale", json::Value("125"));
  bare.open("interface");
  EXPECT_EQ(compact(*bare.app.ui_state.dialog->field("uiScale")), R"("125")");
  bare.drag("uiScale", 400);
  EXPECT_EQ(compact(*bare.app.ui_state.dialog->field("uiScale")), "200.0");
  // "medium" shows High Quality.
  bare.app.ui_state.dialog->set("displayQuality", json::Value("medium"));
  bare.open("display");
  EXPECT_TRUE(bare.h.find(WidgetRole::Other, "High Quality"));

  Drawn f(true);
  const std::size_t steps = f.session.active_doc()->history.undo.size();
  EXPECT_EQ(f.sections().size(), 17u);
  EXPECT_EQ(f.sections()[3], "advancedType");
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Checkbox, "Include Stroke Weight"));
  f.open("units");
  f.choose("horizontalUnits", "Inches Decimal");
  f.open("black");
  EXPECT_TRUE(f.shows("[Black] Overprint"));
  f.choose("Display All Blacks Accurately", "Display All Blacks as Rich Black");
  f.app.ui_state.dialog->set("snap.zone", json::Value(-1e308));
  f.open("guides");
  EXPECT_TRUE(f.h.find(WidgetRole::Checkbox, "Align to Object Edges"));
  f.app.ui_state.dialog->set("snap.zone", json::Value(4));
  // Switching pages loses nothing; nothing is applied before OK.
  const Dialog& d = *f.app.ui_state.dialog;
  EXPECT_EQ(compact(*d.field("scaleStrokes")), "false");
  EXPECT_EQ(compact(*d.field("horizontalUnits")), R"("inchesDecimal")");
  EXPECT_EQ(compact(*d.field("richBlack")), "true");
  EXPECT_TRUE(f.session.prefs.scale_strokes);
  EXPECT_FALSE(f.app.ui_state.rich_black);
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "  OK  "));
  f.h.settle(f.host);
  EXPECT_FALSE(f.app.ui_state.dialog.has_value());
  EXPECT_FALSE(f.session.prefs.scale_strokes);
  EXPECT_TRUE(f.app.ui_state.rich_black);
  EXPECT_EQ(f.session.active_doc()->document->settings.horizontal_units, Unit::inchesDecimal);
  // The document's preferences are one undo step, the user words unchanged none.
  EXPECT_EQ(f.session.active_doc()->history.undo.size(), steps + 1);
  ASSERT_TRUE(f.session.execute("edit.undo", json::Value(json::Object())));
  EXPECT_EQ(f.session.active_doc()->document->settings.horizontal_units, Unit::picas);
}

}  // namespace preferences_dialog_test
}  // namespace qv::ui
