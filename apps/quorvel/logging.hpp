#pragma once
// The application's logger: the process sink of the logging facade (base/log.hpp) that writes every
// passing line to standard error and, once start-up attaches the configuration folder's "logs"
// folder, to "quorvel.log" there, keeping the two runs before in "quorvel.1.log" and "quorvel.2.log".
//
// The file side holds back lines logged before a file is open (up to 512, the rest only counted) and
// writes them when it opens; it stops for good at 16 MiB or at the first failed write, after which
// standard error alone gets the lines. Log files and the folders made for them are the user's alone
// (0600 and 0700): a log can hold file names and document text.
//
// Threads: any thread may log. Standard error gets each line in one write, so lines never mix; the
// file side is behind the logger's mutex, held only while a line is kept or written.
#include <unistd.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"

namespace qv::logging {

// The environment variable holding the filter text ("warn,quorvel*=info" when unset or blank).
inline constexpr const char* kFilterVariable = "QUORVEL_LOG";
inline constexpr std::string_view kLogFolderName = "logs";
inline constexpr std::size_t kEarlyLimit = 512;
inline constexpr std::uint64_t kFileCap = 16 * 1024 * 1024;

// The file side of the logger. Not thread-safe on its own: AppLogger guards it.
struct Sink {
  std::vector<std::string> early;  // lines logged while no file is open
  std::uint64_t dropped = 0;       // lines not kept because `early` was full (saturating)
  std::uint64_t written = 0;       // bytes written to the file (saturating)
  std::uint64_t cap = kFileCap;    // byte limit of the file
  int fd = -1;                     // the open "quorvel.log", or -1
  bool stopped = false;            // no more writes to the file, for the rest of the run

  // Writes one line to the open file; a line that would take the file past `cap` is replaced by the
  // notice "log file reached {cap} bytes; later records go to standard error only", the file's last.
  // A failed write closes the file and stops the sink.
  void append(std::string_view line);
  // Keeps a line while no file is open.
  void hold(std::string line);
  void close();
};

class AppLogger final : public log::Sink {
 public:
  // `echo_fd` is where every line goes first (standard error; tests give a file).
  explicit AppLogger(int echo_fd = STDERR_FILENO, std::uint64_t cap = kFileCap);
  ~AppLogger() override;
  AppLogger(const AppLogger&) = delete;
  AppLogger& operator=(const AppLogger&) = delete;

  // Makes `folder` (0700, with its parents), rotates the logs in it, opens a new "quorvel.log" (0600)
  // and writes the held-back lines into it, with a notice of how many were dropped. Gives the log
  // file's path, or "{folder}: {the system's description}"; on failure the lines stay held back.
  std::expected<std::filesystem::path, std::string> attach_dir(const std::filesystem::path& folder);

  // Whether a record of this target and level passes the process filter.
  bool enabled(std::string_view target, log::Level level) const { return log::enabled(level, target); }
  // Lines are written as they come, unbuffered: nothing to flush.
  void flush() {}

  // The facade's sink: standard error, then the file side.
  void write(const log::Record& record, std::string_view line) override;

 private:
  const int echo_fd_;
  const bool echo_stderr_ = true;
  std::mutex mutex_;
  logging::Sink sink_;  // the file side (not the facade's Sink this class is)
};

// Sets the process filter from QUORVEL_LOG and installs the logger (made on the first call and never
// destroyed, as threads may log until the process ends) as the facade's sink. Null when a sink was
// already installed; the filter is then left as it was.
std::shared_ptr<AppLogger> install();

}  // namespace qv::logging
