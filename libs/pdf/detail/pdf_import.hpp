#pragma once
// Pages of another PDF copied into the file being written, read with libqpdf (pdf_import.cpp). Kept to
// C++17, as its source is compiled so (see there).
//
// pdf_import.cpp and pdfx_scan.cpp are built alone as the plugin libqv_pdf_import_door.so, opened the
// first time a file is opened or scanned (pdf_import_door.cpp): linked into the programs, libqpdf and
// the GnuTLS it needs cost every process some three milliseconds of CPU at start, though most never
// place a PDF. Where the plugin cannot be opened, no file can be.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPDF;

namespace qv::pdf::detail {

// Where copied objects go: `alloc` numbers a new object of the file written, `write` writes the
// body of a numbered one (PDF text; a stream with its data).
struct ObjectSink {
  std::function<std::uint32_t()> alloc;
  std::function<void(std::uint32_t, const std::string&)> write;
};

// One page as a form's parts: its resources, transparency group and content, objects they name
// already copied.
struct ImportedPage {
  std::string resources;  // "<<...>>", the page's (inherited) /Resources; "<<>>" when it has none
  std::string group;      // the page's /Group value as PDF text, or empty
  std::string content;    // the content, encoded as `filters` says (empty filters: plain)
  std::string filters;    // "/Filter...", "/DecodeParms..." of a content stream copied as it is
  // The file's layers: the copies of the groups its catalog's /OCProperties /OCGs lists as
  // references to dictionaries, in that order (render/pdf_layers.hpp lists the same).
  std::vector<std::uint32_t> layers;
};

class PdfImport {
 public:
  virtual ~PdfImport() = default;
  PdfImport(const PdfImport&) = delete;
  PdfImport& operator=(const PdfImport&) = delete;

  // Opens the bytes (which must outlive the import) with an empty password; nothing when qpdf cannot
  // read them (damaged beyond repair, a user password). Never throws but std::bad_alloc.
  static std::unique_ptr<PdfImport> open(const std::uint8_t* data, std::size_t size);

  // The file's version as "M.m": its header's, or the catalog's /Version when that is later.
  virtual std::string version() const = 0;

  // The page dictionary `object` `generation` as a form's parts. Every object its resources and
  // group reach (a work list with a visited map: loops and shared objects are met once) is written
  // through `sink`, once per import however many pages name it; streams are copied as stored, never
  // decoded. A single content stream is copied as stored; several are decoded and joined, in at
  // most `content_cap` bytes. `extra_colorspace` (PDF text such as "/DefaultRGB 7 0 R") is added to
  // the resources' /ColorSpace. Nothing when the page cannot be read, is no page, or its content is
  // too large; objects numbered meanwhile are then written as null, so the file stays whole.
  virtual std::optional<ImportedPage> page(long long object, int generation, const ObjectSink& sink,
                                           std::size_t content_cap, const std::string& extra_colorspace) = 0;

  // The file as opened, for reading what else is wanted of it (its pages' geometry) without
  // opening its bytes again.
  virtual QPDF& file() = 0;

 protected:
  PdfImport() = default;
};

struct RgbPages;

// Why no file can be opened or scanned in this process: the message naming the plugin and where it
// was looked for (shared_library::open_plugin); null when the plugin is there. Asking opens it.
const std::string* pdf_import_missing();

// The plugin's functions: PdfImport::open's and device_rgb_pages's (pdfx_scan.hpp).
struct PdfImportFunctions {
  std::unique_ptr<PdfImport> (*open)(const std::uint8_t* data, std::size_t size);
  RgbPages (*device_rgb_pages)(const std::uint8_t* data, std::size_t size, bool reuse);
};

}  // namespace qv::pdf::detail

// The plugin's one entry: its functions, for the life of the process.
extern "C" const qv::pdf::detail::PdfImportFunctions* qv_pdf_import_functions();
