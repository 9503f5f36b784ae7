// The one file that sees giflib. Only the records up to the first image are read, one line at a
// time (never DGifSlurp, which would load every frame of an animation).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "images/detail/codecs.hpp"
#include "images/detail/input.hpp"
#include "images/detail/limits.hpp"

namespace qv::images::detail {
namespace {

int read_bytes(GifFileType* gif, GifByteType* out, int n) {
  if (n <= 0) return 0;
  return static_cast<int>(static_cast<MemoryInput*>(gif->UserData)->read(out, static_cast<std::size_t>(n)));
}

struct File {
  MemoryInput in;
  GifFileType* gif = nullptr;

  explicit File(Bytes bytes) : in(bytes) {
    int error = 0;
    gif = DGifOpen(&in, read_bytes, &error);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// The transparent colour index of a graphic control extension, or -1.
int transparent_index(const GifByteType* ext) {
  if (!ext || ext[0] < 4 || (ext[1] & 1) == 0) return -1;
  return ext[4];
}

}  // namespace

std::optional<PixelSize> gif_size(Bytes bytes) {
  File file(bytes);
  if (!file.gif) return std::nullopt;
  return PixelSize{static_cast<std::uint32_t>(file.gif->SWidth),
                   static_cast<std::uint32_t>(file.gif->SHeight)};
}

// The first frame set on the logical screen at its position; the rest of the screen, and the frame's
// transparent pixels, stay transparent black.
std::optional<RgbaRaster> gif_decode(Bytes bytes) {
  File file(bytes);
  GifFileType* gif = file.gif;
  if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0) return std::nullopt;
  auto screen_w = static_cast<std::uint32_t>(gif->SWidth);
  auto screen_h = static_cast<std::uint32_t>(gif->SHeight);
  if (!bytes_within(screen_w, screen_h, 4, MAX_ALLOC)) return std::nullopt;

  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return std::nullopt;
    if (type == TERMINATE_RECORD_TYPE) return std::nullopt;  // no image at all
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type != EXTENSION_RECORD_TYPE) return std::nullopt;
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return std::nullopt;
    // A later control block (before the image) replaces an earlier one.
    if (code == GRAPHICS_EXT_FUNC_CODE) transparent = transparent_index(ext);
    while (ext) {
      if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return std::nullopt;
    }
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) return std::nullopt;
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0) return std::nullopt;
  auto frame_w = static_cast<std::uint32_t>(frame.Width);
  auto frame_h = static_cast<std::uint32_t>(frame.Height);
  if (!bytes_within(frame_w, frame_h, 4, MAX_ALLOC)) return std::nullopt;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || !map->Colors || map->ColorCount <= 0) return std::nullopt;

  auto raster = new_raster(screen_w, screen_h);
  if (!raster) return std::nullopt;
  std::vector<GifPixelType> line(frame_w);

  // Interlaced frames store rows in four passes: every 8th from 0, every 8th from 4, every 4th from
  // 2, every 2nd from 1.
  constexpr std::uint32_t START[4] = {0, 4, 2, 1};
  constexpr std::uint32_t STEP[4] = {8, 8, 4, 2};
  int passes = frame.Interlace ? 4 : 1;
  auto left = static_cast<std::uint32_t>(frame.Left);
  auto top = static_cast<std::uint32_t>(frame.Top);
  for (int pass = 0; pass < passes; ++pass) {
    std::uint32_t start = frame.Interlace ? START[pass] : 0;
    std::uint32_t step = frame.Interlace ? STEP[pass] : 1;
    for (std::uint32_t y = start; y < frame_h; y += step) {
      if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return std::nullopt;
      std::uint32_t sy = top + y;
      if (sy >= screen_h || left >= screen_w) continue;
      std::uint8_t* row = raster->pixels.data() + std::size_t{sy} * screen_w * 4;
      std::uint32_t visible = std::min(frame_w, screen_w - left);
      for (std::uint32_t x = 0; x < visible; ++x) {
        int index = line[x];
        std::uint8_t* px = row + std::size_t{left + x} * 4;
        if (index == transparent) continue;
        if (index >= map->ColorCount) {  // outside the colour map: opaque black
          px[3] = 255;
          continue;
        }
        const GifColorType& c = map->Colors[index];
        px[0] = c.Red;
        px[1] = c.Green;
        px[2] = c.Blue;
        px[3] = 255;
      }
    }
  }
  return raster;
}

}  // namespace qv::images::detail
