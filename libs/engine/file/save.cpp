// Saving the active document to its file, saving a copy elsewhere, and reverting to the file.
//
// A save is all or nothing: the bytes are made first (a document the writer refuses is never written,
// not even as an empty file), then replace the target in one rename; only after that does the open
// document count as saved and lose its recovery entry.
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "engine/atomic.hpp"
#include "engine/detail/counts.hpp"
#include "engine/file/bytes.hpp"
#include "engine/file/commands.hpp"
#include "engine/interchange/interchange.hpp"
#include "idml/package.hpp"
#include "engine/datamerge/datamerge.hpp"
#include "engine/neighbours.hpp"
#include "engine/params.hpp"
#include "engine/recovery/store.hpp"
#include "engine/session.hpp"

namespace qv::cmd::file {
namespace fs = std::filesystem;

namespace {

json::Value written_result(std::string path, std::size_t bytes) {
  json::Object out;
  out.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes)));
  out.insert_or_assign("path", json::Value(std::move(path)));
  return json::Value(std::move(out));
}

EngineResult<void> write_target(const fs::path& target, std::span<const std::uint8_t> bytes) {
  if (auto written = atomic::write_file(target, bytes); !written) return std::unexpected(EngineError::doc(std::move(written.error())));
  return {};
}

}  // namespace

EngineResult<json::Value> file_save(Session& session, const json::Value& params) {
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::size_t index = *session.active;
  std::optional<std::string> given = cmd::str_param(params, "path");
  if (!given && !d->path) return std::unexpected(cmd::bad("file.save", "missing `path` (document has never been saved)"));
  const fs::path target = given ? fs::path(*given) : *d->path;

  // The data-merge sources' relative paths as seen from the target's folder; when they differ the
  // copy is what gets saved, and it becomes the document.
  Document copy = *d->document;
  datamerge::refresh_relative_paths(copy, target);
  const bool changed = !(copy.data_merge == d->document->data_merge);
  auto bytes = to_bytes(changed ? copy : *d->document);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto ok = write_target(target, *bytes); !ok) return std::unexpected(std::move(ok.error()));

  if (changed) {
    d->document = std::make_shared<const Document>(std::move(copy));
    d->revision = detail::saturating_inc(d->revision);
  }
  d->path = target;
  d->saved = d->document;
  recovery::discard_document(session, index, session.recovery_dir);
  return written_result(given ? std::move(*given) : utf8::lossy(target.native()), bytes->size());
}

EngineResult<json::Value> file_save_a_copy(Session& session, const json::Value& params) {
  std::optional<std::string> given = cmd::str_param(params, "path");
  if (!given) return std::unexpected(cmd::bad("file.saveACopy", "missing `path`"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const fs::path target(*given);
  Document copy = *d->document;
  datamerge::refresh_relative_paths(copy, target);
  auto bytes = to_bytes(copy);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto ok = write_target(target, *bytes); !ok) return std::unexpected(std::move(ok.error()));
  return written_result(std::move(*given), bytes->size());
}

CheckResult can_revert(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(std::string("no document open"));
  if (!d->path) return std::unexpected(std::string("the document has never been saved"));
  if (!d->dirty()) return std::unexpected(std::string("no changes since the last save"));
  return {};
}

EngineResult<json::Value> file_revert(Session& session, const json::Value&) {
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->path) return std::unexpected(cmd::bad("file.revert", "the document has never been saved"));
  const std::size_t index = *session.active;
  const fs::path path = *d->path;
  // Read as opening reads it, so a reverted file equals a reopened one.
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto read = read_document(session, path, *bytes, "file.revert");
  if (!read) return std::unexpected(std::move(read.error()));
  std::optional<Document> doc(std::move(read->doc));
  std::vector<std::string> warnings;
  if (!read->package) warnings = std::move(read->warnings);
  datamerge::resolve_sources_on_open(*doc, path);
  DocumentFontsLoad fonts = load_document_fonts(*doc, path);

  DocState fresh(std::move(*doc), path);
  fresh.font_scope = std::move(fonts.scope);
  fresh.uid = d->uid;
  fresh.revision = detail::saturating_inc(d->revision);
  // What the old history handed to the releaser thread is still the session's to wait for.
  fresh.history.handed = d->history.handed;
  recovery::discard_document(session, index, session.recovery_dir);
  session.docs[index] = std::move(fresh);
  if (session.typing_format && session.typing_format->doc_uid == session.docs[index].uid) session.typing_format.reset();
  json::Object out;
  out.insert_or_assign("path", json::Value(utf8::lossy(path.native())));
  if (!warnings.empty()) {
    json::Array texts;
    for (std::string& w : warnings) texts.emplace_back(std::move(w));
    out.insert_or_assign("warnings", json::Value(std::move(texts)));
  }
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::file
