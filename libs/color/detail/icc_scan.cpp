#include "color/detail/icc_scan.hpp"

#include <algorithm>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "color/detail/text.hpp"

namespace qv::cms::icc_scan {
namespace {

constexpr std::uint32_t sig(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The 15 channel maximum of the ICC lookup tables keeps the grid product finite; saturate anyway.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

std::string curve_error(std::uint64_t n) {
  return "tone curve of " + std::to_string(n) + " entries exceeds the limit of " +
         std::to_string(kMaxCurveEntries);
}

std::string clut_error(std::uint64_t n) {
  return "colour lookup table of " + std::to_string(n) + " entries exceeds the limit of " +
         std::to_string(kMaxClutEntries);
}

std::optional<std::string> check_clut(std::uint64_t grid_product, std::uint64_t outputs) {
  const std::uint64_t n = saturating_mul(grid_product, outputs);
  if (n > kMaxClutEntries) return clut_error(n);
  return std::nullopt;
}

// A CLUT whose grid points are `in` bytes at the reader's position.
std::optional<std::string> check_grid(ByteReader r, unsigned in, unsigned out) {
  std::uint64_t product = 1;
  for (unsigned i = 0; i < in; ++i) {
    const auto g = r.u8();
    if (!g) return std::nullopt;
    product = saturating_mul(product, *g);
  }
  return check_clut(product, out);
}

// One 'curv' or 'para' element at the reader's position; advances past it (4-byte aligned).
// Gives false when the element cannot be read, so the caller stops scanning that set.
bool scan_curve(ByteReader& r, std::optional<std::string>& error) {
  const std::size_t start = r.pos();
  const auto type = r.u32be();
  if (!type || !r.skip(4)) return false;
  std::size_t length = 0;
  if (*type == sig("curv")) {
    const auto count = r.u32be();
    if (!count) return false;
    if (*count > kMaxCurveEntries) {
      error = curve_error(*count);
      return false;
    }
    length = 12 + 2 * std::size_t(*count);
  } else if (*type == sig("para")) {
    const auto fn = r.u16be();
    if (!fn) return false;
    static constexpr std::size_t kParams[] = {1, 3, 4, 5, 7};
    if (*fn > 4) return false;
    length = 12 + 4 * kParams[*fn];
  } else {
    return false;
  }
  length = (length + 3) & ~std::size_t(3);
  return r.seek(std::min(start + length, r.size()));
}

std::optional<std::string> scan_curves(const ByteReader& tag, std::uint32_t offset, unsigned count) {
  if (offset == 0) return std::nullopt;
  ByteReader r = tag;
  if (!r.seek(offset)) return std::nullopt;
  std::optional<std::string> error;
  for (unsigned i = 0; i < count && scan_curve(r, error); ++i) {
  }
  return error;
}

// lutAtoBType / lutBtoAType: curve sets and a CLUT found by offsets from the tag start.
std::optional<std::string> scan_lut_ab(const ByteReader& tag, bool a_to_b) {
  ByteReader r = tag;
  if (!r.seek(8)) return std::nullopt;
  const auto in = r.u8(), out = r.u8();
  if (!in || !out || !r.skip(2)) return std::nullopt;
  std::uint32_t off[5];  // B, matrix, M, CLUT, A
  for (auto& o : off) {
    const auto v = r.u32be();
    if (!v) return std::nullopt;
    o = *v;
  }
  // mAB: A curves per input, M and B per output; mBA: B and M per input, A per output.
  const unsigned b_count = a_to_b ? *out : *in;
  const unsigned m_count = a_to_b ? *out : *in;
  const unsigned a_count = a_to_b ? *in : *out;
  if (auto e = scan_curves(tag, off[0], b_count)) return e;
  if (auto e = scan_curves(tag, off[2], m_count)) return e;
  if (auto e = scan_curves(tag, off[4], a_count)) return e;
  if (off[3] != 0) {
    ByteReader clut = tag;
    if (clut.seek(off[3])) return check_grid(clut, std::min<unsigned>(*in, 16), *out);
  }
  return std::nullopt;
}

// lut8Type / lut16Type: a CLUT of grid^in points and, for lut16, tables of n and m entries.
std::optional<std::string> scan_lut(const ByteReader& tag, bool sixteen) {
  ByteReader r = tag;
  if (!r.seek(8)) return std::nullopt;
  const auto in = r.u8(), out = r.u8(), grid = r.u8();
  if (!in || !out || !grid) return std::nullopt;
  std::uint64_t product = 1;
  for (unsigned i = 0; i < *in; ++i) product = saturating_mul(product, *grid);
  if (auto e = check_clut(product, *out)) return e;
  if (sixteen && r.seek(48)) {
    for (int i = 0; i < 2; ++i) {
      const auto n = r.u16be();
      if (n && *n > kMaxCurveEntries) return curve_error(*n);
    }
  }
  return std::nullopt;
}

// multiProcessElementsType: segmented curves with sampled segments, and float CLUTs.
std::optional<std::string> scan_mpet(const ByteReader& tag) {
  ByteReader r = tag;
  if (!r.seek(12)) return std::nullopt;
  const auto elements = r.u32be();
  if (!elements) return std::nullopt;
  for (std::uint32_t e = 0; e < *elements; ++e) {
    const auto offset = r.u32be(), size = r.u32be();
    if (!offset || !size) return std::nullopt;
    auto element = tag.sub(*offset, *size);
    if (!element) continue;
    const auto type = element->u32be();
    if (!type || !element->skip(4)) continue;
    const auto in = element->u16be(), out = element->u16be();
    if (!in || !out) continue;
    if (*type == sig("clut")) {
      if (auto err = check_grid(*element, std::min<unsigned>(*in, 16), *out)) return err;
    } else if (*type == sig("cvst")) {
      for (unsigned c = 0; c < *in; ++c) {
        const auto c_off = element->u32be(), c_size = element->u32be();
        if (!c_off || !c_size) break;
        auto curve = element->sub(*c_off, *c_size);
        if (!curve || !curve->skip(8)) continue;
        const auto segments = curve->u16be();
        if (!segments || !curve->skip(2)) continue;
        // Breakpoints, then the segments one after the other.
        if (*segments == 0 || !curve->skip(4 * (std::size_t(*segments) - 1))) continue;
        for (unsigned s = 0; s < *segments; ++s) {
          const auto seg_type = curve->u32be();
          if (!seg_type || !curve->skip(4)) break;
          if (*seg_type == sig("samf")) {
            const auto count = curve->u32be();
            if (!count) break;
            if (*count > kMaxCurveEntries) return curve_error(*count);
            if (!curve->skip(4 * std::size_t(*count))) break;
          } else if (*seg_type == sig("parf")) {
            const auto fn = curve->u16be();
            static constexpr std::size_t kParams[] = {4, 5, 5};
            if (!fn || *fn > 2 || !curve->skip(2 + 4 * kParams[*fn])) break;
          } else {
            break;
          }
        }
      }
    }
  }
  return std::nullopt;
}

std::string latin1_or_utf8(std::span<const std::uint8_t> bytes) {
  std::string s(bytes.begin(), bytes.end());
  // Keep valid UTF-8 as it is; anything else is read as Latin-1, so a name is always valid UTF-8.
  std::size_t i = 0;
  bool valid = true;
  while (i < s.size() && valid) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size() || (len == 2 && b < 0xC2)) {
      valid = false;
      break;
    }
    for (std::size_t k = 1; k < len; ++k) valid = valid && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    i += len;
  }
  if (valid) return s;
  std::string out;
  for (std::uint8_t b : bytes) utf8::append(out, b);
  return out;
}

std::string utf16be(std::span<const std::uint8_t> bytes) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t u = char32_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t lo = char32_t(bytes[2 * i + 2] << 8 | bytes[2 * i + 3]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    utf8::append(out, u);  // unpaired surrogates become U+FFFD
  }
  return out;
}

}  // namespace

std::string too_large(std::uint64_t size) {
  return "profile of " + std::to_string(size) + " bytes is too large (profiles must be smaller than " +
         std::to_string(kMaxProfileBytes) + " bytes)";
}

std::optional<std::string> check_limits(std::span<const std::uint8_t> profile) {
  if (profile.size() >= kMaxProfileBytes) return too_large(profile.size());
  ByteReader r(profile);
  if (!r.seek(128)) return std::nullopt;
  const auto count = r.u32be();
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto tag_sig = r.u32be(), offset = r.u32be(), size = r.u32be();
    if (!tag_sig || !offset || !size) break;  // a short directory is the engine's to refuse
    const auto tag = ByteReader(profile).sub(*offset, *size);
    if (!tag) continue;
    ByteReader t = *tag;
    const auto type = t.u32be();
    if (!type) continue;
    std::optional<std::string> error;
    if (*type == sig("curv") || *type == sig("para")) {
      ByteReader c = *tag;
      scan_curve(c, error);
    } else if (*type == sig("mft1")) {
      error = scan_lut(*tag, false);
    } else if (*type == sig("mft2")) {
      error = scan_lut(*tag, true);
    } else if (*type == sig("mAB ")) {
      error = scan_lut_ab(*tag, true);
    } else if (*type == sig("mBA ")) {
      error = scan_lut_ab(*tag, false);
    } else if (*type == sig("mpet")) {
      error = scan_mpet(*tag);
    }
    if (error) return error;
  }
  return std::nullopt;
}

std::optional<std::string> description_text(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes);
  const auto type = r.u32be();
  if (!type || !r.skip(4)) return std::nullopt;
  if (*type == sig("text")) {
    return latin1_or_utf8(bytes.subspan(8));
  }
  if (*type == sig("desc")) {
    const auto count = r.u32be();
    if (!count) return std::nullopt;
    const auto ascii = r.bytes(std::min<std::size_t>(*count, r.remaining()));
    std::string first = latin1_or_utf8(*ascii);
    if (!color_detail::trim_nul(first).empty()) return first;
    // The Unicode text follows: a language code, a count of UTF-16 units (with the terminator).
    if (!r.skip(4)) return first;
    const auto units = r.u32be();
    if (!units) return first;
    const auto text = r.bytes(std::min<std::size_t>(std::size_t(*units) * 2, r.remaining() & ~std::size_t(1)));
    return utf16be(*text);
  }
  if (*type == sig("mluc")) {
    const auto records = r.u32be(), record_size = r.u32be();
    if (!records || !record_size || *records == 0 || *record_size < 12) return std::nullopt;
    std::optional<std::size_t> chosen;
    std::size_t first_ok = 0;
    bool have_first = false;
    for (std::uint32_t i = 0; i < *records; ++i) {
      const std::size_t at = 16 + std::size_t(i) * *record_size;
      ByteReader rec(bytes);
      if (!rec.seek(at)) break;
      const auto lang = rec.u16be();
      if (!lang || !rec.skip(2) || rec.remaining() < 8) break;
      if (!have_first) {
        first_ok = at;
        have_first = true;
      }
      if (*lang == (std::uint16_t('e') << 8 | std::uint16_t('n'))) {
        chosen = at;
        break;
      }
    }
    if (!have_first) return std::nullopt;
    ByteReader rec(bytes);
    rec.seek(chosen.value_or(first_ok) + 4);
    const auto length = rec.u32be(), offset = rec.u32be();
    if (!length || !offset) return std::nullopt;
    const auto text = ByteReader(bytes).sub(*offset, *length);
    if (!text) return std::nullopt;
    return utf16be(text->data());
  }
  return std::nullopt;
}

std::optional<std::string> name_from_description(std::span<const std::uint8_t> tag) {
  const auto text = description_text(tag);
  if (!text) return std::nullopt;
  const std::string_view trimmed = utf8::trim_white_space(color_detail::trim_nul(*text));
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace qv::cms::icc_scan
