// The application shell's per-frame and per-record costs: interface translations (looked up for nearly
// every label of every frame), a whole frame of the sample magazine in English and in Deutsch (aim:
// Deutsch within 1.05 × of English, "vs_english" in the same run), the build of one translation table,
// and the logger (a record the filter drops, and a line through the application logger to standard
// error and the log file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>

#include "base/log.hpp"
#include "process_cpu.hpp"
#include "engine/checks.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "quorvel/logging.hpp"
#include "kit/detail/i18n_tables.hpp"
#include "kit/i18n.hpp"
#include "themed_frames.hpp"

// Allocations made while a benchmark runs its loop, to show that lookups allocate nothing.
static std::atomic<std::uint64_t> g_shell_bench_allocations{0};

void* operator new(std::size_t size) {
  g_shell_bench_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// g++ takes a free() inside operator delete for a mismatch with new; here new is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

void count_allocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(g_shell_bench_allocations.load() - before) /
                         static_cast<double>(state.iterations()));
}

void BM_TrFound(benchmark::State& state) {
  const char* language = state.range(0) == 0 ? "de" : "ja";
  benchmark::DoNotOptimize(qv::i18n::tr(language, "File"));  // builds the table outside the loop
  const auto before = g_shell_bench_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(qv::i18n::tr(language, "File"));
  count_allocations(state, before);
}
BENCHMARK(BM_TrFound)->Arg(0)->Arg(1);

// A text no table has: for Japanese two lookups, its own table and the shared one.
void BM_TrMissing(benchmark::State& state) {
  const char* language = state.range(0) == 0 ? "de" : "ja";
  const std::string text = "A label that no table translates, of ordinary length";
  benchmark::DoNotOptimize(qv::i18n::tr(language, text));
  const auto before = g_shell_bench_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(qv::i18n::tr(language, text));
  count_allocations(state, before);
}
BENCHMARK(BM_TrMissing)->Arg(0)->Arg(1);

// A whole frame of the window (bars, tool bar, dock with the Properties panel, canvas) with the sample
// magazine open, headless: argument 0 in English, 1 in Deutsch. The German run reports its time over
// the English one's ("vs_english"), so run them together. Allocations per frame are counted beside it:
// the translations themselves add none.
double g_english_frame_seconds = 0;
void BM_SampleMagazineFrame(benchmark::State& state) {
  const bool german = state.range(0) == 1;
  qv::Session session;
  qv::ui::DesignApp app(session, {});
  qv::bench::Frames f;
  app.frame_state.ctx = &f.ctx;
  f.app.fn = [&](qv::ui::Context& c, qv::ui::Rect root) {
    app.logic(c);
    app.ui(c, root);
  };
  if (!app.run("file.newSample", qv::json::Value(qv::json::Object()))) {
    state.SkipWithError("no sample magazine");
    return;
  }
  app.ui_state.language = german ? "de" : "";
  // The first frames lay the panels out, build the table and render the page once.
  for (int i = 0; i < 30; ++i) f.frame();
  const auto before = g_shell_bench_allocations.load();
  // The ratio by processor time: on a shared machine the wall clock counts the other programs too.
  const double seconds = qv::bench::cpu_seconds_per_iteration(state, [&] { f.frame(); });
  count_allocations(state, before);
  if (!german) {
    g_english_frame_seconds = seconds;
  } else if (g_english_frame_seconds > 0) {
    state.counters["vs_english"] = benchmark::Counter(seconds / g_english_frame_seconds);
  }
}
BENCHMARK(BM_SampleMagazineFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One table of a full interface's size (1,751 keys of label length) built as a language's first lookup
// builds it.
void BM_TableBuild(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1751; ++i) texts.push_back("Interface label number " + std::to_string(i) + "…");
  std::vector<qv::i18n::detail::Row> rows;
  for (const std::string& t : texts) rows.push_back({t, t});
  for (auto _ : state) benchmark::DoNotOptimize(qv::i18n::detail::build_index(rows));
}
BENCHMARK(BM_TableBuild)->Unit(benchmark::kMicrosecond);

// Records the filter drops: below the most verbose level any directive allows (one atomic load), and
// at a level some directive allows but not for this target (the directive scan).
void BM_LogFilteredOut(benchmark::State& state) {
  const qv::log::Filter before = qv::log::filter();
  qv::log::set_filter(qv::log::Filter::parse("warn,quorvel*=info"));
  const qv::log::Level level = state.range(0) == 0 ? qv::log::Level::Debug : qv::log::Level::Info;
  for (auto _ : state) qv::log::write(level, "hyper::proto", "a record nobody reads");
  qv::log::set_filter(before);
}
BENCHMARK(BM_LogFilteredOut)->Arg(0)->Arg(1);

// A passing record through the application logger: filter, line, standard error (here /dev/null) and
// the log file, as every record of a run goes. The cap is lifted so every line reaches the file.
void BM_AppLoggerLine(benchmark::State& state) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("qv-shell-bench-" + std::to_string(::getpid()));
  const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto logger = std::make_shared<qv::logging::AppLogger>(devnull, std::numeric_limits<std::uint64_t>::max());
  if (!logger->attach_dir(folder)) state.SkipWithError("no log folder");
  const qv::log::Filter before = qv::log::filter();
  qv::log::set_filter(qv::log::Filter::parse("warn,quorvel*=info"));
  auto previous = qv::log::set_sink(logger);
  for (auto _ : state)
    qv::log::write(qv::log::Level::Info, "quorvel::gpu", "graphics: OpenGL (QUORVEL_GPU_BACKEND overrides)");
  qv::log::set_sink(previous);
  qv::log::set_filter(before);
  logger.reset();
  ::close(devnull);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AppLoggerLine);

// A command the engine does nothing for, through the interface's routing (its own table first, the
// engine's requests served after, the view record checked): aim under 50 µs, beside the engine's
// own BM_ExecuteNoop.
void BM_DesignAppRunNoop(benchmark::State& state) {
  static std::vector<qv::CommandSpec> specs = [] {
    std::vector<qv::CommandSpec> v(1);
    v[0].name = "bench.noop";
    v[0].label = "Nothing";
    v[0].enabled = qv::checks::always;
    v[0].run = [](qv::Session&, const qv::json::Value&) -> qv::EngineResult<qv::json::Value> {
      return qv::json::Value();
    };
    return v;
  }();
  qv::Session session(specs);
  session.add_document(qv::DocState(qv::Document{}, std::nullopt));
  session.set_active(0);
  qv::ui::DesignApp app(session, {});
  for (auto _ : state) benchmark::DoNotOptimize(app.run("bench.noop", qv::json::Value()));
}
BENCHMARK(BM_DesignAppRunNoop);

// From starting the program to its first drawn frame (aim under 0.4 s), with a fresh configuration
// folder each time (program_cpu_ms: the program's processor time to that frame): needs an X display
// and the program built beside this benchmark (QUORVEL_BIN names another). Each start is ended with
// SIGTERM after its first frame. Argument 0: a fresh cache folder too, the first start on a machine
// (the interface fonts are baked); 1: the cache folder of the start before, every later start (an
// untimed start fills it first).
void BM_StartToFirstFrame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  const char* bin_env = std::getenv("QUORVEL_BIN");
  const std::string bin = bin_env ? bin_env : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                                               "apps/quorvel/quorvel").string();
  // Folders of this run's own: each start removes them, which must not take those of a run beside it.
  const std::string run = std::to_string(::getpid());
  const std::filesystem::path cfg = std::filesystem::temp_directory_path() / ("qv-start-bench-" + run);
  const std::filesystem::path cache = std::filesystem::temp_directory_path() / ("qv-start-bench-cache-" + run);
  const bool cached = state.range(0) == 1;
  std::filesystem::remove_all(cache);
  double program_cpu = 0;  // the program's processor time up to its first frame, all timed starts
  std::vector<double> took_ms;  // each timed start's milliseconds to its first frame
  // One start, ended after its first frame: its seconds to that frame and its processor time, or none.
  const auto start_once = [&]() -> std::optional<std::pair<double, double>> {
    std::filesystem::remove_all(cfg);
    if (!cached) std::filesystem::remove_all(cache);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    const std::string cfg_env = "QUORVEL_CONFIG_DIR=" + cfg.string();
    std::vector<std::string> env_text{cfg_env, "XDG_CACHE_HOME=" + cache.string(), "QUORVEL_LOG=warn,quorvel=debug",
                                      std::string("DISPLAY=") + std::getenv("DISPLAY")};
    if (const char* xa = std::getenv("XAUTHORITY")) env_text.push_back(std::string("XAUTHORITY=") + xa);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(bin.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      return std::nullopt;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string seen;
    char buffer[4096];
    bool drawn = false;
    while (!drawn) {
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
      drawn = seen.find("first frame drawn") != std::string::npos;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = qv::bench::process_cpu_seconds(pid);
    ::kill(pid, SIGTERM);
    while (::read(pipe_fds[0], buffer, sizeof buffer) > 0) {
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!drawn) return std::nullopt;
    return std::pair(seconds, cpu);
  };
  if (cached && !start_once()) {
    state.SkipWithError("no first frame");
    return;
  }
  for (auto _ : state) {
    const auto took = start_once();
    if (!took) {
      state.SkipWithError("no first frame");
      break;
    }
    program_cpu += took->second;
    took_ms.push_back(took->first * 1e3);
    state.SetIterationTime(took->first);
  }
  state.counters["program_cpu_ms"] =
      benchmark::Counter(program_cpu * 1e3 / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)));
  // The middle start beside the mean the time column gives: one start slowed by the machine moves the
  // mean of a few, not the median.
  if (!took_ms.empty()) {
    std::ranges::sort(took_ms);
    const std::size_t n = took_ms.size();
    state.counters["median_ms"] = n % 2 == 1 ? took_ms[n / 2] : (took_ms[n / 2 - 1] + took_ms[n / 2]) / 2;
  }
  state.counters["aim_ms"] = 400;
  std::filesystem::remove_all(cfg);
  std::filesystem::remove_all(cache);
}
BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
