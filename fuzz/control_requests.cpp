// Control requests as the interface carries them out: a JSON array of {"method", "params"} objects, each
// handed to the interface in a frame of its own as the control server hands it over, then a few frames
// that deliver the queued input. Every request gets one answer of the protocol's form ({"ok": true,
// "result"} or {"ok": false, "error": text}), and the queued input never passes the pending-event limit.
//
// Kept from touching the machine: methods and commands that read or write files (app.open, app.save,
// app.export, file commands) are not run, and page renders are held to a small scale.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "fuzz/fuzz_target.hpp"
#include "ui/app.hpp"
#include "ui/control/handle.hpp"
#include "ui/control/request.hpp"

namespace {

using namespace qv;

struct ControlFuzzHost final : ui::App {
  ui::DesignApp& app;
  explicit ControlFuzzHost(ui::DesignApp& a) : app(a) {}
  void raw_input_hook(ui::Context& ctx, ui::RawInput& input) override { app.raw_input_hook(ctx, input); }
  void logic(ui::Context& ctx) override { app.logic(ctx); }
  void ui(ui::Context& ctx, ui::Rect root) override { app.ui(ctx, root); }
};

// Engine commands a request may run: the interface's own and a few that change the document in memory.
bool control_fuzz_command_allowed(std::string_view name) {
  static constexpr std::string_view kAllowed[] = {
      "document.list", "document.inspect", "document.history", "edit.undo",       "edit.redo",
      "edit.copy",     "edit.cut",         "edit.paste",       "frame.create",    "text.insert",
      "selection.set", "selection.clear",  "app.quit",         "window.split",    "window.newWindow",
      "window.brightness", "app.openDialog", "app.placeDialog", "tool.select",    "tool.list",
      "layout.rotateSpreadView", "layout.parents.edit", "layout.pages.insert", "file.close", "file.activate",
      "view.zoomIn", "help.about", "window.panel.move"};
  return std::find(std::begin(kAllowed), std::end(kAllowed), name) != std::end(kAllowed);
}

// Whether the request may run here, with its params made safe where needed.
bool control_fuzz_prepare(std::string_view method, json::Value& params) {
  // app.export runs the interface's "app.exportPng", which writes page images where its params say.
  if (method == "app.open" || method == "app.save" || method == "app.export") return false;
  if (method == "engine.execute" || method == "command" || method == "ui.menu.invoke") {
    for (std::string_view key : {"command", "id"}) {
      const json::Value* name = params.find(key);
      if (name && name->as_string()) return control_fuzz_command_allowed(*name->as_string());
    }
    return true;  // no name: the "missing `command`" answer
  }
  if (method == "ui.render") {
    if (json::Object* o = params.if_object()) {
      const json::Value* scale = o->find("scale");
      if (scale && scale->as_f64() && !(std::fabs(*scale->as_f64()) <= 0.5)) o->insert_or_assign("scale", 0.5);
    }
  }
  return true;
}

void control_fuzz_check_answer(const json::Value& answer) {
  const json::Value* ok = answer.find("ok");
  if (!answer.if_object() || !ok || !ok->as_bool()) std::abort();
  if (*ok->as_bool()) {
    if (!answer.find("result")) std::abort();
  } else {
    const json::Value* error = answer.find("error");
    if (!error || !error->as_string()) std::abort();
  }
}

ui::RawInput control_fuzz_input(double time) {
  ui::RawInput in;
  in.screen_rect = {{0, 0}, {1440, 900}};
  in.time = time;
  return in;
}

}  // namespace

QV_FUZZ_TARGET(control_requests) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  json::ParseOptions options;
  options.max_depth = 64;
  auto parsed = json::parse(text, options);
  if (!parsed || !parsed->if_array()) return;
  static ui::Context ctx;  // the toolkit's fonts are built once
  Session session;
  if (!session.execute("file.new", json::Object())) std::abort();
  ui::DesignApp app(session, Services{});
  ControlFuzzHost host(app);
  auto [sender, receiver] = ui::control::request_channel();
  app.control_link.control_requests = std::move(receiver);
  double time = 0;
  auto frame = [&] {
    time += 1.0 / 60.0;
    (void)ctx.run(control_fuzz_input(time), host);
    if (app.control_link.control_input.size() + app.frame_state.menu_input.size() >
        ui::control::kPendingEventLimit)
      std::abort();
  };
  frame();
  std::size_t requests = 0;
  for (const json::Value& element : *parsed->if_array()) {
    if (++requests > 64) break;
    const json::Value* method = element.find("method");
    if (!method || !method->as_string()) continue;
    json::Value params = element.find("params") ? *element.find("params") : json::Value(json::Object());
    if (!control_fuzz_prepare(*method->as_string(), params)) continue;
    auto [request, reply] = ui::control::ControlRequest::make(std::string(*method->as_string()), std::move(params));
    if (!sender.send(std::move(request))) std::abort();
    frame();
    // Answered in the frame that drained it, except a screenshot, answered once its image comes (which
    // it never does here) or at its expiry.
    if (std::optional<json::Value> answer = reply.wait_until(std::chrono::steady_clock::now())) {
      control_fuzz_check_answer(*answer);
    } else if (*method->as_string() != "ui.screenshot") {
      std::abort();
    }
  }
  // The queued input, delivered a batch per frame; the bound keeps a run short.
  for (int i = 0; i < 64 && app.synthetic_input_pending(); ++i) frame();
}
