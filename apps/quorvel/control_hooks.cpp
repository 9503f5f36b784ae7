#include "quorvel/control_hooks.hpp"

namespace qv::app {

std::optional<std::uint16_t> control_port(std::string_view source, std::optional<std::string_view> text) {
  (void)source;
  (void)text;
  return std::nullopt;
}

void start_control(ui::DesignApp& app, std::uint16_t port, ui::Context& ctx) {
  (void)app;
  (void)port;
  (void)ctx;
}

}  // namespace qv::app
