// The reader's functions (pdf_reader.hpp) passed on to the plugin that holds them, opened the first
// time one is called. With no plugin no file can be read, and pdf_reader_missing says why, for the
// callers' errors.
#include <expected>
#include <string>
#include <type_traits>

#include "base/shared_library.hpp"
#include "render/detail/pdf_reader.hpp"

namespace qv::detail {

namespace {

// Bound once and kept for the process; the plugin's message when it cannot be opened.
const std::expected<const PdfReaderFunctions*, std::string>& pdf_reader_door_functions() {
  static const std::expected<const PdfReaderFunctions*, std::string> functions =
      []() -> std::expected<const PdfReaderFunctions*, std::string> {
    const auto entry = shared_library::open_plugin<std::remove_pointer_t<decltype(&::qv_pdf_reader_functions)>>(
        "libqv_pdf_reader_door.so", "qv_pdf_reader_functions");
    if (!entry) return std::unexpected(entry.error());
    return (*entry)();
  }();
  return functions;
}

const PdfReaderFunctions* pdf_reader_door() {
  const auto& door = pdf_reader_door_functions();
  return door ? *door : nullptr;
}

}  // namespace

const std::string* pdf_reader_missing() {
  const auto& door = pdf_reader_door_functions();
  return door ? nullptr : &door.error();
}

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
