#pragma once
// The page tree and page geometry of a PDF in memory, and its optional content groups with the
// catalog an update needs to switch them, read with libqpdf (pdf_reader.cpp). Kept to C++17, as its
// source is compiled so (see there).
//
// pdf_reader.cpp is built alone as the plugin libqv_pdf_reader_door.so, opened the first time a
// function here is called (pdf_reader_door.cpp): linked into the programs, libqpdf and the GnuTLS
// it needs, with GnuTLS's own eight libraries, cost every process some three milliseconds of CPU
// at start, though most never read a PDF. Where the plugin cannot be opened, no bytes can be.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPDF;

namespace qv::detail {

// A rectangle in PDF units, normalised: x0 <= x1, y0 <= y1.
struct PdfBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

// The intersection; when the two are apart, a rectangle of width or height 0 at the nearer edge.
inline PdfBox intersect(const PdfBox& a, const PdfBox& b) {
  PdfBox r{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1, a.y1 < b.y1 ? a.y1 : b.y1};
  if (r.x1 < r.x0) r.x1 = r.x0;
  if (r.y1 < r.y0) r.y1 = r.y0;
  return r;
}

// One page: its media box (inherited; US Letter when missing or unusable), the visible rectangle
// (the crop box, inherited, defaulting to the media box, clipped to the media box), the user unit
// (a positive finite /UserUnit, else 1), the rotation (/Rotate, inherited, modulo 360, 0 unless a
// multiple of 90), and the page's own TrimBox, BleedBox and ArtBox clipped to the media box.
struct PdfPageRecord {
  PdfBox media;
  PdfBox visible;
  double unit = 1;
  int rotate = 0;
  std::optional<PdfBox> boxes[3];  // trim, bleed, art
  // The page dictionary's object and generation; 0 for a page that is no indirect object.
  long long object = 0;
  int generation = 0;
};

// Why no bytes can be read in this process: the message naming the plugin and where it was looked for
// (shared_library::open_plugin); null when the plugin is there. Asking opens it.
const std::string* pdf_reader_missing();

// The number of pages; nothing when the bytes cannot be opened.
std::optional<std::uint64_t> pdf_read_count(const std::uint8_t* data, std::size_t size);
// Page `index` (from 0); nothing when the bytes cannot be opened or the page does not exist.
std::optional<PdfPageRecord> pdf_read_page(const std::uint8_t* data, std::size_t size, std::uint64_t index);
// Every page in order, read in one opening of the file (a file of many pages opened once per page
// costs its size for each); nothing when the bytes cannot be opened.
std::optional<std::vector<PdfPageRecord>> pdf_read_pages(const std::uint8_t* data, std::size_t size);
// The same of a file already open (a placed file's import keeps one): its page tree walked there
// rather than in a second opening of its bytes; nothing when reading it throws (short of running
// out of memory).
std::optional<std::vector<PdfPageRecord>> pdf_read_pages(QPDF& pdf);

// An optional content group listed in the catalog's /OCProperties /OCGs: its object and generation,
// the bytes of its /Name string as stored (empty when it has none), and whether the default
// configuration shows it.
struct PdfLayerRecord {
  long long object = 0;
  int generation = 0;
  std::string name;
  bool visible = true;
};

// The groups in /OCGs order that are references to dictionaries; nothing when the bytes cannot be
// opened, an empty list when the file has no layers.
std::optional<std::vector<PdfLayerRecord>> pdf_read_layers(const std::uint8_t* data, std::size_t size);

// What an incremental update that replaces the catalog writes, as PDF text.
struct PdfCatalogUpdate {
  long long object = 0;      // the new catalog's number: the trailer's /Size, or past the highest object
  std::string catalog;       // "<<...>>": the old catalog's entries but /OCProperties, then the new one
  std::string trailer_keys;  // the old trailer's /Encrypt, /ID and /Info entries, as present
};

// The update that lists every layer of the file, /BaseState /ON, and /OFF the groups `off` picks
// from the file's layers (object numbers); the other entries of the old /OCProperties and of its /D are kept, except /D's /AS, whose
// usage events could switch a hidden layer back on. Strings are encrypted for the new object as
// the file's own strings are. Nothing when the bytes cannot be opened, have no layers, the catalog's
// /Pages is no reference, or an entry cannot be written again (too deep, an unknown encryption).
std::optional<PdfCatalogUpdate> pdf_catalog_update(const std::uint8_t* data, std::size_t size,
                                                   const std::function<std::vector<long long>(const std::vector<PdfLayerRecord>&)>& off);

// The functions above as the plugin gives them.
struct PdfReaderFunctions {
  std::optional<std::uint64_t> (*read_count)(const std::uint8_t* data, std::size_t size);
  std::optional<PdfPageRecord> (*read_page)(const std::uint8_t* data, std::size_t size, std::uint64_t index);
  std::optional<std::vector<PdfPageRecord>> (*read_pages)(const std::uint8_t* data, std::size_t size);
  std::optional<std::vector<PdfPageRecord>> (*read_opened_pages)(QPDF& pdf);
  std::optional<std::vector<PdfLayerRecord>> (*read_layers)(const std::uint8_t* data, std::size_t size);
  std::optional<PdfCatalogUpdate> (*catalog_update)(
      const std::uint8_t* data, std::size_t size,
      const std::function<std::vector<long long>(const std::vector<PdfLayerRecord>&)>& off);
};

}  // namespace qv::detail

// The plugin's one entry: its functions, for the life of the process.
extern "C" const qv::detail::PdfReaderFunctions* qv_pdf_reader_functions();
