// Sniffing placed graphics: the kind, the pixel size from the header and the natural size (SVG
// markup and EPS comments included) of any bytes.
#include "fuzz/fuzz_target.hpp"
#include "images/kinds.hpp"

QV_FUZZ_TARGET(image_kinds) {
  (void)qv::images::mime(data);
  (void)qv::images::is_svg(data);
  (void)qv::images::pixel_size(data);
  (void)qv::images::natural_size(data);
}
