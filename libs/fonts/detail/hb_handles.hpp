#pragma once
// What the module's readers of layout tables share: owning handles of the HarfBuzz objects they read,
// the bytes of a blob, and reads of a table at absolute offsets under a budget.
#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/bytes.hpp"

namespace qv::fonts::detail {

struct BlobRelease {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
using Blob = std::unique_ptr<hb_blob_t, BlobRelease>;

struct SetRelease {
  void operator()(hb_set_t* s) const { hb_set_destroy(s); }
};
using Set = std::unique_ptr<hb_set_t, SetRelease>;

inline std::span<const std::uint8_t> bytes_of(hb_blob_t* blob) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  if (!data) return {};
  return {reinterpret_cast<const std::uint8_t*>(data), length};
}

// A layout table read at absolute offsets; every read can fail. Reads are counted against a budget
// proportional to the table's size, so a table whose offsets point many times at the same bytes costs
// no more than a few passes over it.
class TableBytes {
 public:
  explicit TableBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes), budget_(8 * bytes.size() + 65536) {}

  std::optional<std::uint16_t> u16(std::size_t at) const {
    ByteReader r(bytes_);
    if (!spend() || !r.seek(at)) return std::nullopt;
    return r.u16be();
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    ByteReader r(bytes_);
    if (!spend() || !r.seek(at)) return std::nullopt;
    return r.u32be();
  }

 private:
  bool spend() const {
    if (budget_ == 0) return false;
    --budget_;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  mutable std::size_t budget_;  // reads left
};

}  // namespace qv::fonts::detail
