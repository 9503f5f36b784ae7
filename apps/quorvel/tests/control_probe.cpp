// The control server with a stand-in for the interface thread, for driving the transport with real
// clients: `control_probe [port] [reply timeout in ms]`. Prints the bound port on standard output.
//
// Answers: "test.drop" drops the request unanswered; "test.hold" keeps it and never answers (the
// client gets "timeout"); "test.bytes" answers a result holding the bytes FF FE; "test.quit" answers
// null and ends the program; every other method answers {"method", "params"}.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/control_server.hpp"

int main(int argc, char** argv) {
  using namespace qv;
  std::mutex mutex;
  std::condition_variable woken;
  bool wake = false;
  app::control_server::Options options;
  options.port = argc > 1 ? static_cast<std::uint16_t>(std::atoi(argv[1])) : 0;
  if (argc > 2) options.reply_timeout = std::chrono::milliseconds(std::atoi(argv[2]));
  options.wake = [&] {
    std::lock_guard lock(mutex);
    wake = true;
    woken.notify_one();
  };
  std::optional<app::control_server::Started> server = app::control_server::start(options);
  if (!server) return 1;
  std::printf("%u\n", unsigned(server->port));
  std::fflush(stdout);
  std::vector<ui::control::ControlRequest> held;
  for (;;) {
    {
      std::unique_lock lock(mutex);
      woken.wait_for(lock, std::chrono::milliseconds(100), [&] { return wake; });
      wake = false;
    }
    while (std::optional<ui::control::ControlRequest> r = server->requests.try_receive()) {
      json::Object answer;
      answer.insert_or_assign("ok", json::Value(true));
      if (r->method == "test.drop") continue;
      if (r->method == "test.hold") {
        held.push_back(std::move(*r));
        continue;
      }
      if (r->method == "test.bytes") {
        answer.insert_or_assign("result", json::Value("name \xFF\xFE"));
      } else if (r->method == "test.quit") {
        answer.insert_or_assign("result", json::Value());
        r->reply.send(json::Value(std::move(answer)));
        // The connection's own thread writes the reply; ending the process at once could take it
        // down before it has, so the client waits for a reply that never comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return 0;
      } else {
        json::Object result;
        result.insert_or_assign("method", json::Value(r->method));
        result.insert_or_assign("params", std::move(r->params));
        answer.insert_or_assign("result", json::Value(std::move(result)));
      }
      r->reply.send(json::Value(std::move(answer)));
    }
  }
}
