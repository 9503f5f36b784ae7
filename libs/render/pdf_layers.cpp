// The layers of placed PDFs: names decoded from PDF text strings, the incremental update that
// switches layers off (its catalog comes from detail/pdf_reader; the cross-reference section and
// trailer are written here), and the process-wide cache of changed files.
#include "render/pdf_layers.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"
#include "render/detail/pdf_reader.hpp"

namespace qv::pdf_layers {
namespace {

// PDFDocEncoding's code points for bytes 0x18-0x1F and 0x80-0xA0, where it is not Latin-1; U+FFFD
// for the bytes it leaves undefined.
constexpr char32_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t kHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

// A PDF text string as UTF-8: UTF-16BE after FE FF, UTF-8 after EF BB BF (malformed bytes become
// U+FFFD), else PDFDocEncoding — unless the bytes are well-formed UTF-8 with a byte above 0x7F:
// producers such as pdfTeX's ocgx2 write the UTF-8 they are given without a mark, and a
// PDFDocEncoding name that happens to be well-formed UTF-8 would need pairs like "Ã©", which names
// do not hold.
std::string text_of(const std::string& raw) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(raw.data());
  if (raw.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf8::from_utf16be({b + 2, raw.size() - 2});
  if (raw.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return utf8::lossy(raw.substr(3));
  const bool high = std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
  if (high && utf8::valid(raw)) return raw;
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::uint8_t c = b[i];
    char32_t u = c;
    if (c >= 0x18 && c <= 0x1F) {
      u = kLow[c - 0x18];
    } else if (c >= 0x80 && c <= 0xA0) {
      u = kHigh[c - 0x80];
    } else if (c == 0x7F || c == 0xAD) {
      u = 0xFFFD;
    }
    utf8::append(out, u);
  }
  return out;
}

bool has_pdf_header(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0;
}

constexpr std::size_t kStartxrefWindow = 64;

struct PreviousSection {
  std::uint64_t offset = 0;
  bool stream = false;  // a cross-reference stream, not a table
};

bool is_space(std::uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }

// The section the last "startxref" within the file's last 64 bytes names, when one starts there: the
// keyword "xref" or an object ("n g obj"), taken for a cross-reference stream.
std::optional<PreviousSection> previous_section(std::span<const std::uint8_t> bytes) {
  const std::size_t from = bytes.size() > kStartxrefWindow ? bytes.size() - kStartxrefWindow : 0;
  const std::string_view tail(reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from);
  const std::size_t at = tail.rfind("startxref");
  std::string_view rest = at == std::string_view::npos ? tail : tail.substr(at + 9);
  std::size_t i = 0;
  while (i < rest.size() && is_space(static_cast<std::uint8_t>(rest[i]))) ++i;
  if (i < rest.size() && rest[i] == '+') ++i;
  std::uint64_t offset = 0;
  const auto [end, ec] = std::from_chars(rest.data() + i, rest.data() + rest.size(), offset);
  if (ec != std::errc() || end == rest.data() + i) return std::nullopt;
  if (end != rest.data() + rest.size() && !is_space(static_cast<std::uint8_t>(*end))) return std::nullopt;
  if (offset >= bytes.size()) return std::nullopt;
  const std::string_view section(reinterpret_cast<const char*>(bytes.data()) + offset,
                                 std::min<std::size_t>(bytes.size() - offset, 64));
  std::size_t j = 0;
  while (j < section.size() && is_space(static_cast<std::uint8_t>(section[j]))) ++j;
  if (section.substr(j).starts_with("xref")) return PreviousSection{offset, false};
  // "n g obj"
  const auto digits = [&](std::size_t& k) {
    const std::size_t s = k;
    while (k < section.size() && section[k] >= '0' && section[k] <= '9') ++k;
    return k > s;
  };
  const auto spaces = [&](std::size_t& k) {
    const std::size_t s = k;
    while (k < section.size() && is_space(static_cast<std::uint8_t>(section[k]))) ++k;
    return k > s;
  };
  if (digits(j) && spaces(j) && digits(j) && spaces(j) && section.substr(j).starts_with("obj")) {
    return PreviousSection{offset, true};
  }
  return std::nullopt;
}

void append(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// layered's cache: one mutex over the map, created on first use; see pdf_layers.hpp.
struct LayeredEntry {
  images::ByteBuffer source;
  images::ByteBuffer result;
};

struct LayeredCache {
  std::mutex mutex;
  std::map<std::pair<const void*, std::vector<std::string>>, LayeredEntry> map;
  std::uint64_t changes = 0;
};

LayeredCache& layered_cache() {
  static LayeredCache* c = new LayeredCache;  // never destroyed: renders may run while the process ends
  return *c;
}

constexpr std::size_t kMaxLayered = 64;

}  // namespace

std::vector<Layer> pdf_layers(std::span<const std::uint8_t> bytes) {
  std::vector<Layer> out;
  if (!has_pdf_header(bytes)) return out;
  const std::optional<std::vector<detail::PdfLayerRecord>> records =
      detail::pdf_read_layers(bytes.data(), bytes.size());
  if (!records) return out;
  for (const detail::PdfLayerRecord& r : *records) out.push_back({text_of(r.name), r.visible});
  return out;
}

std::optional<std::vector<std::uint8_t>> pdf_hide_layers(std::span<const std::uint8_t> bytes,
                                                         std::span<const std::string> hidden) {
  if (!has_pdf_header(bytes)) return std::nullopt;
  const std::optional<PreviousSection> prev = previous_section(bytes);
  if (!prev) return std::nullopt;
  const std::optional<detail::PdfCatalogUpdate> update = detail::pdf_catalog_update(
      bytes.data(), bytes.size(), [&](const std::vector<detail::PdfLayerRecord>& layers) {
        std::vector<long long> off;
        for (const detail::PdfLayerRecord& l : layers) {
          if (std::find(hidden.begin(), hidden.end(), text_of(l.name)) != hidden.end()) off.push_back(l.object);
        }
        return off;
      });
  if (!update) return std::nullopt;
  const long long n = update->object;
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + update->catalog.size() + update->trailer_keys.size() + 256);
  out.assign(bytes.begin(), bytes.end());
  if (out.back() != '\n') out.push_back('\n');
  const std::size_t object_at = out.size();
  append(out, std::to_string(n) + " 0 obj\n");
  append(out, update->catalog);
  append(out, "\nendobj\n");
  const std::size_t xref_at = out.size();
  const std::string prev_key = "/Prev " + std::to_string(prev->offset);
  if (!prev->stream) {
    // A table entry is 20 bytes: ten digits of offset, so past them the file cannot take one.
    if (object_at > 9'999'999'999ULL) return std::nullopt;
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", object_at);
    append(out, "xref\n" + std::to_string(n) + " 1\n");
    append(out, entry);
    append(out, "trailer\n<</Size " + std::to_string(n + 1) + "/Root " + std::to_string(n) + " 0 R" + prev_key +
                    update->trailer_keys + ">>\n");
  } else {
    // Two entries, the catalog and the stream itself, with offsets as wide as the larger needs.
    int width = 1;
    while (width < 8 && (std::uint64_t{xref_at} >> (8 * width)) != 0) ++width;
    std::string data;
    for (const std::size_t at : {object_at, xref_at}) {
      data += '\x01';
      for (int b = width - 1; b >= 0; --b) data += static_cast<char>((std::uint64_t{at} >> (8 * b)) & 0xFF);
      data += '\0';
    }
    append(out, std::to_string(n + 1) + " 0 obj\n<</Type/XRef/Size " + std::to_string(n + 2) + "/Index[" +
                    std::to_string(n) + " 2]/W[1 " + std::to_string(width) + " 1]/Length " +
                    std::to_string(data.size()) + "/Root " + std::to_string(n) + " 0 R" + prev_key +
                    update->trailer_keys + ">>\nstream\n");
    append(out, data);
    append(out, "\nendstream\nendobj\n");
  }
  append(out, "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n");
  return out;
}

images::ByteBuffer layered(const images::ByteBuffer& bytes, const std::vector<std::string>& hidden) {
  if (!bytes) return bytes;
  LayeredCache& cache = layered_cache();
  std::pair<const void*, std::vector<std::string>> key{bytes.get(), hidden};
  // An entry dropped by emptying the cache is released after the lock is let go.
  std::map<std::pair<const void*, std::vector<std::string>>, LayeredEntry> dropped;
  std::lock_guard lock(cache.mutex);
  if (auto it = cache.map.find(key); it != cache.map.end()) return it->second.result;
  if (cache.map.size() > kMaxLayered) dropped.swap(cache.map);
  ++cache.changes;
  std::optional<std::vector<std::uint8_t>> changed = pdf_hide_layers(*bytes, hidden);
  images::ByteBuffer result =
      changed ? std::make_shared<const std::vector<std::uint8_t>>(std::move(*changed)) : bytes;
  cache.map.insert_or_assign(std::move(key), LayeredEntry{bytes, result});
  return result;
}

LayeredStats layered_stats() {
  LayeredCache& cache = layered_cache();
  std::lock_guard lock(cache.mutex);
  return {cache.map.size(), cache.changes};
}

}  // namespace qv::pdf_layers
