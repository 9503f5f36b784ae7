// The check made on a chapter before it is rewritten, and the batch that replaces the rewritten
// chapters only once every one of them is on disk beside its original.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "doc/document.hpp"
#include "engine/atomic.hpp"
#include "engine/book/commands.hpp"
#include "engine/file/bytes.hpp"
#include "engine/recovery/io.hpp"
#include "engine/session.hpp"

namespace qv::cmd::book {
namespace {

namespace fs = std::filesystem;
using recovery::io::retry_eintr;
using recovery::io::shown;

std::string system_text(int err) { return recovery::io::errno_text(err); }

// A path in double quotes, its quotes and backslashes escaped, for the list of completed chapters.
std::string listed(std::string_view path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// The extension of the path's last component: the text after its last dot, a leading dot not
// counting.
std::string_view extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Creates `folder`/`prefix` + 6 random characters + `suffix` exclusively with `mode`; gives the
// descriptor and the path, drawing again when the name is taken.
std::expected<std::pair<int, fs::path>, int> create_unique(const fs::path& folder, std::string_view prefix,
                                                           std::string_view suffix, mode_t mode) {
  int last = EEXIST;
  for (int attempt = 0; attempt < 64; ++attempt) {
    auto chars = atomic::random_chars();
    if (!chars) return std::unexpected(chars.error().code.value());
    fs::path path = folder / (std::string(prefix) + *chars + std::string(suffix));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return std::pair{fd, std::move(path)};
    last = errno;
    if (last != EEXIST && last != EINTR) break;
  }
  return std::unexpected(last);
}

}  // namespace

EngineResult<void> writable_chapter(std::span<const DocState> open, const std::string& path, std::string_view command) {
  const std::string name(command);
  if (equals_ignoring_case(extension(path), "idml")) {
    return std::unexpected(bad(name, "cannot change imported IDML chapter " + path +
                                         "; convert it to a native Vantrel Design document first"));
  }
  if (path.find('\0') != std::string::npos) return std::unexpected(EngineError::doc(path + ": not a file path"));
  std::error_code ec;
  const fs::path canonical = fs::canonical(fs::path(path), ec);
  if (ec) return std::unexpected(EngineError::doc(path + ": " + ec.message()));
  for (const DocState& doc : open) {
    if (!doc.path) continue;
    std::error_code own;
    const fs::path other = fs::canonical(*doc.path, own);
    if (own) continue;
    if (other.native() == canonical.native() || other == canonical) {
      return std::unexpected(bad(name, "chapter " + path + " is open; close it before updating the book"));
    }
  }
  struct stat st {};
  if (::stat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::unexpected(bad(name, "chapter " + path + " is not a regular file"));
  }
  // Opened without creating, truncating or blocking: a regular file, as just checked.
  const int fd = retry_eintr([&] { return ::open(canonical.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return std::unexpected(EngineError::doc(path + ": " + system_text(errno)));
  ::close(fd);
  if (!canonical.has_parent_path() || canonical.parent_path() == canonical) {
    return std::unexpected(bad(name, "chapter " + path + " has no parent folder"));
  }
  auto check = create_unique(canonical.parent_path(), ".quorvel-book-check-", "", 0600);
  if (!check) return std::unexpected(EngineError::doc(path + ": " + system_text(check.error())));
  ::close(check->first);
  ::unlink(check->second.c_str());
  return {};
}

fs::path file_key(const fs::path& path) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : key;
}

// One staged chapter: its path as the book lists it, the file that path leads to, and the flushed
// temporary file beside that file that will take its place. Dropping it removes the temporary file
// unless it was renamed.
struct ChapterBatch::Staged {
  std::string chapter;
  fs::path target;
  fs::path temp;

  Staged(std::string chapter_path, fs::path target_path, fs::path temp_path)
      : chapter(std::move(chapter_path)), target(std::move(target_path)), temp(std::move(temp_path)) {}
  Staged(const Staged&) = delete;
  Staged& operator=(const Staged&) = delete;
  Staged(Staged&& other) noexcept
      : chapter(std::move(other.chapter)), target(std::move(other.target)), temp(std::exchange(other.temp, {})) {}
  Staged& operator=(Staged&& other) noexcept {
    if (this != &other) {
      discard();
      chapter = std::move(other.chapter);
      target = std::move(other.target);
      temp = std::exchange(other.temp, {});
    }
    return *this;
  }
  ~Staged() { discard(); }

  void discard() {
    if (!temp.empty()) ::unlink(temp.c_str());
    temp.clear();
  }
};

ChapterBatch::ChapterBatch(std::string command, std::size_t chapters) : command_(std::move(command)) {
  staged_.reserve(chapters);
}
ChapterBatch::ChapterBatch(ChapterBatch&&) noexcept = default;
ChapterBatch& ChapterBatch::operator=(ChapterBatch&&) noexcept = default;
ChapterBatch::~ChapterBatch() = default;

std::size_t ChapterBatch::staged() const { return staged_.size(); }

bool ChapterBatch::holds(const std::string& path) const {
  if (files_.empty() || path.find('\0') != std::string::npos) return false;
  return files_.contains(file_key(fs::path(path)));
}

EngineResult<ChapterBatch> ChapterBatch::create(std::size_t chapters, std::string_view command) {
  if (chapters > kMaxChapters) {
    return std::unexpected(bad(command, "a book update supports at most " + std::to_string(kMaxChapters) + " chapters"));
  }
  return ChapterBatch(std::string(command), chapters);
}

EngineResult<void> ChapterBatch::stage(const std::string& path, const Document& doc) {
  auto bytes = file::to_bytes(doc);
  if (!bytes) return std::unexpected(EngineError::doc(path + ": " + bytes.error().message()));
  const auto failed = [&](const std::string& why) {
    return std::unexpected(EngineError::doc(path + ": cannot stage changes: " + why));
  };
  if (path.find('\0') != std::string::npos) return failed("not a file path");
  auto resolved = atomic::resolve_links(fs::path(path));
  if (!resolved) return failed(resolved.error().message);
  const fs::path target = std::move(*resolved);
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") return failed(shown(target) + ": not a file path");
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  // The chapter was checked to be a regular file; its permission bits go to the replacement, set
  // exactly whatever the umask, and the replacement is never more open than the old file meanwhile.
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return failed(system_text(errno));
  if (!S_ISREG(st.st_mode)) return failed("not a regular file");
  const mode_t mode = st.st_mode & 0777;
  auto created = create_unique(folder, kStagePrefix, atomic::TEMP_SUFFIX, mode);
  if (!created) return failed(system_text(created.error()));
  auto [fd, temp] = std::move(*created);
  Staged entry(path, target, std::move(temp));
  int err = 0;
  if (retry_eintr([&] { return ::fchmod(fd, mode); }) != 0) {
    err = errno;
  } else if (auto written = atomic::write_all(fd, *bytes); !written) {
    ::close(fd);
    return failed(written.error().message);
  } else if (retry_eintr([&] { return ::fsync(fd); }) != 0) {
    err = errno;
  }
  if (::close(fd) != 0 && errno != EINTR && err == 0) err = errno;
  if (err != 0) return failed(system_text(err));
  files_.insert(file_key(entry.target));
  staged_.push_back(std::move(entry));
  return {};
}

EngineResult<void> ChapterBatch::commit() && {
  std::vector<std::string> completed;
  std::set<fs::path> folders;
  std::optional<EngineError> failure;
  for (Staged& entry : staged_) {
    if (auto renamed = atomic::retry_rename(entry.temp, entry.target); !renamed) {
      std::string list = "[";
      for (std::size_t i = 0; i < completed.size(); ++i) {
        if (i > 0) list += ", ";
        list += listed(completed[i]);
      }
      list += "]";
      failure = EngineError::doc(command_ + ": failed to save chapter " + entry.chapter + ": " +
                                 renamed.error().message + "; completed chapter paths: " + list);
      break;
    }
    entry.temp.clear();
    completed.push_back(entry.chapter);
    folders.insert(entry.target.has_parent_path() ? entry.target.parent_path() : fs::path("."));
  }
  // The renames made stay made; a folder that cannot be flushed does not undo them. Nothing further
  // is written after a failure: the staged files not renamed go at once.
  for (const fs::path& folder : folders) (void)atomic::sync_dir(folder);
  staged_.clear();
  files_.clear();
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace qv::cmd::book
