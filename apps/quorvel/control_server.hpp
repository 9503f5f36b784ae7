#pragma once
// The control server: a TCP listener on 127.0.0.1, a listening thread and one thread per connection.
// Each request line becomes a ui::control::ControlRequest on the request channel; the interface
// thread answers it, and the connection thread writes the answer back as one line.
//
// Who may connect: only processes of the user running the program. Loopback TCP is open to every
// user of the machine, so each accepted connection's peer socket is looked up in the kernel's socket
// table (NETLINK_SOCK_DIAG) and a peer of another user, or one that cannot be looked up, is refused
// with one line before it counts against the connection limit.
//
// Threads: the listening thread lives as long as the process; connection threads are detached and
// end with their connection. They share with the interface only the request channel, the reply
// channels and the wake callback.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include "ui/control/request.hpp"

namespace qv::app::control_server {

inline constexpr std::size_t kMaxConnections = 16;

struct Options {
  std::uint16_t port = 0;  // 0: the system chooses
  // Wakes the interface thread for the request sent; called from connection threads after each one.
  std::function<void()> wake;
  // How long a connection waits for the interface's answer before replying "timeout".
  std::chrono::milliseconds reply_timeout{60'000};
  // Where the "listening" and "failed to bind" lines go.
  std::FILE* messages = stderr;
};

struct Started {
  ui::control::RequestReceiver requests;
  std::uint16_t port = 0;  // the port bound (the system's choice for port 0)
};

// Binds 127.0.0.1 at the port and starts the listening thread. On success writes "quorvel: control
// server listening on 127.0.0.1:{port bound}"; on failure "quorvel: control server failed to bind
// 127.0.0.1:{port}: {reason}" and gives none.
std::optional<Started> start(Options options);

}  // namespace qv::app::control_server
