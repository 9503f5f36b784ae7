/*
 * Writes, reads, lists and removes recovery entries. Both save functions go through
 * `prepare_save`, then `write_entry` for each dirty document, which publishes the document file
 * before the metadata through `publish_recovery_file`. Reading starts at `list`, which takes the
 * document files as the entries and attaches whatever metadata it can read. The shared state is
 * `recovery_saves` in each document: `save_tracked` and `discard_document` update it,
 * `answers_for` queries it, and `save` leaves it as it is.
 */
#include "engine/recovery/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <system_error>

#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "engine/recovery/dirs.hpp"
#include "engine/recovery/io.hpp"
#include "engine/session.hpp"
#include "format/container.hpp"

namespace qv::recovery {
namespace {

namespace fs = std::filesystem;

// Attempts at a free temporary name; a taken one is nearly always a leftover of a killed writer.
constexpr int TEMP_NAME_ATTEMPTS = 64;

using io::errno_text;
using io::folder_names;
using io::rename_no_replace;
using io::io_error;
using io::path_error;
using io::retry_eintr;
using io::shown;

// The temporary file of one publish: removed on every way out but the rename.
class PendingFile {
 public:
  PendingFile(File file, fs::path path) : file_(std::move(file)), path_(std::move(path)) {}
  // With copying deleted and no move declared, the object stays where it was built, so a single
  // destructor decides what happens to the temporary file.
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    // After a successful rename the temporary name no longer belongs to this publish, so it must
    // not be unlinked.
    if (!published_) ::unlink(path_.c_str());
  }
  int fd() const { return file_.fd(); }
  const fs::path& path() const { return path_; }
  void published() { published_ = true; }
  void close() { file_ = File(); }

 private:
  File file_;
  fs::path path_;
  bool published_ = false;
};

EngineResult<PendingFile> create_pending(const fs::path& folder, const fs::path& target) {
  // Stands for the case where each attempt met a taken name; another error replaces it and ends
  // the loop at once.
  int last = EEXIST;
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
    auto chars = atomic::random_chars();
    if (!chars) return std::unexpected(path_error(target, chars.error().message));
    fs::path temp = folder / (std::string(RECOVERY_TEMP_PREFIX) + *chars + std::string(atomic::TEMP_SUFFIX));
    // `O_EXCL` makes creation fail on an existing name, links included, so a file that is already
    // there is not written to.
    File file(retry_eintr(
        [&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
    // Built in place inside the result, because a `PendingFile` can be neither copied nor moved.
    if (file) return EngineResult<PendingFile>(std::in_place, std::move(file), std::move(temp));
    last = errno;
    if (last != EEXIST) break;
  }
  return std::unexpected(path_error(target, errno_text(last)));
}

// The uid is compared first, so the directory comparison runs just for matching uids.
bool answers_for(const DocState& doc, std::uint64_t uid, const fs::path& dir) {
  return std::any_of(doc.recovery_saves.begin(), doc.recovery_saves.end(),
                     [&](const auto& item) { return item.second == uid && same_directory(item.first, dir); });
}

EngineResult<std::vector<std::uint8_t>> serialise(const DocState& doc) {
  auto bytes = format::save(doc.unfilled());
  if (!bytes) return std::unexpected(EngineError::doc(bytes.error().text()));
  // The explicit move takes the buffer out of the save result; returning `*bytes` alone would copy
  // the whole document.
  return std::move(*bytes);
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Writes the entry of one dirty document into `dir`; `track` lists it in the document's saves
// between the document file and the metadata.
EngineResult<void> write_entry(DocState& doc, const fs::path& dir, bool track) {
  // Serialised before any file is touched, so a document that cannot be written leaves its
  // previous entry as it was.
  auto bytes = serialise(doc);
  if (!bytes) return std::unexpected(bytes.error());
  const auto [document_file, metadata_file] = files(dir, doc.uid);
  if (auto ok = publish_recovery_file(document_file, *bytes, true); !ok) return ok;
  // Listing it here means that a document file whose metadata then fails is still known and can be
  // discarded later. The `answers_for` test keeps repeated saves into one folder from adding
  // duplicates.
  if (track && !answers_for(doc, doc.uid, dir)) doc.recovery_saves.emplace_back(dir, doc.uid);
  return publish_recovery_file(metadata_file, as_bytes(metadata_text(doc, now_seconds())), true);
}

}  // namespace

namespace io {

// Moves `from` to `to` unless `to` exists: renameat2's no-replace flag, or where the file system
// refuses that flag, a hard link then the removal of `from` (the link fails on an existing `to`).
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Other errors, such as EEXIST for a taken name, are final. The hard link is tried just where
  // the flagged rename is not supported.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// The names in a folder, in the folder's order; none when it cannot be opened or read to the end.
std::optional<std::vector<std::string>> folder_names(const fs::path& dir, int* err) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    if (err) *err = errno;
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (;;) {
    // `readdir` returns null both at the end and on an error, and only errno tells them apart, so
    // it is cleared before each call.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) break;
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // Kept before `closedir`, which may change errno.
  const int read_err = errno;
  ::closedir(d);
  if (read_err != 0) {
    if (err) *err = read_err;
    return std::nullopt;
  }
  return names;
}

}  // namespace io

std::pair<fs::path, fs::path> files(const fs::path& dir, std::uint64_t uid) {
  const std::string n = std::to_string(uid);
  return {dir / (n + ".quorvel"), dir / (n + ".json")};
}

std::optional<std::uint64_t> stem_uid(std::string_view stem) {
  if (stem.starts_with('+')) stem.remove_prefix(1);
  if (stem.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : stem) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before computing. For 18446744073709551615 the last step has n =
    // 1844674407370955161 and digit 5, the limit is that same number, and it passes; with digit 6
    // the limit drops by one and the stem is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<std::uint64_t> entry_name_uid(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  // In "7.json" the dot is at 1 and the stem is "7". In ".json" it is at 0, so there is no stem.
  // "7.json.tmp" ends in "tmp" and fails the extension test below.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (name.substr(dot + 1) != extension) return std::nullopt;
  return stem_uid(name.substr(0, dot));
}

json::Object read_metadata(std::string_view text) {
  if (!utf8::valid(text)) return {};
  auto value = json::parse(text);
  if (!value) return {};
  if (json::Object* object = value->if_object()) return std::move(*object);
  return {};
}

std::string metadata_text(const DocState& doc, std::int64_t saved) {
  json::Object meta;
  // A path that is not UTF-8 becomes null rather than a lossy text, which could name a different
  // file. The title is just for display in text form, so the lossy version is accepted there.
  if (doc.path && utf8::valid(doc.path->native())) {
    meta.insert_or_assign("path", json::Value(doc.path->native()));
  } else {
    meta.insert_or_assign("path", json::Value(nullptr));
  }
  meta.insert_or_assign("saved", json::Value(saved));
  meta.insert_or_assign("title", json::Value(utf8::lossy(doc.title())));
  // Every string is valid UTF-8 and there is no float: writing cannot fail.
  return json::to_compact(json::Value(std::move(meta))).value_or("{}");
}

std::int64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

atomic::IoResult<std::vector<std::uint8_t>> read_entry_file(const fs::path& path, std::uint64_t limit) {
  // `O_NONBLOCK` keeps the open from hanging on a pipe without a writer. The checks that follow
  // use the descriptor, so they judge the very file that is read.
  const File file(retry_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
  if (!file) return std::unexpected(io_error(errno));
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return std::unexpected(io_error(errno));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(atomic::IoError{std::make_error_code(std::errc::invalid_argument), "not a regular file"});
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<std::uint64_t>(st.st_size) > limit)
    return std::unexpected(atomic::IoError{std::make_error_code(std::errc::file_too_large), "file too large"});
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  // One `read` may return fewer bytes than asked for. Bytes appended after the `fstat` are not
  // read, and a file that shrank gives a shorter result.
  while (done < bytes.size()) {
    const ssize_t n = ::read(file.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    if (n == 0) break;  // shrunk meanwhile
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

EngineResult<void> publish_recovery_file(const fs::path& path, std::span<const std::uint8_t> bytes, bool replace) {
  const fs::path folder = path.parent_path();
  if (folder.empty()) return std::unexpected(EngineError::doc(shown(path) + " has no parent folder"));
  if (auto ok = validate_recovery_dir(folder); !ok) return ok;
  auto pending = create_pending(folder, path);
  if (!pending) return std::unexpected(pending.error());
  // The mode given to `open` is reduced by the process umask; this sets exactly 0600.
  if (retry_eintr([&] { return ::fchmod(pending->fd(), 0600); }) != 0)
    return std::unexpected(path_error(path, errno_text(errno)));
  if (auto written = atomic::write_all(pending->fd(), bytes); !written)
    return std::unexpected(path_error(path, written.error().message));
  // Flushed before the rename: otherwise a crash could leave the final name pointing at contents
  // that had not reached the disk.
  if (retry_eintr([&] { return ::fsync(pending->fd()); }) != 0)
    return std::unexpected(path_error(path, errno_text(errno)));
  // The folder may have been replaced since the first look: never publish into another one.
  if (auto ok = validate_recovery_dir(folder); !ok) return ok;
  if (replace) {
    if (::rename(pending->path().c_str(), path.c_str()) != 0)
      return std::unexpected(path_error(path, errno_text(errno)));
  } else if (const int err = rename_no_replace(pending->path(), path); err != 0) {
    return std::unexpected(path_error(path, errno_text(err)));
  }
  // Must follow the rename directly. The error returns above rely on the destructor to remove the
  // temporary file.
  pending->published();
  pending->close();
  return sync_recovery_dir(folder);
}

EngineResult<void> prepare_save(std::span<const DocState> docs, const fs::path& dir) {
  for (const DocState& b : docs) {
    for (const DocState& a : docs) {
      // A document may overwrite its own entry. The refusal concerns another one: if A, uid 9, was
      // reopened from entry 3 of `dir` and B has uid 3, saving B would replace A's entry, and a
      // clean B would discard it.
      if (a.uid == b.uid) continue;
      if (answers_for(a, b.uid, dir))
        return std::unexpected(
            EngineError::doc("save or close recovered document " + a.title() + " before reusing its recovery folder"));
    }
  }
  // Comes after the uid check, so a refused save has not created the folder.
  auto created = secure_recovery_dir(dir);
  if (!created) return std::unexpected(created.error());
  return relock(dir, *created);
}

EngineResult<std::size_t> save_tracked(Session& session, const fs::path& dir) {
  for (const DocState& doc : session.docs) {
    if (!doc.dirty()) continue;
    // Checked for all documents before the first write. A document with 16 listed entries can
    // still save into a folder it already lists, but not into a new one.
    if (!answers_for(doc, doc.uid, dir) && doc.recovery_saves.size() >= MAX_RECOVERY_SAVES)
      return std::unexpected(EngineError::doc(
          "too many recovery checkpoints; save or close the document before choosing another recovery folder"));
  }
  if (auto ok = prepare_save(session.docs, dir); !ok) return std::unexpected(ok.error());
  std::size_t count = 0;
  for (std::size_t i = 0; i < session.docs.size(); ++i) {
    DocState& doc = session.docs[i];
    if (!doc.dirty()) {
      discard_document(session, i, dir);
      continue;
    }
    if (auto ok = write_entry(doc, dir, true); !ok) return std::unexpected(ok.error());
    ++count;
  }
  return count;
}

EngineResult<std::size_t> save(Session& session, const fs::path& dir) {
  if (auto ok = prepare_save(session.docs, dir); !ok) return std::unexpected(ok.error());
  std::size_t count = 0;
  for (DocState& doc : session.docs) {
    if (!doc.dirty()) {
      // Removes just the entry in `dir`; entries the document lists in other folders stay, unlike
      // with `discard_document`.
      discard(dir, doc.uid);
      continue;
    }
    if (auto ok = write_entry(doc, dir, false); !ok) return std::unexpected(ok.error());
    ++count;
  }
  return count;
}

void discard(const fs::path& dir, std::uint64_t uid) {
  if (!validate_recovery_dir(dir) || !relock(dir, false)) return;
  // The document file goes first. If the process stops before the metadata is gone, `list` no
  // longer reports the entry.
  const auto [document_file, metadata_file] = files(dir, uid);
  ::unlink(document_file.c_str());
  ::unlink(metadata_file.c_str());
}

void discard_document(Session& session, std::size_t index, const std::optional<fs::path>& run_dir) {
  if (index >= session.docs.size()) return;
  DocState& doc = session.docs[index];
  const std::uint64_t uid = doc.uid;
  auto taken = std::exchange(doc.recovery_saves, {});
  // The run folder's entry may exist without being listed, since `save` does not track what it
  // writes. It is added unless present already.
  if (run_dir && std::none_of(taken.begin(), taken.end(), [&](const auto& item) {
        return item.second == uid && same_directory(item.first, *run_dir);
      }))
    taken.emplace_back(*run_dir, uid);
  for (const auto& [folder, entry_uid] : taken) {
    // Looks for another open document that lists the same entry; the entry must then outlive this
    // one.
    bool shared = false;
    for (std::size_t j = 0; j < session.docs.size() && !shared; ++j)
      shared = j != index && answers_for(session.docs[j], entry_uid, folder);
    if (!shared) discard(folder, entry_uid);
  }
}

std::vector<Entry> list(const fs::path& dir) {
  if (!validate_recovery_dir(dir) || !relock(dir, false)) return {};
  auto names = folder_names(dir);
  if (!names) return {};
  std::vector<Entry> entries;
  for (const std::string& name : *names) {
    const auto uid = entry_name_uid(name, "quorvel");
    if (!uid) continue;
    // Taken from the name as written, not from the parsed number, so "05.quorvel" is paired with
    // "05.json".
    const std::string stem = name.substr(0, name.size() - std::string_view(".quorvel").size());
    Entry entry{*uid, {}};
    if (auto text = read_entry_file(dir / (stem + ".json"), METADATA_FILE_LIMIT))
      entry.metadata = read_metadata(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.uid < b.uid; });
  return entries;
}

}  // namespace qv::recovery
