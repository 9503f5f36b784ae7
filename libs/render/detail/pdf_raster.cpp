// The one file that sees poppler: one page of a PDF in memory rasterised with poppler-glib into a
// cairo image surface, handed out as premultiplied RGBA8. poppler-glib is opened the first time a page
// is drawn (base/shared_library.hpp says why); where it cannot be, no page is drawn.
//
// Findings about the library that shaped this file:
// - poppler_document_new_from_bytes keeps the GBytes it is given and reads from it for the document's
//   whole life, so it gets a private copy of the caller's bytes (g_bytes_new copies).
// - Creating the first document sets up poppler's process-wide parameters behind an unguarded
//   "not made yet" test, so two threads opening their first documents at once could both make them.
//   Opening is serialised here (it only reads the cross-reference data); rendering, which takes
//   poppler's own font-engine lock where it shares state, runs in parallel.
// - Cairo refuses image surfaces wider or taller than 32,767 pixels, so larger pictures are drawn
//   in tiles, the page interpreted once per tile.
// - Cairo's ARGB32 is premultiplied, one native-endian 32-bit word per pixel.
// - poppler prints what it finds wrong in a file to standard error; poppler-glib offers no way to
//   silence it.
// - Drawing a font the file does not embed, poppler looks up a substitute through fontconfig and
//   never frees the patterns of that search (a few hundred bytes per font and page drawn). The leak
//   checker of sanitizer builds is told to ignore what rendering allocates, as it cannot be mended
//   from here.
#include "render/detail/pdf_raster.hpp"

#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/argb.hpp"
#include "base/leaks.hpp"
#include "base/shared_library.hpp"

namespace qv::detail {
namespace {

// The functions of poppler-glib (and of the GLib it brings) this file calls.
// Each function as X(its name here, the library's name); cairo's come from the library, which
// brings cairo (and shares it with whoever else opened it).
#define QV_POPPLER_FUNCTIONS(X)                                 \
  X(document_new_from_bytes, poppler_document_new_from_bytes)   \
  X(document_get_n_pages, poppler_document_get_n_pages)         \
  X(document_get_page, poppler_document_get_page)               \
  X(page_render, poppler_page_render)                           \
  X(bytes_new, g_bytes_new)                                     \
  X(bytes_unref, g_bytes_unref)                                 \
  X(object_unref, g_object_unref)                               \
  X(error_free, g_error_free)                                   \
  X(cairo_image_surface_create, cairo_image_surface_create)     \
  X(cairo_surface_status, cairo_surface_status)                 \
  X(cairo_surface_destroy, cairo_surface_destroy)               \
  X(cairo_create, cairo_create)                                 \
  X(cairo_translate, cairo_translate)                           \
  X(cairo_scale, cairo_scale)                                   \
  X(cairo_status, cairo_status)                                 \
  X(cairo_destroy, cairo_destroy)                               \
  X(cairo_surface_flush, cairo_surface_flush)                   \
  X(cairo_image_surface_get_data, cairo_image_surface_get_data) \
  X(cairo_image_surface_get_stride, cairo_image_surface_get_stride)

struct Poppler {
  QV_POPPLER_FUNCTIONS(QV_LIBRARY_MEMBER)
  bool ok = false;
};

// Opened on first use and kept for the process. A document exists only where this is ok.
const Poppler& poppler() {
  static const Poppler functions = [] {
    static shared_library::Library library("libpoppler-glib.so.8");
    Poppler f;
    f.ok = true QV_POPPLER_FUNCTIONS(QV_LIBRARY_BIND);
    return f;
  }();
  return functions;
}
#undef QV_POPPLER_FUNCTIONS

constexpr std::uint32_t kTile = 8192;

std::mutex& open_mutex() {
  static std::mutex* m = new std::mutex;  // never destroyed: renders may run while the process ends
  return *m;
}

struct Unref {
  void operator()(gpointer p) const { poppler().object_unref(p); }
};

// Draws the tile of the picture whose top-left corner is (x, y) into `out` (the whole picture's
// pixels); false when cairo cannot make the surface.
bool draw_tile(PopplerPage* page, double scale, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
               std::uint32_t width, std::uint8_t* out) {
  cairo_surface_t* surface =
      poppler().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  if (poppler().cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    poppler().cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = poppler().cairo_create(surface);
  poppler().cairo_translate(cr, -static_cast<double>(x), -static_cast<double>(y));
  poppler().cairo_scale(cr, scale, scale);
  {
    const base::LibraryLeaksIgnored ignored;
    poppler().page_render(page, cr);
  }
  const bool ok = poppler().cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  poppler().cairo_destroy(cr);
  poppler().cairo_surface_flush(surface);
  if (ok) {
    const unsigned char* src = poppler().cairo_image_surface_get_data(surface);
    const int stride = poppler().cairo_image_surface_get_stride(surface);
    for (std::uint32_t row = 0; row < h; ++row) {
      const unsigned char* s = src + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
      std::uint8_t* d = out + ((static_cast<std::size_t>(y) + row) * width + x) * 4;
      base::argb32_to_rgba(s, d, w);
    }
  }
  poppler().cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> pdf_rasterize(const std::uint8_t* data, std::size_t size, std::uint64_t index,
                                                       double scale, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || index > static_cast<std::uint64_t>(G_MAXINT)) return std::nullopt;
  const Poppler& lib = poppler();
  if (!lib.ok) return std::nullopt;
  std::unique_ptr<PopplerDocument, Unref> doc;
  {
    GBytes* bytes = lib.bytes_new(data, size);
    GError* error = nullptr;
    std::lock_guard lock(open_mutex());
    doc.reset(lib.document_new_from_bytes(bytes, "", &error));
    lib.bytes_unref(bytes);
    if (error) lib.error_free(error);
  }
  if (!doc) return std::nullopt;
  const int pages = lib.document_get_n_pages(doc.get());
  if (pages <= 0 || index >= static_cast<std::uint64_t>(pages)) return std::nullopt;
  std::unique_ptr<PopplerPage, Unref> page(lib.document_get_page(doc.get(), static_cast<int>(index)));
  if (!page) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; y += kTile) {
    for (std::uint32_t x = 0; x < width; x += kTile) {
      if (!draw_tile(page.get(), scale, x, y, std::min(kTile, width - x), std::min(kTile, height - y), width,
                     out.data())) {
        return std::nullopt;
      }
    }
  }
  return out;
}

}  // namespace qv::detail
