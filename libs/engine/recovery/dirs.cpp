#include "engine/recovery/dirs.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/recovery/io.hpp"

namespace qv::recovery {
namespace {

namespace fs = std::filesystem;

// One run folder this process owns. Its lock file and folder handle stay open, and the lock held,
// until the process ends; records are never removed.
struct Run {
  fs::path root;  // the root as the caller passed it
  fs::path dir;
  File lock;
  File dir_handle;  // recognises the folder later, should the path come to name another one
};

// The process's run folders. Lock order: RUNS_MUTEX is the only lock here and nothing else is taken
// while it is held.
std::mutex RUNS_MUTEX;
std::vector<Run> RUNS;

// The counter of lock markers: one higher for every lock file this process makes.
std::atomic<std::uint64_t> NEXT_LOCK{0};

using io::errno_text;
using io::io_error;
using io::retry_eintr;
using io::shown;

EngineError doc_error(const fs::path& path, const std::string& text) { return io::path_error(path, text); }

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes a folder only when it is empty; a folder that already holds its lock file stays.
void remove_if_empty(const fs::path& dir) { ::rmdir(dir.c_str()); }

File open_folder(const fs::path& dir) {
  return File(retry_eintr([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
}

// The exclusive lock, without waiting; the errno of the failure otherwise (EWOULDBLOCK when another
// process holds it).
int lock_exclusive(const File& file) {
  return retry_eintr([&] { return ::flock(file.fd(), LOCK_EX | LOCK_NB); }) == 0 ? 0 : errno;
}

// The path components that make a path's meaning, without empty and "." ones.
std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const auto& part : p) {
    if (part.empty() || part == ".") continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<fs::path> default_dir(profile::Getenv getenv) {
  auto base = profile::default_config_dir(getenv);
  if (!base) return std::nullopt;
  return *base / profile::kRecoveryFolderName;
}

bool same_path(const fs::path& a, const fs::path& b) {
  if (a.native() == b.native()) return true;
  // A leading "/" is a component of its own, so /a and a stay different.
  return components(a) == components(b);
}

EngineResult<void> validate_recovery_dir(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(doc_error(dir, errno_text(errno)));
  if (S_ISDIR(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode))
    return std::unexpected(EngineError::doc(shown(dir) + " must not be a symbolic link or reparse point"));
  return std::unexpected(EngineError::doc(shown(dir) + " is not a directory"));
}

EngineResult<bool> secure_recovery_dir(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0) {
    if (auto ok = validate_recovery_dir(dir); !ok) return std::unexpected(ok.error());
    return false;
  }
  if (errno != ENOENT) return std::unexpected(doc_error(dir, errno_text(errno)));
  const fs::path parent = dir.parent_path();
  if (!parent.empty()) {
    if (auto made = profile::make_private_dirs(parent); !made) {
      // make_private_dirs names the folder that failed; the message names `dir` as the others do.
      const std::string& text = made.error();
      const std::string prefix = shown(parent) + ": ";
      return std::unexpected(
          doc_error(dir, text.starts_with(prefix) ? text.substr(prefix.size()) : text));
    }
  }
  bool created = true;
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno != EEXIST) return std::unexpected(doc_error(dir, errno_text(errno)));
    created = false;  // another process was quicker
  }
  if (auto ok = validate_recovery_dir(dir); !ok) return std::unexpected(ok.error());
  return created;
}

EngineResult<void> sync_recovery_dir(const fs::path& dir) {
  if (auto ok = validate_recovery_dir(dir); !ok) return ok;
  const File folder = open_folder(dir);
  if (!folder) return std::unexpected(doc_error(dir, errno_text(errno)));
  if (retry_eintr([&] { return ::fsync(folder.fd()); }) != 0)
    return std::unexpected(doc_error(dir, errno_text(errno)));
  return {};
}

atomic::IoResult<File> new_lock(const fs::path& dir) {
  const fs::path lp = dir / LOCK_NAME;
  File file(retry_eintr([&] {
    return ::open(lp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  }));
  if (!file) return std::unexpected(io_error(errno));
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (nanos < 0)
    return std::unexpected(atomic::IoError{std::make_error_code(std::errc::invalid_argument),
                                           "the system clock is before 1970"});
  const std::string marker = std::to_string(::getpid()) + ":" +
                             std::to_string(NEXT_LOCK.fetch_add(1, std::memory_order_relaxed)) + ":" +
                             std::to_string(static_cast<std::uint64_t>(nanos));
  std::size_t done = 0;
  while (done < marker.size()) {
    const ssize_t n = ::write(file.fd(), marker.data() + done, marker.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (retry_eintr([&] { return ::fsync(file.fd()); }) != 0) return std::unexpected(io_error(errno));
  return file;
}

atomic::IoResult<std::string> lock_marker(const File& file) {
  // pread leaves the descriptor's offset alone, as reading through a duplicate would.
  std::string out(MARKER_LIMIT, '\0');
  std::size_t done = 0;
  while (done < MARKER_LIMIT) {
    const ssize_t n = ::pread(file.fd(), out.data() + done, MARKER_LIMIT - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done >= MARKER_LIMIT)
    return std::unexpected(
        atomic::IoError{std::make_error_code(std::errc::invalid_argument), "invalid recovery lock marker"});
  out.resize(done);
  return out;
}

EngineResult<void> validate_lock(const fs::path& dir, const File& lock) {
  const fs::path lp = dir / LOCK_NAME;
  const auto lost = [&] { return std::unexpected(EngineError::doc(shown(lp) + ": this run no longer owns its recovery lock")); };
  struct stat by_path {};
  if (::lstat(lp.c_str(), &by_path) != 0 || !S_ISREG(by_path.st_mode)) return lost();
  // O_NONBLOCK: a FIFO put in the lock's place between the two looks must not block the open.
  const File other(
      retry_eintr([&] { return ::open(lp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
  if (!other) return lost();
  struct stat held {}, reopened {};
  if (::fstat(lock.fd(), &held) != 0 || ::fstat(other.fd(), &reopened) != 0) return lost();
  if (!same_inode(held, by_path) || !same_inode(reopened, by_path)) return lost();
  const auto a = lock_marker(lock);
  const auto b = lock_marker(other);
  if (!a || !b || *a != *b) return lost();
  struct stat again {};
  if (::lstat(lp.c_str(), &again) != 0 || !S_ISREG(again.st_mode) || !same_inode(again, by_path)) return lost();
  return {};
}

EngineResult<fs::path> run_dir(const fs::path& root) {
  const std::lock_guard guard(RUNS_MUTEX);
  for (const Run& run : RUNS)
    if (same_path(run.root, root)) return run.dir;
  if (auto made = secure_recovery_dir(root); !made) return std::unexpected(made.error());
  const std::string pid = std::to_string(::getpid());
  for (int i = 0; i < 64; ++i) {
    const fs::path p = root / ("run-" + pid + "-" + std::to_string(i));
    if (::mkdir(p.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(doc_error(p, errno_text(errno)));
    }
    if (auto ok = validate_recovery_dir(p); !ok) {
      remove_if_empty(p);
      return std::unexpected(ok.error());
    }
    auto lock = new_lock(p);
    if (!lock) {
      remove_if_empty(p);
      return std::unexpected(doc_error(p, lock.error().message));
    }
    if (const int err = lock_exclusive(*lock); err != 0) {
      if (err == EWOULDBLOCK) continue;  // a live peer's folder: leave it as it is
      *lock = File();
      remove_if_empty(p);
      return std::unexpected(doc_error(p, errno_text(err)));
    }
    if (auto ok = validate_lock(p, *lock); !ok) {
      *lock = File();
      remove_if_empty(p);
      return std::unexpected(ok.error());
    }
    File handle = open_folder(p);
    if (!handle) return std::unexpected(doc_error(p, errno_text(errno)));
    RUNS.push_back(Run{root, p, std::move(*lock), std::move(handle)});
    return p;
  }
  return std::unexpected(EngineError::doc(shown(root) + ": no free folder for this run"));
}

std::optional<fs::path> run_root(const fs::path& dir) {
  const std::lock_guard guard(RUNS_MUTEX);
  for (const Run& run : RUNS)
    if (same_path(run.dir, dir)) return run.root;
  return std::nullopt;
}

EngineResult<void> relock(const fs::path& dir, bool created) {
  const std::lock_guard guard(RUNS_MUTEX);
  Run* run = nullptr;
  for (Run& r : RUNS)
    if (same_path(r.dir, dir)) run = &r;
  if (!run) return {};
  if (auto ok = validate_recovery_dir(run->root); !ok) return ok;
  struct stat by_path {}, by_handle {};
  if (::lstat(dir.c_str(), &by_path) != 0) return std::unexpected(doc_error(dir, errno_text(errno)));
  if (::fstat(run->dir_handle.fd(), &by_handle) != 0) return std::unexpected(doc_error(dir, errno_text(errno)));
  if (!created && !same_inode(by_path, by_handle))
    return std::unexpected(EngineError::doc(shown(dir) + ": this run no longer owns its recovery folder"));
  const fs::path lp = dir / LOCK_NAME;
  struct stat lock_st {};
  if (::lstat(lp.c_str(), &lock_st) == 0) return validate_lock(dir, run->lock);
  if (errno != ENOENT) return std::unexpected(doc_error(dir, errno_text(errno)));

  // The lock file was removed: make and lock a new one, then make sure the folder is still the one
  // looked at above before the run takes it.
  auto lock = new_lock(dir);
  if (!lock) return std::unexpected(doc_error(dir, lock.error().message));
  if (const int err = lock_exclusive(*lock); err != 0) return std::unexpected(doc_error(dir, errno_text(err)));
  if (auto ok = validate_lock(dir, *lock); !ok) return ok;
  File handle = open_folder(dir);
  if (!handle) return std::unexpected(doc_error(dir, errno_text(errno)));
  struct stat now {};
  if (::fstat(handle.fd(), &now) != 0) return std::unexpected(doc_error(dir, errno_text(errno)));
  if (!same_inode(now, by_path))
    return std::unexpected(EngineError::doc(shown(dir) + ": recovery folder changed while restoring its lock"));
  if (auto ok = validate_lock(dir, *lock); !ok) return ok;
  run->lock = std::move(*lock);
  run->dir_handle = std::move(handle);
  return {};
}

EngineResult<fs::path> directory_key(const fs::path& dir) {
  std::error_code ec;
  fs::path key = fs::canonical(dir, ec);
  if (ec) return std::unexpected(doc_error(dir, ec.message()));
  return key;
}

bool same_directory(const fs::path& a, const fs::path& b) {
  if (same_path(a, b)) return true;
  std::error_code ea, eb;
  const fs::path ca = fs::canonical(a, ea);
  const fs::path cb = fs::canonical(b, eb);
  if (ea || eb) return false;
  return same_path(ca, cb);
}

}  // namespace qv::recovery
