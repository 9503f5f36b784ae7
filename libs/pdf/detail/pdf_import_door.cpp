// Opening a placed file and the PDF/X-4 scan passed on to the plugin that holds them (pdf_import.hpp),
// opened the first time either is asked for. With no plugin no file can be opened or scanned.
#include "base/shared_library.hpp"
#include "pdf/detail/pdf_import.hpp"
#include "pdf/detail/pdfx_scan.hpp"

namespace qv::pdf::detail {

namespace {

// Bound once and kept for the process; null when the plugin cannot be opened.
const PdfImportFunctions* pdf_import_door() {
  static const PdfImportFunctions* const functions = []() -> const PdfImportFunctions* {
    static shared_library::Library library(shared_library::plugin_path("libqv_pdf_import_door.so").c_str());
    decltype(&::qv_pdf_import_functions) entry = nullptr;
    return library.bind(entry, "qv_pdf_import_functions") ? entry() : nullptr;
  }();
  return functions;
}

}  // namespace

std::unique_ptr<PdfImport> PdfImport::open(const std::uint8_t* data, std::size_t size) {
  const PdfImportFunctions* f = pdf_import_door();
  return f ? f->open(data, size) : nullptr;
}

RgbPages device_rgb_pages(const std::uint8_t* data, std::size_t size, bool reuse) {
  const PdfImportFunctions* f = pdf_import_door();
  return f ? f->device_rgb_pages(data, size, reuse) : RgbPages{};
}

}  // namespace qv::pdf::detail
