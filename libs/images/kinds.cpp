/*
 * Sorts a graphic by its leading bytes and finds its size from headers or markup. One constant
 * signature table, searched through guess_raster, serves both mime, which reports the type, and
 * pixel_size, which uses the codec found to pick a header reader. natural_size handles SVG and EPS
 * itself and falls back on pixel_size, while linkable builds on mime and turns to the file name
 * last. Nothing is kept between calls, so they may come in any order.
 */
#include "images/kinds.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "base/utf8.hpp"
#include "doc/items/item.hpp"
#include "images/detail/codecs.hpp"
#include "images/detail/input.hpp"
#include "images/eps.hpp"
#include "images/psd.hpp"

namespace qv::images {
namespace {

using detail::as_text;
using detail::Codec;

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return as_text(bytes).starts_with(prefix);
}

// One row of the raster signature table: the leading bytes, with the positions set in `any` matching
// every byte (the RIFF length, the AVIF box size).
struct Row {
  // Written with the sv suffix so that embedded zero bytes count: the TIFF lead "II\x2a\x00" has
  // length 4, where a plain C string would end at 3. Dots at masked positions are placeholders.
  std::string_view lead;
  // Bit i stands for byte i, lowest bit first, so 0b1111'0000 skips bytes 4 to 7. A lead byte past
  // the first 16 could not be masked.
  std::uint16_t any;
  Codec codec;
  std::string_view mime;
};

using namespace std::string_view_literals;

// In the order the rows are tried; the first match wins.
constexpr std::array ROWS{
    Row{"\x89PNG\r\n\x1a\n"sv, 0, Codec::Png, mime_type::PNG},
    Row{"\xff\xd8\xff"sv, 0, Codec::Jpeg, mime_type::JPEG},
    Row{"GIF89a"sv, 0, Codec::Gif, mime_type::GIF},
    Row{"GIF87a"sv, 0, Codec::Gif, mime_type::GIF},
    Row{"RIFF....WEBP"sv, 0b1111'0000, Codec::Webp, mime_type::WEBP},
    Row{"MM\x00\x2a"sv, 0, Codec::Tiff, mime_type::TIFF},
    Row{"II\x2a\x00"sv, 0, Codec::Tiff, mime_type::TIFF},
    Row{"DDS "sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"BM"sv, 0, Codec::Bmp, mime_type::BMP},
    Row{"\x00\x00\x01\x00"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"#?RADIANCE"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"\x00\x00..ftypavif"sv, 0b1100, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"\x76\x2f\x31\x01"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"qoif"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"P1"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"P2"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"P3"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"P4"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"P5"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"P6"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"P7"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
    Row{"farbfeld"sv, 0, Codec::Undecodable, mime_type::OCTET_STREAM},
};

bool matches(const Row& row, std::span<const std::uint8_t> bytes) {
  // Keeps the loop below inside the file.
  if (bytes.size() < row.lead.size()) return false;
  for (std::size_t i = 0; i < row.lead.size(); ++i) {
    if ((row.any >> i) & 1u) continue;
    // Without the cast, a lead byte such as 0x89 would be negative where char is signed and would
    // never equal the file's 137.
    if (bytes[i] != static_cast<std::uint8_t>(row.lead[i])) return false;
  }
  return true;
}

bool is_psd(std::span<const std::uint8_t> bytes) { return starts_with(bytes, "8BPS"); }

}  // namespace

namespace detail {

// An Undecodable result still means a known signature; nothing means no row matched. mime gives
// both the same type.
std::optional<Signature> guess_raster(Bytes bytes) {
  for (const Row& row : ROWS) {
    if (matches(row, bytes)) return Signature{row.codec, row.mime};
  }
  return std::nullopt;
}

}  // namespace detail

std::string_view mime(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, "%PDF")) return mime_type::PDF;
  if (is_psd(bytes)) return mime_type::PSD;
  if (is_svg(bytes)) return mime_type::SVG;
  if (auto sig = detail::guess_raster(bytes)) return sig->mime;
  return mime_type::OCTET_STREAM;
}

bool is_svg(std::span<const std::uint8_t> bytes) {
  // first() needs a count within the span, hence the min. A tag cut by the limit is missed: "<svg"
  // starting at offset 4093 has three bytes in the window.
  std::string_view text = as_text(bytes.first(std::min<std::size_t>(bytes.size(), 4096)));
  std::size_t pos = 0;
  constexpr std::string_view BOM = "\xef\xbb\xbf";
  while (text.substr(pos).starts_with(BOM)) pos += BOM.size();
  // A byte that is not well-formed UTF-8 reads as U+FFFD, which is not white space: it ends the run.
  while (pos < text.size()) {
    // Decoding moves a copy, so the character that ends the run stays in the text for the '<'
    // test.
    std::size_t next = pos;
    if (!utf8::is_white_space(utf8::next_code_point(text, next))) break;
    pos = next;
  }
  text.remove_prefix(pos);
  return text.starts_with('<') && text.find("<svg") != std::string_view::npos;
}

std::optional<PixelSize> pixel_size(std::span<const std::uint8_t> bytes) {
  // Tested apart because the signature table has no PSD row.
  if (is_psd(bytes)) {
    // The decoder's own header checks: a damaged header must not size a frame absurdly.
    const std::optional<psd::Header> h = psd::header(bytes);
    if (!h) return std::nullopt;
    return PixelSize{h->width, h->height};
  }
  auto sig = detail::guess_raster(bytes);
  if (!sig) return std::nullopt;
  switch (sig->codec) {
    case Codec::Png: return detail::png_size(bytes);
    case Codec::Jpeg: return detail::jpeg_size(bytes);
    case Codec::Gif: return detail::gif_size(bytes);
    case Codec::Webp: return detail::webp_size(bytes);
    case Codec::Tiff: return detail::tiff_size(bytes);
    case Codec::Bmp: return detail::bmp_size(bytes);
    case Codec::Undecodable: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<NaturalSize> natural_size(std::span<const std::uint8_t> bytes) {
  if (is_svg(bytes)) {
    auto px = detail::svg_size(bytes);
    if (!px) return std::nullopt;
    // CSS has 96 pixels to the inch against 72 points, so 200 pixels become 150 points.
    return NaturalSize{px->width * 0.75, px->height * 0.75};
  }
  if (eps::is_eps(bytes)) {
    auto box = eps::bounding_box(bytes);
    if (!box) return std::nullopt;
    double w = box->x1 - box->x0;
    double h = box->y1 - box->y0;
    // The finite test is needed beside the sign test: NaN compares false with 0 and infinity is
    // above it. A reversed box gives a negative side and is refused.
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return std::nullopt;
    return NaturalSize{w, h};
  }
  auto px = pixel_size(bytes);
  if (!px) return std::nullopt;
  return NaturalSize{static_cast<double>(px->width), static_cast<double>(px->height)};
}

bool linkable(std::span<const std::uint8_t> bytes, std::string_view file_name) {
  if (mime(bytes) != mime_type::OCTET_STREAM) return true;
  if (eps::is_eps(bytes)) return true;
  // Reached by recognised but undecodable pictures too: a DDS file is refused unless its name
  // passes as media.
  return item::media_mime(file_name).has_value();
}

}  // namespace qv::images
