// Builds a small GLSL program that stands in for the renderer's own and draws with it through the
// renderer's vertex arrays. make() compiles the shader pair the source kind picks and links it
// with its inputs at the renderer's attribute locations; use() copies the renderer's current
// projection across and switches programs, so it works only after make(). draw_in_picture() wraps
// one draw in that switch and in a change of framebuffer, viewport, scissor and blend. The macro
// has to precede the GL headers, or glext.h declares no prototypes for the shader functions.
#define GL_GLEXT_PROTOTYPES 1
#include "kit/detail/plain_fill.hpp"

#include <GL/glext.h>

#include "kit/detail/layer_picture.hpp"

namespace qv::ui::detail {

namespace {

// The renderer's vertex stage for GLSL 3.30, less the texture coordinate the fragment stage no
// longer reads.
constexpr const char* kVertex =
    "#version 330 core\n"
    "uniform mat4 ProjMtx;\n"
    "in vec2 Position;\n"
    "in vec2 UV;\n"
    "in vec4 Color;\n"
    "out vec4 Frag_Color;\n"
    "void main()\n"
    "{\n"
    "    Frag_Color = Color;\n"
    "    gl_Position = ProjMtx * vec4(Position.xy,0,1);\n"
    "}\n";
constexpr const char* kFragment =
    "#version 330 core\n"
    "in vec4 Frag_Color;\n"
    "out vec4 Out_Color;\n"
    "void main()\n"
    "{\n"
    "    Out_Color = Frag_Color;\n"
    "}\n";

// The renderer's vertex stage, and a fragment stage of its texture's texels alone.
constexpr const char* kTexelsVertex =
    "#version 330 core\n"
    "uniform mat4 ProjMtx;\n"
    "in vec2 Position;\n"
    "in vec2 UV;\n"
    "in vec4 Color;\n"
    "out vec2 Frag_UV;\n"
    "void main()\n"
    "{\n"
    "    Frag_UV = UV;\n"
    "    gl_Position = ProjMtx * vec4(Position.xy,0,1);\n"
    "}\n";
constexpr const char* kTexelsFragment =
    "#version 330 core\n"
    "uniform sampler2D Texture;\n"
    "in vec2 Frag_UV;\n"
    "out vec4 Out_Color;\n"
    "void main()\n"
    "{\n"
    "    Out_Color = texture(Texture, Frag_UV.st);\n"
    "}\n";

// The renderer's own stages, with a discard of a fragment whose alpha is below zero (none is).
constexpr const char* kImageVertex =
    "#version 330 core\n"
    "uniform mat4 ProjMtx;\n"
    "in vec2 Position;\n"
    "in vec2 UV;\n"
    "in vec4 Color;\n"
    "out vec2 Frag_UV;\n"
    "out vec4 Frag_Color;\n"
    "void main()\n"
    "{\n"
    "    Frag_UV = UV;\n"
    "    Frag_Color = Color;\n"
    "    gl_Position = ProjMtx * vec4(Position.xy,0,1);\n"
    "}\n";
constexpr const char* kImageFragment =
    "#version 330 core\n"
    "uniform sampler2D Texture;\n"
    "in vec2 Frag_UV;\n"
    "in vec4 Frag_Color;\n"
    "out vec4 Out_Color;\n"
    "void main()\n"
    "{\n"
    "    vec4 c = Frag_Color * texture(Texture, Frag_UV.st);\n"
    "    if (c.a < 0.0) discard;\n"
    "    Out_Color = c;\n"
    "}\n";

// Returns 0 when the source does not compile, the shader already deleted, so a caller has only
// non-zero names to free.
GLuint compiled(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

bool PlainFill::make(GLuint renderer) {
  // A program already made is kept: asking again for another renderer gives false until release().
  if (program_ != 0) return renderer == renderer_;
  if (renderer == 0) return false;
  const GLint position = glGetAttribLocation(renderer, "Position");
  const GLint uv = glGetAttribLocation(renderer, "UV");
  const GLint color = glGetAttribLocation(renderer, "Color");
  const GLint projection = glGetUniformLocation(renderer, "ProjMtx");
  // A name that is not an active input or uniform reads as -1. UV is left out here because the
  // flat fill never reads it.
  if (position < 0 || color < 0 || projection < 0) return false;
  const bool texels = source_ == Source::texels, image = source_ == Source::image;
  if ((texels || image) && uv < 0) return false;
  // Its sampler uniform is left at unit 0, where the renderer binds its texture.
  const GLuint vertex = compiled(GL_VERTEX_SHADER, texels ? kTexelsVertex : image ? kImageVertex : kVertex);
  const GLuint fragment = compiled(GL_FRAGMENT_SHADER, texels ? kTexelsFragment : image ? kImageFragment : kFragment);
  GLuint program = 0;
  if (vertex != 0 && fragment != 0) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // The renderer's vertex array feeds the inputs at its own program's places.
    glBindAttribLocation(program, static_cast<GLuint>(position), "Position");
    // A location of -1 cast to GLuint would be an index out of range.
    if (uv >= 0) glBindAttribLocation(program, static_cast<GLuint>(uv), "UV");
    glBindAttribLocation(program, static_cast<GLuint>(color), "Color");
    // Bound locations take effect only at a link, so the binds have to come first.
    glLinkProgram(program);
    // Detached so that the deletes below free the shaders at once; an attached one would only be
    // marked for deletion.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // An input the shaders do not use is dropped by the linker and reads as -1, so UV is compared
    // only where texels are sampled, and Color only where the vertex colour is used.
    if (ok != GL_TRUE || glGetAttribLocation(program, "Position") != position ||
        (texels || image ? glGetAttribLocation(program, "UV") != uv : false) ||
        (texels ? false : glGetAttribLocation(program, "Color") != color)) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  // Reached on failure too, when just one of the two stages may have compiled.
  if (vertex != 0) glDeleteShader(vertex);
  if (fragment != 0) glDeleteShader(fragment);
  if (program == 0) return false;
  program_ = program;
  renderer_ = renderer;
  projection_ = glGetUniformLocation(program, "ProjMtx");
  renderer_projection_ = projection;
  return projection_ >= 0;
}

bool PlainFill::use(GLuint renderer, bool rows_turned) const {
  if (program_ == 0 || renderer != renderer_ || projection_ < 0) return false;
  GLfloat matrix[16];
  // Read at each use, not kept from make(), so a projection the renderer has set since is
  // followed.
  glGetUniformfv(renderer, renderer_projection_, matrix);
  if (rows_turned) {
    // The matrix is column-major, so 5 and 13 make up y. For a display 600 high with its origin at
    // 0 they are -2/600 and 1, putting y = 0 at clip 1; negated, y = 0 lands at -1, the picture's
    // first row.
    matrix[5] = -matrix[5];  // the y scale and offset of an orthographic projection
    matrix[13] = -matrix[13];
  }
  glUseProgram(program_);
  // Writes to the program in use, hence after glUseProgram.
  glUniformMatrix4fv(projection_, 1, GL_FALSE, matrix);
  return true;
}

void draw_in_picture(const PlainFill& plain, GLuint renderer, const LayerPicture& picture, const PixelBox& box, bool black,
                     const std::function<void()>& draw) {
  // Leaves before any state changes; a box turned over would also give glScissor a negative size.
  if (box.empty()) return;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glBindFramebuffer(GL_FRAMEBUFFER, picture.fbo());
  glViewport(0, 0, picture.width(), picture.height());
  // Unturned, the renderer's program covers the same pixels of the box.
  if (!plain.use(renderer, true)) glUseProgram(renderer);
  if (black) glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  // The box counts rows from the bottom, the picture from the top: with a height of 600, y 100 to
  // 250 becomes a scissor at 350, 150 high.
  glScissor(box.x0, picture.height() - box.y1, box.x1 - box.x0, box.y1 - box.y0);
  draw();
  // Blend, program and framebuffer 0 are set outright, not restored from saved values as the
  // viewport is, so the caller must have been drawing with these.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(renderer);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void PlainFill::release() {
  if (program_ != 0) glDeleteProgram(program_);
  // Zeroed so that the destructor deletes nothing twice and make() can build again.
  program_ = renderer_ = 0;
  projection_ = renderer_projection_ = -1;
}

}  // namespace qv::ui::detail
