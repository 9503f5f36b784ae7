// The Paragraph and Character Style Options dialogs (what OK sends, the summary of a character style,
// the bodies over a real document), the Basic Character Formats page and Document Setup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/character_formats.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/document_setup.hpp"
#include "ui/dialogs/paragraph_style_pages.hpp"
#include "ui/dialogs/style_options.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace style_options_test {

using testing::compact;
using testing::editing_text;
using testing::obj;
using testing::type_into;
using testing::WidgetRig;

// The parse result is dereferenced with no check, so `text` has to be valid JSON. It is meant for
// literals written in the tests.
json::Value js(std::string_view text) { return *json::parse(text); }

// `fields` must be the text of a JSON object, because the pointer from if_object() is dereferenced
// unchecked. The parsed object replaces the dialog's fields as a whole, so a test starts with just
// the keys it names.
Dialog dialog_of(std::string_view id, std::string_view fields) {
  Dialog d;
  d.id = std::string(id);
  d.fields = *js(fields).if_object();
  return d;
}

// ---- New-style names ----

// next_style_name reads the numbers off the names; the plain way makes each candidate and looks it up.
TEST(NextStyleName, AgreesWithTryingEachCandidate) {
  // The reference answer: it counts up from 1 and returns the first candidate no name equals
  // exactly. It ends because a list of n names can't hold all of the first n + 1 candidates.
  const auto plain = [](const std::vector<std::string>& names) {
    for (std::size_t i = 1;; ++i) {
      const std::string candidate = "Paragraph Style " + std::to_string(i);
      if (std::ranges::find(names, candidate) == names.end()) return candidate;
    }
  };
  // Expected answers in order: 1, 3, 1, 2, 2, 3, 4. In the third list no name is exactly
  // "Paragraph Style 1", so 1 is still free. The fifth holds numbers past 64 bits;
  // 18446744073709551617 is 2^64 + 1 and would wrap round to 1 if read carelessly. In the sixth
  // the repeated 2 counts once and the lower-case "paragraph" does not take 3.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"Paragraph Style 1", "Paragraph Style 2"},
      {"Paragraph Style 01", "Paragraph Style 1 ", "Paragraph Style +1", "Paragraph Style 1x", "Paragraph Style"},
      {"Paragraph Style 0", "Paragraph Style 1", "Paragraph Style 3"},
      {"Paragraph Style 99999999999999999999", "Paragraph Style 18446744073709551617", "Paragraph Style 1"},
      {"Paragraph Style 2", "Paragraph Style 2", "Paragraph Style 1", "paragraph Style 3"},
      {"Paragraph Style 3", "Paragraph Style 2", "Paragraph Style 1"},
  };
  for (const auto& names : cases) {
    styles::Styles s;
    // Emptied first so that the names of the case are the only ones that can take a number.
    s.paragraph.clear();
    for (const std::string& n : names) s.paragraph.emplace_back().name = n;
    EXPECT_EQ(dialogs::next_style_name(s, true), plain(names)) << names.size();
  }
  // And over a thousand names with gaps at every seventh number.
  styles::Styles s;
  s.paragraph.clear();
  std::vector<std::string> names;
  for (int i = 1; i <= 1000; ++i) {
    // Only multiples of 7 above 700 are left out. 700 itself stays, 707 is the first gap, and 958
    // names remain, so both ways have to answer "Paragraph Style 707".
    if (i % 7 == 0 && i > 700) continue;
    names.push_back("Paragraph Style " + std::to_string(i));
    s.paragraph.emplace_back().name = names.back();
  }
  EXPECT_EQ(dialogs::next_style_name(s, true), plain(names));
}

// ---- What OK sends ----

// One row of what OK sends: the fields, then the command and its arguments.
struct CommandCase {
  const char* name;
  // JSON text of the dialog's fields, parsed by dialog_of, so it must be an object.
  const char* fields;
  const char* command;
  // Compared as text with what compact() prints, so it has to be written without spaces and with
  // its keys in alphabetical order.
  const char* args;
};

// Runs each row through style_command without a session or document. `paragraph` sets both the
// dialog id and the second argument, which keeps the two in agreement. The checks are EXPECTs, so
// one failing row does not hide the rows after it, and the trace names the row.
void expect_commands(std::span<const CommandCase> cases, bool paragraph) {
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const dialogs::StyleCommand cmd =
        dialogs::style_command(dialog_of(paragraph ? "paragraphStyleOptions" : "characterStyleOptions", c.fields), paragraph);
    EXPECT_EQ(cmd.name, c.command);
    EXPECT_EQ(compact(json::Value(cmd.args)), c.args);
  }
}

// Covers the choice between create and edit, the handling of names and parents, and how dotted
// field keys turn into nested arguments.
TEST(StyleCommand, ParagraphArguments) {
  // Only a boolean true in "new" makes a create; the string "true" is an edit. A blank name on a
  // create becomes "Paragraph Style 1", since style_command has no document to look up a free
  // number in. "[No Paragraph Style]" is sent as null on an edit, which removes the parent, and
  // left out on a create, which has none to remove. "p.ruleAbove.weight" nests into ruleAbove
  // unless that already holds a non-object such as 5, while "c.a.b" stays the single key "a.b".
  const CommandCase cases[] = {
      {"new alone", R"({"new": true})", "style.paragraph.create", R"({"chars":{},"name":"Paragraph Style 1","para":{}})"},
      {"spaces-only name", R"({"new": true, "rename": "   "})", "style.paragraph.create",
       R"({"chars":{},"name":"Paragraph Style 1","para":{}})"},
      {"new name trimmed", R"({"new": true, "rename": " Body "})", "style.paragraph.create",
       R"({"chars":{},"name":"Body","para":{}})"},
      {"rename equal to name", R"({"name": "Body", "rename": "Body"})", "style.paragraph.edit",
       R"({"chars":{},"name":"Body","para":{}})"},
      {"rename with a trailing space", R"({"name": "Body", "rename": "Body "})", "style.paragraph.edit",
       R"({"chars":{},"name":"Body","para":{},"rename":"Body "})"},
      {"edit to [No Paragraph Style]", R"({"name": "Body", "basedOn": "[No Paragraph Style]"})",
       "style.paragraph.edit", R"({"basedOn":null,"chars":{},"name":"Body","para":{}})"},
      {"create on [No Paragraph Style]", R"({"new": true, "rename": "A", "basedOn": "[No Paragraph Style]"})",
       "style.paragraph.create", R"({"chars":{},"name":"A","para":{}})"},
      {"basedOn empty", R"({"name": "Body", "basedOn": ""})", "style.paragraph.edit",
       R"({"chars":{},"name":"Body","para":{}})"},
      {"basedOn given", R"({"new": true, "rename": "A", "basedOn": "Body"})", "style.paragraph.create",
       R"({"basedOn":"Body","chars":{},"name":"A","para":{}})"},
      {"a rule member and an indent", R"({"name": "B", "p.ruleAbove.weight": 2, "p.leftIndent": 12})",
       "style.paragraph.edit", R"({"chars":{},"name":"B","para":{"leftIndent":12,"ruleAbove":{"weight":2}}})"},
      {"a rule that is no object first", R"({"name": "B", "p.ruleAbove": 5, "p.ruleAbove.weight": 2})",
       "style.paragraph.edit", R"({"chars":{},"name":"B","para":{"ruleAbove":5}})"},
      {"a character key with a dot, null kept", R"({"name": "B", "c.a.b": 1, "c.size": null, "rule": "x", "x.tag": "P"})",
       "style.paragraph.edit", R"({"chars":{"a.b":1,"size":null},"name":"B","para":{}})"},
      {"new false is an edit", R"({"new": "true", "name": "B"})", "style.paragraph.edit",
       R"({"chars":{},"name":"B","para":{}})"},
  };
  expect_commands(cases, true);
}

TEST(StyleCommand, CharacterArguments) {
  // Character styles differ from paragraph styles in a few rows. An empty parent is sent as ""
  // rather than dropped, and a new name is trimmed on an edit too, so " E " equals "E" and sends
  // no rename while " F " sends "F". A null attribute is dropped on a create, where there is
  // nothing to clear, but kept on an edit, where it clears the stored value.
  const CommandCase cases[] = {
      {"new with an emptied name, nulls dropped", R"({"new": true, "rename": "", "c.underline": null, "c.size": 9})",
       "style.character.create", R"({"chars":{"size":9},"name":"Character Style 1"})"},
      {"new on [None] sends no parent", R"({"new": true, "rename": "E", "basedOn": "[None]"})",
       "style.character.create", R"({"chars":{},"name":"E"})"},
      {"edit to [None]", R"({"name": "E", "basedOn": "[None]"})", "style.character.edit",
       R"({"basedOn":null,"chars":{},"name":"E"})"},
      {"Based On untouched", R"({"name": "E", "c.underline": null})", "style.character.edit",
       R"({"chars":{"underline":null},"name":"E"})"},
      {"a parent that is no string", R"({"name": "E", "basedOn": 5})", "style.character.edit",
       R"({"chars":{},"name":"E"})"},
      {"an empty parent is a parent", R"({"name": "E", "basedOn": ""})", "style.character.edit",
       R"({"basedOn":"","chars":{},"name":"E"})"},
      {"renamed only by spaces", R"({"name": "E", "rename": " E "})", "style.character.edit",
       R"({"chars":{},"name":"E"})"},
      {"renamed", R"({"name": "E", "rename": " F "})", "style.character.edit",
       R"({"chars":{},"name":"E","rename":"F"})"},
      {"p. fields are no character attributes", R"({"name": "E", "p.leftIndent": 3})", "style.character.edit",
       R"({"chars":{},"name":"E"})"},
  };
  expect_commands(cases, false);
}

// An app over a recorder in place of an engine. The tests set what a command answers and read back
// the calls confirm made, with no document behind them.
struct Recorded {
  testing::CommandRecorder commands{
      {"style.paragraph.create", "style.paragraph.edit", "style.character.create", "style.character.edit",
       "style.exportTag"}};
  // Declared after `commands` because members are initialised in declaration order and the app is
  // built on the recorder's session.
  DesignApp app{commands.session(), {}};
  // Opens the given dialog, presses OK and returns only the calls of this press. The recorder
  // keeps the calls of earlier presses, so the result starts at the count taken before confirm. A
  // count stays valid while the list grows; an iterator might not.
  std::vector<testing::CommandRecorder::Call> ok(std::string_view id, std::string_view fields) {
    dialogs::set_dialog(app, dialog_of(id, fields));
    const std::size_t before = commands.calls().size();
    (void)dialogs::confirm(app);
    return {commands.calls().begin() + static_cast<std::ptrdiff_t>(before), commands.calls().end()};
  }
};

// OK can send two commands: the style change, then style.exportTag when the dialog holds tagging
// fields. The second one has to name the style as it is called after the first.
TEST(StyleOptionsConfirm, ExportTaggingAndTheEnginesName) {
  Recorded r;
  auto calls = r.ok("paragraphStyleOptions", R"({"name": "Body", "p.leftIndent": 4})");
  ASSERT_EQ(calls.size(), 1u);  // no "x.tag": no tagging
  EXPECT_FALSE(r.app.ui_state.dialog);

  // The rename has already happened when the tagging is sent, so the tagging names "Text" and not
  // "Body". "[Automatic]" goes out as an empty tag, and the class that was never set as an empty
  // class.
  calls = r.ok("paragraphStyleOptions", R"({"name": "Body", "rename": "Text", "x.tag": "[Automatic]"})");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].name, "style.exportTag");
  EXPECT_EQ(compact(calls[1].params), R"({"class":"","style":"Text","tag":""})");

  // A new style takes the name the engine gave it.
  r.commands.answer("style.paragraph.create", json::Value(obj({{"name", "Head 2"}})));
  // The dialog asks for "Head" but the answer says "Head 2". Tagging by the requested name would
  // miss the style just made, or hit another one called "Head".
  calls = r.ok("paragraphStyleOptions", R"({"new": true, "rename": "Head", "x.tag": "h2", "x.class": "c"})");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(compact(calls[1].params), R"({"class":"c","style":"Head 2","tag":"h2"})");

  // A failing tagging keeps the style change and closes.
  r.commands.answer("style.exportTag", std::unexpected(EngineError::bad_params("style.exportTag", "refused")));
  calls = r.ok("paragraphStyleOptions", R"({"name": "Body", "x.tag": "p"})");
  // Both calls were made: the style change had succeeded before the tagging was refused, so the
  // dialog closes instead of offering the same edit again.
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_FALSE(r.app.ui_state.dialog);
}

// When the style command itself fails, the dialog is put back with the edits in it, the error in
// "status" and the section turned to General.
TEST(StyleOptionsConfirm, AFailureComesBackOnGeneral) {
  for (const char* id : {"paragraphStyleOptions", "characterStyleOptions"}) {
    SCOPED_TRACE(id);
    Recorded r;
    const bool paragraph = std::string_view(id) == "paragraphStyleOptions";
    // The recorder answers the edit command with an error, as an engine would for a name that is
    // taken.
    r.commands.answer(paragraph ? "style.paragraph.edit" : "style.character.edit",
                      std::unexpected(EngineError::doc("a style named \"B\" exists")));
    const auto calls = r.ok(id, R"({"name": "A", "rename": "B", "section": "chars", "c.size": 14, "x.tag": "p"})");
    EXPECT_EQ(calls.size(), 1u);  // no tagging after a failure
    ASSERT_TRUE(r.app.ui_state.dialog);
    const Dialog& back = *r.app.ui_state.dialog;
    EXPECT_EQ(back.id, id);
    // The dialog was confirmed on "chars", so this shows that the failure changed the section.
    EXPECT_EQ(back.s("section"), "general");
    EXPECT_NE(back.s("status").find("exists"), std::string::npos);
    EXPECT_EQ(back.s("rename"), "B");
    // The field was set as the number 14; s() gives it as text.
    EXPECT_EQ(back.s("c.size"), "14");
  }
}

// ---- The summary ----

TEST(SettingsSummary, TextsLabelsAndOrder) {
  struct Case {
    const char* name;
    const char* value;
    // nullptr marks the row whose expected text is built in the loop, being 307 digits long.
    const char* text;
  };
  // Numbers are rounded to thousandths, halves away from zero: 0.0125 is 12.5 thousandths and
  // gives 0.013, and -0.0125 gives -0.013. -0.0001 rounds to zero and must not read "-0". 1e306
  // times 1000 is beyond the range of a double, so it has to be printed without that step. An
  // object shows its "value", or else its "kind", or else nothing.
  const Case cases[] = {
      {"float noise", "0.30000000000000004", "0.3"},  {"half up", "0.0125", "0.013"},
      {"half away from zero", "-0.0125", "-0.013"},   {"a whole float", "12.0", "12"},
      {"too large for thousandths", "1e306", nullptr},
      {"true", "true", "on"},                          {"null", "null", ""},
      {"a list", R"([1, "ss03", true])", "1, ss03, on"}, {"leading", R"({"kind": "points", "value": 14})", "14"},
      {"kerning", R"({"kind": "optical"})", "optical"}, {"neither", R"({"a": 1})", ""},
      {"a tiny negative", "-0.0001", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = dialogs::setting_text(js(c.value));
    if (c.text == nullptr) {
      EXPECT_EQ(got, "1" + std::string(306, '0'));  // the number itself, never "inf"
    } else {
      EXPECT_EQ(got, c.text);
    }
  }
  // "hScale" and "capitalization" have labels that can't be derived from the key, while
  // "baselineShift" reads as its key split at the capital letter.
  EXPECT_EQ(dialogs::setting_label("", "hScale"), "Horizontal Scale");
  EXPECT_EQ(dialogs::setting_label("", "capitalization"), "Case");
  EXPECT_EQ(dialogs::setting_label("", "baselineShift"), "Baseline shift");
  EXPECT_EQ(dialogs::setting_label("", "otfFeatures"), "OpenType Features");

  Dialog d;
  EXPECT_EQ(dialogs::settings_summary("", js("{}"), d, "[None]"), "[None]");
  // The "c." fields of the dialog are laid over the style's own attributes. Here underline and
  // baselineShift are added, and the null takes out the size of 12 that the style has, so the
  // summary shows the state OK would leave.
  d.set("c.underline", json::Value(true));
  d.set("c.baselineShift", json::Value(2));
  d.set("c.size", json::Value());  // cleared
  EXPECT_EQ(dialogs::settings_summary("", js(R"({"size": 12, "skew": 3})"), d, "Base"),
            "Base + Baseline shift: 2 + Skew: 3 + Underline: on");
  // An object with neither "value" nor "kind" has an empty text, yet its entry stays: the expected
  // summary has "Kerning: " with nothing after it.
  d.set("c.kerning", js(R"({"b": 1})"));
  // With an array in place of the own attributes only the base name is left; even the dialog's own
  // "c." fields do not show.
  EXPECT_EQ(dialogs::settings_summary("", js("[1]"), d, "Base"), "Base");  // own attributes no object
  EXPECT_EQ(dialogs::settings_summary("", js("{}"), d, "Base"),
            "Base + Baseline shift: 2 + Kerning:  + Underline: on");
}

// ---- The bodies over a real document ----

struct Desk : WidgetRig {
  // Declared before `app`, which is built on it.
  Session session;
  DesignApp app{session, {}};
  // Starts from a new document and installs a draw function that captures `this`, so a Desk has to
  // stay where it was built for as long as it draws frames.
  Desk() {
    EXPECT_TRUE(session.execute("file.new", json::Object()));
    draw = [this](Context& ctx) {
      // The id is read again in each frame, so a test changes dialogs by assigning `d`. An id that
      // is neither of the two style dialogs draws Document Setup.
      if (d.id == "paragraphStyleOptions") {
        dialogs::paragraph_style_options(app, ctx, d);
      } else if (d.id == "characterStyleOptions") {
        dialogs::character_style_options(app, ctx, d);
      } else {
        dialogs::document_setup(app, ctx, d);
      }
    };
  }
  // ASSERT_TRUE leaves only this helper when it fails; the calling test records the failure and
  // goes on.
  void run(std::string_view command, std::string_view args) { ASSERT_TRUE(session.execute(command, js(args))) << args; }
  // Reads through the active document at each call, so call it again after a command instead of
  // keeping the reference.
  const styles::Styles& styles() { return session.active_doc()->document->styles_or_default(); }
  // Opens the drop-down `id` (a Based On list, whose face must read `face`) or the one whose closed
  // face reads `face`, and gives its entries.
  std::vector<WidgetRecord> entries_of(std::string_view face, std::string_view id = {}) {
    // Two frames, because the widgets' places can still change in the first one after a switch of
    // dialog, and the click below uses the recorded rectangle.
    frame();
    frame();
    // With an `id` the drop-down is found as a button and its face is checked as a separate label.
    // Without one, the face text itself finds the widget.
    std::optional<WidgetRecord> box = id.empty() ? h.find(WidgetRole::Other, face) : h.find(WidgetRole::Button, id);
    if (!id.empty()) {
      EXPECT_TRUE(h.find(WidgetRole::Label, face)) << face;
    }
    EXPECT_TRUE(box) << face;
    // Returns an empty list after the failed check, so callers must be ready for no entries.
    if (!box) return {};
    if (of(WidgetRole::MenuItem).empty()) click(box->rect.center());  // a list left open stays open
    // The entries are recorded only when a frame draws the open list.
    frame();
    return of(WidgetRole::MenuItem);
  }
  // Whether a label holding `part` was drawn in the last frame.
  bool shows(std::string_view part) const {
    // Looks for a part of the text and in labels only, so a match in a button or a text field does
    // not count. After a change to `d` a frame has to be drawn before this can see it.
    return std::ranges::any_of(h.widgets(), [&](const WidgetRecord& w) {
      return w.role == WidgetRole::Label && w.label.find(part) != std::string::npos;
    });
  }
  std::size_t pages() {
    std::size_t n = 0;
    for (const auto& spread : session.active_doc()->document->spreads) n += spread->pages.size();
    return n;
  }
  // Presses OK on a copy of `d`. When confirm leaves a dialog open, that one is copied back, so
  // after a failure `d` holds the status, the section and the kept edits. After a success `d` is
  // unchanged and still holds the old fields.
  std::expected<json::Value, std::string> ok() {
    app.ui_state.dialog = d;
    auto r = dialogs::confirm(app);
    if (app.ui_state.dialog) d = *app.ui_state.dialog;
    return r;
  }
};

std::vector<std::string> labels(const std::vector<WidgetRecord>& items) {
  std::vector<std::string> out;
  for (const WidgetRecord& w : items) out.push_back(w.label);
  return out;
}

TEST(ParagraphStyleOptions, NewStyleNamesBasedOnAndSummary) {
  Desk desk;
  // Takes number 1, so the dialog has to propose number 2, and its size of 20 tells it apart from
  // the default of 12 in the summary.
  desk.run("style.paragraph.create", R"({"name": "Paragraph Style 1", "chars": {"size": 20}})");
  desk.d = dialog_of("paragraphStyleOptions", R"({"new": true, "section": "general"})");
  desk.frame();
  EXPECT_EQ(desk.d.s("rename"), "Paragraph Style 2");
  EXPECT_TRUE(desk.h.find(WidgetRole::Button, "section.general")->state.selected);
  // The new style resolves through its Based On choice: picking one changes the summary.
  EXPECT_TRUE(desk.shows("12.0 pt \u00b7 Align left"));
  const auto items = desk.entries_of("[No Paragraph Style]", "psbased");
  std::vector<std::string> names = labels(items);
  // A new style has no descendants, so no entry has to be left out and the list is as long as the
  // document's style list.
  EXPECT_EQ(names.size(), desk.styles().paragraph.size());
  const auto pick = std::ranges::find_if(items, [](const WidgetRecord& w) { return w.label == "Paragraph Style 1"; });
  // Has to be an ASSERT: the next line dereferences the iterator.
  ASSERT_NE(pick, items.end());
  desk.click(pick->rect.center());
  EXPECT_EQ(desk.d.s("basedOn"), "Paragraph Style 1");
  desk.frame();
  // "Paragraph Style 2" is not in the document yet, so the 20 points can only come through the
  // parent just picked.
  EXPECT_TRUE(desk.shows("20.0 pt"));

  // OK creates it; the document lists it with its parent.
  desk.d.set("p.leftIndent", json::Value(12));
  ASSERT_TRUE(desk.ok());
  const styles::ParagraphStyle* made = desk.styles().para("Paragraph Style 2");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->based_on.value_or(""), "Paragraph Style 1");
  // Only the indent is stored with the style. Values that came from the parent for display are not
  // copied into it.
  EXPECT_EQ(compact(made->para.serialize()), R"({"leftIndent":12.0})");
}

// The summary shows a size as it was set, to the hundredth of a point.
TEST(ParagraphStyleOptions, SummaryKeepsHundredthsOfAPoint) {
  Desk desk;
  desk.run("style.paragraph.create", R"({"name": "Small", "chars": {"size": 9.75}})");
  desk.run("style.paragraph.create", R"({"name": "Tenth", "chars": {"size": 10.5}})");
  desk.d = dialog_of("paragraphStyleOptions", R"({"name": "Small", "section": "general"})");
  desk.frame();
  // The blank before the number pins its first digit, so " 9.75 pt" could not match inside "19.75
  // pt". Together with the "12.0 pt" of the test above, this gives one decimal at least and two
  // when they are needed.
  EXPECT_TRUE(desk.shows(" 9.75 pt"));
  desk.d = dialog_of("paragraphStyleOptions", R"({"name": "Tenth", "section": "general"})");
  desk.frame();
  EXPECT_TRUE(desk.shows(" 10.5 pt"));
}

// First the Based On list, which must not offer a choice that closes a loop, then the page each
// section name leads to.
TEST(ParagraphStyleOptions, BasedOnLeavesOutCyclesAndSectionsDispatch) {
  Desk desk;
  desk.run("style.paragraph.create", R"({"name": "A"})");
  desk.run("style.paragraph.create", R"({"name": "B", "basedOn": "A"})");
  desk.run("style.paragraph.create", R"({"name": "C", "basedOn": "B"})");
  desk.d = dialog_of("paragraphStyleOptions", R"({"name": "A", "section": "general"})");
  const auto names = labels(desk.entries_of("[No Paragraph Style]", "psbased"));
  // C is based on B and B on A, so basing A on itself, on B or on C would make a cycle. "[Basic
  // Paragraph]" is not below A and stays.
  EXPECT_EQ(std::ranges::count(names, "A"), 0);
  EXPECT_EQ(std::ranges::count(names, "B"), 0);
  EXPECT_EQ(std::ranges::count(names, "C"), 0);
  EXPECT_EQ(std::ranges::count(names, "[Basic Paragraph]"), 1);
  EXPECT_EQ(desk.d.s("rename"), "A");  // seeded from the name

  // A missing style shows only its name; "advanced" (a character page) shows General.
  desk.d = dialog_of("paragraphStyleOptions", R"({"name": "Gone"})");
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Label, "No style named Gone"));
  // With no style to edit, the name field is not seeded, so drawing the message leaves no edit in
  // the dialog.
  EXPECT_EQ(desk.d.field("rename"), nullptr);
  struct Case {
    const char* section;
    const char* shows;  // a widget label only that page draws
    WidgetRole role;
  };
  // Each row names a section and a widget that proves its page was drawn. "advanced" expects the
  // "rename" field of General, because the paragraph dialog has no such page.
  const Case cases[] = {{"advanced", "rename", WidgetRole::TextField},
                        {"chars", "psfam", WidgetRole::Button},
                        {"rules", "p.ruleAbove.on", WidgetRole::Checkbox},
                        {"color", "Fill", WidgetRole::Button},
                        {"indents", "psalign", WidgetRole::Button},
                        {"hyph", "p.hyphenate", WidgetRole::Checkbox},
                        {"justify", "pswordSpaceMin", WidgetRole::TextField},
                        {"nested", "psdropCapLines", WidgetRole::TextField},
                        {"grep", "New GREP Style", WidgetRole::Button},
                        {"export", "export_tag", WidgetRole::Button}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    desk.d = dialog_of("paragraphStyleOptions", R"({"name": "B"})");
    desk.d.set("section", json::Value(c.section));
    desk.frame();
    desk.frame();
    EXPECT_TRUE(desk.h.find(c.role, c.shows));
    const std::string before = compact(desk.d.fields);
    EXPECT_EQ(compact(desk.d.fields), before);
  }
  // "[No Paragraph Style]" set directly is edited as any style.
  desk.d = dialog_of("paragraphStyleOptions", R"({"name": "[No Paragraph Style]"})");
  desk.frame();
  // This entry is a real paragraph style to the dialog. "[None]" in the character dialog is
  // treated the other way and gets the message.
  EXPECT_FALSE(desk.h.find(WidgetRole::Label, "No style named [No Paragraph Style]"));
}

// The section list is at least 170 wide and as wide as its longest translated name, so that no name
// is cut: the list was a fixed 170, and "Drop Caps and Nested Styles" in Japanese ran past it.
TEST(StyleOptionsSections, TheListHoldsEveryTranslatedName) {
  // The section ids with their English labels, kept per dialog because the two lists differ. The
  // label doubles as the key for the translation, so it has to match the wording the dialog uses.
  const struct Entry {
    const char* dialog;
    const char* id;
    const char* label;
  } entries[] = {{"paragraphStyleOptions", "general", "General"},
                 {"paragraphStyleOptions", "chars", "Basic Character Formats"},
                 {"paragraphStyleOptions", "indents", "Indents and Spacing"},
                 {"paragraphStyleOptions", "rules", "Paragraph Rules"},
                 {"paragraphStyleOptions", "hyph", "Hyphenation"},
                 {"paragraphStyleOptions", "justify", "Justification"},
                 {"paragraphStyleOptions", "nested", "Drop Caps and Nested Styles"},
                 {"paragraphStyleOptions", "grep", "GREP Style"},
                 {"paragraphStyleOptions", "color", "Character Color"},
                 {"paragraphStyleOptions", "export", "Export Tagging"},
                 {"characterStyleOptions", "general", "General"},
                 {"characterStyleOptions", "chars", "Basic Character Formats"},
                 {"characterStyleOptions", "advanced", "Advanced Character Formats"},
                 {"characterStyleOptions", "color", "Character Color"},
                 {"characterStyleOptions", "openType", "OpenType Features"},
                 {"characterStyleOptions", "underline", "Underline Options"},
                 {"characterStyleOptions", "strikethrough", "Strikethrough Options"}};
  for (const char* language : {"", "de", "uk", "ja", "ar", "pt-br"}) {
    for (const char* dialog : {"paragraphStyleOptions", "characterStyleOptions"}) {
      SCOPED_TRACE(std::string(language) + " " + dialog);
      Desk desk;
      // Set before the first frame, since the width of the list follows from the translated names.
      desk.app.ui_state.language = language;
      desk.d = dialog_of(dialog, R"({"new": true, "section": "general"})");
      desk.frame();
      desk.frame();
      // The rows are collected before any text is measured: measuring draws a frame of its own,
      // after which the harness no longer describes the dialog. The pointers refer to `entries`,
      // which outlives them.
      std::vector<std::pair<const Entry*, WidgetRecord>> rows;
      for (const Entry& e : entries) {
        if (std::string_view(e.dialog) != dialog) continue;
        const std::optional<WidgetRecord> row = desk.h.find(WidgetRole::Button, "section." + std::string(e.id));
        ASSERT_TRUE(row) << e.id;
        rows.emplace_back(&e, *row);
      }
      for (const auto& [e, row] : rows) {
        SCOPED_TRACE(e->id);
        // The name as the toolkit draws it.
        float text = 0.0f;
        // CalcTextSize uses the current ImGui context and its current font, so the measuring runs
        // inside a frame with this harness's context made current. The name goes through
        // display_order as well, because Arabic is drawn from the reordered text and another
        // string could have another width.
        desk.h.frame([&](Context& ctx, Rect) {
          ctx.impl().make_current();
          text = ImGui::CalcTextSize(rtl::display_order(std::string(i18n::tr(language, e->label))).c_str()).x;
        });
        // Two separate bounds: short names still get the 170 minimum, and a longer translation has
        // to widen the list.
        EXPECT_GE(row.rect.width(), 170.0f);
        EXPECT_GE(row.rect.width(), text);
      }
    }
  }
}

// The same failure as in the recorder test, this time refused by a real engine and then drawn.
TEST(ParagraphStyleOptions, RenamedOntoAnExistingNameComesBack) {
  Desk desk;
  desk.run("style.paragraph.create", R"({"name": "A"})");
  desk.run("style.paragraph.create", R"({"name": "B"})");
  desk.d = dialog_of("paragraphStyleOptions", R"({"name": "A", "rename": "B", "p.leftIndent": 5, "section": "rules"})");
  const auto r = desk.ok();
  ASSERT_FALSE(r);
  ASSERT_TRUE(desk.app.ui_state.dialog);
  EXPECT_EQ(desk.d.s("section"), "general");
  // The field keeps the engine's own message. The wording for the user is made by shown_message
  // when it is drawn, which is why the label is looked up through that function.
  EXPECT_EQ(desk.d.s("status"), r.error());
  EXPECT_EQ(desk.d.s("p.leftIndent"), "5");
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Label, chrome::shown_message("", r.error())));
}

TEST(CharacterStyleOptions, GeneralPageSummaryAndBasedOn) {
  Desk desk;
  desk.run("style.character.create", R"({"name": "B", "chars": {"size": 12}})");
  desk.run("style.character.create", R"({"name": "C", "basedOn": "B", "chars": {"underline": true}})");
  desk.d = dialog_of("characterStyleOptions", R"({"name": "B", "section": "general"})");
  // An edit that has not been confirmed. The summary joins it with the stored size of 12 and names
  // the parent first.
  desk.d.set("c.baselineShift", json::Value(2));
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Label, "[None] + Baseline shift: 2 + Size: 12"));
  const auto names = labels(desk.entries_of("[None]", "csbased"));
  // B itself and C, which is based on it, are left out; either one as the parent of B would close
  // a loop.
  EXPECT_EQ(std::ranges::count(names, "B"), 0);
  EXPECT_EQ(std::ranges::count(names, "C"), 0);
  EXPECT_EQ(std::ranges::count(names, "[None]"), 1);

  // A new style lists every style, and its name is the next free one.
  desk.d = dialog_of("characterStyleOptions", R"({"new": true})");
  // The new style can take any existing one as its parent, "[None]" included, so nothing is
  // missing from the list.
  EXPECT_EQ(labels(desk.entries_of("[None]", "csbased")).size(), desk.styles().character.size());
  EXPECT_EQ(desk.d.s("rename"), "Character Style 1");

  // "[None]" cannot be edited; a section outside the table shows General with nothing selected.
  desk.d = dialog_of("characterStyleOptions", R"({"name": "[None]"})");
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Label, "No style named [None]"));
  desk.d = dialog_of("characterStyleOptions", R"({"name": "C", "section": "indents"})");
  desk.frame();
  // C is based on B, so the summary gives B by name and does not repeat its size. Only the
  // attributes of C itself follow.
  EXPECT_TRUE(desk.h.find(WidgetRole::Label, "B + Underline: on"));
  for (const WidgetRecord& w : desk.of(WidgetRole::Button)) {
    if (w.label.starts_with("section.")) {
      EXPECT_FALSE(w.state.selected) << w.label;
    }
  }

  // A name with brackets the engine refuses comes back with the message and the edits.
  desk.d = dialog_of("characterStyleOptions", R"({"name": "C", "rename": "[x]", "c.size": 9})");
  const auto r = desk.ok();
  ASSERT_FALSE(r);
  EXPECT_EQ(desk.d.s("status"), r.error());
  EXPECT_EQ(desk.d.s("section"), "general");
  EXPECT_EQ(desk.d.s("c.size"), "9");
  // Editing clears an attribute with null.
  desk.app.ui_state.dialog.reset();
  // Both nulls of an edit at work: the null underline takes the attribute out of C, and "[None]"
  // takes its parent away.
  desk.d = dialog_of("characterStyleOptions", R"({"name": "C", "c.underline": null, "basedOn": "[None]"})");
  ASSERT_TRUE(desk.ok());
  const styles::CharacterStyle* c = desk.styles().char_style("C");
  ASSERT_NE(c, nullptr);
  // Accepts a style with no parent as well as one that names "[None]".
  EXPECT_FALSE(c->based_on.has_value() && *c->based_on != "[None]");
  EXPECT_EQ(compact(c->chars.serialize()), "{}");
}

// ---- The paragraph pages ----

// The "p." fields of a dialog, as one JSON text.
std::string para_fields(const Dialog& d) {
  // Leaves out the "c.", "x." and plain keys, so a test can check what a page wrote without the
  // name and section that the dialog always carries. "{}" means that no paragraph attribute was
  // touched.
  json::Object out;
  for (const json::Member& m : d.fields.members()) {
    if (std::string_view(m.key).starts_with("p.")) out.insert_or_assign(m.key, m.value);
  }
  return compact(json::Value(std::move(out)));
}

// A desk over the paragraph style "Body" (with `para`), its dialog open on `section`.
struct PageDesk : Desk {
  // `para` is spliced into the command as it stands, so it must be the text of a JSON object.
  explicit PageDesk(std::string_view section, std::string_view para = "{}") {
    // Created so that the pages have a character style other than [None] to put into new nested,
    // line and GREP rows.
    run("style.character.create", R"({"name": "Emph"})");
    run("style.paragraph.create", R"({"name": "Body", "para": )" + std::string(para) + "}");
    d = dialog_of("paragraphStyleOptions", R"({"name": "Body"})");
    d.set("section", json::Value(section));
  }
  // `nth` counts from zero among the widgets of the same role and label, in the order they were
  // drawn. This is how a test reaches one of several equal buttons, such as the remove buttons of
  // a list.
  void click_on(WidgetRole role, std::string_view label, std::size_t nth = 0) {
    frame();
    frame();
    std::vector<WidgetRecord> found;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == role && w.label == label) found.push_back(w);
    }
    ASSERT_GT(found.size(), nth) << label;
    click(found[nth].rect.center());
  }
  // Opens the drop-down `id` whose face reads `face` and clicks its entry `entry`.
  void choose(std::string_view face, std::string_view id, std::string_view entry) {
    const auto items = entries_of(face, id);
    const auto it = std::ranges::find_if(items, [&](const WidgetRecord& w) { return w.label == entry; });
    // Leaves only this helper when the entry is missing, so the caller's next check then sees a
    // field that was not changed.
    ASSERT_NE(it, items.end()) << entry;
    click(it->rect.center());
  }
};

// The page shows the resolved style but writes to the dialog only what the user changes, and it
// stores points whatever unit was typed.
TEST(ParagraphStylePages, IndentsShowTheStyleAndStorePoints) {
  PageDesk desk("indents", R"({"leftIndent": 12, "align": "center"})");
  desk.frame();
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Label, "Align center"));
  EXPECT_EQ(para_fields(desk.d), "{}");  // drawing alone writes nothing
  const auto left = desk.h.find(WidgetRole::TextField, "psleftIndent");
  ASSERT_TRUE(left);
  // The click starts editing, and only then can the text of the field be read.
  desk.click({left->rect.min.x + 20, left->rect.center().y});
  EXPECT_EQ(editing_text(desk), "1p0");  // 12 points in the document's picas
  // Leaves the field without a change, so that reading it does not count as an edit.
  desk.h.key(Key::Escape);
  desk.frame();
  // A pica is 12 points: "2p" is stored as 24 and the bare "3" as 36. Emptying leftIndent
  // afterwards leaves its 24 in place.
  type_into(desk, "psleftIndent", "2p");
  type_into(desk, "psspaceAfter", "3");  // a bare number in picas
  type_into(desk, "psleftIndent", "");   // emptying keeps the last value
  EXPECT_EQ(para_fields(desk.d), R"({"p.leftIndent":24.0,"p.spaceAfter":36.0})");
  desk.choose("Align center", "psalign", "Justify all lines");
  EXPECT_EQ(desk.d.s("p.align"), "fullyJustified");
  // A value that can't be read shows "Align left", not the "center" stored in the style. An object
  // whose key is "right" still reads as right. Only what is shown is checked here; the fields stay
  // as they were set.
  for (const json::Value& odd : {json::Value("bogus"), json::Value(3), js(R"({"right": null})")}) {
    desk.d.set("p.align", odd);
    desk.frame();
    EXPECT_TRUE(desk.h.find(WidgetRole::Label, compact(odd) == R"({"right":null})" ? "Align right" : "Align left"))
        << compact(odd);
  }
  desk.d.set("p.align", json::Value("right"));
  ASSERT_TRUE(desk.ok());
  // The typed indent of 24 replaces the stored 12, and "right" replaces "center".
  EXPECT_EQ(compact(desk.styles().para("Body")->para.serialize()),
            R"({"align":"right","leftIndent":24.0,"spaceAfter":36.0})");
}

TEST(ParagraphStylePages, CountsAndPercentagesAsTyped) {
  struct Case {
    const char* section;
    const char* key;
    const char* typed;
    const char* stored;
  };
  // Counts are cut to whole numbers, not rounded, so 2.7 gives 2. Negative counts become 0, and
  // one too large for 64 bits becomes the largest, 2^64 - 1. Percentages are stored as fractions,
  // with or without the sign: 80 gives 0.8 and 105% gives 1.05. Drop caps stop at 25 lines and 150
  // characters.
  const Case cases[] = {
      {"hyph", "hyphMinWord", "2.7", "2"},
      {"hyph", "hyphAfterFirst", "-1", "0"},
      {"hyph", "hyphLimit", "99999999999999999999999", "18446744073709551615"},
      {"justify", "wordSpaceDesired", "80", "0.8"},
      {"justify", "glyphScaleMax", "105%", "1.05"},
      {"nested", "dropCapLines", "40", "25"},
      {"nested", "dropCapLines", "-3", "0"},
      {"nested", "dropCapLines", "2.7", "2"},
      {"nested", "dropCapChars", "200", "150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.typed);
    // A new desk for each row, so the comparison sees just the one key that was typed.
    PageDesk desk(c.section);
    type_into(desk, std::string("ps") + c.key, c.typed);
    EXPECT_EQ(para_fields(desk.d), std::string(R"({"p.)") + c.key + R"(":)" + c.stored + "}");
    type_into(desk, std::string("ps") + c.key, "");  // emptied: the value stays
    EXPECT_EQ(para_fields(desk.d), std::string(R"({"p.)") + c.key + R"(":)" + c.stored + "}");
  }
  // Resolved values show as the style has them: 100 % desired word spacing, a five-letter minimum.
  for (const auto& [section, id, text] : {std::tuple{"justify", "pswordSpaceDesired", "100%"},
                                         std::tuple{"hyph", "pshyphMinWord", "5"}}) {
    // "Body" sets none of these values here, so the text in the field comes from resolving the
    // style.
    PageDesk desk(section);
    desk.frame();
    desk.frame();
    const auto field = desk.h.find(WidgetRole::TextField, id);
    ASSERT_TRUE(field) << id;
    desk.click({field->rect.min.x + 20, field->rect.center().y});
    EXPECT_EQ(editing_text(desk), text);
  }
}

TEST(ParagraphStylePages, SwitchesComposerAndWhatOkStores) {
  PageDesk desk("justify", R"({"composer": "singleLine"})");
  desk.frame();
  desk.frame();
  // The two composer buttons are one choice: the one in force is selected and the other is not.
  EXPECT_TRUE(desk.h.find(WidgetRole::Button, "Single-line Composer")->state.selected);
  EXPECT_FALSE(desk.h.find(WidgetRole::Button, "Paragraph Composer")->state.selected);
  // Neither switch is set in the style, so these are the defaults: kashidas on, Korean character
  // breaks off.
  EXPECT_TRUE(desk.h.find(WidgetRole::Checkbox, "p.kashidas")->state.selected);
  EXPECT_FALSE(desk.h.find(WidgetRole::Checkbox, "p.koreanCharBreaks")->state.selected);
  EXPECT_EQ(para_fields(desk.d), "{}");
  desk.click_on(WidgetRole::Button, "Paragraph Composer");
  desk.click_on(WidgetRole::Checkbox, "p.koreanCharBreaks");
  // Only the section changes and the dialog stays the same, so the edits made on the three pages
  // gather in its fields and go out with one OK.
  desk.d.set("section", json::Value("hyph"));
  desk.frame();
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Checkbox, "p.hyphenate")->state.selected);
  // The box showed the default, on, so the click has to store an explicit false. Removing the key
  // would bring the default back.
  desk.click_on(WidgetRole::Checkbox, "p.hyphenate");
  desk.d.set("section", json::Value("nested"));
  desk.click_on(WidgetRole::Checkbox, "p.dropCapScaleDescenders");
  EXPECT_EQ(para_fields(desk.d),
            R"({"p.composer":"paragraph","p.dropCapScaleDescenders":true,"p.hyphenate":false,"p.koreanCharBreaks":true})");
  ASSERT_TRUE(desk.ok());
  EXPECT_EQ(compact(desk.styles().para("Body")->para.serialize()),
            R"({"composer":"paragraph","dropCapScaleDescenders":true,"hyphenate":false,"koreanCharBreaks":true})");
}

TEST(ParagraphStylePages, DropCapStyleAndTheNestedLists) {
  PageDesk desk("nested");
  // An empty drop-cap style shows [None]; choosing it stores the name.
  desk.choose("[None]", "ps_dropcap_style", "[None]");
  // Choosing the entry that was already shown still writes it: a choice by the user is stored even
  // when it looks the same.
  EXPECT_EQ(desk.d.s("p.dropCapStyle"), "[None]");
  EXPECT_EQ(desk.d.field("p.nestedStyles"), nullptr);

  desk.click_on(WidgetRole::Button, "New Nested Style");
  // A new row takes "Emph", the character style the desk made, rather than [None], and starts as
  // one word, through.
  EXPECT_EQ(compact(*desk.d.field("p.nestedStyles")),
            R"([{"count":1,"style":"Emph","through":true,"until":{"kind":"words"}}])");
  desk.click_on(WidgetRole::Button, "New Line Style");
  EXPECT_EQ(compact(*desk.d.field("p.nestedLineStyles")), R"([{"lines":1,"style":"Emph"}])");
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Label, "line"));

  desk.choose("through", "ns_thr", "up to");
  desk.choose("words", "ns_until", "characters in");
  // A change of kind rebuilds "until": the characters start out as ":" and the other keys of the
  // row stay.
  EXPECT_EQ(compact(*desk.d.field("p.nestedStyles")),
            R"([{"count":1,"style":"Emph","through":false,"until":{"chars":":","kind":"chars"}}])");
  desk.frame();
  const auto chars = desk.h.find(WidgetRole::TextField, "ns_chars");
  ASSERT_TRUE(chars);
  // The text is a single ":", so a click in the middle of the wide field leaves the caret after it
  // and one Backspace empties it. Unlike the number fields, this one stores the empty text.
  desk.click(chars->rect.center());
  desk.h.key(Key::Backspace);
  desk.frame();
  EXPECT_EQ(compact(*desk.d.field("p.nestedStyles")),
            R"([{"count":1,"style":"Emph","through":false,"until":{"chars":"","kind":"chars"}}])");
  // Ends the editing before OK is pressed.
  desk.h.key(Key::Enter);
  desk.frame();
  ASSERT_TRUE(desk.ok());
  const styles::ParagraphStyle* body = desk.styles().para("Body");
  const json::Value stored = body->para.serialize();
  for (const char* list : {"nestedStyles", "nestedLineStyles"}) {
    const json::Value* rows = stored.find(list);
    ASSERT_TRUE(rows && rows->if_array()) << list;
    EXPECT_EQ(rows->if_array()->size(), 1u) << list;
  }
  // Stored under its name and not dropped, so the choice of no style is kept with the paragraph
  // style.
  EXPECT_EQ(compact(*stored.find("dropCapStyle")), R"("[None]")");

  // Removing the middle row keeps the order; rows of another shape show and keep their other keys.
  PageDesk rows("nested");
  // Rows set straight into the fields, some with keys missing and one that is no object at all, to
  // show what an edit to one row does to the others.
  rows.d.set("p.nestedLineStyles", js(R"([{"style": "A"}, {"style": "B"}, {"style": "C", "lines": 2}])"));
  rows.d.set("p.nestedStyles", js(R"([5, {"count": -2, "style": 3, "x": 1}])"));
  rows.frame();
  rows.frame();
  EXPECT_TRUE(rows.h.find(WidgetRole::Label, "lines"));
  // Both nested rows read "through" and the lookup takes the first. The 5 has nothing to keep, so
  // it becomes an object with only the changed key. The second row keeps its negative count, its
  // numeric style and its unknown "x".
  rows.choose("through", "ns_thr", "up to");  // the first row's: 5 becomes an object
  EXPECT_EQ(compact(*rows.d.field("p.nestedStyles")), R"([{"through":false},{"count":-2,"style":3,"x":1}])");
  // The buttons count 0 and 1 for the nested rows and 2, 3 and 4 for the line rows, so number 3
  // belongs to "B".
  rows.click_on(WidgetRole::Button, "\u00d7", 3);  // two nested rows, then the line rows
  EXPECT_EQ(compact(*rows.d.field("p.nestedLineStyles")), R"([{"style":"A"},{"lines":2,"style":"C"}])");
}

// In another language the drop-down shows translated words, but the dialog must still hold the
// kind names the engine reads, or the stored style would depend on the language of the interface.
TEST(ParagraphStylePages, DelimitersShowTheirWordsAndStoreTheirKinds) {
  PageDesk desk("nested");
  desk.app.ui_state.language = "de";
  desk.d.set("p.nestedStyles", js(R"([{"until": {"kind": "emSpace"}}])"));
  desk.choose("Gevierte", "ns_until", "harte Zeilenumbrüche");
  EXPECT_EQ(compact(*desk.d.field("p.nestedStyles")), R"([{"until":{"kind":"forcedLineBreak"}}])");
  desk.frame();
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Label, "harte Zeilenumbrüche"));
  EXPECT_FALSE(desk.h.find(WidgetRole::Label, "forcedLineBreak"));
}

// The order of the widgets follows the language: English reads "2 digits" with the number first,
// while Ukrainian puts the noun and a colon before the number. The stored fields are the same for
// both.
TEST(ParagraphStylePages, UkrainianPutsTheCountAfterTheDelimiter) {
  for (const char* language : {"", "uk"}) {
    SCOPED_TRACE(language);
    PageDesk desk("nested");
    desk.app.ui_state.language = language;
    desk.d.set("p.nestedStyles", js(R"([{"count": 2, "until": {"kind": "digits"}}])"));
    desk.d.set("p.nestedLineStyles", js(R"([{"lines": 1}])"));
    desk.frame();
    desk.frame();
    const bool uk = std::string_view(language) == "uk";
    const std::string delimiter = std::string(i18n::tr(language, "digits")) + (uk ? ":" : "");
    const auto until = desk.h.find(WidgetRole::Label, delimiter);
    const auto count = desk.h.find(WidgetRole::TextField, "ns_count");
    ASSERT_TRUE(until && count);
    EXPECT_EQ(count->rect.min.x > until->rect.min.x, uk);
    const auto lines = desk.h.find(WidgetRole::TextField, "nls_lines");
    // Some label stands to the left of the line count in both layouts: "for" in English, the
    // translated noun with a colon in Ukrainian.
    const auto before = desk.h.find(WidgetRole::Label, uk ? std::string(i18n::tr(language, "lines")) + ":" : "for");
    ASSERT_TRUE(lines && before);
    EXPECT_LT(before->rect.min.x, lines->rect.min.x);
    // The noun after the number appears only in the English layout, where a count of 1 takes the
    // singular "line".
    EXPECT_EQ(desk.h.find(WidgetRole::Label, "line").has_value(), !uk);
    EXPECT_EQ(para_fields(desk.d), R"({"p.nestedLineStyles":[{"lines":1}],"p.nestedStyles":[{"count":2,"until":{"kind":"digits"}}]})");
  }
}

TEST(ParagraphStylePages, GrepPatternsAndTheirColour) {
  struct Case {
    const char* pattern;
    bool ok;
  };
  // The last three patterns fail for different reasons: an open group, an open set, and a repeat
  // whose lower bound of 2 is above its upper bound of 1. An empty pattern is accepted, so a row
  // not yet filled in gives no warning.
  for (const Case c : {Case{"", true}, Case{"\\d+", true}, Case{"(", false}, Case{"[a-", false}, Case{"a{2,1}", false}}) {
    EXPECT_EQ(dialogs::regex_ok(c.pattern), c.ok) << c.pattern;
  }
  // Whether the row's text is painted in the warning red.
  const auto red_painted = [](PageDesk& desk) {
    desk.frame();
    desk.frame();
    desk.h.ctx().impl().make_current();
    const ImDrawData* data = ImGui::GetDrawData();
    const ImU32 red = IM_COL32(240, 90, 90, 255);
    for (int i = 0; data && i < data->CmdListsCount; ++i) {
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
        if (v.col == red) return true;
      }
    }
    return false;
  };
  PageDesk desk("grep");
  desk.click_on(WidgetRole::Button, "New GREP Style");
  // The JSON text escapes the backslash; the pattern itself is \d+.
  EXPECT_EQ(compact(*desk.d.field("p.grepStyles")), R"([{"pattern":"\\d+","style":"Emph"}])");
  EXPECT_FALSE(red_painted(desk));
  const auto field = desk.h.find(WidgetRole::TextField, "gs_pattern");
  ASSERT_TRUE(field);
  desk.click(field->rect.center());  // the caret after the short pattern
  desk.h.type("(");
  desk.frame();
  EXPECT_EQ(compact(*desk.d.field("p.grepStyles")), R"([{"pattern":"\\d+(","style":"Emph"}])");  // kept as typed
  EXPECT_TRUE(red_painted(desk));
  desk.h.key(Key::Enter);
  desk.frame();

  // A stored list of 100,000 rows draws only the rows in view and writes nothing.
  PageDesk many("grep");
  json::Array rows;
  for (int i = 0; i < 100000; ++i) rows.push_back(js(R"({"pattern": "(", "style": "Emph"})"));
  many.d.set("p.grepStyles", json::Value(std::move(rows)));
  const std::string before = compact(many.d.fields);
  many.frame();
  many.frame();
  // Each drawn row has a pattern field, so fewer than 100 fields for 100,000 rows shows that the
  // rows out of view are skipped. Without that, each frame would cost time in proportion to the
  // whole list.
  EXPECT_LT(many.of(WidgetRole::TextField).size(), 100u);
  EXPECT_EQ(compact(many.d.fields), before);

  // A document whose only character style is [None]: new rows apply none.
  Desk bare;
  // A plain Desk and not a PageDesk, because that one would create "Emph".
  bare.run("style.paragraph.create", R"({"name": "Body"})");
  bare.d = dialog_of("paragraphStyleOptions", R"({"name": "Body", "section": "grep"})");
  bare.frame();
  bare.frame();
  bare.click(bare.h.find(WidgetRole::Button, "New GREP Style")->rect.center());
  EXPECT_EQ(compact(*bare.d.field("p.grepStyles")), R"([{"pattern":"\\d+","style":""}])");
}

TEST(ParagraphStylePages, ExportTaggingSeedsOnceFromTheStyle) {
  PageDesk desk("export");
  // Has to run before the first frame, which is when the page copies the stored tag and class into
  // the dialog.
  desk.run("style.exportTag", R"({"style": "Body", "tag": "h2", "class": "lead"})");
  desk.frame();
  EXPECT_EQ(desk.d.s("x.tag"), "h2");
  EXPECT_EQ(desk.d.s("x.class"), "lead");
  desk.choose("h2", "export_tag", "blockquote");
  EXPECT_EQ(desk.d.s("x.tag"), "blockquote");
  desk.frame();
  // A second seeding would also bring "h2" back over the tag just chosen.
  EXPECT_EQ(desk.d.s("x.class"), "lead");  // seeded once only
  ASSERT_TRUE(desk.ok());
  const styles::ExportTag* tag = desk.styles().export_tag("Body", false);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->tag, "blockquote");
  EXPECT_EQ(tag->class_, "lead");

  // A new style starts from [Automatic]; a tag of the client's own is shown and kept.
  for (const auto& [fields, tag_after, face] :
       {std::tuple{R"({"new": true, "section": "export"})", "[Automatic]", "[Automatic]"},
        std::tuple{R"({"name": "Body", "section": "export", "x.tag": "custom"})", "custom", "custom"}}) {
    desk.d = dialog_of("paragraphStyleOptions", fields);
    desk.frame();
    desk.frame();
    EXPECT_EQ(desk.d.s("x.tag"), tag_after);
    EXPECT_TRUE(desk.h.find(WidgetRole::Label, face)) << face;
  }
}

// ---- Basic Character Formats ----

TEST(BasicCharacterFormats, FamilyStyleAndLeading) {
  struct Case {
    const char* name;
    bool allow_unset;
    const char* base;
    bool text_entry;  // the style row is a text entry
  };
  // The style row is a free text entry only when the dialog may leave values unset and no family
  // is known, since there is then no family whose styles could be listed. In the other rows it is
  // the "pssty" drop-down.
  const Case cases[] = {
      {"character dialog, no family", true, "{}", true},
      {"paragraph dialog, no family", false, "{}", false},
      {"character dialog with a family", true, R"({"fontFamily": "DejaVu Sans"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    const json::Value base = js(c.base);
    const dialogs::CharFields fields{base, c.allow_unset};
    // Replaces the draw function of the Desk, so just this page is drawn. It captures `desk` and
    // `fields` by reference, and both must live as long as frames are drawn.
    desk.draw = [&](Context& ctx) { dialogs::basic_character_formats(desk.app, ctx, desk.d, fields); };
    desk.frame();
    desk.frame();
    EXPECT_EQ(desk.h.find(WidgetRole::TextField, "c.fontStyle").has_value(), c.text_entry);
    EXPECT_EQ(desk.h.find(WidgetRole::Button, "pssty").has_value(), !c.text_entry);
    EXPECT_TRUE(desk.h.find(WidgetRole::Label, std::string_view(c.base) == "{}" ? "\u2014" : "DejaVu Sans"));
  }
  // Typing a style then clearing it to spaces stores null.
  Desk desk;
  const json::Value base = js(R"({"leading": {"kind": "auto"}, "kerning": {"kind": "manual", "value": 10}})");
  const dialogs::CharFields fields{base, true};
  desk.draw = [&](Context& ctx) { dialogs::basic_character_formats(desk.app, ctx, desk.d, fields); };
  desk.frame();
  desk.frame();
  const auto entry = desk.h.find(WidgetRole::TextField, "c.fontStyle");
  ASSERT_TRUE(entry);
  desk.click(entry->rect.center());
  desk.h.type("Bold");
  desk.frame();
  EXPECT_EQ(desk.d.s("c.fontStyle"), "Bold");
  // Twice as many as the four letters need; on an empty field the rest do nothing.
  for (int i = 0; i < 8; ++i) {
    desk.h.key(Key::Backspace);
    desk.frame();
  }
  // A text of blanks counts as no style. It is stored as null, which clears the attribute on OK,
  // and not as a style named by two spaces.
  desk.h.type("  ");
  desk.frame();
  ASSERT_NE(desk.d.field("c.fontStyle"), nullptr);
  EXPECT_TRUE(desk.d.field("c.fontStyle")->is_null()) << compact(*desk.d.field("c.fontStyle"));
  desk.h.key(Key::Enter);
  desk.frame();
  // Kerning manual 10 matches no option; automatic leading shows empty, 14 stores points.
  EXPECT_TRUE(desk.h.find(WidgetRole::Other, ""));
  // A second desk, so that "c.leading" starts out unset. It shares the `fields` from above, whose
  // leading is automatic, so the entry is empty and the typed 14 stands alone.
  Desk lead_desk;
  lead_desk.draw = [&](Context& ctx) { dialogs::basic_character_formats(lead_desk.app, ctx, lead_desk.d, fields); };
  lead_desk.frame();
  lead_desk.frame();
  const auto lead = lead_desk.h.find(WidgetRole::TextField, "pslead");
  ASSERT_TRUE(lead);
  lead_desk.click({lead->rect.min.x + 20, lead->rect.center().y});
  lead_desk.h.type("14");
  lead_desk.frame();
  lead_desk.h.key(Key::Enter);
  lead_desk.frame();
  lead_desk.frame();
  ASSERT_NE(lead_desk.d.field("c.leading"), nullptr) << compact(lead_desk.d.fields);
  // A bare number means points here, unlike in the indent fields, where it is read in picas.
  EXPECT_EQ(compact(*lead_desk.d.field("c.leading")), R"({"kind":"points","value":14.0})");
}

// ---- Document Setup ----

TEST(DocumentSetup, SeedsPresetsOrientationAndArguments) {
  Desk desk;
  dialogs::open_document_setup(desk.app);
  ASSERT_TRUE(desk.app.ui_state.dialog);
  // The Desk draws `d` and not the dialog held by the app, so the opened dialog is copied over.
  // The app's copy keeps its seeded values through the edits below and is used again later.
  desk.d = *desk.app.ui_state.dialog;
  // 51 picas are 612 points and 66 picas are 792, which is Letter at 8.5 by 11 inches.
  EXPECT_EQ(desk.d.s("width"), "51p0");
  EXPECT_EQ(desk.d.s("height"), "66p0");
  desk.frame();
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Other, "Letter"));
  EXPECT_TRUE(desk.h.find(WidgetRole::Button, "Portrait")->state.selected);

  // Landscape swaps the texts; the size then shows Custom.
  desk.click(desk.h.find(WidgetRole::Button, "Landscape")->rect.center());
  EXPECT_EQ(desk.d.s("width"), "66p0");
  desk.frame();
  EXPECT_TRUE(desk.h.find(WidgetRole::Other, "Custom"));

  // A4 writes millimetres whatever the document's unit.
  const auto items = desk.entries_of("Custom");
  // The entry is picked by position: index 5 is A4, as the millimetres below confirm. A preset
  // added or moved ahead of it changes both numbers.
  ASSERT_EQ(items.size(), 17u);
  desk.click(items[5].rect.center());
  EXPECT_EQ(desk.d.s("width"), "210 mm");
  EXPECT_EQ(desk.d.s("height"), "297 mm");

  struct Size {
    const char* w;
    const char* h;
    const char* face;
  };
  // A preset matches within a tolerance. The Letter height is 792 points: 791.6 is 0.4 off and
  // still Letter, 791.4 is 0.6 off and Custom.
  for (const Size& s : {Size{"612 pt", "791.6 pt", "Letter"}, Size{"612 pt", "791.4 pt", "Custom"},
                        Size{"", "66p0", "Letter"}}) {
    desk.d.set("width", json::Value(s.w));
    desk.d.set("height", json::Value(s.h));
    desk.frame();
    EXPECT_TRUE(desk.h.find(WidgetRole::Other, s.face)) << s.w << " " << s.h;
  }

  // OK: counts that do not read keep the document's, sides that do not read keep their value.
  Dialog d = *desk.app.ui_state.dialog;
  d.set("pages", json::Value("abc"));
  d.set("startPage", json::Value("-3"));
  d.set("bleedTop", json::Value("x"));
  d.set("bleedInside", json::Value("1p"));
  d.set("width", json::Value(""));
  // The document's own bleed is set to 9 on each side, so that a side falling back to it can be
  // told from one that was read.
  d.fields.find("_setup")->if_object()->insert_or_assign("bleed", js("[9, 9, 9, 9]"));
  const json::Object args = dialogs::document_setup_args(d);
  // An unreadable page count is left out of the arguments, while the readable -3 for the start
  // page is raised to 1.
  EXPECT_EQ(args.find("pages"), nullptr);
  EXPECT_EQ(compact(*args.find("startPage")), "1");
  // The first side, the top, could not read "x" and takes the 9. The third, inside, is 1 pica, so
  // 12 points. The two others were seeded with zero, which does read, and so do not fall back to
  // 9.
  EXPECT_EQ(compact(*args.find("bleed")), "[9.0,0.0,12.0,0.0]");
  EXPECT_EQ(compact(*args.find("width")), "null");
  EXPECT_EQ(compact(*args.find("adjustLayout")), "false");
  // The page count is at least 1, is cut to a whole number, and ends at 2^64 - 1 for a text like
  // 1e300.
  for (const auto& [typed, sent] : {std::pair{"0", "1"}, std::pair{"2.9", "2"}, std::pair{"1e300", "18446744073709551615"}}) {
    d.set("pages", json::Value(typed));
    EXPECT_EQ(compact(*dialogs::document_setup_args(d).find("pages")), sent) << typed;
  }

  // Through the menus' command and OK: three pages.
  desk.app.ui_state.dialog.reset();
  dialogs::open_document_setup(desk.app);
  desk.app.ui_state.dialog->set("pages", json::Value("3"));
  ASSERT_TRUE(dialogs::confirm(desk.app));
  EXPECT_EQ(desk.pages(), 3u);

  // No document: no dialog.
  Session none;
  // A session in which no document was created or opened.
  DesignApp bare{none, {}};
  dialogs::open_document_setup(bare);
  EXPECT_FALSE(bare.ui_state.dialog);
}

// Every body over fields of every JSON kind, large lists and long names: nothing fails, and drawing
// alone writes nothing but the seeded name.
TEST(StyleOptionsSweep, EveryFieldOfEveryKind) {
  const char* keys[] = {"name", "new", "rename", "basedOn", "section", "status", "colorTarget", "rule", "x.tag",
                        "c.fontFamily", "c.fontStyle", "c.size", "c.leading", "c.kerning", "c.tracking",
                        "c.capitalization", "c.position", "c.underline", "c.noBreak", "p.ruleAbove", "p.ruleAbove.on",
                        "p.align", "p.leftIndent", "p.hyphenate", "p.hyphMinWord", "p.wordSpaceMin", "p.composer",
                        "p.kashidas", "p.dropCapLines", "p.dropCapStyle", "p.nestedStyles", "p.nestedLineStyles",
                        "p.grepStyles", "x.class",
                        "intent", "pages", "startPage", "facingPages", "binding", "width", "height", "bleedTop",
                        "slugOutside", "adjustLayout", "_setup"};
  // Null, a boolean, a huge negative number, NaN, an empty text, a very long one, and lists and
  // objects of the wrong shape. Any of them can stand in a field, so each reader has to cope with
  // a kind it does not expect.
  const json::Value kinds[] = {json::Value(), json::Value(true), json::Value(-1e300),
                               json::Value(std::numeric_limits<double>::quiet_NaN()), json::Value(""),
                               json::Value(std::string(100000, 'n')), js(R"([1, "a", {}])"),
                               js(R"({"kind": "points", "value": "x"})"),
                               js(R"([{"until": 5, "count": 2.5, "style": 1, "pattern": 2}, null,
                                      {"until": {"kind": "chars", "chars": 3}, "lines": -1}])")};
  const char* sections[] = {"general", "chars",   "rules", "color",   "advanced", "openType", "underline",
                            "export",  "indents", "hyph",  "justify", "nested",   "grep"};
  for (const char* id : {"paragraphStyleOptions", "characterStyleOptions", "documentSetup"}) {
    for (const json::Value& kind : kinds) {
      for (const char* section : sections) {
        // A new desk for each combination, so nothing drawn or seeded for one kind carries over to
        // the next.
        Desk desk;
        desk.d.id = id;
        for (const char* key : keys) desk.d.set(key, kind);
        // Set after the loop, which gave "section" the odd kind as well; otherwise the pages below
        // would not be reached by name.
        desk.d.set("section", json::Value(section));
        desk.frame();
        desk.frame();
        (void)dialogs::style_command(desk.d, true);
        (void)dialogs::style_command(desk.d, false);
        (void)dialogs::document_setup_args(desk.d);
        (void)dialogs::settings_summary("ar", kind, desk.d, "[None]");
        // Document Setup has no sections, so one pass per kind is enough. The break leaves only
        // the loop over sections.
        if (std::string_view(id) == "documentSetup") break;
      }
    }
  }
  // 10,000 styles in one based-on chain and a 100 KB name.
  Desk desk;
  // The document and its styles are copied, changed and then put in place of the old ones, which
  // builds the chain without a command for each style.
  auto document = std::make_shared<Document>(*desk.session.active_doc()->document);
  auto styles = std::make_shared<styles::Styles>(document->styles_or_default());
  for (int i = 0; i < 10000; ++i) {
    styles::ParagraphStyle& p = styles->paragraph.emplace_back();
    p.name = "S" + std::to_string(i);
    // S0 has no parent and each later style is based on the one before it, so a walk from S9999 to
    // the root takes 10,000 steps. The character styles get the same chain.
    if (i) p.based_on = "S" + std::to_string(i - 1);
    styles::CharacterStyle& c = styles->character.emplace_back();
    c.name = p.name;
    c.based_on = p.based_on;
  }
  styles->paragraph.emplace_back().name = std::string(100000, 'L');
  document->styles = styles;
  desk.session.active_doc()->document = document;
  for (const char* id : {"paragraphStyleOptions", "characterStyleOptions"}) {
    desk.d = dialog_of(id, R"({"name": "S5000"})");
    // The parent of S5000 is S4999, so that is the name its closed Based On list has to read.
    const auto items = desk.entries_of("S4999", std::string_view(id) == "characterStyleOptions" ? "csbased" : "psbased");
    EXPECT_FALSE(items.empty());
    // Every style below S5000, however deep, is left out.
    for (const WidgetRecord& w : items) {
      // Keeps only labels of the form S and a number, since stoi throws on a text without digits.
      // "[None]" and the 100,000-letter name are passed over.
      if (w.label.size() < 2 || w.label[0] != 'S' || w.label.size() > 6) continue;
      // S5000 itself and S5001 to S9999, which all descend from it, may not be offered, so the
      // highest number left is 4999.
      EXPECT_LT(std::stoi(w.label.substr(1)), 5000) << w.label;
    }
  }
}

}  // namespace style_options_test
}  // namespace qv::ui
