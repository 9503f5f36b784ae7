#pragma once
// A box of the window's back buffer put on screen with the rest of the back buffer left as it is
// (GLX_MESA_copy_sub_buffer), in place of a swap.
//
// A swap leaves the back buffer undefined, so a frame drawn in part first copies the whole picture
// of the frame before into it: 1.3 M pixels at 1440 x 900 for a caret's few, 2-3 ms on llvmpipe on a
// quiet machine and 5-17 ms with two busy programs on its cores. Put on screen by the box it changed,
// the back buffer still holds the frame drawn, so the next frame drawn in part draws over it at once;
// and the driver sends the server that box rather than the window.

struct GLFWwindow;

namespace qv::ui::detail {

class BoxPresent {
 public:
  // Usable when the window's context offers the extension on an X server; otherwise available() is
  // false and every frame is swapped. After the context is made current, on the main thread.
  explicit BoxPresent(GLFWwindow* window);

  bool available() const { return copy_ != nullptr; }

  // The box (in the framebuffer's pixels, rows counted from the bottom as OpenGL does) of the back
  // buffer put on screen; the back buffer unchanged. Only when available().
  void present(int x, int y, int width, int height) const;

 private:
  void (*copy_)() = nullptr;  // glXCopySubBufferMESA, as GLFW gives it
  void* display_ = nullptr;
  unsigned long drawable_ = 0;
};

}  // namespace qv::ui::detail
