// The control server's sockets and threads. The only file of the program that talks to TCP sockets
// and to the kernel's socket-diagnostics netlink interface.
#include "quorvel/control_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "quorvel/control_wire.hpp"

namespace qv::app::control_server {
namespace {

namespace wire = control_wire;
using ui::control::ControlRequest;
using ui::control::RequestSender;

std::string errno_text(int err) { return std::strerror(err); }

// Writes all of `bytes`; false when the connection is gone. MSG_NOSIGNAL: a peer that left gives
// EPIPE here, never SIGPIPE to the process.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void set_receive_timeout(int fd, int seconds) {
  timeval tv{};
  tv.tv_sec = seconds;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// After an error reply: stop writing and read what the peer still sends (a second at most), so that
// closing with unread bytes does not reset the connection and throw away the reply before the peer
// has read it.
void linger_close(int write_fd, int read_fd) {
  ::shutdown(write_fd, SHUT_WR);
  set_receive_timeout(read_fd, 1);
  char sink[wire::kReadChunk];
  std::size_t budget = 64 * wire::kReadChunk * 128;  // 64 MiB
  while (budget > 0) {
    const ssize_t n = ::recv(read_fd, sink, sizeof sink, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    budget -= std::min(budget, static_cast<std::size_t>(n));
  }
}

// The uid owning the peer's end of a loopback connection: the kernel's socket table looked up by the
// connection's addresses. None when the lookup fails.
// NLMSG_OK with its last comparison made between unsigned values: the macro compares the header's
// unsigned length with the signed count left, which clang warns of. The count stays signed, as
// NLMSG_NEXT needs: a last message padded past the end leaves it negative, and the loop ends.
bool netlink_message_fits(const nlmsghdr* h, int left) {
  return left >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
         h->nlmsg_len <= static_cast<unsigned>(left);
}

std::optional<uid_t> peer_uid(const sockaddr_in& peer, const sockaddr_in& local) {
  const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return std::nullopt;
  set_receive_timeout(nl, 1);
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  // The peer's socket: its local end is our remote end.
  message.request.id.idiag_sport = peer.sin_port;
  message.request.id.idiag_dport = local.sin_port;
  message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
  message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> uid;
  if (::sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof message)) {
    alignas(nlmsghdr) char buffer[8192];
    ssize_t n;
    do {
      n = ::recv(nl, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    int left = n > 0 ? static_cast<int>(n) : 0;
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); netlink_message_fits(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;  // NLMSG_ERROR or NLMSG_DONE: not found
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
      const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      if (found->id.idiag_sport == peer.sin_port && found->id.idiag_dport == local.sin_port) {
        uid = found->idiag_uid;
        break;
      }
    }
  }
  ::close(nl);
  return uid;
}

// Sends a one-line refusal without waiting (a peer that does not read cannot stall the listening
// thread) and closes.
void refuse(int fd, std::string_view text) {
  const std::string line = wire::error_line(text);
  (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

struct Shared {
  RequestSender requests;
  std::function<void()> wake;
  std::chrono::milliseconds reply_timeout;
  std::atomic<std::size_t> active{0};
};

// Answers one request line; false when the connection is to end.
bool handle_line(Shared& shared, int fd, int read_fd, std::string_view line) {
  wire::ParsedLine parsed = wire::parse_request_line(line);
  if (std::holds_alternative<wire::Skip>(parsed)) return true;
  if (auto* refusal = std::get_if<wire::Refusal>(&parsed)) {
    if (write_all(fd, wire::error_line(refusal->error))) linger_close(fd, read_fd);
    return false;
  }
  auto& request = std::get<wire::Request>(parsed);
  auto [sent, reply] = ControlRequest::make(std::move(request.method), std::move(request.params));
  const auto deadline = std::chrono::steady_clock::now() + shared.reply_timeout;
  if (!shared.requests.send(std::move(sent))) return false;  // the interface has gone
  if (shared.wake) shared.wake();
  std::optional<json::Value> answer = reply.wait_until(deadline);
  if (!answer) {
    json::Object timeout;
    timeout.insert_or_assign("error", json::Value(wire::kTimeout));
    timeout.insert_or_assign("ok", json::Value(false));
    answer = json::Value(std::move(timeout));
  }
  return write_all(fd, wire::reply_line(std::move(*answer), request.id));
}

void serve(Shared& shared, int fd) {
  const int read_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (read_fd < 0) {
    ::close(fd);
    return;
  }
  wire::LineFramer framer;
  std::string line;
  for (bool going = true; going;) {
    switch (framer.next(line)) {
      case wire::LineFramer::Status::line:
        going = handle_line(shared, fd, read_fd, line);
        break;
      case wire::LineFramer::Status::too_long:
        if (write_all(fd, wire::error_line(wire::kTooLong))) linger_close(fd, read_fd);
        going = false;
        break;
      case wire::LineFramer::Status::need_more: {
        std::span<char> space = framer.space();
        ssize_t n;
        do {
          n = ::recv(read_fd, space.data(), space.size(), 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
          const int err = errno;
          framer.commit(0);
          (void)write_all(fd, wire::error_line(errno_text(err)));
          going = false;
        } else if (n == 0) {
          framer.commit(0);
          // The peer closed: an unfinished last line is still a request.
          if (std::optional<std::string> rest = framer.take_rest()) (void)handle_line(shared, fd, read_fd, *rest);
          going = false;
        } else {
          framer.commit(static_cast<std::size_t>(n));
        }
        break;
      }
    }
  }
  ::close(read_fd);
  ::close(fd);
}

void connection_thread(std::shared_ptr<Shared> shared, int fd) noexcept {
  // A fault while serving ends its connection, not the program; running out of memory ends the
  // program, as everywhere else.
  try {
    serve(*shared, fd);
  } catch (const std::bad_alloc&) {
    std::terminate();
  } catch (...) {
    ::close(fd);
  }
  shared->active.fetch_sub(1);
}

[[noreturn]] void accept_loop(int listener, std::shared_ptr<Shared> shared) {
  const uid_t self = ::geteuid();
  for (;;) {
    sockaddr_in peer{};
    socklen_t peer_len = sizeof peer;
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or memory: give the system a moment instead of spinning on the failure.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    sockaddr_in local{};
    socklen_t local_len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 || peer_len != sizeof peer ||
        peer_uid(peer, local) != std::optional<uid_t>(self)) {
      refuse(fd, control_wire::kOtherUser);
      continue;
    }
    if (shared->active.fetch_add(1) >= kMaxConnections) {
      shared->active.fetch_sub(1);
      refuse(fd, control_wire::kTooMany);
      continue;
    }
    try {
      std::thread(connection_thread, shared, fd).detach();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // No thread: the connection is not served and gives its place back.
      shared->active.fetch_sub(1);
      ::close(fd);
    }
  }
}

}  // namespace

std::optional<Started> start(Options options) {
  // Writes to a connection that went away must fail, not end the program.
  ::signal(SIGPIPE, SIG_IGN);
  auto fail = [&](int err) -> std::optional<Started> {
    std::fprintf(options.messages, "quorvel: control server failed to bind 127.0.0.1:%u: %s\n", unsigned(options.port),
                 errno_text(err).c_str());
    std::fflush(options.messages);
    return std::nullopt;
  };
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return fail(errno);
  // SO_REUSEADDR lets a restarted program bind while the old connections linger in TIME_WAIT; never
  // SO_REUSEPORT, which would let another process bind the same port beside us and take connections.
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 128) != 0) {
    const int err = errno;
    ::close(listener);
    return fail(err);
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t bound = ntohs(address.sin_port);

  auto [sender, receiver] = ui::control::request_channel();
  auto shared = std::make_shared<Shared>();
  shared->requests = std::move(sender);
  shared->wake = std::move(options.wake);
  shared->reply_timeout = options.reply_timeout;
  try {
    std::thread(accept_loop, listener, shared).detach();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    ::close(listener);
    return fail(EAGAIN);
  }
  std::fprintf(options.messages, "quorvel: control server listening on 127.0.0.1:%u\n", unsigned(bound));
  std::fflush(options.messages);
  return Started{std::move(receiver), bound};
}

}  // namespace qv::app::control_server
