#pragma once
// The interface thread's side of the control channel: each request carried out between the other work
// of a frame, exactly as a user's action would be, and answered with {"ok": true, "result": value} or
// {"ok": false, "error": text}. Input requests queue events the frame delivers later; "ui.screenshot"
// is answered in a later frame by the screenshot steps.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"
#include "ui/control/request.hpp"
#include "ui/input.hpp"

namespace qv::ui {
class Context;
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
using ControlOutcome = std::variant<json::Value, DeferredScreenshot>;

ControlOutcome handle_request(DesignApp& app, Context& ctx, const ControlRequest& request);

// The answer for a captured window image: its size, and with a path the PNG written there through the
// file writer ("no writer configured" without one).
json::Value save_screenshot(DesignApp& app, const ColorImage& image, const std::optional<std::string>& path);

// "page" of `params` (a non-negative integer), else `fallback`; checked against `count`.
std::expected<std::size_t, std::string> page_index(const json::Value& params, std::size_t fallback, std::size_t count);

// The "ui.inspect" object and the "engine.commands" array.
json::Value inspect(DesignApp& app, Context& ctx);
json::Value all_commands(DesignApp& app);
// The "ui.menu.list" array: [title, entry strings] of each menu as stored.
json::Value menu_list();

}  // namespace qv::ui::control
