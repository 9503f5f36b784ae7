// The one file that sees libwebp. Files go through the demuxer, so a still image and an animation
// are read alike: the canvas size, then the first frame decoded straight into its place on the canvas.
#include <webp/decode.h>
#include <webp/demux.h>

#include "images/detail/codecs.hpp"
#include "images/detail/limits.hpp"

namespace qv::images::detail {
namespace {

struct Demux {
  WebPDemuxer* demux = nullptr;
  explicit Demux(Bytes bytes) {
    WebPData data{bytes.data(), bytes.size()};
    demux = WebPDemux(&data);
  }
  Demux(const Demux&) = delete;
  Demux& operator=(const Demux&) = delete;
  ~Demux() { WebPDemuxDelete(demux); }
};

struct Frame {
  WebPIterator iter{};
  bool valid = false;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  explicit Frame(WebPDemuxer* demux) { valid = WebPDemuxGetFrame(demux, 1, &iter) != 0; }
  ~Frame() {
    if (valid) WebPDemuxReleaseIterator(&iter);
  }
};

}  // namespace

std::optional<PixelSize> webp_size(Bytes bytes) {
  int width = 0;
  int height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  return PixelSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

// The first frame on a transparent canvas: an animation's first frame is blended onto nothing, so it
// is simply copied.
std::optional<RgbaRaster> webp_decode(Bytes bytes) {
  Demux demux(bytes);
  if (!demux.demux) return std::nullopt;
  std::uint32_t canvas_w = WebPDemuxGetI(demux.demux, WEBP_FF_CANVAS_WIDTH);
  std::uint32_t canvas_h = WebPDemuxGetI(demux.demux, WEBP_FF_CANVAS_HEIGHT);
  if (!bytes_within(canvas_w, canvas_h, 4, MAX_ALLOC)) return std::nullopt;
  Frame frame(demux.demux);
  if (!frame.valid) return std::nullopt;
  const WebPIterator& it = frame.iter;
  // The demuxer keeps frames inside the canvas; checked again because the writes below rely on it.
  if (it.x_offset < 0 || it.y_offset < 0 || it.width <= 0 || it.height <= 0 ||
      static_cast<std::uint64_t>(it.x_offset) + static_cast<std::uint64_t>(it.width) > canvas_w ||
      static_cast<std::uint64_t>(it.y_offset) + static_cast<std::uint64_t>(it.height) > canvas_h) {
    return std::nullopt;
  }
  auto raster = new_raster(canvas_w, canvas_h);
  if (!raster) return std::nullopt;

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::nullopt;
  if (WebPGetFeatures(it.fragment.bytes, it.fragment.size, &config.input) != VP8_STATUS_OK ||
      config.input.width != it.width || config.input.height != it.height) {
    return std::nullopt;
  }
  std::size_t stride = std::size_t{canvas_w} * 4;
  std::size_t offset = static_cast<std::size_t>(it.y_offset) * stride + static_cast<std::size_t>(it.x_offset) * 4;
  config.output.colorspace = MODE_RGBA;  // straight alpha
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = raster->pixels.data() + offset;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = raster->pixels.size() - offset;
  VP8StatusCode status = WebPDecode(it.fragment.bytes, it.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::nullopt;
  return raster;
}

}  // namespace qv::images::detail
