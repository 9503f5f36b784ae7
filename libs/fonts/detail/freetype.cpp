// FreeType's library object and face handles (see freetype.hpp for the locking rules).
#include "fonts/detail/freetype.hpp"

#include <freetype/tttables.h>

#include <cstdlib>

namespace qv::fonts::detail {
namespace {

struct Library {
  std::mutex mutex;
  FT_Library lib = nullptr;
};

// Made on first use and never freed: faces may be dropped by any thread at any time, also while the
// process exits, and each needs the library then.
Library& library() {
  static Library* const l = [] {
    auto* made = new Library;
    if (FT_Init_FreeType(&made->lib) != 0) std::abort();  // only fails when memory runs out
    return made;
  }();
  return *l;
}

}  // namespace

std::unique_ptr<FtFace> FtFace::open(std::span<const std::uint8_t> bytes, FT_Long index, FT_Error* error) {
  Library& l = library();
  FT_Face face = nullptr;
  FT_Error e = 0;
  // FreeType takes the size as FT_Long; the callers cap font files far below that.
  if (bytes.size() > std::size_t(0x7FFFFFFF)) {
    e = FT_Err_Invalid_Stream_Operation;
  } else {
    std::lock_guard lock(l.mutex);
    e = FT_New_Memory_Face(l.lib, bytes.data(), FT_Long(bytes.size()), index, &face);
  }
  if (error) *error = e;
  if (e != 0 || face == nullptr) return nullptr;
  return std::unique_ptr<FtFace>(new FtFace(face));
}

FtFace::~FtFace() {
  Library& l = library();
  std::lock_guard lock(l.mutex);
  FT_Done_Face(face_);
}

std::string load_table(FT_Face face, std::uint32_t tag) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
  // FreeType has checked that the table lies inside the font's bytes, so the length is bounded by the
  // file's size.
  std::string out(length, '\0');
  if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(out.data()), &length) != 0) return {};
  out.resize(length);
  return out;
}

}  // namespace qv::fonts::detail
