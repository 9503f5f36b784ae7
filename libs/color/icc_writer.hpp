#pragma once
// Writing ICC version 4.4 profiles from fields and tags. Only the tag types the system writes are
// here: multi-localised text ('mluc'), XYZ numbers ('XYZ ') and 16-bit lookup tables ('mft2').
//
// Little CMS, asked to save a version-4 profile, writes lookup tables as lutAtoBType/lutBtoAType; the
// profiles we hand to PDF/X consumers promise the lut16Type, so the bytes are laid out here and Little
// CMS is only asked to read them back.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "color/cms_types.hpp"

namespace qv::cms::icc_out {

// A four-character ICC signature ("prtr", "A2B0", ...) as the big-endian number the file holds.
constexpr std::uint32_t signature(std::string_view four) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(i < four.size() ? four[i] : ' ');
  return v;
}

// A multi-localised Unicode text with one record.
struct Text {
  std::string language = "en";  // two ASCII letters (ISO 639-1)
  std::string country = "US";   // two ASCII letters (ISO 3166-1)
  std::string text;             // UTF-8; written as UTF-16BE, invalid bytes as U+FFFD
  friend bool operator==(const Text&, const Text&) = default;
};

struct XyzNumber {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const XyzNumber&, const XyzNumber&) = default;
};

// D50 as the ICC encodes it in s15Fixed16 (0x0000F6D6, 0x00010000, 0x0000D32D): X 0.9642, Y 1,
// Z 0.8249 to four decimals.
inline constexpr XyzNumber kIccD50{63190.0 / 65536.0, 1.0, 54061.0 / 65536.0};

// A 16-bit lookup table: matrix, per-channel input tables, a colour lookup table, per-channel output
// tables. Lab goes in and out in the legacy 16-bit encoding (L* x 652.8, (a* + 128) x 256).
struct Lut16 {
  int inputs = 0;
  int outputs = 0;
  int grid_points = 0;  // per input channel
  std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  int input_entries = 2;                     // per input channel
  std::vector<std::uint16_t> input_tables;   // inputs x input_entries, channel by channel
  // grid_points^inputs points x outputs values; the first input varies slowest, the values of one
  // point are consecutive.
  std::vector<std::uint16_t> clut;
  int output_entries = 2;                    // per output channel
  std::vector<std::uint16_t> output_tables;  // outputs x output_entries
  friend bool operator==(const Lut16&, const Lut16&) = default;
};

using TagValue = std::variant<Text, XyzNumber, Lut16>;

struct Tag {
  std::uint32_t signature = 0;
  TagValue value;
};

struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
  // The system clock now, in UTC.
  static DateTime now_utc();
};

// The header fields a caller decides; the version is always 4.4, every other header field zero
// except the profile ID, which is the MD5 of the profile as the ICC specifies it.
struct Profile {
  std::uint32_t device_class = signature("prtr");
  std::uint32_t colour_space = signature("CMYK");
  std::uint32_t pcs = signature("Lab ");
  std::uint32_t rendering_intent = 0;
  DateTime created;
  XyzNumber illuminant = kIccD50;
  std::vector<Tag> tags;  // written in this order; equal tag data is stored once and shared
};

// A one-record text in English for the United States.
Text text(std::string_view value);
// A lut16Type table with the identity matrix, two-entry identity input and output tables and the
// given colour lookup table values.
Lut16 lut(int inputs, int outputs, int grid_points, std::vector<std::uint16_t> clut);

// The profile as ICC version 4.4 bytes. Fails (CmsError::InvalidProfile) on fields the format cannot
// hold: a repeated tag signature, a language or country code that is not two ASCII letters, channel
// counts outside 1..15, fewer than 2 grid points or table entries, table sizes that do not match
// their counts, a profile past 4 GiB.
std::expected<std::vector<std::uint8_t>, CmsError> encode(const Profile& profile);

}  // namespace qv::cms::icc_out
