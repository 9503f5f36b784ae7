// The one place that asks GLX for a box of the back buffer on screen (GLX_MESA_copy_sub_buffer); the
// display and the window come from GLFW's own connection.
#include "kit/detail/box_present.hpp"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <GLFW/glfw3.h>

// GLFW's connection and the GLX window its context draws in, which GLX knows the window's buffers by
// (glfw3native.h declares them, but that header wants the XRandR headers, which nothing here needs);
// null and 0 when GLFW runs on no X server or made no such window.
extern "C" Display* glfwGetX11Display(void);
extern "C" GLXWindow glfwGetGLXWindow(GLFWwindow* window);

namespace qv::ui::detail {
namespace {
using CopySubBuffer = void (*)(Display* display, GLXDrawable drawable, int x, int y, int width, int height);
}  // namespace

BoxPresent::BoxPresent(GLFWwindow* window) {
  if (window == nullptr || glfwGetX11Display() == nullptr) return;
  if (glfwExtensionSupported("GLX_MESA_copy_sub_buffer") != GLFW_TRUE) return;
  const GLXWindow drawable = glfwGetGLXWindow(window);
  const GLFWglproc copy = glfwGetProcAddress("glXCopySubBufferMESA");
  if (copy == nullptr || drawable == 0) return;
  copy_ = copy;
  display_ = glfwGetX11Display();
  drawable_ = drawable;
}

void BoxPresent::present(int x, int y, int width, int height) const {
  if (copy_ == nullptr || width <= 0 || height <= 0) return;
  reinterpret_cast<CopySubBuffer>(copy_)(static_cast<Display*>(display_), drawable_, x, y, width, height);
}

}  // namespace qv::ui::detail
