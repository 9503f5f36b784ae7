// Placed PDF pages as forms: the geometry of the page (render's reading of it, the same the placing
// measured) around what detail/pdf_import copies of it.
#include "pdf/placed.hpp"

#include <cmath>
#include <new>
#include <optional>
#include <string>

#include "pdf/detail/doc_state.hpp"
#include "pdf/detail/pdf_import.hpp"
#include "pdf/object.hpp"
#include "render/pdf_pages.hpp"

namespace qv::pdf {

namespace detail {
struct PageGeometries {
  std::vector<PdfPageGeometry> pages;
};
}  // namespace detail

PlacedPdfFile::~PlacedPdfFile() = default;

std::expected<std::shared_ptr<PlacedPdfFile>, Error> PlacedPdfFile::open(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  if (!bytes || bytes->empty()) return std::unexpected(Error{"the file is empty"});
  std::shared_ptr<PlacedPdfFile> file(new PlacedPdfFile());
  file->bytes_ = std::move(bytes);
  file->import_ = detail::PdfImport::open(file->bytes_->data(), file->bytes_->size());
  if (!file->import_) {
    // A part of the program missing is no fault of the file.
    if (const std::string* missing = detail::pdf_import_missing()) return std::unexpected(Error{*missing});
    return std::unexpected(Error{"the file cannot be read as a PDF"});
  }
  file->version_ = file->import_->version();
  return file;
}

std::expected<EmbeddedForm, Error> Document::add_pdf_page(PlacedPdfFile& file, std::uint64_t index,
                                                          const FormOptions& options) {
  detail::DocState& doc = *state_;
  if (file.owner_ != nullptr && file.owner_ != &doc) {
    return std::unexpected(Error{"the placed file was copied into another document"});
  }
  file.owner_ = &doc;
  const std::uint32_t rgb = options.default_rgb.empty() ? 0 : add_icc_profile(options.default_rgb, 3);
  const auto key = std::make_pair(index, rgb);
  if (const auto it = file.forms_.find(key); it != file.forms_.end()) return it->second;

  if (!file.pages_) {
    file.pages_ = std::make_unique<detail::PageGeometries>();
    // Read from the file its import opened: a second opening of the bytes parsed every page object
    // again (a third of joining chapters of many pages).
    if (auto all = pdf_page_geometries(*file.bytes_, file.import_->file())) file.pages_->pages = std::move(*all);
  }
  const std::vector<PdfPageGeometry>& pages = file.pages_->pages;
  if (index >= pages.size()) {
    // Measured by the reader's plugin, which may be missing where the import's is not.
    if (const std::string* missing = pdf_reading_missing()) return std::unexpected(Error{*missing});
    return std::unexpected(Error{"the page cannot be read"});
  }
  const PdfPageGeometry* g = &pages[static_cast<std::size_t>(index)];
  if (g->object == 0) return std::unexpected(Error{"the page cannot be read"});
  detail::ObjectSink sink{[&doc] { return doc.alloc(); },
                          [&doc](std::uint32_t num, const std::string& body) { doc.write_object(num, body); }};
  const std::string extra = rgb == 0 ? std::string() : "/DefaultRGB[/ICCBased " + std::to_string(rgb) + " 0 R]";
  std::optional<detail::ImportedPage> page = file.import_->page(g->object, g->generation, sink, kMaxPlacedContent, extra);
  if (!page) return std::unexpected(Error{"the page cannot be read"});

  // The visible rectangle turned clockwise by /Rotate and scaled by the user unit, its bottom left
  // corner at the origin.
  const double u = g->unit, x0 = g->x0, y0 = g->y0, x1 = g->x1, y1 = g->y1;
  double m[6];
  double w = u * (x1 - x0), h = u * (y1 - y0);
  switch (g->rotate) {
    case 90: m[0] = 0, m[1] = -u, m[2] = u, m[3] = 0, m[4] = -u * y0, m[5] = u * x1; std::swap(w, h); break;
    case 180: m[0] = -u, m[1] = 0, m[2] = 0, m[3] = -u, m[4] = u * x1, m[5] = u * y1; break;
    case 270: m[0] = 0, m[1] = u, m[2] = -u, m[3] = 0, m[4] = u * y1, m[5] = -u * x0; std::swap(w, h); break;
    default: m[0] = u, m[1] = 0, m[2] = 0, m[3] = u, m[4] = -u * x0, m[5] = -u * y0; break;
  }
  std::string entries = "/Type/XObject/Subtype/Form/BBox[";
  for (const double v : {x0, y0, x1, y1}) write_real(entries, static_cast<float>(v));
  entries += "]/Matrix[";
  for (const double v : m) write_real(entries, static_cast<float>(v));
  entries += "]/Resources";
  entries += page->resources;
  if (!page->group.empty()) entries += "/Group " + page->group;

  const std::uint32_t num = doc.alloc();
  if (page->filters.empty()) {
    doc.write_stream(num, entries, page->content, doc.settings.compress, detail::Packing::content);
  } else {
    std::string body = "<<" + entries + page->filters + "/Length " + std::to_string(page->content.size()) +
                       ">>\nstream\n";
    body += page->content;
    body += "\nendstream";
    doc.write_object(num, body);
  }
  doc.form_objects.insert(num);
  for (std::size_t i = 0; i < page->layers.size(); ++i) {
    const std::uint32_t layer = page->layers[i];
    if (!doc.layer_objects.insert(layer).second) continue;
    doc.layers.emplace_back(layer, i < options.layers_off.size() && options.layers_off[i]);
  }
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  EmbeddedForm form{num, std::isfinite(fw) && fw > 0 ? fw : 0, std::isfinite(fh) && fh > 0 ? fh : 0};
  if (form.width == 0 || form.height == 0) form.width = form.height = 0;
  file.forms_.emplace(key, form);
  return form;
}

}  // namespace qv::pdf
