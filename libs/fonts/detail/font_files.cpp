// Bounded reads of font files from folders the program does not control.
#include "fonts/detail/font_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "base/ascii.hpp"

namespace qv::fonts::detail {
namespace {

std::string system_reason(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

bool is_font_file_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;  // hidden files and editor leftovers
  // The last dot counts and case does not: "a.b.TTF" has the extension "ttf". A name that ends in
  // a dot has an empty extension and is refused.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = ascii::to_lower(name.substr(dot + 1));
  return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t(1) << 20, kGiB = std::size_t(1) << 30;
  // A larger unit is used only when it divides evenly, so the text is exact: 1536 MiB stays "1536
  // MiB", and one byte more is written in bytes.
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

namespace {

// An open font file, checked to be a regular file of at most `cap` bytes, and its size.
struct OpenFontFile {
  int fd = -1;
  std::size_t size = 0;
  OpenFontFile() = default;
  // A copy would close the same descriptor twice.
  OpenFontFile(const OpenFontFile&) = delete;
  OpenFontFile& operator=(const OpenFontFile&) = delete;
  ~OpenFontFile() {
    if (fd >= 0) ::close(fd);
  }
};

std::expected<void, std::string> open_font_file(const std::string& path, std::size_t cap, OpenFontFile& file) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer before the file type could be
  // checked. O_CLOEXEC keeps the descriptor out of programs started later.
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.fd < 0) return std::unexpected("could not be read: " + system_reason(errno));
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // path is replaced meanwhile.
  if (::fstat(file.fd, &st) != 0) return std::unexpected("could not be read: " + system_reason(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("is not a regular file"));
  // The sign is tested before the cast, which would turn a negative size into a huge one. A file
  // of exactly `cap` bytes passes.
  if (st.st_size < 0 || std::uint64_t(st.st_size) > cap) {
    return std::unexpected("is larger than " + size_text(cap));
  }
  file.size = std::size_t(st.st_size);
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_font_file(const std::string& path, std::size_t cap) {
  OpenFontFile file;
  if (auto opened = open_font_file(path, cap, file); !opened) return std::unexpected(opened.error());
  std::vector<std::uint8_t> bytes(file.size);
  std::size_t got = 0;
  while (got < bytes.size()) {
    // Asks for no more than the size that was checked, so a file that grows meanwhile cannot
    // exceed the cap. Short reads continue from `got`.
    const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected("could not be read: " + system_reason(errno));
    if (n == 0) break;  // the file shrank while it was read: take what is there
    got += std::size_t(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace qv::fonts::detail
