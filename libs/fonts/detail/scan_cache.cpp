#include "fonts/detail/scan_cache.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/bytes.hpp"

namespace qv::fonts::detail {
namespace {

// Raised whenever what an entry holds, or what the scan records of a file, changes: a cache of
// another version is ignored and rewritten.
constexpr std::string_view kMagic{"QVFSCAN", 7};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderBytes = kMagic.size() + 1 + 8 + 8;  // magic, version, key, digest

// FNV-1a over the entries: finds a file cut short or changed on the disk, not a forgery (whoever can
// write the user's cache folder can as well put a font file in the user's font folder).
std::uint64_t digest(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

class Writer {
 public:
  void u8(std::uint8_t v) { out.push_back(v); }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void text(std::string_view s) {
    u64(s.size());
    out.insert(out.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t> out;
};

std::optional<std::string> read_text(ByteReader& r) {
  const auto size = r.u64le();
  if (!size || *size > r.remaining()) return std::nullopt;
  const auto bytes = r.bytes(std::size_t(*size));
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

std::optional<float> read_finite(ByteReader& r) {
  const auto bits = r.u32le();
  if (!bits) return std::nullopt;
  const float v = std::bit_cast<float>(*bits);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

void write_record(Writer& w, const CatalogRecord& r) {
  w.text(r.family);
  w.text(r.style);
  w.u8(r.second_name ? 1 : 0);
  if (r.second_name) w.text(*r.second_name);
  w.u32(r.index);
  w.u64(std::uint64_t(std::int64_t(r.ft_index)));
  w.u64(r.coords.size());
  for (const VariationCoord& c : r.coords) {
    w.u32(c.tag);
    w.f32(c.value);
  }
  w.f32(r.traits.weight);
  w.u8(r.traits.italic ? 1 : 0);
  w.u64(r.coverage.size());
  for (const auto& [first, last] : r.coverage) {
    w.u32(first);
    w.u32(last);
  }
}

// Counts are never trusted for a reservation: every element read takes bytes, so a loop over a count
// ends when the bytes do.
bool read_record(ByteReader& r, CatalogRecord& out) {
  auto family = read_text(r);
  auto style = read_text(r);
  const auto has_second = r.u8();
  if (!family || !style || !has_second || *has_second > 1) return false;
  out.family = std::move(*family);
  out.style = std::move(*style);
  if (*has_second == 1) {
    auto second = read_text(r);
    if (!second) return false;
    out.second_name = std::move(*second);
  }
  const auto index = r.u32le();
  const auto ft_index = r.u64le();
  const auto coords = r.u64le();
  if (!index || !ft_index || !coords) return false;
  out.index = *index;
  out.ft_index = long(std::int64_t(*ft_index));
  for (std::uint64_t i = 0; i < *coords; ++i) {
    const auto tag = r.u32le();
    const auto value = read_finite(r);
    if (!tag || !value) return false;
    out.coords.push_back({*tag, *value});
  }
  const auto weight = read_finite(r);
  const auto italic = r.u8();
  const auto ranges = r.u64le();
  if (!weight || !italic || *italic > 1 || !ranges) return false;
  out.traits = Traits{*weight, *italic == 1};
  // The ranges are searched by halves (`covers`): they must come sorted and disjoint, as the scan
  // makes them. Room for them is made at once, for no more than the bytes left could hold: a record
  // is read whole or the file refused, so what is kept never passes the file's size.
  out.coverage.reserve(std::size_t(std::min<std::uint64_t>(*ranges, r.remaining() / 8)));
  for (std::uint64_t i = 0; i < *ranges; ++i) {
    const auto first = r.u32le();
    const auto last = r.u32le();
    if (!first || !last || *first > *last || *last > 0x10FFFF) return false;
    if (!out.coverage.empty() && *first <= out.coverage.back().second) return false;
    out.coverage.emplace_back(char32_t(*first), char32_t(*last));
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> write_scan_cache(const ScanCache& cache, std::uint64_t key) {
  Writer body;
  body.u64(cache.size());
  for (const auto& [path, file] : cache) {
    body.text(path);
    body.u64(file.size);
    body.u64(std::uint64_t(file.mtime_ns));
    body.u8(file.error ? 1 : 0);
    if (file.error) {
      body.text(*file.error);
      continue;
    }
    body.u64(file.faces.size());
    for (const CatalogRecord& r : file.faces) write_record(body, r);
  }
  Writer out;
  out.out.assign(kMagic.begin(), kMagic.end());
  out.u8(kVersion);
  out.u64(key);
  out.u64(digest(body.out));
  out.out.insert(out.out.end(), body.out.begin(), body.out.end());
  return std::move(out.out);
}

std::optional<ScanCache> read_scan_cache(std::span<const std::uint8_t> bytes, std::uint64_t key) {
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) return std::nullopt;
  ByteReader r(bytes);
  (void)r.skip(kMagic.size());
  const auto version = r.u8();
  const auto stored_key = r.u64le();
  const auto stored_digest = r.u64le();
  if (!version || *version != kVersion || !stored_key || *stored_key != key || !stored_digest) return std::nullopt;
  if (digest(bytes.subspan(r.pos())) != *stored_digest) return std::nullopt;
  const auto files = r.u64le();
  if (!files) return std::nullopt;
  ScanCache cache;
  for (std::uint64_t i = 0; i < *files; ++i) {
    auto path = read_text(r);
    const auto size = path ? r.u64le() : std::nullopt;
    const auto mtime = size ? r.u64le() : std::nullopt;
    const auto failed = mtime ? r.u8() : std::nullopt;
    if (!failed || *failed > 1 || path->empty()) return std::nullopt;
    CachedFontFile file;
    file.size = *size;
    file.mtime_ns = std::int64_t(*mtime);
    if (*failed == 1) {
      file.error = read_text(r);
      if (!file.error) return std::nullopt;
    } else {
      const auto faces = r.u64le();
      if (!faces) return std::nullopt;
      for (std::uint64_t f = 0; f < *faces; ++f) {
        CatalogRecord record;
        if (!read_record(r, record)) return std::nullopt;
        record.path = *path;
        file.faces.push_back(std::move(record));
      }
    }
    if (!cache.emplace(std::move(*path), std::move(file)).second) return std::nullopt;  // a path twice
  }
  if (!r.at_end()) return std::nullopt;
  return cache;
}

}  // namespace qv::fonts::detail
