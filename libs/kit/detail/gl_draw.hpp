// Small pieces of the native window's OpenGL drawing that stand apart from a frame: one draw list
// drawn alone, and the font atlas uploaded. OpenGL must be current; main thread only.
#pragma once

#include <GL/gl.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>

namespace qv::ui::detail {

// Draws `list` alone through the toolkit's OpenGL renderer onto a framebuffer of `width` × `height`
// pixels, one pixel a unit from its top-left corner.
void draw_list_alone(ImDrawList& list, float width, float height);

// Uploads `atlas`'s baked pixels into the texture `name` (a new one when 0) as one coverage channel
// that reads as white with that alpha, and makes it the atlas's texture; gives the texture's name.
GLuint upload_font_atlas(ImFontAtlas& atlas, GLuint name);
// Uploads `rows` rows from `first_row` of the `width` × `height` coverage bytes into the font texture
// `name` (none when `rows` is 0), made first (its pixels undefined until their rows are uploaded) when 0, with the same
// sampling as upload_font_atlas's; gives the texture's name. The texture bound before stays bound.
GLuint upload_font_rows(GLuint name, const std::uint8_t* coverage, int width, int height, int first_row, int rows);

// `count` pixels of `rgba` (red, green, blue, alpha bytes) written to `bgra` as blue, green, red and
// alpha, the order of the window's bytes in which the textures are kept. The two do not overlap.
void to_window_order(const std::uint8_t* rgba, std::size_t count, std::uint32_t* bgra);

}  // namespace qv::ui::detail
