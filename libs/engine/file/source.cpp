// The routines every file command shares: reading a file argument, Base64, the recovery folder, and
// telling a native document file by its first bytes.
#include <cstring>

#include "base/base64.hpp"
#include "base/file_read.hpp"
#include "base/utf8.hpp"
#include "engine/file/commands.hpp"
#include "engine/session.hpp"
#include "format/container.hpp"

namespace qv::cmd::file {
namespace fs = std::filesystem;

namespace {

// A native path need not be valid UTF-8, so it is converted lossily for messages; the result is
// for display, not for opening the file.
std::string shown(const fs::path& path) { return utf8::lossy(path.native()); }

EngineError file_error(const fs::path& path, std::string_view reason) {
  return EngineError::doc(shown(path) + ": " + std::string(reason));
}

// The first comparison guards the subtraction, which would wrap if `at` lay past the end. With 35
// bytes and `at` 30, an 8-character text finds 5 bytes left and the answer is false, with nothing
// read out of range.
bool bytes_equal(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at && bytes.size() - at >= text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

}  // namespace

EngineResult<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  auto bytes = qv::file::read_regular(path, FILE_ARGUMENT_LIMIT);
  if (!bytes) return std::unexpected(file_error(path, bytes.error()));
  return std::move(*bytes);
}

// Gives the last component as a view into `path`, so it must not outlive that text. "/a/b.txt/"
// gives "b.txt"; "/", "." and an empty path give none.
std::optional<std::string_view> plain_name(std::string_view path) {
  std::string_view rest = path;
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return last;
}

// Where there is no plain name the whole path is used, so "/" stays "/".
std::string source_name(std::string_view path) { return utf8::lossy(plain_name(path).value_or(path)); }

// Trailing slashes go first, because parent_path of "/a/b/" would be "/a/b" and not "/a". The root
// gives none, whereas a bare "x.txt" gives an empty path.
std::optional<fs::path> parent_folder(const fs::path& file) {
  std::string text = file.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path p(text);
  if (p.empty() || !p.has_relative_path()) return std::nullopt;
  return p.parent_path();
}

// Base64 is tried before the path, and `path` stays unset for it; placed_from relies on that to
// tell the two apart.
EngineResult<FileSource> read_source(const json::Value& params) {
  if (const json::Value* b = params.find("base64"); b && b->as_string()) {
    FileSource source;
    source.bytes = base64_decode(*b->as_string());
    const json::Value* name = params.find("name");
    source.name = name && name->as_string() ? std::string(*name->as_string()) : std::string("image");
    return source;
  }
  if (const json::Value* p = params.find("path"); p && p->as_string()) {
    const std::string_view text = *p->as_string();
    auto bytes = read_file(fs::path(text));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return FileSource{std::move(*bytes), source_name(text), fs::path(text)};
  }
  return std::unexpected(cmd::bad("place", "missing `path` or `base64`"));
}

std::vector<std::uint8_t> base64_decode(std::string_view text) { return base64::decode_lenient(text); }

std::string base64_encode(std::span<const std::uint8_t> bytes) { return base64::encode(bytes); }

// An explicit `dir` takes precedence over the session's own folder.
EngineResult<fs::path> recovery_dir(const Session& session, const json::Value& params) {
  if (const json::Value* d = params.find("dir"); d && d->as_string()) return fs::path(std::string(*d->as_string()));
  if (session.recovery_dir) return *session.recovery_dir;
  return std::unexpected(cmd::bad("file.recovery", "no recovery folder (give `dir`)"));
}

bool is_native_file(std::span<const std::uint8_t> bytes) {
  // The container: a local file header whose member, 8 bytes named "mimetype", holds the type.
  if (bytes_equal(bytes, 0, "PK\x03\x04") && bytes_equal(bytes, 30, "mimetype")) {
    // Both lengths are little-endian 16-bit numbers. Reading them is within bounds because the
    // name match at 30 has shown that at least 38 bytes exist. The member's data follows the
    // 30-byte header, the 8-byte name and the extra field: with extra bytes 0x1C 0x00 that is 28,
    // so the type is looked for at 66.
    const std::size_t name_len = bytes[26] | (std::size_t{bytes[27]} << 8);
    const std::size_t extra_len = bytes[28] | (std::size_t{bytes[29]} << 8);
    return name_len == 8 && bytes_equal(bytes, 38 + extra_len, format::kMimeType);
  }
  // A legacy document: one JSON object, white space and a byte-order mark before it allowed.
  std::size_t i = bytes_equal(bytes, 0, "\xEF\xBB\xBF") ? 3 : 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r')) ++i;
  // Only the opening brace is tested and the JSON is not parsed; empty or blank input ends with
  // `i` at the size and gives false.
  return i < bytes.size() && bytes[i] == '{';
}

}  // namespace qv::cmd::file
