// The Color Picker dialog as a person uses it: what it shows for the colour its opener gave, the hex
// digits typed over, OK applying the colour to the selection (or reopening with the engine's refusal),
// and the colour field's reading of its array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/color_picker.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace {

struct Picker {
  Session session;
  DesignApp app{session, {}};
  testing::Harness h;
  testing::DesignHost host{app};
  explicit Picker(const json::Value& fields) {
    EXPECT_TRUE(session.execute("file.new", json::Value(json::Object())));
    dialogs::set_dialog(app, Dialog::new_("colorPicker", fields));
    h.frame(host);
    h.settle(host);
  }
  std::string readout() const {
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Label && w.label.starts_with("C ")) return w.label;
    }
    return "?";
  }
  std::string hex() const { return app.ui_state.dialog ? app.ui_state.dialog->s("hex") : "(closed)"; }
  // Clicks into the hex editor, selects what it holds and types `text`, each in a frame of its own.
  void type_hex(const std::string& text) {
    ASSERT_TRUE(h.click(host, WidgetRole::TextField, "hex"));
    Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    h.key(Key::A, ctrl);
    // The key's release comes a frame later; while Ctrl is held the editor takes no characters.
    h.frame(host);
    h.frame(host);
    h.type(text);
    h.frame(host);
    h.frame(host);
  }
};

TEST(ColorPickerDialog, ShowsTheOpenersColourAndKeepsItsTextUntilEdited) {
  struct Case {
    const char* fields;
    const char* readout;
  };
  const Case cases[] = {
      {R"({"hex": "red", "target": "fill", "text": false})", "C 0%  M 100%  Y 100%  K 0%"},
      {R"({"hex": "#ffffff", "target": "fill", "text": false})", "C 0%  M 0%  Y 0%  K 0%"},
      {R"({"hex": "#000000", "target": "stroke", "text": false})", "C 0%  M 0%  Y 0%  K 100%"},
      {R"({"hex": "#336699", "target": "fill", "text": false})", "C 67%  M 33%  Y 0%  K 40%"},
      {R"({"hex": "not a colour", "target": "fill", "text": false})", "C 0%  M 0%  Y 0%  K 100%"},
      {R"({"target": "fill", "text": false})", "C 0%  M 0%  Y 0%  K 100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const json::Value fields = json::parse(c.fields).value();
    Picker p(fields);
    EXPECT_EQ(p.readout(), c.readout);
    // Drawing alone changes nothing: a name or a text that is no colour stays as the opener gave it.
    const json::Value* given = fields.find("hex");
    EXPECT_EQ(p.hex(), given ? given->as_string().value_or("") : "");
  }
  EXPECT_EQ(dialogs::picker_colour("red"), (dialogs::Rgb8{255, 0, 0}));
  EXPECT_EQ(dialogs::picker_colour(" #abc "), (dialogs::Rgb8{0xaa, 0xbb, 0xcc}));
  EXPECT_EQ(dialogs::picker_colour("#12345"), (dialogs::Rgb8{}));
}

TEST(ColorPickerDialog, TypedDigitsAreTakenWhenTheyParse) {
  Picker p(json::parse(R"({"hex": "red", "target": "fill", "text": false})").value());
  p.type_hex("#00ff80");
  EXPECT_EQ(p.hex(), "#00ff80");
  EXPECT_EQ(p.readout(), "C 100%  M 0%  Y 50%  K 0%");
  p.type_hex("abc");  // three digits
  EXPECT_EQ(p.hex(), "#aabbcc");
  // One digit too many does not parse: the colour stays.
  p.type_hex("aabbccd");
  EXPECT_EQ(p.hex(), "#aabbcc");
}

// A colour put in the open dialog (a control client's ui.dialog.set) is the one it shows and applies,
// whichever of its boxes has the keyboard: the first channel's since it opened, or the hex digits'
// once clicked into. The box's own text from before was written back over it ("#ff8000" set came
// back "#338000", the red channel's 51 put back). What is typed afterwards goes in as before.
TEST(ColorPickerDialog, AColourSetWhileABoxHasTheKeyboardStands) {
  Picker p(json::parse(R"({"hex": "#336699", "target": "fill", "text": false})").value());
  (void)p.app.ui_state.dialog->set_field("hex", json::Value("#ff8000"));
  p.h.frame(p.host);
  p.h.settle(p.host);
  EXPECT_EQ(p.hex(), "#ff8000");
  EXPECT_EQ(p.readout(), "C 0%  M 50%  Y 100%  K 0%");
  p.type_hex("#00ff80");
  EXPECT_EQ(p.hex(), "#00ff80");
  (void)p.app.ui_state.dialog->set_field("hex", json::Value("#102030"));
  p.h.frame(p.host);
  p.h.settle(p.host);
  EXPECT_EQ(p.hex(), "#102030") << "set while the hex digits have the keyboard";
  p.h.type("abc");
  p.h.frame(p.host);
  p.h.frame(p.host);
  EXPECT_EQ(p.hex(), "#aabbcc") << "typed over the colour set";
}

TEST(ColorPickerDialog, OkAppliesTheColourOrReopensWithTheRefusal) {
  // Nothing selected: the engine refuses, and the dialog comes back with the reason.
  Picker refused(json::parse(R"({"hex": "#336699", "target": "fill", "text": false})").value());
  ASSERT_TRUE(refused.h.click(refused.host, WidgetRole::Button, "  OK  "));
  refused.h.frame(refused.host);
  ASSERT_TRUE(refused.app.ui_state.dialog.has_value());
  EXPECT_EQ(refused.app.ui_state.dialog->id, "colorPicker");
  EXPECT_NE(refused.app.ui_state.dialog->s("status"), "");
  EXPECT_EQ(refused.hex(), "#336699");

  // A selected rectangle takes the colour as its fill, in one undo step.
  Picker p(json::parse(R"({"hex": "#336699", "target": "fill", "text": false})").value());
  ASSERT_TRUE(p.session.execute("frame.create", json::parse(R"({"rect": [10, 10, 110, 60], "content": "graphic"})").value()));
  const std::size_t steps = p.session.active_doc()->history.undo.size();
  ASSERT_TRUE(p.h.click(p.host, WidgetRole::Button, "  OK  "));
  p.h.frame(p.host);
  EXPECT_FALSE(p.app.ui_state.dialog.has_value());
  EXPECT_EQ(p.session.active_doc()->history.undo.size(), steps + 1);
  const auto inspected = p.session.execute("document.inspect", json::Value(json::Object()));
  ASSERT_TRUE(inspected);
  EXPECT_NE(json::to_compact(*inspected).value().find("R=51 G=102 B=153"), std::string::npos)
      << json::to_compact(*inspected).value().substr(0, 2000);
}

TEST(ColorField, ReadsAWholeRgbArrayOrGrey) {
  const dialogs::Rgb8 grey{128, 128, 128};
  const std::pair<const char*, dialogs::Rgb8> cases[] = {
      {"[10, 20, 30]", {10, 20, 30}}, {"[0, 0, 255]", {0, 0, 255}}, {"[300, 0, 0]", grey}, {"[1.5, 0, 0]", grey},
      {"[-1, 0, 0]", grey},           {"[1, 2]", grey},             {"\"#ff0000\"", grey}, {"null", grey},
  };
  for (const auto& [text, want] : cases) {
    const json::Value v = json::parse(text).value();
    EXPECT_EQ(dialogs::color_field_value(&v), want) << text;
  }
  EXPECT_EQ(dialogs::color_field_value(nullptr), grey);
}

}  // namespace
}  // namespace qv::ui
