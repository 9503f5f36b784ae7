// The Footnote Options dialog: what OK sends to "footnote.options" (both pages, numbers cut to whole
// counts, lengths in points with those that do not read left out, separators in typed notation),
// an unchanged OK leaving the document and its history alone, an edit landing as one undo step with
// the rule tint kept, a refusal bringing the dialog back with its page, and the two pages as drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/footnote_options.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace footnote_options_dialog_test {

using testing::compact;
using testing::obj;

// The dialog as the opener builds it over a new document whose rule tint is 0.4 and separator a tab.
// With `swatches` false the document is the same without any swatch.
struct Opened {
  Session session;
  DesignApp app{session, {}};
  explicit Opened(bool swatches = true) {
    EXPECT_TRUE(session.execute("file.new", json::Value(json::Object())));
    if (!swatches) {
      Document bare = *session.active_doc()->document;
      bare.swatches.clear();
      session.add_document(DocState(std::move(bare), std::nullopt));
    }
    EXPECT_TRUE(session.execute("footnote.options", obj({{"rule", obj({{"tint", 0.4}})}})));
    EXPECT_TRUE(app.run("app.footnoteOptionsDialog", json::Value(json::Object())));
  }
  Dialog& dialog() { return *app.ui_state.dialog; }
  const FootnoteOptions& options() const { return session.active_doc()->document->footnote_options; }
  std::size_t steps() const { return session.active_doc()->history.undo.size(); }
};

TEST(FootnoteOptionsDialog, WhatOkSends) {
  const struct {
    const char* what;
    json::Value edits;
    const char* key;   // the argument looked at; "" for its absence from the top level
    const char* sent;  // its compact JSON, or "absent"
  } cases[] = {
      {"start at, a fraction cut", obj({{"startAt", "2.7"}}), "startAt", "2"},
      {"start at, negative", obj({{"startAt", "-5"}}), "startAt", "0"},
      {"start at, past 32 bits", obj({{"startAt", "1e12"}}), "startAt", "4294967295"},
      {"start at, no number", obj({{"startAt", "two"}}), "startAt", "1"},
      {"start at, missing", obj({}), "startAt", "1"},
      {"a pica", obj({{"spaceBefore", "1p"}}), "spaceBefore", "12.0"},
      {"a bare number is points", obj({{"spaceBefore", "12"}}), "spaceBefore", "12.0"},
      {"emptied: left out", obj({{"spaceBefore", ""}}), "spaceBefore", "absent"},
      {"not a length: left out", obj({{"firstBaselineMin", "deep"}}), "firstBaselineMin", "absent"},
      {"the tab code", obj({{"separator", "^t"}}), "separator", R"("\t")"},
      {"an em space and a space", obj({{"separator", "^m "}}), "separator", "\"\u2003 \""},
      {"an en space", obj({{"separator", "x^>"}}), "separator", "\"x\u2002\""},
      {"span, not a boolean", obj({{"spanColumns", "yes"}}), "spanColumns", "false"},
      {"a string field holding a number", obj({{"prefix", 7}}), "prefix", R"("7")"},
      {"with the Layout page showing, the numbering still goes", obj({{"tab", "layout"}, {"style", "upperRoman"}}),
       "style", R"("upperRoman")"},
  };
  for (const auto& c : cases) {
    Opened o;
    for (const json::Member& m : c.edits.if_object()->members()) o.dialog().set(m.key, m.value);
    const json::Object args = dialogs::footnote_options_args(o.dialog());
    const json::Value* v = args.find(c.key);
    EXPECT_EQ(v ? compact(*v) : std::string("absent"), c.sent) << c.what;
    EXPECT_EQ(args.find("tab"), nullptr) << c.what;
  }
  // The rule: its tint never goes, an unreadable length is left out of it.
  Opened o;
  o.dialog().set("rule.width", json::Value("wide"));
  o.dialog().set("rule.weight", json::Value("2"));
  const json::Object args = dialogs::footnote_options_args(o.dialog());
  EXPECT_EQ(compact(*args.find("rule")), R"({"color":"[Black]","leftIndent":0.0,"offset":0.0,"on":true,"weight":2.0})");
}

TEST(FootnoteOptionsDialog, UnchangedOkChangesNothingAndAnEditIsOneStep) {
  Opened o;
  const FootnoteOptions before = o.options();
  const std::size_t steps = o.steps();
  EXPECT_EQ(o.dialog().s("separator"), "^t");
  ASSERT_TRUE(dialogs::confirm(o.app));
  EXPECT_FALSE(o.app.ui_state.dialog);
  EXPECT_EQ(o.options(), before);
  EXPECT_EQ(o.steps(), steps);

  // Both pages edited, then OK: one undo step; the tint stays and an emptied length keeps its value.
  ASSERT_TRUE(o.session.execute("footnote.options", obj({{"spaceBetween", 3}})));
  ASSERT_TRUE(o.app.run("app.footnoteOptionsDialog", json::Value(json::Object())));
  o.dialog().set("style", json::Value("lowerLetters"));
  o.dialog().set("spaceBefore", json::Value("1p6"));
  o.dialog().set("spaceBetween", json::Value(""));
  o.dialog().set("rule.on", json::Value(true));
  o.dialog().set("separator", json::Value("^m"));
  const std::size_t edited_from = o.steps();
  ASSERT_TRUE(dialogs::confirm(o.app));
  EXPECT_EQ(o.steps(), edited_from + 1);
  EXPECT_EQ(o.options().style, attrs::NumberStyle::lowerLetters);
  EXPECT_EQ(o.options().space_before, 18);
  EXPECT_EQ(o.options().space_between, 3);
  EXPECT_TRUE(o.options().rule.on);
  EXPECT_FLOAT_EQ(static_cast<float>(o.options().rule.tint), 0.4f);
  EXPECT_EQ(o.options().separator, "\u2003");
}

TEST(FootnoteOptionsDialog, ARefusalBringsTheDialogBackWithItsPage) {
  Opened o;
  const FootnoteOptions before = o.options();
  const std::size_t steps = o.steps();
  o.dialog().set("style", json::Value(""));
  o.dialog().set("tab", json::Value("layout"));
  o.dialog().set("prefix", json::Value("["));
  const auto r = dialogs::confirm(o.app);
  ASSERT_FALSE(r);
  ASSERT_TRUE(o.app.ui_state.dialog);
  EXPECT_EQ(o.dialog().id, "footnoteOptions");
  EXPECT_EQ(o.dialog().s("status"), r.error());
  EXPECT_EQ(o.dialog().s("tab"), "layout");
  EXPECT_EQ(o.dialog().s("prefix"), "[");
  EXPECT_EQ(o.app.ui_state.status, r.error());
  EXPECT_EQ(o.options(), before);
  EXPECT_EQ(o.steps(), steps);
}

// The dialog drawn by the harness over the real engine.
struct Drawn : Opened {
  testing::Harness h;
  testing::DesignHost host{app};
  explicit Drawn(bool swatches = true) : Opened(swatches) { h.settle(host); }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    bool in = false;
    for (const WidgetRecord& w : h.widgets()) {
      in = in || (w.role == WidgetRole::Button && w.label == "Numbering and Formatting");
      if (in && (w.role == WidgetRole::Label || w.role == WidgetRole::Checkbox)) out.push_back(w.label);
    }
    return out;
  }
  bool marked(const char* page) const {
    const auto b = h.find(WidgetRole::Button, page);
    return b && b->state.selected;
  }
};

TEST(FootnoteOptionsDialog, TheTwoPages) {
  Drawn f;
  EXPECT_TRUE(f.marked("Numbering and Formatting"));
  EXPECT_FALSE(f.marked("Layout"));
  EXPECT_EQ(f.labels(), (std::vector<std::string>{"Numbering", "Style:", "Start at:", "Restart Numbering Every:",
                                                  "Show Prefix/Suffix in:", "Prefix:", "Suffix:",
                                                  "Footnote Reference Number in Text", "Position:", "Character Style:",
                                                  "Footnote Formatting", "Paragraph Style:", "Separator:"}));
  // The drop-downs show their translated labels and the style names.
  for (const char* face : {"1, 2, 3, 4...", "Never (continuous)", "None", "Apply Superscript", "[Basic Paragraph]"}) {
    EXPECT_TRUE(f.h.find(WidgetRole::Other, face)) << face;
  }
  for (const char* key : {"startAt", "prefix", "suffix", "separator"}) EXPECT_TRUE(f.h.find(WidgetRole::TextField, key)) << key;

  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "Layout"));
  f.h.settle(f.host);
  EXPECT_EQ(f.dialog().s("tab"), "layout");
  EXPECT_TRUE(f.marked("Layout"));
  EXPECT_EQ(f.labels(), (std::vector<std::string>{"Spacing Options", "Minimum Space Before First Footnote:",
                                                  "Space Between Footnotes:", "First Baseline", "Offset:", "Min:",
                                                  "Span Footnotes Across Columns", "Rule Above", "Rule On", "Weight:",
                                                  "Color:", "Width:", "Offset:", "Left Indent:"}));
  // The colour list: every swatch of the document, by name (the face the control bar shows for the
  // default "[Black]" is another widget of that label).
  f.dialog().set("rule.color", json::Value("C=100 M=0 Y=0 K=0"));
  f.h.settle(f.host);
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Other, "C=100 M=0 Y=0 K=0"));
  f.h.settle(f.host);
  std::size_t listed = 0;
  for (const Swatch& s : f.session.active_doc()->document->swatches) listed += f.h.find(WidgetRole::MenuItem, s.name).has_value();
  EXPECT_EQ(listed, f.session.active_doc()->document->swatches.size());
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "[Paper]"));
  f.h.settle(f.host);
  EXPECT_EQ(f.dialog().s("rule.color"), "[Paper]");
  const bool rule_on = f.dialog().b("rule.on");
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Checkbox, "Rule On"));
  f.h.settle(f.host);
  EXPECT_NE(f.dialog().b("rule.on"), rule_on);

  // Any other page name shows the first page, neither button marked.
  f.dialog().set("tab", json::Value("other"));
  f.h.settle(f.host);
  EXPECT_FALSE(f.marked("Numbering and Formatting"));
  EXPECT_FALSE(f.marked("Layout"));
  EXPECT_TRUE(f.h.find(WidgetRole::Label, "Start at:"));
}

// A long swatch library: the Layout page draws with the colour list closed, and opened the list holds
// every swatch. (That a closed list costs nothing per swatch is a speed property, left to timing
// outside the tests.)
TEST(FootnoteOptionsDialog, ALongSwatchLibraryIsListedWhenOpened) {
  Drawn f;
  Document big = *f.session.active_doc()->document;
  const Swatch model = big.swatches.back();
  for (int i = 0; i < 50000; ++i) {
    Swatch s = model;
    s.name = "Imported library colour number " + std::to_string(i);
    big.swatches.push_back(std::move(s));
  }
  f.session.add_document(DocState(std::move(big), std::nullopt));
  ASSERT_TRUE(f.app.run("app.footnoteOptionsDialog", json::Value(json::Object())));
  f.h.settle(f.host);
  f.dialog().set("tab", json::Value("layout"));
  f.h.settle(f.host);
  for (int i = 0; i < 5; ++i) f.h.frame(f.host);
  EXPECT_FALSE(f.h.find(WidgetRole::MenuItem, "Imported library colour number 0"));
  // Opened, the list holds them all.
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Other, f.dialog().s("rule.color")));
  f.h.settle(f.host);
  EXPECT_TRUE(f.h.find(WidgetRole::MenuItem, "Imported library colour number 0"));
}

TEST(FootnoteOptionsDialog, WithoutSwatchesTheColourShowsItsText) {
  Drawn f(false);
  ASSERT_TRUE(f.session.active_doc()->document->swatches.empty());
  f.dialog().set("tab", json::Value("layout"));
  f.dialog().set("rule.color", json::Value("Gone"));
  f.h.settle(f.host);
  // The menu bar's titles are menu items too: the list adds none to them.
  const auto items = [&] {
    std::size_t n = 0;
    for (const WidgetRecord& w : f.h.widgets()) n += w.role == WidgetRole::MenuItem;
    return n;
  };
  const std::size_t closed = items();
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Other, "Gone"));
  f.h.settle(f.host);
  EXPECT_EQ(items(), closed);
  ASSERT_TRUE(f.h.find(WidgetRole::Other, "Gone"));
}

}  // namespace footnote_options_dialog_test
}  // namespace qv::ui
