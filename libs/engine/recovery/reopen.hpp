#pragma once
// Taking over and reopening recovery entries. At start the application reopens every entry of this
// run's folder; before that, the entries of runs that ended without cleaning up (their run folder's
// lock is free) and the entries lying loose in the recovery root move into this run's folder under
// fresh uids. Each reopened document is an open document with unsaved changes; its entry is written
// anew under the uid it has in this process before the old entry goes, so at every moment at least
// one complete copy is on disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/error.hpp"

namespace qv {

struct DocState;
class Session;

namespace recovery {

// Writes one entry file of a reopened document.
using Publisher = std::function<EngineResult<void>(const std::filesystem::path&, std::span<const std::uint8_t>)>;

// Reopens the entries of `dir` (see above) with entry files published without replacing any file;
// gives the indices of the documents opened. An entry that cannot be read or decoded stays where it
// is, untouched; so does one whose new entry could not be written (a warning is logged), its
// document open. What a reopened document could not read (file/bytes.hpp) goes to `warnings`.
EngineResult<std::vector<std::size_t>> open(Session& session, const std::filesystem::path& dir,
                                            std::vector<std::string>* warnings = nullptr);
// The same with the given publisher.
EngineResult<std::vector<std::size_t>> open_with_publisher(Session& session, const std::filesystem::path& dir,
                                                           const Publisher& publisher,
                                                           std::vector<std::string>* warnings = nullptr);

// When `dir` is one of this process's run folders: moves the entries lying in its root, then those of
// every ended run folder under the root, into `dir`, and removes an emptied run folder. A run folder
// whose lock a live process holds is left alone; one that holds files of other kinds keeps them.
void take_over(const std::filesystem::path& dir);

// Moves every entry of `from` into `to` under fresh uids, a document file and then its metadata, never
// replacing a file; an entry, or its metadata alone, that cannot move stays.
void move_entries(const std::filesystem::path& from, const std::filesystem::path& to);

// The uids that entry files of `dir` carry ("{uid}.quorvel" and "{uid}.json").
EngineResult<std::set<std::uint64_t>> occupied_uids(const std::filesystem::path& dir);

// Gives `doc` a uid outside `occupied` (its own when free, else fresh ones) and adds it there.
EngineResult<void> reserve_uid(DocState& doc, std::set<std::uint64_t>& occupied);

}  // namespace recovery
}  // namespace qv
