// Placed SVG drawings from outside: parsing and drawing any bytes at 64 pixels.
#include "fuzz/fuzz_target.hpp"
#include "images/svg.hpp"

QV_FUZZ_TARGET(svg_render) { (void)qv::images::render_svg(data, 64); }
