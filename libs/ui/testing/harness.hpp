#pragma once
// Driving the interface in tests without a window: a context fed scripted frames (keys, text, pointer,
// scrolls, drops, close requests) on a fake clock and a fake clipboard, a record of the widgets each
// frame drew (found by role and label), and an engine session over a test list of commands that
// records every call.
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"

namespace qv::ui::testing {

class Harness {
 public:
  explicit Harness(Vec2 size = {1440.0f, 900.0f}, float pixels_per_point = 1.0f);

  Context& ctx() { return ctx_; }

  // ---- Input for the next frame (queued in order) ----
  Harness& event(Event e);
  // A key pressed and released in the same frame.
  Harness& key(Key k, Modifiers m = {});
  Harness& key_down(Key k, Modifiers m = {});
  Harness& key_up(Key k, Modifiers m = {});
  // One text event per code point.
  Harness& type(std::string_view utf8);
  Harness& move_to(Pos2 p);
  Harness& press(Pos2 p, PointerButton b = PointerButton::Primary, Modifiers m = {});
  Harness& release(Pos2 p, PointerButton b = PointerButton::Primary, Modifiers m = {});
  Harness& scroll(Vec2 delta);
  Harness& drop(std::string path);
  Harness& close_request();

  // ---- Frames ----
  // One frame of the app with the queued input; the clock moves on by `dt` first.
  const FullOutput& frame(App& app, double dt = 1.0 / 60.0);
  // One frame drawing with a function.
  const FullOutput& frame(const std::function<void(Context&, Rect)>& ui, double dt = 1.0 / 60.0);
  // Frames until one asks for no repaint at once (at most `max_frames`); how many ran.
  int settle(App& app, int max_frames = 10);
  // A real click on a widget as recorded in the last frame: a move, a press and a release in frames
  // of their own. False when no such widget was drawn.
  bool click(App& app, WidgetRole role, std::string_view label);

  double time() const { return time_; }
  const FullOutput& last_output() const { return last_; }

  // ---- What the frames did ----
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) const;
  const std::vector<WidgetRecord>& widgets() const { return ctx_.recorded_widgets(); }
  // The modifier keys held at the start of every frame from now on.
  Modifiers held;
  // The fake clipboard: what the last clipboard write put there (or what a test put there to paste).
  std::optional<std::string> clipboard;
  std::vector<std::string> opened_urls;
  std::vector<ViewportCommand> viewport_commands;  // every frame's, in order

 private:
  RawInput next_input();
  void after(const FullOutput& out);

  Context ctx_;
  Vec2 size_;
  float ppp_;
  double time_ = 0.0;
  std::vector<Event> queued_;
  FullOutput last_;
};

// Commands that record their calls, and a session over them.
class CommandRecorder {
 public:
  struct Call {
    std::string name;
    json::Value params;
  };
  // The command names, each answering null until told otherwise.
  explicit CommandRecorder(std::vector<std::string> names);

  // What a command answers from now on.
  void answer(std::string_view name, EngineResult<json::Value> result);
  Session& session() { return *session_; }
  const std::vector<Call>& calls() const { return calls_; }
  // The calls from the `seen`th on as "name {compact JSON}", leaving out those named in `left_out`
  // (queries a frame asks every time); `seen` moves past them all.
  std::vector<std::string> sent_since(std::size_t& seen, const std::set<std::string>& left_out = {}) const;
  std::span<const CommandSpec> specs() const { return specs_; }

 private:
  std::deque<std::string> names_;  // the specs' names point into it
  std::vector<std::pair<std::string, EngineResult<json::Value>>> answers_;
  std::vector<CommandSpec> specs_;
  std::unique_ptr<Session> session_;  // made after the specs it runs over
  std::vector<Call> calls_;
};

// The strings of a table row of constant data, up to its first null: expected lists kept as plain
// `const char*` arrays rather than vectors of strings built row by row in a test's own code.
std::vector<std::string> strings_until_null(std::span<const char* const> texts);

}  // namespace qv::ui::testing
