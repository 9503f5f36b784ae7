/*
 * Passes requests to a single receiver and one answer back for each, through two mutex-guarded
 * states that both ends hold by shared pointer. ControlRequest::make ties a request to its reply
 * channel, RequestSender::send queues it, try_receive hands it out oldest first, and
 * ReplySender::send wakes the thread in wait_until. An end that leaves records it in the shared
 * state, so the other end learns of it under the same lock.
 */
#include "ui/control/request.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace qv::ui::control {

namespace detail {

struct ReplyState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<json::Value> value;
  bool answered = false;       // a value was sent (it may have been taken already)
  std::size_t senders = 0;     // living senders; at 0 without an answer the receiver stops waiting
  bool receiver_gone = false;  // sends fail from then on
};

struct RequestState {
  mutable std::mutex mutex;
  std::deque<ControlRequest> queue;
  bool receiver_gone = false;
};

}  // namespace detail

ReplySender::ReplySender(std::shared_ptr<detail::ReplyState> state) : state_(std::move(state)) {
  if (state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
}

ReplySender::ReplySender(const ReplySender& other) : ReplySender(other.state_) {}

// The count stays as it is: the moved-from sender is left empty, so its release does nothing.
ReplySender::ReplySender(ReplySender&& other) noexcept : state_(std::move(other.state_)) {}

ReplySender& ReplySender::operator=(ReplySender other) noexcept {
  release();
  state_ = std::move(other.state_);
  return *this;
}

ReplySender::~ReplySender() { release(); }

// With a request's sender and one copy the count is 2; the first release leaves 1 and the receiver
// waits on, the second leaves 0 and ends the wait. state_ is reset last because the notify still
// needs the condition variable.
void ReplySender::release() noexcept {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    --state_->senders;
  }
  state_->changed.notify_all();
  state_.reset();
}

bool ReplySender::send(json::Value reply) const {
  if (!state_) return false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_gone || state_->answered) return false;
    state_->value = std::move(reply);
    state_->answered = true;
  }
  state_->changed.notify_all();
  return true;
}

ReplyReceiver::ReplyReceiver(std::shared_ptr<detail::ReplyState> state) : state_(std::move(state)) {}

ReplyReceiver& ReplyReceiver::operator=(ReplyReceiver&& other) noexcept {
  if (this != &other) {
    // The old channel goes to a local whose destructor marks its receiver gone; overwriting the
    // pointer alone would let its senders go on succeeding.
    ReplyReceiver gone(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

ReplyReceiver::~ReplyReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
  state_->value.reset();
}

std::optional<json::Value> ReplyReceiver::wait_until(std::chrono::steady_clock::time_point deadline) {
  if (!state_) return std::nullopt;
  std::unique_lock lock(state_->mutex);
  // An answer sent before the last sender left is still returned, since the value is taken
  // whichever condition ended the wait.
  state_->changed.wait_until(lock, deadline, [&] { return state_->value.has_value() || state_->senders == 0; });
  std::optional<json::Value> out = std::move(state_->value);
  // A moved-from optional still holds a value, so without this a second wait would return an
  // emptied answer.
  state_->value.reset();
  return out;
}

std::pair<ControlRequest, ReplyReceiver> ControlRequest::make(std::string method, json::Value params) {
  auto state = std::make_shared<detail::ReplyState>();
  ControlRequest request{std::move(method), std::move(params), ReplySender(state)};
  return {std::move(request), ReplyReceiver(std::move(state))};
}

bool RequestSender::send(ControlRequest request) const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  if (state_->receiver_gone) return false;
  state_->queue.push_back(std::move(request));
  return true;
}

RequestReceiver& RequestReceiver::operator=(RequestReceiver&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

RequestReceiver::~RequestReceiver() { close(); }

void RequestReceiver::close() noexcept {
  if (!state_) return;
  std::deque<ControlRequest> dropped;  // destroyed outside the lock: their reply senders notify
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    // Dropping the queued requests releases their reply senders, which ends their clients' waits
    // unless a copy lives elsewhere.
    dropped.swap(state_->queue);
  }
  state_.reset();
}

std::optional<ControlRequest> RequestReceiver::try_receive() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mutex);
  if (state_->queue.empty()) return std::nullopt;
  ControlRequest out = std::move(state_->queue.front());
  state_->queue.pop_front();
  return out;
}

std::size_t RequestReceiver::pending() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

bool RequestReceiver::waiting_besides(std::string_view method) const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  // Two queued "ui.inspect" requests give false for "ui.inspect"; adding a "ui.key" gives true.
  return std::ranges::any_of(state_->queue, [&](const ControlRequest& r) { return r.method != method; });
}

std::pair<RequestSender, RequestReceiver> request_channel() {
  auto state = std::make_shared<detail::RequestState>();
  return {RequestSender(state), RequestReceiver(state)};
}

}  // namespace qv::ui::control
