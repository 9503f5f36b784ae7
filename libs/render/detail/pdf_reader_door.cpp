// The reader's functions (pdf_reader.hpp) passed on to the plugin that holds them, opened the first
// time one is called. With no plugin every file reads as one that cannot be opened.
#include "base/shared_library.hpp"
#include "render/detail/pdf_reader.hpp"

namespace qv::detail {

namespace {

// Bound once and kept for the process; null when the plugin cannot be opened.
const PdfReaderFunctions* pdf_reader_door() {
  static const PdfReaderFunctions* const functions = []() -> const PdfReaderFunctions* {
    static shared_library::Library library(shared_library::plugin_path("libqv_pdf_reader_door.so").c_str());
    decltype(&::qv_pdf_reader_functions) entry = nullptr;
    return library.bind(entry, "qv_pdf_reader_functions") ? entry() : nullptr;
  }();
  return functions;
}

}  // namespace

std::optional<std::uint64_t> pdf_read_count(const std::uint8_t* data, std::size_t size) {
  const PdfReaderFunctions* f = pdf_reader_door();
  return f ? f->read_count(data, size) : std::nullopt;
}

std::optional<PdfPageRecord> pdf_read_page(const std::uint8_t* data, std::size_t size, std::uint64_t index) {
  const PdfReaderFunctions* f = pdf_reader_door();
  return f ? f->read_page(data, size, index) : std::nullopt;
}

std::optional<std::vector<PdfPageRecord>> pdf_read_pages(const std::uint8_t* data, std::size_t size) {
  const PdfReaderFunctions* f = pdf_reader_door();
  return f ? f->read_pages(data, size) : std::nullopt;
}

std::optional<std::vector<PdfPageRecord>> pdf_read_pages(QPDF& pdf) {
  // An open file was opened through a plugin, which found libqpdf.
  const PdfReaderFunctions* f = pdf_reader_door();
  return f ? f->read_opened_pages(pdf) : std::nullopt;
}

std::optional<std::vector<PdfLayerRecord>> pdf_read_layers(const std::uint8_t* data, std::size_t size) {
  const PdfReaderFunctions* f = pdf_reader_door();
  return f ? f->read_layers(data, size) : std::nullopt;
}

std::optional<PdfCatalogUpdate> pdf_catalog_update(
    const std::uint8_t* data, std::size_t size,
    const std::function<std::vector<long long>(const std::vector<PdfLayerRecord>&)>& off) {
  const PdfReaderFunctions* f = pdf_reader_door();
  return f ? f->catalog_update(data, size, off) : std::nullopt;
}

}  // namespace qv::detail
