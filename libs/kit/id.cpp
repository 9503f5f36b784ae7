#include "kit/id.hpp"

#include <xxhash.h>

namespace qv::ui {
namespace {

// Ids are never null, so a hash that comes out as zero takes another value.
Id nonzero(std::uint64_t h) { return Id{h == 0 ? 0x9e3779b97f4a7c15ull : h}; }

}  // namespace

Id Id::from_name(std::string_view name) { return nonzero(XXH3_64bits(name.data(), name.size())); }

Id Id::with(std::string_view child) const {
  return nonzero(XXH3_64bits_withSeed(child.data(), child.size(), value));
}

Id Id::with(std::uint64_t child) const {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(child >> (8 * i));
  return nonzero(XXH3_64bits_withSeed(bytes, sizeof bytes, value ^ 0x5bd1e995ull));
}

}  // namespace qv::ui
