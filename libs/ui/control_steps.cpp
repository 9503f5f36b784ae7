// The control channel's steps in the frame: queued synthetic input delivered in batches, the request
// drain, and the screenshots asked for by control clients.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/log.hpp"
#include "ui/app.hpp"
#include "ui/control/handle.hpp"

namespace qv::ui {
namespace {

// How often a chosen language whose fonts are read aside asks whether they are ready, seconds: about
// a frame, so that the switch comes in the frame after the read.
constexpr double kFontsPoll = 0.008;

// How long past its own wait a screenshot waits for a document's first image while its pages show
// blank: the worker's image of a long book comes within a second; a picture is taken after this
// whatever the pages show, well within the reply's 8 s.
constexpr double kBlankPagesWaitMs = 5000;

bool is_pointer(const Event& e) {
  return std::holds_alternative<event::PointerMoved>(e) || std::holds_alternative<event::PointerButton>(e);
}

Pos2 position_of(const Event& e) {
  if (const auto* m = std::get_if<event::PointerMoved>(&e)) return m->pos;
  return std::get<event::PointerButton>(e).pos;
}

// The keyboard's modifiers with those a queued press holds.
Modifiers with_held(Modifiers keyboard, const Modifiers& held) {
  keyboard.alt = keyboard.alt || held.alt;
  keyboard.ctrl = keyboard.ctrl || held.ctrl;
  keyboard.shift = keyboard.shift || held.shift;
  keyboard.mac_cmd = keyboard.mac_cmd || held.mac_cmd;
  keyboard.command = keyboard.command || held.command;
  return keyboard;
}

const json::Value& expired_answer() {
  static const json::Value answer =
      control::err("no frame was presented (screen locked or window hidden); use ui.render");
  return answer;
}

// A control client's refusal goes to the log as well as to the client: never to the status line,
// which shows the person's own actions.
void log_refusal(std::string_view method, const json::Value& reply) {
  const json::Value* ok = reply.find("ok");
  if (ok == nullptr || ok->as_bool() != false) return;
  const json::Value* error = reply.find("error");
  const std::string said(error && error->as_string() ? *error->as_string() : std::string_view("(no message)"));
  log::info("quorvel::control", "request `" + std::string(method) + "` refused: " + said);
}

}  // namespace

void DesignApp::raw_input_hook(Context& ctx, RawInput& input) {
  // A chosen language and its fonts come in before the pass begins, which bakes the fonts (or puts
  // back their last bake): every text of the frame is the new language's, drawn with its atlas.
  take_chosen_language(ctx);
  frame_state.keys_after_map_change += input.keys_after_map_change;
  clipboard_state.clipboard_guard_flag->store(!control_link.control_input.empty());
  std::vector<Event>& queue =
      control_link.control_input.empty() ? frame_state.menu_input : control_link.control_input;
  // With nothing queued no queued press can still be held (its release was delivered or dropped).
  if (queue.empty()) control_link.queued_press_modifiers.reset();
  deliver_queued(queue, input);
  if (const std::optional<Modifiers>& held = control_link.queued_press_modifiers)
    input.modifiers = with_held(input.modifiers, *held);
}

void DesignApp::take_chosen_language(Context& ctx) {
  if (!startup.language_chosen) return;
  // A language whose fonts are not ready waits, chosen, while the interface draws the last one with
  // its own fonts, and is asked for again in the next frames; a later choice takes its place.
  if (startup.fonts_installed && *startup.language_chosen != startup.fonts_language && hooks.fonts_ready &&
      !hooks.fonts_ready(ctx, *startup.language_chosen)) {
    ctx.request_repaint_after(kFontsPoll);
    return;
  }
  ui_state.language = std::move(*startup.language_chosen);
  startup.language_chosen.reset();
  if (startup.fonts_installed && ui_state.language != startup.fonts_language) {
    if (hooks.install_fonts) hooks.install_fonts(ctx, ui_state.language);
    startup.fonts_language = ui_state.language;
  }
}

void DesignApp::deliver_queued(std::vector<Event>& queue, RawInput& input) {
  if (queue.empty()) return;
  std::size_t batch = 0;
  if (is_pointer(queue.front())) {
    // A pointer event alone in its frame, after a move to its point: hover, press and release are
    // seen in frames of their own, as with a real mouse.
    input.events.push_back(event::PointerMoved{position_of(queue.front())});
    batch = 1;
  } else {
    // One finished key stroke per frame: up to and including the first key release.
    batch = queue.size();
    for (std::size_t i = 0; i < queue.size(); ++i) {
      if (const auto* k = std::get_if<event::Key>(&queue[i]); k && !k->pressed) {
        batch = i + 1;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < batch; ++i) {
    if (const auto* b = std::get_if<event::PointerButton>(&queue[i])) {
      control_link.queued_press_modifiers =
          b->pressed ? std::optional<Modifiers>(b->modifiers) : std::nullopt;
    }
    input.events.push_back(std::move(queue[i]));
  }
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(batch));
}

void DesignApp::install_clipboard_guard(Context& ctx) {
  if (clipboard_state.clipboard_guard_installed) return;
  clipboard_state.clipboard_guard_installed = true;
  // Injected key strokes (copy or cut in a text field) never reach the user's system clipboard.
  ctx.on_end_pass("control clipboard", [flag = clipboard_state.clipboard_guard_flag](Context& c) {
    if (!flag->load()) return;
    auto& commands = c.output().commands;
    std::erase_if(commands, [](const OutputCommand& o) { return std::holds_alternative<output::CopyText>(o); });
  });
}

void DesignApp::drain_control(Context& ctx) {
  if (!control_link.pending_renders.empty())
    control::answer_finished_renders(*this, control_link.pending_renders);
  // A file being opened for a request: what came after it waits for the document.
  const bool opened = control_link.pending_open != nullptr;
  if (opened) {
    if (!control::answer_finished_open(*this, *control_link.pending_open)) return;
    control_link.pending_open.reset();
  }
  // A reset asked for is made before the next frame: what came after it waits for the new interface.
  if (!control_link.control_requests || control_link.reset_reply) return;
  // Taken out while the requests run, so that no handler sees the channel.
  control::RequestReceiver requests = std::move(*control_link.control_requests);
  control_link.control_requests.reset();
  const auto next = [&]() -> std::optional<control::ControlRequest> {
    if (std::optional<control::ControlRequest> held = std::move(control_link.held_request)) {
      control_link.held_request.reset();
      return held;
    }
    return requests.try_receive();
  };
  // This frame draws what the requests of the frame before changed.
  control_link.frame_owed = opened;
  while (std::optional<control::ControlRequest> request = next()) {
    // A question after a request that may change what the window shows is answered in a frame, as
    // before a client could ask between frames: it reads that frame's figures and what it drew.
    if (request->method != "ui.inspect") control_link.frame_owed = true;
    install_clipboard_guard(ctx);
    const bool was = control_link.in_control_request;
    control_link.in_control_request = true;
    control::ControlOutcome outcome = control::handle_request(*this, ctx, *request);
    control_link.in_control_request = was;
    if (auto* reply = std::get_if<json::Value>(&outcome)) {
      log_refusal(request->method, *reply);
      (void)request->reply.send(std::move(*reply));  // a client that left is no error
      continue;
    }
    if (std::holds_alternative<control::DeferredReset>(outcome)) {
      control_link.reset_reply = request->reply;
      ctx.request_repaint();
      break;
    }
    if (auto* open = std::get_if<control::DeferredOpen>(&outcome)) {
      control_link.pending_open =
          control::start_open(*this, std::move(open->params), request->reply, ctx.repaint_handle());
      if (control_link.pending_open) break;
      continue;
    }
    if (auto* render = std::get_if<control::DeferredRender>(&outcome)) {
      control_link.pending_renders.push_back(
          control::start_render(std::move(*render), request->reply, ctx.repaint_handle()));
      continue;
    }
    const double now = steady_ms();
    const std::uint64_t id = ++control_link.screenshot_counter;
    control_link.screenshot_queue.push_back({id, now + 120, 0});
    control_link.screenshot_replies.push_back(
        {id, std::move(std::get<control::DeferredScreenshot>(outcome).path), request->reply, now + 8000});
  }
  control_link.control_requests = std::move(requests);
}

bool DesignApp::answer_between_frames(Context& ctx) {
  // A frame owes something to the channel (a reset, queued input, a screenshot or a page render to
  // answer, the frame after a request that was not a question): what waits goes to it, in order. So
  // does the frame the last one asked for at once, which the window may hold back for the display's
  // pace: until it runs, input the toolkit held for it (a release that came with its press) is not
  // taken in, or a popup laid out in the last frame is not shown, and an answer now would call the
  // window idle over a picture about to change.
  if (!control_link.control_requests || control_link.reset_reply || control_link.pending_open || control_link.held_request ||
      control_link.frame_owed || synthetic_input_pending() || !control_link.screenshot_replies.empty() ||
      !control_link.pending_renders.empty() || ctx.next_pass_asked()) {
    return false;
  }
  while (std::optional<control::ControlRequest> request = control_link.control_requests->try_receive()) {
    std::optional<json::Value> answer = control::answer_between_frames(*this, ctx, *request);
    if (!answer) {
      control_link.held_request = std::move(request);
      return false;
    }
    (void)request->reply.send(std::move(*answer));  // a client that left is no error
  }
  return true;
}

bool DesignApp::control_request_waiting() const {
  if (!control_link.control_requests) return false;
  if (control_link.held_request && control_link.held_request->method != "ui.inspect") return true;
  return control_link.control_requests->waiting_besides("ui.inspect");
}

bool DesignApp::synthetic_input_pending() const {
  return !control_link.control_input.empty() || !frame_state.menu_input.empty();
}

void DesignApp::take_screenshots(Context& ctx) {
  if (!control_link.screenshot_replies.empty()) {
    for (const Event& e : ctx.input().events()) {
      const auto* shot = std::get_if<event::Screenshot>(&e);
      if (!shot) continue;
      const auto it =
          std::find_if(control_link.screenshot_replies.begin(), control_link.screenshot_replies.end(),
                       [&](const ScreenshotReply& r) { return r.id == shot->user_data; });
      if (it == control_link.screenshot_replies.end()) continue;  // its request expired: dropped
      ScreenshotReply reply = std::move(*it);
      control_link.screenshot_replies.erase(it);
      if (!shot->image) {
        (void)reply.reply.send(control::err("the window's picture could not be read back"));
        continue;
      }
      (void)reply.reply.send(control::save_screenshot(*this, *shot->image, reply.path));
    }
    const double now = steady_ms();
    std::erase_if(control_link.screenshot_replies, [&](ScreenshotReply& r) {
      if (now < r.deadline) return false;
      (void)r.reply.send(expired_answer());
      return true;
    });
  }
  const double now = steady_ms();
  // The frame before drew pages blank for want of their first image: the picture waits for the image
  // (its coming wakes a frame), though for no more than kBlankPagesWaitMs past its own wait.
  const bool blank = frame_state.blank_pages_frame && *frame_state.blank_pages_frame + 1 >= frame_state.frames;
  std::erase_if(control_link.screenshot_queue, [&](ScreenshotEntry& entry) {
    ++entry.frames;
    if (entry.frames < 3 || now < entry.not_before) return false;
    if (blank && now < entry.not_before + kBlankPagesWaitMs) return false;
    ctx.send_viewport_cmd(viewport_cmd::Screenshot{entry.id});
    return true;
  });
  // The next frame a screenshot needs: a frame's time on while it has not seen three, then the end of
  // its wait, not every frame between (each a pass of the whole interface). A picture asked for comes
  // with the frame after, and the frames go on at 16 ms while it is awaited (its deadline is looked
  // at in them).
  std::optional<double> next;
  const auto sooner = [&](double seconds) { next = next ? std::min(*next, seconds) : seconds; };
  for (const ScreenshotEntry& entry : control_link.screenshot_queue) {
    const double until = entry.not_before + (blank ? kBlankPagesWaitMs : 0.0);
    sooner(entry.frames < 3 ? 0.016 : std::max(0.0, (until - now) / 1000.0));
  }
  for (const ScreenshotReply& reply : control_link.screenshot_replies) {
    if (std::ranges::none_of(control_link.screenshot_queue, [&](const ScreenshotEntry& e) { return e.id == reply.id; }))
      sooner(0.016);
  }
  if (next) ctx.request_repaint_after(*next);
}

}  // namespace qv::ui
