// The control channel: framing and reading a 4 MiB request line (aim: 200 MB/s), and the round trip
// of the engine command "document.list" sent through "engine.execute" over a loopback connection (aim:
// under 5 ms), to a waiting interface thread and to the program's idle window; 16 connections each
// making 2,000 such round trips at once to the idle window (p50 and p99 printed; aim: p99 under
// 20 ms); one "ui.inspect" answer with 10 documents open (aim: under 1 ms). Every answer is read and
// must say ok: a refused request is answered as fast as a run one.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <vector>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "process_cpu.hpp"
#include "base/json_write.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "kit/context.hpp"
#include "ui/control/handle.hpp"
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

// The request line every round trip sends.
const std::string kRequest =
    "{\"method\":\"engine.execute\",\"id\":1,\"params\":{\"command\":\"document.list\",\"params\":{}}}\n";

// One request line sent and its answer line read; none when the connection ended.
std::optional<std::string> round_trip(int fd, const std::string& request) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return std::nullopt;
  std::string line;
  char buffer[4096];
  while (line.empty() || line.back() != '\n') {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line;
}

// Whether an answer line says its request ran.
bool answered_ok(const std::optional<std::string>& line) {
  if (!line) return false;
  const auto answer = json::parse(*line);
  const json::Value* ok = answer ? answer->find("ok") : nullptr;
  return ok && ok->as_bool() == true;
}

// The server and a thread standing in for an idle window: it sleeps until a request wakes it, then
// runs the engine command the request names in a real session, as the frame's drain would.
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
        const json::Value* command = r->method == "engine.execute" ? r->params.find("command") : nullptr;
        const auto* name = command ? command->if_string() : nullptr;
        const json::Value* args = r->params.find("params");
        const EngineResult<json::Value> ran =
            name ? session.execute(*name, args ? *args : json::Value(json::Object()))
                 : EngineResult<json::Value>(std::unexpected(EngineError::unknown_command(r->method)));
        json::Object answer;
        answer.insert_or_assign("ok", json::Value(ran.has_value()));
        answer.insert_or_assign(ran ? "result" : "error", ran ? *ran : json::Value(ran.error().message()));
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
  for (auto _ : state) {
    if (!answered_ok(round_trip(fd, kRequest))) {
      state.SkipWithError("the answer was not ok");
      break;
    }
  }
  ::close(fd);
  stop = true;
  interface.join();
}
BENCHMARK(BM_DocumentListRoundTrip)->Unit(benchmark::kMicrosecond);

// The program itself under the X display, its control channel connected; `fd` is -1 and `why` says
// what failed when it could not be started or reached. Needs the program built beside this benchmark
// (QUORVEL_BIN names another).
struct WindowProgram {
  pid_t pid = 0;
  std::uint16_t port = 0;
  int fd = -1;
  std::string why;
  std::thread drain;
  std::filesystem::path cfg;

  WindowProgram() {
    if (std::getenv("DISPLAY") == nullptr) {
      why = "no X display (run under xvfb-run)";
      return;
    }
    const char* bin_env = std::getenv("QUORVEL_BIN");
    const std::string bin = bin_env ? bin_env : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                                                 "apps/quorvel/quorvel").string();
    cfg = std::filesystem::temp_directory_path() / ("qv-control-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(cfg);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<std::string> env_text{"QUORVEL_CONFIG_DIR=" + cfg.string(), std::string("DISPLAY=") + std::getenv("DISPLAY")};
    if (const char* xa = std::getenv("XAUTHORITY")) env_text.push_back(std::string("XAUTHORITY=") + xa);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    char control[] = "--control", zero[] = "0";
    char* argv[] = {const_cast<char*>(bin.c_str()), control, zero, nullptr};
    const int spawned = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
      ::close(pipe_fds[0]);
      pid = 0;
      why = "the program could not be started";
      return;
    }
    std::string seen;
    std::smatch m;
    const std::regex listening("control server listening on 127\\.0\\.0\\.1:([0-9]+)");
    char buffer[4096];
    while (!std::regex_search(seen, m, listening)) {
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    // The program's standard error drains on a thread of its own, so it never blocks on a full pipe.
    drain = std::thread([fd = pipe_fds[0]] {
      char sink[4096];
      while (::read(fd, sink, sizeof sink) > 0) {
      }
      ::close(fd);
    });
    if (!m.empty()) {
      port = static_cast<std::uint16_t>(std::stoi(m[1].str()));
      fd = connect_to(port);
    }
    if (fd < 0 || !answered_ok(round_trip(fd, kRequest))) {
      if (fd >= 0) ::close(fd);
      fd = -1;
      why = "no control channel, or its answer was not ok";
      return;
    }
    // The window settles first: its first frames install the fonts and draw.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  static int connect_to(std::uint16_t port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(s);
      return -1;
    }
    return s;
  }
  ~WindowProgram() {
    if (fd >= 0) {
      (void)round_trip(fd, "{\"method\":\"app.quit\"}\n");
      ::close(fd);
    } else if (pid > 0) {
      ::kill(pid, SIGTERM);
    }
    if (pid > 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    if (drain.joinable()) drain.join();
    if (!cfg.empty()) std::filesystem::remove_all(cfg);
  }
};

// The same round trip to the program itself: its window idle between requests, each woken by the
// connection thread's repaint request and answered in the frame that follows (program_cpu_us: the
// program's processor time per request, that frame's drawing included). Needs an X display.
void BM_DocumentListRoundTripWindow(benchmark::State& state) {
  WindowProgram program;
  if (program.fd < 0) {
    state.SkipWithError(program.why.c_str());
    return;
  }
  const double cpu_before = qv::bench::process_cpu_seconds(program.pid);
  for (auto _ : state) {
    // Idle between requests: the frame a request brings (and its drawing, which follows the answer)
    // is over before the next one comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string> answer = round_trip(program.fd, kRequest);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!answered_ok(answer)) {
      state.SkipWithError(answer ? "the answer was not ok" : "the connection ended");
      break;
    }
  }
  // What the program itself spent per request (its frame included), beside this side's time.
  state.counters["program_cpu_us"] = benchmark::Counter(
      (qv::bench::process_cpu_seconds(program.pid) - cpu_before) * 1e6 / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)));
}
BENCHMARK(BM_DocumentListRoundTripWindow)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);


// 16 connections (the server's limit) at once, each making 2,000 round trips one after another to the
// idle window; the latencies of all 32,000, their p50 and p99 in milliseconds. The time is the whole
// load's.
void BM_SixteenConnectionsRoundTripsWindow(benchmark::State& state) {
  WindowProgram program;
  if (program.fd < 0) {
    state.SkipWithError(program.why.c_str());
    return;
  }
  constexpr int kConnections = 16, kTrips = 2000;
  // The program's own connection counts among the 16.
  ::close(program.fd);
  program.fd = -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> all;
  bool failed = false;
  for (auto _ : state) {
    std::vector<std::vector<double>> each(kConnections);
    std::atomic<bool> bad{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < kConnections; ++c) {
      threads.emplace_back([&, c] {
        const int fd = WindowProgram::connect_to(program.port);
        if (fd < 0) {
          bad = true;
          return;
        }
        each[static_cast<std::size_t>(c)].reserve(kTrips);
        for (int i = 0; i < kTrips && !bad; ++i) {
          const auto t0 = std::chrono::steady_clock::now();
          if (!answered_ok(round_trip(fd, kRequest))) bad = true;
          each[static_cast<std::size_t>(c)].push_back(
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        ::close(fd);
      });
    }
    for (std::thread& t : threads) t.join();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (bad) {
      failed = true;
      break;
    }
    for (const auto& e : each) all.insert(all.end(), e.begin(), e.end());
  }
  // Reconnected for the quit.
  program.fd = WindowProgram::connect_to(program.port);
  if (failed || all.empty()) {
    state.SkipWithError("a connection was refused or an answer was not ok");
    return;
  }
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * static_cast<double>(all.size())))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = all.back();
  state.counters["trips"] = static_cast<double>(all.size());
}
BENCHMARK(BM_SixteenConnectionsRoundTripsWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The "ui.inspect" answer with 10 documents open, the last one active.
void BM_InspectTenDocuments(benchmark::State& state) {
  Session session;
  for (int i = 0; i < 10; ++i) {
    json::Object args;
    args.insert_or_assign("pages", json::Value(20));
    if (!session.execute("file.new", std::move(args))) {
      state.SkipWithError("file.new failed");
      return;
    }
  }
  ui::DesignApp app(session, {});
  ui::Context ctx;
  std::size_t bytes = 0;
  for (auto _ : state) {
    json::Value answer = ui::control::inspect(app, ctx);
    benchmark::DoNotOptimize(answer);
    if (bytes == 0) bytes = json::to_compact(answer).value_or("").size();
  }
  state.counters["documents"] = static_cast<double>(session.docs.size());
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_InspectTenDocuments)->Unit(benchmark::kMicrosecond);

}  // namespace
