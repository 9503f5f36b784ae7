#pragma once
// Rasterising one page of a PDF in memory with poppler (pdf_raster.cpp, the one file that sees it).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::detail {

// Page `index` (from 0) drawn into a width × height picture, premultiplied RGBA8 rows top to bottom:
// the page's visible area with its own rotation applied, its top-left corner at the picture's, scaled
// by `scale` pixels per PDF unit on both axes; whatever the page leaves unpainted stays transparent.
// Nothing when poppler cannot open the bytes with an empty password, the page does not exist, or the
// picture cannot be made.
std::optional<std::vector<std::uint8_t>> pdf_rasterize(const std::uint8_t* data, std::size_t size, std::uint64_t index,
                                                       double scale, std::uint32_t width, std::uint32_t height);

}  // namespace qv::detail
