/*
 * Serialises a Profile into ICC bytes in two passes, so that the offsets are known before the
 * first byte is written. The first pass turns the tags into byte blobs, stores equal ones once and
 * fixes where each will lie; the second writes header, tag directory and blobs in that order, then
 * hashes the finished bytes for the profile ID. The two passes must agree on the four-byte
 * padding, or the directory would point at the wrong bytes. Bad input is refused with an error,
 * not repaired, except that numbers and dates outside their field's range are clamped.
 */
#include "color/icc_writer.hpp"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "base/bytes.hpp"
#include "base/utf8.hpp"

namespace qv::cms::icc_out {
namespace {

constexpr std::size_t kHeaderSize = 128;
// The header and the tag directory hold sizes and offsets as 32-bit numbers. Sizes are added up in
// 64 bits and compared with this limit before they are narrowed.
constexpr std::uint64_t kMaxProfileSize = std::numeric_limits<std::uint32_t>::max();

// Returns the bare std::unexpected, which converts to std::expected of whatever value type the
// calling function returns.
std::unexpected<CmsError> refuse(std::string why) { return std::unexpected(CmsError::invalid_profile(std::move(why))); }

// For error messages: bytes outside printable ASCII become '?', and trailing spaces stay, so the
// result is four characters long.
std::string signature_text(std::uint32_t sig) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto ch = static_cast<char>((sig >> shift) & 0xFF);
    s += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
  }
  return s;
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) { append_u16be(out, v); }
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) { append_u32be(out, v); }

// s15Fixed16Number, rounded to nearest and saturated (NaN as 0), so no value wraps.
void put_s15f16(std::vector<std::uint8_t>& out, double v) {
  double scaled = std::isnan(v) ? 0.0 : std::round(v * 65536.0);
  // The clamp must come before the cast, because converting a double outside the int32 range is
  // undefined. For example, 1.0 becomes 65536 (0x00010000), while 40000.0 is held at 0x7FFFFFFF.
  scaled = std::clamp(scaled, -2147483648.0, 2147483647.0);
  put_u32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)));
}

// Pads relative to the start of the vector, so it aligns file offsets only while the vector begins
// at the file's first byte.
void pad4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

bool two_ascii_letters(const std::string& s) {
  return s.size() == 2 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

std::expected<std::vector<std::uint8_t>, CmsError> encode_text(const Text& t) {
  if (!two_ascii_letters(t.language) || !two_ascii_letters(t.country)) {
    return refuse("text record language and country must be two ASCII letters each");
  }
  const std::u16string units = utf8::to_utf16(t.text);
  // Length in bytes, not characters: a character outside the basic plane takes two UTF-16 units
  // and so counts 4.
  const std::uint64_t length = 2 * static_cast<std::uint64_t>(units.size());
  if (length > kMaxProfileSize - 64) return refuse("text is too long for a profile");
  std::vector<std::uint8_t> out;
  put_u32(out, signature("mluc"));
  put_u32(out, 0);
  put_u32(out, 1);   // records
  put_u32(out, 12);  // record size
  out.push_back(static_cast<std::uint8_t>(t.language[0]));
  out.push_back(static_cast<std::uint8_t>(t.language[1]));
  out.push_back(static_cast<std::uint8_t>(t.country[0]));
  out.push_back(static_cast<std::uint8_t>(t.country[1]));
  put_u32(out, static_cast<std::uint32_t>(length));
  // Counted from the start of this tag's data: 16 bytes of fixed fields plus the 12-byte record.
  // The text "Hi" thus has length 4 and offset 28, 32 bytes in all.
  put_u32(out, 28);  // the string follows the one record
  for (char16_t u : units) put_u16(out, static_cast<std::uint16_t>(u));
  return out;
}

std::vector<std::uint8_t> encode_xyz(const XyzNumber& v) {
  std::vector<std::uint8_t> out;
  put_u32(out, signature("XYZ "));
  put_u32(out, 0);
  put_s15f16(out, v.x);
  put_s15f16(out, v.y);
  put_s15f16(out, v.z);
  return out;
}

// count * per, or nothing when it passes `limit`.
std::optional<std::uint64_t> times(std::uint64_t count, std::uint64_t per, std::uint64_t limit) {
  // Dividing the limit instead of multiplying first means the product is never formed when it
  // could overflow.
  if (per != 0 && count > limit / per) return std::nullopt;
  return count * per;
}

std::expected<std::vector<std::uint8_t>, CmsError> encode_lut16(const Lut16& t) {
  // The range checks come first because the counts are signed: a negative one would turn into a
  // huge number in the unsigned arithmetic below, and the header fields hold one byte each.
  if (t.inputs < 1 || t.inputs > 15 || t.outputs < 1 || t.outputs > 15) {
    return refuse("lookup table channel counts must lie in 1..15");
  }
  if (t.grid_points < 2 || t.grid_points > 255) return refuse("lookup table grid points must lie in 2..255");
  if (t.input_entries < 2 || t.input_entries > 4096 || t.output_entries < 2 || t.output_entries > 4096) {
    return refuse("lookup table curves must have 2..4096 entries");
  }
  const auto ins = static_cast<std::uint64_t>(t.inputs);
  const auto outs = static_cast<std::uint64_t>(t.outputs);
  if (t.input_tables.size() != ins * static_cast<std::uint64_t>(t.input_entries) ||
      t.output_tables.size() != outs * static_cast<std::uint64_t>(t.output_entries)) {
    return refuse("lookup table curves do not match their entry counts");
  }
  std::optional<std::uint64_t> values = outs;
  // Computes outputs x grid_points^inputs and stops once the limit is passed. With 4 inputs, 3
  // outputs and 17 grid points it runs 3, 51, 867, 14739, 250563. The limit is halved because each
  // value takes two bytes.
  for (std::uint64_t i = 0; i < ins && values; ++i) {
    values = times(*values, static_cast<std::uint64_t>(t.grid_points), kMaxProfileSize / 2);
  }
  if (!values) return refuse("lookup table is too large for a profile");
  if (t.clut.size() != *values) {
    return refuse("lookup table holds " + std::to_string(t.clut.size()) + " grid values, expected " +
                  std::to_string(*values));
  }
  std::vector<std::uint8_t> out;
  // 52 bytes precede the tables: 8 for signature and reserved, 4 for the counts and a pad byte, 36
  // for the matrix, 4 for the entry counts.
  out.reserve(52 + 2 * (t.input_tables.size() + t.clut.size() + t.output_tables.size()));
  put_u32(out, signature("mft2"));
  put_u32(out, 0);
  out.push_back(static_cast<std::uint8_t>(t.inputs));
  out.push_back(static_cast<std::uint8_t>(t.outputs));
  out.push_back(static_cast<std::uint8_t>(t.grid_points));
  out.push_back(0);
  for (double m : t.matrix) put_s15f16(out, m);
  put_u16(out, static_cast<std::uint16_t>(t.input_entries));
  put_u16(out, static_cast<std::uint16_t>(t.output_entries));
  for (std::uint16_t v : t.input_tables) put_u16(out, v);
  for (std::uint16_t v : t.clut) put_u16(out, v);
  for (std::uint16_t v : t.output_tables) put_u16(out, v);
  return out;
}

std::expected<std::vector<std::uint8_t>, CmsError> encode_tag(const TagValue& value) {
  if (const auto* t = std::get_if<Text>(&value)) return encode_text(*t);
  if (const auto* x = std::get_if<XyzNumber>(&value)) return encode_xyz(*x);
  // Lut16 is the one alternative left here. A new type in TagValue needs its own branch above, or
  // std::get throws.
  return encode_lut16(std::get<Lut16>(value));
}

std::uint16_t date_field(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); }

// The tag data, each distinct one once, and which of them each tag points at.
struct Blobs {
  // data and offsets run in parallel, one entry per distinct blob; of_tag has one entry per
  // profile tag, an index into both.
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<std::size_t> of_tag;
  std::vector<std::uint64_t> offsets;  // in the file, each on a four-byte boundary
  std::uint64_t file_size = 0;
};

std::expected<Blobs, CmsError> encode_tags(const Profile& profile) {
  for (std::size_t i = 0; i < profile.tags.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (profile.tags[i].signature == profile.tags[j].signature) {
        return refuse("tag " + signature_text(profile.tags[i].signature) + " appears twice");
      }
    }
  }
  Blobs blobs;
  for (const Tag& tag : profile.tags) {
    auto data = encode_tag(tag.value);
    if (!data) return std::unexpected(data.error());
    const auto same = std::find(blobs.data.begin(), blobs.data.end(), *data);
    // When nothing matched, this index equals the current size, which is where the push below puts
    // the new blob. It has to be taken before that push, which may invalidate the iterator.
    blobs.of_tag.push_back(static_cast<std::size_t>(same - blobs.data.begin()));
    if (same == blobs.data.end()) blobs.data.push_back(std::move(*data));
  }
  // The data follows the header and the tag directory.
  std::uint64_t size = kHeaderSize + 4 + 12 * static_cast<std::uint64_t>(profile.tags.size());
  for (const auto& blob : blobs.data) {
    // Round up to the blob's aligned start. A 30-byte blob placed at 156 ends at 186, so the next
    // one starts at 188.
    size = (size + 3) / 4 * 4;
    blobs.offsets.push_back(size);
    size += blob.size();
    if (size > kMaxProfileSize) return refuse("profile is larger than 4 GiB");
  }
  size = (size + 3) / 4 * 4;  // version 4 profiles end on a four-byte boundary
  // Checked again because the final rounding can itself pass the limit.
  if (size > kMaxProfileSize) return refuse("profile is larger than 4 GiB");
  blobs.file_size = size;
  return blobs;
}

// The 128-byte header, the profile ID left zero.
void put_header(std::vector<std::uint8_t>& out, const Profile& profile, std::uint64_t size) {
  put_u32(out, static_cast<std::uint32_t>(size));
  put_u32(out, 0);           // preferred CMM
  put_u32(out, 0x04400000);  // version 4.4
  put_u32(out, profile.device_class);
  put_u32(out, profile.colour_space);
  put_u32(out, profile.pcs);
  for (int v : {profile.created.year, profile.created.month, profile.created.day, profile.created.hour,
                profile.created.minute, profile.created.second}) {
    put_u16(out, date_field(v));
  }
  put_u32(out, signature("acsp"));
  put_u32(out, 0);  // platform
  put_u32(out, 0);  // flags
  put_u32(out, 0);  // manufacturer
  put_u32(out, 0);  // model
  put_u32(out, 0);  // attributes (8 bytes)
  put_u32(out, 0);
  put_u32(out, profile.rendering_intent);
  put_s15f16(out, profile.illuminant.x);
  put_s15f16(out, profile.illuminant.y);
  put_s15f16(out, profile.illuminant.z);
  put_u32(out, 0);  // creator
  // Creator ends at byte 84. The resize counts from the start of the vector, so the header must go
  // into an empty one.
  out.resize(kHeaderSize, 0);  // profile ID (set below) and reserved bytes
}

// Profile ID: MD5 of the whole profile with the flags, the rendering intent and the ID itself read as
// zeros, written into the ID field.
std::expected<void, CmsError> put_profile_id(std::vector<std::uint8_t>& out) {
  // Works on a copy so that the real rendering intent stays in the output. The ID bytes at 84 are
  // not cleared here: they must still be zero from put_header, so this runs once, after everything
  // else is written.
  std::vector<std::uint8_t> hashed = out;
  std::fill_n(hashed.begin() + 44, 4, 0);
  std::fill_n(hashed.begin() + 64, 4, 0);
  cmsHANDLE md5 = cmsMD5alloc(nullptr);
  if (!md5) return refuse("cannot compute the profile ID");
  cmsMD5add(md5, hashed.data(), static_cast<cmsUInt32Number>(hashed.size()));
  cmsProfileID id;
  cmsMD5finish(&id, md5);  // frees the handle
  std::copy(std::begin(id.ID8), std::end(id.ID8), out.begin() + 84);
  return {};
}

}  // namespace

DateTime DateTime::now_utc() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Without a usable clock the result is the default date, 1970-01-01 00:00:00.
  if (now == static_cast<std::time_t>(-1) || !gmtime_r(&now, &tm)) return {};
  // tm counts years from 1900 and months from 0. A leap second, 60, is written as 59.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59)};
}

Text text(std::string_view value) { return Text{"en", "US", std::string(value)}; }

Lut16 lut(int inputs, int outputs, int grid_points, std::vector<std::uint16_t> clut) {
  Lut16 t;
  t.inputs = inputs;
  t.outputs = outputs;
  t.grid_points = grid_points;
  // Two entries per channel, matching the default input_entries of 2; interpolating from 0 to
  // 65535 leaves values unchanged. Nothing is validated here: encode() refuses bad counts or a
  // clut of the wrong size.
  for (int i = 0; i < inputs; ++i) t.input_tables.insert(t.input_tables.end(), {0, 65535});
  t.clut = std::move(clut);
  for (int i = 0; i < outputs; ++i) t.output_tables.insert(t.output_tables.end(), {0, 65535});
  return t;
}

std::expected<std::vector<std::uint8_t>, CmsError> encode(const Profile& profile) {
  const auto blobs = encode_tags(profile);
  if (!blobs) return std::unexpected(blobs.error());
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(blobs->file_size));
  put_header(out, profile, blobs->file_size);
  put_u32(out, static_cast<std::uint32_t>(profile.tags.size()));
  for (std::size_t i = 0; i < profile.tags.size(); ++i) {
    put_u32(out, profile.tags[i].signature);
    // Tags with equal data get the same offset and size. The size excludes the padding after the
    // blob.
    put_u32(out, static_cast<std::uint32_t>(blobs->offsets[blobs->of_tag[i]]));
    put_u32(out, static_cast<std::uint32_t>(blobs->data[blobs->of_tag[i]].size()));
  }
  for (const auto& blob : blobs->data) {
    // Repeats the rounding done in encode_tags, so each blob lands on the offset already written
    // in the directory.
    pad4(out);
    out.insert(out.end(), blob.begin(), blob.end());
  }
  pad4(out);
  if (auto id = put_profile_id(out); !id) return std::unexpected(id.error());
  return out;
}

}  // namespace qv::cms::icc_out
