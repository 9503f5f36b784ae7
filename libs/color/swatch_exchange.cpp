#include "color/swatch_exchange.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "color/lab.hpp"

namespace qv::ase {
namespace {

constexpr std::array<std::uint8_t, 4> kSignature{'A', 'S', 'E', 'F'};
constexpr std::uint16_t kColorEntry = 0x0001;
// Group starts (0xC001) and ends (0xC002) come from other applications; every other block type is
// skipped the same way, so they need no names of their own here.

// Colour types: 0 global, 1 spot, 2 normal. Only spot matters to this system; global and normal
// colours are both process colours, and process colours are written as normal.
constexpr std::uint16_t kSpot = 1;
constexpr std::uint16_t kNormal = 2;

bool is_model(std::span<const std::uint8_t> model, const char (&name)[5]) {
  return std::memcmp(model.data(), name, 4) == 0;
}

// One colour entry's data: a swatch, nothing for a colour model this system does not know, or
// Truncated when a field runs past the end of the block.
std::expected<std::optional<Swatch>, AseError> read_entry(ByteReader data) {
  const auto n = data.u16be();
  if (!n) return std::unexpected(AseError::Truncated);
  const auto name_bytes = data.bytes(std::size_t{*n} * 2);
  if (!name_bytes) return std::unexpected(AseError::Truncated);
  // Every trailing zero unit goes, not only the terminator: some writers pad names with zeros.
  std::size_t units = *n;
  while (units > 0 && (*name_bytes)[2 * units - 2] == 0 && (*name_bytes)[2 * units - 1] == 0) --units;

  const auto model = data.bytes(4);
  if (!model) return std::unexpected(AseError::Truncated);

  std::size_t count = 0;
  if (is_model(*model, "CMYK")) {
    count = 4;
  } else if (is_model(*model, "RGB ") || is_model(*model, "LAB ")) {
    count = 3;
  } else if (is_model(*model, "Gray")) {
    count = 1;
  } else {
    return std::optional<Swatch>{};
  }
  std::array<float, 4> v{};
  for (std::size_t i = 0; i < count; ++i) {
    const auto f = data.f32be();
    if (!f) return std::unexpected(AseError::Truncated);
    v[i] = *f;
  }

  Color color;
  if (is_model(*model, "CMYK")) {
    color = Color::cmyk(v[0], v[1], v[2], v[3]);
  } else if (is_model(*model, "RGB ")) {
    color = Color::rgb(v[0], v[1], v[2]);
  } else if (is_model(*model, "Gray")) {
    color = Color::gray(1.0f - v[0]);  // the file stores lightness, the system stores ink
  } else {
    // The system has no Lab colours: the entry becomes the sRGB it looks like, clipped to the gamut.
    const Rgb3 rgb = cms::lab::lab_to_srgb({v[0] * 100.0f, v[1], v[2]});
    color = Color::rgb(rgb[0], rgb[1], rgb[2]);
  }

  // The colour type is optional: a block that ends before it counts as process.
  const auto type = data.u16be();
  const ColorType color_type = type && *type == kSpot ? ColorType::Spot : ColorType::Process;

  return Swatch{utf8::from_utf16be(name_bytes->first(2 * units)), SwatchValue::Color{color, color_type},
                /*locked=*/false, /*named=*/true, /*hidden=*/false};
}

// Appends big-endian integers and floats to the file being written.
struct Writer {
  std::vector<std::uint8_t>& out;

  void u16(std::uint16_t v) { append_u16be(out, v); }
  void u32(std::uint32_t v) { append_u32be(out, v); }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void tag(const char (&t)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
  }
  void patch_u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }
};

// Writes the name as UTF-16 with its unit count and terminator, at most kMaxNameUnits units. A longer
// name would wrap the 16-bit count and turn the rest of its entry, and every entry after it, into
// garbage; it is cut at the last whole code point that fits, so a surrogate pair is never split.
void write_name(Writer& w, std::string_view utf8) {
  const std::size_t count_at = w.out.size();
  w.u16(0);  // the unit count, filled in below
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = utf8::next_code_point(utf8, pos);
    const std::size_t need = cp >= 0x10000 ? 2 : 1;
    if (units + need > kMaxNameUnits) break;
    if (need == 2) {
      w.u16(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      w.u16(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      w.u16(static_cast<std::uint16_t>(cp));
    }
    units += need;
  }
  w.u16(0);
  ++units;
  w.out[count_at] = static_cast<std::uint8_t>(units >> 8);
  w.out[count_at + 1] = static_cast<std::uint8_t>(units);
}

bool is_written(const Swatch& s) {
  return !s.locked && !s.hidden && s.value.get_if<SwatchValue::Color>() != nullptr;
}

}  // namespace

std::string_view AseError::message() const {
  return kind == Truncated ? "the file ends early" : "not a swatch exchange file";
}

std::expected<std::vector<Swatch>, AseError> read(std::span<const std::uint8_t> bytes) {
  ByteReader file(bytes);
  if (file.size() < 4) return std::unexpected(AseError::Truncated);
  if (!std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    return std::unexpected(AseError::NotAse);
  }
  if (file.size() < 12) return std::unexpected(AseError::Truncated);
  file.seek(8);
  const std::uint32_t blocks = *file.u32be();

  // Nothing is reserved from the block count: a hostile count is refused by running out of bytes,
  // since every block takes at least its 6-byte header.
  std::vector<Swatch> swatches;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const auto type = file.u16be();
    const auto length = file.u32be();
    if (!type || !length) return std::unexpected(AseError::Truncated);
    const auto data = file.bytes(*length);
    if (!data) return std::unexpected(AseError::Truncated);
    if (*type != kColorEntry) continue;  // groups are flattened; their colours are plain entries
    auto entry = read_entry(ByteReader(*data));
    if (!entry) return std::unexpected(entry.error());
    if (*entry) swatches.push_back(std::move(**entry));
  }
  return swatches;
}

std::expected<std::vector<Swatch>, AseError> read(std::string_view bytes) {
  return read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> write(std::span<const Swatch> swatches) {
  // One allocation for the whole file: a name takes at most two bytes of UTF-16 per byte of UTF-8,
  // and an entry at most 36 bytes besides its name.
  std::size_t bound = 12;
  for (const Swatch& s : swatches) {
    if (is_written(s)) bound += 36 + 2 * std::min(s.name.size(), kMaxNameUnits);
  }
  std::vector<std::uint8_t> out;
  out.reserve(bound);
  Writer w{out};
  w.tag("ASEF");
  w.u16(1);
  w.u16(0);
  w.u32(0);  // the entry count, filled in at the end

  std::uint32_t entries = 0;
  for (const Swatch& s : swatches) {
    if (!is_written(s)) continue;
    const auto& value = *s.value.get_if<SwatchValue::Color>();
    w.u16(kColorEntry);
    const std::size_t length_at = out.size();
    w.u32(0);  // the data length, filled in when the entry is complete
    write_name(w, s.name);
    if (const auto* c = value.color.as_cmyk()) {
      w.tag("CMYK");
      for (const float f : {c->c, c->m, c->y, c->k}) w.f32(f);
    } else if (const auto* r = value.color.as_rgb()) {
      w.tag("RGB ");
      for (const float f : {r->r, r->g, r->b}) w.f32(f);
    } else {
      w.tag("Gray");
      w.f32(1.0f - value.color.as_gray()->k);
    }
    w.u16(value.color_type == ColorType::Spot ? kSpot : kNormal);
    w.patch_u32(length_at, static_cast<std::uint32_t>(out.size() - length_at - 4));
    ++entries;
  }
  w.patch_u32(8, entries);
  return out;
}

}  // namespace qv::ase
