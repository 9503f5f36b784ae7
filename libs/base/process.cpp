/*
 * Starts programs with posix_spawn and follows them through pipes to their exit status. spawn
 * builds the pipes, file actions, signal settings, arguments and environment, then hands the pid
 * and this side's pipe ends to a Child, which owns them until wait, release or its destructor ends
 * that. wait passes the Child to a Waiter, which first polls the outputs to their end and only
 * then collects the exit status, checking the deadline in both phases. A pid_ of -1 and a
 * descriptor of -1 mean "nothing owned" throughout, so each clean-up step can run again without
 * harm.
 */
#include "base/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/latency.hpp"

extern char** environ;

namespace qv::process {
namespace {

// Resetting the caller's variable to -1 makes a second call harmless; a number closed twice could
// by then belong to a descriptor another thread has opened.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// waitpid retried through signals; the exit code, -1 for a signal, or none when waiting failed.
std::optional<int> reap(pid_t pid, int flags, bool* done = nullptr) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, flags)) < 0 && errno == EINTR) {
  }
  if (r < 0) return std::nullopt;
  // With WNOHANG waitpid gives 0 while the child still runs. The -1 returned then is no exit code,
  // so a caller passing WNOHANG has to look at `done` first.
  if (done) *done = r == pid;
  if (r != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment of a command: the inherited one without the names the command sets, then those in
// its order. The strings stay owned by `storage`.
std::vector<char*> environment_of(const Command& command, std::vector<std::string>& storage) {
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    // An entry without '=' gives npos here, and the whole entry then counts as the name.
    const std::string_view name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(command.env.begin(), command.env.end(),
                                      [&](const auto& v) { return v.first == name; });
    if (!replaced) envp.push_back(*e);
  }
  storage.reserve(command.env.size());
  for (const auto& [name, value] : command.env) storage.push_back(name + "=" + value);
  // Pointers are taken only once `storage` has its final size: growing it would move the strings,
  // and short ones keep their characters inside the string object. It must outlive the use of the
  // returned vector.
  for (std::string& s : storage) envp.push_back(s.data());
  envp.push_back(nullptr);
  return envp;
}

// Both ends close at exec; the child's copy is made by dup2, which clears the flag on the copy.
bool make_pipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name, profile::Getenv getenv) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* path = getenv != nullptr ? getenv("PATH") : std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view folders(path);
  while (true) {
    const std::size_t colon = folders.find(':');
    // For the last folder `colon` is npos and substr takes all that remains. A PATH of
    // "/usr/bin::bin:/bin" gives "/usr/bin", "", "bin" and "/bin", of which the first and last are
    // tried.
    const std::string_view folder = folders.substr(0, colon);
    if (folder.starts_with('/')) {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      struct stat st {};
      // The regular-file test is needed beside X_OK, which a searchable folder passes too. stat
      // follows symbolic links, so a link to a program counts.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The child held so far is ended before its pid is overwritten, since nothing else could reap
    // it afterwards. `other` is left with -1 everywhere, so its destructor does nothing.
    if (pid_ > 0) kill_and_reap();
    close_pipes();
    pid_ = std::exchange(other.pid_, -1);
    group_ = other.group_;
    in_ = std::exchange(other.in_, -1);
    out_ = std::exchange(other.out_, -1);
    err_ = std::exchange(other.err_, -1);
  }
  return *this;
}

Child::~Child() {
  if (pid_ > 0) kill_and_reap();
  close_pipes();
}

void Child::close_pipes() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
}

void Child::kill_and_reap() {
  // kill() takes -1 as every process it may signal and 0 as the caller's own group, so neither may
  // get past this line.
  if (pid_ <= 0) return;
  ::kill(group_ ? -pid_ : pid_, SIGKILL);
  reap(pid_, 0);
  // Once reaped, the number may be given to a new process; forgetting it keeps a later call from
  // killing that one.
  pid_ = -1;
}

pid_t Child::release() {
  close_pipes();
  return std::exchange(pid_, -1);
}

std::expected<Child, int> spawn(const Command& command, Stdio stdio) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  const auto close_all = [&] {
    for (int* fds : {in, out, err}) {
      close_fd(fds[0]);
      close_fd(fds[1]);
    }
  };
  if ((stdio.in == Input::pipe && !make_pipe(in)) || (stdio.capture_output && !make_pipe(out)) ||
      (stdio.err == Errors::capture && !make_pipe(err))) {
    // Saved before close_all, whose close calls may overwrite errno.
    const int error = errno;
    close_all();
    return std::unexpected(error);
  }

  // The actions run in the child in the order added: the pipe ends must be on descriptors 0 to 2
  // before everything from 3 up is closed.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdio.in == Input::pipe) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  if (stdio.in == Input::null) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdio.capture_output) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (stdio.err == Errors::capture) posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // Descriptors opened without close-on-exec (by a library, say) must not reach the helper either.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // This process ignores SIGPIPE and its writer threads block it; a helper starts with neither, as it
  // would from a terminal.
  sigset_t none;
  sigemptyset(&none);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipe_signal);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (stdio.own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group numbered like the child's own pid, which is what lets
    // kill_and_reap address it as -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  const std::string name = command.program.filename().string();
  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_storage;
  std::vector<char*> envp = environment_of(command, env_storage);

  pid_t pid = -1;
  // A thread in short turns (the interface's, or one it started) would hand them to the helper, whose
  // work is no frame's: the helper starts in the kernel's ordinary turns.
  int error = 0;
  {
    const latency::OrdinaryTurns ordinary;
    // posix_spawn returns the error number instead of setting errno, and takes the path as given
    // without searching PATH.
    error = ::posix_spawn(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends close here whether or not it started. While this process held the write end
  // of an output pipe, reading it would never come to an end.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  if (error != 0) {
    close_all();
    return std::unexpected(error);
  }
  Child child;
  child.pid_ = pid;
  child.group_ = stdio.own_group;
  child.in_ = std::exchange(in[1], -1);
  child.out_ = std::exchange(out[0], -1);
  child.err_ = std::exchange(err[0], -1);
  // The flag belongs to this end alone; the child's end of the pipe still blocks as programs
  // expect.
  if (child.in_ >= 0) ::fcntl(child.in_, F_SETFL, ::fcntl(child.in_, F_GETFL) | O_NONBLOCK);
  return child;
}

// Reads a child's outputs and reaps it under a deadline.
struct Waiter {
  using Clock = std::chrono::steady_clock;
  Child& child;
  const Limits& limits;
  Finished finished;
  // Without a deadline this stays at the maximum, so expired() is never true.
  Clock::time_point until = Clock::time_point::max();
  std::uint64_t seen = 0;

  Waiter(Child& c, const Limits& l) : child(c), limits(l) {
    if (limits.deadline) until = Clock::now() + *limits.deadline;
    // Starting from the present value means only changes made after the wait began count as
    // progress.
    if (limits.progress) seen = limits.progress->load();
  }

  void lively() {
    // The full deadline runs again from now: with 5 s allowed, output at 3 s moves the end to 8 s.
    if (limits.deadline && limits.restart_on_progress) until = Clock::now() + *limits.deadline;
  }
  // True when the progress counter moved since the last look.
  bool counter_moved() {
    if (!limits.progress) return false;
    const std::uint64_t now = limits.progress->load();
    return std::exchange(seen, now) != now;
  }
  // How long a poll may sleep: to the deadline, in steps short enough to see the counter move.
  int poll_ms() const {
    if (!limits.deadline) return -1;
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    const long long step = limits.progress ? 100 : left;
    // With 450 ms left and a counter to watch the sleep is 100 ms; without a counter, 90 s left
    // gives 60 s and the loop polls again. A time already past gives 0, not the negative value
    // poll takes as "for ever".
    return static_cast<int>(std::clamp<long long>(std::min(left, step), 0, 60'000));
  }

  void read_from(int& fd, std::string& kept) {
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        close_fd(fd);
        return;
      }
      lively();
      // Read to the end whatever comes, so the child never blocks on a full pipe; keep the start.
      if (kept.size() < limits.keep) kept.append(buffer, std::min(static_cast<std::size_t>(n), limits.keep - kept.size()));
      // One read for each poll: the output ends are blocking, so a second read could hang on an
      // empty pipe, past the deadline and with the other pipe unread.
      return;
    }
  }

  bool expired() const { return Clock::now() >= until; }

  // What was read before the deadline stays in `finished`; only the exit code is given up.
  void time_out() {
    finished.timed_out = true;
    finished.exit_code = -1;
    child.kill_and_reap();
    child.close_pipes();
  }

  std::expected<Finished, int> run() {
    while (child.out_ >= 0 || child.err_ >= 0) {
      // The counter is looked at before the clock, so progress made since the last look can still
      // extend a deadline that has just passed.
      if (counter_moved()) lively();
      if (expired()) {
        time_out();
        return std::move(finished);
      }
      pollfd fds[2];
      nfds_t n = 0;
      if (child.out_ >= 0) fds[n++] = {child.out_, POLLIN, 0};
      if (child.err_ >= 0) fds[n++] = {child.err_, POLLIN, 0};
      const int r = ::poll(fds, n, poll_ms());
      if (r < 0 && errno != EINTR) {
        const int error = errno;
        child.kill_and_reap();
        return std::unexpected(error);
      }
      // A timeout or a signal leads back to the checks at the top of the loop.
      if (r <= 0) continue;
      for (nfds_t i = 0; i < n; ++i) {
        // Any event leads to a read, not just POLLIN: a hang-up without data has to reach read()
        // for the descriptor to be closed and the loop to end.
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == child.out_) {
          read_from(child.out_, finished.output);
        } else if (fds[i].fd == child.err_) {
          read_from(child.err_, finished.errors);
        }
      }
    }
    // Both outputs are at their end: the child has ended or is about to, unless it closed them itself.
    if (!limits.deadline) {
      const auto code = reap(child.pid_, 0);
      child.pid_ = -1;
      if (!code) return std::unexpected(errno);
      finished.exit_code = *code;
      return std::move(finished);
    }
    // waitpid has no timeout, so the exit is polled with pauses of 200, 400, 800, 1600, 3200 and
    // 6400 microseconds, then 10 ms each: a quick exit is seen at once and a slow one costs
    // little.
    auto pause = std::chrono::microseconds(200);
    while (true) {
      bool done = false;
      const auto code = reap(child.pid_, WNOHANG, &done);
      if (!code) {
        const int error = errno;
        child.pid_ = -1;
        return std::unexpected(error);
      }
      if (done) {
        child.pid_ = -1;
        finished.exit_code = *code;
        return std::move(finished);
      }
      if (counter_moved()) lively();
      if (expired()) {
        time_out();
        return std::move(finished);
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(10'000));
    }
  }
};

std::expected<Finished, int> wait(Child& child, const Limits& limits) {
  // A child already waited for or released has no pid, so a second wait gives ECHILD.
  if (!child.running()) return std::unexpected(ECHILD);
  return Waiter(child, limits).run();
}

std::expected<Finished, std::string> run_and_read(const std::filesystem::path& program, std::span<const std::string> args,
                                                  std::size_t keep) {
  const Command command{program, std::vector<std::string>(args.begin(), args.end()), {}};
  auto child = spawn(command, Stdio{});
  if (!child) return std::unexpected(program.string() + ": " + std::strerror(child.error()));
  Limits limits;
  limits.keep = keep;
  auto finished = wait(*child, limits);
  if (!finished) return std::unexpected(program.string() + ": " + std::strerror(finished.error()));
  return std::move(*finished);
}

std::expected<void, std::string> start_detached(const std::filesystem::path& program, std::span<const std::string> args) {
  const Command command{program, std::vector<std::string>(args.begin(), args.end()), {}};
  Stdio stdio;
  stdio.capture_output = false;
  auto child = spawn(command, stdio);
  if (!child) return std::unexpected(program.string() + ": " + std::strerror(child.error()));
  // release() empties the Child, whose destructor would otherwise kill the program on return. The
  // thread holds the pid by value and waits so that no zombie stays; the exit code is dropped.
  std::thread([pid = child->release()] { reap(pid, 0); }).detach();
  return {};
}

}  // namespace qv::process
