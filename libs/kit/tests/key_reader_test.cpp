// The key reader against a real X server (under xvfb-run): a key that a spare key code types for one
// stroke, as xdotool types a letter the keyboard map lacks, read while the code still types it, and
// read only once the code has been taken back again.
#include "kit/detail/key_reader.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool) would break the test framework's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace qv::ui::detail {
namespace key_reader_test {

class KeyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    window_ = glfwCreateWindow(200, 100, "keys", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    reader_ = KeyReader::open(window_, std::chrono::steady_clock::now(), {});
    ASSERT_NE(reader_, nullptr);
    typist_ = XOpenDisplay(nullptr);
    ASSERT_NE(typist_, nullptr);
    XDisplayKeycodes(typist_, &min_code_, &max_code_);
    // A code the map gives no keysym, as xdotool takes for its strokes.
    for (int code = max_code_; code >= min_code_ && spare_ == 0; --code) {
      int per = 0;
      KeySym* syms = XGetKeyboardMapping(typist_, static_cast<KeyCode>(code), 1, &per);
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && syms[i] == NoSymbol;
      XFree(syms);
      if (empty) spare_ = code;
    }
    ASSERT_NE(spare_, 0);
  }
  void TearDown() override {
    if (typist_ != nullptr) {
      bind(NoSymbol);
      XCloseDisplay(typist_);
    }
    reader_.reset();
    if (window_ != nullptr) glfwDestroyWindow(window_);
    glfwTerminate();
  }

  void bind(KeySym sym) {
    XChangeKeyboardMapping(typist_, spare_, 1, &sym, 1);
    XSync(typist_, False);
  }
  void press(Time time) { press(time, spare_); }
  void press(Time time, int code) {
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.display = typist_;
    e.xkey.window = glfwGetX11Window(window_);
    e.xkey.root = DefaultRootWindow(typist_);
    e.xkey.time = time;
    e.xkey.keycode = static_cast<unsigned>(code);
    e.xkey.same_screen = True;
    XSendEvent(typist_, e.xkey.window, False, KeyPressMask, &e);
    XSync(typist_, False);
  }
  // The spare code bound to `sym`, the key `code` pressed and the binding taken back, all while the
  // server listens to the typist alone.
  void press_while_held(KeySym sym, Time time, int code) {
    XGrabServer(typist_);
    bind(sym);
    press(time, code);
    bind(NoSymbol);
    XUngrabServer(typist_);
    XSync(typist_, False);
  }
  // The keys the reader has read within a few seconds, once it has read `count`.
  std::vector<ReadKey> read(std::size_t count) {
    for (int i = 0; i < 500 && reader_->ready() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return reader_->take(reader_->ready());
  }

  GLFWwindow* window_ = nullptr;
  std::unique_ptr<KeyReader> reader_;
  Display* typist_ = nullptr;
  int min_code_ = 0, max_code_ = 0, spare_ = 0;
};

TEST_F(KeyReaderTest, AKeyReadBeforeItsSpareCodeIsTakenBackIsItsLetter) {
  bind(XK_eacute);
  press(1000);
  const std::vector<ReadKey> keys = read(1);
  bind(NoSymbol);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].pressed);
  EXPECT_EQ(keys[0].text, "\xc3\xa9");
  EXPECT_FALSE(keys[0].after_map_change);
}

// The server held for the typist alone, as a loaded machine holds the reader back: the code is bound,
// pressed and taken back before the reader's lookup reaches the server, which then answers with the map
// after the stroke. The reader cannot know the letter; it says that the map had changed again.
TEST_F(KeyReaderTest, AKeyReadOnlyAfterItsSpareCodeWasTakenBackSaysSo) {
  press_while_held(XK_eacute, 2000, spare_);
  const std::vector<ReadKey> keys = read(1);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].pressed);
  EXPECT_NE(keys[0].text, "\xc3\xa9");
  EXPECT_TRUE(keys[0].after_map_change);
}

// The same hold, but the key pressed is another, one the map gives a letter of its own: the spare
// code bound and taken back around it changes nothing it types, so it is read as it was typed.
TEST_F(KeyReaderTest, AKeyReadAfterAnotherCodeWasBoundAndTakenBackIsItsLetter) {
  const int a = XKeysymToKeycode(typist_, XK_a);
  ASSERT_NE(a, 0);
  ASSERT_NE(a, spare_);
  press_while_held(XK_eacute, 3000, a);
  const std::vector<ReadKey> keys = read(1);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].pressed);
  EXPECT_EQ(keys[0].text, "a");
  EXPECT_FALSE(keys[0].after_map_change);
}

}  // namespace key_reader_test
}  // namespace qv::ui::detail
