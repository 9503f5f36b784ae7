#pragma once
// Recovery entries: the on-disk copy of an open document with unsaved changes, kept in a recovery
// folder (usually this run's folder, dirs.hpp) as two files named after the document's uid:
//
//   "{uid}.quorvel"  the document exactly as the native writer makes it
//   "{uid}.json"     its metadata (below)
//
// The metadata is one compact JSON object with sorted keys and no line end: "path", the document's
// file as text, or null when it has none or its path is not UTF-8; "saved", seconds since 1970 at
// the time of writing; "title", DocState::title().
//
// Both files have mode 0600 and are published one at a time: written to a temporary file
// ".quorvel-recovery-XXXXXX.tmp" in the same folder, flushed, renamed into place, the folder flushed.
// A crash at any moment leaves the old file or the new one, never a part.
//
// Each open document lists in DocState::recovery_saves the entries it answers for (folder as given,
// uid there); they go when it is saved, reverted or closed, or found clean at the next save, unless
// another open document answers for the same entry. When a command fails with an internal error,
// the documents are written at once (save), after the command guard has put the document back.
//
// Entry files are opened without following links and without blocking, and must be regular files:
// an entry swapped for a pipe, a device or a link is skipped and left in place.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "engine/atomic.hpp"
#include "engine/error.hpp"

namespace qv {

struct DocState;
class Session;

namespace recovery {

// Temporary files of entry writes: this prefix, 6 random letters or digits, ".tmp".
inline constexpr std::string_view RECOVERY_TEMP_PREFIX = ".quorvel-recovery-";
// A document answers for at most this many entries (folders it was saved to).
inline constexpr std::size_t MAX_RECOVERY_SAVES = 16;
// Entry document files larger than this are not read.
inline constexpr std::uint64_t ENTRY_FILE_LIMIT = std::uint64_t{4} << 30;
// Metadata files larger than this read as the empty object; written ones are well under 64 KiB.
inline constexpr std::uint64_t METADATA_FILE_LIMIT = std::uint64_t{1} << 20;

// One listed entry: its uid and its metadata (the empty object when missing or unreadable).
struct Entry {
  std::uint64_t uid = 0;
  json::Object metadata;
};

// The two files of entry `uid` in `dir`: the document and the metadata.
std::pair<std::filesystem::path, std::filesystem::path> files(const std::filesystem::path& dir,
                                                              std::uint64_t uid);

// The uid an entry stem stands for: an unsigned 64-bit decimal number of digits only, one leading "+"
// allowed, at least one digit ("5", "+5" and "05" are 5; "-5", "x", "+" and 2^64 are none).
std::optional<std::uint64_t> stem_uid(std::string_view stem);
// The uid of a folder entry named "{stem}.{extension}" with exactly this extension (the text after
// the name's last ".", a leading "." not counting), or none.
std::optional<std::uint64_t> entry_name_uid(std::string_view name, std::string_view extension);

// The metadata object a metadata file's text holds; the empty object when the text is not UTF-8 JSON
// of an object (nested too deep, not JSON, an array, ...).
json::Object read_metadata(std::string_view text);
// The metadata text of `doc` written at `saved` (seconds since 1970).
std::string metadata_text(const DocState& doc, std::int64_t saved);
// Seconds since 1970 now; 0 when the clock is before.
std::int64_t now_seconds();

// The whole of an entry file, opened without following a link and without blocking: a file that is
// not regular, or larger than `limit`, fails with "not a regular file" or "file too large".
atomic::IoResult<std::vector<std::uint8_t>> read_entry_file(const std::filesystem::path& path,
                                                            std::uint64_t limit);

// Writes one entry file safely (see above). With `replace` false an existing file is never
// overwritten: the publish fails instead. A failure leaves no temporary file; a failed flush of the
// folder after the rename is reported although the file is in place.
EngineResult<void> publish_recovery_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                         bool replace);

// What precedes both saves: refuses to write over the entry a reopened document came from ("save or
// close recovered document {title} before reusing its recovery folder"), then makes `dir` when
// missing and checks that this run still owns it when it is its run folder.
EngineResult<void> prepare_save(std::span<const DocState> docs, const std::filesystem::path& dir);

// Writes an entry into `dir` for every document with unsaved changes (the document before a running
// data-merge preview), listing it in the document's recovery_saves, and discards the entries of the
// documents without; gives the number written. The first failure ends the call; entries written
// before it stay.
EngineResult<std::size_t> save_tracked(Session& session, const std::filesystem::path& dir);

// The same without touching recovery_saves: the save after a command failed with an internal error.
EngineResult<std::size_t> save(Session& session, const std::filesystem::path& dir);

// Removes entry `uid` of `dir`; nothing when `dir` is not a valid folder or this run lost it.
void discard(const std::filesystem::path& dir, std::uint64_t uid);

// Removes every entry document `index` answers for, and its entry in `run_dir` when given, except
// those another open document answers for too; the document's recovery_saves becomes empty. An index
// out of range does nothing.
void discard_document(Session& session, std::size_t index, const std::optional<std::filesystem::path>& run_dir);

// The entries of `dir` ordered by uid (equal uids, as of "5.quorvel" and "05.quorvel", in folder
// order); empty when `dir` cannot be read or is not a valid folder.
std::vector<Entry> list(const std::filesystem::path& dir);

}  // namespace recovery
}  // namespace qv
