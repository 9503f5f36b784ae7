// Loading a document's own font folder into a scope. The folder travels with the document, so
// everything in it is untrusted: each file is checked to be a regular file, read with a size cap, and
// any failure becomes one skipped-file text instead of an error for the whole folder.
#include <algorithm>
#include <filesystem>

#include "fonts/detail/catalog.hpp"
#include "fonts/detail/font_files.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
using detail::is_font_file_name;
using detail::read_font_file;
using detail::size_text;

DocumentFonts FontDb::load_document_fonts(std::string_view folder, const DocumentFontLimits& limits) {
  DocumentFonts out;
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(std::filesystem::path(folder), ec);
  std::size_t seen = 0;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (++seen > limits.max_entries) break;
    std::string name = it->path().filename().string();
    if (is_font_file_name(name)) names.push_back(std::move(name));
  }
  // A stable order whatever order the system lists the folder in.
  std::sort(names.begin(), names.end());

  std::vector<FaceRef> faces;
  std::size_t total = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (i >= limits.max_files) {
      out.skipped.push_back(name + ": the folder holds more than " + std::to_string(limits.max_files) +
                            " font files");
      continue;
    }
    std::string path = (std::filesystem::path(folder) / name).string();
    auto bytes = read_font_file(path, limits.max_file_bytes);
    if (!bytes) {
      out.skipped.push_back(name + ": the file " + bytes.error());
      continue;
    }
    if (bytes->size() > limits.max_folder_bytes - std::min(total, limits.max_folder_bytes)) {
      out.skipped.push_back(name + ": the folder's fonts would pass " + size_text(limits.max_folder_bytes));
      continue;
    }
    const std::size_t size = bytes->size();
    auto loaded = load_faces(FontBytes::from_vector(std::move(*bytes)), {SourceKind::Document, std::move(path)},
                             limits.faces);
    if (!loaded) {
      out.skipped.push_back(name + ": " + loaded.error().message);
      continue;
    }
    total += size;
    faces.insert(faces.end(), loaded->begin(), loaded->end());
  }
  if (faces.empty()) return out;

  out.faces = faces.size();
  auto catalog = detail::Catalog::make(std::move(faces));
  std::lock_guard lock(mutex_);
  // Scope ids are not reused while a scope is open, and 0 stays "no scope".
  do {
    out.scope = next_scope_++;
  } while (out.scope == 0 || scopes_.contains(out.scope));
  scopes_.emplace(out.scope, std::move(catalog));
  generation_.fetch_add(1, std::memory_order_acq_rel);
  return out;
}

}  // namespace qv::fonts
