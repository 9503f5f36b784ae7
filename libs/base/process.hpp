#pragma once
// Starting helper programs (file dialogs, the link opener, the print spooler's tools). A program is
// found in the absolute folders of PATH and started by its path with an argument vector, never through
// a shell, so no byte of a file name, link or printer name can become a command. The child gets its
// three standard descriptors and nothing else: every other descriptor of this process is closed in it,
// whether or not its opener asked for close-on-exec, so sockets and open files never reach a helper.
//
// What a child writes is read from both of its output pipes together (a child that fills one while
// nobody reads it would block for ever), each kept up to a limit and the rest read and dropped. Every
// Child is reaped: its destructor kills and waits for one nobody waited for.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/profile.hpp"

namespace qv::process {

// The first executable regular file called `name` in the folders of PATH. Only absolute folders count:
// an empty or relative entry would run whatever lies in the working folder under that name. A name
// holding a slash is never looked up.
std::optional<std::filesystem::path> find_program(std::string_view name, profile::Getenv getenv = nullptr);

// A program ready to start.
struct Command {
  std::filesystem::path program;  // absolute, as find_program gives it
  std::vector<std::string> args;  // without the program's name
  // Set over the inherited environment, in this order (an inherited variable of the same name goes).
  std::vector<std::pair<std::string, std::string>> env;
};

enum class Input : std::uint8_t { inherit, null, pipe };
enum class Errors : std::uint8_t { inherit, capture };

struct Stdio {
  Input in = Input::inherit;
  bool capture_output = true;  // false: standard output inherited
  Errors err = Errors::inherit;
  // The child leads a process group of its own, so a kill at a deadline also ends what it started
  // (a shell script's `sleep` holding the pipes open).
  bool own_group = false;
};

// A started child and this side's ends of its pipes (-1 where there is none). The standard-input end
// is non-blocking: a writer polls it and can give up when the child is killed.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept { *this = std::move(other); }
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // kills (its group too, when it leads one) and reaps a child not yet waited for

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // Hands the standard-input end to its writer, who closes it; -1 when there is none.
  int take_input() { return std::exchange(in_, -1); }
  // Kills the child (and its group) and reaps it; a reaped child is left alone.
  void kill_and_reap();
  // Leaves the child to the caller, who must reap it; its pipes close.
  pid_t release();

 private:
  friend std::expected<Child, int> spawn(const Command&, Stdio);
  friend struct Waiter;
  void close_pipes();

  pid_t pid_ = -1;
  bool group_ = false;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Starts the command; the error is the system's error number.
std::expected<Child, int> spawn(const Command& command, Stdio stdio);

struct Finished {
  int exit_code = -1;      // -1 when a signal ended the program (or it was killed at the deadline)
  std::string output;      // standard output, at most the limit kept
  std::string errors;      // standard error when captured, at most the limit kept
  bool timed_out = false;  // killed at the deadline
};

struct Limits {
  std::size_t keep = std::size_t{1} << 20;  // bytes kept of each output
  // The child is killed and reaped when it has not ended by then; none waits as long as it takes.
  std::optional<std::chrono::milliseconds> deadline;
  // With a deadline: it restarts whenever the child shows life (reads from `progress` change, or it
  // writes output), so a slow child that keeps going is not cut off.
  bool restart_on_progress = false;
  const std::atomic<std::uint64_t>* progress = nullptr;
};

// Reads the child's outputs to their end and waits for it; the error is the system's error number when
// waiting fails (the child is then killed and reaped all the same).
std::expected<Finished, int> wait(Child& child, const Limits& limits);

// Runs `program` with `args`, standard input and error inherited, standard output read to the end
// (at most `keep` bytes kept), and waits for it. The error is "{program}: {the system's text}" when the
// program cannot be started.
std::expected<Finished, std::string> run_and_read(const std::filesystem::path& program, std::span<const std::string> args,
                                                  std::size_t keep = 64 * 1024);

// Starts `program` with `args` and does not wait: a detached thread collects its exit.
std::expected<void, std::string> start_detached(const std::filesystem::path& program, std::span<const std::string> args);

}  // namespace qv::process
