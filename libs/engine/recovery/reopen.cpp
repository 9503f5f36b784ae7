/*
 * Brings documents that ended runs left on disk back into the session. `open` hands a
 * non-overwriting publisher to `open_with_publisher`, which checks the folders, lets `take_over`
 * pull stray entries into the source folder and then goes through the listed entries: decode, add
 * to the session, write a new entry, discard the old one. The uid scan has to follow `take_over`,
 * because moving gives entries new names. `DocState::recovery_saves` ties documents to entries,
 * and `answered_for` reads it so that an entry is not opened twice.
 */
#include "engine/recovery/reopen.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/log.hpp"
#include "engine/file/bytes.hpp"
#include "engine/neighbours.hpp"
#include "engine/recovery/dirs.hpp"
#include "engine/recovery/io.hpp"
#include "engine/recovery/store.hpp"
#include "engine/session.hpp"
#include "format/container.hpp"

namespace qv::recovery {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view LOG_TARGET = "quorvel_engine::recovery";

bool has_suffix(std::string_view name, std::string_view suffix) { return name.ends_with(suffix); }

// The names an ended run folder may hold and still be removed: its lock, metadata whose document
// file is gone, and temporary files of interrupted writes.
bool removable_leftover(std::string_view name) {
  if (name == LOCK_NAME) return true;
  // Metadata passes here even while its document file is present. That document's own name fails
  // the test, so `clean_up` then leaves the whole folder.
  if (entry_name_uid(name, "json") && !name.starts_with('.')) return true;
  return name.starts_with(RECOVERY_TEMP_PREFIX) && has_suffix(name, ".tmp");
}

// Removes an ended run folder when it holds nothing but removable leftovers; otherwise leaves it all.
void clean_up(const fs::path& folder) {
  const auto names = io::folder_names(folder);
  if (!names) return;
  // The names are checked before the first unlink, so one unknown name keeps everything. An empty
  // folder passes and is removed.
  if (!std::all_of(names->begin(), names->end(), [](const std::string& n) { return removable_leftover(n); })) return;
  // The lock file goes last, so the folder keeps it while the other files disappear. `rmdir`
  // refuses a folder that gained a file meanwhile.
  for (const std::string& name : *names)
    if (name != LOCK_NAME) ::unlink((folder / name).c_str());
  ::unlink((folder / LOCK_NAME).c_str());
  ::rmdir(folder.c_str());
}

// Adopts the entries of one run folder of the root when its run is over.
void adopt(const fs::path& folder, const fs::path& dir) {
  if (!validate_recovery_dir(folder)) return;
  const fs::path lock_path = folder / LOCK_NAME;
  struct stat st {};
  if (::lstat(lock_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // The `lstat` above looked at the path, which may change before this open: `O_NOFOLLOW` refuses
  // a link and `O_NONBLOCK` avoids waiting on a pipe.
  const File lock(io::retry_eintr([&] { return ::open(lock_path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
  if (!lock) return;
  // The kernel drops a `flock` when its holder exits, so getting it without waiting shows that no
  // live process holds this folder.
  if (io::retry_eintr([&] { return ::flock(lock.fd(), LOCK_EX | LOCK_NB); }) != 0) {
    if (errno == EWOULDBLOCK) return;  // a live run
    log::warn(LOG_TARGET, "recovery data in " + io::shown(folder) + " is left there: " + io::errno_text(errno));
    return;
  }
  if (auto ok = validate_lock(folder, lock); !ok) {
    log::warn(LOG_TARGET, "recovery data in " + io::shown(folder) + " is left there: " + ok.error().message());
    return;
  }
  // An entry that could not move leaves its document file behind, which in turn stops `clean_up`.
  move_entries(folder, dir);
  clean_up(folder);
}  // the lock goes with `lock`

// True when an open document already lists this entry, as after an earlier reopen whose new entry
// could not be written. Uids are compared first, so the directory key is computed just for
// matches; a key that cannot be computed counts as no match.
bool answered_for(const Session& session, std::uint64_t uid, const fs::path& key) {
  for (const DocState& doc : session.docs)
    for (const auto& [folder, item_uid] : doc.recovery_saves) {
      if (item_uid != uid) continue;
      if (auto k = directory_key(folder); k && *k == key) return true;
    }
  return false;
}

std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void kept(std::uint64_t old_uid, const std::string& error) {
  log::warn(LOG_TARGET, "recovery entry " + std::to_string(old_uid) + " kept: " + error);
}

}  // namespace

EngineResult<std::set<std::uint64_t>> occupied_uids(const fs::path& dir) {
  int err = 0;
  const auto names = io::folder_names(dir, &err);
  if (!names) return std::unexpected(io::path_error(dir, io::errno_text(err)));
  std::set<std::uint64_t> uids;
  for (const std::string& name : *names) {
    if (auto uid = entry_name_uid(name, "quorvel")) uids.insert(*uid);
    // Metadata without a document blocks its uid too, since publishing new metadata without
    // replacement would fail on that file.
    if (auto uid = entry_name_uid(name, "json")) uids.insert(*uid);
  }
  return uids;
}

EngineResult<void> reserve_uid(DocState& doc, std::set<std::uint64_t>& occupied) {
  // With n uids occupied, n + 1 distinct candidates must include a free one. For {4, 5} and a
  // document with uid 4 that is three tries: 4 fails, 5 fails if it comes next, and the following
  // uid is inserted.
  const std::size_t tries = occupied.size() + 1;
  for (std::size_t i = 0; i < tries; ++i) {
    if (occupied.insert(doc.uid).second) return {};
    doc.uid = next_document_uid();
  }
  return std::unexpected(EngineError::doc("no free recovery document uid"));
}

void move_entries(const fs::path& from, const fs::path& to) {
  for (const Entry& entry : list(from)) {
    const std::uint64_t fresh = next_document_uid();
    const auto [old_doc, old_meta] = files(from, entry.uid);
    const auto [new_doc, new_meta] = files(to, fresh);
    // The document moves first because `list` finds entries by their document file: a stop between
    // the two renames loses the metadata, not the entry. On failure the metadata stays beside its
    // document.
    if (io::rename_no_replace(old_doc, new_doc) != 0) continue;
    io::rename_no_replace(old_meta, new_meta);
  }
}

void take_over(const fs::path& dir) {
  const auto root = run_root(dir);
  if (!root) return;
  move_entries(*root, dir);
  const auto names = io::folder_names(*root);
  if (!names) return;
  for (const std::string& name : *names) {
    const fs::path folder = *root / name;
    // Adopting `dir` into itself would merely rename its own entries.
    if (same_path(folder, dir)) continue;
    const std::string shown_name = utf8::lossy(name);
    if (shown_name.size() <= 3 || !shown_name.starts_with("run-")) continue;
    adopt(folder, dir);
  }
}

EngineResult<std::vector<std::size_t>> open(Session& session, const fs::path& dir, std::vector<std::string>* warnings) {
  return open_with_publisher(
      session, dir,
      [](const fs::path& path, std::span<const std::uint8_t> bytes) { return publish_recovery_file(path, bytes, false); },
      warnings);
}

EngineResult<std::vector<std::size_t>> open_with_publisher(Session& session, const fs::path& src,
                                                           const Publisher& publisher,
                                                           std::vector<std::string>* warnings) {
  if (auto ok = validate_recovery_dir(src); !ok) return std::unexpected(ok.error());
  if (auto ok = relock(src, false); !ok) return std::unexpected(ok.error());
  const fs::path target = session.recovery_dir.value_or(src);
  const auto created = secure_recovery_dir(target);
  if (!created) return std::unexpected(created.error());
  if (auto ok = relock(target, *created); !ok) return std::unexpected(ok.error());
  const auto src_key = directory_key(src);
  if (!src_key) return std::unexpected(src_key.error());
  const auto target_key = directory_key(target);
  if (!target_key) return std::unexpected(target_key.error());

  take_over(src);
  const std::vector<Entry> entries = list(src);
  auto occupied = occupied_uids(src);
  if (!occupied) return std::unexpected(occupied.error());
  // The keys tell whether both paths mean one directory, however they are spelled; a second scan
  // is needed just for two different ones.
  if (*target_key != *src_key) {
    auto more = occupied_uids(target);
    if (!more) return std::unexpected(more.error());
    occupied->merge(*more);
  }
  // Uids of open documents count as taken even without a file, because a later save would write
  // under them.
  for (const DocState& doc : session.docs) occupied->insert(doc.uid);

  std::vector<std::size_t> opened;
  for (const Entry& entry : entries) {
    const std::uint64_t old_uid = entry.uid;
    if (answered_for(session, old_uid, *src_key)) continue;
    // Checked again for each entry, since the folder may change while earlier documents are
    // decoded. An error returned from inside the loop leaves the documents added so far in the
    // session.
    if (auto ok = validate_recovery_dir(src); !ok) return std::unexpected(ok.error());
    const auto bytes = read_entry_file(files(src, old_uid).first, ENTRY_FILE_LIMIT);
    if (!bytes) continue;
    auto doc = cmd::file::from_bytes(*bytes, warnings);
    if (!doc) continue;
    std::optional<fs::path> path;
    if (const json::Value* p = entry.metadata.find("path"); p && p->as_string())
      path = fs::path(std::string(*p->as_string()));
    std::shared_ptr<const fonts::FontScope> scope;
    if (path) scope = cmd::file::load_document_fonts(*doc, *path).scope;

    DocState state(std::move(*doc), path);
    if (auto ok = reserve_uid(state, *occupied); !ok) return std::unexpected(ok.error());
    // Listed before anything is written, so if the new entry fails, the document still answers for
    // the old one.
    state.recovery_saves.emplace_back(src, old_uid);
    state.font_scope = std::move(scope);
    state.saved = std::make_shared<const Document>(*state.document);  // differs: unsaved changes
    const std::size_t index = session.add_document(std::move(state));
    opened.push_back(index);
    DocState& d = session.docs[index];

    auto written = format::save(*d.document);
    if (!written) {
      kept(old_uid, written.error().text());
      continue;
    }
    const auto [new_doc, new_meta] = files(target, d.uid);
    if (auto ok = publisher(new_doc, *written); !ok) {
      kept(old_uid, ok.error().message());
      continue;
    }
    // Listed between the two files: if the metadata fails, the document answers for both the old
    // entry and the new document file.
    d.recovery_saves.emplace_back(target, d.uid);
    if (auto ok = publisher(new_meta, text_bytes(metadata_text(d, now_seconds()))); !ok) {
      kept(old_uid, ok.error().message());
      continue;
    }
    // Reached once both new files are in place. The old uid was in `occupied`, so the new entry
    // has a different one and is not hit by this removal.
    discard(src, old_uid);
    d.recovery_saves = {{target, d.uid}};
  }
  return opened;
}

}  // namespace qv::recovery
