#pragma once
// The interface thread's side of the control channel: each request carried out between the other work
// of a frame, exactly as a user's action would be, and answered with {"ok": true, "result": value} or
// {"ok": false, "error": text}. Input requests queue events the frame delivers later; "ui.screenshot"
// is answered in a later frame by the screenshot steps.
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
using ControlOutcome = std::variant<json::Value, DeferredScreenshot, DeferredRender>;

// A deferred render running, with the reply it owes.
struct PendingRender {
  std::future<std::optional<RenderedPng>> result;
  std::optional<std::string> path;
  std::string too_large;
  ReplySender reply;
};
// Starts a deferred render; the thread asks for a frame through `wake` when it is done.
std::shared_ptr<PendingRender> start_render(DeferredRender render, ReplySender reply, RepaintHandle wake);
// Answers the renders that are done and drops them from `pending`.
void answer_finished_renders(DesignApp& app, std::vector<std::shared_ptr<PendingRender>>& pending);

ControlOutcome handle_request(DesignApp& app, Context& ctx, const ControlRequest& request);

// The answer for a captured window image: its size, and with a path the PNG written there through the
// file writer ("no writer configured" without one).
json::Value save_screenshot(DesignApp& app, const ColorImage& image, const std::optional<std::string>& path);

// The pages of all document spreads.
std::size_t page_count(const Document& doc);
// "page" of `params` (a non-negative integer), else `fallback`; checked against `count`.
std::expected<std::size_t, std::string> page_index(const json::Value& params, std::size_t fallback, std::size_t count);

// The "ui.inspect" object and the "engine.commands" array.
json::Value inspect(DesignApp& app, Context& ctx);
json::Value all_commands(DesignApp& app);
// The "ui.widgets" array: the widgets the last frame drew ({"role", "label", "rect": [x, y, w, h],
// "enabled", "selected"}), for a client to find what to point at and to read what a window shows.
// Recording starts with the first request, whose answer is empty.
json::Value drawn_widgets(Context& ctx);
// The "ui.menu.list" array: [title, entry strings] of each menu as stored.
json::Value menu_list();

}  // namespace qv::ui::control
