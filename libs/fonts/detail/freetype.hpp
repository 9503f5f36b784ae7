#pragma once
// The one place that holds FreeType objects for the fonts module; only the module's .cpp files include
// this header.
//
// FreeType's rules, as this module keeps them:
// - FT_New_Memory_Face and FT_Done_Face change the library object: they run under the library lock.
// - An FT_Face is not thread-safe: every use of one runs under the lock of the face that owns it
//   (FtFace::mutex). A face lock may be held while the library lock is taken (to make or drop an
//   FT_Face), never the other way round.
// - The library lives for the whole process (never freed), so faces released late, from any thread,
//   still find it.
#include <ft2build.h>
#include <freetype/freetype.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace qv::fonts::detail {

// An owned FT_Face over bytes that the caller keeps alive for as long as the face exists.
class FtFace {
 public:
  // Opens face `index` (with the named instance in its upper 16 bits, as FreeType takes it). Nothing
  // when FreeType refuses the bytes; `error` then holds FreeType's error code.
  static std::unique_ptr<FtFace> open(std::span<const std::uint8_t> bytes, FT_Long index, FT_Error* error);
  ~FtFace();
  FtFace(const FtFace&) = delete;
  FtFace& operator=(const FtFace&) = delete;

  FT_Face get() const { return face_; }
  std::mutex& mutex() const { return mutex_; }

 private:
  explicit FtFace(FT_Face face) : face_(face) {}
  FT_Face face_;
  mutable std::mutex mutex_;
};

// A raw sfnt table of the face (`tag` as four bytes, e.g. 'OS/2'); empty when the face has none or it
// cannot be read. Call under the face's lock.
std::string load_table(FT_Face face, std::uint32_t tag);

constexpr std::uint32_t make_tag(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

}  // namespace qv::fonts::detail
