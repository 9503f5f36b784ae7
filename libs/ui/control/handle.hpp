#pragma once
// The interface thread's side of the control channel: each request carried out between the other work
// of a frame, exactly as a user's action would be, and answered with {"ok": true, "result": value} or
// {"ok": false, "error": text}. Input requests queue events the frame delivers later; "ui.screenshot"
// is answered in a later frame by the screenshot steps.
//
// With `--control PORT` (or `QUORVEL_CONTROL_PORT`; 0 lets the system choose and the port bound is
// printed) the program listens on 127.0.0.1 for processes of the same user: one JSON request per line
// (`{"method", "id"?, "params"?}`, at most 4 MiB, 16 connections), one JSON reply per line (`{"id", "ok",
// "result"}` or `{"id", "ok": false, "error"}`).
//
// The methods, matched with their case (any other name answers "unknown method"): "engine.execute" and its
// alias "command" (any command, the interface's own included, with its result or error), "engine.commands"
// (the engine's commands, then the 126 interface commands marked "ui"), "document.inspect", "ui.inspect"
// (tool, interface state, view, canvas and window sizes, documents with their dirty mark, current page,
// open dialog, active document, the preflight errors the status bar counts, frame figures and the count of
// frames run), "ui.set" (brightness, panel, status, the five view switches (run only when they differ),
// screen mode, zoom, page counted from 1 (past the last page nothing changes), fit page or spread, control
// bar, closing the open panel, dock expanded; every step runs and the first failure is the answer),
// "ui.menu.list", "ui.menu.invoke" (as a menu click; the dialog it opened, or the refusal),
// "ui.tool.list", "ui.tool.select", "ui.dialog.open", "ui.dialog.set", "ui.dialog.confirm" and
// "ui.dialog.cancel" (the open dialog shows in interface inspection as {"fields", "id"}), "app.open",
// "app.save", "app.export" (a page's PNG through the PNG export), "app.quit" (without asking about unsaved
// documents), "ui.focus", "ui.resize", synthetic "ui.key", "ui.text", "ui.move", "ui.click", "ui.drag"
// (its modifiers held from its press to its release, so a drag's moves see Shift) and "ui.pointer" input,
// "ui.screenshot" (the window's picture) and "ui.render" (a page's PNG, by default the page under the
// view's centre), "ui.widgets" (the widgets the last frame drew, with their roles, labels and
// rectangles, for a client to find what to point at) and "ui.reset" (the interface and its engine
// session made anew, as a start of the program makes them, so that one program runs several window
// tests: see ControlLink::resets).
//
// A request the window does not answer within 60 s is answered "timeout" but still runs when the window
// gets to it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "engine/error.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/input.hpp"
#include "ui/control/request.hpp"

namespace qv {
struct Document;
}  // namespace qv

namespace qv::ui {
class DesignApp;
}  // namespace qv::ui

namespace qv::ui::control {

// Queued input events (both input queues together) a pointer or key request may bring the queues to.
inline constexpr std::size_t kPendingEventLimit = 10003;

json::Value ok(json::Value result);
json::Value err(std::string_view error);
json::Value wrap(std::expected<json::Value, std::string> outcome);

// A screenshot to take in a later frame, written to `path` when one is given.
struct DeferredScreenshot {
  std::optional<std::string> path;
};
// A page render too large for one frame: `work` renders it on a thread of its own (it holds what it
// reads: the document version and the shared composition cache), and a later frame answers, writing
// the PNG to `path` when one is given. None from `work`: too large to render.
struct RenderedPng {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> png;
};
struct DeferredRender {
  std::function<std::optional<RenderedPng>()> work;
  std::optional<std::string> path;
  std::string too_large;  // the answer when `work` gives none
};
// The interface to be started afresh ("ui.reset"): the shell makes a new one between two frames and
// answers then; the requests behind it wait for the new interface.
struct DeferredReset {};
// A document file to open ("file.open"), read away from the frames, as a person's is, when the
// program runs such work in the background: a long book read in the frame that asked held it for
// 5-16 ms on llvmpipe's two cores before that frame drew the whole window anew. The reply, once the
// document is open, is the one the command gives in hand; the requests behind it wait until then.
struct DeferredOpen {
  json::Value params;
};
using ControlOutcome = std::variant<json::Value, DeferredScreenshot, DeferredRender, DeferredReset, DeferredOpen>;

// A deferred render running, with the reply it owes. `running`, its thread, is declared after
// `result`, which the thread sets, so that it is waited for before the result goes.
struct PendingRender {
  std::future<std::optional<RenderedPng>> result;
  std::optional<std::string> path;
  std::string too_large;
  ReplySender reply;
  std::future<void> running;
};
// Starts a deferred render; the thread asks for a frame through `wake` when it is done.
std::shared_ptr<PendingRender> start_render(DeferredRender render, ReplySender reply, RepaintHandle wake);
// Answers the renders that are done and drops them from `pending`.
void answer_finished_renders(DesignApp& app, std::vector<std::shared_ptr<PendingRender>>& pending);

// A deferred open running on a thread of its own, with the reply it owes. `running` is declared
// after `command`, which its thread runs, and `answer`, which it sets, so that it is waited for before
// they go.
struct PendingOpen {
  DetachedCommand command;
  ReplySender reply;
  std::future<EngineResult<json::Value>> answer;
  std::future<void> running;
};
// Starts a deferred open, after the saves running (as every file command goes); the thread asks for a
// frame through `wake` when it is done. None when the open could not start: its failure is answered.
std::shared_ptr<PendingOpen> start_open(DesignApp& app, json::Value params, ReplySender reply, RepaintHandle wake);
// When the open has ended: the document opened (its first image left to the canvas's worker, as
// any file opened is) and the reply sent, as the command gives it in hand; true. False while it runs.
bool answer_finished_open(DesignApp& app, PendingOpen& open);

ControlOutcome handle_request(DesignApp& app, Context& ctx, const ControlRequest& request);

// The answer for a captured window image: its size, and with a path the PNG written there through the
// file writer ("no writer configured" without one).
json::Value save_screenshot(DesignApp& app, const ColorImage& image, const std::optional<std::string>& path);

// "page" of `params` (a non-negative integer), else `fallback`; checked against `count`.
std::expected<std::size_t, std::string> page_index(const json::Value& params, std::size_t fallback, std::size_t count);

// The answer to a request that needs no frame, made from what the last frame left while the window
// has nothing else to do (no input to take in, no frame due); none for a request a frame must carry
// out. Only "ui.inspect" is such a request (unless its "frame" is true: a frame is run for it), and its
// "perf.idle" then says so.
std::optional<json::Value> answer_between_frames(DesignApp& app, Context& ctx, const ControlRequest& request);

// The "ui.inspect" object (`idle`: answered between frames) and the "engine.commands" array.
json::Value inspect(DesignApp& app, Context& ctx, bool idle = false);
json::Value all_commands(DesignApp& app);
// The "ui.widgets" array: the widgets the last frame drew ({"role", "label", "rect": [x, y, w, h],
// "enabled", "selected"}), for a client to find what to point at and to read what a window shows.
// Recording starts with the first request, whose answer is empty.
json::Value drawn_widgets(Context& ctx);
// The "ui.menu.list" array: [title, entry strings] of each menu as stored.
json::Value menu_list();

}  // namespace qv::ui::control
