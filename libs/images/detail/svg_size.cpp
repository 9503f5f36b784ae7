// The one file that sees librsvg, used here only to measure SVG markup. The handle is made from the
// bytes alone, with no base file: references to other files are not followed, and librsvg's own
// limits on the XML stay in force.
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>

#include "images/detail/codecs.hpp"

namespace qv::images::detail {
namespace {

constexpr double CSS_DPI = 96.0;
// The font size librsvg gives the root element when the markup sets none; em and ex lengths on the
// root are taken from it where they must be converted here.
constexpr double DEFAULT_FONT_PX = 12.0;

struct Unref {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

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

}  // namespace

std::optional<NaturalSize> svg_size(Bytes bytes) {
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, Unref> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
  if (error) g_error_free(error);
  if (!handle) return std::nullopt;
  rsvg_handle_set_dpi(handle.get(), CSS_DPI);

  NaturalSize size;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &size.width, &size.height)) {
    // Some side is a percentage (an absent width or height is 100%): resolve it against the viewBox.
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &has_width, &width, &has_height, &height, &has_viewbox,
                                         &viewbox);
    size.width = side(width, has_viewbox, viewbox.width);
    size.height = side(height, has_viewbox, viewbox.height);
  }
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0) {
    return std::nullopt;
  }
  return size;
}

}  // namespace qv::images::detail
