#pragma once
// Where start-up meets the control channel: the port read from its text, and the server started for
// the interface object. Without the channel no port is ever read and nothing starts.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/app.hpp"

namespace qv::app {

// The port `text` names, read for `source` ("QUORVEL_CONTROL_PORT" or "--control"); none turns the
// channel off.
std::optional<std::uint16_t> control_port(std::string_view source, std::optional<std::string_view> text);
// Starts the control server on 127.0.0.1 at `port` and hands its requests to `app`.
void start_control(ui::DesignApp& app, std::uint16_t port, ui::Context& ctx);

}  // namespace qv::app
