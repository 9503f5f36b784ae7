#pragma once
// Drawing a large raster of a placed SVG in horizontal bands on several threads (svg.cpp).
#include <cstdint>
#include <optional>
#include <span>

#include "images/svg.hpp"

namespace qv::images::detail {

// Whether every band of the drawing lands on the very pixels the whole drawing has. cairo places a
// gradient or a surface (a pattern tile, an image, a filter's result) through a fixed-point matrix
// whose rounding it centres on the extents of each operation, which a band cuts: such drawings differ
// by up to 4 levels in every pixel those sources paint, and are drawn whole. Paths, strokes, dashes,
// clips, masks of plain paint, group opacity, markers and text agree to the bit. The test is on the
// markup, ASCII letters in either case: no "gradient", "pattern", "image" or "filter" (element, CSS
// filter function or property), and no character reference, which could spell one inside a style.
bool svg_bands_agree(std::span<const std::uint8_t> bytes);

// render_svg drawn in `bands` bands (at least 1, one whole drawing), the first with the tree's own
// handle and each other with a handle parsed for it on a thread of its own, whatever the drawing and
// the raster's size: for the tests and benchmarks that compare the bands with the whole. Nothing
// where render_svg gives nothing, or when the tree kept no markup to parse again (bands past the
// first are then drawn by the tree's handle in turn).
std::optional<PremultipliedRaster> render_svg_in_bands(const SvgTree& tree, std::uint32_t size, std::uint32_t bands);

}  // namespace qv::images::detail
