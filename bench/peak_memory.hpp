#pragma once
// Peak memory of a piece of work, for the benchmarks that set memory targets: the high-water mark of
// the process's resident memory, started again just before the work (Linux 4.0 and later).
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv::bench {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
inline std::size_t status_bytes(std::string_view field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
  return 0;
}

// Starts the high-water mark again at what the process holds now.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What `work` gives, computed in a forked child so that nothing it does stays in this process (nor
// anything of the run before it counts in what it measures); none when the child failed or gave
// none. T travels back through a pipe as bytes.
template <typename T, typename Work>
std::optional<T> in_child(Work&& work) {
  static_assert(std::is_trivially_copyable_v<T>);
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fds[0]);
    const std::optional<T> value = work();
    const bool ok = value && write(fds[1], &*value, sizeof(T)) == static_cast<ssize_t>(sizeof(T));
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  T value{};
  const ssize_t got = read(fds[0], &value, sizeof(T));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof(T)) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return value;
}

// The bytes `work` adds to the process's resident memory at its peak, run in a forked child
// (in_child); none when the child failed. The child first gives the heap's free memory back, so that
// what the work allocates shows even where earlier work freed as much.
template <typename Work>
std::optional<std::size_t> peak_added(Work&& work) {
  return in_child<std::size_t>([&]() -> std::optional<std::size_t> {
    malloc_trim(0);
    reset_peak();
    const std::size_t before = status_bytes("VmRSS");
    work();
    const std::size_t hwm = status_bytes("VmHWM");
    return hwm > before ? hwm - before : 0;
  });
}

}  // namespace qv::bench
