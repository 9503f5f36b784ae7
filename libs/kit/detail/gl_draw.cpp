// Draws through OpenGL and prepares pixels for it. One draw list is wrapped as a whole frame for
// the toolkit's renderer, and glyph coverage goes up either as a complete atlas or in bands of
// rows, both giving a texture the same sampling setup. The caller keeps the returned texture name
// and passes it back, with zero asking for a new texture. Page pixels are reordered on the CPU
// alone, without touching OpenGL.
#define GL_GLEXT_PROTOTYPES 1
#include "kit/detail/gl_draw.hpp"

#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::ui::detail {

// Draws into whatever framebuffer is bound, with the origin at zero and one pixel per point, so
// the size is in pixels too.
void draw_list_alone(ImDrawList& list, float width, float height) {
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = list.VtxBuffer.Size;
  data.TotalIdxCount = list.IdxBuffer.Size;
  data.DisplayPos = ImVec2(0, 0);
  data.DisplaySize = ImVec2(width, height);
  data.FramebufferScale = ImVec2(1, 1);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
}

namespace {

// A font texture's sampling: one coverage channel that reads as white with that alpha.
void set_font_texture_parameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  // Rows are one byte per pixel without padding: at the default alignment of 4, a 6-pixel row
  // would be read as 8 bytes and the glyphs would slant.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace

// Leaves the texture bound and records its name in the atlas, which draw commands then carry.
GLuint upload_font_atlas(ImFontAtlas& atlas, GLuint name) {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (name == 0) glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  set_font_texture_parameters();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name)));
  return name;
}

// The first band allocates storage for the full height; later ones fill their rows only. The
// previous binding is put back.
GLuint upload_font_rows(GLuint name, const std::uint8_t* coverage, int width, int height, int first_row, int rows) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (name == 0) {
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    set_font_texture_parameters();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  } else {
    glBindTexture(GL_TEXTURE_2D, name);
    // Unpack settings belong to the context, not the texture, so other uploads may have changed
    // them since the first band.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  if (rows > 0) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first_row, width, rows, GL_RED, GL_UNSIGNED_BYTE,
                    coverage + std::size_t(first_row) * std::size_t(width));
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  return name;
}

// Red and blue are the low bytes of the two 16-bit halves of each pixel: masked out and the halves
// swapped, they change places. Four pixels at a time, some 14 MB of a page image's bytes read and
// written in a few tenths of a millisecond.
void to_window_order(const std::uint8_t* rgba, std::size_t count, std::uint32_t* bgra) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i red_blue = _mm_set1_epi32(0x00ff00ff);
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + i * 4));
    __m128i rb = _mm_and_si128(p, red_blue);
    rb = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rb, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra + i), _mm_or_si128(_mm_andnot_si128(red_blue, p), rb));
  }
#endif
  // Takes the last zero to three pixels, or all without SSE2. 0x44332211 becomes 0x44112233.
  for (; i < count; ++i) {
    std::uint32_t p;
    std::memcpy(&p, rgba + i * 4, 4);
    p = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
    std::memcpy(bgra + i, &p, 4);
  }
}

}  // namespace qv::ui::detail
