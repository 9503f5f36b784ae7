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
// fails; each changes the pixels it covers.
TEST_F(PlainFillTest, AFillDrawnInAPictureOfTheWindowGivesTheWindowsBytes) {
  (void)drawn(make_plain, ImVec2(0, 0), ImVec2(1, 1), ImVec4(0, 0, kWidth, kHeight), IM_COL32(0, 0, 0, 100));
  ASSERT_TRUE(g_made);
  g_picture = std::make_unique<LayerPicture>();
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

}  // namespace plain_fill_test
}  // namespace qv::ui::detail
