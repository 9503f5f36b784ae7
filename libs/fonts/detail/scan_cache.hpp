#pragma once
// What the system scan read of each font file, kept between runs as fontconfig keeps its caches: a
// file's entry is used again only while the file has the same path, size and modification time, so a
// run that finds the same fonts reads none of them. The cache file lives in the user's cache folder
// and is not trusted: it is read through the bounds-checked reader, checked against a digest of its
// bytes and against what each record may hold, and one that fails any check is ignored whole (the
// scan then reads every file and writes the cache anew).
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fonts/detail/face_impl.hpp"

namespace qv::fonts::detail {

struct CachedFontFile {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  // Why the file's faces could not be read (the text after "{path}: " in the scan's report), or its
  // faces in the order the scan catalogues them; `path` of each is the file's own.
  std::optional<std::string> error;
  std::vector<CatalogRecord> faces;
  friend bool operator==(const CachedFontFile&, const CachedFontFile&) = default;
};

// By path, so the file's bytes are the same for the same set of entries.
using ScanCache = std::map<std::string, CachedFontFile>;

// `key` stands for whatever else decides what the scan records (its limits); a cache written under
// another key is not used. None for a cache that is damaged, of another format or another key.
std::optional<ScanCache> read_scan_cache(std::span<const std::uint8_t> bytes, std::uint64_t key);
std::vector<std::uint8_t> write_scan_cache(const ScanCache& cache, std::uint64_t key);

}  // namespace qv::fonts::detail
