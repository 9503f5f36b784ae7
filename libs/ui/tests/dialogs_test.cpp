// The open dialog: typed reads over every kind of value, the defaults by id, the Find/Change search
// test of set_field, the JSON form; the generated command forms (fields, labels, arguments at OK);
// the host's frames (titles, buttons, Enter and Escape, claimed keys) and the confirmation entries,
// checked through the commands they run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "base/json_write.hpp"
#include "color/cms.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/painter.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/form_arguments.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/step_and_repeat.hpp"
#include "ui/dialogs/toc.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace dialogs_test {

using testing::WidgetRig;

using testing::compact;
using testing::obj;

Dialog with(std::string_view key, json::Value v) {
  Dialog d;
  d.id = "goToPage";
  d.set(key, std::move(v));
  return d;
}

constexpr double kNone = -12345;
double or_none(std::optional<double> v) { return v.value_or(kNone); }

TEST(DialogReads, EveryKindOfValue) {
  struct Case {
    const char* name;
    json::Value value;
    bool b;
    double n, m, pt;
    const char* s;
  };
  const double inf_text = kNone;
  const Case cases[] = {
      {"number 4", json::Value(std::uint64_t{4}), false, 4, 4, 4, "4"},
      {"float", json::Value(2.5), false, 2.5, 2.5, 2.5, "2.5"},
      {"negative", json::Value(std::int64_t{-3}), false, -3, -3, -3, "-3"},
      {"text 12", json::Value("12"), false, 12, 144, 12, "12"},
      {"text spaced", json::Value(" 4 "), false, 4, 48, 4, " 4 "},
      {"text 3p6", json::Value("3p6"), false, kNone, 42, 42, "3p6"},
      {"text 12pt", json::Value("12pt"), false, kNone, 12, 12, "12pt"},
      {"text abc", json::Value("abc"), false, kNone, kNone, kNone, "abc"},
      {"text true", json::Value("true"), false, kNone, kNone, kNone, "true"},
      {"text 1e999", json::Value("1e999"), false, inf_text, kNone, kNone, "1e999"},
      {"text nan", json::Value("nan"), false, kNone, kNone, kNone, "nan"},
      {"text empty", json::Value(""), false, kNone, kNone, kNone, ""},
      {"true", json::Value(true), true, kNone, kNone, kNone, "true"},
      {"false", json::Value(false), false, kNone, kNone, kNone, "false"},
      {"null", json::Value(), false, kNone, kNone, kNone, "null"},
      {"array", json::Value(json::Array{1, "a"}), false, kNone, kNone, kNone, "[1,\"a\"]"},
      {"object", obj({{"a", 1}}), false, kNone, kNone, kNone, "{\"a\":1}"},
      {"2^63", json::Value(std::uint64_t{1} << 63), false, 9223372036854775808.0, 9223372036854775808.0,
       9223372036854775808.0, "9223372036854775808"},
      {"-2^63", json::Value(std::numeric_limits<std::int64_t>::min()), false, -9223372036854775808.0,
       -9223372036854775808.0, -9223372036854775808.0, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dialog d = with("f", c.value);
    EXPECT_EQ(d.b("f"), c.b);
    EXPECT_EQ(or_none(d.n("f")), c.n);
    EXPECT_NEAR(or_none(d.m("f")), c.m, 1e-9);
    EXPECT_NEAR(or_none(d.pt("f")), c.pt, 1e-9);
    EXPECT_EQ(d.s("f"), c.s);
  }
  const Dialog empty = with("other", 1);
  EXPECT_FALSE(empty.b("f"));
  EXPECT_FALSE(empty.n("f"));
  EXPECT_FALSE(empty.m("f"));
  EXPECT_FALSE(empty.pt("f"));
  EXPECT_EQ(empty.s("f"), "");
  EXPECT_NEAR(*with("f", "10mm").pt("f"), 28.3464566929, 1e-6);
}

TEST(DialogSetField, FindChangeSearchChanges) {
  Dialog find = Dialog::new_("findChange");
  EXPECT_TRUE(find.set_field("scope", "selection"));
  EXPECT_FALSE(find.set_field("scope", "selection"));
  EXPECT_FALSE(find.set_field("find", "word"));
  EXPECT_FALSE(find.set_field("objectMode", false));
  EXPECT_TRUE(find.set_field("objectMode", true));
  EXPECT_TRUE(find.set_field("story", std::uint64_t{1}));
  EXPECT_FALSE(find.set_field("story", std::uint64_t{1}));
  EXPECT_TRUE(find.set_field("story", std::uint64_t{2}));
  // A story that is no id names no story: the scope decides.
  EXPECT_TRUE(find.set_field("story", "s3"));
  EXPECT_FALSE(find.set_field("story", std::int64_t{-1}));
  EXPECT_TRUE(find.set_field("story", std::uint64_t{2}));
  // A story by id outweighs the scope.
  EXPECT_FALSE(find.set_field("scope", "document"));
  EXPECT_EQ(*find.field("find"), json::Value("word"));  // nothing is converted

  Dialog other = Dialog::new_("goToPage");
  EXPECT_FALSE(other.set_field("scope", "selection"));
  EXPECT_FALSE(other.set_field("page", 3));
  EXPECT_EQ(*other.field("page"), json::Value(3));
}

TEST(DialogJson, FieldsInByteOrder) {
  EXPECT_EQ(compact(Dialog::new_("goToPage", obj({{"page", "2"}})).to_json()),
            R"({"fields":{"page":"2"},"id":"goToPage"})");
  Dialog d;
  d.id = "x";
  EXPECT_EQ(compact(d.to_json()), R"({"fields":{},"id":"x"})");
  d.set("b", 1);
  d.set("Zed", 2);
  d.set("a", 3);
  EXPECT_EQ(compact(d.to_json()), R"({"fields":{"Zed":2,"a":3,"b":1},"id":"x"})");
}

TEST(DialogCreate, DefaultsAndRewrites) {
  const Dialog doc = Dialog::new_("newDocument");
  EXPECT_EQ(doc.fields.size(), 13u);
  EXPECT_EQ(compact(json::Value(doc.fields)),
            R"({"bleed":"0p0","columns":1,"facingPages":true,"gutter":"1p0","height":"66p0","marginBottom":"3p0",)"
            R"("marginInside":"3p0","marginOutside":"3p0","marginTop":"3p0","pages":1,"preset":"Letter",)"
            R"("primaryTextFrame":false,"width":"51p0"})");
  const Dialog given = Dialog::new_("newDocument", obj({{"width", "40p0"}, {"pages", "3"}}));
  EXPECT_EQ(given.fields.size(), 13u);
  EXPECT_EQ(given.s("width"), "40p0");
  EXPECT_EQ(*given.field("pages"), json::Value("3"));  // a given text stays text

  const Dialog frame = Dialog::new_("frameSize", obj({{"width", 612}, {"height", "10mm"}}));
  EXPECT_EQ(frame.s("width"), "51p0");
  EXPECT_EQ(frame.s("height"), "10mm");

  const Dialog notes = Dialog::new_(
      "footnoteOptions", obj({{"rule", obj({{"on", true}, {"weight", 1}})}, {"separator", "\t\u2003\u2002x"}}));
  EXPECT_EQ(compact(json::Value(notes.fields)),
            R"({"rule.on":true,"rule.weight":1,"separator":"^t^m^>x","tab":"numbering"})");
  EXPECT_EQ(Dialog::new_("footnoteOptions", obj({{"separator", 5}, {"rule", 3}})).s("separator"), "");
  EXPECT_EQ(Dialog::new_("footnoteOptions", obj({{"separator", 5}, {"rule", 3}})).field("rule"), nullptr);

  EXPECT_EQ(Dialog::new_("characterStyleOptions").s("section"), "general");
  EXPECT_EQ(Dialog::new_("characterStyleOptions", obj({{"section", "indents"}})).s("section"), "indents");
  EXPECT_EQ(compact(Dialog::new_("nosuch", obj({{"k", 1}})).to_json()), R"({"fields":{"k":1},"id":"nosuch"})");
  EXPECT_TRUE(Dialog::new_("goToPage", json::Value(json::Array{1})).fields.size() == 1);  // defaults only
  EXPECT_EQ(Dialog::new_("findChange").s("scope"), "document");
}

// ---- Generated forms ----

TEST(CommandForms, ReadableHints) {
  const std::pair<const char*, const char*> cases[] = {
      {"page index (default: last)", "page index (default: last)"},
      {"\"A\"|null", ""},
      {"number|{top,bottom,inside,outside}", ""},
      {"[index] (default all)", "default all"},
      {"  1 ", "1"},
      {"n|null (continue)", "continue"},
      {"bool (default true)", "bool (default true)"},
      {"{a, b} (one) (two [x])", "one"},
      {"int", ""},
      {"id (place into)", "place into"},
      {"number (interactive PDF)", "interactive PDF"},
      {"n (1-based (a) b)", "n (1-based (a) b)"},
      {"index (0)", "index (0)"},
  };
  for (const auto& [hint, shown] : cases) EXPECT_EQ(dialogs::readable_hint(hint), shown) << hint;
}

TEST(CommandForms, FieldsOfDescriptions) {
  using F = dialogs::CommandField;
  struct Case {
    const char* description;
    std::vector<F> fields;
  };
  const Case cases[] = {
      {"{} — a multi-page magazine sample", {}},
      {"no braces at all", {}},
      {"{find, grep?: bool, scope?: document|story|selection} → matches [{story}]",
       {{"find", {}, "", false, false},
        {"grep", {}, "bool", true, true},
        {"scope", {"document", "story", "selection"}, "document|story|selection", true, false}}},
      {"{opacity? (0–1), select?: bool (default true)}",
       {{"opacity", {}, "0–1", true, false}, {"select", {}, "bool (default true)", true, true}}},
      {"{x, x?: bool}", {{"x", {}, "", false, false}}},
      {"{n: 1|2|3, m: a | b}", {{"n", {}, "1|2|3", false, false}, {"m", {}, "a | b", false, false}}},
      {"{a: true|false, b: true, c: truest}",
       {{"a", {}, "true|false", false, true}, {"b", {}, "true", false, true}, {"c", {}, "truest", false, false}}},
      {"{a, b) c, d}", {{"a", {}, "", false, false}, {"b", {}, "", false, false}}},
      {"{path?|base64?, name}", {{"name", {}, "", false, false}}},
      {"{change: {fill?, stroke?}, margins?: number|{top,bottom}}",
       {{"change", {}, "{fill?, stroke?}", false, false}, {"margins", {}, "number|{top,bottom}", true, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(dialogs::command_fields(c.description), c.fields);
  }
}

TEST(CommandForms, Humanize) {
  EXPECT_EQ(dialogs::humanize("caseSensitive"), "Case sensitive");
  EXPECT_EQ(dialogs::humanize("x"), "X");
  EXPECT_EQ(dialogs::humanize("URL"), "U r l");
  EXPECT_EQ(dialogs::humanize("\u00dfize"), "SSize");
  EXPECT_EQ(dialogs::humanize("page_2Count"), "Page_2 count");
  EXPECT_EQ(dialogs::humanize(""), "");
}

// A form's title is its command's label as the menus translate it, without the ellipsis: looked up
// without it, the title missed the tables' rows (which keep the label's ellipsis) in every language.
TEST(CommandForms, TitlesAreTheTranslatedLabels) {
  struct Case {
    const char* language;
    const char* label;
    const char* title;
  };
  const Case cases[] = {
      {"", "Margins and Columns\u2026", "Margins and Columns"},
      {"de", "Margins and Columns\u2026", "R\u00e4nder und Spalten"},
      {"ar", "Margins and Columns\u2026", "\u0627\u0644\u0647\u0648\u0627\u0645\u0634 \u0648\u0627\u0644\u0623\u0639\u0645\u062f\u0629"},
      {"de", "Page Size", "Seitenformat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.label);
    EXPECT_EQ(dialogs::form_title(c.language, c.label), c.title);
  }
}

TEST(CommandForms, ArgumentsAtOk) {
  const char* description = "{a, b, c, d, e?: bool, f?: bool, g, h}";
  Dialog d;
  d.id = "cmd:x";
  d.set("a", "12");
  d.set("b", "abc");
  d.set("c", "\"quoted\"");
  d.set("d", "   ");
  d.set("e", false);  // ticked, then unticked
  d.set("g", " [1, 2] ");
  d.set("h", json::Value());
  d.set("status", "old error");
  d.set("other", 1);
  EXPECT_EQ(compact(json::Value(dialogs::command_args(d, description))),
            R"({"a":12,"b":"abc","c":"\"quoted\"","e":false,"g":[1,2],"h":null})");
}

TEST(FileNames, FromTitles) {
  EXPECT_EQ(dialogs::file_name_from_title("../../etc/passwd"), "etcpasswd");
  EXPECT_EQ(dialogs::file_name_from_title(std::string("a\0b\x01\nc", 6)), "abc");
  EXPECT_EQ(dialogs::file_name_from_title("...hidden"), "hidden");
  EXPECT_EQ(dialogs::file_name_from_title(".."), "Untitled");
  EXPECT_EQ(dialogs::file_name_from_title("Brochure 2.1"), "Brochure 2.1");
}

// ---- The host ----

struct Fixture {
  Session session;
  DesignApp app{session, {}};
  testing::Harness h;
  testing::DesignHost host{app};
  Fixture() { h.frame(host); }
  void frame() { h.frame(host); }
  bool has_button(std::string_view label) const {
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button && w.label == label) return true;
    }
    return false;
  }
  std::vector<std::string> buttons_left_to_right() const {
    std::vector<std::pair<float, std::string>> found;
    for (const WidgetRecord& w : h.widgets()) {
      const bool ours = w.label == "  OK  " || w.label == "  Save  " || w.label == "Cancel" || w.label == "Don't Save";
      if (w.role == WidgetRole::Button && ours) found.emplace_back(w.rect.min.x, w.label);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [x, l] : found) out.push_back(l);
    return out;
  }
};

TEST(DialogHost, NoDialogDrawsNothing) {
  Fixture f;
  f.frame();
  EXPECT_FALSE(f.app.ui_state.dialog);
  EXPECT_FALSE(f.has_button("  OK  "));
}

TEST(DialogHost, AlertHasOnlyOkAndEscapeCloses) {
  Fixture f;
  dialogs::set_dialog(f.app, Dialog::new_("alert", obj({{"title", "Can't Open the File"}, {"message", "gone"}})));
  f.frame();
  EXPECT_EQ(f.buttons_left_to_right(), std::vector<std::string>{"  OK  "});
  EXPECT_EQ(dialogs::title(f.app, *f.app.ui_state.dialog), "Can't Open the File");
  f.h.key(Key::Escape);
  f.frame();
  EXPECT_FALSE(f.app.ui_state.dialog);
}

TEST(DialogHost, CloseQuestionButtonsAndDontSave) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  ASSERT_TRUE(f.session.execute("frame.create", obj({{"rect", json::Value(json::Array{10, 10, 50, 50})}})));
  const std::uint64_t uid = f.session.docs[0].uid;
  dialogs::set_dialog(f.app, Dialog::new_("closeDocument", obj({{"uid", uid}, {"title", "Untitled-1"}})));
  f.frame();
  f.frame();
  EXPECT_EQ(f.buttons_left_to_right(), (std::vector<std::string>{"Don't Save", "Cancel", "  Save  "}));
  EXPECT_EQ(dialogs::title(f.app, *f.app.ui_state.dialog), "Unsaved Changes");
  f.h.settle(f.host);  // the dialog takes the size of its body
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "Don't Save"));
  f.frame();
  EXPECT_FALSE(f.app.ui_state.dialog);
  EXPECT_TRUE(f.session.docs.empty());  // closed without saving
}

TEST(DialogHost, EscapeBeatsOkAndClaimedKeysStay) {
  Fixture f;
  dialogs::set_dialog(f.app, Dialog::new_("goToPage"));
  f.frame();
  f.h.key(Key::Enter);
  f.h.key(Key::Escape);
  f.frame();
  EXPECT_FALSE(f.app.ui_state.dialog);  // cancelled: no "no page" status
  EXPECT_EQ(f.app.ui_state.status, "");

  // Enter in a one-line field confirms: the go-to-page entry runs and fails without a document.
  dialogs::set_dialog(f.app, Dialog::new_("goToPage"));
  f.frame();
  f.h.key(Key::Enter);
  f.frame();
  EXPECT_FALSE(f.app.ui_state.dialog);
}

// A dialog opens with the keyboard in its first editable field, whatever kind of widget that is (a
// text box, a generated form's field, a numeric field, a dragged value, a box inside the style
// dialogs' page), its text selected: what is typed once the dialog shows replaces what the field
// showed. A dialog sized to its content shows in the frame after the one that opens it, and the
// field has the keyboard from then on.
TEST(DialogHost, FirstEditableFieldTakesTheKeyboard) {
  struct Case {
    const char* id;
    json::Value fields;
    const char* key;
    const char* after;  // the field's text once "7" is typed
  };
  const Case cases[] = {
      {"goToPage", {}, "page", "7"},
      {"insertTable", {}, "bodyRows", "7"},
      {"newDocument", {}, "width", "7"},
      {"findChange", obj({{"find", "old"}}), "find", "7"},
      {"pdfExport", {}, "pages", "7"},
      {"cmd:layout.pages.insert", {}, "count", "7"},
      {"cmd:transform.move", {}, "dx", "7"},
      // A numeric field, 7 picas, on a page still out of view in the frame the dialog opens in.
      {"paragraphStyleOptions", obj({{"name", "[Basic Paragraph]"}, {"section", "indents"}}), "p.leftIndent", "84.0"},
      {"paragraphStyleOptions", obj({{"name", "[Basic Paragraph]"}}), "rename", "7"},
      {"colorPicker", {}, "hex", "#070000"},  // R, dragged or typed
  };
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", obj({{"pages", 3}})));
  const auto open = [&](const char* id, const json::Value& fields) {
    dialogs::set_dialog(f.app, Dialog::new_(id, fields));
    f.frame();
    f.frame();
  };
  for (const Case& c : cases) {
    open(c.id, c.fields);
    f.h.type("7");
    f.frame();
    // Leaving the field reads what was typed into a numeric field.
    f.h.key(Key::Tab);
    f.frame();
    f.frame();
    ASSERT_TRUE(f.app.ui_state.dialog) << c.id;
    EXPECT_EQ(f.app.ui_state.dialog->s(c.key), c.after) << c.id << " " << compact(f.app.ui_state.dialog->to_json());
    dialogs::cancel(f.app);
    f.frame();
  }

  // Right to left the first field read is the one at the right: the width, not the height beside it.
  f.app.ui_state.language = "ar";
  open("newDocument", {});
  f.h.type("7");
  f.frame();
  EXPECT_EQ(f.app.ui_state.dialog->s("width"), "7");
  EXPECT_EQ(f.app.ui_state.dialog->s("height"), "66p0");
  dialogs::cancel(f.app);
  f.frame();
  f.app.ui_state.language.clear();

  // Only the first frame gives the focus: Tab goes on to the next field and keeps the keyboard there.
  open("insertTable", {});
  f.h.type("7");
  f.frame();
  f.h.key(Key::Tab);
  f.frame();
  f.frame();
  f.h.type("3");
  f.frame();
  f.frame();
  EXPECT_EQ(f.app.ui_state.dialog->s("bodyRows"), "7");
  EXPECT_EQ(f.app.ui_state.dialog->s("columns"), "3");
  dialogs::cancel(f.app);
  f.frame();

  // A value put into the field while it has the keyboard (by a control client, by the body) is
  // neither lost to the text being edited nor typed after: the field takes the keyboard over it.
  open("goToPage", {});
  f.h.type("2");
  f.frame();
  f.app.ui_state.dialog->set("page", json::Value("12"));
  f.frame();
  EXPECT_EQ(f.app.ui_state.dialog->s("page"), "12");
  f.frame();
  f.h.type("3");
  f.frame();
  EXPECT_EQ(f.app.ui_state.dialog->s("page"), "3");
  dialogs::cancel(f.app);
  f.frame();

  // Return in the field confirms with what was typed: the third page is shown.
  open("goToPage", {});
  f.h.type("3");
  f.frame();
  f.h.key(Key::Enter);
  f.frame();
  EXPECT_FALSE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.status, "");
  EXPECT_EQ(canvas::current_page(f.app), std::optional<std::size_t>(2));

  // Return on a value the dialog refuses brings it back with the error and the keyboard in its first
  // field again, so that the next keys correct a value rather than go nowhere.
  open("frameSize", obj({{"width", "0"}}));
  f.h.type("1");
  f.frame();
  f.h.key(Key::Enter);
  f.frame();
  f.frame();
  f.frame();
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.dialog->s("status"), "Give a position and a size above 0.");
  // The dialog shows why it came back.
  EXPECT_TRUE(std::any_of(f.h.widgets().begin(), f.h.widgets().end(), [](const WidgetRecord& w) {
    return w.label == "Give a position and a size above 0.";
  }));
  EXPECT_EQ(f.app.ui_state.dialog->s("x"), "1");
  f.h.type("9");
  f.frame();
  EXPECT_EQ(f.app.ui_state.dialog->s("x"), "9");
  EXPECT_EQ(f.app.ui_state.dialog->s("width"), "0");
  dialogs::cancel(f.app);
  f.frame();
}

TEST(DialogHost, Titles) {
  Fixture f;
  const auto t = [&](std::string id) { return dialogs::title(f.app, Dialog::new_(std::move(id))); };
  EXPECT_EQ(t("newDocument"), "New Document");
  EXPECT_EQ(t("frameSize"), "Rectangle");
  EXPECT_EQ(t("Print"), "Dialog");
  EXPECT_EQ(t("cmd:"), "Dialog");
  EXPECT_EQ(t("cmd:no.such"), "Dialog");
  const CommandSpec* spec = find_command(f.session.registry(), "layout.pageSize");
  ASSERT_NE(spec, nullptr);
  std::string label(spec->label);
  while (label.ends_with("\u2026")) label.resize(label.size() - 3);
  EXPECT_EQ(t("cmd:layout.pageSize"), label);
  EXPECT_EQ(dialogs::preferred_width("newDocument"), 640);
  EXPECT_EQ(dialogs::preferred_width("alert"), 440);
  EXPECT_EQ(dialogs::preferred_width("closeDocument"), 380);
}

// A dialog's title is set in one style in every language, the semibold face at 16 points, the body's
// text below it; it was the body's small face outside Arabic, and the path picker's was the toolkit's
// small window title.
TEST(DialogHost, TitlesTakeOneStyleInEveryLanguage) {
  const struct Case {
    const char* what;
    const char* title;
    void (*open)(DesignApp& app);
  } cases[] = {
      {"an alert", "Can't Open the File",
       [](DesignApp& app) {
         dialogs::set_dialog(app, Dialog::new_("alert", obj({{"title", "Can't Open the File"}, {"message", "gone"}})));
       }},
      {"the path picker of a save", "Save As",
       [](DesignApp& app) { app.file_picking.path_picker = ImportRequest{std::nullopt, "save"}; }},
  };
  for (const Case& c : cases) {
    for (const char* lang : {"en", "de", "ar"}) {
      SCOPED_TRACE(std::string(c.what) + " in " + lang);
      Fixture f;
      f.app.ui_state.language = lang;
      c.open(f.app);
      f.frame();
      f.frame();
      RecordingPainter painted(&f.h.ctx().fonts());
      f.h.ctx().impl().widget_recorder = &painted;
      f.frame();
      f.h.ctx().impl().widget_recorder = nullptr;
      const std::string title(i18n::tr(lang, c.title));
      std::optional<FontId> font;
      for (const RecordingPainter::Op& op : painted.ops()) {
        const auto* text = std::get_if<RecordingPainter::Text>(&op);
        if (text == nullptr || !text->galley || text->galley->job.sections.empty()) continue;
        const std::string_view shown = text->galley->text();
        if (shown == title || shown == rtl::display_order(title)) font = text->galley->job.sections.front().format.font_id;
      }
      ASSERT_TRUE(font.has_value()) << "the title is drawn";
      EXPECT_EQ(*font, theme::semibold(16.0f));
    }
  }
}

// An alert's file is its heading, in the semibold face at 13 points, above the message in the body's
// smaller face: before, it was a label of the body's face.
TEST(DialogHost, AnAlertsFileIsItsHeading) {
  Fixture f;
  dialogs::set_dialog(f.app, Dialog::new_("alert", obj({{"title", "Can't Open the File"}, {"file", "report.idml"},
                                                        {"message", "gone"}})));
  f.frame();
  f.h.settle(f.host);  // the dialog takes the size of its body
  const auto file = f.h.find(WidgetRole::Label, "report.idml");
  ASSERT_TRUE(file);
  const float heading = f.h.ctx().fonts().row_height(theme::semibold(13.0f));
  const float body = f.h.ctx().fonts().row_height(f.h.ctx().style().text_style(TextStyle::Body));
  ASSERT_GT(heading, body);
  EXPECT_NEAR(file->rect.height(), heading, 0.5f);
}

TEST(DialogHost, FieldWidgetsWriteOnlyWhatChanged) {
  // Drawn without input, the text boxes, check boxes and drop-downs of a body leave every field as it
  // was: a number stays a number, not the text its box shows.
  struct Case {
    const char* id;
    json::Value fields;
    const char* drawn;
  };
  const Case cases[] = {
      {"cmd:nosuch.command", obj({{"n", 4}}), R"({"fields":{"n":4},"id":"cmd:nosuch.command"})"},
      {"cmd:layout.pageSize", obj({{"anchor", 4}, {"preset", "A4"}, {"width", 300}}),
       R"({"fields":{"anchor":4,"preset":"A4","width":300},"id":"cmd:layout.pageSize"})"},
      {"insertTable", {}, R"({"fields":{"bodyRows":4,"columns":4,"footerRows":0,"headerRows":0},"id":"insertTable"})"},
      {"findChange", obj({{"find", "a"}}),
       R"({"fields":{"caseSensitive":false,"change":"","find":"a","grep":false,"scope":"document","wholeWord":false},"id":"findChange"})"},
  };
  Fixture f;
  for (const Case& c : cases) {
    dialogs::set_dialog(f.app, Dialog::new_(c.id, c.fields));
    f.frame();
    f.frame();
    ASSERT_TRUE(f.app.ui_state.dialog) << c.id;
    EXPECT_EQ(compact(f.app.ui_state.dialog->to_json()), c.drawn) << c.id;
  }
}

TEST(DialogHost, ClaimedMultiLineFieldKeepsEnterAndEscape) {
  Fixture f;
  // The autocorrect pairs are edited in a box of several lines.
  dialogs::set_dialog(f.app, Dialog::new_("preferences", obj({{"section", "autocorrect"}})));
  f.h.settle(f.host);
  ASSERT_TRUE(f.h.find(WidgetRole::TextField, "autocorrectText"));
  // Settled, the dialog stands where its fields were drawn: a click in the box types there.
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::TextField, "autocorrectText"));
  f.h.type("one");
  f.frame();
  const std::string typed = f.app.ui_state.dialog->s("autocorrectText");
  EXPECT_NE(typed.find("one"), std::string::npos) << typed;
  const auto lines = std::ranges::count(typed, '\n');
  f.h.key(Key::Enter);
  f.frame();
  ASSERT_TRUE(f.app.ui_state.dialog);  // the box took Enter as a line break
  EXPECT_EQ(std::ranges::count(f.app.ui_state.dialog->s("autocorrectText"), '\n'), lines + 1);
  f.h.key(Key::Escape);
  f.frame();
  ASSERT_TRUE(f.app.ui_state.dialog);  // the first Escape only leaves the box
  f.h.key(Key::Escape);
  f.frame();
  EXPECT_FALSE(f.app.ui_state.dialog);
}

TEST(DialogHost, ArabicWidthsInAFrame) {
  // The OK button ends at the dialog's right edge, the dialog centred in the 1440-point window.
  const auto half_width = [](std::string_view language, const char* id) {
    Fixture f;
    f.app.ui_state.language = std::string(language);
    // A caption wider than 380 points with its box.
    dialogs::set_dialog(f.app, Dialog::new_(id, obj({{"aFieldWhoseNameMakesTheCaptionWideEnough", "x"}})));
    f.h.settle(f.host);
    const auto ok = f.h.find(WidgetRole::Button, std::string(i18n::tr(language, "  OK  ")));
    const auto save = f.h.find(WidgetRole::Button, std::string(i18n::tr(language, "  Save  ")));
    const auto& b = ok ? ok : save;
    return b ? b->rect.max.x - 720.0f : -1.0f;
  };
  // New Document's body is about 380 points wide in either language, and the dialog with it, and
  // a dialog whose body is wider (Preferences') takes up to 640 in English.
  const float ar = half_width("ar", "newDocument"), en = half_width("en", "preferences");
  EXPECT_GT(ar, 100.0f);
  EXPECT_LE(ar, 190.0f + 16.0f);  // half of 380 and the window's padding
  EXPECT_GT(en, 190.0f + 16.0f);
  EXPECT_LE(en, 320.0f + 16.0f);
  EXPECT_LE(half_width("en", "closeDocument"), 190.0f + 16.0f);
}

// A dialog sizes itself to its content in Arabic as in English, whatever was open before it: a wider
// dialog (Preferences) left the window its width, and the title and buttons, set from the window's
// right edge, held it there (the buttons in every language, the title right to left).
TEST(DialogHost, ArabicDialogsAreAsWideAsTheirEnglish) {
  const auto half_width = [](std::string_view language, const char* before, const char* id) {
    Fixture f;
    f.app.ui_state.language = std::string(language);
    if (before != nullptr) {
      dialogs::set_dialog(f.app, Dialog::new_(before, obj({})));
      f.h.settle(f.host);
      dialogs::cancel(f.app);
      f.frame();
    }
    dialogs::set_dialog(f.app, Dialog::new_(id, obj({})));
    f.h.settle(f.host);
    const auto ok = f.h.find(WidgetRole::Button, std::string(i18n::tr(language, "  OK  ")));
    return ok ? ok->rect.max.x - 720.0f : -1.0f;  // the dialog centred in the 1440-point window
  };
  for (const char* id : {"print", "documentSetup", "pdfExport", "newDocument"}) {
    SCOPED_TRACE(id);
    const float en = half_width("en", nullptr, id);
    ASSERT_GT(en, 100.0f);
    EXPECT_LT(en, half_width("en", nullptr, "preferences") - 20.0f);
    EXPECT_NEAR(half_width("en", "preferences", id), en, 3.0f);
    EXPECT_NEAR(half_width("ar", nullptr, id), en, 3.0f);
    EXPECT_NEAR(half_width("ar", "preferences", id), en, 3.0f);
  }
}

TEST(DialogWidgets, TextFieldStoresTheTypedText) {
  WidgetRig rig;
  rig.d.set("n", 4);
  rig.draw = [&](Context& c) {
    dialogs::text_field(c, rig.d, "n", 200);
    dialogs::text_field(c, rig.d, "missing", 200);
  };
  rig.frame();
  rig.frame();
  EXPECT_EQ(compact(rig.d.fields), R"({"n":4})");  // drawing changes nothing
  const auto box = rig.h.find(WidgetRole::TextField, "n");
  ASSERT_TRUE(box);
  rig.click({box->rect.max.x - 4, box->rect.center().y});  // past the text: the caret at its end
  rig.h.type("0");
  rig.frame();
  EXPECT_EQ(compact(rig.d.fields), R"({"n":"40"})");
}

TEST(DialogWidgets, ComboFacesAndEntries) {
  const std::vector<dialogs::Choice> choices{{"a", "Alpha"}, {"b", "Beta"}, {"a", "Again"}};
  struct Case {
    json::Value value;
    const char* face;
  };
  const Case cases[] = {{json::Value("zz"), "zz"}, {json::Value(), ""}, {json::Value(""), ""}, {json::Value("a"), "Alpha"},
                        {json::Value("b"), "Beta"}};
  for (const Case& c : cases) {
    WidgetRig rig;
    if (!c.value.is_null()) rig.d.set("k", c.value);
    rig.draw = [&](Context& ctx) { dialogs::combo(ctx, rig.d, "k", choices); };
    rig.frame();
    const auto faces = rig.of(WidgetRole::Other);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].label, c.face);
    EXPECT_EQ(rig.d.field("k") != nullptr, !c.value.is_null());  // drawing adds no field
  }
  // Open: every label in order; both entries of value "a" marked.
  WidgetRig rig;
  rig.d.set("k", "a");
  rig.draw = [&](Context& ctx) { dialogs::combo(ctx, rig.d, "k", choices); };
  rig.frame();
  rig.click(rig.of(WidgetRole::Other).at(0).rect.center());
  rig.frame();  // the list is placed in the frame after it opens
  const auto entries = rig.of(WidgetRole::MenuItem);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].label, "Alpha");
  EXPECT_EQ(entries[1].label, "Beta");
  EXPECT_EQ(entries[2].label, "Again");
  EXPECT_TRUE(entries[0].state.selected);
  EXPECT_FALSE(entries[1].state.selected);
  EXPECT_TRUE(entries[2].state.selected);
  rig.click(entries[1].rect.center());
  EXPECT_EQ(rig.d.s("k"), "b");
}

// Under mirrored rows (a body in Arabic) each field helper stands at the mirror image of its place in
// the window's content, and a click there is its own; a check box's or radio button's box stands right
// of its label, a click on the label counts as one on the box, and what follows on the line starts
// level with the box.
TEST(DialogWidgets, HelpersStandMirroredWhereClicksFindThem) {
  struct Case {
    const char* what;
    WidgetRole role;
    const char* label;
    std::function<bool(Context&, Dialog&)> draw;  // whether it was clicked in this frame
  };
  const Case cases[] = {
      {"sized button", WidgetRole::Button, "Apply", [](Context& c, Dialog&) { return dialogs::button(c, "Apply", 90); }},
      {"drop-down", WidgetRole::Other, "Letter",
       [](Context& c, Dialog&) {
         const bool open = dialogs::begin_combo(c, "##size", "Letter", 120);
         if (open) ImGui::EndCombo();
         return open;
       }},
      {"selectable", WidgetRole::Button, "Portrait",
       [](Context& c, Dialog&) { return dialogs::grid::selectable(c, "Portrait", false, ImVec2(80, 0)); }},
      {"text field", WidgetRole::TextField, "t",
       [](Context& c, Dialog& d) {
         dialogs::text_field(c, d, "t", 100);
         return ImGui::IsItemActivated();
       }},
      {"text field filling the line", WidgetRole::TextField, "q",
       [](Context& c, Dialog& d) {
         dialogs::text_field(c, d, "q", -1);
         return ImGui::IsItemActivated();
       }},
  };
  for (const Case& c : cases) {
    WidgetRig rig;
    bool mirrored = false, clicked = false;
    float left = 0, right = 0;
    rig.draw = [&](Context& ctx) {
      const rtl::MirroredRows rows(mirrored);
      const ImRect& content = ImGui::GetCurrentWindow()->ContentRegionRect;
      left = content.Min.x;
      right = content.Max.x;
      clicked = c.draw(ctx, rig.d) || clicked;
    };
    rig.frame();
    const auto plain = rig.h.find(c.role, c.label);
    mirrored = true;
    rig.frame();
    const auto shown = rig.h.find(c.role, c.label);
    ASSERT_TRUE(plain && shown) << c.what;
    EXPECT_NEAR(shown->rect.min.x, left + right - plain->rect.max.x, 0.5) << c.what;
    EXPECT_NEAR(shown->rect.max.x, left + right - plain->rect.min.x, 0.5) << c.what;
    EXPECT_FLOAT_EQ(shown->rect.min.y, plain->rect.min.y) << c.what;
    clicked = false;
    rig.click(shown->rect.center());
    EXPECT_TRUE(clicked) << c.what;
  }

  WidgetRig rig;
  rig.draw = [&](Context& ctx) {
    const rtl::MirroredRows rows(true);
    dialogs::check(ctx, rig.d, "spreads", "Spreads");
    ImGui::SameLine();
    dialogs::check(ctx, rig.d, "marks", "Marks");
    if (dialogs::radio(ctx, "All", "all", rig.d.s("range") == "all")) rig.d.set("range", "all");
  };
  rig.frame();
  const auto box = rig.h.find(WidgetRole::Checkbox, "Spreads"), label = rig.h.find(WidgetRole::Label, "Spreads");
  const auto next = rig.h.find(WidgetRole::Checkbox, "Marks");
  ASSERT_TRUE(box && label && next);
  EXPECT_GE(box->rect.min.x, label->rect.max.x);  // the box at the right of its label
  EXPECT_FLOAT_EQ(next->rect.min.y, box->rect.min.y);  // level with the first box, not its label
  EXPECT_LT(next->rect.max.x, label->rect.min.x);
  rig.click(label->rect.center());
  EXPECT_TRUE(rig.d.b("spreads"));
  const auto radio = rig.h.find(WidgetRole::Checkbox, "All"), radio_label = rig.h.find(WidgetRole::Label, "All");
  ASSERT_TRUE(radio && radio_label);
  EXPECT_GE(radio->rect.min.x, radio_label->rect.max.x);
  rig.click(radio_label->rect.center());
  EXPECT_EQ(rig.d.s("range"), "all");

  // A grid's label in a column fitting its contents keeps to one line, as it does unmirrored.
  WidgetRig grid;
  grid.draw = [&](Context& ctx) {
    const rtl::MirroredRows rows(true);
    if (!dialogs::grid::begin("g", 2)) return;
    dialogs::grid::row_label("en", ctx, "Superscript:");
    dialogs::text_field(ctx, grid.d, "size", 60);
    dialogs::grid::end();
  };
  grid.frame();
  grid.frame();
  const auto caption = grid.h.find(WidgetRole::Label, "Superscript:");
  ASSERT_TRUE(caption);
  EXPECT_LT(caption->rect.height(), 1.5f * ImGui::GetTextLineHeight());
  EXPECT_GT(caption->rect.width(), 40.0f);
}

// A list that scrolls keeps its scrollbar at the side its rows start from: the toolkit's at the right,
// at the left under mirrored rows, the rows then right of it; a click on the left bar's track below its
// grab scrolls the list. A mirrored drop-down's open list hangs from the face's right edge, its rows'
// text at the right, and a click on a row chooses it.
TEST(DialogWidgets, MirroredListsScrollWithTheirBarAtTheLeft) {
  for (const bool mirrored : {false, true}) {
    WidgetRig rig;
    float left = 0, right = 0, bottom = 0, scroll = 0;
    rig.draw = [&](Context& ctx) {
      const rtl::MirroredRows rows(mirrored);
      if (const dialogs::grid::Child list("list", ImVec2(120, 60)); list) {
        const ImGuiWindow* w = ImGui::GetCurrentWindow();
        left = w->Pos.x;
        right = w->Pos.x + w->Size.x;
        bottom = w->Pos.y + w->Size.y;
        scroll = ImGui::GetScrollY();
        for (int i = 0; i < 20; ++i) {
          ImGui::PushID(i);
          (void)dialogs::grid::selectable(ctx, i == 0 ? "First" : "Row", false, ImVec2(-1, 0));
          ImGui::PopID();
        }
      }
    };
    rig.frame();
    rig.frame();
    const auto first = rig.h.find(WidgetRole::Button, "First");
    ASSERT_TRUE(first) << mirrored;
    // A row filling its line, its rectangle reaching half the item spacing past it on either side.
    const float bar = ImGui::GetStyle().ScrollbarSize, reach = ImGui::GetStyle().ItemSpacing.x * 0.5f + 0.5f;
    if (!mirrored) {
      EXPECT_NEAR(first->rect.min.x, left, reach);
      EXPECT_LE(first->rect.max.x, right - bar + reach);
      continue;
    }
    EXPECT_GE(first->rect.min.x, left + bar - reach);  // right of the bar
    EXPECT_NEAR(first->rect.max.x, right, reach);
    EXPECT_EQ(scroll, 0.0f);
    rig.click({left + bar * 0.5f, bottom - 10.0f});
    rig.frame();
    EXPECT_GT(scroll, 0.0f) << "a click on the left bar's track scrolls";
  }

  // A list begun without a scrollbar gets none at the left either: its rows start at its left edge.
  {
    WidgetRig rig;
    float left = 0;
    rig.draw = [&](Context& ctx) {
      const rtl::MirroredRows rows(true);
      if (const dialogs::grid::Child list("bare", ImVec2(120, 60), false, ImGuiWindowFlags_NoScrollbar); list) {
        left = ImGui::GetCurrentWindow()->Pos.x;
        for (int i = 0; i < 20; ++i) {
          ImGui::PushID(i);
          (void)dialogs::grid::selectable(ctx, i == 0 ? "First" : "Row", false, ImVec2(-1, 0));
          ImGui::PopID();
        }
      }
    };
    rig.frame();
    rig.frame();
    const auto first = rig.h.find(WidgetRole::Button, "First");
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->rect.min.x, left, ImGui::GetStyle().ItemSpacing.x * 0.5f + 0.5f);
  }

  const std::vector<dialogs::Choice> choices{{"a", "Alpha"}, {"b", "Beta"}};
  WidgetRig rig;
  rig.d.set("k", "a");
  rig.draw = [&](Context& ctx) {
    const rtl::MirroredRows rows(true);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, FLT_MAX));
    dialogs::combo(ctx, rig.d, "k", choices);
  };
  rig.frame();
  const auto face = rig.of(WidgetRole::Other).at(0);
  rig.click(face.rect.center());
  rig.frame();  // the list is placed in the frame after it opens
  rig.frame();
  const auto entries = rig.of(WidgetRole::MenuItem);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NEAR(entries[1].rect.max.x, face.rect.max.x, 8.0f) << "the list hangs from the face's right edge";
  EXPECT_GT(entries[1].rect.min.y, face.rect.max.y);
  rig.click(entries[1].rect.center());
  EXPECT_EQ(rig.d.s("k"), "b");
}

TEST(DialogWidgets, CharacterStylesOfferNoneOnce) {
  Session session;
  DesignApp app{session, {}};
  EXPECT_TRUE(dialogs::style_choices(app.session(), app.ui_state.language, false).empty());  // no document
  ASSERT_EQ(dialogs::style_choices(app.session(), app.ui_state.language, true).size(), 0u);
  ASSERT_TRUE(session.execute("file.new", json::Object()));
  for (const bool named_none : {false, true}) {
    if (named_none) {
      ASSERT_TRUE(session.execute("style.character.create", obj({{"name", "[None]"}})));
    }
    WidgetRig rig;
    rig.draw = [&](Context& ctx) { dialogs::style_combo(app.session(), app.ui_state.language, ctx, rig.d, "style", true); };
    rig.frame();
    EXPECT_EQ(rig.d.field("style"), nullptr);
    rig.click(rig.of(WidgetRole::Other).at(0).rect.center());
    rig.frame();
    const auto entries = rig.of(WidgetRole::MenuItem);
    EXPECT_EQ(std::ranges::count_if(entries, [](const WidgetRecord& w) { return w.label == "[None]"; }), 1)
        << "named [None]: " << named_none;
    const auto none = rig.h.find(WidgetRole::MenuItem, "[None]");
    ASSERT_TRUE(none);
    rig.click(none->rect.center());
    EXPECT_EQ(rig.d.s("style"), "[None]");
  }
}

// ---- The confirmation step ----

TEST(DialogConfirm, FrameErrors) {
  Fixture f;
  EXPECT_EQ(dialogs::confirm(f.app).error(), "no dialog open");
  dialogs::set_dialog(f.app, Dialog::new_("menus", obj({{"query", ""}})));
  EXPECT_EQ(dialogs::confirm(f.app).error(), "unknown dialog menus");
  EXPECT_FALSE(f.app.ui_state.dialog);
  dialogs::set_dialog(f.app, Dialog::new_("cmd:nosuch", obj({{"_mine", 1}})));
  EXPECT_EQ(dialogs::confirm(f.app).error(), "unknown command `nosuch`");
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(compact(f.app.ui_state.dialog->to_json()),
            R"({"fields":{"_mine":1,"status":"unknown command `nosuch`"},"id":"cmd:nosuch"})");
  dialogs::set_dialog(f.app, Dialog::new_("alert"));
  EXPECT_EQ(dialogs::confirm(f.app), json::Value());
}

// Color Settings: the fields go to "color.settings"; on success the interface keeps a copy of the
// active settings and the canvas is drawn again; a refusal keeps the dialog and changes nothing.
TEST(DialogConfirm, ColorSettingsInstallsAndKeepsACopy) {
  ASSERT_TRUE(cms::set_active(cms::ColorSettings{}));
  Fixture f;
  ASSERT_TRUE(f.app.run("app.colorSettings", json::Value(json::Object())));
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.dialog->s("intent"), "relative");
  f.app.ui_state.dialog->set("intent", json::Value("perceptual"));
  f.app.ui_state.dialog->set("bpc", json::Value(false));
  f.app.panes.canvas.stale = false;
  const auto r = dialogs::confirm(f.app);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(compact(*r).substr(0, 24), R"({"bpc":false,"cmyk":"Van)");
  EXPECT_FALSE(f.app.ui_state.dialog);
  EXPECT_EQ(cms::active_settings().intent, cms::Intent::Perceptual);
  EXPECT_EQ(f.app.ui_state.color_settings, cms::active_settings());
  EXPECT_TRUE(f.app.panes.canvas.stale);

  ASSERT_TRUE(f.app.run("app.colorSettings", json::Value(json::Object())));
  f.app.ui_state.dialog->set("rgb", json::Value("Nope"));
  EXPECT_EQ(dialogs::confirm(f.app).error(), "invalid parameters for `color.settings`: unknown colour profile: Nope");
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.dialog->s("status"), "invalid parameters for `color.settings`: unknown colour profile: Nope");
  EXPECT_EQ(cms::active_settings().intent, cms::Intent::Perceptual);
  ASSERT_TRUE(cms::set_active(cms::ColorSettings{}));
}

TEST(DialogConfirm, PendingPdfSurvivesOnlyItsOwnDialog) {
  Fixture f;
  f.app.file_picking.pending_pdf_import = PickedFile{std::nullopt, "place", "x.pdf", {}, {}};
  dialogs::set_dialog(f.app, Dialog::new_("pdfImport", obj({{"async", true}, {"name", "x.pdf"}})));
  // The placement is taken by the import itself, which fails without the document it started from.
  EXPECT_FALSE(dialogs::confirm(f.app));
  f.app.file_picking.pending_pdf_import = PickedFile{std::nullopt, "place", "x.pdf", {}, {}};
  dialogs::set_dialog(f.app, Dialog::new_("alert"));
  (void)dialogs::confirm(f.app);
  EXPECT_FALSE(f.app.file_picking.pending_pdf_import);
  f.app.file_picking.pending_pdf_import = PickedFile{std::nullopt, "place", "x.pdf", {}, {}};
  dialogs::set_dialog(f.app, Dialog::new_("pdfImport", obj({{"async", true}})));
  dialogs::cancel(f.app);
  EXPECT_FALSE(f.app.file_picking.pending_pdf_import);
  dialogs::set_dialog(f.app, Dialog::new_("pdfImport", obj({{"async", true}})));
  EXPECT_EQ(dialogs::confirm(f.app).error(), "PDF import cancelled: no pending file");
}

TEST(DialogConfirm, NewDocumentPageSize) {
  const std::pair<json::Value, double> cases[] = {
      {json::Value(), 612}, {obj({{"width", "51p0"}}), 612}, {obj({{"width", "210mm"}}), 595.2755905511812}};
  for (const auto& [fields, width] : cases) {
    Fixture f;
    dialogs::set_dialog(f.app, Dialog::new_("newDocument", fields));
    ASSERT_TRUE(dialogs::confirm(f.app));
    ASSERT_EQ(f.session.docs.size(), 1u);
    EXPECT_NEAR(f.session.active_doc()->document->spreads[0]->pages[0].width, width, 1e-6);
  }
}

// The entries' arguments, as the commands receive them.
struct Recorded {
  testing::CommandRecorder commands{{"file.new", "layout.documentSetup", "file.print", "file.place", "file.activate",
                                     "object.qrCode", "table.insert", "tool.polygonSettings", "object.fittingOptions",
                                     "object.layerOptions", "type.ruby"}};
  DesignApp app{commands.session(), {}};
  json::Value confirm(std::string id, json::Value fields) {
    dialogs::set_dialog(app, Dialog::new_(std::move(id), fields));
    const std::size_t before = commands.calls().size();
    (void)dialogs::confirm(app);
    EXPECT_FALSE(app.ui_state.dialog);
    return commands.calls().size() > before ? commands.calls().back().params : json::Value("nothing ran");
  }
};

TEST(DialogConfirm, EntryArguments) {
  Recorded r;
  EXPECT_EQ(compact(r.confirm("newDocument", obj({{"width", "abc"}, {"pages", "0"}, {"gutter", "2p"}}))),
            R"({"bleed":0.0,"columns":1,"facingPages":true,"gutter":24.0,"height":792.0,)"
            R"("margins":{"bottom":36.0,"inside":36.0,"outside":36.0,"top":36.0},"pages":0,)"
            R"("primaryTextFrame":false,"width":null})");
  EXPECT_EQ(compact(r.confirm("documentSetup", obj({{"pages", "0"}, {"bleedTop", 12}, {"startPage", "-4"}}))),
            R"({"adjustLayout":false,"binding":"","bleed":[12.0,0.0,0.0,0.0],"facingPages":false,"height":null,)"
            R"("intent":"","pages":1,"slug":[0.0,0.0,0.0,0.0],"startPage":1,"width":null})");
  EXPECT_EQ(compact(r.confirm("pdfImport", obj({{"path", "/tmp/a.pdf"}, {"page", "-2"}, {"crop", ""}}))),
            R"({"path":"/tmp/a.pdf","pdfCrop":"crop","pdfPage":1})");
  EXPECT_EQ(compact(r.confirm("pdfImport", obj({{"path", "/tmp/a.pdf"}, {"page", "0"}, {"crop", "trim"}}))),
            R"({"path":"/tmp/a.pdf","pdfCrop":"trim","pdfPage":1})");
  EXPECT_EQ(compact(r.confirm("importOptions", obj({{"path", "/tmp/a.docx"}, {"styleConflicts", "useExisting"}}))),
            R"({"path":"/tmp/a.docx","removeStyles":false,"styleConflicts":"useExisting","styleMap":{}})");
  EXPECT_EQ(compact(r.confirm("print", obj({{"range", "all"}, {"pages", "2-3"}, {"copies", "2.7"}}))),
            R"({"bleed":false,"copies":2,"marks":false,"pages":null,"printer":null,"spreads":false})");
  EXPECT_EQ(r.app.ui_state.status, "Sent null page(s) to the default printer");
  r.commands.answer("file.print", json::Value(obj({{"pages", 4}, {"printer", "Office"}})));
  EXPECT_EQ(compact(r.confirm("print", obj({{"printer", "Office"}, {"pages", "2"}}))),
            R"({"bleed":false,"copies":1,"marks":false,"pages":"2","printer":"Office","spreads":false})");
  EXPECT_EQ(r.app.ui_state.status, "Sent 4 page(s) to Office");
  // A target that is no unsigned integer is not looked for.
  EXPECT_EQ(compact(r.confirm("pdfImport", obj({{"path", "p"}, {"target", -1}}))),
            R"({"path":"p","pdfCrop":"crop","pdfPage":1})");
}

// The small object dialogs: one command each, its arguments read from the fields as typed.
TEST(DialogConfirm, ObjectDialogArguments) {
  struct Case {
    const char* id;
    json::Value fields;
    const char* sent;
  };
  const json::Value layers = json::Value(json::Array{
      obj({{"name", "Notes"}, {"visible", false}, {"default", true}}), obj({{"name", "Art"}, {"visible", true}}),
      obj({{"visible", false}}), json::Value("Loose"), obj({{"name", "Plan"}, {"visible", "false"}}),
      obj({{"name", "Kept"}})});
  const Case cases[] = {
      {"insertTable", {}, R"({"cols":4,"footerRows":0,"headerRows":0,"rows":4})"},
      {"insertTable", obj({{"bodyRows", "0"}, {"headerRows", "-2"}, {"columns", "7.9"}, {"footerRows", "2"}}),
       R"({"cols":7,"footerRows":2,"headerRows":0,"rows":1})"},
      {"polygonSettings", obj({{"sides", "-3"}, {"starInset", "25.5"}}), R"({"sides":0,"starInset":25.5})"},
      {"polygonSettings", obj({{"starInset", "lots"}}), R"({"sides":6,"starInset":0.0})"},
      {"fittingOptions", obj({{"cropTop", 12}, {"cropLeft", "12"}, {"cropBottom", "1p"}, {"cropRight", "abc"}}),
       R"({"align":4,"autoFit":false,"crop":[0.0,12.0,12.0,0.0],"fitting":"none"})"},
      // What the face shows: None for an unknown fitting, the centre for a reference point that is
      // no number, the last cell for one past it.
      {"fittingOptions", obj({{"fitting", "stretch"}, {"align", "abc"}}),
       R"({"align":4,"autoFit":false,"crop":[0.0,0.0,0.0,0.0],"fitting":"none"})"},
      {"fittingOptions", obj({{"fitting", "FitProportionally"}, {"align", true}}),
       R"({"align":4,"autoFit":false,"crop":[0.0,0.0,0.0,0.0],"fitting":"none"})"},
      {"fittingOptions", obj({{"align", json::Value()}}),
       R"({"align":4,"autoFit":false,"crop":[0.0,0.0,0.0,0.0],"fitting":"none"})"},
      {"fittingOptions", obj({{"align", -1e308}}),
       R"({"align":0,"autoFit":false,"crop":[0.0,0.0,0.0,0.0],"fitting":"none"})"},
      {"fittingOptions", obj({{"autoFit", true}, {"fitting", "fitProportionally"}, {"align", "3.7"}}),
       R"({"align":3,"autoFit":true,"crop":[0.0,0.0,0.0,0.0],"fitting":"fitProportionally"})"},
      {"layerOptions", obj({{"layers", layers}}), R"({"hidden":["Notes",null]})"},
      {"layerOptions", obj({{"layers", json::Value(json::Array{obj({{"name", "Art"}, {"visible", true}})})}}),
       R"({"hidden":[]})"},
      {"layerOptions", {}, R"({"hidden":[]})"},
      {"ruby", obj({{"text", "かん"}}), "{\"text\":\"かん\"}"},
      {"ruby", {}, R"({"text":""})"},
      // No document: the fields alone, bookkeeping left out, and the kind the face shows (Web
      // Hyperlink for any text that is none of the five).
      {"qrCode", obj({{"type", "URL"}, {"message", "hi"}, {"_mine", 1}}),
       R"({"color":"[Black]","content":"https://","message":"hi","type":"url"})"},
      {"qrCode", obj({{"type", 3}}), R"({"color":"[Black]","content":"https://","type":"url"})"},
      {"qrCode", obj({{"type", "vcard"}}), R"({"color":"[Black]","content":"https://","type":"vcard"})"},
  };
  Recorded r;
  for (const Case& c : cases) {
    EXPECT_EQ(compact(r.confirm(c.id, c.fields)), c.sent) << c.id << " " << compact(c.fields);
    EXPECT_EQ(r.commands.calls().back().name,
              std::string(c.id) == "insertTable"       ? "table.insert"
              : std::string(c.id) == "polygonSettings" ? "tool.polygonSettings"
              : std::string(c.id) == "fittingOptions"  ? "object.fittingOptions"
              : std::string(c.id) == "layerOptions"    ? "object.layerOptions"
              : std::string(c.id) == "ruby"            ? "type.ruby"
                                                       : "object.qrCode")
        << c.id;
  }
}

// A new code with nothing selected goes near the top left of the page in view, in its spread's
// coordinates; with a selected item the engine finds the target itself.
TEST(DialogConfirm, QrCodeOnThePageInView) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", obj({{"pages", 3}, {"facingPages", true}})));
  f.h.settle(f.host);
  canvas::go_to_page(f.app, 2);  // the right-hand page of the second spread
  f.h.settle(f.host);
  ASSERT_EQ(canvas::current_page(f.app), std::optional<std::size_t>(2));
  f.session.active_doc()->selection = qv::Selection{};
  const std::size_t steps = f.session.active_doc()->history.undo.size();
  // A kind the list does not know is made as the Web Hyperlink the dialog shows.
  dialogs::set_dialog(f.app, Dialog::new_("qrCode", obj({{"type", "URL"}, {"content", "https://example.org"}})));
  ASSERT_TRUE(dialogs::confirm(f.app));
  const Document& doc = *f.session.active_doc()->document;
  // The code's modules, inside their quiet zone, fill the middle of the square.
  const auto in_square = [](const Item& code) {
    const qv::Rect b = code.bounds();
    EXPECT_NEAR((b.x0 + b.x1) / 2, 720, 1e-6);
    EXPECT_NEAR((b.y0 + b.y1) / 2, 108, 1e-6);
    EXPECT_GT(b.x0, 648);
    EXPECT_LT(b.x1, 792);
  };
  ASSERT_EQ(doc.spreads[1]->items.size(), 1u);
  in_square(*doc.spreads[1]->items[0]);
  EXPECT_EQ(f.session.active_doc()->history.undo.size(), steps + 1);

  // Selected, the code is re-encoded where it is.
  f.session.active_doc()->selection.items = {doc.spreads[1]->items[0]->id};
  dialogs::set_dialog(f.app, Dialog::new_("qrCode", obj({{"type", "text"}, {"content", "Hello"}})));
  ASSERT_TRUE(dialogs::confirm(f.app));
  const Document& after = *f.session.active_doc()->document;
  ASSERT_EQ(after.spreads[1]->items.size(), 1u);
  in_square(*after.spreads[1]->items[0]);
}

// A frame selected that cannot hold a code: the engine refuses, and the dialog comes back as typed
// with the error in the status line.
TEST(DialogConfirm, QrCodeRefusedKeepsTheTypedText) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  const auto frame = f.session.execute("frame.create", obj({{"rect", json::Value(json::Array{10, 10, 300, 100})},
                                                          {"content", "text"}}));
  ASSERT_TRUE(frame);
  f.session.active_doc()->selection = qv::Selection{};
  f.session.active_doc()->selection.items = {ItemId{frame->find("id")->as_u64().value()}};
  f.h.settle(f.host);
  const std::size_t steps = f.session.active_doc()->history.undo.size();
  dialogs::set_dialog(f.app, Dialog::new_("qrCode", obj({{"type", "sms"}, {"number", "+4412345"}, {"message", "Hi"}})));
  EXPECT_FALSE(dialogs::confirm(f.app));
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.dialog->id, "qrCode");
  EXPECT_EQ(f.app.ui_state.dialog->s("number"), "+4412345");
  EXPECT_EQ(f.app.ui_state.dialog->s("message"), "Hi");
  EXPECT_NE(f.app.ui_state.status.find("select an empty frame"), std::string::npos) << f.app.ui_state.status;
  EXPECT_EQ(f.session.active_doc()->history.undo.size(), steps);
  f.frame();
  EXPECT_TRUE(f.app.ui_state.dialog);  // still drawn, for another try
}

// Opened without a fitting, the dialog shows None and OK sends it: the reference point and crop the
// person set reach the picture's frame.
TEST(DialogConfirm, FittingOptionsWithoutAFittingKeepsTheCrop) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  ASSERT_TRUE(f.session.execute("frame.create", obj({{"rect", json::Value(json::Array{10, 10, 210, 110})}})));
  const ItemId id = f.session.active_doc()->selection.items.at(0);
  ASSERT_TRUE(f.session.edit([&](Document& doc, qv::Selection&) -> EngineResult<json::Value> {
    Graphic g;
    g.size = {50, 50};
    doc.item_mut(id)->content = Content(g);
    return json::Value();
  }));
  f.h.settle(f.host);
  const std::size_t steps = f.session.active_doc()->history.undo.size();
  dialogs::set_dialog(f.app, Dialog::new_("fittingOptions", obj({{"align", 0}, {"cropTop", "6"}, {"cropRight", "1p"}})));
  ASSERT_TRUE(dialogs::confirm(f.app));
  const Graphic& g = *f.session.active_doc()->document->item(id)->content.graphic();
  EXPECT_EQ(g.fit_align, 0);
  EXPECT_DOUBLE_EQ(g.crop.top, 6);
  EXPECT_DOUBLE_EQ(g.crop.right, 12);
  EXPECT_EQ(g.auto_fit, Fitting::none);
  EXPECT_EQ(f.session.active_doc()->history.undo.size(), steps + 1);
}

// ---- The small object dialogs' bodies ----

struct BodyFixture : Fixture {
  // A grid measures new content in one frame and takes its widths in the next, and the dialog is
  // centred by the size it had: after rows change, a few rounds until it stands still.
  void settle() {
    for (int i = 0; i < 3; ++i) h.settle(host);
  }
  void click(WidgetRole role, std::string_view label) {
    settle();
    ASSERT_TRUE(h.click(host, role, label)) << label;
    settle();
  }
  Dialog& open(std::string id, json::Value fields = {}) {
    dialogs::set_dialog(app, Dialog::new_(std::move(id), std::move(fields)));
    settle();
    return *app.ui_state.dialog;
  }
  bool shows(std::string_view label) const { return h.find(WidgetRole::Label, label).has_value(); }
  // A choice made from the drop-down whose face shows `face`.
  void choose(std::string_view face, std::string_view entry) {
    click(WidgetRole::Other, face);
    click(WidgetRole::MenuItem, entry);
  }
  // The marked widgets of a role whose labels start with `prefix`.
  std::vector<std::string> selected(WidgetRole role, std::string_view prefix = "") const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == role && w.state.selected && w.label.starts_with(prefix)) out.push_back(w.label);
    }
    return out;
  }
};

// A generated form's captions and choices read as words where the argument's or the value's name
// does not ("dx", "op", "twoUpCover"), in the interface language. A name one command uses in a sense
// of its own has its own caption there; a name that reads as words is shown as it reads.
TEST(CommandForms, CaptionsReadAsWords) {
  struct Case {
    const char* command;
    const char* name;
    const char* caption;
  };
  const Case cases[] = {
      {"transform.move", "dx", "Horizontal offset"},
      {"transform.scale", "sy", "Vertical scale"},
      {"object.pathfinder", "op", "Operation"},
      {"file.exportPdf", "twoUpCover", "Two-up with cover page"},
      {"object.arrange", "to", "Arrange"},
      {"transform.resize", "to", "To"},
      {"file.exportPdf", "tagged", "Tagged PDF"},
      {"file.exportText", "tagged", "Tagged text"},
      {"footnote.options", "upperRoman", "I, II, III, IV..."},
      {"", "caseSensitive", "Case sensitive"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialogs::form_caption(c.command, c.name), c.caption) << c.command << " " << c.name;
  }
  BodyFixture f;
  f.app.ui_state.language = "de";
  f.open("cmd:transform.move");
  EXPECT_TRUE(f.shows("Horizontaler Versatz *"));
  EXPECT_TRUE(f.shows("Vertikaler Versatz *"));
  f.open("cmd:object.arrange");
  EXPECT_TRUE(f.shows("Anordnen *"));
  f.choose("\u2014", "In den Vordergrund");
  EXPECT_EQ(f.app.ui_state.dialog->s("to"), "front");
  // What an empty field shows is read in the interface language too.
  f.open("cmd:transform.rotate");
  EXPECT_TRUE(f.shows("Grad, gegen den Uhrzeigersinn"));
  EXPECT_FALSE(f.shows("degrees, CCW"));
  // A grid of frames has columns as a table has, not a text frame's columns: in Japanese 列, not 段組み.
  f.app.ui_state.language = "ja";
  f.open("cmd:frame.grid");
  EXPECT_TRUE(f.shows("\u5217 *"));
  EXPECT_FALSE(f.shows("\u6bb5\u7d44\u307f *"));
}

// A drop-down offers what a description names by a pattern one value at a time ("ssNN" is every
// stylistic set) and never a word that stands for a value typed ("any tag"): the feature drop-down
// offered "Stylistic set" and "Any", which sent "ssNN" and "any" as feature tags.
TEST(CommandForms, PatternValuesAreOfferedOneByOne) {
  const std::vector<dialogs::FormRow> rows =
      dialogs::form_rows("type.openType", "{feature?: dlig|ssNN|any tag, figures?: default|tabularLining}");
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> expected{"dlig"};
  for (int n = 1; n <= 20; ++n) expected.push_back((n < 10 ? "ss0" : "ss") + std::to_string(n));
  EXPECT_EQ(rows[0].choices, expected);
  EXPECT_EQ(rows[1].choices, (std::vector<std::string>{"default", "tabularLining"}));
  // Another command's arguments of the same shape are left as written.
  EXPECT_EQ(dialogs::form_rows("type.other", "{feature?: ssNN|any}")[0].choices, (std::vector<std::string>{"ssNN", "any"}));

  struct Case {
    const char* language;
    const char* value;
    const char* label;
  };
  const Case cases[] = {
      {"", "ss03", "Stylistic Set 3"}, {"", "ss20", "Stylistic Set 20"}, {"de", "ss03", "Formatsatz 3"},
      {"uk", "ss11", "\u0421\u0442\u0438\u043b\u0456\u0441\u0442\u0438\u0447\u043d\u0438\u0439 \u043d\u0430\u0431\u0456\u0440 11"},
      {"", "ss3", "Ss3"},  // not how a set is written: no entry of the series
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialogs::choice_label(c.language, "type.openType", c.value), c.label) << c.language << " " << c.value;
  }

  BodyFixture f;
  f.app.ui_state.language = "de";
  f.open("cmd:type.openType");
  f.click(WidgetRole::Other, "\u2014");
  EXPECT_TRUE(f.h.find(WidgetRole::MenuItem, "Formatsatz 3"));
  EXPECT_TRUE(f.h.find(WidgetRole::MenuItem, "Formatsatz 20"));
  EXPECT_FALSE(f.h.find(WidgetRole::MenuItem, "Beliebig"));
  EXPECT_FALSE(f.h.find(WidgetRole::MenuItem, "Formatsatz"));
  f.click(WidgetRole::MenuItem, "Bedingte Ligaturen");
  EXPECT_EQ(f.app.ui_state.dialog->s("feature"), "dlig");
}

// The rows follow the kind of code; what was typed for one kind stays for the others and for OK.
TEST(ObjectDialogBodies, QrCodeKindsKeepTheirTexts) {
  BodyFixture f;
  f.open("qrCode");
  EXPECT_TRUE(f.shows("URL:"));
  EXPECT_TRUE(f.shows("Color:"));
  f.choose("Web Hyperlink", "Plain Text");
  EXPECT_EQ(f.app.ui_state.dialog->s("type"), "text");
  EXPECT_TRUE(f.shows("Text:"));
  EXPECT_FALSE(f.shows("URL:"));
  EXPECT_EQ(f.app.ui_state.dialog->s("content"), "https://");

  f.app.ui_state.dialog->set("message", "See you");
  f.choose("Plain Text", "Text Message");
  EXPECT_TRUE(f.shows("Cell Number:"));
  f.choose("Text Message", "Business Card");
  for (const char* label : {"Name:", "Organization:", "Phone:", "Email:", "URL:"}) EXPECT_TRUE(f.shows(label)) << label;
  EXPECT_FALSE(f.shows("Message:"));
  EXPECT_EQ(f.app.ui_state.dialog->s("message"), "See you");

  // A kind in other letters shows as a web address, with no entry of the list marked.
  f.open("qrCode", obj({{"type", "URL"}}));
  EXPECT_TRUE(f.shows("URL:"));
  f.click(WidgetRole::Other, "Web Hyperlink");
  EXPECT_TRUE(f.h.find(WidgetRole::MenuItem, "Email"));
  EXPECT_TRUE(f.selected(WidgetRole::MenuItem).empty());
  EXPECT_EQ(f.app.ui_state.dialog->s("type"), "URL");
}

// The code's colour is picked from the document's swatches by the names the interface shows them by;
// the dialog keeps, and OK sends, the stored name. The kinds and their fields are in the interface
// language too.
TEST(ObjectDialogBodies, QrCodeColourAndKindsInTheInterfaceLanguage) {
  BodyFixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  f.app.ui_state.language = "de";
  f.open("qrCode");
  EXPECT_TRUE(f.shows("Farbe:"));
  EXPECT_FALSE(f.h.find(WidgetRole::Other, "[Black]"));
  f.choose("[Schwarz]", "[Papier]");
  EXPECT_EQ(f.app.ui_state.dialog->s("color"), "[Paper]");
  EXPECT_TRUE(f.h.find(WidgetRole::Other, "[Papier]"));
  f.choose("Web-Hyperlink", "Visitenkarte");
  EXPECT_EQ(f.app.ui_state.dialog->s("type"), "vcard");
  for (const char* label : {"Organisation:", "Telefon:", "E-Mail:"}) EXPECT_TRUE(f.shows(label)) << label;
}

// The page sizes are offered by their names in the interface language, as the paper sizes are known
// there; the dialog keeps, and the command is sent, the English name.
TEST(DocumentDialogBodies, PageSizesInTheInterfaceLanguage) {
  struct Case {
    const char* language;
    const char* face;  // the Letter preset the dialog opens on
    const char* entry;
    const char* stored;
    const char* width;
  };
  const Case cases[] = {{"de", "Letter", "Visitenkarte", "Business Card", "21p0"},
                        {"fr", "Lettre US", "Carte postale", "Postcard", "36p0"},
                        {"ja", "\u30ec\u30bf\u30fc", "ISO B5", "B5", "176 mm"},
                        {"uk", "Letter", "\u041b\u0438\u0441\u0442\u0456\u0432\u043a\u0430", "Postcard", "36p0"}};
  for (const Case& c : cases) {
    BodyFixture f;
    f.app.ui_state.language = c.language;
    f.open("newDocument");
    f.choose(c.face, c.entry);
    EXPECT_EQ(f.app.ui_state.dialog->s("preset"), c.stored) << c.language;
    EXPECT_EQ(f.app.ui_state.dialog->s("width"), c.width) << c.language;
    EXPECT_TRUE(f.h.find(WidgetRole::Other, c.entry)) << c.language;
  }
  // Document Setup names the page's size, or "Custom", the same way.
  BodyFixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  f.app.ui_state.language = "de";
  f.open("documentSetup", obj({{"width", "40p0"}, {"height", "50p0"}}));
  f.choose("Benutzerdefiniert", "Letter (halb)");
  EXPECT_EQ(f.app.ui_state.dialog->s("width"), "33p0");
  EXPECT_TRUE(f.h.find(WidgetRole::Other, "Letter (halb)"));
}

TEST(ObjectDialogBodies, FittingReferencePointAndFaces) {
  struct Case {
    json::Value align;
    const char* marked;  // none past 8
  };
  const Case cases[] = {{json::Value(), "Reference point 4"}, {json::Value("abc"), "Reference point 4"},
                        {json::Value(3.7), "Reference point 3"}, {json::Value(-2), "Reference point 0"},
                        {json::Value(12), nullptr}};
  BodyFixture f;
  for (const Case& c : cases) {
    f.open("fittingOptions", c.align.is_null() ? json::Value() : obj({{"align", c.align}}));
    const std::vector<std::string> marked = f.selected(WidgetRole::Button, "Reference point");
    EXPECT_EQ(marked, c.marked ? std::vector<std::string>{c.marked} : std::vector<std::string>{}) << compact(c.align);
  }
  f.open("fittingOptions", obj({{"fitting", "stretch"}}));
  f.click(WidgetRole::Button, "Reference point 0");
  EXPECT_EQ(compact(*f.app.ui_state.dialog->field("align")), "0");
  // A fitting outside the list shows None, with no entry marked.
  EXPECT_TRUE(f.h.find(WidgetRole::Other, "None"));
  f.click(WidgetRole::Other, "None");
  EXPECT_TRUE(f.h.find(WidgetRole::MenuItem, "Center Content"));
  EXPECT_TRUE(f.selected(WidgetRole::MenuItem).empty());
  f.click(WidgetRole::MenuItem, "Fit Content to Frame");
  EXPECT_EQ(f.app.ui_state.dialog->s("fitting"), "fitContentToFrame");
  f.click(WidgetRole::Checkbox, "Auto-Fit");
  EXPECT_TRUE(f.app.ui_state.dialog->b("autoFit"));
  for (const char* label : {"Content Fitting", "Align From:", "Crop Amount", "Top:", "Left:", "Bottom:", "Right:"}) {
    EXPECT_TRUE(f.shows(label)) << label;
  }
}

// A check box per layer; unticking one changes only its "visible", and OK hides it.
TEST(ObjectDialogBodies, LayerChecksWriteOnlyVisible) {
  BodyFixture f;
  f.open("layerOptions", obj({{"layers", json::Value(json::Array{})}}));
  EXPECT_TRUE(f.shows("This PDF has no layers."));
  f.open("layerOptions");
  EXPECT_TRUE(f.shows("This PDF has no layers."));
  EXPECT_EQ(compact(*f.app.ui_state.dialog->field("layers")), "[]");

  const json::Value layers = json::Value(
      json::Array{obj({{"default", true}, {"name", "Notes"}, {"visible", true}}), obj({{"name", "Art"}}), json::Value()});
  f.open("layerOptions", obj({{"layers", layers}}));
  EXPECT_EQ(f.selected(WidgetRole::Checkbox), (std::vector<std::string>{"Notes", "Art", ""}));
  f.click(WidgetRole::Checkbox, "Notes");
  EXPECT_EQ(compact(*f.app.ui_state.dialog->field("layers")),
            R"([{"default":true,"name":"Notes","visible":false},{"name":"Art"},null])");
  f.h.settle(f.host);
  EXPECT_EQ(f.selected(WidgetRole::Checkbox), (std::vector<std::string>{"Art", ""}));
}

TEST(ObjectDialogBodies, LabelsOfTheSmallBodies) {
  struct Case {
    const char* id;
    std::vector<const char*> labels;
    std::vector<const char*> boxes;
  };
  const Case cases[] = {
      {"insertTable", {"Table Dimensions", "Body Rows", "Columns", "Header Rows", "Footer Rows"},
       {"bodyRows", "columns", "headerRows", "footerRows"}},
      {"polygonSettings", {"Number of Sides:", "Star Inset:", "%"}, {"sides", "starInset"}},
      {"ruby", {"Ruby:", "Set over the selected text; empty removes it."}, {"text"}},
      {"goToPage", {"Page"}, {"page"}},
      {"newWorkspace", {"Name:", "Saves which bars show and where the panels are."}, {"name"}},
  };
  BodyFixture f;
  for (const Case& c : cases) {
    f.open(c.id);
    for (const char* label : c.labels) EXPECT_TRUE(f.shows(label)) << c.id << ": " << label;
    for (const char* box : c.boxes) EXPECT_TRUE(f.h.find(WidgetRole::TextField, box)) << c.id << ": " << box;
  }
  // The hint is the interface language's, like the label.
  f.app.ui_state.language = "de";
  f.open("newWorkspace");
  EXPECT_TRUE(f.shows("Speichert, welche Leisten angezeigt werden und wo die Bedienfelder liegen."));
  f.app.ui_state.language = "en";
  // Typed over, a count is the text typed, read as a number only by OK.
  f.open("insertTable");
  f.click(WidgetRole::TextField, "columns");
  f.h.type("2");
  f.frame();
  EXPECT_EQ(compact(*f.app.ui_state.dialog->field("columns")), R"("42")");
}

TEST(DialogConfirm, GoToPage) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", obj({{"pages", 3}})));
  dialogs::set_dialog(f.app, Dialog::new_("goToPage", obj({{"page", "9"}})));
  EXPECT_EQ(dialogs::confirm(f.app).error(), "no page \"9\"");
  EXPECT_FALSE(f.app.ui_state.dialog);
  dialogs::set_dialog(f.app, Dialog::new_("goToPage", obj({{"page", 2}})));
  EXPECT_EQ(dialogs::confirm(f.app), json::Value());
  dialogs::set_dialog(f.app, Dialog::new_("goToPage"));
  f.app.ui_state.dialog->fields.erase("page");
  EXPECT_EQ(dialogs::confirm(f.app), json::Value());  // "1"
}

TEST(DialogConfirm, UnsavedChanges) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  const std::uint64_t uid = f.session.docs[0].uid;
  // Its document closed meanwhile: nothing happens.
  dialogs::set_dialog(f.app, Dialog::new_("closeDocument", obj({{"uid", uid + 1000}})));
  EXPECT_EQ(dialogs::confirm(f.app), json::Value());
  EXPECT_EQ(f.session.docs.size(), 1u);
  // Quitting without a document.
  dialogs::set_dialog(f.app, Dialog::new_("closeDocument", obj({{"quitting", true}})));
  EXPECT_EQ(dialogs::confirm(f.app).error(), "Missing document in quit confirmation");
  // Save without a save dialog on this system: the question waits for the in-app picker.
  dialogs::set_dialog(f.app, Dialog::new_("closeDocument", obj({{"uid", uid}})));
  EXPECT_TRUE(dialogs::confirm(f.app));
  EXPECT_TRUE(f.app.ui_state.dialog);
  EXPECT_TRUE(f.app.file_picking.path_picker);
  f.app.file_picking.path_picker.reset();
  // Don't Save closes.
  dialogs::set_dialog(f.app, Dialog::new_("closeDocument", obj({{"uid", uid}, {"discard", true}})));
  EXPECT_TRUE(dialogs::confirm(f.app));
  EXPECT_TRUE(f.session.docs.empty());
}

// Opens the dialog `id` in six languages and finds its row of tabs, named `names` in English, each
// as wide as its label with the padding of a button on either side and apart from the one before, in
// reading order; a tab that went under the one before, as a row too wide for its line does, apart
// below it. A button of the window behind of the same name (a panel's icon) is drawn before the
// dialog's, which is taken.
void expect_tabs_apart(const char* id, const json::Value& fields, const std::vector<const char*>& names) {
  for (const char* language : {"", "de", "it", "ja", "uk", "ar"}) {
    SCOPED_TRACE(std::string(id) + " " + language);
    Fixture f;
    f.app.ui_state.language = language;
    ASSERT_TRUE(f.session.execute("file.new", json::Object()));
    dialogs::set_dialog(f.app, Dialog::new_(id, fields));
    f.h.settle(f.host);
    f.frame();
    std::vector<WidgetRecord> tabs;
    for (const char* name : names) {
      const std::string label(i18n::tr(language, name));
      std::optional<WidgetRecord> tab;
      for (const WidgetRecord& w : f.h.widgets()) {
        if (w.role == WidgetRole::Button && w.label == label) tab = w;
      }
      ASSERT_TRUE(tab) << name;
      tabs.push_back(*tab);
    }
    const float padding = f.h.ctx().style().spacing.button_padding.x;
    std::vector<float> text(tabs.size());
    f.h.frame([&](Context& ctx, Rect) {
      ctx.impl().make_current();
      for (std::size_t i = 0; i < tabs.size(); ++i) text[i] = ImGui::CalcTextSize(rtl::display_order(tabs[i].label).c_str()).x;
    });
    // In reading order: from the right in Arabic.
    if (std::string_view(language) == "ar") {
      std::reverse(tabs.begin(), tabs.end());
      std::reverse(text.begin(), text.end());
    }
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      SCOPED_TRACE(tabs[i].label);
      EXPECT_GE(tabs[i].rect.width() + 0.01f, text[i] + 2.0f * padding) << "the label and a padding on either side";
      if (i == 0) continue;
      if (tabs[i].rect.min.y >= tabs[i - 1].rect.max.y) {
        EXPECT_GE(tabs[i].rect.min.y - tabs[i - 1].rect.max.y, 1.0f) << "below the tab before, apart from it";
      } else {
        EXPECT_GE(tabs[i].rect.min.x - tabs[i - 1].rect.max.x, 1.0f) << "apart from the tab before";
      }
    }
  }
}

// The mode row's tabs: the selected one's highlight reached the next tab, up to its label in Japanese.
TEST(FindChangeDialog, ModeTabsFitTheirLabels) {
  expect_tabs_apart("findChange", obj({{"find", "cat"}}), {"Text", "GREP", "Object"});
}

// The footnote options' pages and the paragraph style's composers are rows of tabs as the find modes
// are, and their highlights touched as those did.
TEST(DialogTabs, PagesAndComposersFitTheirLabels) {
  expect_tabs_apart("footnoteOptions", obj({}), {"Numbering and Formatting", "Layout"});
  expect_tabs_apart("paragraphStyleOptions", obj({{"name", "[Basic Paragraph]"}, {"section", "justify"}}),
                    {"Paragraph Composer", "Single-line Composer"});
}

// Document Setup's orientations and the character style's colour targets are rows of two such tabs,
// and their highlights touched the other's label as those did.
TEST(DialogTabs, OrientationsAndColourTargetsFitTheirLabels) {
  expect_tabs_apart("documentSetup", obj({}), {"Portrait", "Landscape"});
  expect_tabs_apart("characterStyleOptions", obj({{"new", true}, {"section", "color"}}), {"Fill", "Stroke"});
}

// The Find/Change body's buttons run the find commands and say what they did; the scope and the
// mode drop the find position, OK changes all (or, in object mode, nothing).
TEST(FindChangeDialog, ButtonsRunTheFindCommands) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  ASSERT_TRUE(f.session.execute("frame.create", obj({{"rect", json::Value(json::Array{10, 10, 300, 100})},
                                                     {"content", "text"}, {"text", "a cat and a cat"}})));
  const auto text = [&] {
    const Document& doc = *f.session.active_doc()->document;
    return doc.stories.empty() ? std::string() : std::string(doc.stories.begin()->second->text);
  };
  // The dialog takes its size a frame after its content changes: settled, the buttons stand still.
  const auto click = [&](std::string_view label) {
    f.h.settle(f.host);
    EXPECT_TRUE(f.h.click(f.host, WidgetRole::Button, label)) << label;
    f.frame();
    return f.app.ui_state.dialog ? f.app.ui_state.dialog->s("status") : std::string("(closed)");
  };
  f.session.active_doc()->selection = qv::Selection{};
  dialogs::set_dialog(f.app, Dialog::new_("findChange", obj({{"find", "cat"}, {"change", "dog"}})));
  f.h.settle(f.host);
  EXPECT_EQ(click("Count"), "2 match(es)");
  EXPECT_EQ(click("Find Next"), "Found");
  ASSERT_TRUE(f.session.find);
  EXPECT_EQ(f.session.active_doc()->selection.text->anchor, 2u);
  EXPECT_EQ(click("Find Next"), "Found");
  EXPECT_EQ(f.session.active_doc()->selection.text->anchor, 12u);
  EXPECT_EQ(click("Find Next"), "No matches");
  f.app.ui_state.dialog->set("find", "(");
  EXPECT_EQ(click("GREP"), "No matches");  // the mode alone runs nothing
  EXPECT_TRUE(f.app.ui_state.dialog->b("grep"));
  EXPECT_TRUE(click("Count").starts_with("invalid parameters for `find`: bad GREP: "));
  f.app.ui_state.dialog->set("find", "c(a)t");
  f.app.ui_state.dialog->set("change", "d${1}g");
  EXPECT_EQ(click("Change All"), "2 replacement(s) made");
  EXPECT_EQ(text(), "a dag and a dag");

  // Object mode: the text frame by kind; Change All needs a fill to give.
  f.session.find = FindContext::of(*f.session.active_doc());
  click("Object");
  EXPECT_TRUE(f.app.ui_state.dialog->b("objectMode"));
  EXPECT_FALSE(f.session.find);
  f.app.ui_state.dialog->set("objKind", "text");
  EXPECT_EQ(click("Find All"), "1 found");
  EXPECT_EQ(click("Change All"), "1 found");
  f.app.ui_state.dialog->set("objChangeFill", "[Black]");
  EXPECT_EQ(click("Change All"), "1 changed");
  EXPECT_EQ(f.session.active_doc()->document->spreads[0]->items[0]->fill.swatch, "[Black]");
  f.session.find = FindContext::of(*f.session.active_doc());
  EXPECT_EQ(dialogs::confirm(f.app), json::Value());
  EXPECT_FALSE(f.session.find);
  EXPECT_FALSE(f.app.ui_state.dialog);

  // OK in text mode changes every match.
  dialogs::set_dialog(f.app, Dialog::new_("findChange", obj({{"find", "dag"}, {"change", "cat"}})));
  EXPECT_EQ(compact(*dialogs::confirm(f.app)), R"({"count":2})");
  EXPECT_EQ(text(), "a cat and a cat");
}

// Return in Find/Change finds the next match, as a find dialog's Return does, and leaves the dialog
// open: the dialog opens with the keyboard in "Find what", and Return there confirmed it, which
// changes every match, so a word typed and Return (with "Change to" left empty) deleted the word
// throughout the document. OK itself still changes all.
TEST(FindChangeDialog, ReturnFindsTheNextMatchAndChangesNothing) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  ASSERT_TRUE(f.session.execute("frame.create", obj({{"rect", json::Value(json::Array{10, 10, 300, 100})},
                                                     {"content", "text"}, {"text", "a cat and a cat"}})));
  f.session.active_doc()->selection = qv::Selection{};
  const auto text = [&] { return std::string(f.session.active_doc()->document->stories.begin()->second->text); };
  dialogs::set_dialog(f.app, Dialog::new_("findChange"));
  f.frame();
  f.frame();
  f.h.type("cat");
  f.frame();
  for (const std::size_t anchor : {2u, 12u}) {
    f.h.key(Key::Enter);
    f.frame();
    ASSERT_TRUE(f.app.ui_state.dialog) << "Return closed the dialog";
    EXPECT_EQ(f.app.ui_state.dialog->s("status"), "Found");
    EXPECT_EQ(text(), "a cat and a cat");
    ASSERT_TRUE(f.session.active_doc()->selection.text);
    EXPECT_EQ(f.session.active_doc()->selection.text->anchor, anchor);
  }
  f.h.key(Key::Escape);
  f.frame();
  EXPECT_FALSE(f.app.ui_state.dialog);
  EXPECT_EQ(text(), "a cat and a cat");
}

// What a dialog's last action said, drawn in the interface language: the engine's refusals by their
// forms with the names and ranges as written (isolated in Arabic, so that each keeps its own order),
// the tallies of Find/Change, the system's refusals of a file that the tables know ("Permission
// denied"), and a system's text they do not know (a spooler's answer) kept as it came.
TEST(DialogStatus, RefusalsAndTalliesInTheInterfaceLanguage) {
  struct Case {
    std::string_view dialog, language, status, drawn;
  };
  const Case cases[] = {
      {"findChange", "de", "No matches", "Keine Treffer"},
      {"findChange", "ar", "Found", "تم العثور عليه"},
      {"findChange", "de", "2 match(es)", "2 Treffer"},
      {"findChange", "ar", "3 replacement(s) made", "تم إجراء 3 استبدال"},
      {"findChange", "de", "1 changed", "1 geändert"},
      {"findChange", "de", "invalid parameters for `find`: nothing selected",
       "nichts ausgewählt"},
      {"pdfExport", "de", "invalid parameters for `file.exportPdf`: bad page range `4-x`",
       "ungültiger Seitenbereich `4-x`"},
      {"pdfExport", "ar", "invalid parameters for `file.exportPdf`: page 9 does not exist",
       "الصفحة 9 غير موجودة"},
      {"pdfExport", "de", "nothing to export (no pages selected)", "nichts zu exportieren (keine Seiten ausgewählt)"},
      {"pdfExport", "de", "Permission denied", "Keine Berechtigung"},
      {"pdfExport", "ar", "/srv/out/a.pdf: Permission denied", "\u2068/srv/out/a.pdf\u2069: الإذن مرفوض"},
      {"print", "de", "the print job was refused", "der Druckauftrag wurde abgelehnt"},
      {"print", "ar", "the print spooler is not available: lpstat missing", "مجمع الطباعة غير متاح: lpstat missing"},
      {"print", "", "the print job was refused", "the print job was refused"},
  };
  BodyFixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  for (const Case& c : cases) {
    f.app.ui_state.language = std::string(c.language);
    f.open(std::string(c.dialog));
    f.app.ui_state.dialog->set("status", std::string(c.status));
    f.settle();
    EXPECT_TRUE(f.shows(c.drawn)) << c.dialog << " " << c.language << ": " << c.status;
    EXPECT_EQ(f.app.ui_state.dialog->s("status"), c.status) << "the dialog keeps what was said";
  }
}

TEST(DialogCancel, EndsPreviewAndFind) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  f.session.find = FindContext::of(f.session.docs[0]);
  dialogs::set_dialog(f.app, Dialog::new_("findChange"));
  dialogs::cancel(f.app);
  EXPECT_FALSE(f.session.find);
  f.session.find = FindContext::of(f.session.docs[0]);
  dialogs::set_dialog(f.app, Dialog::new_("findChange"));
  dialogs::set_dialog(f.app, Dialog::new_("alert"));  // replacing it drops the find too
  EXPECT_FALSE(f.session.find);

  // A live preview ends with the dialog that started it, by Cancel or by a replacing dialog.
  const auto items = [&] { return f.session.active_doc()->document->spreads[0]->items.size(); };
  for (const bool replace : {false, true}) {
    ASSERT_TRUE(f.session.begin_interaction("Step and Repeat"));
    ASSERT_TRUE(f.session.preview("frame.create", obj({{"rect", json::Value(json::Array{10, 10, 50, 50})}})));
    ASSERT_EQ(items(), 1u);
    dialogs::set_dialog(f.app, Dialog::new_("cmd:edit.stepAndRepeat", obj({{"_previewed", true}})));
    if (replace) {
      dialogs::set_dialog(f.app, Dialog::new_("alert"));
    } else {
      dialogs::cancel(f.app);
    }
    EXPECT_EQ(items(), 0u);
  }
}

TEST(DialogSweep, EveryIdAndKindOfValueThroughABodyFrameAndConfirm) {
  // Under the sanitizers: every dialog id the host knows (and some it does not), each field it reads
  // holding each kind of JSON value, drawn for two frames and confirmed, then cancelled. Nothing may
  // fault, and the host keeps working. Print is drawn but not confirmed: no test prints.
  const std::vector<std::string> ids = {
      "alert", "menus", "print", "ruby", "qrCode", "goToPage", "findFont", "frameSize", "pdfImport",
      "pdfExport", "findChange", "insertXref", "newDocument", "insertTable", "preferences", "colorPicker",
      "newWorkspace", "layerOptions", "documentSetup", "closeDocument", "importOptions", "colorSettings",
      "paragraphRules", "userDictionary", "fittingOptions", "footnoteOptions", "polygonSettings",
      "textFrameOptions", "keyboardShortcuts", "paragraphStyleOptions", "characterStyleOptions",
      "cmd:layout.pageSize", "cmd:file.new", "cmd:toc.generate", "cmd:edit.stepAndRepeat", "cmd:no.such", "cmd:",
      "", "\xff\xfe"};
  json::Array huge;
  for (int i = 0; i < 10000; ++i) huge.push_back(json::Value(i));
  json::Value deep = json::Value(json::Array{});
  for (int i = 0; i < 200; ++i) deep = json::Value(json::Array{std::move(deep)});
  const std::vector<json::Value> values = {
      json::Value(),
      json::Value(true),
      json::Value(std::numeric_limits<std::int64_t>::max()),
      json::Value(std::numeric_limits<std::int64_t>::min()),
      json::Value(-1e308),
      json::Value(std::string("\xff\xfe\xc0 \xe2\x80")),
      json::Value(huge),
      deep,
      obj({{"a", obj({{"b", 1}})}}),
  };
  const std::vector<std::string> common = {"title", "message", "file", "uid", "page", "width", "height",
                                           "rule", "separator", "status", "text", "name", "discard",
                                           "scope", "story", "section", "tab", "quit", "layers", "align",
                                           "fitting", "autoFit", "cropTop", "cropLeft", "cropBottom",
                                           "cropRight", "sides", "starInset", "type", "printers",
                                           "printer", "copies", "range", "pages", "spreads", "marks", "bleed"};
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  for (const std::string& id : ids) {
    for (const json::Value& v : values) {
      json::Object fields;
      const Dialog plain = Dialog::new_(id);
      for (const auto& [key, value] : plain.fields) fields.insert_or_assign(key, v);
      for (const std::string& key : common) fields.insert_or_assign(key, v);
      dialogs::set_dialog(f.app, Dialog::new_(id, json::Value(std::move(fields))));
      f.frame();
      f.frame();
      if (id != "print" && f.app.ui_state.dialog) (void)dialogs::confirm(f.app);
      if (f.app.ui_state.dialog) dialogs::cancel(f.app);
      // With no chooser a confirmation that writes a file (Export PDF) asks in the path field.
      f.app.file_picking.path_picker.reset();
      f.app.file_picking.path_picker_action.reset();
      f.frame();
    }
  }
  // Still a working host: an alert opens, shows its OK and closes with Escape.
  if (f.session.docs.empty()) {
    ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  }
  dialogs::set_dialog(f.app, Dialog::new_("alert", obj({{"title", "Still here"}})));
  f.frame();
  EXPECT_EQ(f.buttons_left_to_right(), std::vector<std::string>{"  OK  "});
  f.h.key(Key::Escape);
  f.frame();
  EXPECT_FALSE(f.app.ui_state.dialog);
}

// The arguments the Step and Repeat dialog builds from what was typed, in a picas document: the
// fields of the other mode are never read, an empty field has its default, and the first field that
// does not read gives its error.
TEST(StepAndRepeatDialog, ArgumentsFromTheFields) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  struct Case {
    const char* name;
    json::Value fields;
    json::Value args;    // null when `error` is expected
    const char* error = "";
  };
  const auto row = [](std::uint64_t count, double dx, double dy) {
    return obj({{"count", count}, {"dx", dx}, {"dy", dy}});
  };
  const Case cases[] = {
      {"nothing typed", obj({}), row(1, 12, 12)},
      {"counts and lengths in the ruler unit", obj({{"count", " 3 "}, {"horizontal", "2"}, {"vertical", "10pt"}}),
       row(3, 24, 10)},
      {"a leading plus", obj({{"count", "+7"}, {"horizontal", ""}, {"vertical", "-1p6"}}), row(7, 12, -18)},
      {"a grid reads rows and columns only",
       obj({{"grid", true}, {"rows", "2"}, {"columns", "3"}, {"count", "bad"}}),
       obj({{"columns", std::uint64_t{3}}, {"dx", 12.0}, {"dy", 12.0}, {"rows", std::uint64_t{2}}})},
      {"grid only as the boolean true", obj({{"grid", "true"}, {"count", "2"}, {"rows", "x"}}), row(2, 12, 12)},
      {"0 and 5000 are the command's to refuse", obj({{"count", "5000"}}), row(5000, 12, 12)},
      {"a negative count", obj({{"count", "-1"}}), json::Value(), "Invalid value: -1"},
      {"a fraction", obj({{"count", " 1.5"}}), json::Value(), "Invalid value: 1.5"},
      {"past 64 bits", obj({{"count", "18446744073709551616"}}), json::Value(), "Invalid value: 18446744073709551616"},
      {"a bad length before a bad count", obj({{"horizontal", "abc"}, {"count", "x"}}), json::Value(),
       "Invalid value: abc"},
      {"a bad row count in a grid", obj({{"grid", true}, {"rows", "2e3"}}), json::Value(), "Invalid value: 2e3"},
  };
  for (const Case& c : cases) {
    const std::expected<json::Value, std::string> got =
        dialogs::step_and_repeat_params(f.app, Dialog::new_("cmd:edit.stepAndRepeat", c.fields));
    if (c.args.is_null()) {
      EXPECT_EQ(got ? std::string() : got.error(), c.error) << c.name;
    } else {
      EXPECT_EQ(compact(got.value_or(json::Value())), compact(c.args)) << c.name;
    }
  }
}

// The live preview: shown once the box is ticked, replaced when the arguments change, taken back when
// the box is cleared, a refusal shown in the status; OK after a preview is one undo step.
TEST(StepAndRepeatDialog, PreviewAndOk) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  ASSERT_TRUE(f.session.execute("frame.create", obj({{"rect", json::Value(json::Array{10, 10, 50, 50})}})));
  const auto items = [&] { return f.session.active_doc()->document->spreads[0]->items.size(); };
  dialogs::set_dialog(f.app, Dialog::new_("cmd:edit.stepAndRepeat"));
  f.frame();
  Dialog& d = *f.app.ui_state.dialog;
  EXPECT_EQ(d.s("count"), "1");
  EXPECT_EQ(d.s("rows"), "1");
  EXPECT_EQ(d.s("horizontal"), "1p0");
  EXPECT_EQ(items(), 1u) << "no preview until it is asked for";
  f.app.ui_state.dialog->set("count", json::Value("2"));
  f.app.ui_state.dialog->set("preview", json::Value(true));
  f.frame();
  EXPECT_EQ(items(), 3u);
  const std::uint64_t revision = f.session.active_doc()->revision;
  f.frame();
  EXPECT_EQ(f.session.active_doc()->revision, revision) << "the same arguments are not sent again";
  f.app.ui_state.dialog->set("count", json::Value("3"));
  f.frame();
  EXPECT_EQ(items(), 4u) << "a new preview replaces the last";
  f.app.ui_state.dialog->set("count", json::Value("0"));
  f.frame();
  EXPECT_EQ(f.app.ui_state.dialog->s("status"),
            "invalid parameters for `edit.stepAndRepeat`: `count` must be between 1 and 1000");
  f.app.ui_state.dialog->set("preview", json::Value(false));
  f.frame();
  EXPECT_EQ(items(), 1u);
  EXPECT_FALSE(f.app.ui_state.dialog->field("_previewed"));
  EXPECT_FALSE(f.app.ui_state.dialog->field("status"));
  f.app.ui_state.dialog->set("count", json::Value("2"));
  f.app.ui_state.dialog->set("preview", json::Value(true));
  f.frame();
  ASSERT_EQ(items(), 3u);
  ASSERT_TRUE(dialogs::confirm(f.app));
  EXPECT_FALSE(f.app.ui_state.dialog);
  EXPECT_EQ(items(), 3u);
  ASSERT_TRUE(f.session.execute("edit.undo", json::Object()));
  EXPECT_EQ(items(), 1u) << "the copies are one undo step";
  // A refusal at OK keeps the dialog, with the reason.
  dialogs::set_dialog(f.app, Dialog::new_("cmd:edit.stepAndRepeat", obj({{"count", "1001"}})));
  EXPECT_FALSE(dialogs::confirm(f.app));
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.dialog->s("status"),
            "invalid parameters for `edit.stepAndRepeat`: `count` must be between 1 and 1000");
}

// ---- Table of Contents ----

json::Value toc_js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

TEST(TocDialog, SeparatorNotationsAndRows) {
  EXPECT_EQ(dialogs::toc_separator_shown("\u2003\t. \u2002"), "^m^t. ^>");
  EXPECT_EQ(dialogs::toc_separator_typed("^t^>"), "\t\u2002");
  EXPECT_EQ(dialogs::toc_separator_typed("^x^^m"), "^x^\u2003");
  const struct {
    const char* included;
    const char* rows;  // the rows written back, or "" for none
  } cases[] = {
      // Objects keep their keys in byte order.
      {R"([{"style": "H1"}])", R"([{"entryStyle":"","level":0,"pageNumber":"","separator":"","style":"H1"}])"},
      {R"([{"style": "H1", "level": 2, "other": [1], "separator": "^t"}])",
       R"([{"entryStyle":"","level":2,"pageNumber":"","separator":"^t","style":"H1"}])"},
      {R"(["H1"])", ""},
      {R"([{"style": 3}])", ""},
      {R"([{"style": "H1", "level": 256}])", ""},
      {R"([{"style": "H1", "level": 1.5}])", ""},
      {R"({"style": "H1"})", ""},
  };
  for (const auto& c : cases) {
    Dialog d;
    d.set("included", toc_js(c.included));
    const std::vector<dialogs::TocRow> rows = dialogs::toc_rows(d);
    const std::string written = rows.empty() ? "" : compact(dialogs::toc_rows_json(rows));
    EXPECT_EQ(written, c.rows) << c.included;
    // What the dialog writes back reads as the same rows.
    Dialog again;
    again.set("included", dialogs::toc_rows_json(rows));
    EXPECT_EQ(dialogs::toc_rows(again), rows) << c.included;
  }
  // Only what a row sets goes to the command, the separator always and typed.
  const std::vector<dialogs::TocRow> rows = {{"H1", 1, "", "", "^t"}, {"H2", 2, "Own", "before", ". ^m"}};
  EXPECT_EQ(compact(dialogs::toc_params(rows)),
            "[{\"level\":1,\"separator\":\"\\t\",\"style\":\"H1\"},"
            "{\"entryStyle\":\"Own\",\"level\":2,\"pageNumber\":\"before\",\"separator\":\". \u2003\",\"style\":\"H2\"}]");
}

// Add and Remove point at the list they move a style to, which stands at the other side when the body
// is mirrored (in Arabic the arrow opens the label, at its right end).
TEST(TocDialog, ArrowsPointAtTheListTheyMoveTo) {
  struct Case {
    const char* language;
    const char* add;
    const char* remove;
  };
  const Case cases[] = {
      {"", "\u2190 Add", "Remove \u2192"},
      {"ar", "\u2192 \u0625\u0636\u0627\u0641\u0629", "\u0625\u0632\u0627\u0644\u0629 \u2190"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Fixture f;
    f.app.ui_state.language = c.language;
    ASSERT_TRUE(f.session.execute("file.new", json::Object()));
    dialogs::open_toc(f.app);
    f.frame();
    f.frame();
    EXPECT_TRUE(f.has_button(c.add));
    EXPECT_TRUE(f.has_button(c.remove));
  }
}

TEST(TocDialog, OpensFromTheDocumentAndOkGeneratesTheTable) {
  Fixture f;
  dialogs::open_toc(f.app);
  EXPECT_FALSE(f.app.ui_state.dialog) << "no document, no dialog";
  ASSERT_TRUE(f.session.execute("file.new", json::Object()));
  ASSERT_TRUE(f.session.execute("style.paragraph.create", toc_js(R"({"name": "Heading"})")));
  ASSERT_TRUE(f.session.execute("frame.create", toc_js(R"({"rect": [72, 72, 300, 200], "content": "text",
      "text": "Overview", "caret": true})")));
  ASSERT_TRUE(f.session.execute("style.paragraph.apply", toc_js(R"({"name": "Heading"})")));
  dialogs::open_toc(f.app);
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.dialog->id, "cmd:toc.generate");
  const json::Value* styles = f.app.ui_state.dialog->field("styles");
  ASSERT_TRUE(styles && styles->if_array());
  EXPECT_EQ(compact(*f.app.ui_state.dialog->field("included")), "[]");
  EXPECT_EQ(f.app.ui_state.dialog->s("title"), "Contents");
  EXPECT_FALSE(f.app.ui_state.dialog->b("hasToc"));
  // "Heading" chosen in Other Styles and added: a row of level 1 after the tab separator.
  f.app.ui_state.dialog->set("other", json::Value("Heading"));
  for (int i = 0; i < 3; ++i) f.frame();
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "\u2190 Add"));
  f.frame();
  EXPECT_EQ(compact(*f.app.ui_state.dialog->field("included")),
            R"([{"entryStyle":"","level":1,"pageNumber":"after","separator":"^t","style":"Heading"}])");
  EXPECT_EQ(f.app.ui_state.dialog->s("other"), "");
  ASSERT_TRUE(dialogs::confirm(f.app));
  EXPECT_FALSE(f.app.ui_state.dialog);
  const Document& doc = *f.session.active_doc()->document;
  ASSERT_TRUE(doc.toc);
  EXPECT_EQ(doc.toc->entries, (std::vector<TocEntry>{{"Heading", 1, std::nullopt, TocPageNumber::after, std::nullopt}}));
  EXPECT_EQ(std::string(doc.story(doc.toc->story)->text), "Contents\nOverview\t1");

  // Opened again: the table's rows, replace on; a failure comes back in the status line.
  dialogs::open_toc(f.app);
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_TRUE(f.app.ui_state.dialog->b("hasToc"));
  EXPECT_TRUE(f.app.ui_state.dialog->b("replace"));
  EXPECT_EQ(compact(*f.app.ui_state.dialog->field("included")),
            R"([{"entryStyle":"","level":1,"pageNumber":"after","separator":"^t","style":"Heading"}])");
  f.app.ui_state.dialog->set("included", toc_js(R"([{"style": "Heading", "level": 12, "separator": "^t"}])"));
  EXPECT_FALSE(dialogs::confirm(f.app));
  ASSERT_TRUE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.dialog->s("status"), "invalid parameters for `toc.generate`: level 12 of `Heading` is not 1–9");
}

}  // namespace dialogs_test
}  // namespace qv::ui
