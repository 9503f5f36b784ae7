// The control request channel and its one-answer reply channels, across threads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "ui/control/request.hpp"

namespace qv::ui::control {
namespace {

using Clock = std::chrono::steady_clock;

TEST(ControlRequest, RequestsArriveInOrderAndTheirAnswersReachTheWaitingThreads) {
  auto [sender, receiver] = request_channel();
  constexpr int kClients = 8;
  std::vector<std::optional<json::Value>> answers(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i, sender = sender] {
      auto [request, reply] = ControlRequest::make("echo", json::Value(i));
      if (!sender.send(std::move(request))) return;
      answers[i] = reply.wait_until(Clock::now() + std::chrono::seconds(30));
    });
  }
  for (int handled = 0; handled < kClients;) {
    if (std::optional<ControlRequest> r = receiver.try_receive()) {
      EXPECT_EQ(r->method, "echo");
      r->reply.send(r->params);
      ++handled;
    } else {
      std::this_thread::yield();
    }
  }
  for (std::thread& t : clients) t.join();
  for (int i = 0; i < kClients; ++i) {
    ASSERT_TRUE(answers[i].has_value()) << i;
    EXPECT_EQ(*answers[i], json::Value(i)) << i;
  }
}

TEST(ControlRequest, ADroppedRequestEndsTheWaitAtOnceAndALateAnswerIsRefused) {
  // Dropped unanswered: the waiting side stops long before its deadline.
  auto [dropped, dropped_reply] = ControlRequest::make("x", json::Object());
  std::optional<json::Value> got;
  std::thread waiter([&, r = std::move(dropped_reply)]() mutable { got = r.wait_until(Clock::now() + std::chrono::hours(1)); });
  { ControlRequest gone = std::move(dropped); }
  waiter.join();
  EXPECT_FALSE(got.has_value());

  // A copy of the sender (the deferred screenshot's) keeps the channel open; the first answer wins.
  auto [request, reply] = ControlRequest::make("x", json::Object());
  ReplySender second = request.reply;
  { ControlRequest gone = std::move(request); }
  EXPECT_TRUE(second.send(json::Value(1)));
  EXPECT_FALSE(second.send(json::Value(2)));
  EXPECT_EQ(reply.wait_until(Clock::now()), json::Value(1));

  // After the receiver gave up (the client's timeout), an answer is refused and nothing is kept.
  auto [late, late_reply] = ControlRequest::make("x", json::Object());
  EXPECT_FALSE(late_reply.wait_until(Clock::now()).has_value());  // deadline passed
  { ReplyReceiver gone = std::move(late_reply); }
  EXPECT_FALSE(late.reply.send(json::Value(3)));
}

TEST(ControlRequest, SendsFailOnceTheInterfaceHasGoneAndWaitingRequestsAreDropped) {
  auto [sender, receiver] = request_channel();
  auto [waiting, waiting_reply] = ControlRequest::make("x", json::Object());
  ASSERT_TRUE(sender.send(std::move(waiting)));
  EXPECT_EQ(receiver.pending(), 1u);
  { RequestReceiver gone = std::move(receiver); }
  // The request that was waiting is gone with the receiver, so its client is not kept waiting.
  EXPECT_FALSE(waiting_reply.wait_until(Clock::now() + std::chrono::hours(1)).has_value());
  auto [later, later_reply] = ControlRequest::make("x", json::Object());
  EXPECT_FALSE(sender.send(std::move(later)));
}

}  // namespace
}  // namespace qv::ui::control
