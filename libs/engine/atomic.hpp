#pragma once
// Replacing a file in one step. Every file written on the user's behalf (documents, exports, libraries,
// settings) goes through write_atomic: the bytes go to a temporary file beside the target, which is
// flushed to disk and then renamed over the target, and the folder is flushed. A reader of the target
// sees the complete old file or the complete new one, never a part, and a crash at any moment leaves
// one of the two in place.
//
// What the replacement keeps of the old file: its permission bits (rwx for owner, group and others)
// and nothing else. Set-user-id, set-group-id and sticky bits are dropped, so a write by a privileged
// process cannot hand them to new contents; owner, group, ACLs and extended attributes become those
// of a new file made by this process.
//
// A symbolic link at the path is followed (at most 39 in a chain) and the file it leads to is
// replaced; the link stays. A dangling link makes the file it names.
//
// Writers of one target each use their own temporary file and the last rename wins. Each holds an
// advisory lock (flock) on its temporary file until its rename; a replacement that has renamed then
// removes the unlocked temporary files in its folder, those of writers killed mid-write. Safe to call
// from any thread.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::atomic {

// An I/O failure: the system's error code (std::errc::invalid_argument for the path checks made here)
// and the text shown to the user. For system errors the text is the system's own ("Permission
// denied"); the path checks put the path first ("/: not a file path"), its bytes that are not UTF-8
// shown as U+FFFD.
struct IoError {
  std::error_code code;
  std::string message;
};

template <typename T = void>
using IoResult = std::expected<T, IoError>;

// Temporary files are named ".quorvel-save-" + 6 random letters or digits + ".tmp", in the folder of
// the file they replace.
inline constexpr std::string_view TEMP_PREFIX = ".quorvel-save-";
inline constexpr std::string_view TEMP_SUFFIX = ".tmp";

class TempFile;
// Fills the temporary file. Its error ends the write; so does an exception, which passes on to the
// caller once the temporary file is gone.
using Writer = std::function<IoResult<>(TempFile&)>;

// The open temporary file handed to a Writer. Each write is one system write loop: hand it large
// pieces, not single characters.
class TempFile {
 public:
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  IoResult<> write(std::span<const std::uint8_t> bytes);
  IoResult<> write(std::string_view bytes);
  std::uint64_t written() const { return written_; }

 private:
  explicit TempFile(int fd) : fd_(fd) {}
  friend IoResult<> write_atomic_with(const std::filesystem::path& path, const Writer& writer);

  int fd_;
  std::uint64_t written_ = 0;
};

// Replaces the file at `path` with `bytes`:
// - an existing target must be a regular file this process may open for writing; anything else (a
//   folder, a FIFO, a device, a socket, a read-only file) is refused before anything is created;
// - a new target is made with mode 0666 less the umask; a replaced one keeps its permission bits
//   exactly, whatever the umask;
// - on any failure the target is unchanged and no temporary file remains;
// - on success, the temporary files that killed writers left in the folder are removed.
IoResult<> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
inline IoResult<> write_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_atomic(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The same with a writer that fills the temporary file in place of a byte buffer.
IoResult<> write_atomic_with(const std::filesystem::path& path, const Writer& writer);

// write_atomic for commands: a failure is the message "{path}: {error}" with the path as given (its
// bytes that are not UTF-8 shown as U+FFFD), which a command reports as its document error.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);
inline std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                   std::string_view bytes) {
  return write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Follows symbolic links from `path` to the entry that is not one (or does not exist): a relative link
// target counts from the link's folder. The 40th link in a chain fails with
// "{path}: too many levels of symbolic links"; a link that cannot be read fails with that error.
IoResult<std::filesystem::path> resolve_links(const std::filesystem::path& path);

// RANDOM_CHARS random letters and digits, for the name of a temporary file.
inline constexpr std::size_t RANDOM_CHARS = 6;
IoResult<std::string> random_chars();

// Writes all of `bytes` to the descriptor, going on after short and interrupted writes.
IoResult<> write_all(int fd, std::span<const std::uint8_t> bytes);

// Flushes a folder's entries to stable storage, so that a rename in it survives a crash.
IoResult<> sync_dir(const std::filesystem::path& folder);

// One rename of `from` onto `to`; its error is passed back unchanged, without a retry.
IoResult<> retry_rename(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qv::atomic
