#include "quorvel/control_hooks.hpp"

#include <utility>

#include "quorvel/control_server.hpp"
#include "quorvel/control_wire.hpp"

namespace qv::app {

std::optional<std::uint16_t> control_port(std::string_view source, std::optional<std::string_view> text) {
  return control_wire::control_port_from(source, text);
}

void start_control(ui::DesignApp& app, std::uint16_t port, ui::Context& ctx) {
  control_server::Options options;
  options.port = port;
  // A connection thread wakes the interface through the window's thread-safe handle: questions that
  // need no frame are answered between frames, the rest bring one (QuorvelApp::between_frames).
  options.wake = [repaint = ctx.repaint_handle()] { repaint.request_between_frames(); };
  std::optional<control_server::Started> started = control_server::start(std::move(options));
  if (started) {
    app.control_link.control_requests = std::move(started->requests);
  } else {
    app.control_link.control_requests.reset();
  }
}

}  // namespace qv::app
