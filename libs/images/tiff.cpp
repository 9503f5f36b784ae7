// TIFF files opened on bytes in memory through libtiff's client interface. Before libtiff reads the
// first directory, the directory is scanned here, so the tags that decoding reads can be held to 1 MiB
// each and tags can be looked up by number with their stored types; libtiff itself runs with its
// single-allocation limit at 128 MiB and prints nothing.
#include "images/tiff.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/bytes.hpp"
#include "base/log.hpp"
#include "base/shared_library.hpp"
#include "images/detail/limits.hpp"
#include "images/detail/tiff_impl.hpp"

namespace qv::images {
namespace {

using Impl = TiffDecoder::Impl;

// The unsigned integer types, the only ones that tag_unsigned turns into numbers.
constexpr std::uint16_t TYPE_BYTE = 1, TYPE_SHORT = 3, TYPE_LONG = 4, TYPE_LONG8 = 16;

// Bytes for one value of a stored type. The 0 for an unknown type makes scan_directory leave the
// entry out, so such a tag cannot be found later.
std::uint64_t type_size(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;          // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                          // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;        // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // rationals, DOUBLE, 64-bit
    default: return 0;                                 // unknown: libtiff skips it too
  }
}

// The tags that libtiff or the decoders here read to decode the first image.
constexpr std::array<std::uint16_t, 26> DECODING_TAGS{
    256, 257, 258, 259, 262, 266, 273, 274, 277, 278, 279, 284, 317,
    320, 322, 323, 324, 325, 332, 338, 339, 347, 529, 530, 531, 532};

// Reads numbers in the file's byte order. The order can be switched after construction, because
// the mark that decides it is itself read through this reader.
struct Reader {
  ByteReader r;
  bool big;
  std::optional<std::uint16_t> u16() { return big ? r.u16be() : r.u16le(); }
  std::optional<std::uint32_t> u32() { return big ? r.u32be() : r.u32le(); }
  std::optional<std::uint64_t> u64() { return big ? r.u64be() : r.u64le(); }
};

// Reads the header and the first directory's entries; false when they do not fit in the file or a
// decoding tag is over 1 MiB.
bool scan_directory(Impl& im) {
  Reader rd{ByteReader(im.bytes), false};
  auto order = rd.r.bytes(2);
  if (!order) return false;
  if ((*order)[0] == 'M' && (*order)[1] == 'M') {
    rd.big = true;
  } else if (!((*order)[0] == 'I' && (*order)[1] == 'I')) {
    return false;
  }
  im.big_endian = rd.big;
  auto magic = rd.u16();
  if (!magic) return false;
  // 43 marks BigTIFF, with 64-bit offsets and counts, and 42 the classic form with 32-bit offsets.
  bool bigtiff = *magic == 43;
  if (!bigtiff && *magic != 42) return false;
  std::uint64_t ifd = 0;
  if (bigtiff) {
    auto offset_size = rd.u16();
    auto zero = rd.u16();
    auto off = rd.u64();
    if (!offset_size || !zero || !off || *offset_size != 8 || *zero != 0) return false;
    ifd = *off;
  } else {
    auto off = rd.u32();
    if (!off) return false;
    ifd = *off;
  }
  // The 64-bit offset is compared with the file's size before the cast, which could otherwise cut
  // it down to a valid-looking position where size_t is narrower.
  if (ifd > im.bytes.size() || !rd.r.seek(static_cast<std::size_t>(ifd))) return false;
  std::uint64_t count = 0;
  if (bigtiff) {
    auto n = rd.u64();
    if (!n) return false;
    count = *n;
  } else {
    auto n = rd.u16();
    if (!n) return false;
    count = *n;
  }
  // An entry is tag, type, count and value field: 2 + 2 + 8 + 8 = 20 bytes in BigTIFF, 2 + 2 + 4 +
  // 4 = 12 in the classic form.
  const std::uint64_t entry_size = bigtiff ? 20 : 12;
  const std::uint64_t inline_size = bigtiff ? 8 : 4;
  if (count > rd.r.remaining() / entry_size) return false;  // bounds the loop by the file's size
  for (std::uint64_t i = 0; i < count; ++i) {
    Impl::Entry e;
    // The reads in this loop are dereferenced without a test; the check on count above guarantees
    // that every entry is present in full.
    e.tag = *rd.u16();
    e.type = *rd.u16();
    e.count = bigtiff ? *rd.u64() : *rd.u32();
    // Taken before the field is read, as this is where a value small enough to be stored inline
    // begins.
    std::uint64_t value_field = rd.r.pos();
    // Read even for entries that are then skipped, so that the reader stands at the next entry.
    std::uint64_t offset = bigtiff ? *rd.u64() : *rd.u32();
    std::uint64_t unit = type_size(e.type);
    if (unit == 0) continue;
    // A huge count is replaced by one byte over the limit instead of being multiplied, since 2^61
    // values of 8 bytes would wrap to 0 and pass. A smaller count can still be too large: 200,000
    // LONG8 values are 1,600,000 bytes, over 1 MiB.
    std::uint64_t bytes = e.count > detail::TIFF_MAX_TAG ? detail::TIFF_MAX_TAG + 1 : e.count * unit;
    bool decoding = std::find(DECODING_TAGS.begin(), DECODING_TAGS.end(), e.tag) != DECODING_TAGS.end();
    if (decoding && bytes > detail::TIFF_MAX_TAG) return false;
    // Two SHORTs take 4 bytes and sit in the field itself; three take 6, so a classic file stores
    // them elsewhere and the field holds their offset. That offset is not checked here but when
    // tag_unsigned reads the values.
    e.offset = bytes <= inline_size ? value_field : offset;
    im.entries.push_back(e);
  }
  return true;
}

// libtiff's client procedures over Impl::stream.
tmsize_t stream_read(thandle_t h, void* buf, tmsize_t n) {
  // The count is signed; a negative one would become enormous in the cast below.
  if (n <= 0) return 0;
  return static_cast<tmsize_t>(static_cast<detail::MemoryInput*>(h)->read(buf, static_cast<std::size_t>(n)));
}
tmsize_t stream_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t stream_seek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<detail::MemoryInput*>(h);
  // toff_t is unsigned, so a step backwards arrives as a very large number and the sum wraps to
  // the right place: position 100 with an offset of -4 gives 96.
  std::uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
  s->pos = base + offset;  // may lie past the end; reads there give nothing
  return s->pos;
}
int stream_close(thandle_t) { return 0; }
toff_t stream_size(thandle_t h) { return static_cast<detail::MemoryInput*>(h)->size; }
// Answering 0 says that there is no mapping, which leaves libtiff with the read and seek
// procedures.
int stream_map(thandle_t, void**, toff_t*) { return 0; }
void stream_unmap(thandle_t, void*, toff_t) {}

// A non-zero result tells libtiff that the message has been dealt with, so it does not go on to
// the process-wide handler that would print it.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A known type needs both the photometric value and a matching number of samples: RGB with 3
// samples is Rgb, with 4 Rgba, and with 5 Other.
TiffColorType color_type_of(const Impl& im) {
  if (!im.has_photometric) return TiffColorType::Other;
  switch (im.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      return im.spp == 1 ? TiffColorType::Gray : im.spp == 2 ? TiffColorType::GrayAlpha : TiffColorType::Other;
    case PHOTOMETRIC_RGB:
      return im.spp == 3 ? TiffColorType::Rgb : im.spp == 4 ? TiffColorType::Rgba : TiffColorType::Other;
    case PHOTOMETRIC_PALETTE:
      return im.spp == 1 ? TiffColorType::Palette : TiffColorType::Other;
    case PHOTOMETRIC_SEPARATED:
      return im.spp == 4 ? TiffColorType::Cmyk : im.spp == 5 ? TiffColorType::Cmyka : TiffColorType::Other;
    case PHOTOMETRIC_YCBCR:
      return im.spp == 3 ? TiffColorType::YCbCr : TiffColorType::Other;
    default:
      return TiffColorType::Other;
  }
}

}  // namespace

// Entries stay in file order, so the first wins when a tag is repeated. The pointer leads into the
// list and lives no longer than the Impl.
const Impl::Entry* Impl::find(std::uint16_t tag) const {
  for (const Entry& e : entries) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

TiffDecoder::TiffDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here, where Impl is a complete type, as unique_ptr
// needs in order to delete it. A decoder that was moved from holds null and must not be queried.
TiffDecoder::TiffDecoder(TiffDecoder&&) noexcept = default;
TiffDecoder& TiffDecoder::operator=(TiffDecoder&&) noexcept = default;
TiffDecoder::~TiffDecoder() = default;

std::uint32_t TiffDecoder::width() const { return impl_->width; }
std::uint32_t TiffDecoder::height() const { return impl_->height; }
TiffColorType TiffDecoder::color_type() const { return color_type_of(*impl_); }
std::uint16_t TiffDecoder::bits_per_sample() const { return impl_->bits; }
std::uint16_t TiffDecoder::samples_per_pixel() const { return impl_->spp; }
std::uint16_t TiffDecoder::sample_format() const { return impl_->format; }
bool TiffDecoder::separate_planes() const { return impl_->planar; }
bool TiffDecoder::has_tag(std::uint16_t tag) const { return impl_->find(tag) != nullptr; }

std::optional<std::vector<std::uint64_t>> TiffDecoder::tag_unsigned(std::uint16_t tag) const {
  const Impl::Entry* e = impl_->find(tag);
  if (!e) return std::nullopt;
  if (e->type != TYPE_BYTE && e->type != TYPE_SHORT && e->type != TYPE_LONG && e->type != TYPE_LONG8) {
    return std::nullopt;
  }
  std::uint64_t unit = type_size(e->type);
  // Dividing the limit avoids an overflow in count × unit. It also bounds the result: at most
  // 1,048,576 BYTE values, which widen to 8 MiB.
  if (e->count > detail::TIFF_MAX_TAG / unit) return std::nullopt;
  // Serves inline values as well, because their offset is that of the value field. A range outside
  // the file gives nothing, and once it succeeds the reads below cannot run short.
  auto sub = ByteReader(impl_->bytes).sub(e->offset, e->count * unit);
  if (!sub) return std::nullopt;
  Reader rd{*sub, impl_->big_endian};
  std::vector<std::uint64_t> values;
  values.reserve(static_cast<std::size_t>(e->count));  // checked against the file above
  for (std::uint64_t i = 0; i < e->count; ++i) {
    switch (e->type) {
      case TYPE_BYTE: values.push_back(*rd.r.u8()); break;
      case TYPE_SHORT: values.push_back(*rd.u16()); break;
      case TYPE_LONG: values.push_back(*rd.u32()); break;
      default: values.push_back(*rd.u64()); break;
    }
  }
  return values;
}

std::optional<TiffSamples> TiffDecoder::read_samples() const {
  const Impl& im = *impl_;
  // Only interleaved unsigned samples of 8 or 16 bits fit the two sample vectors; other layouts
  // give nothing.
  if (im.planar || im.format != SAMPLEFORMAT_UINT || (im.bits != 8 && im.bits != 16)) return std::nullopt;
  std::uint64_t bytes_per_sample = im.bits / 8;
  // The whole image is held to the limit before anything is allocated. The products below are
  // parts of this total, so they need no check of their own.
  auto total = detail::bytes_within(im.width, im.height, std::uint64_t{im.spp} * bytes_per_sample,
                                    detail::TIFF_MAX_DECODED);
  if (!total || *total == 0) return std::nullopt;
  std::size_t row_bytes = std::size_t{im.width} * im.spp * bytes_per_sample;
  TiffSamples samples;
  std::uint8_t* out = nullptr;
  if (im.bits == 8) {
    out = samples.emplace<0>(static_cast<std::size_t>(*total)).data();
  } else {
    // The second alternative holds 16-bit values, hence half as many elements as bytes; the chunks
    // are still copied in as raw bytes.
    out = reinterpret_cast<std::uint8_t*>(samples.emplace<1>(static_cast<std::size_t>(*total / 2)).data());
  }
  bool ok = detail::for_each_tiff_chunk(im, [&](const detail::TiffChunk& c) {
    std::size_t offset = c.x * std::size_t{im.spp} * bytes_per_sample;
    std::size_t n = c.width * std::size_t{im.spp} * bytes_per_sample;
    for (std::uint32_t r = 0; r < c.rows; ++r) {
      // The source advances by the chunk's full row and the target by the image's row, while n
      // covers only the pixels inside the image. An 8-bit RGB tile at x = 256 lands 768 bytes into
      // each row.
      std::memcpy(out + (std::size_t{c.y} + r) * row_bytes + offset, c.data + r * c.row_bytes, n);
    }
    return true;
  });
  if (!ok) return std::nullopt;
  return samples;
}

namespace detail {

const LibTiff& libtiff() {
  // Built once, on first use, even when several threads arrive together. The library object is
  // static too, so the bound functions stay loaded; a failure is logged once and not tried again.
  static const LibTiff functions = [] {
    static shared_library::Library library("libtiff.so.6");
    LibTiff f;
    f.ok = true QV_TIFF_FUNCTIONS(QV_LIBRARY_BIND);
    if (!f.ok) log::error("quorvel_images", "TIFF images cannot be read: " + library.error());
    return f;
  }();
  return functions;
}

}  // namespace detail

std::optional<TiffDecoder> tiff_decoder(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  std::string_view head = detail::as_text(bytes).substr(0, 4);
  // The sv suffix keeps the length of each literal. Without it the comparison would stop at the
  // zero byte, and "MM" alone would be the whole pattern.
  if (head != "II\x2a\x00"sv && head != "MM\x00\x2a"sv && head != "II\x2b\x00"sv && head != "MM\x00\x2b"sv) {
    return std::nullopt;
  }
  // The Impl lives on the heap because libtiff keeps the address of its stream; moving the decoder
  // moves only the pointer, so that address stays good.
  auto im = std::make_unique<Impl>();
  im->bytes = bytes;
  im->stream = detail::MemoryInput(bytes);
  if (!scan_directory(*im)) return std::nullopt;
  if (!detail::libtiff().ok) return std::nullopt;

  TIFFOpenOptions* opts = detail::libtiff().TIFFOpenOptionsAlloc();
  if (!opts) return std::nullopt;
  detail::libtiff().TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(detail::TIFF_MAX_CHUNK));
  // Set on these options and not globally, so other users of libtiff in the process keep their own
  // handlers.
  detail::libtiff().TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, nullptr);
  detail::libtiff().TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
  // "m": never map the file, the procedures above are the only way in.
  im->tif =
      detail::libtiff().TIFFClientOpenExt("image", "rm", &im->stream, stream_read, stream_write, stream_seek,
                                          stream_close, stream_size, stream_map, stream_unmap, opts);
  // libtiff has taken over the settings by now, and freeing before the test below covers both
  // success and failure.
  detail::libtiff().TIFFOpenOptionsFree(opts);
  if (!im->tif) return std::nullopt;

  TIFF* tif = im->tif;
  if (!detail::libtiff().TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &im->width) ||
      !detail::libtiff().TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &im->height)) {
    return std::nullopt;
  }
  // The defaulted getter supplies the standard's value when a tag is absent. Without BitsPerSample
  // the depth is 1, which read_samples then refuses.
  detail::libtiff().TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &im->bits);
  detail::libtiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &im->spp);
  detail::libtiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &im->format);
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  detail::libtiff().TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  im->planar = planar == PLANARCONFIG_SEPARATE;
  // This tag has no default, so its presence is recorded separately for color_type_of.
  im->has_photometric = detail::libtiff().TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &im->photometric) != 0;
  return TiffDecoder(std::move(im));
}

namespace detail {

// Hands over the chunks plane by plane, top to bottom and left to right. The same buffer is reused
// for each, so the sink must copy what it wants to keep; a false from the sink ends the walk and
// becomes the result.
bool for_each_tiff_chunk(const Impl& im, const std::function<bool(const TiffChunk&)>& sink) {
  TIFF* tif = im.tif;
  if (im.bits % 8 != 0 || im.width == 0 || im.height == 0 || im.spp == 0) return false;
  std::uint16_t planes = im.planar ? im.spp : 1;
  // 16-bit RGB takes 6 bytes a pixel when interleaved and 2 in a separate plane. A depth of 0
  // passes the check above but makes this 0, and the comparison with chunk_size then refuses it.
  std::size_t pixel_bytes = std::size_t{im.bits / 8u} * (im.planar ? 1 : im.spp);
  bool tiled = detail::libtiff().TIFFIsTiled(tif) != 0;
  std::uint64_t chunk_size =
      tiled ? detail::libtiff().TIFFTileSize64(tif) : detail::libtiff().TIFFStripSize64(tif);
  if (chunk_size == 0 || chunk_size > TIFF_MAX_CHUNK) return false;
  // Had untouched: a chunk that the file claims but does not hold fails before most of it is written.
  PixelBuffer buf(static_cast<std::size_t>(chunk_size));
  TiffChunk c;
  c.data = buf.data();
  if (tiled) {
    std::uint32_t tw = 0, th = 0;
    if (!detail::libtiff().TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) ||
        !detail::libtiff().TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) || tw == 0 || th == 0) {
      return false;
    }
    c.row_bytes = std::size_t{tw} * pixel_bytes;
    // Sinks step through the buffer by row_bytes, so that must describe it exactly. Layouts such
    // as subsampled YCbCr, where libtiff packs a tile differently, fail here.
    if (c.row_bytes * th != chunk_size) return false;
    for (std::uint16_t p = 0; p < planes; ++p) {
      // Stepping by what is left makes y end exactly on the height and never wrap: height 100 with
      // tiles of 64 goes 0, 64, 100.
      for (std::uint32_t y = 0; y < im.height; y += std::min(th, im.height - y)) {
        for (std::uint32_t x = 0; x < im.width; x += std::min(tw, im.width - x)) {
          ttile_t tile = detail::libtiff().TIFFComputeTile(tif, x, y, 0, p);
          if (detail::libtiff().TIFFReadEncodedTile(tif, tile, buf.data(),
                                                    static_cast<tmsize_t>(chunk_size)) !=
              static_cast<tmsize_t>(chunk_size)) {
            return false;
          }
          c.plane = p;
          c.x = x;
          c.y = y;
          // Tiles at the right and bottom edges are decoded in full, but only the part inside the
          // image is reported.
          c.width = std::min(tw, im.width - x);
          c.rows = std::min(th, im.height - y);
          if (!sink(c)) return false;
        }
      }
    }
    return true;
  }
  std::uint32_t rows_per_strip = 0;
  detail::libtiff().TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  // An absent tag defaults to the largest 32-bit number, meaning one strip for the whole image,
  // which becomes the height here. A stored 0 becomes 1, or the loop below would not advance.
  rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, im.height);
  c.row_bytes = std::size_t{im.width} * pixel_bytes;
  if (c.row_bytes * rows_per_strip != chunk_size) return false;
  for (std::uint16_t p = 0; p < planes; ++p) {
    for (std::uint32_t y = 0; y < im.height; y += std::min(rows_per_strip, im.height - y)) {
      std::uint32_t rows = std::min(rows_per_strip, im.height - y);
      tstrip_t strip = detail::libtiff().TIFFComputeStrip(tif, y, p);
      // The height may claim more rows than the strips listed in the file can cover.
      if (strip >= detail::libtiff().TIFFNumberOfStrips(tif)) return false;
      auto want = static_cast<tmsize_t>(c.row_bytes * rows);
      // The last strip may be shorter, 36 rows for a height of 100 in strips of 64, so the exact
      // size is asked for and anything less counts as failure.
      if (detail::libtiff().TIFFReadEncodedStrip(tif, strip, buf.data(), want) != want) return false;
      c.plane = p;
      c.x = 0;
      c.y = y;
      c.width = im.width;
      c.rows = rows;
      if (!sink(c)) return false;
    }
  }
  return true;
}

}  // namespace detail
}  // namespace qv::images
