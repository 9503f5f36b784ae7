#pragma once
// A control request on its way from a connection thread of the control server to the interface thread,
// and the two channels that carry it: the request channel (many senders, the interface the only
// receiver) and a one-answer reply channel per request.
//
// Both channels are a mutex over a deque; no other lock is held while one is taken, so there is no
// lock order to keep. A channel knows when the other side has gone: a send to a receiver that has
// gone fails, and a reply receiver whose every sender has gone without answering stops waiting at
// once. That is how a request the interface drops unanswered reaches the client as "timeout" without
// the full wait.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"

namespace qv::ui::control {

namespace detail {
struct ReplyState;
struct RequestState;
}  // namespace detail

// The answering end of a reply channel. Copies are further senders of the same channel (the deferred
// screenshot keeps one); the channel carries the first value sent, later ones are refused.
class ReplySender {
 public:
  ReplySender() = default;
  explicit ReplySender(std::shared_ptr<detail::ReplyState> state);
  ReplySender(const ReplySender& other);
  ReplySender(ReplySender&& other) noexcept;
  ReplySender& operator=(ReplySender other) noexcept;
  ~ReplySender();

  // False when the receiver has gone (the client timed out or left), a value was already sent, or
  // this sender is empty.
  bool send(json::Value reply) const;

 private:
  void release() noexcept;
  std::shared_ptr<detail::ReplyState> state_;
};

// The waiting end of a reply channel, kept by the connection thread.
class ReplyReceiver {
 public:
  ReplyReceiver() = default;
  explicit ReplyReceiver(std::shared_ptr<detail::ReplyState> state);
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&&) noexcept;
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  ~ReplyReceiver();

  // The answer, once it is sent; none at the deadline (on the steady clock) or as soon as every
  // sender has gone without answering.
  std::optional<json::Value> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  std::shared_ptr<detail::ReplyState> state_;
};

struct ControlRequest {
  std::string method;
  json::Value params;  // an empty object when the request had none
  ReplySender reply;

  // A request with a fresh reply channel, and that channel's receiving end.
  static std::pair<ControlRequest, ReplyReceiver> make(std::string method, json::Value params);
};

// The sending end of the request channel; copies share it.
class RequestSender {
 public:
  RequestSender() = default;
  explicit RequestSender(std::shared_ptr<detail::RequestState> state) : state_(std::move(state)) {}
  // False (the request is dropped, and with it its reply sender) when the receiver has gone.
  bool send(ControlRequest request) const;

 private:
  std::shared_ptr<detail::RequestState> state_;
};

// The receiving end, held by the interface. Dropping it makes every later send fail.
class RequestReceiver {
 public:
  RequestReceiver() = default;
  explicit RequestReceiver(std::shared_ptr<detail::RequestState> state) : state_(std::move(state)) {}
  RequestReceiver(RequestReceiver&&) noexcept = default;
  RequestReceiver& operator=(RequestReceiver&&) noexcept;
  RequestReceiver(const RequestReceiver&) = delete;
  RequestReceiver& operator=(const RequestReceiver&) = delete;
  ~RequestReceiver();

  // The oldest waiting request, without waiting; none when the channel is empty.
  std::optional<ControlRequest> try_receive();
  // Requests waiting now (for tests and the frame loop's "more to do" check).
  std::size_t pending() const;
  // Whether a request of another method than `method` waits.
  bool waiting_besides(std::string_view method) const;

 private:
  void close() noexcept;
  std::shared_ptr<detail::RequestState> state_;
};

// A new request channel.
std::pair<RequestSender, RequestReceiver> request_channel();

}  // namespace qv::ui::control
