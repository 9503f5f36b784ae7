// The frame's event list and how it reaches the toolkit: a windowless context fed scripted frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"

namespace qv::ui {
namespace input_test {

RawInput frame(double time, std::vector<Event> events = {}) {
  RawInput in;
  in.screen_rect = {{0, 0}, {640, 480}};
  in.time = time;
  in.events = std::move(events);
  return in;
}

event::Key key(Key k, bool pressed, Modifiers m = {}) { return {k, pressed, false, m}; }

// What the toolkit saw of a key in the pass just begun.
struct KeySeen {
  bool down, pressed, released;
};
KeySeen seen(Key k) {
  const int i = detail::toolkit_key_index(k);
  return {ImGui::GetIO().KeysDown[i], ImGui::IsKeyPressed(i, false), ImGui::IsKeyReleased(i)};
}

TEST(EventList, APressAndReleaseInOneFrameKeepTheStroke) {
  Context ctx;
  ctx.begin_pass(frame(0.0));
  ctx.end_pass();
  ctx.begin_pass(frame(0.016, {key(Key::A, true), event::Text{U'a'}, key(Key::A, false)}));
  // The event list holds the whole stroke, in order.
  const auto& events = ctx.input().events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(std::get<event::Key>(events[0]).pressed);
  EXPECT_EQ(std::get<event::Text>(events[1]).code_point, U'a');
  EXPECT_FALSE(std::get<event::Key>(events[2]).pressed);
  EXPECT_TRUE(ctx.input().key_pressed(Key::A));
  EXPECT_TRUE(ctx.input().key_released(Key::A));
  EXPECT_FALSE(ctx.input().key_down(Key::A));
  // The toolkit keeps states, not events: it sees the press now and the release a frame later.
  KeySeen s = seen(Key::A);
  EXPECT_TRUE(s.down && s.pressed);
  const FullOutput out = ctx.end_pass();
  ASSERT_TRUE(out.repaint_after.has_value());  // the held-back release needs a frame
  EXPECT_EQ(*out.repaint_after, 0.0);
  EXPECT_TRUE(ctx.next_pass_asked());
  ctx.begin_pass(frame(0.032));
  s = seen(Key::A);
  EXPECT_TRUE(!s.down && s.released);
  ctx.end_pass();
}

TEST(EventList, AClickInOneFrameIsSeenWhereItHappened) {
  Context ctx;
  ctx.begin_pass(frame(0.0));
  ctx.end_pass();
  const Pos2 at{100, 50};
  ctx.begin_pass(frame(0.016, {event::PointerMoved{at},
                               event::PointerButton{at, PointerButton::Primary, true, {}},
                               event::PointerButton{at, PointerButton::Primary, false, {}},
                               event::PointerMoved{{300, 300}}}));
  // The press in this frame, where it happened, for the interface and the toolkit alike; the release
  // and the movement after it in the next.
  EXPECT_TRUE(ctx.input().pointer().primary_pressed());
  EXPECT_FALSE(ctx.input().pointer().primary_released());
  EXPECT_EQ(ctx.input().pointer().hover_pos, at);
  EXPECT_TRUE(ImGui::IsMouseClicked(0));
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 100.0f);
  ctx.end_pass();
  ctx.begin_pass(frame(0.032));
  EXPECT_TRUE(ctx.input().pointer().primary_released());
  EXPECT_EQ(ctx.input().pointer().hover_pos, at);
  EXPECT_TRUE(ImGui::IsMouseReleased(0));
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 100.0f);  // released where it was pressed
  ctx.end_pass();
  ctx.begin_pass(frame(0.048));
  EXPECT_EQ(ctx.input().pointer().hover_pos, (Pos2{300, 300}));
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 300.0f);
  ctx.end_pass();
}

TEST(EventList, TextAboveTheBasicPlaneStaysWhole) {
  Context ctx;
  std::string typed;
  struct Typing : App {
    std::string* out;
    std::string buffer = std::string(64, '\0');
    bool focused = false;
    void ui(Context&, Rect) override {
      if (!focused) ImGui::SetKeyboardFocusHere();
      focused = true;
      ImGui::InputText("##field", buffer.data(), buffer.size());
      *out = buffer.c_str();
    }
  } app;
  app.out = &typed;
  for (int f = 0; f < 3; ++f) ctx.run(frame(f * 0.016), app);  // the field takes the focus
  ctx.run(frame(0.05, {event::Text{U'x'}, event::Text{U'\U0001F600'}, event::Text{U'y'}, event::Text{char32_t{0xD83D}}}),
          app);
  const auto& events = ctx.input().events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(std::get<event::Text>(events[1]).code_point, U'\U0001F600');
  EXPECT_EQ(text_of(std::get<event::Text>(events[1])), "\xF0\x9F\x98\x80");
  ctx.run(frame(0.07), app);
  // The field got the character as U+FFFD, not as half a surrogate pair, and the lone surrogate too.
  EXPECT_EQ(typed, "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(EventList, DroppedPathsKeepTheirBytes) {
  Context ctx;
  const std::string path = "/tmp/bad\xFF\xFEname.quorvel";
  ctx.begin_pass(frame(0.0, {event::Drop{{path}}, event::Drop{{"/tmp/ok.pdf"}}, event::CloseRequested{}}));
  const auto files = ctx.input().dropped_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->path, path);
  EXPECT_EQ(files[0]->display(), "/tmp/bad\xEF\xBF\xBD\xEF\xBF\xBDname.quorvel");
  EXPECT_EQ(files[1]->path, "/tmp/ok.pdf");
  EXPECT_TRUE(ctx.input().close_requested());
  ctx.end_pass();
  ctx.begin_pass(frame(0.016));
  EXPECT_TRUE(ctx.input().dropped_files().empty());
  EXPECT_FALSE(ctx.input().close_requested());
  ctx.end_pass();
}

TEST(EventList, TenThousandEventsInOneFrame) {
  Context ctx;
  std::vector<Event> events;
  for (int i = 0; i < 10'000; ++i) {
    switch (i % 4) {
      case 0:
        events.push_back(key(Key::B, true));
        break;
      case 1:
        events.push_back(event::Text{static_cast<char32_t>('a' + i % 26)});
        break;
      case 2:
        events.push_back(key(Key::B, false));
        break;
      default:
        events.push_back(event::PointerMoved{{static_cast<float>(i % 640), 10}});
        break;
    }
  }
  ctx.begin_pass(frame(0.0, events));
  EXPECT_EQ(ctx.input().events().size(), 10'000u);
  EXPECT_FALSE(ctx.input().key_down(Key::B));
  ctx.end_pass();
  // The toolkit's backlog does not trail the user for thousands of frames: it goes in with the next
  // one, and the latest state wins.
  ctx.begin_pass(frame(0.016));
  ctx.end_pass();
  EXPECT_FALSE(ctx.impl().feed.pending());
  ctx.begin_pass(frame(100.0));
  EXPECT_FALSE(ImGui::GetIO().KeysDown[detail::toolkit_key_index(Key::B)]);
  ctx.end_pass();
}

// A press a shortcut took is gone from the frame for everything after it, the toolkit included;
// the other events and keys stay as they were.
TEST(EventList, DroppedKeyPressesAreSeenByNothingAfter) {
  // The toolkit's feed holding changes back within a pass that takes them all.
  Context ctx(ContextOptions{.one_change_a_frame = false});
  ctx.begin_pass(frame(0.0, {key(Key::B, true)}));
  ctx.end_pass();
  ctx.begin_pass(frame(0.016, {key(Key::S, true), event::Text{U's'}, key(Key::S, false), key(Key::T, true),
                               key(Key::B, false), key(Key::B, true)}));
  // The toolkit took the press of S and holds everything from the release of S back.
  ASSERT_TRUE(seen(Key::S).pressed);
  const std::size_t drop[] = {3, 0, 1, 99, 5};  // a text event and a position past the end are not keys
  ctx.drop_key_events(drop);
  const auto& events = ctx.input().events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<event::Text>(events[0]).code_point, U's');
  EXPECT_FALSE(std::get<event::Key>(events[1]).pressed);
  EXPECT_EQ(std::get<event::Key>(events[2]).key, Key::B);
  EXPECT_FALSE(ctx.input().key_pressed(Key::S));
  EXPECT_TRUE(ctx.input().key_released(Key::S));
  EXPECT_FALSE(ctx.input().key_pressed(Key::T));
  EXPECT_FALSE(ctx.input().key_down(Key::T));
  EXPECT_FALSE(ctx.input().key_down(Key::B));  // its last event left is the release
  EXPECT_TRUE(ctx.input().key_released(Key::B));
  EXPECT_FALSE(ctx.input().key_pressed(Key::B));
  const KeySeen s = seen(Key::S);
  EXPECT_FALSE(s.down || s.pressed);
  ctx.end_pass();
  // The held-back presses of T and B never reach it; the releases still do.
  for (double t : {0.032, 0.048}) {
    ctx.begin_pass(frame(t));
    EXPECT_FALSE(seen(Key::T).down || seen(Key::T).pressed);
    EXPECT_FALSE(seen(Key::B).down || seen(Key::B).pressed);
    EXPECT_FALSE(seen(Key::S).down);
    ctx.end_pass();
  }
}

// A second drop in the same frame (a focused field after the shortcuts) names events by their place
// in the list as the first drop left it, and still reaches the presses the toolkit holds back.
TEST(EventList, ASecondDropInOneFrameFindsItsEvents) {
  // The toolkit's feed holding changes back within a pass that takes them all.
  Context ctx(ContextOptions{.one_change_a_frame = false});
  ctx.begin_pass(frame(0.0, {key(Key::S, true), key(Key::S, false), key(Key::ArrowUp, true), key(Key::S, true),
                             key(Key::ArrowUp, false), key(Key::ArrowUp, true)}));
  const std::size_t first[] = {0};
  ctx.drop_key_events(first);
  ASSERT_EQ(ctx.input().events().size(), 5u);
  // Now the held-back second press of ArrowUp is at 4 (it came at 5).
  ASSERT_TRUE(ctx.impl().feed.held(5));
  const std::size_t second[] = {1, 4};
  ctx.drop_key_events(second);
  const auto& events = ctx.input().events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_FALSE(std::get<event::Key>(events[0]).pressed);  // the release of S
  EXPECT_EQ(std::get<event::Key>(events[1]).key, Key::S);
  EXPECT_FALSE(std::get<event::Key>(events[2]).pressed);  // the release of ArrowUp
  EXPECT_FALSE(ctx.impl().feed.held(5));
  EXPECT_FALSE(seen(Key::ArrowUp).pressed);
  ctx.end_pass();
  ctx.begin_pass(frame(0.016));
  EXPECT_FALSE(seen(Key::ArrowUp).down);
  ctx.end_pass();
}

// The pointer leaving the window in the frame a button changed leaves the window after the change,
// as a movement does: the toolkit sees the press or the release where it happened, so that a release
// followed by a quick move out of the window is still a click on what it was released over.
TEST(EventList, APointerThatLeavesAfterAButtonChangeLeavesInTheNextFrame) {
  const Pos2 at{100, 50};
  for (const bool pressed : {true, false}) {
    Context ctx;
    ctx.begin_pass(frame(0.0, {event::PointerMoved{at}}));
    ctx.end_pass();
    if (!pressed) {
      ctx.begin_pass(frame(0.016, {event::PointerButton{at, PointerButton::Primary, true, {}}}));
      ctx.end_pass();
    }
    ctx.begin_pass(frame(0.032, {event::PointerButton{at, PointerButton::Primary, pressed, {}}, event::PointerGone{}}));
    EXPECT_EQ(pressed ? ImGui::IsMouseClicked(0) : ImGui::IsMouseReleased(0), true) << pressed;
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 100.0f) << pressed;
    EXPECT_EQ(ImGui::GetIO().MousePos.y, 50.0f) << pressed;
    ctx.end_pass();
    EXPECT_TRUE(ctx.next_pass_asked()) << pressed;  // the held-back leaving needs a frame
    ctx.begin_pass(frame(0.048));
    EXPECT_FALSE(ImGui::IsMousePosValid()) << pressed;
    EXPECT_FALSE(ctx.input().pointer().hover_pos.has_value()) << pressed;
    ctx.end_pass();
  }
}

TEST(EventList, InputStateTracksHeldKeysButtonsAndFocus) {
  Context ctx;
  Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  ctx.begin_pass(frame(1.0, {key(Key::C, true, ctrl), event::Copy{}, event::Scroll{{0, 80}}, event::Scroll{{0, -20}},
                             event::Zoom{2.0f}, event::Zoom{1.5f}}));
  EXPECT_TRUE(ctx.input().key_down(Key::C));
  EXPECT_TRUE(ctx.input().modifiers().command);
  EXPECT_EQ(ctx.input().scroll_delta(), (Vec2{0, 60}));
  EXPECT_FLOAT_EQ(ctx.input().zoom_delta(), 3.0f);
  ctx.end_pass();
  ctx.begin_pass(frame(1.5, {event::WindowFocused{false}}));
  EXPECT_FLOAT_EQ(ctx.input().unstable_dt(), 0.5f);
  EXPECT_FALSE(ctx.input().key_down(Key::C));  // keys held while focus left are forgotten
  EXPECT_FALSE(ctx.input().focused());
  ctx.end_pass();
  const Pos2 p{10, 10};
  ctx.begin_pass(frame(2.0, {event::PointerButton{p, PointerButton::Middle, true, {}}, event::PointerMoved{{30, 10}}}));
  EXPECT_TRUE(ctx.input().pointer().button_down(PointerButton::Middle));
  EXPECT_EQ(ctx.input().pointer().press_origin, p);
  ctx.end_pass();
  ctx.begin_pass(frame(2.05));  // the movement after the press, in a frame of its own
  EXPECT_TRUE(ctx.input().pointer().moved_too_much_for_click);
  ctx.end_pass();
  ctx.begin_pass(frame(2.1, {event::PointerGone{}}));
  EXPECT_FALSE(ctx.input().pointer().hover_pos.has_value());
  EXPECT_TRUE(ctx.input().pointer().button_down(PointerButton::Middle));  // still held
  ctx.end_pass();
}

TEST(Output, ClipboardWritesGoThroughTheQueueAndHooksMayDropThem) {
  Context ctx({[] { return std::optional<std::string>("pasted"); }, nullptr});
  ctx.begin_pass(frame(0.0));
  ctx.copy_text("one");
  ctx.open_url("https://example.com/");
  ImGui::SetClipboardText("two");  // the toolkit's own copy
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), "pasted");
  FullOutput out = ctx.end_pass();
  ASSERT_EQ(out.platform_output.commands.size(), 3u);
  EXPECT_EQ(std::get<output::CopyText>(out.platform_output.commands[2]).text, "two");

  int runs = 0;
  ctx.on_end_pass("guard", [&](Context& c) {
    ++runs;
    std::erase_if(c.output().commands, [](const OutputCommand& cmd) { return std::holds_alternative<output::CopyText>(cmd); });
  });
  ctx.on_end_pass("guard", [&](Context& c) {  // replaces the first under the same name
    runs += 10;
    std::erase_if(c.output().commands, [](const OutputCommand& cmd) { return std::holds_alternative<output::CopyText>(cmd); });
  });
  ctx.begin_pass(frame(0.1));
  ctx.copy_text("secret");
  ctx.open_url("https://example.com/");
  out = ctx.end_pass();
  EXPECT_EQ(runs, 10);
  ASSERT_EQ(out.platform_output.commands.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<output::OpenUrl>(out.platform_output.commands[0]));
}

TEST(Output, WindowCommandsAndRepaints) {
  Context ctx;
  ctx.begin_pass(frame(0.0));
  ctx.send_viewport_cmd(viewport_cmd::CancelClose{});
  ctx.send_viewport_cmd(viewport_cmd::Screenshot{7});
  ctx.request_repaint_after(2.0);
  ctx.request_repaint_after(0.25);
  FullOutput out = ctx.end_pass();
  ASSERT_EQ(out.viewport_commands.size(), 2u);
  EXPECT_EQ(std::get<viewport_cmd::Screenshot>(out.viewport_commands[1]).user_data, 7u);
  EXPECT_EQ(out.repaint_after, 0.25);
  EXPECT_FALSE(ctx.next_pass_asked());  // a frame later on, not at once
  ctx.begin_pass(frame(0.1));
  ctx.request_repaint();
  out = ctx.end_pass();
  EXPECT_TRUE(ctx.next_pass_asked());
  ctx.begin_pass(frame(0.2));
  out = ctx.end_pass();
  EXPECT_FALSE(out.repaint_after.has_value());  // idle: wait for input
  EXPECT_FALSE(ctx.next_pass_asked());
}

TEST(Repaint, SixteenThreadsWhileTheContextGoesAway) {
  std::atomic<int> wakes{0};
  auto ctx = std::make_unique<Context>();
  {
    std::lock_guard lock(ctx->impl().repaint->mutex);
    ctx->impl().repaint->wake = [&] { wakes.fetch_add(1, std::memory_order_relaxed); };
  }
  const RepaintHandle handle = ctx->repaint_handle();
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 2'000; ++i) {
        if ((i + t) % 2 == 0) {
          handle.request_repaint();
        } else {
          handle.request_repaint_after(0.01 * i);
        }
      }
    });
  }
  go = true;
  ctx.reset();  // the window closes while requests keep coming
  for (auto& th : threads) th.join();
  const int after_close = wakes.load();
  handle.request_repaint();
  EXPECT_EQ(wakes.load(), after_close);  // nothing reaches a closed window
}

}  // namespace input_test
}  // namespace qv::ui
