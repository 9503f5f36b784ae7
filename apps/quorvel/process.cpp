#include "quorvel/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace qv::app {
namespace {

constexpr std::size_t kOutputLimit = 64 * 1024;

// argv for posix_spawn: the program's file name first, then the arguments, then null. The strings
// stay owned by the caller.
std::vector<char*> argv_of(const std::string& name, std::span<const std::string> args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// posix_spawnp with the given file actions; the child's pid or the system's error text.
std::expected<pid_t, std::string> spawn(const std::filesystem::path& program,
                                        std::span<const std::string> args,
                                        const posix_spawn_file_actions_t* actions) {
  const std::string name = program.filename().string();
  std::vector<char*> argv = argv_of(name, args);
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, program.c_str(), actions, nullptr, argv.data(), environ);
  if (error != 0) return std::unexpected(program.string() + ": " + std::strerror(error));
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name, profile::Getenv getenv) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* path = getenv != nullptr ? getenv("PATH") : std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view folders(path);
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    if (folder.starts_with('/')) {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

std::expected<Finished, std::string> run_and_read(const std::filesystem::path& program,
                                                  std::span<const std::string> args) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end becomes the child's standard output; dup2 clears close-on-exec on the copy, and
  // both ends of the pipe itself close at exec.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  auto pid = spawn(program, args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (!pid) {
    ::close(pipe_fds[0]);
    return std::unexpected(pid.error());
  }
  Finished finished;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Read to the end whatever comes, so the program never blocks on a full pipe; keep the start.
    const std::size_t keep = std::min(static_cast<std::size_t>(n), kOutputLimit - finished.output.size());
    finished.output.append(buffer, keep);
  }
  ::close(pipe_fds[0]);
  finished.exit_code = wait_for(*pid);
  return finished;
}

std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                std::span<const std::string> args) {
  auto pid = spawn(program, args, nullptr);
  if (!pid) return std::unexpected(pid.error());
  std::thread([child = *pid] { wait_for(child); }).detach();
  return {};
}

}  // namespace qv::app
