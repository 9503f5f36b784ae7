#pragma once
// The pixels of placed files for drawing: the decoding of one page of a placed file, and the
// process-wide cache of decoded pictures and their pre-halved copies ("mip levels") that every
// renderer and thread shares, so redraws at the same zoom decode nothing and a small image on screen
// never samples a huge bitmap.
//
// Process-wide state: images::CACHE (in image_cache.cpp), one mutex over the entries, the failed
// decodes, the total cost and a use counter. Each operation holds the mutex only for its own map work;
// decoding and halving run without it, and no other lock is taken while it is held. Two threads that
// miss the same key may both decode; the later store replaces the earlier entry.
//
// Keys are the identity (address) of a placed file's shared byte buffer, the page and the level; an
// entry keeps its buffer alive, so the address cannot be reused by another buffer while the entry
// lives. A second byte-identical buffer is a different key.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "render/rendered.hpp"

namespace qv {

// The pixels of page `page` of a placed file, premultiplied RGBA8, each side 1 to 65,535: for bytes
// beginning "%PDF" the page rendered with its longest side at 3000 pixels (render_pdf_page); for SVG
// markup the drawing with its longer side at 3000 pixels (images::render_svg); the raster formats
// images::decode_rgba reads, Photoshop composites and EPS previews included (CMYK TIFFs it cannot open
// come through images::decode_cmyk_tiff, their inks shown by a plain complement), each colour channel
// premultiplied as (c × a + 127) ÷ 255. The page only matters to PDFs. Nothing for bytes that do not
// decode and for a side of 0 or above 65,535; std::bad_alloc when the pixels' memory cannot be had.
std::optional<Rendered> decode_pixmap_page(std::span<const std::uint8_t> bytes, std::uint32_t page);

namespace images {

using Pixmap = std::shared_ptr<const Rendered>;
using ByteBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

// Eviction starts when the total cost (width × height × 4 of every pixmap, counted from its sides)
// exceeds kEvictAbove and removes the least recently used entries until it is at most kEvictTo.
inline constexpr std::uint64_t kEvictAbove = 805'306'368;  // 768 MiB
inline constexpr std::uint64_t kEvictTo = 603'979'776;     // 576 MiB
inline constexpr std::uint8_t kMaxLevel = 8;
// A level is made only from a level whose width and height both exceed this.
inline constexpr std::uint32_t kMinHalvingSide = 64;
// A level is good enough while its pixels per point are at least this many times the device scale.
inline constexpr double kResolutionSafety = 1.2;

// The pixmap under (buffer identity, page, level), marked as just used; null when absent.
Pixmap lookup(const void* buffer, std::uint32_t page, std::uint8_t level);
// Enters the pixmap, keeping a reference to `buffer`, replacing an entry under the same key; then
// evicts past the budget. The entry just stored always stays, even when it alone is over the budget.
void store(const ByteBuffer& buffer, std::uint32_t page, std::uint8_t level, Pixmap pixmap);
// Level 0 of (buffer, page): cached, or decoded by decode_pixmap_page and stored. A buffer and page
// that failed once are remembered and never decoded again while the buffer lives; the record keeps
// no bytes (it holds the buffer weakly, matched through its owner, so a new buffer that reuses a
// freed one's address is decoded afresh).
Pixmap decoded(const ByteBuffer& buffer, std::uint32_t page);
// The coarsest level whose nominal resolution (base pixels per point of `width`, halved per level)
// is still at least kResolutionSafety × `scale`, within the side and depth limits; null when the file
// does not decode.
Pixmap mip(const ByteBuffer& buffer, std::uint32_t page, double width, double scale);

// Half the size (a side below 2 stays 1): each pixel the 2 × 2 average of its source pixels, every
// premultiplied channel summed and shifted right by 2; an odd last column or row is dropped, a
// 1-pixel side repeats.
Rendered halve(const Rendered& src);

// What the cache holds now, for tests and diagnostics.
struct CacheStats {
  std::uint64_t entries = 0;
  std::uint64_t total = 0;    // bytes, as counted for the budget
  std::uint64_t failed = 0;   // remembered failed decodes whose buffers still live
  std::uint64_t decodes = 0;  // decode_pixmap_page calls made by `decoded` in this process
};
CacheStats cache_stats();

}  // namespace images

// The picture as separation plate `plate` shows it (plate_grey of every pixel that is not fully
// transparent), cached process-wide per source pixmap and plate; past 32 pictures the cache starts
// empty again.
images::Pixmap plate_pixmap(const images::Pixmap& pixels, std::uint8_t plate);

}  // namespace qv
