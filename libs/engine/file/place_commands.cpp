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
#include "engine/session.hpp"
#include "tools/tool.hpp"

namespace qv::cmd::file {
namespace {

PlacedFile placed_from(FileSource&& source) {
  PlacedFile f;
  f.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(source.bytes));
  f.name = std::move(source.name);
  if (source.path) f.link = source.path->string();
  return f;
}

}  // namespace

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
    const std::string given(*path->as_string());
    EngineResult<std::vector<std::uint8_t>> bytes = read_file(given);
    if (!bytes) return std::unexpected(bytes.error());
    const PlacedFile f{std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), source_name(given), given};
    return place_file(session, params, f);
  }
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
  const std::size_t items = clip->spreads.empty() || !clip->spreads.front() ? 0 : clip->spreads.front()->items.size();
  out.insert_or_assign("items", json::Value(static_cast<std::uint64_t>(items)));
  out.insert_or_assign("path", json::Value(given));
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::file
