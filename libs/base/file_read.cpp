#include "base/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace qv::file {
namespace {

std::string errno_text(int err) { return std::system_category().message(err); }

// Closes the descriptor when it goes.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<std::size_t, std::string> read_regular_into(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                          const Storage& storage) {
  // The system reads a path up to its first NUL byte: a path holding one (JSON can carry "\u0000")
  // would name another file than the text given.
  if (path.native().find('\0') != std::string::npos) return std::unexpected(errno_text(EINVAL));
  Fd file;
  do {
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) return std::unexpected(errno_text(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::unexpected(std::string("file too large"));
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  std::uint8_t* const bytes = storage(size);
  if (bytes == nullptr && size > 0) return std::unexpected(errno_text(ENOMEM));
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(file.fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;  // the file shrank meanwhile: what it holds now
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::expected<std::vector<std::uint8_t>, std::string> read_regular(const std::filesystem::path& path,
                                                                   std::uint64_t max_bytes) {
  std::vector<std::uint8_t> bytes;
  auto read = read_regular_into(path, max_bytes, [&](std::size_t size) {
    bytes.resize(size);
    return bytes.data();
  });
  if (!read) return std::unexpected(std::move(read.error()));
  bytes.resize(*read);
  return bytes;
}

}  // namespace qv::file
