// Embedded ICC profiles of JPEG, PNG, TIFF and WebP files. libpng is not asked: it allocates what an
// iCCP chunk claims before inflating it, so the chunk is read here within the limit.
#include "images/icc.hpp"

#include <zlib.h>

#include <array>
#include <cstring>
#include <map>

#include "base/bytes.hpp"

namespace qv::images {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The size test comes first, so memcmp never reads past a short buffer; longer input matches on
// its prefix alone.
bool icc_magic(Bytes b, std::string_view magic) {
  return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// Walks the marker segments and joins the numbered profile pieces. The map holds views into the
// input, keyed by sequence number, so pieces stored as 3, 1, 2 come out as 1, 2, 3 and nothing is
// copied before the total is checked.
std::optional<std::vector<std::uint8_t>> jpeg_icc(Bytes bytes) {
  ByteReader r(bytes);
  r.skip(2);
  // The explicit length keeps the trailing zero byte in the tag; a view built from the bare
  // literal would stop at 11.
  constexpr std::string_view kTag{"ICC_PROFILE\0", 12};
  std::map<int, Bytes> chunks;
  int count = 0;
  std::size_t total = 0;
  while (!r.at_end()) {
    const auto ff = r.u8();
    if (!ff || *ff != 0xFF) return std::nullopt;
    auto marker = r.u8();
    while (marker && *marker == 0xFF) marker = r.u8();  // fill bytes
    if (!marker) return std::nullopt;
    if (*marker == 0xD9 || *marker == 0xDA) break;  // end of image, start of scan: no more markers
    if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) continue;  // no length
    const auto length = r.u16be();
    if (!length || *length < 2) return std::nullopt;
    // The length field counts its own two bytes, so a length of 16 leaves a 14-byte body: tag,
    // sequence number and count, with no profile data.
    const auto body = r.bytes(*length - 2u);
    if (!body) return std::nullopt;
    if (*marker != 0xE2 || !icc_magic(*body, kTag) || body->size() < 14) continue;
    const int seq = (*body)[12], n = (*body)[13];
    // Sequence numbers start at 1, and every piece must state the same count.
    if (seq == 0 || n == 0 || seq > n || (count != 0 && n != count)) return std::nullopt;
    count = n;
    if (!chunks.emplace(seq, body->subspan(14)).second) return std::nullopt;
    total += body->size() - 14;
  }
  if (count == 0) return std::nullopt;
  // Numbers are distinct and within 1 to count, so a matching map size proves that no piece is
  // missing.
  if (static_cast<int>(chunks.size()) != count || total > kMaxIccBytes) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (const auto& [seq, data] : chunks) out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Inflates through a fixed buffer, so memory grows with the real output and not with a claimed
// size. Only a stream that reaches its end gives a result; truncated or corrupt data gives
// nothing.
std::optional<std::vector<std::uint8_t>> inflate_capped(Bytes data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 16384> buf;
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buf.data();
    z.avail_out = buf.size();
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const std::size_t got = buf.size() - z.avail_out;
    // Tested before the append, so the output never exceeds the cap. The error code only makes the
    // final check fail, after inflateEnd has released the zlib state.
    if (out.size() + got > kMaxIccBytes) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
    if (got == 0 && z.avail_in == 0 && rc == Z_OK) break;  // the data ended before the stream did
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> png_icc(Bytes bytes) {
  ByteReader r(bytes);
  r.skip(8);
  while (!r.at_end()) {
    const auto length = r.u32be();
    const auto type = r.bytes(4);
    if (!length || !type) return std::nullopt;
    const auto data = r.bytes(*length);
    if (!data || !r.skip(4)) return std::nullopt;  // the chunk and its CRC
    if (icc_magic(*type, "IDAT") || icc_magic(*type, "IEND")) return std::nullopt;  // iCCP comes before
    if (!icc_magic(*type, "iCCP")) continue;
    // A name of 1 to 79 bytes, its terminating 0, the compression method (0: zlib), the stream.
    const void* end = std::memchr(data->data(), 0, std::min<std::size_t>(data->size(), 80));
    if (end == nullptr) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - data->data()) + 1;
    // For the name "abc" the zero is at index 3 and at is 4: byte 4 is the method and the stream
    // starts at 5. An at of 1 means an empty name.
    if (at == 1 || at + 1 > data->size() || (*data)[at] != 0) return std::nullopt;
    return inflate_capped(data->subspan(at + 1));
  }
  return std::nullopt;
}

// Searches the first directory only. The caller must pass at least 8 bytes, since the byte order
// is read without a check.
std::optional<std::vector<std::uint8_t>> tiff_icc(Bytes bytes) {
  const bool le = bytes[0] == 'I';
  ByteReader r(bytes);
  const auto u16 = [&](ByteReader& b) { return le ? b.u16le() : b.u16be(); };
  const auto u32 = [&](ByteReader& b) { return le ? b.u32le() : b.u32be(); };
  r.skip(2);
  const auto magic = u16(r);
  if (!magic || *magic != 42) return std::nullopt;  // BigTIFF (43) carries its profile unread
  const auto ifd = u32(r);
  if (!ifd || !r.seek(*ifd)) return std::nullopt;
  const auto entries = u16(r);
  if (!entries) return std::nullopt;
  for (std::uint32_t i = 0; i < *entries; ++i) {
    // These reads consume the whole 12-byte entry, so continue lands on the next one.
    const auto tag = u16(r), type = u16(r);
    const auto count = u32(r), value = u32(r);
    if (!tag || !type || !count || !value) return std::nullopt;
    if (*tag != 34675) continue;
    // Both accepted types are one byte wide, so the count is also the size in bytes.
    if ((*type != 7 && *type != 1) || *count > kMaxIccBytes) return std::nullopt;
    std::optional<ByteReader> data;
    // Up to four bytes sit in the value field itself, which was just read, hence the step back by
    // 4; larger data lies at the offset that field holds.
    if (*count <= 4) {
      data = r.sub(r.pos() - 4, *count);
    } else {
      data = r.sub(*value, *count);
    }
    if (!data) return std::nullopt;
    const auto out = data->bytes(*count);
    if (!out) return std::nullopt;
    return std::vector<std::uint8_t>(out->begin(), out->end());
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> webp_icc(Bytes bytes) {
  ByteReader r(bytes);
  r.skip(12);
  while (!r.at_end()) {
    const auto fourcc = r.bytes(4);
    const auto size = r.u32le();
    if (!fourcc || !size) return std::nullopt;
    const auto data = r.bytes(*size);
    if (!data) return std::nullopt;
    // RIFF chunks are padded to even length: a size of 5 takes 6 bytes. A missing pad at the end
    // of the file is tolerated.
    if (*size % 2 == 1 && !r.at_end()) r.skip(1);
    if (!icc_magic(*fourcc, "ICCP")) continue;
    if (data->size() > kMaxIccBytes) return std::nullopt;
    return std::vector<std::uint8_t>(data->begin(), data->end());
  }
  return std::nullopt;
}

}  // namespace

// Chooses the reader by leading bytes, not by file name. An empty optional means either no profile
// or a malformed container; a result is a copy that outlives the input.
std::optional<std::vector<std::uint8_t>> embedded_icc(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return jpeg_icc(bytes);
  if (icc_magic(bytes, "\x89PNG\r\n\x1a\n")) return png_icc(bytes);
  if (icc_magic(bytes, "II") || icc_magic(bytes, "MM")) {
    // A TIFF header takes 8 bytes: byte order, magic and directory offset.
    if (bytes.size() >= 8) return tiff_icc(bytes);
    return std::nullopt;
  }
  if (bytes.size() >= 12 && icc_magic(bytes, "RIFF") && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
    return webp_icc(bytes);
  }
  return std::nullopt;
}

}  // namespace qv::images
