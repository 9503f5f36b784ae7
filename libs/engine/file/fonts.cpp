// The fonts a document keeps in a "Document Fonts" folder beside its file, loaded into a font scope
// of its own whenever the document is read from disk.
#include <system_error>

#include "base/ascii.hpp"
#include "doc/document.hpp"
#include "engine/file/commands.hpp"
#include "engine/neighbours.hpp"
#include "fonts/fontdb.hpp"

namespace qv::cmd::file {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kFolderName = "Document Fonts";
}

fs::path document_fonts_folder(const fs::path& folder) {
  fs::path joined = folder / kFolderName;
  std::error_code ec;
  if (fs::is_directory(joined, ec)) return joined;
  // Another letter case, as a folder copied from a case-blind file system may carry. The first match
  // in the order the system lists the folder.
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (!ascii::equals_ignore_case(name, kFolderName)) continue;
    std::error_code dir_ec;
    if (fs::is_directory(folder / name, dir_ec)) return folder / name;
  }
  return joined;
}

DocumentFontsLoad load_document_fonts(Document& doc, const fs::path& file) {
  DocumentFontsLoad out;
  const auto folder = parent_folder(file);
  if (!folder) return out;
  const fs::path fonts_folder = document_fonts_folder(*folder);
  fonts::DocumentFonts loaded = fonts::FontDb::global().load_document_fonts(fonts_folder.native());
  doc.font_scope = loaded.scope;
  if (loaded.scope != 0) out.scope = std::make_shared<const fonts::FontScope>(loaded.scope);
  out.faces = loaded.faces;
  out.warnings.reserve(loaded.skipped.size());
  for (std::string& text : loaded.skipped) out.warnings.push_back(std::string(kFolderName) + ": " + std::move(text));
  return out;
}

}  // namespace qv::cmd::file
