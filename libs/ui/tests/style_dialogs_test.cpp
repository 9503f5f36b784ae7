// The style dialogs' pieces: proposed names of new styles and the openers, the character fields and
// their four editors, and the Paragraph Rules dialog from its opener through its editor to what OK
// sends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json_write.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/character_formats.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/paragraph_rules.hpp"
#include "ui/dialogs/style_options.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace style_dialogs_test {

using testing::WidgetRig;

using testing::compact;
using testing::editing_text;
using testing::obj;
using testing::type_into;

// ---- New-style names and the openers ----

TEST(NextStyleName, FirstFreeNumberOfTheKind) {
  // The name wanted is always that of a new character style; the paragraph list is there to show
  // that the other kind takes no numbers.
  struct Case {
    const char* name;
    std::vector<std::string> character, paragraph;
    const char* want;
  };
  // The lowest free number wins, not the count or the highest plus one: 1 and 3 give 2, while 1
  // and 2 give 3. A name takes its number only in its exact case and only within its own kind, so
  // "character style 1" leaves 1 free, and so does a paragraph style called "Character Style 1".
  const Case cases[] = {
      {"1 and 3 give 2", {"[None]", "Character Style 1", "Character Style 3"}, {}, "Character Style 2"},
      {"[None] alone", {"[None]"}, {}, "Character Style 1"},
      {"1 and 2 give 3", {"[None]", "Character Style 1", "Character Style 2"}, {}, "Character Style 3"},
      {"lower case and the other kind", {"[None]", "character style 1"}, {"Character Style 1"}, "Character Style 1"},
      {"none at all", {}, {}, "Character Style 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    styles::Styles s;
    // Both lists are emptied first, so the names of the case are the only ones the search meets
    // and the last row really starts from nothing.
    s.character.clear();
    s.paragraph.clear();
    for (const std::string& n : c.character) s.character.emplace_back().name = n;
    for (const std::string& n : c.paragraph) s.paragraph.emplace_back().name = n;
    EXPECT_EQ(dialogs::next_style_name(s, false), c.want);
  }
  // The true flag switches both the list that is searched and the words of the name. The bracketed
  // name takes no number, "Paragraph Style 1" does, so the answer is 2.
  styles::Styles s;
  s.paragraph.clear();
  s.paragraph.emplace_back().name = "[No Paragraph Style]";
  s.paragraph.emplace_back().name = "Paragraph Style 1";
  EXPECT_EQ(dialogs::next_style_name(s, true), "Paragraph Style 2");
}

TEST(StyleOpeners, SeedsRefusalsAndReplacing) {
  Session session;
  DesignApp app{session, {}};
  dialogs::open_new_style(app, false);
  EXPECT_FALSE(app.ui_state.dialog);  // no document
  ASSERT_TRUE(session.execute("file.new", json::Object()));
  // Another dialog is left standing on purpose: the opener has to replace it, not stop because
  // something is already open.
  dialogs::set_dialog(app, Dialog::new_("goToPage"));
  dialogs::open_new_style(app, false);
  ASSERT_TRUE(app.ui_state.dialog);
  // Comparing the whole record as text also catches a field too many. Keys come out in sorted
  // order, so the expected text has to be written that way.
  EXPECT_EQ(compact(app.ui_state.dialog->to_json()),
            R"({"fields":{"new":true,"rename":"Character Style 1","section":"general"},"id":"characterStyleOptions"})");
  dialogs::open_new_style(app, true);
  EXPECT_EQ(app.ui_state.dialog->id, "paragraphStyleOptions");
  // Only the start of the name is checked, as the number depends on the paragraph styles a new
  // document brings with it.
  EXPECT_EQ(app.ui_state.dialog->s("rename").starts_with("Paragraph Style "), true);

  struct Case {
    bool paragraph;
    const char* name;
    const char* opened;  // the id, or "" when the opener refuses
  };
  // Each kind refuses only its own bracketed name and only in exact case. "[None]" is refused for
  // characters but opens as a paragraph style name, and "[none]" opens even for characters.
  const Case cases[] = {{false, "[None]", ""},
                        {true, "[No Paragraph Style]", ""},
                        {true, "[None]", "paragraphStyleOptions"},
                        {false, "[No Paragraph Style]", "characterStyleOptions"},
                        {false, "[none]", "characterStyleOptions"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refusal shows as this dialog still being there, so it is put back for each case; otherwise
    // the id left by the case before would be compared.
    dialogs::set_dialog(app, Dialog::new_("goToPage"));
    dialogs::open_style_options(app, c.paragraph, c.name);
    ASSERT_TRUE(app.ui_state.dialog);
    // An empty expected id begins with its terminator, so the test on its first character is false
    // and the untouched "goToPage" is wanted.
    EXPECT_EQ(app.ui_state.dialog->id, *c.opened ? c.opened : "goToPage");
    if (*c.opened) {
      EXPECT_EQ(app.ui_state.dialog->s("name"), c.name);
    }
  }
}

// ---- Character fields ----

TEST(CharFields, ThreeStatesAndABaseThatIsNoObject) {
  // The base says 12 for size and 5 for tracking. Size is hidden below by a null field, tracking
  // has no field and shows through, and kerning is in neither place and reads null.
  const json::Value base = obj({{"size", 12}, {"tracking", 5}});
  const json::Value not_object = json::Array{1, 2};
  Dialog d;
  d.set("c.size", json::Value());
  d.set("c.leading", 14);
  // A lookup takes the key without its prefix: the dialog's "c." field wins if it is present at
  // all, then the base's member, then null. Present but null is therefore a state of its own,
  // different from absent.
  const dialogs::CharFields f{base, true};
  EXPECT_EQ(compact(f.get(d, "size")), "null");  // a null field hides the base
  EXPECT_EQ(compact(f.get(d, "leading")), "14");
  EXPECT_EQ(compact(f.get(d, "tracking")), "5");
  EXPECT_EQ(compact(f.get(d, "kerning")), "null");
  // A base that is an array has no members to offer, so the lookup ends in null instead of
  // failing.
  const dialogs::CharFields g{not_object, false};
  EXPECT_EQ(compact(g.get(d, "tracking")), "null");
  // The setter is static and needs no base. It writes the prefixed field, so f now answers 7 where
  // the base's 5 showed before.
  dialogs::CharFields::set(d, "tracking", 7);
  EXPECT_EQ(compact(f.get(d, "tracking")), "7");
}

// A rig over one editor with a base of its own.
struct EditorRig : WidgetRig {
  json::Value base = json::Object();
  bool allow_unset = true;
  // Built anew at each call, so a base or allow_unset changed after draw was assigned still
  // reaches the next frame, provided the draw function calls this itself.
  dialogs::CharFields fields() const { return {base, allow_unset}; }
};

// With unset allowed a click goes from null to true, from true to false and from false back to
// null. Without it a click only swaps true and false, with null taken as off. The step starts from
// the value shown, so an absent field over a base of true goes to false.
TEST(CharCheck, CyclesWithUnsetAndTogglesWithout) {
  struct Case {
    const char* name;
    bool allow_unset;
    // An empty optional and a JSON null are different starts: the first leaves the field out and
    // lets the base show, the second stores a null that hides the base.
    std::optional<json::Value> start;  // the field before the click; none: absent
    const char* base;                  // the base's "underline"
    bool checked, mixed;
    const char* after;                  // the field after one click
  };
  const Case cases[] = {
      {"unset to on", true, json::Value(), "false", false, true, "true"},
      {"on to off", true, json::Value(true), "false", true, false, "false"},
      {"off to unset", true, json::Value(false), "true", false, false, "null"},
      {"a string counts as unset", true, json::Value("yes"), "true", false, false, "true"},
      {"absent shows the base", true, std::nullopt, "true", true, false, "false"},
      {"without unset: null is plainly off", false, json::Value(), "true", false, false, "true"},
      {"without unset: on to off", false, json::Value(true), "false", true, false, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    rig.allow_unset = c.allow_unset;
    // The base is given as text in the table and turned into a real boolean here; any text but
    // "true" becomes false.
    rig.base = obj({{"underline", std::string_view(c.base) == "true"}});
    if (c.start) rig.d.set("c.underline", *c.start);
    bool mixed = false;
    rig.draw = [&](Context& ctx) {
      dialogs::char_check(ctx, rig.d, rig.fields(), "underline", "Underline");
    };
    rig.frame();
    const auto box = rig.h.find(WidgetRole::Checkbox, "c.underline");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->state.selected, c.checked);
    // Mixed is worked out from the fields: null while unset is allowed. The string "yes" is not
    // null, so its row expects false here, although the click then treats it as unset and goes to
    // true.
    mixed = c.allow_unset && rig.fields().get(rig.d, "underline").is_null();
    EXPECT_EQ(mixed, c.mixed);
    // Six units in from the corner lands inside the box itself and not on its edge.
    rig.click(box->rect.min + Vec2{6, 6});
    // The field is dereferenced without a check because a click stores something in each row;
    // going to unset writes a null and does not remove the field.
    EXPECT_EQ(compact(*rig.d.field("c.underline")), c.after);
  }
}

// The order counts: the menu checks below pick Optical by position, index 1 here and index 2 once
// a blank entry stands in front.
std::vector<dialogs::CharOption> kerning_options() {
  return {{obj({{"kind", "metrics"}}), "Metrics"},
          {obj({{"kind", "optical"}}), "Optical"},
          {obj({{"kind", "manual"}, {"value", 0}}), "0"}};
}

// An option is selected only when the stored value equals its whole object. Looking at "kind"
// alone would show "Metrics" for an object that also carries a value, where a blank face is
// wanted.
TEST(CharChoice, StructuralMatchAndTheBlankEntry) {
  const auto options = kerning_options();
  struct Case {
    const char* name;
    json::Value value;
    const char* face;
  };
  const Case cases[] = {
      {"metrics", obj({{"kind", "metrics"}}), "Metrics"},
      {"an extra key matches nothing", obj({{"kind", "metrics"}, {"value", 0}}), ""},
      {"manual 0", obj({{"kind", "manual"}, {"value", 0}}), "0"},
      {"null", json::Value(), ""},
      {"a string", json::Value("metrics"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    rig.d.set("c.kerning", c.value);
    rig.draw = [&](Context& ctx) { dialogs::char_choice("", ctx, rig.d, rig.fields(), "kerning", options); };
    rig.frame();
    // The closed list is the first widget of this role, and its label is the text of the selected
    // option, or "" when nothing matches.
    EXPECT_EQ(rig.of(WidgetRole::Other).at(0).label, c.face);
  }
  // The second half works on the open list, with the value coming from the base and no field in
  // the dialog. It runs once with the blank entry and once without.
  for (const bool allow_unset : {true, false}) {
    SCOPED_TRACE(allow_unset);
    EditorRig rig;
    rig.allow_unset = allow_unset;
    rig.base = obj({{"kerning", obj({{"kind", "optical"}})}});
    rig.draw = [&](Context& ctx) { dialogs::char_choice("", ctx, rig.d, rig.fields(), "kerning", options); };
    rig.frame();
    rig.click(rig.of(WidgetRole::Other).at(0).rect.center());
    // The frame after the click draws the opened list, and only then can its entries be read.
    rig.frame();
    const auto entries = rig.of(WidgetRole::MenuItem);
    // Three options, plus the blank one when unset is allowed, which moves each option down by one
    // place.
    ASSERT_EQ(entries.size(), allow_unset ? 4u : 3u);
    // The blank entry is labelled with a single space, unlike the closed blank face, whose label
    // is the empty string.
    EXPECT_EQ(entries[0].label, allow_unset ? " " : "Metrics");
    EXPECT_FALSE(entries[0].state.selected);
    EXPECT_TRUE(entries[allow_unset ? 2 : 1].state.selected);  // Optical, from the base
    // Clicking the selected option stores it although it equals the base.
    rig.click(entries[allow_unset ? 2 : 1].rect.center());
    EXPECT_EQ(compact(*rig.d.field("c.kerning")), R"({"kind":"optical"})");
    if (!allow_unset) continue;
    // The list is opened again to pick the blank entry. That stores a null, so the base's
    // "optical" stays hidden and does not come back into view.
    rig.click(rig.of(WidgetRole::Other).at(0).rect.center());
    rig.frame();
    rig.click(rig.of(WidgetRole::MenuItem).at(0).rect.center());
    EXPECT_EQ(compact(*rig.d.field("c.kerning")), "null");
  }
}

// What is typed is held to min and max first and divided by the scale afterwards, so the limits
// are in the unit the user sees and the stored value is not. Tint 150 becomes 100 and is stored as
// 1; a scale typed as 50 is stored as 0.5.
TEST(CharNumber, ScaleBoundsAndEmptying) {
  struct Case {
    const char* name;
    const char* key;
    std::string_view unit;
    double scale, min, max;
    bool allow_unset;
    std::optional<json::Value> start;
    const char* typed;
    const char* stored;  // the field afterwards; "absent" when there is none
  };
  // The three emptied rows differ in what is left behind: null where unset is allowed, the old 12
  // where it is not, and no field at all where there was none. In the last row the base's size of
  // 12 must not be written into the dialog.
  const Case cases[] = {
      {"50 percent stores 0.5", "horizontalScale", "%", 100, 1, 1000, true, std::nullopt, "50", "0.5"},
      {"0.05 held to 0.1", "size", " pt", 1, 0.1, 1296, true, std::nullopt, "0.05", "0.1"},
      {"skew 90 held to 85", "skew", "°", 1, -85, 85, true, std::nullopt, "90", "85.0"},
      {"offset -801 held to -800", "baselineShift", " pt", 1, -800, 800, true, std::nullopt, "-801", "-800.0"},
      {"tint 150 stores 1", "fillTint", "%", 100, 0, 100, true, std::nullopt, "150", "1.0"},
      {"emptied with unset", "size", " pt", 1, 0.1, 1296, true, json::Value(12), "", "null"},
      {"emptied without unset", "size", " pt", 1, 0.1, 1296, false, json::Value(12), "", "12"},
      {"emptied without unset, absent", "size", " pt", 1, 0.1, 1296, false, std::nullopt, "", "absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    rig.allow_unset = c.allow_unset;
    rig.base = obj({{"size", 12}});
    if (c.start) rig.d.set(std::string("c.") + c.key, *c.start);
    rig.draw = [&](Context& ctx) {
      dialogs::char_number(ctx, rig.d, rig.fields(), c.key, c.unit, c.scale, c.min, c.max);
    };
    // The draw function has to be in place before this call, since typing needs the field to be on
    // screen.
    type_into(rig, std::string("c.") + c.key, c.typed);
    const json::Value* v = rig.d.field(std::string("c.") + c.key);
    if (std::string_view(c.stored) == "absent") {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      // std::stod would throw on "null", so that word is turned into NaN first, and NaN then picks
      // the branch that expects a null.
      const double want = std::string_view(c.stored) == "null" ? NAN : std::stod(c.stored);
      if (std::isnan(want)) {
        EXPECT_TRUE(v->is_null());
      } else {
        // A value that is no number becomes NaN, which is near nothing and so fails the check. The
        // small tolerance allows for rounding in the division by the scale.
        EXPECT_NEAR(v->as_f64().value_or(NAN), want, 1e-9);
      }
    }
  }
  // A stored 0.125 shows as 12.5 in a field of scale 100.
  EditorRig rig;
  rig.d.set("c.horizontalScale", 0.125);
  rig.draw = [&](Context& ctx) { dialogs::char_number(ctx, rig.d, rig.fields(), "horizontalScale", "%", 100, 1, 1000); };
  rig.frame();
  const auto field = rig.h.find(WidgetRole::TextField, "c.horizontalScale");
  ASSERT_TRUE(field);
  // The click puts the field into editing, so the text read next is what the user would edit:
  // 0.125 times 100, with its unit.
  rig.click({field->rect.min.x + 20, field->rect.center().y});
  EXPECT_EQ(editing_text(rig), "12.5%");
}

// A name the swatch list cannot resolve gives a blank face, whether the swatch is gone or there is
// no document. The empty name gets a face of its own only when the caller passes a label for it.
TEST(CharSwatch, TextColorNoSwatchesAndAMissingOne) {
  Session session;
  DesignApp app{session, {}};
  ASSERT_TRUE(session.execute("file.new", json::Object()));
  const DocState* doc = session.active_doc();
  struct Case {
    const char* name;
    const DocState* doc;
    std::optional<std::string_view> none_label;
    json::Value value;
    const char* face;
    std::size_t entries;  // with the blank one
  };
  // The count is taken from the new document and not written as a number. The blank entry adds
  // one, a label for the empty name adds another, and without a document only the blank one
  // remains.
  const std::size_t n = doc->document->swatches.size();
  const Case cases[] = {
      {"(Text Color) for the empty name", doc, "(Text Color)", json::Value(""), "(Text Color)", n + 2},
      {"no document: no swatches", nullptr, std::nullopt, json::Value("[Black]"), "", 1},
      {"a missing swatch", doc, std::nullopt, json::Value("Gone"), "", n + 1},
      {"a swatch", doc, std::nullopt, json::Value("[Black]"), "[Black]", n + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    rig.d.set("c.fillColor", c.value);
    rig.draw = [&](Context& ctx) {
      dialogs::char_swatch("", ctx, rig.d, rig.fields(), c.doc, "fillColor", c.none_label);
    };
    rig.frame();
    EXPECT_EQ(rig.of(WidgetRole::Other).at(0).label, c.face);
    rig.click(rig.of(WidgetRole::Other).at(0).rect.center());
    rig.frame();
    EXPECT_EQ(rig.of(WidgetRole::MenuItem).size(), c.entries);
  }
}

// ---- Paragraph Rules ----

struct RulesRig : EditorRig {
  // Has to be declared before app: members are built in the order of declaration, and app takes
  // its session from this recorder.
  testing::CommandRecorder commands{{"type.selectionAttrs", "type.para"}};
  DesignApp app{commands.session(), {}};
  std::string prefix;
  RulesRig() {
    // The function keeps a pointer to this rig, so a rig has to stay where it was built and must
    // not be copied or moved.
    draw = [this](Context& ctx) {
      // Without a prefix the editor works as the dialog of its own and reads its base from the
      // "current" field at each frame. With a prefix it works as a part of the style dialog and
      // reads the rig's base.
      const json::Value* current = d.field("current");
      const json::Value b = prefix.empty() ? (current ? *current : json::Value()) : base;
      dialogs::paragraph_rules(app, ctx, d, prefix, b);
    };
  }
  // Sets what the opener will be told about the selected text. A null for a rule stands for a
  // selection that reports nothing about it.
  void selection(json::Value above, json::Value below) {
    commands.answer("type.selectionAttrs",
                    json::Value(obj({{"para", obj({{"ruleAbove", std::move(above)}, {"ruleBelow", std::move(below)}})}})));
  }
  // Opens the dialog through its command, draws it over the rig's own dialog record.
  void open(json::Value args = json::Object()) {
    // A failed assertion leaves only this function, so the calling test would go on with its old
    // record.
    ASSERT_TRUE(dialogs::open_paragraph_rules(app, args));
    // This is a copy: edits made through the rig's widgets stay in d, and the app does not see
    // them until ok() hands the record back.
    d = *app.ui_state.dialog;
  }
  // OK over the rig's dialog: what ran.
  std::vector<testing::CommandRecorder::Call> ok() {
    app.ui_state.dialog = d;
    // The recorder keeps its calls from the start, so the count before OK is remembered and only
    // what comes after it is returned. Calls made while opening are left out that way.
    const std::size_t before = commands.calls().size();
    (void)dialogs::confirm(app);
    return {commands.calls().begin() + static_cast<std::ptrdiff_t>(before), commands.calls().end()};
  }
};

TEST(ParagraphRules, OpenerSeedsRuleAndCurrent) {
  RulesRig rig;
  // A null answer means nothing suitable is selected. The opener then returns an error and opens
  // no dialog.
  rig.commands.answer("type.selectionAttrs", json::Value());
  EXPECT_EQ(dialogs::open_paragraph_rules(rig.app, json::Object()).error(), "select text or a text frame");
  EXPECT_FALSE(rig.app.ui_state.dialog);
  rig.selection(obj({{"on", false}, {"weight", 1}}), obj({{"on", true}}));
  // Only the exact string "ruleBelow" picks the rule below. Another case, a number or no argument
  // falls back to "ruleAbove" without an error.
  const std::pair<json::Value, const char*> cases[] = {{json::Object(), "ruleAbove"},
                                                       {obj({{"rule", "ruleBelow"}}), "ruleBelow"},
                                                       {obj({{"rule", "RuleBelow"}}), "ruleAbove"},
                                                       {obj({{"rule", 1}}), "ruleAbove"}};
  for (const auto& [args, rule] : cases) {
    rig.open(args);
    // "current" holds both rules whichever one was asked for, so the user can switch between them
    // without another query.
    EXPECT_EQ(compact(rig.d.to_json()),
              std::string(R"({"fields":{"current":{"ruleAbove":{"on":false,"weight":1},"ruleBelow":{"on":true}},"rule":")") +
                  rule + R"("},"id":"paragraphRules"})");
  }
  // Through the command row, as the Paragraph panel sends it.
  rig.app.ui_state.dialog.reset();
  ASSERT_TRUE(rig.app.run("app.paragraphRulesDialog", json::Value(obj({{"rule", "ruleBelow"}}))));
  ASSERT_TRUE(rig.app.ui_state.dialog);
  EXPECT_EQ(rig.app.ui_state.dialog->s("rule"), "ruleBelow");
  // Without attributes for "para" both rules read null.
  rig.commands.answer("type.selectionAttrs", json::Value(obj({{"char", json::Object()}})));
  rig.open();
  EXPECT_EQ(compact(*rig.d.field("current")), R"({"ruleAbove":null,"ruleBelow":null})");
}

TEST(ParagraphRules, RuleOnSendsOnlyWhatChanged) {
  RulesRig rig;
  rig.selection(obj({{"on", false}, {"weight", 1}, {"color", "[Black]"}}), obj({{"on", false}}));
  rig.open();
  EXPECT_TRUE(rig.ok().empty());  // OK untouched runs nothing
  EXPECT_FALSE(rig.app.ui_state.dialog);
  // The app's dialog is closed by now, but OK worked on a copy, so the rig's d is unchanged and
  // can be drawn and edited further.
  rig.frame();
  const auto on = rig.h.find(WidgetRole::Checkbox, "ruleAbove.on");
  ASSERT_TRUE(on);
  EXPECT_FALSE(on->state.selected);
  // The grid is dimmed: typing into Weight does nothing.
  type_into(rig, "ruleAbove.weight", "3");
  EXPECT_EQ(rig.d.field("ruleAbove.weight"), nullptr);
  rig.click(on->rect.min + Vec2{6, 6});
  EXPECT_EQ(compact(*rig.d.field("ruleAbove.on")), "true");
  const auto sent = rig.ok();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "type.para");
  // Weight and colour are known from the selection but were not edited, so they are not sent;
  // sending them would overwrite text whose values the user never touched.
  EXPECT_EQ(compact(sent[0].params), R"({"attrs":{"ruleAbove":{"on":true}}})");
}

TEST(ParagraphRules, NumbersAreHeldAndScaled) {
  struct Case {
    const char* name;
    const char* key;
    const char* typed;
    double stored;
  };
  // As in the character fields, limits apply to what is typed and the scale afterwards: tint 150
  // is held to 100 and stored as 1. Weight, offset and indent are stored as typed once within
  // their limits.
  const Case cases[] = {
      {"weight 1500 held to 1000", "weight", "1500", 1000},
      {"tint 50 stores 0.5", "tint", "50", 0.5},
      {"tint 150 held to 1", "tint", "150", 1},
      {"offset in points", "offset", "-4", -4},
      {"left indent", "leftIndent", "12", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RulesRig rig;
    // The rule has to be on, because the fields of a rule that is off take no typing.
    rig.selection(obj({{"on", true}}), json::Value());
    rig.open();
    type_into(rig, std::string("ruleAbove.") + c.key, c.typed);
    const json::Value* v = rig.d.field(std::string("ruleAbove.") + c.key);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->as_f64().value_or(NAN), c.stored, 1e-9);
  }
  // A stored tint of 0.25 shows as 25; emptying a field stores nothing.
  RulesRig rig;
  rig.selection(obj({{"on", true}, {"tint", 0.25}}), json::Value());
  rig.open();
  // Two frames are drawn before the field's place is read, since a grid's columns settle only in
  // the second.
  rig.frame();
  rig.frame();
  const auto tint = rig.h.find(WidgetRole::TextField, "ruleAbove.tint");
  ASSERT_TRUE(tint);
  rig.click({tint->rect.min.x + 20, tint->rect.center().y});
  EXPECT_EQ(editing_text(rig), "25%");
  type_into(rig, "ruleAbove.tint", "");
  // Emptying removes the edit and stores no null, so the selection's 0.25 stays in force. Here a
  // null would count as a change and be sent.
  EXPECT_EQ(rig.d.field("ruleAbove.tint"), nullptr);
}

TEST(ParagraphRules, ColourWidthAndTheRuleBelow) {
  Session session;
  ASSERT_TRUE(session.execute("file.new", json::Object()));
  RulesRig rig;
  // The colour list comes from a real document; the rig's recorder answers the selection.
  DesignApp real{session, {}};
  auto& doc = *session.active_doc();
  // The document is changed by copying it, editing the copy and then swapping the pointer, so
  // anyone still holding the old pointer keeps an unchanged document.
  auto document = std::make_shared<Document>(*doc.document);
  Swatch hidden;
  hidden.name = "Hidden One";
  hidden.hidden = true;
  document->swatches.push_back(hidden);
  doc.document = document;
  rig.d.id = "paragraphRules";
  // The record is filled by hand and not through the opener. It has no "rule" field, so the editor
  // starts with the rule above.
  rig.d.set("current", obj({{"ruleAbove", obj({{"on", true}, {"color", "Hidden One"}})}, {"ruleBelow", json::Value()}}));
  // Replaces the rig's own draw function, so that the editor is given the app with the real
  // document. The base is copied out of the record, and the editor can write to d without changing
  // what it reads.
  rig.draw = [&](Context& ctx) {
    const json::Value b = *rig.d.field("current");
    dialogs::paragraph_rules(real, ctx, rig.d, "", b);
  };
  rig.frame();
  rig.frame();
  // The three lists come in drawing order: which rule, colour, width. The clicks further down rely
  // on these positions.
  const auto faces = rig.of(WidgetRole::Other);
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0].label, "Rule Above");
  EXPECT_EQ(faces[1].label, "Hidden One");  // shown closed although not offered
  EXPECT_EQ(faces[2].label, "Column");      // no columnWidth
  rig.click(faces[1].rect.center());
  rig.frame();
  EXPECT_FALSE(rig.h.find(WidgetRole::MenuItem, "Hidden One"));
  const auto black = rig.h.find(WidgetRole::MenuItem, "[Black]");
  ASSERT_TRUE(black);
  rig.click(black->rect.center());
  EXPECT_EQ(rig.d.s("ruleAbove.color"), "[Black]");
  // Width: Text stores false.
  rig.frame();
  rig.click(rig.of(WidgetRole::Other).at(2).rect.center());
  rig.frame();
  const auto text = rig.h.find(WidgetRole::MenuItem, "Text");
  ASSERT_TRUE(text);
  rig.click(text->rect.center());
  // The width is a plain boolean: false is "Text", and an absent value showed as "Column" above.
  EXPECT_EQ(compact(*rig.d.field("ruleAbove.columnWidth")), "false");
  // The rule below: its own fields, the edits of the rule above kept.
  rig.frame();
  rig.click(rig.of(WidgetRole::Other).at(0).rect.center());
  rig.frame();
  const auto below = rig.h.find(WidgetRole::MenuItem, "Rule Below");
  ASSERT_TRUE(below);
  rig.click(below->rect.center());
  EXPECT_EQ(rig.d.s("rule"), "ruleBelow");
  rig.frame();
  EXPECT_TRUE(rig.h.find(WidgetRole::Checkbox, "ruleBelow.on"));
  // Edits are grouped by rule, and a rule without edits is left out. "rule" and "current" only
  // serve the dialog and do not count as edits.
  EXPECT_EQ(compact(json::Value(dialogs::rule_edits(rig.d))), R"({"ruleAbove":{"color":"[Black]","columnWidth":false}})");
}

TEST(ParagraphRules, PrefixedInTheStyleDialog) {
  RulesRig rig;
  rig.prefix = "p.";
  // In the style dialog the base is the style's own attributes, with the rules as members, the
  // same shape that "current" has in the separate dialog.
  rig.base = obj({{"ruleAbove", obj({{"on", false}})}});
  rig.frame();
  const auto on = rig.h.find(WidgetRole::Checkbox, "p.ruleAbove.on");
  ASSERT_TRUE(on);
  rig.click(on->rect.min + Vec2{6, 6});
  // The click stores the one prefixed field and nothing else. The id is empty because this rig
  // never opened a dialog.
  EXPECT_EQ(compact(rig.d.to_json()), R"({"fields":{"p.ruleAbove.on":true},"id":""})");
  // A field rule stays unprefixed; prefixed fields are not the dialog's own edits.
  rig.d.set("rule", "ruleBelow");
  rig.frame();
  EXPECT_TRUE(rig.h.find(WidgetRole::Checkbox, "p.ruleBelow.on"));
  EXPECT_TRUE(dialogs::rule_edits(rig.d).empty());
}

TEST(ParagraphRules, AFailingCommandReopensWithItsStatus) {
  RulesRig rig;
  rig.selection(obj({{"on", false}}), json::Value());
  rig.open();
  // The edits are for the rule below while the rule above is the one selected. What OK sends
  // follows from the fields that exist, not from the rule on show.
  rig.d.set("ruleBelow.weight", 2);
  // A null field is an edit too and is sent as null, unlike an absent field, which is not sent at
  // all.
  rig.d.set("ruleBelow.color", json::Value());
  rig.commands.answer("type.para", std::unexpected(EngineError::doc("no text selected")));
  const auto sent = rig.ok();
  // The recorder lists the call even though it was answered with an error.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(compact(sent[0].params), R"({"attrs":{"ruleBelow":{"color":null,"weight":2}}})");
  ASSERT_TRUE(rig.app.ui_state.dialog);
  EXPECT_EQ(rig.app.ui_state.dialog->s("status"), "no text selected");
  // The reopened dialog keeps the edits, so the user can correct the selection and press OK again.
  // The number 2 reads as the text "2" through this accessor.
  EXPECT_EQ(rig.app.ui_state.dialog->s("ruleBelow.weight"), "2");
}

}  // namespace style_dialogs_test
}  // namespace qv::ui

namespace qv::ui {
namespace style_sections_test {

using style_dialogs_test::EditorRig;
using testing::compact;
using testing::obj;
using testing::type_into;

TEST(AdvancedCharacterFormats, ScalesAsFactorsAndLanguages) {
  EditorRig rig;
  // A name outside the list shows a blank face; the stored value stays as it is until the user
  // picks another.
  rig.d.set("c.language", "Klingon");  // not in the list
  rig.draw = [&](Context& ctx) { dialogs::advanced_character_formats("", ctx, rig.d, rig.fields()); };
  rig.frame();
  EXPECT_EQ(rig.of(WidgetRole::Other).at(0).label, "");
  // Scales are typed in percent and stored as factors, so 80 becomes 0.8, while skew is stored in
  // the unit typed and held to 85.
  type_into(rig, "c.hScale", "80");
  EXPECT_NEAR(rig.d.field("c.hScale")->as_f64().value_or(0), 0.8, 1e-9);
  type_into(rig, "c.skew", "90");
  EXPECT_NEAR(rig.d.field("c.skew")->as_f64().value_or(0), 85, 1e-9);
  rig.click(rig.of(WidgetRole::Other).at(0).rect.center());
  rig.frame();
  EXPECT_EQ(rig.of(WidgetRole::MenuItem).size(), 32u);  // the blank entry and 31 languages
  const auto french = rig.h.find(WidgetRole::MenuItem, "French");
  ASSERT_TRUE(french);
  rig.click(french->rect.center());
  EXPECT_EQ(rig.d.s("c.language"), "French");
}

// The last argument is the stem of the field names: "underline" gives "c.underline",
// "c.underlineWeight" and so on. Both sections can therefore stand in one window without writing
// to each other's fields.
TEST(LineOptions, SectionsShareNoFieldsAndTintIsAFraction) {
  EditorRig rig;
  rig.d.set("c.underlineColor", "Gone");
  rig.draw = [&](Context& ctx) {
    dialogs::line_options("", ctx, rig.d, rig.fields(), nullptr, "underline");
    dialogs::line_options("", ctx, rig.d, rig.fields(), nullptr, "strikethrough");
  };
  rig.frame();
  EXPECT_TRUE(rig.h.find(WidgetRole::Checkbox, "c.underline"));
  EXPECT_TRUE(rig.h.find(WidgetRole::Checkbox, "c.strikethrough"));
  const auto faces = rig.of(WidgetRole::Other);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].label, "");  // a swatch that no longer exists
  type_into(rig, "c.underlineWeight", "2");
  type_into(rig, "c.strikethroughOffset", "-801");
  type_into(rig, "c.underlineTint", "150");
  // Only the fields that were typed into appear, next to the colour set at the start. Both
  // checkboxes were drawn but not clicked and have left no field. Offset -801 is held to -800, and
  // tint 150 to 100, stored as 1.
  EXPECT_EQ(compact(rig.d.fields),
            R"({"c.strikethroughOffset":-800.0,"c.underlineColor":"Gone","c.underlineTint":1.0,"c.underlineWeight":2.0})");
  // Without a document: "(Text Color)" after the blank entry.
  rig.click(faces[1].rect.center());
  rig.frame();
  const auto entries = rig.of(WidgetRole::MenuItem);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].label, "(Text Color)");
  rig.click(entries[1].rect.center());
  // "(Text Color)" is stored as an empty string. That is a choice of its own, different from the
  // null the blank entry stands for.
  EXPECT_EQ(compact(*rig.d.field("c.strikethroughColor")), R"("")");
}

// The swatches are listed openly here, so they are found without opening anything first. A second
// click on the selected swatch clears it to null where unset is allowed; elsewhere it stores the
// same name again.
TEST(CharacterColor, TargetsAndTheSelectedSwatchPerHost) {
  Session session;
  ASSERT_TRUE(session.execute("file.new", json::Object()));
  const DocState* doc = session.active_doc();
  struct Case {
    const char* name;
    std::optional<json::Value> target;
    bool allow_unset;
    const char* second_click;  // c.fill after clicking [Black] twice
  };
  const Case cases[] = {
      {"no target, style dialog", std::nullopt, true, "null"},
      {"wrong case Stroke is the fill", json::Value("Stroke"), true, "null"},
      {"paragraph dialog stores again", std::nullopt, false, R"("[Black]")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    rig.allow_unset = c.allow_unset;
    // Only the exact "stroke" selects the stroke; an absent target and "Stroke" both lead to the
    // fill.
    if (c.target) rig.d.set("colorTarget", *c.target);
    rig.d.set("c.fill", "Nowhere");  // names no swatch: nothing selected
    rig.draw = [&](Context& ctx) { dialogs::character_color("", ctx, rig.d, rig.fields(), doc); };
    rig.frame();
    rig.frame();
    const auto fill = rig.h.find(WidgetRole::Button, "Fill");
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->state.selected);
    for (const WidgetRecord& w : rig.of(WidgetRole::MenuItem)) EXPECT_FALSE(w.state.selected) << w.label;
    const auto black = rig.h.find(WidgetRole::MenuItem, "[Black]");
    ASSERT_TRUE(black);
    rig.click(black->rect.center());
    EXPECT_EQ(rig.d.s("c.fill"), "[Black]");
    rig.frame();
    EXPECT_TRUE(rig.h.find(WidgetRole::MenuItem, "[Black]")->state.selected);
    rig.click(black->rect.center());
    EXPECT_EQ(compact(*rig.d.field("c.fill")), c.second_click);
    // Clicks under the fill target must leave the stroke's attribute alone.
    EXPECT_EQ(rig.d.field("c.stroke"), nullptr);
  }
  // The stroke target: its own attribute and tint; 0.5 shows as 50, 150 is held to 1.
  EditorRig rig;
  rig.draw = [&](Context& ctx) { dialogs::character_color("", ctx, rig.d, rig.fields(), nullptr); };
  rig.frame();
  EXPECT_TRUE(rig.of(WidgetRole::MenuItem).empty());  // no swatches
  rig.click(rig.h.find(WidgetRole::Button, "Stroke")->rect.center());
  EXPECT_EQ(rig.d.s("colorTarget"), "stroke");
  type_into(rig, "c.strokeTint", "150");
  type_into(rig, "c.strokeWeight", "0.5");
  // The target is kept in the dialog's record without the "c." prefix, as it belongs to the dialog
  // and not to the style. Tint is held and scaled, the weight of 0.5 is stored as typed.
  EXPECT_EQ(compact(rig.d.fields), R"({"c.strokeTint":1.0,"c.strokeWeight":0.5,"colorTarget":"stroke"})");
}

TEST(OpenTypeFeatures, ListEditsAndNeverNull) {
  struct Case {
    const char* name;
    std::optional<json::Value> start;
    std::function<void(EditorRig&)> act;
    const char* stored;  // "absent" when nothing is written
  };
  // Makes an action that clicks one widget a number of times. The id and count are captured by
  // value, as the action runs long after this call has returned. Ids starting with "ss" are
  // buttons, the others checkboxes.
  const auto click = [](std::string id, int times = 1) {
    return [id, times](EditorRig& rig) {
      for (int i = 0; i < times; ++i) {
        rig.frame();
        rig.frame();  // the grids' columns settle in their second frame
        const auto w = rig.h.find(id.starts_with("ss") ? WidgetRole::Button : WidgetRole::Checkbox, id);
        ASSERT_TRUE(w) << id;
        rig.click(w->rect.min + Vec2{6, 6});
      }
    };
  };
  // The list holds only differences from the defaults. A feature that is on by default is stored
  // with a minus when turned off, and turning it on again removes that entry and leaves an empty
  // list. Clicking set 3 keeps set 5 and writes the sets after the other tags in rising order.
  const Case cases[] = {
      {"nothing touched", std::nullopt, [](EditorRig& rig) { rig.frame(); }, "absent"},
      {"-calt", std::nullopt, click("otf.calt"), R"(["-calt"])"},
      {"-calt then on again is [] not null", std::nullopt, click("otf.calt", 2), "[]"},
      {"numbers and objects dropped", json::Array{"frac", 3, json::Object()}, click("otf.dlig"), R"(["frac","dlig"])"},
      {"set 3 on ss05 and liga", json::Array{"ss05", "liga"}, click("ss3"), R"(["liga","ss03","ss05"])"},
      {"null start", json::Value(), click("otf.zero"), R"(["zero"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig;
    // An empty start leaves the field out, so the first row can show that drawing alone does not
    // create it.
    if (c.start) rig.d.set("c.otfFeatures", *c.start);
    rig.draw = [&](Context& ctx) { dialogs::open_type_features("", ctx, rig.d, rig.fields()); };
    c.act(rig);
    const json::Value* v = rig.d.field("c.otfFeatures");
    if (std::string_view(c.stored) == "absent") {
      EXPECT_TRUE(v == nullptr || c.start);
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(compact(*v), c.stored);
    }
  }
  // Defaults: calt, locl and mark checked; the figure style "Default Figure Style"; choosing the
  // current figure style stores the list again.
  EditorRig rig;
  rig.draw = [&](Context& ctx) { dialogs::open_type_features("", ctx, rig.d, rig.fields()); };
  rig.frame();
  rig.frame();
  for (const char* tag : {"calt", "locl", "mark"}) EXPECT_TRUE(rig.h.find(WidgetRole::Checkbox, std::string("otf.") + tag)->state.selected);
  EXPECT_FALSE(rig.h.find(WidgetRole::Checkbox, "otf.dlig")->state.selected);
  EXPECT_EQ(rig.of(WidgetRole::Other).at(0).label, "Default Figure Style");
  rig.click(rig.of(WidgetRole::Other).at(0).rect.center());
  rig.frame();
  const auto current = rig.h.find(WidgetRole::MenuItem, "Default Figure Style");
  ASSERT_TRUE(current);
  rig.click(current->rect.center());
  ASSERT_NE(rig.d.field("c.otfFeatures"), nullptr);
  // The default style has no tag to store, so the list is empty, but the field now exists.
  EXPECT_EQ(compact(*rig.d.field("c.otfFeatures")), "[]");
}

// Every section and the rules editor over fields of every JSON kind, as a script or a control client
// may leave them: nothing fails and drawing alone writes nothing.
TEST(StyleSections, EveryFieldOfEveryKind) {
  Session session;
  DesignApp app{session, {}};
  ASSERT_TRUE(session.execute("file.new", json::Object()));
  const DocState* doc = session.active_doc();
  const char* keys[] = {"c.underline", "c.strikethrough", "c.underlineWeight", "c.underlineOffset", "c.underlineColor",
                        "c.underlineTint", "c.strikethroughColor", "c.hScale", "c.vScale", "c.baselineShift",
                        "c.skew", "c.language", "c.fill", "c.stroke", "c.fillTint", "c.strokeTint",
                        "c.strokeWeight", "c.otfFeatures", "colorTarget", "rule", "current", "ruleAbove.on",
                        "ruleAbove.weight", "ruleAbove.color", "ruleAbove.tint", "ruleAbove.columnWidth",
                        "ruleAbove.offset", "ruleAbove.leftIndent", "ruleAbove.rightIndent"};
  // The kinds include a huge number, NaN and an array with mixed members. "ruleBelow" is also a
  // valid value for "rule", so in that round the editor draws the rule below.
  const json::Value kinds[] = {json::Value(), json::Value(true), json::Value(false), json::Value(-1e300),
                               json::Value(std::numeric_limits<double>::quiet_NaN()), json::Value(""),
                               json::Value("ruleBelow"), json::Value(json::Array{1, "ss03", json::Object()}),
                               obj({{"ruleAbove", obj({{"on", "yes"}})}, {"kind", 3}})};
  for (const json::Value& kind : kinds) {
    for (const bool allow_unset : {true, false}) {
      EditorRig rig;
      rig.allow_unset = allow_unset;
      // The base gets the same odd value, so a lookup that falls through to it meets no proper
      // object either, except in the last round.
      rig.base = kind;
      for (const char* key : keys) rig.d.set(key, kind);
      // Text is compared and not values, because NaN is not equal to itself and would fail the
      // comparison even when nothing changed.
      const std::string before = compact(rig.d.fields);
      rig.draw = [&](Context& ctx) {
        dialogs::advanced_character_formats("ar", ctx, rig.d, rig.fields());
        dialogs::line_options("ar", ctx, rig.d, rig.fields(), doc, "underline");
        dialogs::character_color("ar", ctx, rig.d, rig.fields(), doc);
        dialogs::open_type_features("ar", ctx, rig.d, rig.fields());
        const json::Value* current = rig.d.field("current");
        dialogs::paragraph_rules(app, ctx, rig.d, "", current ? *current : json::Value());
      };
      rig.frame();
      rig.frame();
      EXPECT_EQ(compact(rig.d.fields), before);
    }
  }
}

// Long lists stay sound: many feature strings and many swatches.
TEST(StyleSections, LongLists) {
  json::Array features;
  // Each third entry is a set and the rest are made-up tags: 3 gives "ss3", 12 gives "ss12", 4
  // gives "f4". Sets repeat many times, and numbers below ten have no leading zero, yet the button
  // for set 3 has to read as on.
  for (int i = 0; i < 10000; ++i) features.push_back(json::Value(i % 3 == 0 ? "ss" + std::to_string(i % 25) : "f" + std::to_string(i)));
  EditorRig rig;
  rig.d.set("c.otfFeatures", json::Value(std::move(features)));
  rig.draw = [&](Context& ctx) { dialogs::open_type_features("", ctx, rig.d, rig.fields()); };
  rig.frame();
  rig.frame();
  const auto ss3 = rig.h.find(WidgetRole::Button, "ss3");
  ASSERT_TRUE(ss3);
  EXPECT_TRUE(ss3->state.selected);
  rig.click(ss3->rect.min + Vec2{6, 6});
  const json::Array* stored = rig.d.field("c.otfFeatures")->if_array();
  ASSERT_NE(stored, nullptr);
  // One click turns the set off however often it was listed, so no entry may come back in the
  // two-digit form the editor writes.
  for (const json::Value& v : *stored) EXPECT_NE(*v.as_string(), "ss03");

  Session session;
  ASSERT_TRUE(session.execute("file.new", json::Object()));
  auto document = std::make_shared<Document>(*session.active_doc()->document);
  for (int i = 0; i < 10000; ++i) {
    // The last swatch is copied before the list grows, since push_back may move the elements and a
    // reference to the last one would then dangle. The copy gets a name of its own and is
    // unlocked.
    Swatch s = document->swatches.back();
    s.name = "S" + std::to_string(i);
    s.locked = false;
    document->swatches.push_back(std::move(s));
  }
  session.active_doc()->document = document;
  EditorRig colors;
  colors.draw = [&](Context& ctx) {
    // The same 10000 added swatches go through both ways of choosing a colour, the open list and
    // the closed one.
    dialogs::character_color("", ctx, colors.d, colors.fields(), session.active_doc());
    dialogs::char_swatch("", ctx, colors.d, colors.fields(), session.active_doc(), "underlineColor");
  };
  colors.frame();
  colors.frame();
  EXPECT_TRUE(colors.h.find(WidgetRole::MenuItem, "[Black]"));
}

}  // namespace style_sections_test
}  // namespace qv::ui
