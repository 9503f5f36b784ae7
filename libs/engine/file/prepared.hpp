#pragma once
// Text files parsed ahead of their place. The interface reads and parses a text file it is about to
// place on a worker thread (prepare_place), hands the parse to the session (PreparedPlaces::put) and
// then runs "file.place" with the same path on its own thread: the command takes the parse instead of
// reading and parsing the file again, when the file still has the size and modification time it had
// when it was read. Everything else the command does (styles, the story, frames, autoflow) runs as
// always, so its result, warnings and undo are those of a place without preparation.
//
// The parse depends only on the file's name and bytes; the options of the place (removeStyles,
// styleMap, styleConflicts) are applied to it by the command afterwards.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "textimport/import.hpp"

namespace qv::cmd::file {

// What tells a file's contents changed without reading them.
struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t modified = 0;  // the modification time's ticks

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the regular file at `path`; none when it cannot be read.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

using ParsedText = std::expected<textimport::Imported, textimport::ImportError>;

struct PreparedPlace {
  std::string path;  // as "file.place" is given it
  FileStamp stamp;   // of the bytes parsed
  ParsedText parsed;
};

// Reads the file at `path` and parses it as "file.place" would, touching no session: safe on any
// thread. None when the place would not parse the file as text (an image, a layout, a file of an
// unsupported kind), when the file cannot be read, or when it changed while it was read: the command
// then reads the file itself as it always does.
std::optional<PreparedPlace> prepare_place(const std::string& path);

// The parses handed over and not yet placed, a few at most (the oldest is dropped first). Safe to use
// from several threads.
class PreparedPlaces {
 public:
  void put(PreparedPlace prepared);
  // Takes out every parse of `path`; gives the one whose stamp is `stamp`, if any. A parse of a file
  // changed since is dropped, never used.
  std::optional<PreparedPlace> take(const std::string& path, const std::optional<FileStamp>& stamp);
  std::size_t size() const;

 private:
  static constexpr std::size_t kKept = 2;
  mutable std::mutex mutex_;
  std::vector<PreparedPlace> kept_;
};

}  // namespace qv::cmd::file
