// The window's kept pictures copied out of the back buffer and back, in a real window drawn by the
// system's OpenGL (under xvfb-run: Mesa's llvmpipe, as the program's window tests).
#define GL_GLEXT_PROTOTYPES 1
#include "kit/detail/layer_picture.hpp"

#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/tests/gl_window.hpp"

namespace qv::ui::detail {
namespace layer_picture_test {

constexpr int kWidth = 320, kHeight = 200;
constexpr std::uint32_t kMagenta = 0xffff00ffu;  // as glReadPixels gives RGBA bytes, little-endian

// A window as the program makes its own: OpenGL 3.3 core, GLFW's default framebuffer.
class LayerPictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    window_ = gl_window::open(kWidth, kHeight, "layer pictures");
    ASSERT_NE(window_, nullptr);
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
  }
  static void TearDownTestSuite() {
    if (window_ != nullptr) glfwDestroyWindow(window_);
    glfwTerminate();
  }

  // Every pixel of the back buffer a colour of its own (its column and row), put there from a texture.
  static void draw_pattern(std::uint8_t salt) {
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* t = &texels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        t[0] = static_cast<std::uint8_t>(x);
        t[1] = static_cast<std::uint8_t>(y);
        t[2] = static_cast<std::uint8_t>((x >> 8) | ((y >> 8) << 2) | (salt << 4));
        t[3] = 255;
      }
    }
    gl_window::put_in_back_buffer(texels, kWidth, kHeight);
  }
  static void clear_magenta() {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  static std::vector<std::uint32_t> read_back() { return gl_window::read_back(kWidth, kHeight); }
  static std::string box_name(const PixelBox& b) {
    return std::to_string(b.x0) + "," + std::to_string(b.y0) + " to " + std::to_string(b.x1) + "," +
           std::to_string(b.y1);
  }
  // A pattern drawn, the box `b` of it kept in `picture`, the window cleared and the box copied back:
  // the pixels not as they should be (the pattern's inside the box, the clear's outside it).
  static int wrong_after_copy_back(LayerPicture& picture, const PixelBox& b, std::uint8_t salt) {
    draw_pattern(salt);
    const std::vector<std::uint32_t> drawn = read_back();
    picture.keep(b);
    clear_magenta();
    picture.restore(b);
    const std::vector<std::uint32_t> copied = read_back();
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
        const bool inside = x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
        if (copied[i] != (inside ? drawn[i] : kMagenta)) ++wrong;
      }
    }
    return wrong;
  }

  static inline GLFWwindow* window_ = nullptr;
};

// What the back buffer held in a box, kept, the window cleared, and the box copied back: the box holds
// what it held, at its place, and nothing outside it changed. Boxes at odd places and of odd sizes,
// along each edge, one row and one column: a copy turned over, shifted or sized wrong fails.
TEST_F(LayerPictureTest, APictureCopiedBackGivesTheBoxItKeptAtItsPlaceAndNothingElse) {
  const PixelBox boxes[] = {
      {0, 0, kWidth, kHeight}, {37, 23, 301, 170}, {0, 150, kWidth, kHeight}, {0, 0, kWidth, 1},
      {5, 0, 6, kHeight},      {200, 9, kWidth, 10}, {1, 1, 2, 2},
  };
  LayerPicture picture;
  ASSERT_TRUE(picture.fit(kWidth, kHeight));
  std::uint8_t salt = 0;
  for (const PixelBox& b : boxes) {
    const std::string where = box_name(b);
    EXPECT_EQ(wrong_after_copy_back(picture, b, ++salt), 0) << "the box " << where;
    // The scissor is on after a copy, as the renderer keeps it.
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << where;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A picture sized smaller keeps its storage and holds nothing until it keeps again; then it copies
// back, at the smaller size, the boxes it kept, within and at the edges of its rows, and a picture
// sized back to the storage's size keeps it too. A picture made anew, or still taken as holding what
// it held before, fails.
TEST_F(LayerPictureTest, APictureSizedWithinItsStorageKeepsItAndCopiesAtTheNewSize) {
  LayerPicture picture;
  ASSERT_TRUE(picture.fit(kWidth, kHeight));
  const GLuint storage = picture.fbo();
  draw_pattern(1);
  picture.keep(PixelBox{0, 0, kWidth, kHeight});
  picture.drawn = true;
  constexpr int kSmallW = 211, kSmallH = 97;
  ASSERT_TRUE(picture.fit(kSmallW, kSmallH));
  EXPECT_EQ(picture.fbo(), storage);
  EXPECT_EQ(picture.width(), kSmallW);
  EXPECT_EQ(picture.height(), kSmallH);
  EXPECT_FALSE(picture.drawn);
  const PixelBox boxes[] = {{0, 0, kSmallW, kSmallH}, {13, 40, 150, kSmallH}, {0, 0, 5, 1}, {100, 7, kSmallW, 8}};
  std::uint8_t salt = 1;
  for (const PixelBox& b : boxes) {
    const std::string where = box_name(b);
    EXPECT_EQ(wrong_after_copy_back(picture, b, ++salt), 0) << "the box " << where;
  }
  ASSERT_TRUE(picture.fit(kWidth, kHeight));
  EXPECT_EQ(picture.fbo(), storage);
  EXPECT_EQ(picture.height(), kHeight);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A picture kept once is copied back as often as it is asked for, over whatever the window drew since,
// and a picture sized again holds the new size.
TEST_F(LayerPictureTest, APictureIsCopiedBackOverLaterDrawingUntilItIsKeptAgain) {
  LayerPicture picture;
  ASSERT_TRUE(picture.fit(kWidth / 2, kHeight / 2));
  ASSERT_TRUE(picture.fit(kWidth, kHeight));
  EXPECT_EQ(picture.height(), kHeight);
  const PixelBox whole{0, 0, kWidth, kHeight};
  draw_pattern(1);
  const std::vector<std::uint32_t> first = read_back();
  picture.keep(whole);
  for (int i = 0; i < 2; ++i) {
    draw_pattern(static_cast<std::uint8_t>(2 + i));
    picture.restore(whole);
    EXPECT_EQ(read_back(), first) << "copy " << i;
  }
  draw_pattern(5);
  const std::vector<std::uint32_t> second = read_back();
  picture.keep(whole);
  clear_magenta();
  picture.restore(whole);
  EXPECT_EQ(read_back(), second);
  EXPECT_NE(first, second);
}

// A box with nothing in it copies nothing either way, however its corners lie: one turned over (its
// right edge left of its left one, as two boxes that do not meet give) would otherwise copy the
// pixels between its corners mirrored.
TEST_F(LayerPictureTest, AnEmptyBoxCopiesNothing) {
  LayerPicture picture;
  ASSERT_TRUE(picture.fit(kWidth, kHeight));
  const PixelBox whole{0, 0, kWidth, kHeight};
  const PixelBox empty[] = {{100, 50, 0, 0}, {0, 80, kWidth, 20}, {5, 5, 5, 9}};
  for (const PixelBox& b : empty) {
    const std::string where = std::to_string(b.x0) + "," + std::to_string(b.y0) + " to " + std::to_string(b.x1) +
                              "," + std::to_string(b.y1);
    draw_pattern(7);
    const std::vector<std::uint32_t> drawn = read_back();
    picture.keep(whole);
    clear_magenta();
    picture.restore(b);
    EXPECT_EQ(read_back(), std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * kHeight, kMagenta)) << where;
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << where;
    // Nor is anything kept: the picture still holds what it kept whole.
    clear_magenta();
    picture.keep(b);
    picture.restore(whole);
    EXPECT_EQ(read_back(), drawn) << where;
  }
}

}  // namespace layer_picture_test
}  // namespace qv::ui::detail
