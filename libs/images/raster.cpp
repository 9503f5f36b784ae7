/*
 * Picks a decoder for picture bytes by their content, reads the inks of CMYK TIFFs without passing
 * through RGB, and manages the zeroed memory behind decoded pixels. decode_rgba tests for
 * Photoshop and EPS first, then switches on the codec that guess_raster finds. decode_cmyk_tiff
 * works on the TIFF decoder directly and checks colour type, depth and tags before it reads
 * samples, so those refusals cost no decoding. PixelBuffer owns one block, and its size must stay
 * paired with the pointer because freeing needs both.
 */
#include "images/raster.hpp"

#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "base/heap.hpp"

#include "images/detail/codecs.hpp"
#include "images/detail/input.hpp"
#include "images/detail/limits.hpp"
#include "images/eps.hpp"
#include "images/psd.hpp"
#include "images/tiff.hpp"

namespace qv::images {
namespace {

using detail::Codec;

constexpr std::uint16_t TAG_INK_SET = 332;
constexpr std::uint16_t TAG_EXTRA_SAMPLES = 338;
constexpr std::uint64_t INK_SET_CMYK = 1;
constexpr std::uint64_t UNASSOCIATED_ALPHA = 2;

bool is_cmyk(TiffColorType t) { return t == TiffColorType::Cmyk || t == TiffColorType::Cmyka; }

}  // namespace

PixelBuffer::PixelBuffer(std::size_t size) : size_(size) {
  if (size == 0) return;
  data_ = reinterpret_cast<std::uint8_t*>(heap::alloc_zeroed(size));
  if (!data_) throw std::bad_alloc();
}

// Delegating allocates first. The guard is there because an empty buffer holds a null pointer,
// which memcpy must not be given even for zero bytes.
PixelBuffer::PixelBuffer(const PixelBuffer& other) : PixelBuffer(other.size_) {
  if (size_ > 0) std::memcpy(data_, other.data_, size_);
}

// The copy is complete before the move assignment touches this object, so a std::bad_alloc leaves
// the old pixels in place.
PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
  if (this != &other) *this = PixelBuffer(other);
  return *this;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    // Must run before size_ is replaced, since the block is freed with its own size. The self
    // check above matters too: without it the object would free its block and then keep the
    // dangling pointer.
    heap::free_zeroed(reinterpret_cast<std::byte*>(data_), size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PixelBuffer::~PixelBuffer() { heap::free_zeroed(reinterpret_cast<std::byte*>(data_), size_); }

void PixelBuffer::discard(std::size_t offset, std::size_t length) noexcept {
  heap::discard_zeroed(reinterpret_cast<std::byte*>(data_), size_, offset, length);
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
  return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
}

std::optional<RgbaRaster> decode_rgba(std::span<const std::uint8_t> bytes) {
  // Photoshop files decode through their own composite reader and EPS files through their preview;
  // neither kind reaches the raster codecs.
  if (detail::as_text(bytes).starts_with("8BPS")) return psd::decode(bytes);
  if (eps::is_eps(bytes)) return eps::preview_rgba(bytes);
  auto sig = detail::guess_raster(bytes);
  if (!sig) return std::nullopt;
  switch (sig->codec) {
    case Codec::Png: return detail::png_decode(bytes);
    case Codec::Jpeg: return detail::jpeg_decode(bytes);
    case Codec::Gif: return detail::gif_decode(bytes);
    case Codec::Webp: return detail::webp_decode(bytes);
    case Codec::Tiff: return detail::tiff_decode(bytes);
    case Codec::Bmp: return detail::bmp_decode(bytes);
    case Codec::Undecodable: return std::nullopt;
  }
  // Every case above returns, so only a value outside them gets here.
  return std::nullopt;
}

bool is_cmyk_tiff(std::span<const std::uint8_t> bytes) {
  auto dec = tiff_decoder(bytes);
  return dec && is_cmyk(dec->color_type());
}

std::optional<CmykRaster> decode_cmyk_tiff(std::span<const std::uint8_t> bytes) {
  auto dec = tiff_decoder(bytes);
  if (!dec || !is_cmyk(dec->color_type())) return std::nullopt;
  if (dec->bits_per_sample() != 8 && dec->bits_per_sample() != 16) return std::nullopt;
  // A file without InkSet passes, as TIFF's default is CMYK. One that has the tag must give
  // exactly one value, 1.
  if (dec->has_tag(TAG_INK_SET)) {
    auto ink_set = dec->tag_unsigned(TAG_INK_SET);
    if (!ink_set || ink_set->size() != 1 || (*ink_set)[0] != INK_SET_CMYK) return std::nullopt;
  }
  const bool with_alpha = dec->color_type() == TiffColorType::Cmyka;
  if (with_alpha) {
    // Only the first extra sample is checked, as it is the fifth sample of each pixel. A missing
    // tag is refused too, because nothing then says whether the colours were multiplied by alpha.
    auto extra = dec->tag_unsigned(TAG_EXTRA_SAMPLES);
    if (!extra || extra->empty() || (*extra)[0] != UNASSOCIATED_ALPHA) return std::nullopt;
  }
  const std::size_t spp = with_alpha ? 5 : 4;
  // Images stored as separate planes give nothing here (read_samples refuses them).
  auto samples = dec->read_samples();
  if (!samples) return std::nullopt;

  const std::size_t pixels = std::size_t{dec->width()} * dec->height();
  const std::size_t count = std::visit([](const auto& v) { return v.size(); }, *samples);
  // The loops below index by pixels and spp alone, so this check keeps them inside the samples: 17
  // x 13 pixels with alpha need 221 * 5 = 1105.
  if (count != pixels * spp) return std::nullopt;

  CmykRaster out;
  out.width = dec->width();
  out.height = dec->height();
  std::visit(
      [&](const auto& v) {
        auto to8 = [](auto s) {
          if constexpr (sizeof(s) == 1) {
            return s;
          } else {
            return detail::to8(s);
          }
        };
        if (!with_alpha) {
          out.cmyk.resize(count);
          for (std::size_t i = 0; i < count; ++i) out.cmyk[i] = to8(v[i]);
          return;
        }
        out.cmyk.resize(pixels * 4);
        std::vector<std::uint8_t> alpha(pixels);
        bool opaque = true;
        for (std::size_t p = 0; p < pixels; ++p) {
          // Five samples in, four inks out: pixel 2 reads samples 10 to 13 into bytes 8 to 11, and
          // sample 14 is its alpha.
          for (std::size_t k = 0; k < 4; ++k) out.cmyk[p * 4 + k] = to8(v[p * 5 + k]);
          alpha[p] = to8(v[p * 5 + 4]);
          opaque = opaque && alpha[p] == 255;
        }
        if (!opaque) out.alpha = std::move(alpha);
      },
      *samples);
  return out;
}

}  // namespace qv::images
