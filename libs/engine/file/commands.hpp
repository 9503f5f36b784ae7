#pragma once
// The file commands: the module's table of 21 records, the routines every file command shares
// (reading a file argument, Base64, the recovery folder, the "Document Fonts" folder) and the
// handlers that create, open, close, recover, save and revert documents.
//
// Files named by a command are read through read_file: opened without blocking and read only when
// the open file is a regular file of at most FILE_ARGUMENT_LIMIT bytes, so a path naming a FIFO, a
// device or a folder is refused instead of hanging or filling memory.
//
// New documents come from settings or a page-size preset. A native document opens with the fonts of
// its "Document Fonts" folder, and the links of a packaged document that lead nowhere are looked
// for beside it. IDML packages open, revert and are written ("file.exportIdml", to `path` or as
// Base64) through the IDML module, which every session has; which of a package's linked files are
// read is interchange.hpp's. Saving replaces the target atomically, and never with a document the
// writer refuses. The table also holds closing, activating and serializing documents, Save a Copy,
// Revert, the recovery commands and the styles a text file would bring.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_read.hpp"
#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
namespace styles {
struct Styles;
}
namespace textimport {
struct Imported;
}
}  // namespace qv

namespace qv::cmd::file {

// The module's 21 records in registry order. Those whose handler is not part of the program yet are
// listed disabled ("not available yet").
std::vector<CommandSpec> specs();

// ---- Shared routines ----

// Files larger than this are not read.
inline constexpr std::uint64_t FILE_ARGUMENT_LIMIT = qv::file::kArgumentLimit;

// The whole file at `path`. Errors are document errors "{path}: {reason}" with the path as given
// (bytes that are not UTF-8 shown as U+FFFD): the system's text, "not a regular file" or
// "file too large".
EngineResult<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// A command's file argument: its bytes, the name that decides its kind, and the path it was read
// from (none for Base64).
struct FileSource {
  std::vector<std::uint8_t> bytes;
  std::string name;
  std::optional<std::filesystem::path> path;
};

// `base64` when it is a text (named by `name` when that is a text, else "image"), else `path` when it
// is a text (named by its last component, or the whole text when that is a root, "." or ".."), else
// the invalid parameters "missing `path` or `base64`" of "place".
EngineResult<FileSource> read_source(const json::Value& params);

// The last component of `path` (trailing slashes ignored) when it is a plain file name: not empty,
// "." or "..".
std::optional<std::string_view> plain_name(std::string_view path);
// The last component of `path` as text, or the whole path text when the path ends in a root, "." or
// ".." (invalid UTF-8 replaced).
std::string source_name(std::string_view path);

// The folder that holds `file`: its parent, the empty path (the current folder) for a bare name, none
// for a root or an empty path.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& file);

// Lenient decoding: both alphabets, every other byte skipped; never fails.
std::vector<std::uint8_t> base64_decode(std::string_view text);
// The standard alphabet with "=" padding, no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// The folder of the recovery commands: `dir` when it is a text, else the session's recovery folder,
// else the invalid parameters "no recovery folder (give `dir`)" of "file.recovery".
EngineResult<std::filesystem::path> recovery_dir(const Session& session, const json::Value& params);

// The "Document Fonts" folder in `folder`: that name when it is a folder, else the first entry the
// system lists whose name equals it ignoring ASCII case and that is a folder, else the joined path.
std::filesystem::path document_fonts_folder(const std::filesystem::path& folder);

// Whether the bytes begin as a native document file: the ZIP container with its "mimetype" member
// first, or a legacy single JSON document (an object).
bool is_native_file(std::span<const std::uint8_t> bytes);

// ---- Handlers ----

EngineResult<json::Value> file_new(Session& session, const json::Value& params);
EngineResult<json::Value> file_sample(Session& session, const json::Value& params);
EngineResult<json::Value> file_presets(Session& session, const json::Value& params);
EngineResult<json::Value> file_open(Session& session, const json::Value& params);
EngineResult<json::Value> file_open_bytes(Session& session, const json::Value& params);
EngineResult<json::Value> file_close(Session& session, const json::Value& params);
EngineResult<json::Value> file_activate(Session& session, const json::Value& params);
EngineResult<json::Value> file_serialize(Session& session, const json::Value& params);
EngineResult<json::Value> recovery_list(Session& session, const json::Value& params);
EngineResult<json::Value> recovery_save(Session& session, const json::Value& params);
EngineResult<json::Value> recovery_open(Session& session, const json::Value& params);
// "file.save" and "file.saveAs".
EngineResult<json::Value> file_save(Session& session, const json::Value& params);
EngineResult<json::Value> file_save_a_copy(Session& session, const json::Value& params);
// Available with an active document that has a path and changes since its last save.
CheckResult can_revert(const Session& session);
EngineResult<json::Value> file_revert(Session& session, const json::Value& params);
// "place.styles": the styles a text file brings and those that clash with the document's.
EngineResult<json::Value> place_styles(Session& session, const json::Value& params);
// Its answer for an imported file and the document's styles: {paragraph, character, conflicts}, the
// names in the importer's order, the clashing paragraph styles before the character styles.
json::Value style_report(const textimport::Imported& imported, const styles::Styles& own);

}  // namespace qv::cmd::file
