/*
 * Sends each log line to the echo descriptor first and then, under the mutex, to the file side.
 * Until attach_dir opens a file, lines collect in a bounded list; attach_dir rotates the old
 * files, opens a new one and replays that list into it. Once the file side has stopped, append
 * ignores whatever it is given.
 */
#include "quorvel/logging.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/profile.hpp"

namespace qv::logging {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Compares with the room left, so nothing wraps: with a = kMax - 1 and b = 2, 2 > 1 gives kMax.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > kMax - a ? kMax : a + b;
}

std::string folder_error(const std::filesystem::path& folder, int error) {
  return folder.native() + ": " + std::strerror(error);
}

// Renames `from` over `to` in `folder`; a missing `from` is fine.
int rotate_one(const std::filesystem::path& folder, std::string_view from, std::string_view to) {
  if (std::rename((folder / from).c_str(), (folder / to).c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

}  // namespace

void Sink::append(std::string_view line) {
  if (stopped || fd < 0) return;
  const std::uint64_t total = saturating_add(written, line.size());
  // Declared outside the branch because `line` may point into it until the write below.
  std::string notice;
  // Filling the file exactly is allowed: with cap 100 and 90 bytes written, a 10-byte line fits
  // and an 11-byte one becomes the notice.
  if (total > cap) {
    stopped = true;
    notice = "log file reached " + std::to_string(cap) + " bytes; later records go to standard error only\n";
    line = notice;
  } else {
    written = total;
  }
  if (!log::write_all(fd, line)) {
    close();
    stopped = true;
  }
}

void Sink::hold(std::string line) {
  if (early.size() >= kEarlyLimit) {
    dropped = saturating_add(dropped, 1);
  } else {
    if (early.empty()) early.reserve(kEarlyLimit);
    early.push_back(std::move(line));
  }
}

void Sink::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

AppLogger::AppLogger(int echo_fd, std::uint64_t cap) : echo_fd_(echo_fd) {
  sink_.cap = cap;
}

AppLogger::~AppLogger() {
  sink_.close();
}

void AppLogger::write(const log::Record&, std::string_view line) {
  // Done before taking the mutex, so a slow standard error does not hold up threads at the file
  // side.
  if (echo_stderr_) log::write_all(echo_fd_, line);  // a broken standard error is not our problem
  std::lock_guard lock(mutex_);
  if (sink_.fd < 0) {
    sink_.hold(std::string(line));
  } else {
    sink_.append(line);
  }
}

std::expected<std::filesystem::path, std::string> AppLogger::attach_dir(const std::filesystem::path& folder) {
  if (auto made = profile::make_private_dirs(folder); !made) return std::unexpected(made.error());
  // The older file moves first; the other order would overwrite quorvel.1.log before it was kept.
  if (int error = rotate_one(folder, "quorvel.1.log", "quorvel.2.log")) {
    return std::unexpected(folder_error(folder, error));
  }
  if (int error = rotate_one(folder, "quorvel.log", "quorvel.1.log")) {
    return std::unexpected(folder_error(folder, error));
  }
  const std::filesystem::path path = folder / "quorvel.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(folder_error(folder, errno));

  // Held through the replay, so a line logged meanwhile lands after the held-back ones.
  std::lock_guard lock(mutex_);
  sink_.close();
  sink_.fd = fd;
  std::vector<std::string> early = std::move(sink_.early);
  sink_.early.clear();
  for (const std::string& line : early) sink_.append(line);
  if (sink_.dropped > 0) {
    sink_.append(std::to_string(sink_.dropped) +
                 " earlier log lines were dropped before the log file was opened\n");
    sink_.dropped = 0;
  }
  return path;
}

std::shared_ptr<AppLogger> install() {
  // Never destroyed: a thread may log while the process exits.
  static const std::shared_ptr<AppLogger>* logger =
      new std::shared_ptr<AppLogger>(std::make_shared<AppLogger>());
  // The filter is touched only after the sink is accepted.
  if (!log::install_sink(*logger)) return nullptr;
  log::set_filter(log::Filter::from_env_value(std::getenv(kFilterVariable)));
  return *logger;
}

}  // namespace qv::logging
