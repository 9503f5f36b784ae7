// The one file that sees librsvg: measuring SVG markup, the parsed drawing and its rasters. librsvg
// is opened the first time a drawing is parsed (base/shared_library.hpp says why); where it cannot be,
// every drawing reads as one librsvg refused. Handles
// are made from the bytes alone, with no base file: librsvg then resolves no reference to another
// file (it refuses every URL but data: without a base), and its own limits on the XML (entity
// expansion, element count, nesting depth of what it draws) stay in force.
//
// Findings about librsvg 2.54:
// - A user style sheet (rsvg_handle_set_stylesheet) overrides presentation attributes, so the default
//   family is given only to a root element without a font-family attribute (detail/svg_fonts.hpp).
// - A handle is a GObject with interior state and may not be used by two threads at once.
// - cairo refuses image surfaces wider or taller than 32,767 pixels.
// - Drawing spends three quarters of its time in cairo's rasteriser, on one thread: a large raster is
//   drawn in bands (detail/svg_bands.hpp), each band by a handle of its own. A band still walks the
//   whole drawing (a band of 100 rows of the 50,000-path map costs an eighth of the whole), and
//   parsing scales badly across threads (a lock inside the library: four parses side by side take
//   longer than four in turn, while drawing beside a parse runs at full speed), so a drawing that is
//   slow to parse gets one extra band only, and a larger first band, drawn by the tree's own handle
//   while the other band's handle is parsed.
// - libxml2 (2.9.14) drops the value of an entity when it refuses the entity's expansion (a
//   billion-laughs file), and Pango loads fonts through fontconfig, whose patterns the leak checker of
//   sanitizer builds cannot follow: parsing and drawing run with the checker ignoring this thread's
//   allocations, as neither can be mended from here. Pango also sorts fonts on threads of its own;
//   what fontconfig allocates there is suppressed for the test runs (cmake/lsan_suppressions.txt).
// - Pango 1.50 matches and sorts each new font pattern on two threads of its own ("[pango]
//   FcFontSetMatch", "[pango] FcFontSetSort"), detached: nothing waits for the sort unless a fallback
//   face is wanted, so the threads of a drawing's last text run on, and end, while the process exits.
//   The leak checker's pass at exit stops every thread, and a thread halfway through ending then
//   crashes it ("Tracer caught signal 11"); see wait_for_pango_threads.
#include <cairo-pdf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "base/argb.hpp"
#include "base/leaks.hpp"
#include "base/parallel.hpp"
#include "base/shared_library.hpp"
#include "images/detail/codecs.hpp"
#include "images/detail/svg_bands.hpp"
#include "images/detail/svg_fonts.hpp"
#include "images/svg.hpp"

namespace qv::images {

namespace {

// The functions of librsvg (and of the GLib it brings) this file calls.
// Each function as X(its name here, the library's name); cairo's come from the library, which
// brings cairo (and shares it with whoever else opened it).
#define QV_RSVG_FUNCTIONS(X)                                                  \
  X(new_from_data, rsvg_handle_new_from_data)                                 \
  X(set_dpi, rsvg_handle_set_dpi)                                             \
  X(set_stylesheet, rsvg_handle_set_stylesheet)                               \
  X(intrinsic_size_in_pixels, rsvg_handle_get_intrinsic_size_in_pixels)       \
  X(intrinsic_dimensions, rsvg_handle_get_intrinsic_dimensions)               \
  X(render_document, rsvg_handle_render_document)                             \
  X(object_unref, g_object_unref)                                             \
  X(error_free, g_error_free)                                                 \
  X(cairo_image_surface_create_for_data, cairo_image_surface_create_for_data) \
  X(cairo_surface_status, cairo_surface_status)                               \
  X(cairo_surface_destroy, cairo_surface_destroy)                             \
  X(cairo_create, cairo_create)                                               \
  X(cairo_translate, cairo_translate)                                         \
  X(cairo_scale, cairo_scale)                                                 \
  X(cairo_destroy, cairo_destroy)                                             \
  X(cairo_surface_flush, cairo_surface_flush)                                 \
  X(cairo_pdf_surface_create_for_stream, cairo_pdf_surface_create_for_stream) \
  X(cairo_status, cairo_status)                                               \
  X(cairo_surface_finish, cairo_surface_finish)

struct Rsvg {
  QV_RSVG_FUNCTIONS(QV_LIBRARY_MEMBER)
  bool ok = false;
};

// Whether some thread other than the caller may be one of Pango's: named "[pango] ...", listed but
// gone before its name could be read (ending as we look), or, within the first 100 ms of the wait,
// runnable under the name it inherited: GLib names a thread as it first runs, and at exit the threads
// of the last text have most often not run yet. A thread of the program's own that is busy at exit is
// waited for only through that grace.
bool pango_thread_running(bool in_grace) {
  const std::string self = std::to_string(::gettid());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (entry.path().filename() == self) continue;
    std::string name;
    if (!std::getline(std::ifstream(entry.path() / "comm"), name) || name.starts_with("[pango] ")) return true;
    if (!in_grace) continue;
    std::string stat;
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'R') return true;
  }
  return false;
}

// Registered when librsvg is opened, after the sanitizer registered the leak checker's exit handler
// as the process started, so that it runs before that one: the exit goes on once Pango's threads have
// ended, or after two seconds at most. Only where the checker runs; elsewhere the threads are simply
// ended with the process.
void wait_for_pango_threads() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (;;) {
    const Clock::duration waited = Clock::now() - start;
    if (waited > std::chrono::seconds(2) || !pango_thread_running(waited < std::chrono::milliseconds(100))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Opened on first use and kept for the process. A handle exists only where this is ok.
const Rsvg& rsvg() {
  static const Rsvg functions = [] {
    static shared_library::Library library("librsvg-2.so.2");
    Rsvg f;
    f.ok = true QV_RSVG_FUNCTIONS(QV_LIBRARY_BIND);
    if (f.ok && base::kLeakChecked) std::atexit(wait_for_pango_threads);
    return f;
  }();
  return functions;
}
#undef QV_RSVG_FUNCTIONS

}  // namespace

struct SvgTree::Handle {
  RsvgHandle* rsvg = nullptr;
  float width = 0;
  float height = 0;
  // The markup, kept only for a drawing whose bands agree with the whole (svg_bands_agree): each band
  // past the first parses it again.
  std::vector<std::uint8_t> markup;
  double parse_seconds = 0;  // of `rsvg`, with its style sheet
  mutable std::mutex mutex;  // serialises every use of `rsvg`
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (rsvg) images::rsvg().object_unref(rsvg);
  }
};

namespace detail {
namespace {

constexpr double CSS_DPI = 96.0;
// The font size librsvg gives the root element when the markup sets none; em and ex lengths on the
// root are taken from it where they must be converted here.
constexpr double DEFAULT_FONT_PX = 12.0;
// cairo's largest image side.
constexpr std::uint64_t MAX_SURFACE_SIDE = 32'767;

struct Unref {
  void operator()(RsvgHandle* h) const { rsvg().object_unref(h); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, Unref>;

// An absolute length in CSS pixels.
double to_px(const RsvgLength& len) {
  switch (len.unit) {
    case RSVG_UNIT_PX: return len.length;
    case RSVG_UNIT_IN: return len.length * CSS_DPI;
    case RSVG_UNIT_CM: return len.length * CSS_DPI / 2.54;
    case RSVG_UNIT_MM: return len.length * CSS_DPI / 25.4;
    case RSVG_UNIT_PT: return len.length * CSS_DPI / 72.0;
    case RSVG_UNIT_PC: return len.length * CSS_DPI / 6.0;
    case RSVG_UNIT_EM: return len.length * DEFAULT_FONT_PX;
    case RSVG_UNIT_EX: return len.length * DEFAULT_FONT_PX / 2.0;
    default: return std::nan("");
  }
}

// A percentage is of the viewBox's side, or of 100 user units when there is no viewBox.
double side(const RsvgLength& len, bool has_viewbox, double viewbox_side) {
  if (len.unit == RSVG_UNIT_PERCENT) return len.length * (has_viewbox ? viewbox_side : 100.0);
  return to_px(len);
}

HandlePtr parse(Bytes bytes) {
  const Rsvg& lib = rsvg();
  if (!lib.ok) return {};
  const base::LibraryLeaksIgnored ignored;
  GError* error = nullptr;
  HandlePtr handle(lib.new_from_data(bytes.data(), bytes.size(), &error));
  if (error) lib.error_free(error);
  if (handle) lib.set_dpi(handle.get(), CSS_DPI);
  return handle;
}

bool contains(Bytes bytes, std::string_view word) {
  return std::search(bytes.begin(), bytes.end(), word.begin(), word.end()) != bytes.end();
}

bool contains_ascii_any_case(Bytes bytes, std::string_view lower_word) {
  const auto lower = [](std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; };
  return std::search(bytes.begin(), bytes.end(), lower_word.begin(), lower_word.end(),
                     [&](std::uint8_t a, char b) { return lower(a) == static_cast<std::uint8_t>(b); }) != bytes.end();
}

// A parse for drawing: the default family's style sheet given where the drawing may hold text. Only
// text elements (text, tspan, textPath, all named "text" or inside one) read a family, and a style
// sheet makes the library cascade every element again (a fifth of the map's parse).
HandlePtr parse_for_drawing(Bytes bytes) {
  HandlePtr handle = parse(bytes);
  if (!handle || !contains(bytes, "text")) return handle;
  const base::LibraryLeaksIgnored ignored;
  const std::string_view css = SVG_DEFAULT_FAMILY_CSS;
  GError* error = nullptr;
  rsvg().set_stylesheet(handle.get(), reinterpret_cast<const guint8*>(css.data()), css.size(), &error);
  if (error) rsvg().error_free(error);
  return handle;
}

std::optional<NaturalSize> size_of(RsvgHandle* handle) {
  NaturalSize size;
  if (!rsvg().intrinsic_size_in_pixels(handle, &size.width, &size.height)) {
    // Some side is a percentage (an absent width or height is 100%): resolve it against the viewBox.
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewbox{};
    rsvg().intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_viewbox, &viewbox);
    size.width = side(width, has_viewbox, viewbox.width);
    size.height = side(height, has_viewbox, viewbox.height);
  }
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0) {
    return std::nullopt;
  }
  return size;
}

// round(v) half away from zero, at least 1, within the unsigned 32-bit range.
std::uint64_t pixel_side(float v) {
  const float r = std::round(v);
  if (!(r >= 1.0f)) return 1;
  if (r >= 4294967295.0f) return 4294967295u;
  return static_cast<std::uint64_t>(r);
}

}  // namespace

std::optional<NaturalSize> svg_size(Bytes bytes) {
  // Measuring needs no fonts: no options are built for it.
  HandlePtr handle = parse(bytes);
  if (!handle) return std::nullopt;
  return size_of(handle.get());
}

}  // namespace detail

const SvgOptions& svg_options() {
  static const SvgOptions options = detail::install_svg_fonts();
  return options;
}

SvgTree::SvgTree(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
float SvgTree::width() const { return handle_->width; }
float SvgTree::height() const { return handle_->height; }

std::optional<SvgTree> svg_tree(std::span<const std::uint8_t> bytes) {
  (void)svg_options();
  const auto t0 = std::chrono::steady_clock::now();
  detail::HandlePtr handle = detail::parse_for_drawing(bytes);
  if (!handle) return std::nullopt;
  const std::optional<NaturalSize> size = detail::size_of(handle.get());
  if (!size) return std::nullopt;
  auto tree = std::make_shared<SvgTree::Handle>();
  tree->parse_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (detail::svg_bands_agree(bytes)) tree->markup.assign(bytes.begin(), bytes.end());
  tree->rsvg = handle.release();
  tree->width = static_cast<float>(size->width);
  tree->height = static_cast<float>(size->height);
  return SvgTree(std::move(tree));
}

namespace detail {
namespace {

// Rasters below this many pixels are drawn whole: a band's thread and parse would cost more than
// they save.
constexpr std::uint64_t MIN_BANDED_PIXELS = 1u << 20;
// A drawing that parsed faster than this is cheap to parse again: its bands are even, up to four.
constexpr double QUICK_PARSE_SECONDS = 0.02;

struct Layout {
  std::uint32_t width = 0, height = 0;
  float scale = 1, w = 0, h = 0;
};

std::optional<Layout> layout_of(const SvgTree& tree, std::uint32_t size) {
  const float w = tree.width(), h = tree.height();
  const float scale = static_cast<float>(size) / std::max({w, h, 0.001f});
  const std::uint64_t width = pixel_side(w * scale), height = pixel_side(h * scale);
  if (width >= (1u << 29) || height >= (1u << 29) || width * height > MAX_SVG_PIXELS) return std::nullopt;
  if (width > MAX_SURFACE_SIDE || height > MAX_SURFACE_SIDE) return std::nullopt;
  return Layout{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), scale, w, h};
}

// Rows [y0, y1) of the raster, through a cairo surface over those rows alone (so no two bands share
// a byte) moved up by y0 whole pixels, which keeps every edge on the pixels the whole drawing gives
// it. librsvg stops at its limits (too many referenced elements, nesting too deep) with an error
// after drawing what came before; what was drawn is kept, as a viewer shows it. False when cairo
// refuses the surface.
bool draw_rows(RsvgHandle* rsvg, const Layout& at, std::uint8_t* pixels, std::uint32_t y0, std::uint32_t y1) {
  const int stride = static_cast<int>(at.width * 4);  // cairo's ARGB32 rows need no padding
  cairo_surface_t* surface = images::rsvg().cairo_image_surface_create_for_data(
      pixels + std::size_t{y0} * static_cast<std::size_t>(stride), CAIRO_FORMAT_ARGB32,
      static_cast<int>(at.width), static_cast<int>(y1 - y0), stride);
  if (images::rsvg().cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    images::rsvg().cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = images::rsvg().cairo_create(surface);
  images::rsvg().cairo_translate(cr, 0, -static_cast<double>(y0));
  images::rsvg().cairo_scale(cr, at.scale, at.scale);
  const RsvgRectangle viewport{0, 0, at.w, at.h};
  {
    const base::LibraryLeaksIgnored ignored;
    GError* error = nullptr;
    (void)images::rsvg().render_document(rsvg, cr, &viewport, &error);
    if (error) images::rsvg().error_free(error);
  }
  images::rsvg().cairo_destroy(cr);
  images::rsvg().cairo_surface_flush(surface);
  images::rsvg().cairo_surface_destroy(surface);
  return true;
}

bool draw_with_tree(const SvgTree& tree, const Layout& at, std::uint8_t* pixels, std::uint32_t y0, std::uint32_t y1) {
  const SvgTree::Handle& handle = tree.handle();
  std::lock_guard lock(handle.mutex);
  return draw_rows(handle.rsvg, at, pixels, y0, y1);
}

std::optional<PremultipliedRaster> draw_in_bands(const SvgTree& tree, const Layout& at, std::uint32_t bands, double first_weight) {
  PremultipliedRaster out;
  out.pixels = PixelBuffer(std::size_t{at.width} * at.height * 4);  // std::bad_alloc goes to the caller
  out.width = at.width;
  out.height = at.height;
  bands = std::clamp<std::uint32_t>(bands, 1, at.height);
  std::atomic<bool> drawn{true};
  // Each band's rows swizzled by the thread that drew them: on a flat icon at 3000 pixels the swizzle
  // of the whole raster takes as long as drawing it.
  const auto to_rgba = [&](std::uint32_t y0, std::uint32_t y1) {
    std::uint8_t* rows = out.pixels.data() + std::size_t{y0} * at.width * 4;
    base::argb32_to_rgba(rows, rows, std::size_t{y1 - y0} * at.width);
  };
  if (bands == 1) {
    drawn = draw_with_tree(tree, at, out.pixels.data(), 0, at.height);
    to_rgba(0, at.height);
  } else {
    // Band 0 takes `first_weight` shares of the rows and every other band one.
    const auto cut = [&](std::uint32_t k) -> std::uint32_t {
      if (k == 0) return 0;
      if (k >= bands) return at.height;
      return static_cast<std::uint32_t>(std::lround(at.height * (first_weight + k - 1) / (first_weight + bands - 1)));
    };
    const std::vector<std::uint8_t>& markup = tree.handle().markup;
    parallel::for_each_index(bands, bands - 1, [&](std::size_t i) {
      const std::uint32_t y0 = cut(static_cast<std::uint32_t>(i)), y1 = cut(static_cast<std::uint32_t>(i + 1));
      if (y0 >= y1) return;
      bool ok = false;
      if (i > 0 && !markup.empty()) {
        if (const HandlePtr own = parse_for_drawing(markup)) ok = draw_rows(own.get(), at, out.pixels.data(), y0, y1);
        else ok = draw_with_tree(tree, at, out.pixels.data(), y0, y1);
      } else {
        ok = draw_with_tree(tree, at, out.pixels.data(), y0, y1);
      }
      if (!ok) drawn = false;
      to_rgba(y0, y1);
    });
  }
  if (!drawn) return std::nullopt;
  return out;
}

}  // namespace

bool svg_bands_agree(std::span<const std::uint8_t> bytes) {
  for (std::string_view word : {"gradient", "pattern", "image", "filter", "&#"}) {
    if (contains_ascii_any_case(bytes, word)) return false;
  }
  return true;
}

std::optional<PremultipliedRaster> render_svg_in_bands(const SvgTree& tree, std::uint32_t size, std::uint32_t bands) {
  const std::optional<Layout> at = layout_of(tree, size);
  if (!at) return std::nullopt;
  return draw_in_bands(tree, *at, bands, 1.0);
}

}  // namespace detail

std::optional<PremultipliedRaster> render_svg(const SvgTree& tree, std::uint32_t size) {
  const std::optional<detail::Layout> at = detail::layout_of(tree, size);
  if (!at) return std::nullopt;
  const SvgTree::Handle& handle = tree.handle();
  std::uint32_t bands = 1;
  double first_weight = 1.0;
  const std::size_t cores = parallel::usable_cores();
  if (!handle.markup.empty() && std::uint64_t{at->width} * at->height >= detail::MIN_BANDED_PIXELS && cores >= 2) {
    // Band 0 is drawn while the other bands' handles are parsed, so it takes more rows when parsing
    // is slow: on the map, a parse is a quarter of the drawing.
    const bool quick = handle.parse_seconds < detail::QUICK_PARSE_SECONDS;
    bands = quick ? static_cast<std::uint32_t>(std::min<std::size_t>(4, cores)) : 2;
    first_weight = quick ? 1.0 : 1.5;
  }
  return detail::draw_in_bands(tree, *at, bands, first_weight);
}

namespace {

cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<SvgPdf> svg_pdf(const SvgTree& tree, double width, double height) {
  // Readers refuse pages past 14,400 units a side: a larger drawing is made at a smaller scale, and
  // the form it becomes is scaled back up where it is placed.
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return std::nullopt;
  constexpr double kMaxSide = 14'400;
  const double fit = std::min({1.0, kMaxSide / width, kMaxSide / height});
  const double pw = std::max(width * fit, 0.001), ph = std::max(height * fit, 0.001);
  SvgPdf out;
  cairo_surface_t* surface = rsvg().cairo_pdf_surface_create_for_stream(append_to, &out.bytes, pw, ph);
  if (rsvg().cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    rsvg().cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = rsvg().cairo_create(surface);
  const RsvgRectangle viewport{0, 0, pw, ph};
  {
    const SvgTree::Handle& handle = tree.handle();
    std::lock_guard lock(handle.mutex);
    const base::LibraryLeaksIgnored ignored;
    GError* error = nullptr;
    out.complete = rsvg().render_document(handle.rsvg, cr, &viewport, &error) == TRUE;
    if (error) rsvg().error_free(error);
  }
  const bool drew = rsvg().cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  rsvg().cairo_destroy(cr);
  rsvg().cairo_surface_finish(surface);
  const bool finished = rsvg().cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  rsvg().cairo_surface_destroy(surface);
  if (!drew || !finished || out.bytes.empty()) return std::nullopt;
  return out;
}

std::optional<PremultipliedRaster> render_svg(std::span<const std::uint8_t> bytes, std::uint32_t size) {
  const std::optional<SvgTree> tree = svg_tree(bytes);
  if (!tree) return std::nullopt;
  return render_svg(*tree, size);
}

}  // namespace qv::images
