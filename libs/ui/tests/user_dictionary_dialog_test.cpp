// The User Dictionary dialog as a person uses it: Add and Remove run the hyphenation-exception
// commands at once, the list follows the document (undo included), a refused word stays in the field
// with the reason in the status bar, and OK only closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace {

struct Fixture {
  Session session;
  DesignApp app{session, {}};
  testing::Harness h;
  testing::DesignHost host{app};
  Fixture() {
    EXPECT_TRUE(session.execute("file.new", json::Value(json::Object())));
    dialogs::set_dialog(app, Dialog::new_("userDictionary", testing::obj({{"word", ""}})));
    h.frame(host);
    h.settle(host);  // the dialog takes the size of its body
  }
  std::string listed() { return json::to_compact(*session.execute("hyphenation.list", json::Value(json::Object()))).value(); }
  std::size_t removes() const {
    std::size_t n = 0;
    for (const WidgetRecord& w : h.widgets()) n += w.role == WidgetRole::Button && w.label == "Remove";
    return n;
  }
  // Types into the field as the dialog holds it, then clicks Add.
  void add(const std::string& word) {
    app.ui_state.dialog->set("word", json::Value(word));
    h.frame(host);
    ASSERT_TRUE(h.click(host, WidgetRole::Button, "Add"));
    h.frame(host);
  }
};

TEST(UserDictionaryDialog, AddRemoveAndTheListFollowsTheDocument) {
  Fixture f;
  EXPECT_EQ(f.removes(), 0u);
  f.add("  ex~am~ple ");
  EXPECT_EQ(f.listed(), R"(["ex~am~ple"])");
  EXPECT_EQ(f.app.ui_state.dialog->s("word"), "");
  f.add("wor~der");
  EXPECT_EQ(f.listed(), R"(["ex~am~ple","wor~der"])");
  EXPECT_EQ(f.removes(), 2u);
  // Blank: nothing is run.
  const std::size_t steps = f.session.active_doc()->history.undo.size();
  f.add("   ");
  EXPECT_EQ(f.session.active_doc()->history.undo.size(), steps);
  // Refused: the word stays for correcting, the reason goes to the status bar.
  f.add("~~");
  EXPECT_EQ(f.app.ui_state.dialog->s("word"), "~~");
  EXPECT_EQ(f.app.ui_state.status, "User Dictionary: invalid parameters for `hyphenation.addException`: missing word");
  // The first row's Remove.
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "Remove"));
  f.h.frame(f.host);
  EXPECT_EQ(f.listed(), R"(["wor~der"])");
  EXPECT_EQ(f.removes(), 1u);
  // Undone elsewhere, the row comes back.
  ASSERT_TRUE(f.session.execute("edit.undo", json::Value(json::Object())));
  f.h.frame(f.host);
  EXPECT_EQ(f.removes(), 2u);
  // OK closes without a word in the status bar; the changes stay.
  f.app.ui_state.status.clear();
  f.h.settle(f.host);
  ASSERT_TRUE(f.h.click(f.host, WidgetRole::Button, "  OK  "));
  f.h.frame(f.host);
  EXPECT_FALSE(f.app.ui_state.dialog);
  EXPECT_EQ(f.app.ui_state.status, "");
  EXPECT_EQ(f.listed(), R"(["ex~am~ple","wor~der"])");
}

}  // namespace
}  // namespace qv::ui
