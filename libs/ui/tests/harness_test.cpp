/*
 * Runs the headless harness with no real window: a drawing callback or App is run for one frame at
 * a time, and the tests then ask what that frame drew and did. Input goes in between frames and is
 * seen by the next one, so a check on its effect needs a frame first. Widgets are found by role
 * and label among those the frame recorded. Commands go to a recorder that notes the calls and
 * gives set answers, which lets a test follow typed text from the events through a button to the
 * command's parameters.
 */
#include "ui/testing/harness.hpp"

#include <gtest/gtest.h>

#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"

namespace qv::ui {
namespace harness_test {

// A small screen: a label, and a button that runs an engine command with what was typed.
struct Screen : App {
  // Must be set before a click is drawn, as ui() calls through it without a check; frames with no
  // click leave it alone.
  Session* session = nullptr;
  std::string typed;
  void ui(Context& ctx, Rect) override {
    for (const Event& e : ctx.input().events()) {
      // The text grows over frames and is never cleared. Events are taken in order, so a Copy in
      // the same frame as some text copies what came before it.
      if (const auto* t = std::get_if<event::Text>(&e)) typed += text_of(*t);
      if (std::holds_alternative<event::Copy>(e)) ctx.copy_text(typed);
    }
    rtl::label(ctx, "Document name");
    const bool clicked = ImGui::Button("Rename");
    // The rectangle and the hovered and active states below belong to the last ImGui item, so no
    // other item may be drawn between the button and its record.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // A plain ImGui button is recorded by hand here; without this, find() and click() would have
    // no "Rename" to look up.
    ctx.record_widget({Id::from_name("Rename"), WidgetRole::Button, "Rename", {{a.x, a.y}, {b.x, b.y}},
                       {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, false}});
    if (clicked) (void)session->execute("doc.rename", json::Value(typed));
  }
};

TEST(Harness, FindsWidgetsClicksThemAndRecordsCommands) {
  testing::CommandRecorder commands({"doc.rename", "doc.other"});
  testing::Harness h;
  Screen screen;
  screen.session = &commands.session();
  h.frame(screen);
  const auto label = h.find(WidgetRole::Label, "Document name");
  ASSERT_TRUE(label.has_value());
  EXPECT_TRUE(label->rect.is_positive());
  const auto button = h.find(WidgetRole::Button, "Rename");
  ASSERT_TRUE(button.has_value());
  EXPECT_GT(button->rect.min.y, label->rect.min.y);  // laid out below the label
  EXPECT_FALSE(h.find(WidgetRole::Button, "Document name").has_value());

  // One accented letter and one character of four UTF-8 bytes, to show that text outside ASCII
  // reaches the command unchanged.
  h.type("Été \U0001F600");
  h.frame(screen);
  ASSERT_TRUE(h.click(screen, WidgetRole::Button, "Rename"));
  ASSERT_EQ(commands.calls().size(), 1u);
  EXPECT_EQ(commands.calls()[0].name, "doc.rename");
  EXPECT_EQ(commands.calls()[0].params.as_string(), "Été \U0001F600");
  EXPECT_TRUE(h.find(WidgetRole::Button, "Rename")->state.hovered);

  // A command answered with an error is still recorded, so the count goes from 1 to 2.
  commands.answer("doc.other", std::unexpected(EngineError::doc("no such document")));
  const auto failed = commands.session().execute("doc.other", json::Value());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(commands.calls().size(), 2u);
  EXPECT_FALSE(commands.session().execute("doc.missing", json::Value()).has_value());
  EXPECT_EQ(commands.calls().size(), 2u);  // an unknown command runs nothing

  Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  // The screen reacts to the Copy event, not to the key, so the event is queued between key down
  // and key up.
  h.key_down(Key::C, ctrl).event(event::Copy{}).key_up(Key::C, ctrl);
  h.frame(screen);
  EXPECT_EQ(h.clipboard, "Été \U0001F600");
  EXPECT_GE(h.settle(screen), 1);
}

TEST(Harness, ZoomMakesFewerLargerPoints) {
  testing::Harness h({1000, 800});
  Rect root;
  h.frame([&](Context& ctx, Rect r) {
    root = r;
    // The zoom takes hold from the next frame: this one still gets 1000 by 800 points, the next
    // 1000 / 2 by 800 / 2.
    ctx.set_zoom_factor(2.0f);
  });
  EXPECT_EQ(root.size(), (Vec2{1000, 800}));
  h.frame([&](Context& ctx, Rect r) {
    root = r;
    EXPECT_EQ(ctx.pixels_per_point(), 2.0f);
    EXPECT_EQ(ctx.fonts().pixels_per_point(), 2.0f);  // baked again for the new density
  });
  EXPECT_EQ(root.size(), (Vec2{500, 400}));
}

TEST(InnerWindow, ASecondWindowInsideTheMainOne) {
  testing::Harness h({1000, 800});
  InnerWindowResult last;
  int drawn = 0;
  Vec2 close_button;
  const auto draw = [&](Context& ctx, Rect) {
    last = ctx.show_inner_window(Id::from_name("quorvel_second_window"), {"Untitled \u2014 2", {400, 300}},
                                 [&](Rect) { ++drawn; });
    // The close button is the square at the right end of the title bar.
    const float font = ImGui::GetFontSize(), pad_x = ImGui::GetStyle().FramePadding.x;
    const float pad_y = ImGui::GetStyle().FramePadding.y;
    close_button = {last.frame.max.x - pad_x - font * 0.5f, last.frame.min.y + pad_y + font * 0.5f};
  };
  h.frame(draw);
  h.frame(draw);
  ASSERT_TRUE(last.open);
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(last.frame.size(), (Vec2{400, 300}));
  EXPECT_TRUE(last.frame.contains(last.content.min) && last.frame.contains(last.content.max));
  EXPECT_GT(last.content.min.y, last.frame.min.y);  // below its title bar

  const Pos2 inside = last.content.center();
  h.move_to(inside);
  h.frame(draw);
  // Press and release get a frame each, and the flag is read straight after its own frame because
  // draw overwrites the result each time.
  h.press(inside);
  h.frame(draw);
  EXPECT_TRUE(last.pointer_pressed_inside);
  h.release(inside);
  h.frame(draw);
  EXPECT_FALSE(last.close_requested);

  h.move_to(close_button);
  h.frame(draw);
  h.press(close_button);
  h.frame(draw);
  h.release(close_button);
  h.frame(draw);
  EXPECT_TRUE(last.close_requested);
}

TEST(Rtl, LeftToRightTextTakesTheToolkitsPath) {
  testing::Harness h;
  h.frame([&](Context& ctx, Rect) {
    const FontId font{13, FontFamily::proportional()};
    const GalleyPtr plain = rtl::plain(ctx, "a\nb", font, Color32::white());
    EXPECT_EQ(plain->rows.size(), 1u);  // line feeds show as spaces
    // A width that is not a number counts as 0, which leaves room for the ellipsis alone.
    const GalleyPtr cut = rtl::truncated(ctx, "abcdef", font, Color32::white(), std::nanf(""));
    ASSERT_EQ(cut->rows.size(), 1u);
    EXPECT_TRUE(cut->elided);
    EXPECT_EQ(cut->rows[0].glyphs.size(), 1u);  // the ellipsis alone at width 0
    EXPECT_EQ(rtl::truncated(ctx, "a", font, Color32::white(), -3)->elided, false);
    const auto same = rtl::widget(ctx, std::string("label"));
    EXPECT_EQ(std::get<std::string>(same), "label");
  });
}

}  // namespace harness_test
}  // namespace qv::ui
