// The confined writer of packaging and link copying, and the rules that make outside names into
// safe file names. No check is trusted for long: every folder is validated again whenever a file is
// placed in it and every file again just before its temporary file is renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "base/utf8.hpp"
#include "engine/command.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/package/commands.hpp"

namespace qv::cmd::package {
namespace fs = std::filesystem;
namespace {

// The limit counts UTF-8 bytes of the cleaned text only. The underscore for reserved names and the
// number from unique_name come on top, so a final name can be slightly longer.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kCopyBuffer = 64 * 1024;
// Only a name that is already taken uses up another attempt; any other error ends the loop in
// temporary_file at once.
constexpr int kTemporaryAttempts = 32;

EngineError os_error(const fs::path& path, int error) { return path_error(path, std::strerror(error)); }

// The components of a path without empty ones.
std::vector<fs::path> components(const fs::path& path) {
  // "/a//b/" gives "/", "a" and "b", because a trailing slash would otherwise add an empty last
  // part. "." and ".." stay as written, so comparisons built on this are textual.
  std::vector<fs::path> out;
  for (const fs::path& part : path) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

bool same_folder(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

// The own metadata of a path, not following a final link; errno on failure.
bool own_status(const fs::path& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

// ".quorvel-package-" and six random letters or digits.
std::string temporary_name() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread, so no lock is needed. A repeated name does no harm: O_EXCL in
  // temporary_file notices it and another is drawn.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string name = ".quorvel-package-";
  for (int i = 0; i < 6; ++i) name.push_back(kAlphabet[pick(random)]);
  return name + ".tmp";
}

// Writes all of `data` to `fd`; false with errno set on failure.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than it was given, so the loop moves on by what was taken. With
    // no data nothing is called and the result is true, which leaves an empty file.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The resolved form of an existing path, or none.
std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

// Whether a character may not stand in a file name: controls and the nine characters some file
// system refuses.
bool unsafe_char(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos;
}

// Windows drops these characters from the end of a name, so two different names could become one
// there. "..." becomes empty, which safe_component answers with its fallback.
void trim_dots_and_spaces(std::string& text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
}

// `text` with Unicode white space taken off both ends.
std::string_view trim_white(std::string_view text) {
  // Both passes decode forwards, since UTF-8 is read from the front. The second remembers where
  // the last non-white character ended: " a b " gives begin 1 and end 4, so "a b" is kept with its
  // inner space.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t at = begin;
    if (!detail::is_white_space(utf8::next_code_point(text, at))) break;
    begin = at;
  }
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    if (!detail::is_white_space(utf8::next_code_point(text, at))) end = at;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

EngineError path_error(const fs::path& path, std::string_view reason) {
  return EngineError::doc(path.string() + ": " + std::string(reason));
}

// ---- Folders ----

EngineResult<void> ensure_real_directory(const fs::path& path, bool allow_link) {
  // Succeeds for a directory that is there or can be made, together with its missing parents. A
  // link to a directory passes only with `allow_link`, which the recursion grants to parents: the
  // way to the output folder may lead through links, as /tmp does on macOS, but the folder itself
  // may not be one.
  struct stat st {};
  if (own_status(path, st)) {
    if (S_ISDIR(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) {
      struct stat followed {};
      // stat follows the link, so a dangling one, or one to a file, is refused as well.
      if (allow_link && ::stat(path.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode)) return {};
      return std::unexpected(path_error(path, "refusing a redirected output directory"));
    }
    return std::unexpected(path_error(path, "output path is not a directory"));
  }
  // errno is still that of the lstat above. Only a path that is absent goes on to be created.
  if (errno != ENOENT) return std::unexpected(os_error(path, errno));
  const fs::path parent = path.parent_path();
  // The parent of "/" is "/" itself, which would recurse without end; a bare relative name has an
  // empty parent and is made in the working directory.
  if (!parent.empty() && parent != path) {
    if (auto made = ensure_real_directory(parent, true); !made) return made;
  }
  // Another process may make the folder between the lstat and this call, so EEXIST is no failure
  // here. The status read afterwards decides whether what stands there is a real directory.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(os_error(path, errno));
  if (!own_status(path, st)) return std::unexpected(os_error(path, errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(path_error(path, "output directory was redirected while it was being created"));
  return {};
}

// Compares whole components: "/out/a" starts with "/out" but "/output" does not, though its text
// does. The size test must come first, as std::equal reads b.size() elements of `p`. Since ".." is
// not resolved, validate_directory compares the canonical forms too.
bool starts_with(const fs::path& path, const fs::path& base) {
  const std::vector<fs::path> p = components(path), b = components(base);
  return p.size() >= b.size() && std::equal(b.begin(), b.end(), p.begin());
}

EngineResult<OutputRoot> OutputRoot::make(const fs::path& dir) {
  // The folder must exist before fs::canonical can resolve it. Both forms are kept: `requested`
  // for comparing paths as callers build them, `canonical` for comparing where they really lead.
  if (auto made = ensure_real_directory(dir, false); !made) return std::unexpected(made.error());
  std::error_code ec;
  fs::path canonical = fs::canonical(dir, ec);
  if (ec) return std::unexpected(path_error(dir, ec.message()));
  return OutputRoot{dir, std::move(canonical)};
}

EngineResult<fs::path> OutputRoot::child(const fs::path& folder, std::string_view name) {
  fs::path joined = folder / fs::path(std::string(name));
  // The name must add exactly one component. "Links" passes; "a/b" changes the parent, "/etc"
  // replaces the folder altogether, and an empty name adds nothing, so all three are refused.
  if (!joined.has_parent_path() || !same_folder(joined.parent_path(), folder) || components(joined).size() != components(folder).size() + 1) {
    return std::unexpected(path_error(joined, "invalid output directory name"));
  }
  return joined;
}

EngineResult<void> OutputRoot::validate_directory(const fs::path& folder) const {
  // Must stay ahead of ensure_real_directory, which creates what is missing: otherwise a folder
  // outside the root could be made before it is refused.
  if (!starts_with(folder, requested)) return std::unexpected(path_error(folder, "output path is outside the selected directory"));
  if (auto made = ensure_real_directory(folder, false); !made) return made;
  std::error_code ec;
  // ensure_real_directory looks at the last component of an existing folder only. Resolving the
  // whole path also catches a link further up, between the root and this folder.
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return std::unexpected(path_error(folder, ec.message()));
  if (!starts_with(real, canonical)) {
    return std::unexpected(path_error(folder, "output directory resolves outside the selected directory"));
  }
  return {};
}

// ---- Files ----

EngineResult<bool> OutputRoot::validate_file_entry(const fs::path& file) const {
  // Gives true for an existing regular file, false when the name is free, and an error for
  // anything else. Checking the parent also creates it when it is missing.
  if (!file.has_parent_path()) return std::unexpected(path_error(file, "output file has no parent directory"));
  if (auto folder = validate_directory(file.parent_path()); !folder) return std::unexpected(folder.error());
  if (!starts_with(file, requested)) return std::unexpected(path_error(file, "output file is outside the selected directory"));
  struct stat st {};
  if (!own_status(file, st)) {
    if (errno == ENOENT) return false;
    return std::unexpected(os_error(file, errno));
  }
  if (S_ISREG(st.st_mode)) return true;
  if (S_ISLNK(st.st_mode)) return std::unexpected(path_error(file, "refusing to replace a redirected output file"));
  return std::unexpected(path_error(file, "output path is not a regular file"));
}

// The source is emptied so that its destructor neither closes the descriptor nor deletes the file
// now owned by the new object.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
  other.path_.clear();
}

// Through this, a return on error from write or copy removes the half-filled file without code of
// its own.
TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool TemporaryFile::close() {
  const int fd = fd_;
  // Cleared before the call and whatever its result, so that the destructor cannot close the same
  // number again after another thread has been given it.
  fd_ = -1;
  return ::close(fd) == 0;
}

EngineResult<TemporaryFile> OutputRoot::temporary_file(const fs::path& file, std::optional<unsigned> permissions) const {
  if (!file.has_parent_path()) return std::unexpected(path_error(file, "output file has no parent directory"));
  if (auto folder = validate_directory(file.parent_path()); !folder) return std::unexpected(folder.error());
  // Starts as EEXIST to let the loop begin. If all 32 names are taken, that is also the error
  // reported.
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryAttempts && error == EEXIST; ++attempt) {
    // The temporary file lies in the target's own folder because rename works only within one file
    // system.
    fs::path path = file.parent_path() / temporary_name();
    // O_EXCL makes the call fail if anything, even a link, has the name already. The mode 0666 is
    // reduced by the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      error = errno;
      continue;
    }
    TemporaryFile temp(fd, std::move(path));
    if (permissions) {
      int r = 0;
      do {
        // Unlike the mode given to open, fchmod ignores the umask, so the file gets exactly the
        // bits asked for.
        r = ::fchmod(fd, static_cast<mode_t>(*permissions));
      } while (r != 0 && errno == EINTR);
      if (r != 0) return std::unexpected(os_error(file, errno));
    }
    return temp;
  }
  return std::unexpected(os_error(file, error));
}

namespace {

// Closes the filled temporary file and renames it over `file` once the file is checked again.
EngineResult<void> put_in_place(const OutputRoot& root, TemporaryFile& temp, const fs::path& file) {
  // Closed before the rename because some file systems report a failed write only here; the
  // earlier file then stays untouched.
  if (!temp.close()) return std::unexpected(path_error(file, std::strerror(errno)));
  if (auto again = root.validate_file_entry(file); !again) return std::unexpected(again.error());
  // The rename swaps the entry in one step, so a reader finds either the whole old file or the
  // whole new one.
  if (::rename(temp.path().c_str(), file.c_str()) != 0) return std::unexpected(path_error(file, std::strerror(errno)));
  // Told only after the rename has succeeded; until then the destructor has to remove the
  // temporary file.
  temp.committed();
  return {};
}

}  // namespace

EngineResult<void> OutputRoot::write(const fs::path& file, std::span<const std::uint8_t> bytes) const {
  const EngineResult<bool> exists = validate_file_entry(file);
  if (!exists) return std::unexpected(exists.error());
  std::optional<unsigned> permissions;
  if (*exists) {
    struct stat st {};
    if (!own_status(file, st)) return std::unexpected(os_error(file, errno));
    // An existing file keeps its permission bits, though it is replaced by a new one; the mask
    // drops the file type. A new file gets the default mode.
    permissions = static_cast<unsigned>(st.st_mode & 07777);
  }
  EngineResult<TemporaryFile> temp = temporary_file(file, permissions);
  if (!temp) return std::unexpected(temp.error());
  if (!write_all(temp->fd(), bytes.data(), bytes.size())) return std::unexpected(os_error(file, errno));
  return put_in_place(*this, *temp, file);
}

EngineResult<void> OutputRoot::copy(const fs::path& source, const fs::path& destination) const {
  const EngineResult<bool> exists = validate_file_entry(destination);
  if (!exists) return std::unexpected(exists.error());
  if (*exists) {
    // Copying a file onto itself counts as done. Resolving both sides also recognises a source
    // that is a link to the destination.
    const std::optional<fs::path> a = resolved(source), b = resolved(destination);
    if (a && b && *a == *b) return {};
  }
  // Non-blocking, so that a FIFO in place of a font file cannot hold the command up.
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return std::unexpected(os_error(source, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  struct stat st {};
  // Asks the open descriptor rather than the path, so the file that is checked is the one that is
  // read.
  if (::fstat(in, &st) != 0) return std::unexpected(os_error(source, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(path_error(source, "not a regular file"));
  // The copy takes the source's permission bits, also where it replaces a file that had others;
  // write keeps those of the replaced file.
  EngineResult<TemporaryFile> temp = temporary_file(destination, static_cast<unsigned>(st.st_mode & 07777));
  if (!temp) return std::unexpected(temp.error());
  std::vector<std::uint8_t> buffer(kCopyBuffer);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(os_error(destination, errno));
    }
    if (n == 0) break;
    if (!write_all(temp->fd(), buffer.data(), static_cast<std::size_t>(n))) return std::unexpected(os_error(destination, errno));
  }
  return put_in_place(*this, *temp, destination);
}

EngineResult<fs::path> package_output_path(const fs::path& dir, std::string_view stem, std::string_view extension) {
  // The extension is appended, not exchanged, so the stem "Q1.2" gives "Q1.2.idml". The test after
  // it is the one of OutputRoot::child.
  fs::path joined = dir / fs::path(std::string(stem) + "." + std::string(extension));
  if (!same_folder(joined.parent_path(), dir) || components(joined).size() != components(dir).size() + 1) {
    return std::unexpected(bad("file.package", "an output filename would be outside the selected directory"));
  }
  return joined;
}

// ---- Names ----

std::string safe_component(std::string_view text, std::string_view fallback) {
  // Keeps the last non-empty piece between slashes of either kind, so "C:\pics\photo?.png" gives
  // "photo_.png" and "a/b/" gives "b".
  std::string_view piece;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find_first_of("/\\", start), text.size());
    if (end > start) piece = text.substr(start, end - start);
    start = end + 1;
  }
  piece = trim_white(piece);
  std::string name;
  for (std::size_t at = 0; at < piece.size();) {
    const char32_t c = utf8::next_code_point(piece, at);
    std::string one;
    if (unsafe_char(c)) {
      one = "_";
    } else {
      utf8::append(one, c);  // malformed bytes become U+FFFD
    }
    // Stops before the character that would pass the limit, so no UTF-8 sequence is cut in half.
    // The end of a long name is lost, extension included.
    if (name.size() + one.size() > kMaxNameBytes) break;
    name += one;
  }
  trim_dots_and_spaces(name);
  // The fallback is not cleaned in turn, so callers must pass a plain file name.
  if (name.empty() || name == "." || name == "..") name = std::string(fallback);
  // Windows reserves device names whatever extension follows, so the part before the first dot is
  // tested: "con.txt" becomes "_con.txt". Trimming it catches "con .txt" too.
  std::string stem = name.substr(0, std::min(name.find('.'), name.size()));
  trim_dots_and_spaces(stem);
  if (is_reserved_windows_name(stem)) name.insert(name.begin(), '_');
  return name;
}

bool is_reserved_windows_name(std::string_view stem) {
  const std::string key = detail::caseless_key(stem, true);
  if (key == "con" || key == "prn" || key == "aux" || key == "nul") return true;
  // COM1 to COM9 and LPT1 to LPT9; "com0" and "com10" are ordinary names. The length test guards
  // key[3].
  return key.size() == 4 && (key.starts_with("com") || key.starts_with("lpt")) && key[3] >= '1' && key[3] <= '9';
}

std::string unique_name(std::string_view name, std::vector<std::string>& used) {
  // With "Photo.png" used, "photo.png" becomes "photo 2.png": names that differ only in case are
  // one file on some systems. Without a dot the number goes last. The disk is not consulted, so a
  // file left there from before can still have the name.
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::vector<std::string> keys;
  keys.reserve(used.size());
  for (const std::string& u : used) keys.push_back(detail::caseless_key(u, false));
  std::string candidate(name);
  for (std::uint64_t n = 2; std::ranges::find(keys, detail::caseless_key(candidate, false)) != keys.end(); ++n) {
    candidate = std::string(stem) + " " + std::to_string(n) + std::string(extension);
  }
  // The name given out is recorded here, so a caller keeps one list for each folder and adds
  // nothing itself.
  used.push_back(candidate);
  return candidate;
}

}  // namespace qv::cmd::package
