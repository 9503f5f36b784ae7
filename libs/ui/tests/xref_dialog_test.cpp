// The New Cross-Reference dialog: the destination rows it lists (empty paragraphs left out but
// counted, the first 52 characters, the style filter, the anchors or their absence), the format it
// picks, and what OK sends to "xref.insert", checked through the document it changes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_write.hpp"
#include "doc/attrs/styles.hpp"
#include "ui/dialogs/style_options.hpp"
#include "kit/i18n.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace xref_dialog_test {

using testing::obj;

// Story 1: "Intro", an empty paragraph, one of a table marker only, a 60-letter one in "Heading";
// story 2: "\uE00BKept" starting with the anchor "kept". The caret at the end of story 2.
Document xref_dialog_document() {
  Document doc;
  Story one = Story::with_text(StoryId{1}, "Intro\n\n\uE009\n" + std::string(60, 'x'), ParaFormat{});
  one.paras[3].style = "Heading";
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(one)));
  Story two = Story::with_text(StoryId{2}, "Kept", ParaFormat{});
  two.insert_anchor(0, "kept");
  doc.stories.insert_or_assign(StoryId{2}, share(std::move(two)));
  styles::Styles st;
  st.paragraph.push_back(styles::ParagraphStyle{.name = "Heading"});
  doc.styles = share(std::move(st));
  doc.xref_formats = xref::default_formats();
  return doc;
}

struct Fixture {
  Session session;
  DesignApp app{session, {}};
  testing::Harness h;
  testing::DesignHost host{app};
  explicit Fixture(Document doc = xref_dialog_document()) {
    session.add_document(DocState(std::move(doc), std::nullopt));
    session.active_doc()->selection.text = TextSel{StoryId{2}, 7, 7, std::nullopt, std::nullopt};
    h.frame(host);
  }
  void open(json::Value fields = obj({})) {
    dialogs::set_dialog(app, Dialog::new_("insertXref", std::move(fields)));
    h.settle(host);
  }
  // The dialog's list rows (the menu bar's items come before its "Link To:"), a chosen one marked.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    bool in_dialog = false;
    for (const WidgetRecord& w : h.widgets()) {
      in_dialog = in_dialog || (w.role == WidgetRole::Label && w.label == "Link To:");
      if (in_dialog && w.role == WidgetRole::MenuItem) out.push_back(w.label + (w.state.selected ? " *" : ""));
    }
    return out;
  }
  bool shows(std::string_view label) const { return h.find(WidgetRole::Label, label).has_value(); }
};

TEST(XrefDialog, ListsParagraphsByStyleOrAnchorsAndPicksTheFirstFormat) {
  const std::string fifty_two(52, 'x');
  // The style rows: "[All Paragraphs]", then the document's paragraph styles, the one of the filter marked.
  const auto styles_then = [](std::string_view marked, std::vector<std::string> rest) {
    std::vector<std::string> out{std::string("[All Paragraphs]") + (marked == "[All Paragraphs]" ? " *" : "")};
    const Document doc = xref_dialog_document();
    for (const auto& st : doc.styles->paragraph) out.push_back(st.name + (st.name == marked ? " *" : ""));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };
  const struct {
    const char* what;
    json::Value fields;
    std::vector<std::string> rows;
  } cases[] = {
      {"every paragraph with text", obj({}), styles_then("[All Paragraphs]", {"Intro", fifty_two, "Kept"})},
      {"the chosen one marked", obj({{"target", "1:3"}}), styles_then("[All Paragraphs]", {"Intro", fifty_two + " *", "Kept"})},
      {"one style", obj({{"style", "Heading"}, {"target", "2:0"}}), styles_then("Heading", {fifty_two})},
      {"the anchors", obj({{"linkTo", "anchor"}, {"target", "a:33554433"}}), {"kept *"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.open(c.fields);
    EXPECT_EQ(f.rows(), c.rows) << c.what;
    EXPECT_EQ(f.app.ui_state.dialog->s("format"), "Full Paragraph & Page Number") << c.what;
  }
  // Clicks write the filter and the destination.
  Fixture f;
  f.open();
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "Heading"));
  f.h.settle(f.host);
  EXPECT_EQ(f.app.ui_state.dialog->s("style"), "Heading");
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, fifty_two));
  f.h.settle(f.host);
  EXPECT_EQ(f.app.ui_state.dialog->s("target"), "1:3");

  Document bare = xref_dialog_document();
  bare.stories.insert_or_assign(StoryId{2}, share(Story::with_text(StoryId{2}, "Kept", ParaFormat{})));
  bare.xref_formats.clear();
  Fixture none(std::move(bare));
  none.open(obj({{"linkTo", "anchor"}}));
  EXPECT_TRUE(none.shows("No text anchors in this document."));
  EXPECT_TRUE(none.rows().empty());
  EXPECT_EQ(none.app.ui_state.dialog->s("format"), "");
}

// The filter names the built-in styles ("[Basic Paragraph]") in the interface language and the
// document's own as written; a click still filters by the stored name.
TEST(XrefDialog, BuiltInStylesInTheInterfaceLanguage) {
  Document doc = xref_dialog_document();
  styles::Styles st = *doc.styles;
  st.paragraph.insert(st.paragraph.begin(), styles::ParagraphStyle{.name = "[Basic Paragraph]"});
  doc.styles = share(std::move(st));
  Fixture f(std::move(doc));
  f.app.ui_state.language = "de";
  f.open();
  std::vector<std::string> rows;
  bool in_dialog = false;
  for (const WidgetRecord& w : f.h.widgets()) {
    in_dialog = in_dialog || (w.role == WidgetRole::Label && w.label == i18n::tr("de", "Link To:"));
    if (in_dialog && w.role == WidgetRole::MenuItem) rows.push_back(w.label);
  }
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], i18n::tr("de", "[All Paragraphs]"));
  EXPECT_EQ(rows[1], i18n::tr("de", "[Basic Paragraph]"));
  EXPECT_NE(rows[1], "[Basic Paragraph]");
  EXPECT_NE(std::ranges::find(rows, "Heading"), rows.end());
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, rows[1]));
  f.h.settle(f.host);
  EXPECT_EQ(f.app.ui_state.dialog->s("style"), "[Basic Paragraph]");
}

// The built-in formats are listed in the interface language and a user's own as written; the
// dialog keeps, and OK sends, the stored English name.
TEST(XrefDialog, BuiltInFormatsInTheInterfaceLanguage) {
  Document doc = xref_dialog_document();
  doc.xref_formats.push_back(XrefFormat{"Seite und Absatz", "<pageNum />"});
  Fixture f(std::move(doc));
  f.app.ui_state.language = "de";
  f.open(obj({{"target", "a:33554433"}}));
  // The popup is placed by the size it had: a few rounds until it stands still.
  const auto settle = [&] {
    for (int i = 0; i < 3; ++i) f.h.settle(f.host);
  };
  settle();
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Other, "Ganzer Absatz und Seitenzahl"));
  settle();
  EXPECT_TRUE(f.h.find(WidgetRole::MenuItem, "Seite und Absatz"));
  EXPECT_FALSE(f.h.find(WidgetRole::MenuItem, "Text Anchor Name"));
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "Textankername"));
  settle();
  EXPECT_EQ(f.app.ui_state.dialog->s("format"), "Text Anchor Name");
  EXPECT_TRUE(f.h.find(WidgetRole::Other, "Textankername"));
  ASSERT_TRUE(dialogs::confirm(f.app));
  const Story& two = *f.session.active_doc()->document->story(StoryId{2});
  ASSERT_EQ(two.xrefs.size(), 1u);
  EXPECT_EQ(two.xrefs[0]->format, "Text Anchor Name");
}

TEST(XrefDialog, RowsShowTheirWholeTextAndFollowTheDocument) {
  Fixture f;
  f.open(obj({{"style", "Heading"}}));
  ASSERT_EQ(f.rows().back(), std::string(52, 'x'));
  // A paragraph typed while the dialog is open is listed in the next frame, under the filter of the
  // moment; its text shows whole, "##" included, and a click on it chooses it.
  ASSERT_TRUE(f.session.execute("text.insert", obj({{"text", "\nIssue ##5"}})));
  f.h.settle(f.host);
  EXPECT_EQ(f.rows().back(), std::string(52, 'x'));
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "[All Paragraphs]"));
  f.h.settle(f.host);
  EXPECT_EQ(f.rows().back(), "Issue ##5");
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "Issue ##5"));
  f.h.settle(f.host);
  EXPECT_EQ(f.app.ui_state.dialog->s("target"), "2:1");
  // The text anchors, made after the dialog first listed them, by name; switching back and forth
  // keeps the destination until an anchor is clicked.
  ASSERT_TRUE(f.session.execute("anchor.create", obj({{"name", "a##b"}})));
  f.app.ui_state.dialog->set("linkTo", json::Value("anchor"));
  f.h.settle(f.host);
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"kept", "a##b"}));
  EXPECT_EQ(f.app.ui_state.dialog->s("target"), "2:1");
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::MenuItem, "a##b"));
  f.h.settle(f.host);
  EXPECT_EQ(f.app.ui_state.dialog->s("target"), "a:33554434");
}

TEST(XrefDialog, OkSendsTheDestinationOrStaysOpenWithoutOne) {
  const struct {
    const char* target;
    const char* format;
    std::optional<CrossRef> inserted;  // into story 2, after its text
    const char* error;                 // the confirmation's error, "" when it succeeds
  } cases[] = {
      {"a:33554433", "Page Number", CrossRef{.target = 33554433, .format = "Page Number"}, ""},
      {"1:3", "Paragraph Text", CrossRef{.target = (1ull << 24) + 1, .format = "Paragraph Text"}, ""},
      {"x:y", "Paragraph Text", std::nullopt, "invalid parameters for `xref.insert`: no such story"},
      {"a:", "Paragraph Text", std::nullopt, "invalid parameters for `xref.insert`: no anchor 0"},
      {"1:9", "nope", std::nullopt, "invalid parameters for `xref.insert`: no cross-reference format `nope`"},
      {"", "Paragraph Text", std::nullopt, "no destination chosen"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.open(obj({{"target", c.target}, {"format", c.format}}));
    const auto r = dialogs::confirm(f.app);
    EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.target;
    const Story& two = *f.session.active_doc()->document->story(StoryId{2});
    if (c.inserted) {
      ASSERT_EQ(two.xrefs.size(), 1u) << c.target;
      EXPECT_EQ(*two.xrefs[0], *c.inserted) << c.target;
      EXPECT_EQ(std::string(two.text).substr(7), "\uE00C") << c.target;
    } else {
      EXPECT_TRUE(two.xrefs.empty()) << c.target;
    }
    // Only a missing destination keeps the dialog, with its message.
    const bool kept = std::string_view(c.target).empty();
    ASSERT_EQ(f.app.ui_state.dialog.has_value(), kept) << c.target;
    if (kept) {
      EXPECT_EQ(f.app.ui_state.dialog->s("status"), "Choose a destination paragraph or text anchor.");
      f.h.settle(f.host);
      EXPECT_TRUE(f.shows("Choose a destination paragraph or text anchor."));
    }
  }
}

}  // namespace xref_dialog_test
}  // namespace qv::ui
