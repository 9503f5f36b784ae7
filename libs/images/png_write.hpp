#pragma once
// PNG files written from straight (not premultiplied) 8-bit RGBA pixels: the one PNG encoder of the
// program. The page renderer's images reach it through Rendered::to_png, which un-premultiplies each
// row on the way; exports that turn a decoded picture into a PNG file hand it their pixels as they are.
//
// The bytes depend on the pixels alone: zlib level 3 with libpng's adaptive row filters, no
// interlacing, no ancillary chunks, so the same pixels always give the same file.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qv::images {

// Writes row `y` (width × 4 bytes of straight RGBA) into `row`. Called once per row, top to bottom,
// from inside the encoder: it must not throw.
using PngRowSource = std::function<void(std::uint32_t y, std::uint8_t* row)>;

// An 8-bit RGBA PNG of `width` × `height` pixels whose rows come from `rows`. A side of 0 or above
// the PNG limit fails with libpng's message; memory the writer cannot have for its rows or its output
// is std::bad_alloc, as everywhere else.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                const PngRowSource& rows);

// The same from straight RGBA pixels, rows top to bottom without gaps; pixels past the end of a short
// buffer are written as zeros.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> rgba,
                                                                std::uint32_t width, std::uint32_t height);

}  // namespace qv::images
