#pragma once
// Real ICC profiles from Debian (icc-profiles-free, ghostscript's libgs-common) and small patches of
// them for the cases no shipped profile shows.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/tests/read_stream.hpp"
#include "color/cms.hpp"

namespace qv::test {

inline const std::string kIccDir = "/usr/share/color/icc/";
inline const std::string kGsIccDir = "/usr/share/color/icc/ghostscript/";

using Bytes = std::vector<std::uint8_t>;

inline cms::ColorSettings color_settings(std::string rgb, std::string cmyk,
                                         cms::Intent intent = cms::Intent::RelativeColorimetric, bool bpc = true) {
  return cms::ColorSettings{std::move(rgb), std::move(cmyk), intent, bpc};
}

inline void expect_near3(Rgb3 got, Rgb3 want, float tol, const std::string& what) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " channel " << i;
}

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing test material " + path);
  return ::qv::test::read_stream_bytes(in);
}

inline std::uint32_t get_u32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

inline void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v >> 24);
  b[at + 1] = std::uint8_t(v >> 16);
  b[at + 2] = std::uint8_t(v >> 8);
  b[at + 3] = std::uint8_t(v);
}

inline void append_u32(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  put_u32(b, b.size() - 4, v);
}

inline void append_u16(Bytes& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}

inline void append_text(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

inline std::uint32_t sig(std::string_view s) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

// Offset of the directory entry of tag `tag`; throws when the profile has none.
inline std::size_t tag_entry(const Bytes& profile, std::string_view tag) {
  const std::uint32_t n = get_u32(profile, 128);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t at = 132 + 12 * std::size_t(i);
    if (get_u32(profile, at) == sig(tag)) return at;
  }
  throw std::runtime_error("profile has no tag " + std::string(tag));
}

// The profile with tag `tag` pointing at `data`, appended at the end (the header size follows).
inline Bytes with_tag_data(Bytes profile, std::string_view tag, const Bytes& data) {
  while (profile.size() % 4) profile.push_back(0);
  const std::size_t entry = tag_entry(profile, tag);
  put_u32(profile, entry + 4, std::uint32_t(profile.size()));
  put_u32(profile, entry + 8, std::uint32_t(data.size()));
  profile.insert(profile.end(), data.begin(), data.end());
  while (profile.size() % 4) profile.push_back(0);
  put_u32(profile, 0, std::uint32_t(profile.size()));
  return profile;
}

// The profile without tag `tag` (its directory entry renamed to a private signature).
inline Bytes without_tag(Bytes profile, std::string_view tag) {
  put_u32(profile, tag_entry(profile, tag), sig("zzzz"));
  return profile;
}

inline void append_utf16(Bytes& b, std::u16string_view s) {
  for (char16_t c : s) append_u16(b, std::uint16_t(c));
}

// textDescriptionType: the ASCII text (`ascii` holds any terminator) and a Unicode text.
inline Bytes desc_tag(std::string_view ascii, std::u16string_view unicode = u"") {
  Bytes b;
  append_text(b, "desc");
  append_u32(b, 0);
  append_u32(b, std::uint32_t(ascii.size()));
  append_text(b, ascii);
  append_u32(b, 0);  // Unicode language
  append_u32(b, std::uint32_t(unicode.size()));
  append_utf16(b, unicode);
  append_u16(b, 0);  // ScriptCode code
  b.push_back(0);    // ScriptCode count
  b.resize(b.size() + 67);
  return b;
}

struct MlucRecord {
  std::string lang, country;
  std::u16string text;
};

inline Bytes mluc_tag(const std::vector<MlucRecord>& records) {
  Bytes b;
  append_text(b, "mluc");
  append_u32(b, 0);
  append_u32(b, std::uint32_t(records.size()));
  append_u32(b, 12);
  std::uint32_t offset = 16 + 12 * std::uint32_t(records.size());
  for (const auto& r : records) {
    append_text(b, r.lang);
    append_text(b, r.country);
    append_u32(b, std::uint32_t(r.text.size() * 2));
    append_u32(b, offset);
    offset += std::uint32_t(r.text.size() * 2);
  }
  for (const auto& r : records) append_utf16(b, r.text);
  return b;
}

inline Bytes text_tag(std::string_view text) {
  Bytes b;
  append_text(b, "text");
  append_u32(b, 0);
  append_text(b, text);
  return b;
}

// Element and curve tables that all name the same bytes: E elements naming one curve-set element of N
// curves, all naming one curve of S segments. Scanning every reference took E x N x S steps (seconds
// for this 40 KB profile, days for a large one); each distinct block is now read once, and references
// beyond a few times the profile's size refuse it.
inline Bytes tangled_mpet(std::uint32_t elements, std::uint16_t curves, std::uint16_t segments,
                         bool distinct_curve_sizes) {
  Bytes curve;
  append_text(curve, "curf");
  append_u32(curve, 0);
  append_u16(curve, segments);
  append_u16(curve, 0);
  curve.resize(curve.size() + 4 * (segments - 1u), 0);  // breakpoints
  for (unsigned s = 0; s < segments; ++s) {
    append_text(curve, "parf");
    append_u32(curve, 0);
    append_u16(curve, 0);
    append_u16(curve, 0);
    for (int k = 0; k < 4; ++k) append_u32(curve, 0x3F800000u);
  }
  Bytes cvst;
  append_text(cvst, "cvst");
  append_u32(cvst, 0);
  append_u16(cvst, curves);
  append_u16(cvst, curves);
  const std::uint32_t curve_at = 12 + 8u * curves;
  for (unsigned c = 0; c < curves; ++c) {
    append_u32(cvst, curve_at);
    // Sizes that differ by a byte make each reference a distinct block over the same bytes.
    append_u32(cvst, std::uint32_t(curve.size()) - (distinct_curve_sizes ? c : 0));
  }
  cvst.insert(cvst.end(), curve.begin(), curve.end());
  Bytes mpet;
  append_text(mpet, "mpet");
  append_u32(mpet, 0);
  append_u16(mpet, 3);
  append_u16(mpet, 3);
  append_u32(mpet, elements);
  for (std::uint32_t e = 0; e < elements; ++e) {
    append_u32(mpet, 16 + 8 * elements);
    append_u32(mpet, std::uint32_t(cvst.size()));
  }
  mpet.insert(mpet.end(), cvst.begin(), cvst.end());
  return mpet;
}

}  // namespace qv::test
