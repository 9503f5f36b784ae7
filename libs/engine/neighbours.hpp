#pragma once
// The services execution calls on other subsystems. Those not part of the program yet keep a neutral
// body until their subsystem replaces it.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/error.hpp"
#include "doc/ids.hpp"
#include "engine/error.hpp"

namespace qv {

struct Document;
struct Spread;

namespace fonts {
class FontScope;
}

namespace pages {
// Deletes the pages at these document page indices with everything on them.
std::expected<void, DocError> delete_pages(Document& doc, std::span<const std::size_t> indices);
}  // namespace pages

namespace captions {
// Brings every live caption up to date with its source; true when that changed the document.
bool refresh_live(Document& doc);
// Whether an item of a spread, group members included, carries a live caption: where refresh_live
// looks, stopping at the first.
bool any_live(const Spread& spread);
}  // namespace captions

namespace cmd::file {
// What loading the fonts of a document's "Document Fonts" folder gave: the document's font scope
// (none when nothing was loaded), the number of faces loaded and one warning per skipped file.
struct DocumentFontsLoad {
  std::shared_ptr<const fonts::FontScope> scope;
  std::size_t faces = 0;
  std::vector<std::string> warnings;
};
// Loads the fonts of the "Document Fonts" folder beside `file` into a font scope of `doc`.
DocumentFontsLoad load_document_fonts(Document& doc, const std::filesystem::path& file);
}  // namespace cmd::file

}  // namespace qv
