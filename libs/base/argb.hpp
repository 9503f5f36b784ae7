#pragma once
// cairo's ARGB32 pixels (native-endian 32-bit words A, R, G, B, premultiplied) as the RGBA8 byte
// order the rest of the system keeps, premultiplication unchanged. Both librsvg's and poppler's
// rasters arrive in cairo's form.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::base {

// `count` pixels from `src` to `dst`; the two may be the same buffer.
inline void argb32_to_rgba(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, src += 4, dst += 4) {
    std::uint32_t v;
    std::memcpy(&v, src, 4);
    dst[0] = static_cast<std::uint8_t>(v >> 16);
    dst[1] = static_cast<std::uint8_t>(v >> 8);
    dst[2] = static_cast<std::uint8_t>(v);
    dst[3] = static_cast<std::uint8_t>(v >> 24);
  }
}

}  // namespace qv::base
