// The placed raster images of an export: each file prepared once, however often and under whatever
// names it is placed. JPEG files every reader decodes pass through as they are; CMYK TIFFs keep their
// inks; everything else is embedded losslessly or, when images are to be compressed and the picture is
// opaque, re-encoded as JPEG.
#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "color/icc_profile.hpp"
#include "color/output_profile.hpp"
#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "images/icc.hpp"
#include "images/jpeg.hpp"
#include "images/kinds.hpp"
#include "images/raster.hpp"
#include "pdf/document.hpp"
#include "pdf/detail/export_util.hpp"
#include "pdf/exporter.hpp"
#include "pdf/image.hpp"

namespace qv::pdf {
namespace {

constexpr std::string_view kCmykTiffNote =
    "converted to RGB (a CMYK TIFF that is planar, has premultiplied alpha, uses other inks or is over 256 MiB)";
constexpr int kImageJpegQuality = 90;

std::shared_ptr<const EmbeddedImage> held_image(std::expected<EmbeddedImage, Error> image) {
  if (!image) return nullptr;
  return std::make_shared<const EmbeddedImage>(*image);
}

bool raster_opaque(const images::RgbaRaster& raster) {
  const std::uint8_t* p = raster.pixels.data();
  const std::size_t n = raster.pixels.size();
  for (std::size_t i = 3; i < n; i += 4) {
    if (p[i] != 255) return false;
  }
  return true;
}

// The picture's alpha as a plane of its own, and its colour packed in place to grey (every pixel
// R = G = B) or RGB: the raster's own memory holds the samples, so no second copy of a large picture
// is made.
std::shared_ptr<const EmbeddedImage> embed_raster(Document& writer, images::RgbaRaster& raster, bool interpolate,
                                                  std::span<const std::uint8_t> icc) {
  const std::size_t pixels = std::size_t{raster.width} * raster.height;
  std::uint8_t* p = raster.pixels.data();
  std::vector<std::uint8_t> alpha;
  if (!raster_opaque(raster)) {
    alpha.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) alpha[i] = p[i * 4 + 3];
  }
  bool grey = true;
  for (std::size_t i = 0; i < pixels && grey; ++i) grey = p[i * 4] == p[i * 4 + 1] && p[i * 4] == p[i * 4 + 2];
  const std::size_t n = grey ? 1 : 3;
  for (std::size_t i = 0; i < pixels; ++i) {
    for (std::size_t k = 0; k < n; ++k) p[i * n + k] = p[i * 4 + k];
  }
  ImagePixels px;
  px.space = grey ? ImageSpace::Gray : ImageSpace::Rgb;
  px.width = raster.width;
  px.height = raster.height;
  px.samples = {p, pixels * n};
  px.alpha = alpha;
  px.interpolate = interpolate;
  // A profile tags colour only: grey samples stay DeviceGray.
  if (!grey) px.icc = icc;
  return held_image(writer.add_image(px));
}

}  // namespace

std::string detail::file_key(std::span<const std::uint8_t> bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  std::string k(16, '\0');
  std::memcpy(k.data(), &h.low64, 8);
  std::memcpy(k.data() + 8, &h.high64, 8);
  return k;
}

std::optional<std::vector<std::uint8_t>> embedded_icc(std::span<const std::uint8_t> file) {
  return images::embedded_icc(file);
}

std::vector<std::uint8_t> rgb_icc(std::span<const std::uint8_t> file) {
  if (std::optional<std::vector<std::uint8_t>> own = embedded_icc(file)) {
    const auto profile = cms::IccProfile::from_bytes(std::string("embedded"), *own);
    if (profile && profile->kind() == cms::ProfileKind::Rgb) return std::move(*own);
  }
  return cms::icc_out::srgb_icc();
}

bool untagged_rgb(std::span<const std::uint8_t> file) {
  if (embedded_icc(file)) return false;
  const std::optional<images::RgbaRaster> raster = images::decode_rgba(file);
  if (!raster) return false;
  const std::uint8_t* p = raster->pixels.data();
  const std::size_t n = raster->pixels.size();
  for (std::size_t i = 0; i + 3 < n; i += 4) {
    if (p[i] != p[i + 1] || p[i] != p[i + 2]) return true;
  }
  return false;
}

std::shared_ptr<const EmbeddedImage> lossless(Document& writer, std::span<const std::uint8_t> file, bool interpolate,
                                              bool tag_icc) {
  std::optional<images::RgbaRaster> raster = images::decode_rgba(file);
  if (!raster || raster->width == 0 || raster->height == 0) return nullptr;
  const std::vector<std::uint8_t> icc = tag_icc ? rgb_icc(file) : std::vector<std::uint8_t>();
  return embed_raster(writer, *raster, interpolate, icc);
}

// A JPEG of RGB pixels re-encoded from the placed file, embedded as it stands.
std::shared_ptr<const EmbeddedImage> rgb_jpeg(Document& writer, std::span<const std::uint8_t> jpeg, std::uint32_t width,
                                              std::uint32_t height, bool interpolate, std::span<const std::uint8_t> icc) {
  JpegFile file;
  file.icc = icc;
  file.bytes = jpeg;
  file.width = width;
  file.height = height;
  file.components = 3;
  file.interpolate = interpolate;
  return held_image(writer.add_jpeg(file));
}

std::shared_ptr<const EmbeddedImage> cmyk_tiff(Document& writer, std::span<const std::uint8_t> file, bool interpolate) {
  std::optional<images::CmykRaster> raster = images::decode_cmyk_tiff(file);
  if (!raster) return nullptr;
  const std::uint64_t pixels = std::uint64_t{raster->width} * raster->height;
  if (pixels == 0 || raster->cmyk.size() != pixels * 4 || (raster->alpha && raster->alpha->size() != pixels)) {
    return nullptr;
  }
  ImagePixels px;
  px.space = ImageSpace::Cmyk;
  px.width = raster->width;
  px.height = raster->height;
  px.samples = raster->cmyk;
  if (raster->alpha) px.alpha = *raster->alpha;
  px.interpolate = interpolate;
  return held_image(writer.add_image(px));
}

std::shared_ptr<const EmbeddedImage> Exporter::raster_image(const Asset& asset) {
  if (const auto it = images.find(asset.id); it != images.end()) return it->second;
  static const std::vector<std::uint8_t> kEmpty;
  const std::vector<std::uint8_t>& bytes = asset.bytes ? *asset.bytes : kEmpty;
  const std::string key = detail::file_key(bytes);
  const auto range = image_data.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    if (!Asset::same_bytes(it->second.bytes, asset.bytes)) continue;
    images[asset.id] = it->second.image;
    if (it->second.note) warn(asset.name + ": " + *it->second.note);
    if (!it->second.image) warn_missing(asset);
    return it->second.image;
  }

  std::optional<std::string> note;
  std::shared_ptr<const EmbeddedImage> image;
  if (writer != nullptr && !bytes.empty()) image = prepare_raster(bytes, &note);
  if (note) warn(asset.name + ": " + *note);
  if (!image) warn_missing(asset);
  image_data.emplace(key, PreparedImage{asset.bytes, image, note});
  images[asset.id] = image;
  return image;
}

void Exporter::warn_missing(const Asset& asset) {
  const bool has_bytes = asset.bytes && !asset.bytes->empty();
  if (has_bytes) {
    warn("image `" + asset.name + "` could not be decoded and was skipped");
  } else {
    warn("image `" + asset.name + "` is missing" + (asset.link ? " (" + *asset.link + ")" : std::string()) +
         " and was skipped");
  }
}

std::shared_ptr<const EmbeddedImage> Exporter::prepare_raster(std::span<const std::uint8_t> bytes,
                                                              std::optional<std::string>* note) {
  Document& w = *writer;
  const bool interpolate = options.standard == Standard::None && cmyk_ok;
  const bool tag_icc = options.standard == Standard::PdfX4;
  const std::string_view kind = images::mime(bytes);
  // Under PDF/X-4 every RGB picture says what its RGB is; CMYK and grey stay device colour.
  std::optional<std::vector<std::uint8_t>> icc;
  const auto profile = [&]() -> std::span<const std::uint8_t> {
    if (!tag_icc) return {};
    if (!icc) icc = rgb_icc(bytes);
    return *icc;
  };

  if (kind == images::mime_type::JPEG) {
    // Only files every reader decodes pass through: 8-bit, one, three or four components, Huffman
    // coded, every scan whole; and no CMYK where the file allows none. Others are decoded, so a damaged
    // file shows what can be read of it in a stream every reader takes.
    const std::optional<images::JpegHeader> h = images::jpeg_header(bytes);
    if (h && h->precision == 8 && h->coding != images::JpegCoding::Arithmetic &&
        (h->components == 1 || h->components == 3 || (h->components == 4 && !pdfa)) && images::jpeg_intact(bytes)) {
      JpegFile file;
      file.bytes = bytes;
      file.width = h->width;
      file.height = h->height;
      file.components = h->components;
      file.inverted = h->adobe;
      file.interpolate = interpolate;
      if (h->components == 3) file.icc = profile();
      if (auto image = held_image(w.add_jpeg(file))) return image;
    }
    return lossless(w, bytes, interpolate, tag_icc);
  }

  if ((kind == images::mime_type::TIFF || kind == images::mime_type::OCTET_STREAM) && !pdfa && images::is_cmyk_tiff(bytes)) {
    if (auto image = cmyk_tiff(w, bytes, interpolate)) return image;
    *note = std::string(kCmykTiffNote);
    return lossless(w, bytes, interpolate, tag_icc);
  }

  if (options.compress_images) {
    // An opaque PNG is re-encoded as its rows are read, never held whole; every other file, and a
    // PNG that road turns down (a pixel not opaque, interlaced, 16-bit, damaged), is decoded whole.
    if (kind == images::mime_type::PNG) {
      if (const std::optional<images::ReencodedJpeg> jpeg = images::png_as_jpeg(bytes, kImageJpegQuality)) {
        if (auto image = rgb_jpeg(w, jpeg->bytes, jpeg->width, jpeg->height, interpolate, profile())) return image;
        return lossless(w, bytes, interpolate, tag_icc);
      }
    }
    std::optional<images::RgbaRaster> raster = images::decode_rgba(bytes);
    if (!raster || raster->width == 0 || raster->height == 0) return nullptr;
    if (!raster_opaque(*raster)) return embed_raster(w, *raster, interpolate, profile());
    // Opaque pictures are re-encoded as JPEG from their RGB, packed in place.
    const std::size_t pixels = std::size_t{raster->width} * raster->height;
    std::uint8_t* p = raster->pixels.data();
    for (std::size_t i = 0; i < pixels; ++i) {
      p[i * 3] = p[i * 4];
      p[i * 3 + 1] = p[i * 4 + 1];
      p[i * 3 + 2] = p[i * 4 + 2];
    }
    const std::optional<std::vector<std::uint8_t>> jpeg =
        images::encode_jpeg_rgb({p, pixels * 3}, raster->width, raster->height, kImageJpegQuality);
    if (jpeg) {
      if (auto image = rgb_jpeg(w, *jpeg, raster->width, raster->height, interpolate, profile())) return image;
    }
    return lossless(w, bytes, interpolate, tag_icc);
  }
  return lossless(w, bytes, interpolate, tag_icc);
}

}  // namespace qv::pdf
