// Opening a placed file and the PDF/X-4 scan passed on to the plugin that holds them (pdf_import.hpp),
// opened the first time either is asked for. With no plugin no file can be opened or scanned, and
// pdf_import_missing says why, for the callers' errors.
#include <expected>
#include <string>
#include <type_traits>

#include "base/shared_library.hpp"
#include "pdf/detail/pdf_import.hpp"
#include "pdf/detail/pdfx_scan.hpp"

namespace qv::pdf::detail {

namespace {

// Bound once and kept for the process; the plugin's message when it cannot be opened.
const std::expected<const PdfImportFunctions*, std::string>& pdf_import_door() {
  static const std::expected<const PdfImportFunctions*, std::string> functions =
      []() -> std::expected<const PdfImportFunctions*, std::string> {
    const auto entry = shared_library::open_plugin<std::remove_pointer_t<decltype(&::qv_pdf_import_functions)>>(
        "libqv_pdf_import_door.so", "qv_pdf_import_functions");
    if (!entry) return std::unexpected(entry.error());
    return (*entry)();
  }();
  return functions;
}

}  // namespace

const std::string* pdf_import_missing() {
  const auto& door = pdf_import_door();
  return door ? nullptr : &door.error();
}

std::unique_ptr<PdfImport> PdfImport::open(const std::uint8_t* data, std::size_t size) {
  const auto& door = pdf_import_door();
  return door ? (*door)->open(data, size) : nullptr;
}

RgbPages device_rgb_pages(const std::uint8_t* data, std::size_t size, bool reuse) {
  const auto& door = pdf_import_door();
  return door ? (*door)->device_rgb_pages(data, size, reuse) : RgbPages{};
}

}  // namespace qv::pdf::detail
