// Flat fills drawn with their colour alone, against the renderer's own program that samples the font
// atlas's white texels for them, in a real window drawn by the system's OpenGL (under xvfb-run: Mesa's
// llvmpipe, as the program's window tests).
#define GL_GLEXT_PROTOTYPES 1
#include "kit/detail/plain_fill.hpp"

#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/detail/gl_draw.hpp"
#include "kit/detail/layer_picture.hpp"
#include "kit/tests/gl_window.hpp"

namespace qv::ui::detail {
namespace plain_fill_test {

constexpr int kWidth = 320, kHeight = 200;

PlainFill g_fill;

// As the window's callback: the fill's program in place of the renderer's, which is in use.
void use_plain(const ImDrawList*, const ImDrawCmd*) {
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  g_fill.use(static_cast<GLuint>(renderer));
}

// Makes the program for the renderer's, within a draw, as the window does before its first frame.
bool g_made = false;
void make_plain(const ImDrawList*, const ImDrawCmd*) {
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  g_made = g_fill.make(static_cast<GLuint>(renderer));
}

// A window as the program makes its own (OpenGL 3.3 core, GLFW's default framebuffer) with the
// toolkit's renderer and the font atlas uploaded as the window uploads it (one red channel read as
// white with that alpha).
class PlainFillTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    window_ = gl_window::open(kWidth, kHeight, "plain fills");
    ASSERT_NE(window_, nullptr);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWidth, kHeight);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    ASSERT_TRUE(ImGui_ImplOpenGL3_CreateDeviceObjects());
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    atlas_ = upload_font_atlas(*io.Fonts, 0);
    ImGui::GetDrawListSharedData()->TexUvWhitePixel = io.Fonts->TexUvWhitePixel;
  }
  static void TearDownTestSuite() {
    g_fill.release();
    if (atlas_ != 0) glDeleteTextures(1, &atlas_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    if (window_ != nullptr) glfwDestroyWindow(window_);
    glfwTerminate();
  }

  // Every pixel of the back buffer a colour of its own, each channel taking every byte value.
  static void draw_pattern() {
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* t = &texels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        t[0] = static_cast<std::uint8_t>(x + y);
        t[1] = static_cast<std::uint8_t>(x * 7 + y * 3);
        t[2] = static_cast<std::uint8_t>(x * 3 + y * 11);
        t[3] = 255;
      }
    }
    glDisable(GL_SCISSOR_TEST);
    gl_window::put_in_back_buffer(texels, kWidth, kHeight);
  }
  static std::vector<std::uint32_t> read_back() { return gl_window::read_back(kWidth, kHeight); }

  // One list drawn by the renderer over the pattern: `before` (a callback or none), the fill, a reset.
  static std::vector<std::uint32_t> drawn(ImDrawCallback before, ImVec2 min, ImVec2 max, ImVec4 clip, ImU32 colour) {
    draw_pattern();
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.z, clip.w));
    if (before != nullptr) list.AddCallback(before, nullptr);
    list.AddRectFilled(min, max, colour);
    if (before != nullptr) list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    draw_list_alone(list, kWidth, kHeight);
    return read_back();
  }

  static void fill_in_pictures(bool kept_larger);

  static inline GLFWwindow* window_ = nullptr;
  static inline GLuint atlas_ = 0;
};

// A fill of a test: where, within what clip, in what colour.
struct FillCase {
  const char* name;
  ImVec2 min, max;
  ImVec4 clip;
  ImU32 colour;
};

// A fill's pixels against those it must equal and against the pattern drawn before it: none may
// differ from the first, and some must differ from the second (a fill left undrawn would pass else).
void expect_same_fill(const std::vector<std::uint32_t>& drawn, const std::vector<std::uint32_t>& expected,
                      const std::vector<std::uint32_t>& before, const char* name) {
  ASSERT_EQ(drawn.size(), expected.size()) << name;
  ASSERT_EQ(drawn.size(), before.size()) << name;
  int differ = 0, changed = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] != expected[i]) ++differ;
    if (drawn[i] != before[i]) ++changed;
  }
  EXPECT_EQ(differ, 0) << name;
  EXPECT_GT(changed, 0) << name;
}

// The same bytes as the renderer's program gives, for the dialog's dim layer and other colours and
// alphas, over the whole window, with edges between pixels, a sliver narrower than a pixel, and a clip
// that cuts the fill: a fill that covers other pixels, blends another colour, or is left undrawn
// fails. Each fill changes the pixels it covers, so neither path drawing nothing passes.
TEST_F(PlainFillTest, AFlatFillGivesTheBytesTheRenderersProgramGives) {
  const ImVec4 window(0, 0, kWidth, kHeight);
  (void)drawn(make_plain, ImVec2(0, 0), ImVec2(1, 1), window, IM_COL32(0, 0, 0, 100));
  ASSERT_TRUE(g_made);
  const FillCase cases[] = {
      {"the dim layer over the window", {0, 0}, {kWidth, kHeight}, window, IM_COL32(0, 0, 0, 100)},
      {"white, nearly clear", {0, 0}, {kWidth, kHeight}, window, IM_COL32(255, 255, 255, 1)},
      {"half a colour", {0, 0}, {kWidth, kHeight}, window, IM_COL32(12, 200, 77, 128)},
      {"nearly opaque", {0, 0}, {kWidth, kHeight}, window, IM_COL32(255, 0, 128, 254)},
      {"opaque", {0, 0}, {kWidth, kHeight}, window, IM_COL32(40, 50, 60, 255)},
      {"edges between pixels", {10.25f, 7.5f}, {200.75f, 150.5f}, window, IM_COL32(90, 20, 200, 160)},
      {"a sliver", {33.3f, 0}, {33.7f, kHeight}, window, IM_COL32(0, 0, 0, 200)},
      {"clipped", {-20, -20}, {kWidth + 20.0f, kHeight + 20.0f}, ImVec4(17, 31, 260, 144), IM_COL32(0, 0, 0, 100)},
  };
  draw_pattern();
  const std::vector<std::uint32_t> pattern = read_back();
  for (const FillCase& c : cases) {
    const std::vector<std::uint32_t> sampled = drawn(nullptr, c.min, c.max, c.clip, c.colour);
    const std::vector<std::uint32_t> plain = drawn(use_plain, c.min, c.max, c.clip, c.colour);
    expect_same_fill(plain, sampled, pattern, c.name);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// As the window draws the dim layer into the picture of the window under a dialog: in place of the
// plain fill's callback, the back buffer kept in the picture, the fill (the next command, skipped
// itself) drawn there in `g_box` by draw_in_picture, and the box copied back.
std::unique_ptr<LayerPicture> g_picture;
PixelBox g_box;
void skip(const ImDrawList*, const ImDrawCmd*) {}
void fill_in_picture(const ImDrawList* list, const ImDrawCmd* cmd) {
  const ImDrawCmd& fill = cmd[1];
  const ImU32 col = list->VtxBuffer[static_cast<int>(fill.VtxOffset + list->IdxBuffer[static_cast<int>(fill.IdxOffset)])].col;
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  g_picture->keep(PixelBox{0, 0, kWidth, kHeight});
  draw_in_picture(g_fill, static_cast<GLuint>(renderer), *g_picture, g_box, (col & ~IM_COL32_A_MASK) == 0, [&] {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(fill.TextureId)));
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(fill.ElemCount),
                             sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             reinterpret_cast<void*>(static_cast<std::intptr_t>(fill.IdxOffset * sizeof(ImDrawIdx))),
                             static_cast<GLint>(fill.VtxOffset));
  });
  g_picture->restore(g_box);
}

// A fill over every pixel of its clip drawn into a picture of the window, with the picture's rows
// turned over, gives the bytes the window's own plain fill gives there and leaves the rest as it was:
// the dim layer over the window (blended premultiplied, being black), within a clip, with edges past
// the window's, and a fill of another colour (blended as the renderer blends). A fill blended
// otherwise, cut by a box whose rows are not turned with the picture's, or copied back outside its box
// fails; each changes the pixels it covers. The same holds for a picture that keeps the storage of a
// larger window (LayerPicture::fit), whose rows the fill and the copies turn over within the picture's
// height alike.
TEST_F(PlainFillTest, AFillDrawnInAPictureOfTheWindowGivesTheWindowsBytes) {
  (void)drawn(make_plain, ImVec2(0, 0), ImVec2(1, 1), ImVec4(0, 0, kWidth, kHeight), IM_COL32(0, 0, 0, 100));
  ASSERT_TRUE(g_made);
  for (const bool kept_larger : {false, true}) {
    SCOPED_TRACE(kept_larger ? "a picture kept from a larger window" : "a picture of the window's size");
    fill_in_pictures(kept_larger);
  }
}

// The cases of the test above, in a picture made of the window's size or kept from a larger one.
void PlainFillTest::fill_in_pictures(bool kept_larger) {
  g_picture = std::make_unique<LayerPicture>();
  if (kept_larger) {
    ASSERT_TRUE(g_picture->fit(kWidth + 64, kHeight + 48));
  }
  ASSERT_TRUE(g_picture->fit(kWidth, kHeight));
  const FillCase cases[] = {
      {"the dim layer over the window", {0, 0}, {kWidth, kHeight}, ImVec4(0, 0, kWidth, kHeight), IM_COL32(0, 0, 0, 100)},
      {"the dim layer within a clip", {-20, -20}, {kWidth + 20.0f, kHeight + 20.0f}, ImVec4(17, 31, 260, 144), IM_COL32(0, 0, 0, 100)},
      {"a colour within a clip", {3, 1}, {kWidth - 3.0f, kHeight - 1.0f}, ImVec4(3, 1, kWidth - 3, kHeight - 1), IM_COL32(12, 200, 77, 128)},
  };
  draw_pattern();
  const std::vector<std::uint32_t> pattern = read_back();
  for (const FillCase& c : cases) {
    const std::vector<std::uint32_t> window = drawn(use_plain, c.min, c.max, c.clip, c.colour);
    // The clip as the renderer's scissor: rows from the bottom.
    g_box = PixelBox{static_cast<int>(c.clip.x), kHeight - static_cast<int>(c.clip.w), static_cast<int>(c.clip.z),
                     kHeight - static_cast<int>(c.clip.y)};
    draw_pattern();
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRect(ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w));
    list.AddCallback(fill_in_picture, nullptr);
    list.AddRectFilled(c.min, c.max, c.colour);
    list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    list.CmdBuffer[list.CmdBuffer.Size - 3].UserCallback = skip;  // the fill, before the reset and the next
    draw_list_alone(list, kWidth, kHeight);
    expect_same_fill(read_back(), window, pattern, c.name);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  g_picture.reset();  // while the context is current
}

// An image drawn at one texel a pixel, as the canvas draws its page image: premultiplied texels
// blended over the window. The window keeps its textures in its own byte order and draws such an
// image sampled nearest with the texels program; before, it kept them red first and drew them
// sampled smoothly with the renderer's program, in white.
PlainFill g_texels(PlainFill::Source::texels);
GLuint g_nearest = 0;
void make_texels(const ImDrawList*, const ImDrawCmd*) {
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  g_made = g_texels.make(static_cast<GLuint>(renderer));
}
void blend_premultiplied(const ImDrawList*, const ImDrawCmd*) {
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
void blend_texels(const ImDrawList* list, const ImDrawCmd* cmd) {
  blend_premultiplied(list, cmd);
  glBindSampler(0, g_nearest);
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  g_texels.use(static_cast<GLuint>(renderer));
}

// Premultiplied texels of `width` × `height`, red first: every alpha, and colours up to it.
std::vector<std::uint8_t> premultiplied_texels(int width, int height) {
  std::vector<std::uint8_t> t(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &t[(static_cast<std::size_t>(y) * width + x) * 4];
      const int a = (x * 5 + y * 3) % 256;
      p[0] = static_cast<std::uint8_t>((x * 7 + y * 13) % (a + 1));
      p[1] = static_cast<std::uint8_t>((x * 11 + y * 2) % (a + 1));
      p[2] = static_cast<std::uint8_t>(a - (x + y) % (a + 1));
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  return t;
}

GLuint texture_of(GLint internal, GLenum format, const void* texels, int width, int height) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, GL_UNSIGNED_BYTE, texels);
  return name;
}

// The image of `texture` drawn over the pattern at `at`, one texel a pixel, within `clip`, after
// `before` and a reset after it.
std::vector<std::uint32_t> image_drawn(ImDrawCallback before, GLuint texture, ImVec2 at, ImVec2 size, ImVec4 clip) {
  ImDrawList list(ImGui::GetDrawListSharedData());
  list._ResetForNewFrame();
  list.PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.z, clip.w));
  list.AddCallback(before, nullptr);
  list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), at, ImVec2(at.x + size.x, at.y + size.y));
  list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  draw_list_alone(list, kWidth, kHeight);
  return gl_window::read_back(kWidth, kHeight);
}

// Before a premultiplied image kept in the window's byte order, as the window's blend_premultiplied:
// the program of such images.
PlainFill g_image(PlainFill::Source::image);
void make_image(const ImDrawList*, const ImDrawCmd*) {
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  g_made = g_image.make(static_cast<GLuint>(renderer));
}
void blend_image(const ImDrawList* list, const ImDrawCmd* cmd) {
  blend_premultiplied(list, cmd);
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  g_image.use(static_cast<GLuint>(renderer));
}

// The image of `texture` stretched over `to` (`uv` of it) over the pattern, within the window.
std::vector<std::uint32_t> stretched(ImDrawCallback before, GLuint texture, ImVec4 to, ImVec4 uv) {
  ImDrawList list(ImGui::GetDrawListSharedData());
  list._ResetForNewFrame();
  list.PushClipRect(ImVec2(0, 0), ImVec2(kWidth, kHeight));
  list.AddCallback(before, nullptr);
  list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), ImVec2(to.x, to.y), ImVec2(to.z, to.w),
                ImVec2(uv.x, uv.y), ImVec2(uv.z, uv.w));
  list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  draw_list_alone(list, kWidth, kHeight);
  return gl_window::read_back(kWidth, kHeight);
}

// The pixels turned to the window's order: blue and red change places, green and alpha stay, for
// every count of pixels about the four done together.
TEST(ToWindowOrder, TurnsRedAndBlueOfEveryPixel) {
  for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 8u, 13u, 64u}) {
    std::vector<std::uint8_t> rgba(count * 4 + 1);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // From an address of no alignment.
    std::vector<std::uint32_t> bgra(count + 1, 0xdeadbeefu);
    to_window_order(rgba.data() + 1, count, bgra.data());
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = rgba.data() + 1 + i * 4;
      std::uint8_t got[4];
      std::memcpy(got, &bgra[i], 4);
      EXPECT_EQ(got[0], p[2]) << count << " " << i;
      EXPECT_EQ(got[1], p[1]) << count << " " << i;
      EXPECT_EQ(got[2], p[0]) << count << " " << i;
      EXPECT_EQ(got[3], p[3]) << count << " " << i;
    }
    EXPECT_EQ(bgra[count], 0xdeadbeefu) << count;
  }
}

// Drawn from texels kept in the window's byte order by the texels program, sampled nearest, an image
// at one texel a pixel gives the bytes the renderer's program gives from texels kept red first and
// sampled smoothly: translucent texels of every alpha over a pattern of every byte value, whole and
// clipped, at the window's corner and within it. A texel blended otherwise, of red and blue the wrong
// way round, or a sample of the texel beside fails; each image changes the pixels it covers.
TEST_F(PlainFillTest, AnImageAtOneTexelAPixelGivesTheBytesTheRenderersProgramGives) {
  constexpr int kW = 211, kH = 157;  // of no power of two, as the canvas's images
  const std::vector<std::uint8_t> rgba = premultiplied_texels(kW, kH);
  std::vector<std::uint32_t> bgra(static_cast<std::size_t>(kW) * kH);
  to_window_order(rgba.data(), bgra.size(), bgra.data());
  const GLuint red_first = texture_of(GL_RGBA8, GL_RGBA, rgba.data(), kW, kH);
  const GLuint window_order = texture_of(GL_RGBA, GL_BGRA, bgra.data(), kW, kH);
  glGenSamplers(1, &g_nearest);
  glSamplerParameteri(g_nearest, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(g_nearest, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(g_nearest, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(g_nearest, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  draw_pattern();
  (void)image_drawn(make_texels, window_order, ImVec2(0, 0), ImVec2(1, 1), ImVec4(0, 0, kWidth, kHeight));
  ASSERT_TRUE(g_made);
  struct ImageCase {
    const char* name;
    ImVec2 at;
    ImVec4 clip;
  };
  const ImageCase cases[] = {
      {"at the corner", {0, 0}, {0, 0, kWidth, kHeight}},
      {"within the window", {37, 21}, {0, 0, kWidth, kHeight}},
      {"clipped", {60, 30}, {71, 44, 250, 170}},
      {"past the window's edges", {kWidth - 150.0f, kHeight - 90.0f}, {0, 0, kWidth, kHeight}},
  };
  draw_pattern();
  const std::vector<std::uint32_t> pattern = read_back();
  for (const ImageCase& c : cases) {
    draw_pattern();
    const std::vector<std::uint32_t> sampled = image_drawn(blend_premultiplied, red_first, c.at, ImVec2(kW, kH), c.clip);
    draw_pattern();
    const std::vector<std::uint32_t> texels = image_drawn(blend_texels, window_order, c.at, ImVec2(kW, kH), c.clip);
    expect_same_fill(texels, sampled, pattern, c.name);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteSamplers(1, &g_nearest);
  glDeleteTextures(1, &red_first);
  glDeleteTextures(1, &window_order);
  g_texels.release();
}

// A premultiplied image kept in the window's byte order and drawn stretched, sampled smoothly, by the
// program of such images gives the bytes the renderer's program gives from the image kept red first:
// enlarged by a factor of no whole texels, shrunk, and a part of it enlarged, as the canvas draws its
// page image at a zoom until the image at that zoom comes. llvmpipe's linear path, which the renderer's
// own program takes for texels of the window's order, draws some of these in tiles of other colours.
TEST_F(PlainFillTest, AStretchedImageGivesTheBytesTheRenderersProgramGives) {
  constexpr int kW = 211, kH = 157;
  const std::vector<std::uint8_t> rgba = premultiplied_texels(kW, kH);
  std::vector<std::uint32_t> bgra(static_cast<std::size_t>(kW) * kH);
  to_window_order(rgba.data(), bgra.size(), bgra.data());
  const GLuint red_first = texture_of(GL_RGBA8, GL_RGBA, rgba.data(), kW, kH);
  const GLuint window_order = texture_of(GL_RGBA, GL_BGRA, bgra.data(), kW, kH);
  draw_pattern();
  (void)stretched(make_image, window_order, ImVec4(0, 0, 1, 1), ImVec4(0, 0, 1, 1));
  ASSERT_TRUE(g_made);
  struct StretchCase {
    const char* name;
    ImVec4 to, uv;
  };
  const StretchCase cases[] = {
      {"enlarged", {3, 2, 3 + kW * 1.37f, 2 + kH * 1.37f}, {0, 0, 1, 1}},
      {"shrunk", {10.5f, 20.25f, 10.5f + kW * 0.5f, 20.25f + kH * 0.5f}, {0, 0, 1, 1}},
      {"a part enlarged", {0, 0, kWidth, kHeight}, {0.1f, 0.2f, 0.7f, 0.9f}},
  };
  draw_pattern();
  const std::vector<std::uint32_t> pattern = read_back();
  for (const StretchCase& c : cases) {
    draw_pattern();
    const std::vector<std::uint32_t> sampled = stretched(blend_premultiplied, red_first, c.to, c.uv);
    draw_pattern();
    const std::vector<std::uint32_t> image = stretched(blend_image, window_order, c.to, c.uv);
    expect_same_fill(image, sampled, pattern, c.name);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(1, &red_first);
  glDeleteTextures(1, &window_order);
  g_image.release();
}

}  // namespace plain_fill_test
}  // namespace qv::ui::detail
