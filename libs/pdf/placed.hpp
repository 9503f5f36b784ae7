#pragma once
// Pages of other PDF files drawn as Form XObjects of the file being written: the page's resources and
// content copied object by object (streams as stored, each source object once per file written),
// under a /BBox of its visible rectangle and a /Matrix that turns it as /Rotate says and scales it
// by /UserUnit, so the form is the page as a viewer shows it, `width` × `height` points with its
// origin at the bottom left.
//
//   auto file = PlacedPdfFile::open(bytes);            // once per placed file
//   auto form = doc.add_pdf_page(**file, page, {});     // once per page; the same form again after
//   surface.draw_form(*form, w, h);
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdf/document.hpp"

namespace qv::pdf {

namespace detail {
class PdfImport;
struct PageGeometries;
}

// A form added to a document; drawn with Surface::draw_form. `width` and `height` are the page's
// displayed size in points (0 for a page with nothing to show).
struct EmbeddedForm {
  std::uint32_t object = 0;
  float width = 0;
  float height = 0;
};

// Joined content streams of one page are decoded into at most this many bytes.
inline constexpr std::size_t kMaxPlacedContent = 256u << 20;

class PlacedPdfFile {
 public:
  // The file opened with an empty password (an owner password only opens it, decrypted); an error
  // when it cannot be read. The bytes are kept alive by the file.
  static std::expected<std::shared_ptr<PlacedPdfFile>, Error> open(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  ~PlacedPdfFile();
  PlacedPdfFile(const PlacedPdfFile&) = delete;
  PlacedPdfFile& operator=(const PlacedPdfFile&) = delete;

  // The version as "M.m" (the header's, or the catalog's /Version when later).
  const std::string& version() const { return version_; }
  std::span<const std::uint8_t> bytes() const { return *bytes_; }
  const std::shared_ptr<const std::vector<std::uint8_t>>& shared_bytes() const { return bytes_; }

 private:
  friend class Document;
  PlacedPdfFile() = default;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::unique_ptr<detail::PdfImport> import_;
  std::string version_;
  // The document its objects were copied into (a file is placed into one document), and the forms
  // made there by page and colour-space addition.
  const void* owner_ = nullptr;
  std::map<std::pair<std::uint64_t, std::uint32_t>, EmbeddedForm> forms_;
  // Every page's geometry, read once when the first form is made: a book chapter gives every one of
  // its pages, and reading one page's opens the whole file again.
  std::unique_ptr<detail::PageGeometries> pages_;
};

// What a placed page's form adds to the page's own resources.
struct FormOptions {
  // An ICCBased sRGB profile given as /DefaultRGB, so the page's DeviceRGB is sRGB (PDF/X-4: the
  // writer's drawings of SVG are sRGB). Empty: the page's colours as they are.
  std::span<const std::uint8_t> default_rgb = {};
  // Which of the file's layers (render/pdf_layers.hpp's list, in its order) are off in the file
  // written; a layer past the list's end is on. Layers are the file's: the first form of a file
  // decides them.
  std::vector<bool> layers_off = {};
};

}  // namespace qv::pdf
