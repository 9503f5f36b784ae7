#pragma once
// The small pieces the data-merge commands share: which records of a source a merge takes, the files
// an image field's cell may name, a linked data file's fingerprint and status, and a path written
// relative to a folder.
//
// The file functions read metadata only (stat, links followed) and never open a file, so a source
// naming a FIFO or a device cannot block them. The one reader of a candidate image is
// cmd::file::read_file, which opens without blocking and reads only what fstat calls a regular file
// under its size cap.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/data_merge.hpp"

namespace qv::cmd::datamerge::parse {

// The records a merge takes, as 0-based indices in the order chosen, each once. `mode` is "all",
// "one" (record number `one`) or "range" (`range`: comma-separated record numbers and "a-b" spans,
// 1-based); `limit` keeps the first entries. Messages:
//   "record {} is out of range", "bad record \"{}\"", "range {}-{} is reversed",
//   "unknown records value \"{}\"", "limit must be at least 1", "no records".
// Work is n log n in the range text plus the records selected, whatever the spans: records chosen
// before are passed over by span, never one by one, and nothing is kept per record number.
std::expected<std::vector<std::size_t>, std::string> select_records(std::size_t record_count,
                                                                    std::string_view mode, std::uint32_t one,
                                                                    std::string_view range,
                                                                    std::optional<std::uint32_t> limit);

// An optional "+" and decimal digits whose value fits 32 bits; else "bad record \"{}\"" with the text
// as given (the caller trims it).
std::expected<std::uint32_t, std::string> parse_record_no(std::string_view text);

// The files an image cell names, most preferred first: none for a blank value or a web address; an
// absolute value itself; then the value joined to each folder given. A path already listed (compared
// component by component) is not listed again.
std::vector<std::filesystem::path> image_candidates(std::string_view value,
                                                    const std::optional<std::filesystem::path>& first,
                                                    const std::optional<std::filesystem::path>& second);

// The file's size and modification time in whole seconds (0 before 1970), links followed; none when
// its metadata cannot be read.
std::optional<Fingerprint> fingerprint_of(const std::filesystem::path& path);

// missing when the metadata cannot be read; else ok without a stored fingerprint; else modified when
// the size or the whole-second time differ from it, ok when both agree.
SourceStatus status_of(const std::filesystem::path& path, const std::optional<Fingerprint>& stored);

// `target` written relative to `folder`, "/" between the parts: ".." for each part of the folder past
// the parts they share, then the target's remaining parts. For a target equal to the folder, its last
// part when that is a name, else the empty text. Purely textual (no file system, no current folder):
// both paths must be of one kind, both absolute or both relative to the same folder, which the save
// and open steps see to by making them absolute first.
std::string relative_between(const std::filesystem::path& folder, const std::filesystem::path& target);

}  // namespace qv::cmd::datamerge::parse
