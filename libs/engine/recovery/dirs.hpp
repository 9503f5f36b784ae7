#pragma once
// The crash-recovery store's folders. Every running process writes its recovery entries into a run
// folder of its own, root/"run-{pid}-{i}", and holds an exclusive flock on the folder's "lock" file for
// as long as it runs. The kernel drops that lock when the process ends, however it ends, so a run
// folder whose lock can be taken belongs to a run that is over and may be adopted by the next start.
//
// The lock is a flock, never a POSIX record lock: record locks belong to the process and vanish when
// any descriptor of the file is closed, and validate_lock opens and closes a second descriptor of the
// lock file every time it runs.
//
// Folders are made with mode 0700 and lock files with 0600. Lock files and folders are opened without
// following symbolic links; a recovery folder that is a link is refused.
//
// Process-wide state: the list of this process's run folders (RUNS in dirs.cpp) behind one mutex, held
// by run_dir and relock for their whole work, file-system calls included, so a lock file is never
// restored twice at once; and the lock counter, an atomic. Neither calls out while holding the mutex.
//
// relock keeps a run folder usable while the process runs: a removed lock file is made again, and a
// folder put in place of the run folder is noticed rather than written into. The entries these
// folders hold are store.hpp's; taking over the folders of runs that ended is reopen.hpp's.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/profile.hpp"
#include "engine/atomic.hpp"
#include "engine/error.hpp"

namespace qv::recovery {

// An open file descriptor, closed when the value goes.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// The name of the lock file in a run folder.
inline constexpr const char* LOCK_NAME = "lock";
// A lock marker is shorter than this.
inline constexpr std::size_t MARKER_LIMIT = 129;

// The default recovery root: "Recovery" in the folder the system gives this user's settings
// ($XDG_CONFIG_HOME/Vantrel Design, else $HOME/.config/Vantrel Design); none without either.
std::optional<std::filesystem::path> default_dir(profile::Getenv getenv = nullptr);

// This process's run folder under `root`: made, with its lock file, locked, on the first call for a
// root, then the same folder for the life of the process. The first free "run-{pid}-{i}", i from 0 to
// 63, is taken; a folder that exists (an earlier process with the same pid) is left alone.
EngineResult<std::filesystem::path> run_dir(const std::filesystem::path& root);

// The root of this process's run folder `dir` (compared with same_path), or none when `dir` is not one
// of this process's run folders.
std::optional<std::filesystem::path> run_root(const std::filesystem::path& dir);

// Creates the lock file "lock" in `dir` (exclusively, read and write, 0600), writes the marker
// "{pid}:{n}:{nanos}" and flushes it. n is the process's lock counter, one higher for every lock file
// made. On a failure after the creation the file stays on disk.
atomic::IoResult<File> new_lock(const std::filesystem::path& dir);

// The marker read from offset 0 of an open lock file; a file of MARKER_LIMIT bytes or more gives the
// error "invalid recovery lock marker".
atomic::IoResult<std::string> lock_marker(const File& file);

// Succeeds when the open file `lock` is still dir/"lock": the same regular file (not a link) before
// and after, reached by path and by the open descriptor, with equal markers through both. Any failure
// is "{dir}/lock: this run no longer owns its recovery lock".
EngineResult<void> validate_lock(const std::filesystem::path& dir, const File& lock);

// Succeeds when `dir` is not one of this process's run folders, or is one and still holds its lock;
// a removed lock file is made again (with a new marker) and locked. A run folder replaced by another
// folder fails, unless `created` says the caller has just made it again because it had gone.
EngineResult<void> relock(const std::filesystem::path& dir, bool created);

// Makes `dir` (and missing parents) with mode 0700 unless it exists; true when this call made it. An
// existing `dir` must be a real folder, not a link to one.
EngineResult<bool> secure_recovery_dir(const std::filesystem::path& dir);
// Succeeds when `dir` is a folder and not a symbolic link.
EngineResult<void> validate_recovery_dir(const std::filesystem::path& dir);
// validate_recovery_dir, then flushes the folder's entries to stable storage.
EngineResult<void> sync_recovery_dir(const std::filesystem::path& dir);

// The canonical form of `dir`: absolute, every symbolic link resolved.
EngineResult<std::filesystem::path> directory_key(const std::filesystem::path& dir);
// True when `a` and `b` name the same folder: equal as paths, or with equal canonical forms. Missing
// paths that differ are not the same.
bool same_directory(const std::filesystem::path& a, const std::filesystem::path& b);

// Lexical path equality: equal bytes, or the same components once repeated and trailing separators
// and "." components are dropped (a/b, a//b/ and a/./b are equal). Nothing on disk is consulted.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qv::recovery
