// The handlers of the placing rows of the file table: each reads its file argument, then hands the
// bytes to the placing routines without copying them again.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/atomic.hpp"
#include "engine/edit/commands.hpp"
#include "engine/file/commands.hpp"
#include "engine/file/place.hpp"
#include "engine/file/prepared.hpp"
#include "engine/place_text/place_text.hpp"
#include "engine/session.hpp"
#include "tools/tool.hpp"

namespace qv::cmd::file {
namespace {

// Moves the byte vector into one shared, read-only buffer, so the FileSource passed in is spent
// afterwards. The link is filled only when the source came from a path; read_source leaves `path`
// unset for Base64 input, and such a file is placed without one.
PlacedFile placed_from(FileSource&& source) {
  PlacedFile f;
  f.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(source.bytes));
  f.name = std::move(source.name);
  if (source.path) f.link = source.path->string();
  return f;
}

}  // namespace

// Each query uses the overload that reports through `ec`, so a missing or unreadable file yields
// none instead of throwing. `status` follows symbolic links: a link to a regular file gets its
// target's stamp, while a folder gets none.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  // The epoch and tick length belong to the library's file clock, so the count serves to compare
  // stamps with each other, not to show a date.
  return FileStamp{size, static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

// Stamps the file, reads it, then stamps it again. If it has 100 bytes at the first stamp and
// grows to 120 during the read, the stamps differ and the result is none.
std::optional<PreparedPlace> prepare_place(const std::string& path) {
  const std::optional<FileStamp> before = stamp_of(path);
  if (!before) return std::nullopt;
  EngineResult<std::vector<std::uint8_t>> bytes = read_file(path);
  if (!bytes) return std::nullopt;
  // Bytes read while the file was being written are of no file the command would read.
  if (stamp_of(path) != before || bytes->size() != before->size) return std::nullopt;
  const std::string name = source_name(path);
  if (!takes_text_road(name, *bytes)) return std::nullopt;
  // A failed import is kept as well, since ParsedText holds either outcome; file_place hands both
  // kinds to place_parsed.
  return PreparedPlace{path, *before, textimport::import(name, *bytes)};
}

void PreparedPlaces::put(PreparedPlace prepared) {
  std::lock_guard lock(mutex_);
  // Dropping the older parse of the same path first keeps one entry per path and spares the
  // others: with a and b kept, putting b again leaves a and b, while putting c drops a.
  std::erase_if(kept_, [&](const PreparedPlace& p) { return p.path == prepared.path; });
  if (kept_.size() >= kKept) kept_.erase(kept_.begin());
  kept_.push_back(std::move(prepared));
}

// Paths are compared as text, so "./a.txt" does not find a parse put under "a.txt". An empty
// `stamp` matches nothing, yet the entries of that path still go.
std::optional<PreparedPlace> PreparedPlaces::take(const std::string& path, const std::optional<FileStamp>& stamp) {
  std::optional<PreparedPlace> out;
  {
    std::lock_guard lock(mutex_);
    if (kept_.empty()) return out;
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (it->path != path) {
        ++it;
        continue;
      }
      if (stamp && it->stamp == *stamp) out = std::move(*it);
      // The entry goes whether or not it matched; `erase` returns the next iterator, so only the
      // other branch advances by hand.
      it = kept_.erase(it);
    }
  }
  return out;
}

std::size_t PreparedPlaces::size() const {
  std::lock_guard lock(mutex_);
  return kept_.size();
}

// Base64 wins over a path when both are given, and an argument that is not a string counts as
// absent.
EngineResult<json::Value> file_place(Session& session, const json::Value& params) {
  // Like read_source, except that an empty `name` stays empty and no file at all asks the interface
  // for one.
  const json::Value* base64 = params.find("base64");
  const json::Value* path = params.find("path");
  if (base64 && base64->as_string()) {
    PlacedFile f;
    f.bytes = std::make_shared<const std::vector<std::uint8_t>>(base64_decode(*base64->as_string()));
    const json::Value* name = params.find("name");
    f.name = name && name->as_string() ? std::string(*name->as_string()) : std::string("image");
    return place_file(session, params, f);
  }
  if (path && path->as_string()) {
    // The file is stamped again at this moment. If it has vanished, the stamp is empty, `take`
    // drops the parse and read_file below reports the error.
    const std::string given(*path->as_string());
    // A text file the interface has parsed already while the window kept drawing, unchanged since.
    if (std::optional<PreparedPlace> prepared = session.prepared_places->take(given, stamp_of(given))) {
      return place_text::place_parsed(session, params, std::move(prepared->parsed));
    }
    EngineResult<std::vector<std::uint8_t>> bytes = read_file(given);
    if (!bytes) return std::unexpected(bytes.error());
    const PlacedFile f{std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), source_name(given), given};
    return place_file(session, params, f);
  }
  // Nothing is placed in this call: the request is queued on the session and a null value is
  // returned as success.
  session.ui_requests.push_back(tools::request::PickFile{"place", json::Value(json::Object{})});
  return json::Value();
}

EngineResult<json::Value> place_load(Session& session, const json::Value& params) {
  EngineResult<FileSource> source = read_source(params);
  if (!source) return std::unexpected(source.error());
  return place_load_file(session, placed_from(std::move(*source)));
}

EngineResult<json::Value> snippet_place(Session& session, const json::Value& params) {
  EngineResult<FileSource> source = read_source(params);
  if (!source) return std::unexpected(source.error());
  return snippet_place_bytes(session, params, source->bytes);
}

EngineResult<json::Value> snippet_export(Session& session, const json::Value& params) {
  EngineResult<Document> clip = edit::clip_doc(session);
  if (!clip) return std::unexpected(std::move(clip.error()));
  // The bytes are made before any file is touched, so a snippet the writer refuses never replaces
  // what is at `path`.
  EngineResult<std::vector<std::uint8_t>> bytes = snippet_bytes_of(*clip);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  json::Object out;
  // The size of the snippet itself, not of its Base64 text: 3 bytes are reported as 3 although
  // they encode to 4 characters.
  out.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes->size())));
  const json::Value* path = params.find("path");
  if (!path || !path->as_string()) {
    out.insert_or_assign("base64", json::Value(base64_encode(*bytes)));
    return json::Value(std::move(out));
  }
  const std::string given(*path->as_string());
  if (auto written = atomic::write_file(given, *bytes); !written) {
    return std::unexpected(EngineError::doc(std::move(written.error())));
  }
  // Counts the first spread, the one snippet_place_bytes reads back; a missing or null spread
  // counts as 0.
  const std::size_t items = clip->spreads.empty() || !clip->spreads.front() ? 0 : clip->spreads.front()->items.size();
  out.insert_or_assign("items", json::Value(static_cast<std::uint64_t>(items)));
  out.insert_or_assign("path", json::Value(given));
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::file
