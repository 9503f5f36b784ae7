#pragma once
// Packaging: "file.package" gathers the active document, its placed files and the font files that
// draw its text into a folder the user names, with an IDML copy, an optional PDF and a report;
// "links.copyTo" writes the placed files into a folder and relinks the document to the copies.
//
// Every file and folder either command makes goes through an OutputRoot: nothing is written outside
// the chosen folder (as written or once symbolic links are resolved), nothing is written through a
// symbolic link, and a file is replaced only by a complete new one renamed over it, which keeps the
// old file's permission bits. Every name that comes from the document or the system (link file
// names, font file names, the title) is first made one safe, portable file name.
//
// A safe name has at most 200 bytes, no separators, control or reserved characters, and is neither
// "." nor ".."; a Windows device name gets a prefix, and names in one folder are made unique
// without regard to letter case.
//
// The placed files are written out from the bytes the document holds, and the copy of the document
// is relinked to them. The font files of the listed and the fallback faces are copied once each;
// the report notes each font that is missing, compiled in, without a file, restricted by its
// licence or not copyable.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/error.hpp"
#include "fonts/face.hpp"

namespace qv {
class Session;
}
namespace qv::compose {
struct ComposedStory;
}

namespace qv::cmd::package {

// "{path}: {reason}", a plain engine error.
EngineError path_error(const std::filesystem::path& path, std::string_view reason);

// Makes `path` a real folder, creating it and missing parents (permission bits 0777 less the umask).
// A symbolic link is accepted only with `allow_link` and only when it leads to a folder; the folders
// above the one asked about are checked with `allow_link` set.
EngineResult<void> ensure_real_directory(const std::filesystem::path& path, bool allow_link);

// An open temporary file beside the file it will replace, removed when dropped before commit.
class TemporaryFile {
 public:
  TemporaryFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile();
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Closes the file; false (errno set) when closing reports a failed write.
  bool close();
  // The file took its target's place: nothing is removed any more.
  void committed() { path_.clear(); }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// The folder one command run writes into, fixed once it is sure to exist.
struct OutputRoot {
  std::filesystem::path requested;  // as the caller named it (may be relative)
  std::filesystem::path canonical;  // with every link, "." and ".." resolved

  // Creates `dir` (not itself a symbolic link; folders above it may be) and resolves it.
  static EngineResult<OutputRoot> make(const std::filesystem::path& dir);
  // `folder` joined with `name`, which must stay one component: "invalid output directory name"
  // otherwise. Creates nothing.
  static EngineResult<std::filesystem::path> child(const std::filesystem::path& folder, std::string_view name);

  // `folder` lies below `requested`, is a real folder (made when missing) and resolves below
  // `canonical`.
  EngineResult<void> validate_directory(const std::filesystem::path& folder) const;
  // The file's folder is valid and the file, when it exists, is a regular file and no link: whether
  // it exists.
  EngineResult<bool> validate_file_entry(const std::filesystem::path& file) const;
  // A new temporary file ".quorvel-package-XXXXXX.tmp" beside `file`, with `permissions` when given.
  EngineResult<TemporaryFile> temporary_file(const std::filesystem::path& file,
                                             std::optional<unsigned> permissions) const;
  // Replaces or creates `file` with `bytes`, keeping the permission bits of the file replaced.
  EngineResult<void> write(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) const;
  // Copies the existing file `source` to `destination` (nothing when it already is that file),
  // streamed, with the source's permission bits.
  EngineResult<void> copy(const std::filesystem::path& source, const std::filesystem::path& destination) const;
};

// Whether `path`, component by component, starts with `base` (empty components are left out: "a/"
// and "a" are one folder; "/a/bc" does not start with "/a/b").
bool starts_with(const std::filesystem::path& path, const std::filesystem::path& base);

// `dir` joined with "{stem}.{extension}", or "invalid parameters for `file.package`: an output
// filename would be outside the selected directory" when that is not a file directly in `dir`.
EngineResult<std::filesystem::path> package_output_path(const std::filesystem::path& dir, std::string_view stem,
                                                        std::string_view extension);

// Any text made one safe file name of at most 200 bytes: the last piece after "/" or "\",
// trimmed of white space, control characters and "*:<>?|\"/\\" made "_", no dots or spaces at
// its end, `fallback` for what leaves nothing (or "." or ".."), and "_" in front of a name whose
// stem Windows reserves for a device.
std::string safe_component(std::string_view text, std::string_view fallback);
// "con", "prn", "aux", "nul", "com1".."com9" and "lpt1".."lpt9" under compatibility caseless matching.
bool is_reserved_windows_name(std::string_view stem);
// `name`, or "{stem} {n}{extension}" for the first n from 2 that no name in `used` matches
// caselessly; the result is added to `used`.
std::string unique_name(std::string_view name, std::vector<std::string>& used);

// ---- Link copying ----

struct WrittenLinks {
  Document doc;                             // the document with the written assets relinked
  std::vector<std::filesystem::path> paths;  // the files written, in ascending asset id order
};
// Writes the stored bytes of every used asset (only those in `filter`, when given) into `folder`
// and relinks them on a copy of `document`. Assets without stored bytes are left as they are.
EngineResult<WrittenLinks> write_links(const Document& document, const OutputRoot& root,
                                       const std::filesystem::path& folder,
                                       const std::optional<std::vector<AssetId>>& filter);
// The handler of "links.copyTo".
EngineResult<json::Value> copy_links(Session& session, const json::Value& params);

// ---- Fonts ----

// Appends the faces that draw a visible glyph of `composed`, each face id once, in order of first
// appearance; table cells and notes are searched to 16 levels below the top story.
void drawn_faces(const compose::ComposedStory& composed, int depth, std::vector<fonts::FaceRef>& faces);

// What one package run has copied into its fonts folder so far.
struct FontCopies {
  std::vector<std::filesystem::path> sources;  // font files copied (or found in place)
  std::vector<std::string> used_names;         // file names taken in the fonts folder
};
// Copies the font file of `face` into `folder` when it may and can be, appending the destination
// to `written`; the note the report writes after the font's style: empty when copied (or already
// there), else " — …" saying why not.
std::string copy_font(const OutputRoot& root, const fonts::FontFace& face, const std::filesystem::path& folder,
                      FontCopies& copies, std::vector<std::filesystem::path>& written);

// The handler of "file.package".
EngineResult<json::Value> package(Session& session, const json::Value& params);

}  // namespace qv::cmd::package
