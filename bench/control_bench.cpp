// The control channel: framing and reading a 4 MiB request line (aim: 200 MB/s), and the round trip
// of "document.list" over a loopback connection to a waiting interface thread (aim: under 5 ms).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "engine/session.hpp"
#include "quorvel/control_server.hpp"
#include "quorvel/control_wire.hpp"

namespace {

using namespace qv;

// A request whose params hold one string filling the line up to the limit.
std::string big_request() {
  std::string line = R"({"method":"engine.execute","id":1,"params":{"command":"text.insert","params":{"text":")";
  const std::string tail = R"("}}})";
  line.append(app::control_wire::kMaxLine - line.size() - tail.size(), 'a');
  line += tail;
  line += '\n';
  return line;
}

void BM_FrameAndParse4MiB(benchmark::State& state) {
  const std::string input = big_request();
  for (auto _ : state) {
    app::control_wire::LineFramer framer;
    std::string line;
    std::size_t at = 0;
    while (framer.next(line) != app::control_wire::LineFramer::Status::line) {
      std::span<char> space = framer.space();
      const std::size_t n = std::min(space.size(), input.size() - at);
      std::copy_n(input.data() + at, n, space.data());
      at += n;
      framer.commit(n);
    }
    auto parsed = app::control_wire::parse_request_line(line);
    if (!std::holds_alternative<app::control_wire::Request>(parsed)) state.SkipWithError("not a request");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_FrameAndParse4MiB)->Unit(benchmark::kMillisecond);

// The server and a thread standing in for an idle window: it sleeps until a request wakes it, then
// answers from a real session as the frame's drain would.
void BM_DocumentListRoundTrip(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable woken;
  bool wake = false;
  app::control_server::Options options;
  options.messages = std::fopen("/dev/null", "w");
  options.wake = [&] {
    std::lock_guard lock(mutex);
    wake = true;
    woken.notify_one();
  };
  auto server = app::control_server::start(options);
  if (!server) {
    state.SkipWithError("no server");
    return;
  }
  std::atomic<bool> stop{false};
  std::thread interface([&] {
    Session session;
    while (!stop) {
      {
        std::unique_lock lock(mutex);
        woken.wait_for(lock, std::chrono::milliseconds(50), [&] { return wake; });
        wake = false;
      }
      while (auto r = server->requests.try_receive()) {
        json::Object answer;
        answer.insert_or_assign("ok", json::Value(true));
        answer.insert_or_assign("result", *session.execute("document.list", json::Value(json::Object())));
        r->reply.send(json::Value(std::move(answer)));
      }
    }
  });
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server->port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const std::string request = "{\"method\":\"document.list\",\"id\":1}\n";
  char buffer[4096];
  for (auto _ : state) {
    ::send(fd, request.data(), request.size(), 0);
    std::size_t got = 0;
    while (got == 0 || buffer[got - 1] != '\n') {
      const ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  stop = true;
  interface.join();
}
BENCHMARK(BM_DocumentListRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
