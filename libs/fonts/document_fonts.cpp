// Loading a document's own font folder into a scope. The folder travels with the document, so
// everything in it is untrusted: each file is checked to be a regular file, read with a size cap, and
// any failure becomes one skipped-file text instead of an error for the whole folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <filesystem>
#include <system_error>

#include "base/ascii.hpp"
#include "fonts/detail/catalog.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
namespace {

bool is_font_file_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;  // hidden files and editor leftovers
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = ascii::to_lower(name.substr(dot + 1));
  return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

// A size limit as people read it: "256 MiB", "1 GiB", or the bytes when it is no round number.
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t(1) << 20, kGiB = std::size_t(1) << 30;
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string system_reason(int err) { return std::error_code(err, std::generic_category()).message(); }

// The whole file, or why not. The file is opened without blocking and checked to be a regular file
// before anything is read, so a FIFO or a device in the folder cannot stall or flood the load.
std::expected<std::vector<std::uint8_t>, std::string> read_font_file(const std::string& path, std::size_t cap) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected("could not be read: " + system_reason(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected("could not be read: " + system_reason(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("is not a regular file"));
  if (st.st_size < 0 || std::uint64_t(st.st_size) > cap) {
    return std::unexpected("is larger than " + size_text(cap));
  }
  std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected("could not be read: " + system_reason(errno));
    if (n == 0) break;  // the file shrank while it was read: take what is there
    got += std::size_t(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

DocumentFonts FontDb::load_document_fonts(std::string_view folder, const DocumentFontLimits& limits) {
  DocumentFonts out;
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(std::filesystem::path(folder), ec);
  std::size_t seen = 0;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (++seen > limits.max_entries) break;
    std::string name = it->path().filename().string();
    if (is_font_file_name(name)) names.push_back(std::move(name));
  }
  // A stable order whatever order the system lists the folder in.
  std::sort(names.begin(), names.end());

  std::vector<FaceRef> faces;
  std::size_t total = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (i >= limits.max_files) {
      out.skipped.push_back(name + ": the folder holds more than " + std::to_string(limits.max_files) +
                            " font files");
      continue;
    }
    std::string path = (std::filesystem::path(folder) / name).string();
    auto bytes = read_font_file(path, limits.max_file_bytes);
    if (!bytes) {
      out.skipped.push_back(name + ": the file " + bytes.error());
      continue;
    }
    if (bytes->size() > limits.max_folder_bytes - std::min(total, limits.max_folder_bytes)) {
      out.skipped.push_back(name + ": the folder's fonts would pass " + size_text(limits.max_folder_bytes));
      continue;
    }
    const std::size_t size = bytes->size();
    auto loaded = load_faces(FontBytes::from_vector(std::move(*bytes)), {SourceKind::Document, std::move(path)},
                             limits.faces);
    if (!loaded) {
      out.skipped.push_back(name + ": " + loaded.error().message);
      continue;
    }
    total += size;
    faces.insert(faces.end(), loaded->begin(), loaded->end());
  }
  if (faces.empty()) return out;

  out.faces = faces.size();
  auto catalog = detail::Catalog::make(std::move(faces));
  std::lock_guard lock(mutex_);
  // Scope ids are not reused while a scope is open, and 0 stays "no scope".
  do {
    out.scope = next_scope_++;
  } while (out.scope == 0 || scopes_.contains(out.scope));
  scopes_.emplace(out.scope, std::move(catalog));
  return out;
}

}  // namespace qv::fonts
