// Linked data files across saves and opens: the relative path recorded beside each source's path
// when the document is saved, the file looked for again (at its path, then through that relative
// path) when it is opened, and the status a merge found.
//
// Both steps compare absolute, lexically normal paths: a document saved under a relative name, or a
// source read through one, is taken from the current folder first. Comparing a relative folder with
// an absolute file, part by part, would give a path that names another file.
#include <sys/stat.h>

#include <system_error>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "engine/datamerge/datamerge.hpp"
#include "engine/datamerge/parse.hpp"
#include "engine/detail/counts.hpp"
#include "engine/file/commands.hpp"
#include "engine/session.hpp"

namespace qv::cmd::datamerge {
namespace fs = std::filesystem;

namespace {

// `path` from the current folder when relative, lexically normal; none when the current folder
// cannot be read.
std::optional<fs::path> absolute_normal(const fs::path& path) {
  std::error_code ec;
  fs::path out = path.empty() ? fs::current_path(ec) : fs::absolute(path, ec);
  if (ec) return std::nullopt;
  return out.lexically_normal();
}

bool names_regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder a document file at `file` sits in, absolute; none for a path without a folder part
// when `bare_is_folder` is false, and always for a root or an empty path.
std::optional<fs::path> document_folder(const fs::path& file, bool bare_is_folder) {
  const std::optional<fs::path> folder = cmd::file::parent_folder(file);
  if (!folder || (folder->empty() && !bare_is_folder)) return std::nullopt;
  return absolute_normal(*folder);
}

}  // namespace

void refresh_relative_paths(Document& doc, const fs::path& file) {
  if (doc.data_merge.sources.empty()) return;
  const std::optional<fs::path> folder = document_folder(file, false);
  if (!folder) return;
  for (DataSource& source : doc.data_merge.sources) {
    if (!source.path) continue;
    const std::optional<fs::path> target = absolute_normal(fs::path(*source.path));
    if (!target) continue;
    source.relative_path = parse::relative_between(*folder, *target);
  }
}

void resolve_sources_on_open(Document& doc, const std::optional<fs::path>& file) {
  if (doc.data_merge.sources.empty()) return;
  // A bare file name's folder is the current one: the relative path is tried from there.
  const std::optional<fs::path> folder = file ? document_folder(*file, true) : std::nullopt;
  for (DataSource& source : doc.data_merge.sources) {
    if (source.path && names_regular_file(fs::path(*source.path))) {
      const std::optional<Fingerprint> now = parse::fingerprint_of(fs::path(*source.path));
      if (!now) {
        source.status = SourceStatus::missing;
      } else {
        source.status =
            source.fingerprint && *source.fingerprint != *now ? SourceStatus::modified : SourceStatus::ok;
      }
      continue;
    }
    if (source.relative_path && folder) {
      const fs::path joined = (*folder / fs::path(*source.relative_path)).lexically_normal();
      if (names_regular_file(joined)) {
        if (const std::optional<Fingerprint> now = parse::fingerprint_of(joined)) {
          source.path = utf8::lossy(joined.native());
          source.fingerprint = *now;
          source.status = SourceStatus::ok;
          source.relative_path = parse::relative_between(*folder, joined);
          continue;
        }
      }
    }
    if (source.path) source.status = SourceStatus::missing;
  }
}

void remember_source_status(Session& session, SourceStatus status) {
  DocState* d = session.active_doc();
  if (!d) return;
  const std::vector<DataSource>& sources = d->document->data_merge.sources;
  if (sources.empty() || sources.front().status == status) return;
  Document copy = *d->document;
  copy.data_merge.sources.front().status = status;
  d->document = std::make_shared<const Document>(std::move(copy));
  d->revision = detail::saturating_inc(d->revision);
}

}  // namespace qv::cmd::datamerge
