// The preview of EPS files (the DOS TIFF preview, filled rectangles, the placeholder): a file with a
// bounding box always has a preview that decodes, of the box's size.
#include <cmath>
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"
#include "images/eps.hpp"
#include "images/kinds.hpp"
#include "images/raster.hpp"

QV_FUZZ_TARGET(eps_proxy) {
  const auto proxy = qv::images::eps::eps_proxy(data);
  const auto box = qv::images::eps::bounding_box(data);
  if (proxy.has_value() != box.has_value()) std::abort();
  if (!proxy) return;
  if (proxy->width != box->x1 - box->x0 || proxy->height != box->y1 - box->y0) std::abort();
  if (!qv::images::pixel_size(proxy->image)) std::abort();
}
