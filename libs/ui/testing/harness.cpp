/*
 * Input calls only queue events; a frame moves the clock on, hands the whole queue to the context
 * and gathers from its output the clipboard text, opened URLs and viewport commands. settle and
 * click are loops and sequences of such frames, and click finds its target among the widgets the
 * last frame recorded. The command recorder builds a session whose commands log each call and then
 * answer from a table that tests can change.
 */
#include "ui/testing/harness.hpp"

#include <algorithm>

#include "base/json_write.hpp"
#include "base/utf8.hpp"

namespace qv::ui::testing {

// The clipboard callback keeps `this` and reads the member when called, so a test may set
// `clipboard` at any time, but the harness must stay at its address.
Harness::Harness(Vec2 size, float pixels_per_point)
    : ctx_(ContextOptions{[this] { return clipboard; }, nullptr}), size_(size), ppp_(pixels_per_point) {
  ctx_.set_widget_recording(true);
}

Harness& Harness::event(Event e) {
  queued_.push_back(std::move(e));
  return *this;
}

Harness& Harness::key(Key k, Modifiers m) { return key_down(k, m).key_up(k, m); }
Harness& Harness::key_down(Key k, Modifiers m) { return event(event::Key{k, true, false, m}); }
Harness& Harness::key_up(Key k, Modifiers m) { return event(event::Key{k, false, false, m}); }

Harness& Harness::type(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) event(event::Text{utf8::next_code_point(utf8, pos)});
  return *this;
}

Harness& Harness::move_to(Pos2 p) { return event(event::PointerMoved{p}); }
Harness& Harness::press(Pos2 p, PointerButton b, Modifiers m) { return event(event::PointerButton{p, b, true, m}); }
Harness& Harness::release(Pos2 p, PointerButton b, Modifiers m) { return event(event::PointerButton{p, b, false, m}); }
Harness& Harness::scroll(Vec2 delta) { return event(event::Scroll{delta}); }
Harness& Harness::drop(std::string path) { return event(event::Drop{DroppedFile{std::move(path)}}); }
Harness& Harness::close_request() { return event(event::CloseRequested{}); }

RawInput Harness::next_input() {
  RawInput in;
  // The zoom makes interface points larger: fewer of them fill the window.
  in.pixels_per_point = ppp_ * ctx_.zoom_factor();
  // At a zoom of 2 a 1440 by 900 window becomes 720 by 450 points, each with twice the pixels, so
  // the window's pixel size stays the same.
  in.screen_rect = {{0, 0}, size_ / ctx_.zoom_factor()};
  in.time = time_;
  in.modifiers = held;
  in.events = std::move(queued_);
  // A moved-from vector has no promised contents; clearing it makes sure no event is delivered
  // twice.
  queued_.clear();
  return in;
}

void Harness::after(const FullOutput& out) {
  for (const OutputCommand& cmd : out.platform_output.commands) {
    if (const auto* c = std::get_if<output::CopyText>(&cmd)) clipboard = c->text;
    if (const auto* u = std::get_if<output::OpenUrl>(&cmd)) opened_urls.push_back(u->url);
  }
  viewport_commands.insert(viewport_commands.end(), out.viewport_commands.begin(), out.viewport_commands.end());
}

const FullOutput& Harness::frame(App& app, double dt) {
  time_ += dt;
  // Callers get a reference to `last_`, which the next frame overwrites; copy it to compare two
  // frames.
  last_ = ctx_.run(next_input(), app);
  after(last_);
  return last_;
}

const FullOutput& Harness::frame(const std::function<void(Context&, Rect)>& ui, double dt) {
  struct FnApp : App {
    const std::function<void(Context&, Rect)>& fn;
    explicit FnApp(const std::function<void(Context&, Rect)>& f) : fn(f) {}
    void ui(Context& c, Rect r) override { fn(c, r); }
  } app(ui);
  return frame(app, dt);
}

int Harness::settle(App& app, int max_frames) {
  int n = 0;
  while (n < max_frames) {
    frame(app);
    ++n;
    // Goes on only while a repaint is asked for with no delay. The frame that ends the loop is
    // counted, so a still interface gives 1.
    if (!last_.repaint_after || *last_.repaint_after > 0.0) break;
  }
  return n;
}

bool Harness::click(App& app, WidgetRole role, std::string_view label) {
  const auto w = find(role, label);
  if (!w) return false;
  // The spot is fixed before the three frames run, so a widget that moves meanwhile is not
  // followed. The pointer moves in a frame of its own so that hovering is settled before the
  // press.
  const Pos2 at = w->rect.center();
  move_to(at);
  frame(app);
  press(at);
  frame(app);
  release(at);
  frame(app);
  return true;
}

std::optional<WidgetRecord> Harness::find(WidgetRole role, std::string_view label) const {
  for (const WidgetRecord& w : ctx_.recorded_widgets()) {
    if (w.role == role && w.label == label) return w;
  }
  return std::nullopt;
}

std::vector<std::string> CommandRecorder::sent_since(std::size_t& seen, const std::set<std::string>& left_out) const {
  std::vector<std::string> out;
  for (; seen < calls_.size(); ++seen) {
    const Call& c = calls_[seen];
    if (!left_out.contains(c.name)) out.push_back(c.name + " " + json::to_compact(c.params).value_or("?"));
  }
  return out;
}

CommandRecorder::CommandRecorder(std::vector<std::string> names) {
  for (std::string& n : names) names_.push_back(std::move(n));
  specs_.reserve(names_.size());
  for (const std::string& n : names_) {
    CommandSpec spec;
    spec.name = n;
    spec.label = n;
    // The call is logged before the answer is looked up, so a command told to fail is recorded
    // too.
    spec.run = [this, name = std::string(n)](Session&, const json::Value& params) -> EngineResult<json::Value> {
      calls_.push_back({name, params});
      for (const auto& [answered, result] : answers_) {
        if (answered == name) return result;
      }
      return json::Value();
    };
    specs_.push_back(std::move(spec));
  }
  // The session gets a span over `specs_`, so that vector must be complete by now and not grow
  // later.
  session_ = std::make_unique<Session>(std::span<const CommandSpec>(specs_));
}

void CommandRecorder::answer(std::string_view name, EngineResult<json::Value> result) {
  for (auto& [answered, r] : answers_) {
    if (answered == name) {
      r = std::move(result);
      return;
    }
  }
  answers_.emplace_back(std::string(name), std::move(result));
}

std::vector<std::string> strings_until_null(std::span<const char* const> texts) {
  std::vector<std::string> out;
  for (const char* t : texts) {
    if (!t) break;
    out.emplace_back(t);
  }
  return out;
}

}  // namespace qv::ui::testing
