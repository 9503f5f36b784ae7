// The one file that sees librsvg: measuring SVG markup, the parsed drawing and its rasters. Handles
// are made from the bytes alone, with no base file: librsvg then resolves no reference to another
// file (it refuses every URL but data: without a base), and its own limits on the XML (entity
// expansion, element count, nesting depth of what it draws) stay in force.
//
// Findings about librsvg 2.54:
// - A user style sheet (rsvg_handle_set_stylesheet) overrides presentation attributes, so the default
//   family is given only to a root element without a font-family attribute (detail/svg_fonts.hpp).
// - A handle is a GObject with interior state and may not be used by two threads at once.
// - cairo refuses image surfaces wider or taller than 32,767 pixels.
// - libxml2 (2.9.14) drops the value of an entity when it refuses the entity's expansion (a
//   billion-laughs file), and Pango loads fonts through fontconfig, whose patterns the leak checker of
//   sanitizer builds cannot follow: parsing and drawing run with the checker ignoring this thread's
//   allocations, as neither can be mended from here. Pango also sorts fonts on threads of its own;
//   what fontconfig allocates there is suppressed for the test runs (cmake/lsan_suppressions.txt).
#include <cairo-pdf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

#include "base/argb.hpp"
#include "base/leaks.hpp"
#include "images/detail/codecs.hpp"
#include "images/detail/svg_fonts.hpp"
#include "images/svg.hpp"

namespace qv::images {

struct SvgTree::Handle {
  RsvgHandle* rsvg = nullptr;
  float width = 0;
  float height = 0;
  mutable std::mutex mutex;  // serialises every use of `rsvg`
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (rsvg) g_object_unref(rsvg);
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
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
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
  const base::LibraryLeaksIgnored ignored;
  GError* error = nullptr;
  HandlePtr handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
  if (error) g_error_free(error);
  if (handle) rsvg_handle_set_dpi(handle.get(), CSS_DPI);
  return handle;
}

std::optional<NaturalSize> size_of(RsvgHandle* handle) {
  NaturalSize size;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &size.width, &size.height)) {
    // Some side is a percentage (an absent width or height is 100%): resolve it against the viewBox.
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_viewbox, &viewbox);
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
  detail::HandlePtr handle = detail::parse(bytes);
  if (!handle) return std::nullopt;
  const std::optional<NaturalSize> size = detail::size_of(handle.get());
  if (!size) return std::nullopt;
  const std::string_view css = detail::SVG_DEFAULT_FAMILY_CSS;
  GError* error = nullptr;
  rsvg_handle_set_stylesheet(handle.get(), reinterpret_cast<const guint8*>(css.data()), css.size(), &error);
  if (error) g_error_free(error);
  auto tree = std::make_shared<SvgTree::Handle>();
  tree->rsvg = handle.release();
  tree->width = static_cast<float>(size->width);
  tree->height = static_cast<float>(size->height);
  return SvgTree(std::move(tree));
}

std::optional<PremultipliedRaster> render_svg(const SvgTree& tree, std::uint32_t size) {
  const float w = tree.width(), h = tree.height();
  const float scale = static_cast<float>(size) / std::max({w, h, 0.001f});
  const std::uint64_t width = detail::pixel_side(w * scale), height = detail::pixel_side(h * scale);
  if (width >= (1u << 29) || height >= (1u << 29) || width * height > MAX_SVG_PIXELS) return std::nullopt;
  if (width > detail::MAX_SURFACE_SIDE || height > detail::MAX_SURFACE_SIDE) return std::nullopt;
  const int stride = static_cast<int>(width * 4);  // cairo's ARGB32 rows need no padding
  PremultipliedRaster out;
  out.pixels = PixelBuffer(width * height * 4);  // std::bad_alloc goes to the caller, as a decoder's does
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);

  cairo_surface_t* surface = cairo_image_surface_create_for_data(out.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                 static_cast<int>(width), static_cast<int>(height), stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  const RsvgRectangle viewport{0, 0, w, h};
  bool drawn = false;
  {
    const SvgTree::Handle& handle = tree.handle();
    std::lock_guard lock(handle.mutex);
    const base::LibraryLeaksIgnored ignored;
    GError* error = nullptr;
    drawn = rsvg_handle_render_document(handle.rsvg, cr, &viewport, &error) == TRUE;
    if (error) g_error_free(error);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  // librsvg stops at its limits (too many referenced elements, nesting too deep) with an error after
  // drawing what came before; what was drawn is kept, as a viewer shows it.
  (void)drawn;

  base::argb32_to_rgba(out.pixels.data(), out.pixels.data(), width * height);
  return out;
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
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_to, &out.bytes, pw, ph);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, pw, ph};
  {
    const SvgTree::Handle& handle = tree.handle();
    std::lock_guard lock(handle.mutex);
    const base::LibraryLeaksIgnored ignored;
    GError* error = nullptr;
    out.complete = rsvg_handle_render_document(handle.rsvg, cr, &viewport, &error) == TRUE;
    if (error) g_error_free(error);
  }
  const bool drew = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!drew || !finished || out.bytes.empty()) return std::nullopt;
  return out;
}

std::optional<PremultipliedRaster> render_svg(std::span<const std::uint8_t> bytes, std::uint32_t size) {
  const std::optional<SvgTree> tree = svg_tree(bytes);
  if (!tree) return std::nullopt;
  return render_svg(*tree, size);
}

}  // namespace qv::images
