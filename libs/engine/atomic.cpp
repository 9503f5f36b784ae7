#include "engine/atomic.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/utf8.hpp"

namespace qv::atomic {
namespace {

namespace fs = std::filesystem;

// The 40th link of a chain is refused, so chains of up to 39 links resolve. The kernel stops at 40
// too, so a path resolved here can still be opened.
constexpr int LINK_BUDGET = 40;
// Six characters from 62 give 5.7e10 names: a taken one is nearly always a leftover or a deliberate
// squatter, and a few dozen fresh draws settle it either way.
constexpr int NAME_ATTEMPTS = 64;
constexpr std::string_view NAME_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

IoError system_error(int err) {
  return {std::error_code(err, std::system_category()), std::system_category().message(err)};
}

// The path as messages show it: bytes that are not UTF-8 become U+FFFD, so that every error text can
// be sent as JSON. Only the text changes; the file system always gets the path's own bytes.
std::string shown(const fs::path& path) { return utf8::lossy(path.native()); }

IoError invalid_input(std::string message) {
  return {std::make_error_code(std::errc::invalid_argument), std::move(message)};
}

// Calls `op` again while it fails with EINTR.
template <typename Op>
int retry_eintr(Op op) {
  int r;
  do {
    r = op();
  } while (r < 0 && errno == EINTR);
  return r;
}

// Owns the temporary file, and the lock its descriptor holds, from its creation until the rename: on
// any other way out (an error return, a writer that throws) the descriptor is closed and the file
// removed, so a failed write leaves nothing behind.
class TempGuard {
 public:
  TempGuard(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  ~TempGuard() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

  // Closes the descriptor, keeping the file. On Linux the descriptor is gone even when close fails
  // (EINTR included), so it is never closed twice.
  IoResult<> close() {
    const int r = ::close(std::exchange(fd_, -1));
    if (r < 0 && errno != EINTR) return std::unexpected(system_error(errno));
    return {};
  }
  void mark_renamed() { renamed_ = true; }

 private:
  int fd_;
  fs::path path_;
  bool renamed_ = false;
};

// Whether the two describe one file.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Creates the temporary file exclusively in `folder` and locks it (flock, exclusive) for as long as its
// descriptor is open, which marks it as in use: a replacement that finishes removes only the unlocked
// ones (remove_stale_temps). A name already taken is drawn again, a bounded number of times. O_EXCL
// also refuses a symbolic link planted under the name.
//
// Between the creation and the lock, a replacement finishing in the same folder may take the file
// for a stale one and remove it; the name then no longer leads to the locked file, and a new one is
// drawn.
IoResult<TempGuard> create_temp(const fs::path& folder, mode_t mode) {
  int last_error = EEXIST;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    auto chars = random_chars();
    if (!chars) return std::unexpected(std::move(chars.error()));
    fs::path path = folder / (std::string(TEMP_PREFIX) + *chars + std::string(TEMP_SUFFIX));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      last_error = errno;
      if (last_error != EEXIST && last_error != EINTR) break;
      continue;
    }
    struct stat opened {}, named {};
    if (retry_eintr([&] { return ::flock(fd, LOCK_EX); }) != 0 || ::fstat(fd, &opened) != 0) {
      last_error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      break;
    }
    if (::lstat(path.c_str(), &named) == 0 && same_file(opened, named)) {
      return IoResult<TempGuard>(std::in_place, fd, std::move(path));
    }
    ::close(fd);  // removed under us: the name is no longer ours to remove
    last_error = EEXIST;
  }
  return std::unexpected(system_error(last_error));
}

// Whether `name` is one a temporary file gets: TEMP_PREFIX, RANDOM_CHARS letters or digits, TEMP_SUFFIX.
bool is_temp_name(std::string_view name) {
  if (name.size() != TEMP_PREFIX.size() + RANDOM_CHARS + TEMP_SUFFIX.size() || !name.starts_with(TEMP_PREFIX) ||
      !name.ends_with(TEMP_SUFFIX)) {
    return false;
  }
  const std::string_view chars = name.substr(TEMP_PREFIX.size(), RANDOM_CHARS);
  return std::all_of(chars.begin(), chars.end(), [](char c) { return NAME_ALPHABET.find(c) != std::string_view::npos; });
}

// Removes the temporary files in `folder` that no writer holds: those of writers that were killed or
// crashed, which nothing else ever removes. A file is removed only when it is a regular file named as
// ours, its lock can be had at once (a live writer holds it until its rename) and the name still
// leads to the file locked. What cannot be opened, locked or removed stays; nothing here fails.
void remove_stale_temps(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (!is_temp_name(name)) continue;
    constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = retry_eintr([&] { return ::openat(dir_fd, name, O_RDONLY | FLAGS); });
    if (fd < 0 && errno == EACCES) fd = retry_eintr([&] { return ::openat(dir_fd, name, O_WRONLY | FLAGS); });
    if (fd < 0) continue;
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named)) {
      ::unlinkat(dir_fd, name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// The permission bits to give the replacement, or none when the target does not exist yet. An existing
// target must be a regular file that this process may open for writing.
//
// Only regular files are ever opened: opening a FIFO for writing blocks until a reader comes, and
// opening a device runs its driver (a tape rewinds, a watchdog arms), while the rename would then put a
// plain file where the special one was. O_NONBLOCK covers an entry swapped for a FIFO between the
// stat and the open, and the fstat catches any swap that got that far.
IoResult<std::optional<mode_t>> probe_target(const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return std::nullopt;  // new, whatever the reason
  if (S_ISDIR(st.st_mode)) return std::unexpected(system_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(invalid_input("not a regular file"));
  const int fd =
      retry_eintr([&] { return ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return std::unexpected(system_error(errno));
  struct stat opened {};
  const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
  ::close(fd);
  if (!regular) return std::unexpected(invalid_input("not a regular file"));
  return std::optional<mode_t>(opened.st_mode & 0777);
}

}  // namespace

// Bytes at or above 248 (= 4 * 62) are drawn again so that every character is equally likely.
IoResult<std::string> random_chars() {
  std::string out;
  while (out.size() < RANDOM_CHARS) {
    unsigned char buf[16];
    const ssize_t n = ::getrandom(buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    for (ssize_t i = 0; i < n && out.size() < RANDOM_CHARS; ++i) {
      if (buf[i] < 248) out.push_back(NAME_ALPHABET[buf[i] % NAME_ALPHABET.size()]);
    }
  }
  return out;
}

IoResult<> write_all(int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  // One write(2) moves at most about 2 GiB on Linux; asking for more is allowed but pointless.
  constexpr std::size_t MAX_CHUNK = std::size_t{1} << 30;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, std::min(size, MAX_CHUNK));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    if (n == 0)
      return std::unexpected(
          IoError{std::make_error_code(std::errc::io_error), "failed to write whole buffer"});
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

IoResult<> TempFile::write(std::span<const std::uint8_t> bytes) {
  auto r = write_all(fd_, bytes);
  if (r) written_ += bytes.size();
  return r;
}

IoResult<> TempFile::write(std::string_view bytes) {
  return write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

IoResult<fs::path> resolve_links(const fs::path& path) {
  fs::path current = path;
  for (int budget = LINK_BUDGET;;) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    fs::path target = fs::read_symlink(current, ec);
    if (ec) return std::unexpected(IoError{ec, ec.message()});
    // operator/ keeps an absolute target as it is and joins a relative one to the link's folder.
    current = current.has_parent_path() ? current.parent_path() / target : std::move(target);
    if (--budget == 0)
      return std::unexpected(invalid_input(shown(path) + ": too many levels of symbolic links"));
  }
}

IoResult<> sync_dir(const fs::path& folder) {
  const int fd = retry_eintr([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return std::unexpected(system_error(errno));
  const int r = retry_eintr([&] { return ::fsync(fd); });
  const int err = errno;
  ::close(fd);
  if (r < 0) return std::unexpected(system_error(err));
  return {};
}

IoResult<> retry_rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(system_error(errno));
  return {};
}

IoResult<> write_atomic_with(const fs::path& path, const Writer& writer) {
  // The system reads a path up to its first NUL byte, so one holding a NUL would write another file.
  if (path.native().find('\0') != std::string::npos) {
    return std::unexpected(invalid_input(shown(path) + ": not a file path"));
  }
  auto resolved = resolve_links(path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const fs::path& target = *resolved;

  // A trailing separator leaves an empty file name too: "out/" names a folder, not a file.
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") {
    return std::unexpected(invalid_input(shown(path) + ": not a file path"));
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  auto existing_mode = probe_target(target);
  if (!existing_mode) return std::unexpected(std::move(existing_mode.error()));

  // The replacement is created with the old mode so that it is never more open than the old file, even
  // for a moment; fchmod then sets the bits exactly, past the umask.
  auto temp = create_temp(folder, existing_mode->value_or(0666));
  if (!temp) return std::unexpected(std::move(temp.error()));
  if (*existing_mode) {
    if (retry_eintr([&] { return ::fchmod(temp->fd(), **existing_mode); }) != 0) {
      return std::unexpected(system_error(errno));
    }
  }

  TempFile file(temp->fd());
  if (auto r = writer(file); !r) return r;
  if (retry_eintr([&] { return ::fsync(temp->fd()); }) != 0) return std::unexpected(system_error(errno));
  // The descriptor, and with it the lock, stays open through the rename, so that no replacement
  // finishing meanwhile takes the file for a stale one. The flush above has reported every write
  // error; closing after the rename changes nothing on disk.
  if (auto r = retry_rename(temp->path(), target); !r) return r;
  temp->mark_renamed();
  (void)temp->close();

  // The rename has happened; a folder that cannot be flushed does not undo it.
  (void)sync_dir(folder);
  remove_stale_temps(folder);
  return {};
}

IoResult<> write_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
  return write_atomic_with(path, [bytes](TempFile& file) { return file.write(bytes); });
}

std::expected<void, std::string> write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  auto r = write_atomic(path, bytes);
  if (!r) return std::unexpected(shown(path) + ": " + r.error().message);
  return {};
}

}  // namespace qv::atomic
