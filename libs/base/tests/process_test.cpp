/*
 * Starts real child processes, mostly small shell scripts, and checks what they receive and what
 * comes back. A Command and a Stdio go into spawn, which gives a child or an error number; wait
 * then reads the child's pipes within the given Limits and returns its exit code and output. The
 * tests look at the descriptors, environment and scheduling the child gets, and at what happens on
 * large output, a passed deadline or a missing program.
 */
#include "base/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/latency.hpp"

namespace qv::process {
namespace process_test {

using namespace std::chrono_literals;

// With "sh -c script", the first word after the script becomes $0. The extra "sh" fills that
// place, so that args begin at $1 and "$@" holds exactly them.
Command sh(std::string script, std::vector<std::string> args = {}) {
  Command c{"/bin/sh", {"-c", std::move(script), "sh"}, {}};
  for (std::string& a : args) c.args.push_back(std::move(a));
  return c;
}

TEST(Process, FindsProgramsOnlyInAbsoluteFolders) {
  // Static, so that the lambda can read it without a capture.
  static std::string path;
  const profile::Getenv getenv = [](const char* name) -> const char* {
    return std::string_view(name) == "PATH" ? path.c_str() : nullptr;
  };
  // The search has to pass over a relative folder, a missing one and an empty one before it
  // reaches /bin.
  path = "bin:/nonexistent::/bin";
  EXPECT_EQ(find_program("sh", getenv), std::filesystem::path("/bin/sh"));
  path = "bin:.:";
  EXPECT_FALSE(find_program("sh", getenv)) << "relative and empty folders never count";
  // Joined to "/", this name would give /bin/sh, which exists, so only the rule about slashes can
  // make the lookup fail.
  path = "/";
  EXPECT_FALSE(find_program("bin/sh", getenv)) << "a name with a slash is no program name";
  EXPECT_FALSE(find_program("", getenv));
}

TEST(Process, ThreePipesArgumentsAsGivenAndTheEnvironmentSetInOrder) {
  ::setenv("QV_PROCESS_KEPT", "kept", 1);
  ::setenv("QV_PROCESS_SET", "inherited", 1);
  // printf repeats its format for each argument, so every one ends in "|": the empty argument
  // shows as "||", and the $(...) text comes back unexpanded because no shell parses it. cat then
  // copies standard input to standard error, which exercises the third pipe.
  Command c = sh("printf '%s|' \"$@\"; printf '%s %s %s' \"$QV_PROCESS_KEPT\" \"$QV_PROCESS_SET\" \"$QV_PROCESS_NEW\"; "
                 "cat >&2",
                 {"a b", "$(touch /tmp/qv-process-pwned)", "", "-n"});
  c.env = {{"QV_PROCESS_SET", "second"}, {"QV_PROCESS_NEW", "x"}};
  auto child = spawn(c, Stdio{Input::pipe, true, Errors::capture, false});
  ASSERT_TRUE(child);
  // The descriptor now belongs to the test. cat ends only at end of file, so it must be closed
  // before the wait.
  const int in = child->take_input();
  ASSERT_GE(in, 0);
  ASSERT_EQ(::write(in, "input", 5), 5);
  ::close(in);
  const auto done = wait(*child, Limits{});
  ASSERT_TRUE(done);
  EXPECT_EQ(done->exit_code, 0);
  EXPECT_EQ(done->output, "a b|$(touch /tmp/qv-process-pwned)||-n|kept second x");
  EXPECT_EQ(done->errors, "input");
  EXPECT_FALSE(std::filesystem::exists("/tmp/qv-process-pwned"));
  EXPECT_FALSE(child->running()) << "reaped";
}

TEST(Process, ChildSeesNoDescriptorBeyondItsThree) {
  // Opened without close-on-exec, as a careless library would.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // Numbers 0 to 2 are the child's own streams, so a lower number would be open in the child
  // anyway and prove nothing.
  ASSERT_GE(leaked, 3);
  auto done = run_and_read("/bin/sh", std::vector<std::string>{"-c", "test -e /proc/$$/fd/" + std::to_string(leaked) + " && echo open || echo closed"});
  ::close(leaked);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->output, "closed\n");
}

TEST(Process, KeepsTheStartOfEachOutputAndReadsTheRest) {
  // Each stream carries 10,000,000 bytes, far more than a pipe holds. Both must be read side by
  // side and past the kept 1,048,576 bytes, or a writer would block and the script never reach its
  // exit 3.
  auto child = spawn(sh("head -c 10000000 /dev/zero & head -c 10000000 /dev/zero >&2; wait; exit 3"),
                     Stdio{Input::null, true, Errors::capture, false});
  ASSERT_TRUE(child);
  Limits limits;
  limits.keep = 1 << 20;
  const auto done = wait(*child, limits);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->exit_code, 3);
  EXPECT_EQ(done->output.size(), std::size_t{1} << 20);
  EXPECT_EQ(done->errors.size(), std::size_t{1} << 20);
  EXPECT_FALSE(done->timed_out);
}

TEST(Process, DeadlineKillsTheChildAndWhatItStarted) {
  struct Case {
    const char* script;
    bool restart;
    bool times_out;
  };
  // The loop writes about every 100 ms for a second. With a 400 ms deadline it finishes if each
  // output restarts the clock, and is killed if not. The last script closes both outputs first, so
  // the deadline must still hold after the pipes have reached end of file.
  const Case cases[] = {
      {"sleep 60", false, true},
      // Writes for a second in steps shorter than the deadline: alive, unless the deadline is total.
      {"for i in 1 2 3 4 5 6 7 8 9 10; do echo .; sleep 0.1; done", true, false},
      {"for i in 1 2 3 4 5 6 7 8 9 10; do echo .; sleep 0.1; done", false, true},
      {"exec 1>&- 2>&-; sleep 60", false, true},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    auto child = spawn(sh(c.script), Stdio{Input::null, true, Errors::capture, true});
    ASSERT_TRUE(child);
    Limits limits;
    limits.deadline = 400ms;
    limits.restart_on_progress = c.restart;
    const auto done = wait(*child, limits);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(done) << c.script;
    EXPECT_EQ(done->timed_out, c.times_out) << c.script;
    // A child killed at the deadline has no exit code of its own and reports -1.
    EXPECT_EQ(done->exit_code, c.times_out ? -1 : 0) << c.script;
    EXPECT_LT(took, 5s) << c.script << ": the sleep holding the pipes was killed with its shell";
    EXPECT_FALSE(child->running());
  }
}

// The interface thread's short turns are its own and its threads': a program it starts (a print
// command) runs in the kernel's ordinary turns, at the priority it was started with.
TEST(Process, ChildTakesOrdinaryTurnsAtTheStartersPriority) {
  // Priority and turn length belong to a thread on Linux, so a thread made for this test takes the
  // changes with it when it ends.
  std::thread([] {
    const unsigned long long ordinary = latency::turn_length_ns();
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 2), 0);
    if (!latency::prefer_short_turns()) GTEST_SKIP() << "this kernel has no turns of its own for ordinary threads";
    if (::access("/proc/self/sched", R_OK) != 0) GTEST_SKIP() << "the kernel shows no scheduling figures";
    auto child = spawn(sh("cat /proc/self/sched"), Stdio{Input::null, true, Errors::inherit, false});
    ASSERT_TRUE(child);
    const auto done = wait(*child, Limits{});
    ASSERT_TRUE(done);
    EXPECT_EQ(done->exit_code, 0);
    // Lines such as "se.slice          :          2800000".
    const auto figure = [&](std::string_view name) -> long long {
      // Compares the first word of each line and reads the number after the colon. Lines of
      // another shape fail to parse and are passed over; -1 means that the name was not found.
      std::istringstream lines(done->output);
      for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key, colon;
        long long value = -1;
        if (words >> key >> colon >> value && key == name) return value;
      }
      return -1;
    };
    EXPECT_EQ(figure("se.slice"), static_cast<long long>(ordinary));
    // Linux shows an ordinary thread's priority as 120 plus its nice value, here 120 + 2.
    EXPECT_EQ(figure("prio"), 122) << "the child keeps the starting thread's nice value";
    EXPECT_EQ(latency::turn_length_ns(), 500'000u) << "the starting thread keeps its short turns";
  }).join();
}

TEST(Process, MissingProgramIsTheSystemsError) {
  // The failed start comes back from spawn itself as an error number, not as a child that ran and
  // exited with a failure code.
  const auto r = spawn(Command{"/nonexistent/lp", {}, {}}, Stdio{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ENOENT);
  EXPECT_EQ(run_and_read("/nonexistent/lp", {}).error(), "/nonexistent/lp: No such file or directory");
}

}  // namespace process_test
}  // namespace qv::process
