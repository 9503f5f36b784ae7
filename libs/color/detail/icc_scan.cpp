#include "color/detail/icc_scan.hpp"

#include <algorithm>
#include <set>
#include <tuple>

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

// The state of one scan. Counts from the file can make many directory entries, elements and curves
// name the same bytes, so a naive walk costs their product (a 164 KB profile took seconds, a 10 MiB one
// days). Each distinct block is visited once, and everything read is charged to a budget of a few
// times the profile's size: an honest profile reads each byte about once and stays far inside it.
class Scan {
 public:
  explicit Scan(std::size_t profile_size) : budget_(kBudgetFactor * profile_size + kBudgetFloor) {}

  // Takes n bytes of reading from the budget; false (for good) once it is spent.
  bool charge(std::size_t n) {
    if (over_ || n > budget_) {
      over_ = true;
      return false;
    }
    budget_ -= n;
    return true;
  }
  bool over() const { return over_; }
  // True the first time a block (offset and size within its parent) is met.
  bool first_visit(const void* parent, std::size_t offset, std::size_t size) {
    return seen_.insert({parent, offset, size}).second;
  }

  std::optional<std::string> error;

 private:
  static constexpr std::size_t kBudgetFactor = 4;
  static constexpr std::size_t kBudgetFloor = 64 * 1024;
  std::size_t budget_;
  bool over_ = false;
  std::set<std::tuple<const void*, std::size_t, std::size_t>> seen_;
};

// A CLUT whose grid points are `in` bytes at the reader's position.
void check_grid(Scan& scan, ByteReader r, unsigned in, unsigned out) {
  if (!scan.charge(in)) return;
  std::uint64_t product = 1;
  for (unsigned i = 0; i < in; ++i) {
    const auto g = r.u8();
    if (!g) return;
    product = saturating_mul(product, *g);
  }
  if (auto e = check_clut(product, out)) scan.error = e;
}

// One 'curv' or 'para' element at the reader's position; advances past it (4-byte aligned).
// Gives false when the element cannot be read, so the caller stops scanning that set.
bool scan_curve(Scan& scan, ByteReader& r) {
  if (!scan.charge(12)) return false;
  const std::size_t start = r.pos();
  const auto type = r.u32be();
  if (!type || !r.skip(4)) return false;
  std::size_t length = 0;
  if (*type == sig("curv")) {
    const auto count = r.u32be();
    if (!count) return false;
    if (*count > kMaxCurveEntries) {
      scan.error = curve_error(*count);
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

void scan_curves(Scan& scan, const ByteReader& tag, std::uint32_t offset, unsigned count) {
  if (offset == 0) return;
  ByteReader r = tag;
  if (!r.seek(offset)) return;
  for (unsigned i = 0; i < count && !scan.error && scan_curve(scan, r); ++i) {
  }
}

// lutAtoBType / lutBtoAType: curve sets and a CLUT found by offsets from the tag start.
void scan_lut_ab(Scan& scan, const ByteReader& tag, bool a_to_b) {
  ByteReader r = tag;
  if (!r.seek(8)) return;
  const auto in = r.u8(), out = r.u8();
  if (!in || !out || !r.skip(2)) return;
  std::uint32_t off[5];  // B, matrix, M, CLUT, A
  for (auto& o : off) {
    const auto v = r.u32be();
    if (!v) return;
    o = *v;
  }
  // mAB: A curves per input, M and B per output; mBA: B and M per input, A per output.
  const unsigned b_count = a_to_b ? *out : *in;
  const unsigned m_count = a_to_b ? *out : *in;
  const unsigned a_count = a_to_b ? *in : *out;
  scan_curves(scan, tag, off[0], b_count);
  if (!scan.error) scan_curves(scan, tag, off[2], m_count);
  if (!scan.error) scan_curves(scan, tag, off[4], a_count);
  if (!scan.error && off[3] != 0) {
    ByteReader clut = tag;
    if (clut.seek(off[3])) check_grid(scan, clut, std::min<unsigned>(*in, 16), *out);
  }
}

// lut8Type / lut16Type: a CLUT of grid^in points and, for lut16, tables of n and m entries.
void scan_lut(Scan& scan, const ByteReader& tag, bool sixteen) {
  ByteReader r = tag;
  if (!r.seek(8)) return;
  const auto in = r.u8(), out = r.u8(), grid = r.u8();
  if (!in || !out || !grid) return;
  std::uint64_t product = 1;
  for (unsigned i = 0; i < *in; ++i) product = saturating_mul(product, *grid);
  if (auto e = check_clut(product, *out)) {
    scan.error = e;
    return;
  }
  if (sixteen && r.seek(48)) {
    for (int i = 0; i < 2; ++i) {
      const auto n = r.u16be();
      if (n && *n > kMaxCurveEntries) {
        scan.error = curve_error(*n);
        return;
      }
    }
  }
}

// One segmented curve of a 'cvst' element: breakpoints, then the segments one after the other.
void scan_segmented_curve(Scan& scan, ByteReader curve) {
  if (!curve.skip(8)) return;
  const auto segments = curve.u16be();
  if (!segments || !curve.skip(2)) return;
  if (*segments == 0 || !curve.skip(4 * (std::size_t(*segments) - 1))) return;
  for (unsigned s = 0; s < *segments; ++s) {
    if (!scan.charge(12)) return;
    const auto seg_type = curve.u32be();
    if (!seg_type || !curve.skip(4)) return;
    if (*seg_type == sig("samf")) {
      const auto count = curve.u32be();
      if (!count) return;
      if (*count > kMaxCurveEntries) {
        scan.error = curve_error(*count);
        return;
      }
      if (!curve.skip(4 * std::size_t(*count))) return;
    } else if (*seg_type == sig("parf")) {
      const auto fn = curve.u16be();
      static constexpr std::size_t kParams[] = {4, 5, 5};
      if (!fn || *fn > 2 || !curve.skip(2 + 4 * kParams[*fn])) return;
    } else {
      return;
    }
  }
}

// multiProcessElementsType: segmented curves with sampled segments, and float CLUTs. Elements and
// curves are found by (offset, size) pairs, which may all name the same block.
void scan_mpet(Scan& scan, const ByteReader& tag) {
  ByteReader r = tag;
  if (!r.seek(12)) return;
  const auto elements = r.u32be();
  if (!elements) return;
  for (std::uint32_t e = 0; e < *elements && !scan.error; ++e) {
    if (!scan.charge(8)) return;
    const auto offset = r.u32be(), size = r.u32be();
    if (!offset || !size) return;
    if (!scan.first_visit(tag.data().data(), *offset, *size)) continue;
    auto element = tag.sub(*offset, *size);
    if (!element || !scan.charge(12)) continue;
    const auto type = element->u32be();
    if (!type || !element->skip(4)) continue;
    const auto in = element->u16be(), out = element->u16be();
    if (!in || !out) continue;
    if (*type == sig("clut")) {
      check_grid(scan, *element, std::min<unsigned>(*in, 16), *out);
    } else if (*type == sig("cvst")) {
      for (unsigned c = 0; c < *in && !scan.error; ++c) {
        if (!scan.charge(8)) return;
        const auto c_off = element->u32be(), c_size = element->u32be();
        if (!c_off || !c_size) break;
        if (!scan.first_visit(element->data().data(), *c_off, *c_size)) continue;
        if (auto curve = element->sub(*c_off, *c_size)) scan_segmented_curve(scan, *curve);
      }
    }
  }
}

// Keeps valid UTF-8 as it is; anything else is read as Latin-1, so a name is always valid UTF-8 (and
// a settings file naming the profile can always be written).
std::string latin1_or_utf8(std::span<const std::uint8_t> bytes) {
  std::string s(bytes.begin(), bytes.end());
  if (utf8::valid(s)) return s;
  std::string out;
  for (std::uint8_t b : bytes) utf8::append(out, b);
  return out;
}

}  // namespace

std::string too_tangled() { return "profile tables refer to the same data too many times"; }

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
  Scan scan(profile.size());
  for (std::uint32_t i = 0; i < *count && !scan.error && !scan.over(); ++i) {
    if (!scan.charge(12)) break;
    const auto tag_sig = r.u32be(), offset = r.u32be(), size = r.u32be();
    if (!tag_sig || !offset || !size) break;  // a short directory is the engine's to refuse
    // Tags often share their data (three tone curves in one block): each block is read once.
    if (!scan.first_visit(profile.data(), *offset, *size)) continue;
    const auto tag = ByteReader(profile).sub(*offset, *size);
    if (!tag) continue;
    ByteReader t = *tag;
    const auto type = t.u32be();
    if (!type) continue;
    if (*type == sig("curv") || *type == sig("para")) {
      ByteReader c = *tag;
      scan_curve(scan, c);
    } else if (*type == sig("mft1")) {
      scan_lut(scan, *tag, false);
    } else if (*type == sig("mft2")) {
      scan_lut(scan, *tag, true);
    } else if (*type == sig("mAB ")) {
      scan_lut_ab(scan, *tag, true);
    } else if (*type == sig("mBA ")) {
      scan_lut_ab(scan, *tag, false);
    } else if (*type == sig("mpet")) {
      scan_mpet(scan, *tag);
    }
  }
  if (scan.error) return scan.error;
  if (scan.over()) return too_tangled();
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
    return utf8::from_utf16be(*text);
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
    return utf8::from_utf16be(text->data());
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
