// What drawing a window-sized image costs on the window's OpenGL (under xvfb-run: Mesa's llvmpipe), as
// the canvas draws its page image over its backdrop: a quad textured at one texel a pixel, blended
// premultiplied and sampled nearest, from a texture stored red first (GL_RGBA8) or in the window's
// own format (BGRA bytes, unsized); and the same texels copied to the window (glBlitFramebuffer,
// rows turned over); then each after a quad drawn before it, as in a frame (a copy waits for what was
// drawn before it). Each row is the median of 60 draws, each waited for with glFinish.
// Usage: xvfb-run -a -s '-screen 0 1440x900x24' image_draw_bench
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 1440, kHeight = 860;

GLuint shader(GLenum kind, const char* text) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

// The interface renderer's program: the texel times the vertex colour.
GLuint program() {
  const GLuint p = glCreateProgram();
  glAttachShader(p, shader(GL_VERTEX_SHADER, R"(#version 330 core
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
layout (location = 2) in vec4 Color;
uniform vec2 Size;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
  Frag_UV = UV;
  Frag_Color = Color;
  gl_Position = vec4(Position.x / Size.x * 2.0 - 1.0, 1.0 - Position.y / Size.y * 2.0, 0, 1);
})"));
  glAttachShader(p, shader(GL_FRAGMENT_SHADER, R"(#version 330 core
in vec2 Frag_UV;
in vec4 Frag_Color;
uniform sampler2D Texture;
layout (location = 0) out vec4 Out_Color;
void main() { Out_Color = Frag_Color * texture(Texture, Frag_UV.st); })"));
  glLinkProgram(p);
  return p;
}

GLuint texture(bool window_format, const std::vector<std::uint8_t>& texels) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (window_format) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  }
  return t;
}

double median_ms(const std::function<void()>& draw) {
  std::vector<double> ms;
  for (int i = 0; i < 60; ++i) {
    glFinish();
    const auto t0 = std::chrono::steady_clock::now();
    draw();
    glFinish();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + 30, ms.end());
  return ms[30];
}

}  // namespace

int main() {
  if (glfwInit() != GLFW_TRUE) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(kWidth, kHeight + 40, "image draws", nullptr, nullptr);
  if (window == nullptr) return 1;
  glfwMakeContextCurrent(window);
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window, &fw, &fh);
  std::vector<std::uint8_t> texels(std::size_t(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < texels.size(); i += 4) {
    texels[i] = static_cast<std::uint8_t>(i * 7);
    texels[i + 1] = static_cast<std::uint8_t>(i >> 5);
    texels[i + 2] = 200;
    texels[i + 3] = 255;
  }
  const GLuint prog = program();
  glUseProgram(prog);
  glUniform2f(glGetUniformLocation(prog, "Size"), static_cast<float>(fw), static_cast<float>(fh));
  glUniform1i(glGetUniformLocation(prog, "Texture"), 0);
  const float x0 = 0, y0 = 20, x1 = kWidth, y1 = 20 + kHeight;
  struct V { float x, y, u, v; std::uint32_t c; };
  const V quad[6] = {{x0, y0, 0, 0, ~0u}, {x1, y0, 1, 0, ~0u}, {x1, y1, 1, 1, ~0u},
                     {x0, y0, 0, 0, ~0u}, {x1, y1, 1, 1, ~0u}, {x0, y1, 0, 1, ~0u}};
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(8));
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<void*>(16));
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, fw, fh);
  for (const bool window_format : {false, true}) {
    const GLuint t = texture(window_format, texels);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const char* name = window_format ? "window format" : "GL_RGBA8";
    glBindTexture(GL_TEXTURE_2D, t);
    const auto quad_draw = [] { glDrawArrays(GL_TRIANGLES, 0, 6); };
    // The texels copied to the window where the quad draws them, rows turned over.
    const auto copy = [&] {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, kWidth, kHeight, 0, fh - 20, kWidth, fh - 20 - kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    };
    std::printf("%-14s quad, blended    %6.2f ms\n", name, median_ms(quad_draw));
    std::printf("%-14s copy, rows over  %6.2f ms\n", name, median_ms(copy));
    // After other drawing, as in a frame: the copy waits for what was drawn before it.
    std::printf("%-14s quad, then quad  %6.2f ms\n", name, median_ms([&] { quad_draw(); quad_draw(); }));
    std::printf("%-14s quad, then copy  %6.2f ms\n", name, median_ms([&] { quad_draw(); copy(); }));
    std::printf("%-14s copy, then quad  %6.2f ms\n", name, median_ms([&] { copy(); quad_draw(); }));
    glfwSwapBuffers(window);
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
