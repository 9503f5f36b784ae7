// The one file that sees GLFW and OpenGL, with Dear ImGui's OpenGL 3 renderer. The toolkit's GLFW
// callbacks are not used: ours fill the frame's event list, which the context feeds to the toolkit.
//
// Findings about the libraries:
// - GLFW 3.3 has six standard cursors (no diagonal resize, not-allowed or grab shapes); the others
//   are made from our own pictures (cursor_images.hpp) with glfwCreateCursor, drawn at the window's
//   content scale.
// - GLFW delivers no text events while Ctrl is held, so Ctrl+C is a key event only; the adapter adds
//   the Copy, Cut and Paste events the interface reads.
// - The renderer's own font texture is RGBA; the atlas is uploaded here as one channel with a swizzle
//   instead (a quarter of the memory), and its CPU copy is dropped after the upload.
//
// The file in order: textures on OpenGL (GlTextures); GLFW keys, modifiers and window callbacks
// into the frame's events (key_of, on_key ... on_close); the window icon and cursors; screenshots read
// back; the font texture; the layer pictures kept between frames and the repeated fills they skip
// (LayerPicture, LayerPictures, RepeatedFills); and run_native, the window's loop.
#define GL_GLEXT_PROTOTYPES 1
#include "kit/native.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "kit/cursor_images.hpp"
#include "kit/detail/box_present.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/draw_hash.hpp"
#include "kit/detail/event_times.hpp"
#include "kit/detail/frame_changes.hpp"
#include "kit/detail/gl_draw.hpp"
#include "kit/detail/key_reader.hpp"
#include "kit/detail/layer_picture.hpp"
#include "kit/detail/lost_display.hpp"
#include "kit/detail/opaque_rows.hpp"
#include "kit/detail/plain_fill.hpp"
#include "kit/detail/presented_frame.hpp"
#include "kit/detail/selection_read.hpp"
#include "kit/detail/window_manager.hpp"

namespace qv::ui {
namespace {

constexpr std::string_view kLog = "quorvel::ui";
using Clock = std::chrono::steady_clock;
// The least time from an undrawn frame to the next one the interface asks for: a 60 Hz display's frame.
constexpr auto kUndrawnPace = std::chrono::microseconds(16'667);
// The longest a window leaves pictures undrawn because the next frame draws over them
// (App::picture_superseded): a client streaming commands still sees it change ten times a second.
constexpr auto kSupersededFor = std::chrono::milliseconds(100);
// The least wait for the next frame in which the picture of the window under a dialog is made again
// at the window's size (LayerPictures::fit_below), in seconds: more than making it takes.
constexpr double kFitBelowWithin = 0.05;
// The least wait for the next frame in which a step of the application's work made ahead
// (App::idle) is done in place of waiting, in seconds: more than a step takes.
constexpr double kIdleStepWithin = 0.004;
// A frame whose changes lie in two boxes apart is drawn in those two when together they cover at most
// this share of the box holding both: each box costs a pass over the frame's commands (cut to it), and
// llvmpipe's cost is in the pixels.
constexpr double kTwoBoxesMost = 0.6;
// The longest a key read on its own connection is held back for a press its state shows and the
// window has not been handed (detail::PressesSeen), in seconds: a window manager that keeps the press
// (one on the title bar) delays the keys typed meanwhile by this much, and no more.
constexpr double kKeyHeldForPressAtMost = 0.5;

// QUORVEL_FRAME_TRACE set: a line on standard error for each frame with its phases in milliseconds
// (gathering the input, the interface's pass and the texture uploads within it, the swap of the frame
// before, preparing the pictures, drawing, flushing, the copies of the pictures), so that a long
// wait can be told apart: work in the pass, a shader llvmpipe compiles while drawing, or the
// rasterisation a swap or a copy waits for. QUORVEL_FRAME_TRACE=finish also waits for each frame's
// rasterisation inside "draw". Main thread only.
struct FrameTrace {
  bool on = false;
  bool finish = false;
  double uploads_ms = 0;
  std::uint64_t upload_bytes = 0;
  double copies_ms = 0;
  int copies = 0;
};
FrameTrace g_trace;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Counts an upload's time and bytes into the frame's trace.
struct UploadTimer {
  Clock::time_point began = g_trace.on ? Clock::now() : Clock::time_point{};
  std::uint64_t bytes;
  explicit UploadTimer(std::uint64_t b) : bytes(b) {}
  ~UploadTimer() {
    if (!g_trace.on) return;
    g_trace.uploads_ms += ms_between(began, Clock::now());
    g_trace.upload_bytes += bytes;
  }
};

// ---- Textures in OpenGL ----

class GlTextures final : public Textures {
 public:
  using Textures::create;
  // Needs the OpenGL context current: it asks the driver for its largest texture.
  GlTextures() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    max_side_ = side >= 64 ? static_cast<std::uint32_t>(side) : 2048;  // the least OpenGL 3.3 allows is 1024
  }
  ~GlTextures() override {
    for (const auto& [name, fbo] : fbos_) glDeleteFramebuffers(1, &fbo);
    for (const auto& [id, info] : textures_) {
      const auto name = static_cast<GLuint>(id.value);
      glDeleteTextures(1, &name);
    }
  }
  // A number that changes whenever the texture's pixels may have: a texture's name can be reused
  // after it was freed, so each change takes a new value from one counter. Names this object did not
  // make (the font atlas) answer `others`.
  std::uint64_t generation(std::uint64_t name, std::uint64_t others) const {
    auto it = generations_.find(name);
    return it != generations_.end() ? it->second : others;
  }
  // The box of the texture's texels replaced since its generation was `since`, a texel wider on each
  // side, as texture coordinates (u0, v0, u1, v1; empty when none); none when not known: the texture
  // was made or replaced whole since, or more boxes replaced than are kept, or it is not ours.
  std::optional<std::array<float, 4>> changed_since(std::uint64_t name, std::uint64_t since) const {
    auto it = regions_.find(name);
    auto info = textures_.find(TextureId{name});
    if (it == regions_.end() || info == textures_.end() || since < it->second.complete_after) return std::nullopt;
    std::uint32_t x0 = std::numeric_limits<std::uint32_t>::max(), y0 = x0, x1 = 0, y1 = 0;
    for (const Region& r : it->second.boxes) {
      if (r.generation <= since) continue;
      x0 = std::min(x0, r.x0), y0 = std::min(y0, r.y0), x1 = std::max(x1, r.x1), y1 = std::max(y1, r.y1);
    }
    if (x1 <= x0 || y1 <= y0) return std::array<float, 4>{0, 0, 0, 0};
    const double w = info->second.width, h = info->second.height;
    return std::array<float, 4>{static_cast<float>((static_cast<double>(x0) - 1) / w), static_cast<float>((static_cast<double>(y0) - 1) / h),
                                static_cast<float>((static_cast<double>(x1) + 1) / w), static_cast<float>((static_cast<double>(y1) + 1) / h)};
  }
  TextureId create(const ColorImage& image, TextureOptions options) override {
    if (!valid(image)) return {};
    return make(image.width, image.height, options, image.pixels.data());
  }
  TextureId reserve(std::uint32_t width, std::uint32_t height, TextureOptions options) override {
    if (width == 0 || height == 0 || width > max_side_ || height > max_side_) return {};
    return make(width, height, options, nullptr);
  }
  void update(TextureId id, const ColorImage& image) override {
    auto it = textures_.find(id);
    if (it == textures_.end() || !valid(image)) return;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id.value));
    if (image.width == it->second.width && image.height == it->second.height) {
      // Into the storage it has: defining it again would free and allocate the pixels' memory.
      replace(0, 0, image, it->second.options.premultiplied);
    } else {
      upload(image.width, image.height, image.pixels.data(), it->second.options.premultiplied);
      drop_fbo(id.value);  // its attachment's storage was defined anew
    }
    it->second.width = image.width;
    it->second.height = image.height;
    if (it->second.options.premultiplied) {
      detail::OpaqueRows& rows = opaque_[id.value];
      rows.reset(image.height);
      rows.note(0, 0, image.width, image.height, image.pixels.data());
    }
    generations_[id.value] = ++changes_;
    replaced_whole(id.value);
  }
  void update_region(TextureId id, std::uint32_t x, std::uint32_t y, const ColorImage& image) override {
    auto it = textures_.find(id);
    if (it == textures_.end() || !region_fits(it->second, x, y, image)) return;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id.value));
    replace(x, y, image, it->second.options.premultiplied);
    if (auto rows = opaque_.find(id.value); rows != opaque_.end()) {
      rows->second.note(x, y, image.width, image.height, image.pixels.data());
    }
    generations_[id.value] = ++changes_;
    Regions& regions = regions_[id.value];
    if (regions.boxes.size() == kRegionsKept) {
      regions.complete_after = regions.boxes.front().generation;
      regions.boxes.erase(regions.boxes.begin());
    }
    regions.boxes.push_back({changes_, x, y, x + image.width, y + image.height});
  }
  void free(TextureId id) override {
    if (textures_.erase(id) == 0) return;
    generations_.erase(id.value);
    regions_.erase(id.value);
    opaque_.erase(id.value);
    drop_fbo(id.value);
    ++changes_;
    const auto name = static_cast<GLuint>(id.value);
    glDeleteTextures(1, &name);
  }
  std::optional<TextureInfo> info(TextureId id) const override {
    auto it = textures_.find(id);
    if (it == textures_.end()) return std::nullopt;
    return it->second;
  }
  std::uint32_t max_side() const override { return max_side_; }

  // Within the premultiplied texture's rectangle [x0, x1) x [y0, y1) (rows from the top, as given), a
  // box of texels all known to be opaque (detail::OpaqueRows), as (x0, y0, x1, y1): drawn over anything
  // with the premultiplied blend, each gives the window its own bytes.
  std::optional<std::array<std::uint32_t, 4>> opaque_box(std::uint64_t name, std::uint32_t x0, std::uint32_t y0,
                                                         std::uint32_t x1, std::uint32_t y1) const {
    const auto it = opaque_.find(name);
    if (it == opaque_.end()) return std::nullopt;
    return it->second.box_within(x0, y0, x1, y1);
  }
  // A framebuffer reading the texture, made at its first use and kept with it; 0 when the driver
  // gives none.
  GLuint read_framebuffer(std::uint64_t name) {
    if (auto it = fbos_.find(name); it != fbos_.end()) return it->second;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(name), 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      glDeleteFramebuffers(1, &fbo);
      fbo = 0;
    }
    fbos_[name] = fbo;
    return fbo;
  }

 private:
  void drop_fbo(std::uint64_t name) {
    if (auto it = fbos_.find(name); it != fbos_.end()) {
      if (it->second != 0) glDeleteFramebuffers(1, &it->second);
      fbos_.erase(it);
    }
  }
  bool valid(const ColorImage& image) const {
    return image.width > 0 && image.height > 0 && image.width <= max_side_ && image.height <= max_side_ &&
           image.pixels.size() == std::size_t(image.width) * image.height;
  }
  TextureId make(std::uint32_t width, std::uint32_t height, TextureOptions options, const Color32* pixels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return {};
    glBindTexture(GL_TEXTURE_2D, name);
    const GLint filter = options.linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    upload(width, height, pixels, options.premultiplied);  // none: storage only, left to update_region
    const TextureId id{name};
    textures_[id] = {width, height, options};
    if (options.premultiplied) {
      detail::OpaqueRows& rows = opaque_[name];
      rows.reset(height);
      if (pixels != nullptr) rows.note(0, 0, width, height, pixels);
    }
    generations_[name] = ++changes_;
    replaced_whole(name);
    return id;
  }
  // A premultiplied image (the page image, thumbnails: drawn as blend_premultiplied draws) is kept in
  // eight bits a channel in the window's byte order (blue, green, red, alpha), where the driver takes
  // the order of the bytes it is first given for an unsized format: llvmpipe copies rows of such
  // texels into the window where it draws an image at one texel a pixel (PlainFill's texels), and runs
  // a general shader over texels of another order. The pixels, red first, are turned over here
  // (put_in_window_order): the driver's own turn of each pixel took 1.7-5.8 ms of the frame that put
  // a page image of 1400 x 880 in, against 0.5-0.8 ms for its copy of bytes as they are. Other images
  // are kept red first, as given.
  void upload(std::uint32_t width, std::uint32_t height, const Color32* pixels, bool window_order) {
    static_assert(sizeof(Color32) == 4);
    const auto w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!window_order) {
      UploadTimer timer(std::uint64_t(width) * height * 4);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
      return;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (!eight_bits()) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (pixels != nullptr) put_in_window_order(0, 0, width, height, pixels);
  }
  // Whether the bound texture's channels are eight bits each: an unsized format leaves their depth
  // to the driver.
  static bool eight_bits() {
    const GLenum channels[4] = {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE};
    for (const GLenum c : channels) {
      GLint bits = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, c, &bits);
      if (bits != 8) return false;
    }
    return true;
  }
  // The bound texture's rectangle at (x, y).
  void replace(std::uint32_t x, std::uint32_t y, const ColorImage& image, bool window_order) {
    if (window_order) {
      put_in_window_order(x, y, image.width, image.height, image.pixels.data());
      return;
    }
    UploadTimer timer(image.pixels.size() * 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(image.width),
                    static_cast<GLsizei>(image.height), GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  }
  // The rows of `pixels` (`width` × `height`, red first) into the bound texture's rectangle at (x, y),
  // turned to blue first a band of rows at a time, through storage small enough to stay in the cache
  // for the driver's copy that follows.
  void put_in_window_order(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                           const Color32* pixels) {
    UploadTimer timer(std::uint64_t(width) * height * 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const std::uint32_t band = std::max<std::uint32_t>(1, kTurnedPixels / std::max<std::uint32_t>(width, 1));
    for (std::uint32_t row = 0; row < height; row += band) {
      const std::uint32_t rows = std::min(band, height - row);
      const std::size_t count = std::size_t(width) * rows;
      turned_.resize(std::max(turned_.size(), count));
      detail::to_window_order(reinterpret_cast<const std::uint8_t*>(pixels + std::size_t(row) * width), count,
                              turned_.data());
      glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y + row), static_cast<GLsizei>(width),
                      static_cast<GLsizei>(rows), GL_BGRA, GL_UNSIGNED_BYTE, turned_.data());
    }
  }
  static constexpr std::uint32_t kTurnedPixels = 32 * 1024;  // 128 KB a band
  std::vector<std::uint32_t> turned_;
  // The boxes update_region replaced, each with the generation it gave, after the texture was last
  // made or replaced whole; every change after `complete_after` is among them.
  struct Region {
    std::uint64_t generation;
    std::uint32_t x0, y0, x1, y1;
  };
  struct Regions {
    std::uint64_t complete_after = 0;
    std::vector<Region> boxes;
  };
  static constexpr std::size_t kRegionsKept = 64;
  void replaced_whole(std::uint64_t name) {
    Regions& r = regions_[name];
    r.complete_after = changes_;
    r.boxes.clear();
  }
  std::map<TextureId, TextureInfo> textures_;
  std::unordered_map<std::uint64_t, std::uint64_t> generations_;
  std::unordered_map<std::uint64_t, Regions> regions_;
  // What of each premultiplied texture's texels is known to be opaque, from the pixels written into it.
  std::unordered_map<std::uint64_t, detail::OpaqueRows> opaque_;
  std::unordered_map<std::uint64_t, GLuint> fbos_;
  std::uint64_t changes_ = 0;
  std::uint32_t max_side_ = 2048;
};

// Before a premultiplied image (the painter's, until the reset after it): its blend, and the program of
// such images (PlainFill's image, which their texels in the window's byte order need on llvmpipe),
// once made. Within the renderer's draw, whose program is in use.
void blend_premultiplied(const ImDrawList*, const ImDrawCmd*);

// A sampler of the nearest texel, for textures drawn at one texel a pixel (ExactTexels). Main thread
// only; made once the context is current, freed before it goes.
GLuint g_nearest_sampler = 0;

// The program of flat fills (detail::PlainFill), made in warm_plain_fills. Main thread only.
detail::PlainFill g_plain_fill;
// The program of images drawn at one texel a pixel in white (ExactTexels), and of the other
// premultiplied images (blend_premultiplied), made there too.
detail::PlainFill g_plain_texels(detail::PlainFill::Source::texels);
detail::PlainFill g_plain_image(detail::PlainFill::Source::image);

void blend_premultiplied(const ImDrawList*, const ImDrawCmd*) {
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  g_plain_image.use(static_cast<GLuint>(renderer));
}

// Before a flat fill: the fill drawn with its colour alone, until the renderer's reset after it. Within
// the renderer's draw, whose program is in use.
void draw_plain(const ImDrawList*, const ImDrawCmd*) {
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  g_plain_fill.use(static_cast<GLuint>(renderer));
}

// The flat fills' program made for the renderer's, within a draw of one small fill before the first
// frame: llvmpipe compiles what a new program draws with when it first draws, which was 38 to 46 ms
// of the first dialog's first frame. The fill lands in the back buffer, which the first frame clears.
//
// The program of images drawn at one texel a pixel likewise, over a small image of the textures' format
// drawn as the canvas draws its page image (premultiplied, sampled nearest), and one stretched: the
// first frame that drew one compiled them else, 35 to 64 ms.
void warm_plain_fills(int fb_w, int fb_h) {
  if (fb_w <= 0 || fb_h <= 0) return;
  GLuint image = 0, sampler = 0;
  glGenTextures(1, &image);
  glBindTexture(GL_TEXTURE_2D, image);
  const std::uint8_t texels[9 * 4] = {};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Of no power of two, as the page image: the driver compiles those apart.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 3, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  ImDrawList list(ImGui::GetDrawListSharedData());
  list._ResetForNewFrame();
  list.PushClipRect(ImVec2(0, 0), ImVec2(8, 8));
  list.AddCallback(
      [](const ImDrawList*, const ImDrawCmd*) {
        GLint renderer = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
        if (!g_plain_fill.make(static_cast<GLuint>(renderer))) log::warn(kLog, "flat fills are drawn by the renderer's program");
        if (!g_plain_texels.make(static_cast<GLuint>(renderer))) {
          log::warn(kLog, "images at one texel a pixel are drawn by the renderer's program");
        }
        if (!g_plain_image.make(static_cast<GLuint>(renderer))) {
          log::warn(kLog, "premultiplied images are drawn by the renderer's program");
        }
        draw_plain(nullptr, nullptr);
      },
      nullptr);
  list.AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), IM_COL32(0, 0, 0, 100));
  list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  list.AddCallback(
      [](const ImDrawList*, const ImDrawCmd* cmd) {
        GLint renderer = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindSampler(0, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd->UserCallbackData)));
        g_plain_texels.use(static_cast<GLuint>(renderer));
      },
      reinterpret_cast<void*>(static_cast<std::uintptr_t>(sampler)));
  list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(image)), ImVec2(4, 0), ImVec2(7, 3));
  list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  // And stretched, sampled smoothly, by the program of premultiplied images.
  list.AddCallback(blend_premultiplied, nullptr);
  list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(image)), ImVec2(0, 4), ImVec2(5.5f, 8));
  list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  detail::draw_list_alone(list, static_cast<float>(fb_w), static_cast<float>(fb_h));
  glDisable(GL_SCISSOR_TEST);  // as a new context has it: the first frame's clear is not cut
  glFinish();
  glDeleteSamplers(1, &sampler);
  glDeleteTextures(1, &image);
}

// In place of blend_premultiplied before an image drawn at one texel a pixel: the renderer's
// ImDrawCallback_ResetRenderState after the image binds no sampler again.
void blend_premultiplied_nearest(const ImDrawList* list, const ImDrawCmd* cmd) {
  blend_premultiplied(list, cmd);
  glBindSampler(0, g_nearest_sampler);
}

// As blend_premultiplied_nearest, for an image drawn in white: its texels alone (PlainFill's texels),
// until that reset.
void blend_premultiplied_texels(const ImDrawList*, const ImDrawCmd*) {
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindSampler(0, g_nearest_sampler);
  g_plain_texels.use(static_cast<GLuint>(renderer));
}

// The program the renderer draws with, within its draw.
GLuint current_program() {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  return static_cast<GLuint>(program);
}

// ---- Keys ----

std::optional<Key> key_of_char(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
  if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
  if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Num0) + (c - '0'));
  switch (c) {
    case '-': return Key::Minus;
    case '=': return Key::Equals;
    case ',': return Key::Comma;
    case '.': return Key::Period;
    case '/': return Key::Slash;
    case '\\': return Key::Backslash;
    case ';': return Key::Semicolon;
    case '\'': return Key::Quote;
    case '[': return Key::OpenBracket;
    case ']': return Key::CloseBracket;
    case '`': return Key::Backtick;
    case '+': return Key::Plus;
    default: return std::nullopt;
  }
}

// The key as the keyboard layout names it (`layout_char`, the layout's ASCII character of the key in
// its first shift level, 0 for none: a shortcut's letter follows the layout), else by its place.
std::optional<Key> key_of(int key, char layout_char) {
  // Keys GLFW does not know (a code a tool mapped for a moment to type one character) have no name
  // to ask for; their character still comes as text.
  if (key == GLFW_KEY_UNKNOWN) return std::nullopt;
  if (layout_char != 0) {
    if (auto k = key_of_char(layout_char)) return k;
  }
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return static_cast<Key>(static_cast<int>(Key::A) + (key - GLFW_KEY_A));
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (key - GLFW_KEY_0));
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
    return static_cast<Key>(static_cast<int>(Key::Num0) + (key - GLFW_KEY_KP_0));
  }
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F20) return static_cast<Key>(static_cast<int>(Key::F1) + (key - GLFW_KEY_F1));
  switch (key) {
    case GLFW_KEY_ENTER: case GLFW_KEY_KP_ENTER: return Key::Enter;
    case GLFW_KEY_ESCAPE: return Key::Escape;
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_BACKSPACE: return Key::Backspace;
    case GLFW_KEY_DELETE: return Key::Delete;
    case GLFW_KEY_INSERT: return Key::Insert;
    case GLFW_KEY_HOME: return Key::Home;
    case GLFW_KEY_END: return Key::End;
    case GLFW_KEY_PAGE_UP: return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
    case GLFW_KEY_LEFT: return Key::ArrowLeft;
    case GLFW_KEY_RIGHT: return Key::ArrowRight;
    case GLFW_KEY_UP: return Key::ArrowUp;
    case GLFW_KEY_DOWN: return Key::ArrowDown;
    case GLFW_KEY_SPACE: return Key::Space;
    case GLFW_KEY_MINUS: case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
    case GLFW_KEY_EQUAL: case GLFW_KEY_KP_EQUAL: return Key::Equals;
    case GLFW_KEY_COMMA: return Key::Comma;
    case GLFW_KEY_PERIOD: case GLFW_KEY_KP_DECIMAL: return Key::Period;
    case GLFW_KEY_SLASH: case GLFW_KEY_KP_DIVIDE: return Key::Slash;
    case GLFW_KEY_BACKSLASH: return Key::Backslash;
    case GLFW_KEY_SEMICOLON: return Key::Semicolon;
    case GLFW_KEY_APOSTROPHE: return Key::Quote;
    case GLFW_KEY_LEFT_BRACKET: return Key::OpenBracket;
    case GLFW_KEY_RIGHT_BRACKET: return Key::CloseBracket;
    case GLFW_KEY_GRAVE_ACCENT: return Key::Backtick;
    case GLFW_KEY_KP_ADD: return Key::Plus;
    default: return std::nullopt;
  }
}

Modifiers modifiers_of(int mods) {
  Modifiers m;
  m.shift = (mods & GLFW_MOD_SHIFT) != 0;
  m.ctrl = (mods & GLFW_MOD_CONTROL) != 0;
  m.alt = (mods & GLFW_MOD_ALT) != 0;
  m.mac_cmd = false;
  m.command = m.ctrl;  // the command modifier is Ctrl off macOS
  return m;
}

// ---- The window's state, reached from the callbacks ----

struct Window {
  GLFWwindow* handle = nullptr;
  std::vector<Event> events;  // since the last frame, in window coordinates divided by the zoom
  Modifiers modifiers;
  float zoom = 1.0f;
  bool needs_frame = true;
  // The window system may have lost the picture on the screen (an expose, a resize, a restore): the
  // next frame is drawn even when it is the same as the last.
  bool damaged = true;
  bool drop_enabled = true;
  // The window's size in screen coordinates and in pixels, and whether it has the keyboard focus, as
  // the window system's events last told: asking for them (GLFW's getters) is a round trip to the X
  // server each, three a frame, and a frame that asks while the server is busy (taking in the last
  // frame's picture) waited for it.
  int win_w = 0, win_h = 0, fb_w = 0, fb_h = 0;
  bool focused = false;
  // The clock of RawInput::time: events are stamped with it as the window system hands them over.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
  // The server's times of the button events waiting for the pump, noted before each (pump()).
  detail::ButtonTimes button_times;
  // The server's times of the button events in `events`, where they were noted: the keys read on
  // their own connection are put among them by these (detail::merge_by_server_time).
  std::vector<detail::StampedIndex> button_stamps;
  // The presses handed over, which the buttons a key read on its own connection shows held must be
  // accounted for by before the key goes into a frame (detail::PressesSeen says why).
  detail::PressesSeen presses_seen;
  // Keys read on their own connection (detail::KeyReader): GLFW's key of each X keycode, and the
  // keys that are down with the layout's character they were pressed as (a press of a key already
  // down is a repeat, a release of one that is not is none).
  std::array<int, 256> glfw_keys{};
  std::array<std::optional<char>, GLFW_KEY_LAST + 1> keys_down{};
  // Reads another program's clipboard with a deadline (on X11; none elsewhere). What owned the
  // selection right after our last copy: while it still does, GLFW answers from its own copy.
  std::unique_ptr<detail::SelectionReader> selection;
  unsigned long own_selection_owner = 0;
  // The owner that last did not answer, and the pass it was asked in or before: the reads one stroke
  // makes (the key's, taken after a pass, and a text field's in the next) give up at once after the
  // first, rather than waiting the deadline each. Only so near: a later paste asks again.
  unsigned long silent_owner = 0;
  std::uint64_t silent_pass = 0;
  std::uint64_t passes = 0;  // the passes run so far
  Pos2 to_points(double x, double y) const {
    return {static_cast<float>(x) / zoom, static_cast<float>(y) / zoom};
  }
  // Where the pointer was at the last motion the window system handed over. A button or wheel event
  // happened there: asking the window system instead (X11 answers with where the pointer is now)
  // puts a press that a slow frame reads late at a later point of the drag it began.
  std::optional<std::array<double, 2>> last_motion;
  Pos2 cursor() const {
    if (last_motion) return to_points((*last_motion)[0], (*last_motion)[1]);
    double x = 0, y = 0;
    glfwGetCursorPos(handle, &x, &y);
    return to_points(x, y);
  }
};

Window& window_of(GLFWwindow* w) { return *static_cast<Window*>(glfwGetWindowUserPointer(w)); }

// How long a paste waits for the clipboard's owner to hand over its text.
constexpr std::chrono::milliseconds kPasteDeadline{1000};

// The system clipboard's text; none when it has none, or when its owner did not answer within the
// deadline, which gives the paste up (event::PasteGaveUp into `out`) rather than stop the window for
// as long as a hung owner keeps silent.
std::optional<std::string> read_clipboard(Window& w, std::vector<Event>& out) {
  // A connection that fails inside the read ends the run there (the frame loop would not see it).
  const detail::EndlessWait wait;
  const auto from_glfw = [&]() -> std::optional<std::string> {
    const char* text = glfwGetClipboardString(w.handle);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
  };
  if (!w.selection) return from_glfw();
  const unsigned long owner = w.selection->owner();
  if (owner == 0) return std::nullopt;
  if (owner == w.own_selection_owner) return from_glfw();
  if (owner == w.silent_owner && w.passes <= w.silent_pass + 1) {
    out.push_back(event::PasteGaveUp{});
    return std::nullopt;
  }
  detail::SelectionText read = w.selection->read(kPasteDeadline);
  switch (read.outcome) {
    case detail::SelectionOutcome::Text: return std::move(read.text);
    case detail::SelectionOutcome::Empty: return std::nullopt;
    case detail::SelectionOutcome::GaveUp: break;
  }
  log::warn("quorvel::ui", "a paste was given up: the clipboard's owner did not answer within " +
                               std::to_string(kPasteDeadline.count()) + " ms");
  w.silent_owner = owner;
  w.silent_pass = w.passes;
  out.push_back(event::PasteGaveUp{});
  return std::nullopt;
}

// The events of one key stroke (GLFW's key and action, the modifiers before it) into `out`.
void key_events(Window& w, int key, char layout_char, int action, int mods, double time, std::vector<Event>& out) {
  Modifiers m = modifiers_of(mods);
  // The state before a modifier's own event may not hold it yet: its press sets it, its release clears it.
  const bool down = action != GLFW_RELEASE;
  switch (key) {
    case GLFW_KEY_LEFT_SHIFT: case GLFW_KEY_RIGHT_SHIFT: m.shift = down; break;
    case GLFW_KEY_LEFT_CONTROL: case GLFW_KEY_RIGHT_CONTROL: m.ctrl = m.command = down; break;
    case GLFW_KEY_LEFT_ALT: case GLFW_KEY_RIGHT_ALT: m.alt = down; break;
    default: break;
  }
  w.modifiers = m;
  const auto k = key_of(key, layout_char);
  if (!k) return;
  out.push_back(event::Key{*k, down, action == GLFW_REPEAT, m, time});
  if (action == GLFW_PRESS && m.command && !m.alt) {
    if (*k == Key::C) out.push_back(event::Copy{});
    if (*k == Key::X) out.push_back(event::Cut{});
    if (*k == Key::V) {
      if (std::optional<std::string> text = read_clipboard(w, out)) out.push_back(event::Paste{std::move(*text)});
    }
  }
}

// Keys as GLFW hands them over, where they are not read on their own connection.
void on_key(GLFWwindow* gw, int key, int scancode, int action, int mods) {
  Window& w = window_of(gw);
  const char* name = key != GLFW_KEY_UNKNOWN ? glfwGetKeyName(key, scancode) : nullptr;
  const char layout_char = name != nullptr && name[0] != '\0' && name[1] == '\0' ? name[0] : 0;
  key_events(w, key, layout_char, action, mods, w.now(), w.events);
}

void on_char(GLFWwindow* gw, unsigned int code_point) {
  window_of(gw).events.push_back(event::Text{static_cast<char32_t>(code_point)});
}

// The modifiers of an X event's state as GLFW reads them.
int glfw_mods_of(std::uint32_t state) {
  int mods = 0;
  if ((state & 1u) != 0) mods |= GLFW_MOD_SHIFT;    // ShiftMask
  if ((state & 4u) != 0) mods |= GLFW_MOD_CONTROL;  // ControlMask
  if ((state & 8u) != 0) mods |= GLFW_MOD_ALT;      // Mod1Mask
  if ((state & 64u) != 0) mods |= GLFW_MOD_SUPER;   // Mod4Mask
  return mods;
}

// GLFW's key of each X keycode, as GLFW names the keys by their place.
std::array<int, 256> glfw_key_table() {
  std::array<int, 256> table;
  table.fill(GLFW_KEY_UNKNOWN);
  for (int key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST; ++key) {
    const int code = glfwGetKeyScancode(key);
    if (code > 0 && code < 256) table[static_cast<std::size_t>(code)] = key;
  }
  return table;
}

// A key read on its own connection as GLFW would have handed it over: the stroke (a repeat when the
// key is down already, nothing for the release of a key that is not), then its text, which is typed
// only without Ctrl or Alt and never as a control character.
std::vector<Event> read_key_events(Window& w, const detail::ReadKey& read) {
  std::vector<Event> out;
  const int mods = glfw_mods_of(read.state);
  const int key = w.glfw_keys[read.keycode];
  if (read.keycode != 0) {
    int action = read.pressed ? GLFW_PRESS : GLFW_RELEASE;
    bool known = key >= 0 && key <= GLFW_KEY_LAST;
    if (known) {
      std::optional<char>& down = w.keys_down[static_cast<std::size_t>(key)];
      if (read.pressed && down) action = GLFW_REPEAT;
      if (!read.pressed && !down) known = false;
      down = read.pressed ? std::optional<char>(read.layout_char) : std::nullopt;
    }
    if (read.pressed || known) key_events(w, key, read.layout_char, action, mods, read.time, out);
  }
  const bool plain = (mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT)) == 0;
  if (plain) {
    for (std::size_t i = 0; i < read.text.size();) {
      const char32_t c = utf8::next_code_point(read.text, i);
      if (c >= 32 && (c < 127 || c >= 160)) out.push_back(event::Text{c});
    }
  }
  return out;
}

void on_cursor(GLFWwindow* gw, double x, double y) {
  Window& w = window_of(gw);
  w.last_motion = std::array<double, 2>{x, y};
  w.events.push_back(event::PointerMoved{w.to_points(x, y)});
}

void on_button(GLFWwindow* gw, int button, int action, int mods) {
  Window& w = window_of(gw);
  PointerButton b;
  switch (button) {
    case GLFW_MOUSE_BUTTON_LEFT: b = PointerButton::Primary; break;
    case GLFW_MOUSE_BUTTON_RIGHT: b = PointerButton::Secondary; break;
    case GLFW_MOUSE_BUTTON_MIDDLE: b = PointerButton::Middle; break;
    case GLFW_MOUSE_BUTTON_4: b = PointerButton::Extra1; break;
    case GLFW_MOUSE_BUTTON_5: b = PointerButton::Extra2; break;
    default: return;
  }
  w.modifiers = modifiers_of(mods);
  // Timed by when it happened: a pump that comes a long frame late hands over a double click's two
  // clicks as far apart as the frames that took them.
  const bool pressed = action == GLFW_PRESS;
  const double now = w.now();
  const auto taken = w.button_times.take(pressed, now);
  if (taken) w.button_stamps.push_back({w.events.size(), taken->server_ms});
  const int x_button = button == GLFW_MOUSE_BUTTON_LEFT ? 1 : button == GLFW_MOUSE_BUTTON_MIDDLE ? 2
                       : button == GLFW_MOUSE_BUTTON_RIGHT                                    ? 3
                                                                                              : 0;
  const auto server_ms = taken ? std::optional<std::uint32_t>(taken->server_ms) : std::nullopt;
  if (pressed) {
    w.presses_seen.pressed(x_button, server_ms);
  } else {
    w.presses_seen.released(x_button, server_ms);
  }
  w.events.push_back(event::PointerButton{w.cursor(), b, pressed, w.modifiers, taken ? taken->at : now});
}

void on_scroll(GLFWwindow* gw, double dx, double dy) {
  const Vec2 d{static_cast<float>(dx) * kPointsPerScrollLine, static_cast<float>(dy) * kPointsPerScrollLine};
  if (d.is_finite()) window_of(gw).events.push_back(event::Scroll{d});
}

void on_enter(GLFWwindow* gw, int entered) {
  if (!entered) window_of(gw).events.push_back(event::PointerGone{});
}

void on_focus(GLFWwindow* gw, int focused) {
  Window& w = window_of(gw);
  w.focused = focused != 0;
  w.events.push_back(event::WindowFocused{focused != 0});
  // The keys held as the focus leaves are let go, as GLFW lets go of those it hands over: their
  // releases go to another window.
  if (focused != 0) return;
  for (std::size_t key = 0; key < w.keys_down.size(); ++key) {
    const std::optional<char> held = std::exchange(w.keys_down[key], std::nullopt);
    if (held) key_events(w, static_cast<int>(key), *held, GLFW_RELEASE, 0, w.now(), w.events);
  }
}

void on_drop(GLFWwindow* gw, int count, const char** paths) {
  Window& w = window_of(gw);
  if (!w.drop_enabled) return;
  for (int i = 0; i < count; ++i) {
    if (paths[i] != nullptr) w.events.push_back(event::Drop{DroppedFile{paths[i]}});
  }
}

void on_close(GLFWwindow* gw) {
  // The interface decides: the request becomes an event, and the window stays unless that frame lets
  // it go.
  glfwSetWindowShouldClose(gw, GLFW_FALSE);
  window_of(gw).events.push_back(event::CloseRequested{});
}

void on_damage(GLFWwindow* gw) {
  Window& w = window_of(gw);
  w.needs_frame = true;
  w.damaged = true;
}
void on_refresh(GLFWwindow* gw) { on_damage(gw); }
void on_window_size(GLFWwindow* gw, int width, int height) {
  Window& w = window_of(gw);
  w.win_w = width;
  w.win_h = height;
  on_damage(gw);
}
void on_framebuffer_size(GLFWwindow* gw, int width, int height) {
  Window& w = window_of(gw);
  w.fb_w = width;
  w.fb_h = height;
  on_damage(gw);
}
void on_iconify(GLFWwindow* gw, int) { on_damage(gw); }

void on_glfw_error(int code, const char* message) {
  log::warn(kLog, "GLFW error " + std::to_string(code) + ": " + (message != nullptr ? message : ""));
}

// GLFW's images are straight RGBA bytes; the icon is kept as such.
std::vector<unsigned char> icon_bytes(const ColorImage& image) {
  std::vector<unsigned char> out;
  out.reserve(image.pixels.size() * 4);
  for (const Color32 c : image.pixels) out.insert(out.end(), {c.r, c.g, c.b, c.a});
  return out;
}

void set_icon(GLFWwindow* w, const std::shared_ptr<const ColorImage>& icon) {
  if (!icon || icon->width == 0 || icon->height == 0 ||
      icon->pixels.size() != std::size_t(icon->width) * icon->height) {
    glfwSetWindowIcon(w, 0, nullptr);
    return;
  }
  std::vector<unsigned char> bytes = icon_bytes(*icon);
  GLFWimage img{static_cast<int>(icon->width), static_cast<int>(icon->height), bytes.data()};
  glfwSetWindowIcon(w, 1, &img);
}

class Cursors {
 public:
  explicit Cursors(GLFWwindow* w) : window_(w) {}
  ~Cursors() {
    for (GLFWcursor* c : cursors_) {
      if (c != nullptr) glfwDestroyCursor(c);
    }
    for (auto& [icon, c] : drawn_) {
      if (c != nullptr) glfwDestroyCursor(c);
    }
  }
  void show(CursorIcon icon) {
    if (icon == shown_) return;
    shown_ = icon;
    if (icon == CursorIcon::None) {
      glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
      return;
    }
    glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    if (GLFWcursor* c = drawn(icon)) {
      glfwSetCursor(window_, c);
      return;
    }
    int shape = GLFW_ARROW_CURSOR;
    switch (icon) {
      case CursorIcon::Text: shape = GLFW_IBEAM_CURSOR; break;
      case CursorIcon::Crosshair: shape = GLFW_CROSSHAIR_CURSOR; break;
      case CursorIcon::PointingHand: case CursorIcon::Grab: case CursorIcon::Grabbing: shape = GLFW_HAND_CURSOR; break;
      case CursorIcon::ResizeHorizontal: case CursorIcon::ResizeColumn: shape = GLFW_HRESIZE_CURSOR; break;
      case CursorIcon::ResizeVertical: shape = GLFW_VRESIZE_CURSOR; break;
      default: break;
    }
    const std::size_t slot = static_cast<std::size_t>(shape - GLFW_ARROW_CURSOR);
    if (slot >= cursors_.size()) return;
    if (cursors_[slot] == nullptr) cursors_[slot] = glfwCreateStandardCursor(shape);
    glfwSetCursor(window_, cursors_[slot]);
  }

 private:
  // The cursor made from our picture of the icon, made on first use; null for the icons with a
  // standard shape, or when the window system refuses the picture (the nearest standard one shows).
  GLFWcursor* drawn(CursorIcon icon) {
    if (auto it = drawn_.find(icon); it != drawn_.end()) return it->second;
    float sx = 1, sy = 1;
    glfwGetWindowContentScale(window_, &sx, &sy);
    const int scale = std::isfinite(sx) ? static_cast<int>(std::lround(std::max(sx, 1.0f))) : 1;
    GLFWcursor* made = nullptr;
    if (std::optional<CursorImage> img = cursor_image(icon, scale)) {
      GLFWimage image{img->width, img->height, img->rgba.data()};
      made = glfwCreateCursor(&image, img->hot_x, img->hot_y);
    }
    drawn_.emplace(icon, made);
    return made;
  }

  GLFWwindow* window_;
  std::array<GLFWcursor*, 6> cursors_{};
  std::map<CursorIcon, GLFWcursor*> drawn_;
  CursorIcon shown_ = CursorIcon::Default;
};

// The back buffer as drawn, rows top first, opaque: the buffer's alpha is what blending left there,
// not coverage, and an image of a window has none. Null when the read failed.
// `kept` is the image of the screenshot before: its pixels are read into again once nothing else holds
// it, rather than into a fresh buffer of millions of pixels (each page of it faulted in and zeroed by
// the kernel) a screenshot. A buffer of the same size is read over as it stands: the read writes every
// pixel, so clearing it first only set each of them to zero one by one (a Color32 has initialisers, so
// a resize from empty is a loop over millions of pixels, not a memset) for the read to write over.
std::shared_ptr<const ColorImage> read_back(int width, int height, std::shared_ptr<ColorImage>& kept) {
  if (!kept || kept.use_count() != 1) kept = std::make_shared<ColorImage>();
  std::atomic_thread_fence(std::memory_order_acquire);  // after the last other owner's release
  std::shared_ptr<ColorImage> image = kept;
  image->width = image->height = 0;
  if (width <= 0 || height <= 0) {
    image->pixels.clear();
    return image;
  }
  image->width = static_cast<std::uint32_t>(width);
  image->height = static_cast<std::uint32_t>(height);
  static_assert(sizeof(Color32) == 4, "a Color32 is the four bytes GL_RGBA reads");
  std::vector<Color32>& pixels = image->pixels;
  pixels.resize(std::size_t(width) * height);  // a no-op for a window the size it was
  while (glGetError() != GL_NO_ERROR) {
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // A read that failed left the buffer as an earlier screenshot had it: no picture rather than that.
  if (glGetError() != GL_NO_ERROR) return nullptr;
  // Read in place, bottom row first: the rows are swapped end for end (a window's picture is
  // millions of pixels, and copying it whole into a second buffer cost more than the read).
  const std::size_t row_bytes = std::size_t(width) * sizeof(Color32);
  std::vector<Color32> row(static_cast<std::size_t>(width));
  for (int y = 0, other = height - 1; y < other; ++y, --other) {
    Color32* top = pixels.data() + std::size_t(y) * width;
    Color32* bottom = pixels.data() + std::size_t(other) * width;
    std::memcpy(row.data(), top, row_bytes);
    std::memcpy(top, bottom, row_bytes);
    std::memcpy(bottom, row.data(), row_bytes);
  }
  for (Color32& p : pixels) p.a = 255;
  return image;
}

std::string gl_string(GLenum name) {
  const auto* s = reinterpret_cast<const char*>(glGetString(name));
  return s != nullptr ? s : "";
}

// Uploads the baked atlas as one coverage channel that reads as white with that alpha. The fonts keep
// their last bakes aside with their textures, so each bake's texture has a name of its own, kept
// until the fonts drop the bake; an atlas baked again in place keeps its name.
struct FontTexture {
  std::vector<GLuint> names;
  std::uint64_t generation = 0;  // counts the bakes told of: uploads, and bakes put back
  ~FontTexture() {
    if (!names.empty()) glDeleteTextures(GLsizei(names.size()), names.data());
  }
  static GLuint name_of(ImTextureID id) { return GLuint(reinterpret_cast<std::uintptr_t>(id)); }
  void upload(detail::FontsImpl& fonts) {
    for (const ImTextureID id : fonts.dropped_textures) {
      const auto at = std::ranges::find(names, name_of(id));
      if (at == names.end()) continue;
      glDeleteTextures(1, &*at);
      names.erase(at);
    }
    fonts.dropped_textures.clear();
    // A bake put back is uploaded already (asked for its pixels, the toolkit would bake it again), and
    // so is one whose texture was made ahead from the same pixels: their copy is only let go.
    if (fonts.texture_made_ahead) {
      fonts.texture_made_ahead = false;
      fonts.atlas.ClearTexData();
    } else if (fonts.atlas.TexPixelsAlpha8 != nullptr || fonts.atlas.TexPixelsRGBA32 != nullptr) {
      const GLuint mine = std::ranges::find(names, name_of(fonts.atlas.TexID)) != names.end() ? name_of(fonts.atlas.TexID) : 0;
      const GLuint name = detail::upload_font_atlas(fonts.atlas, mine);
      if (mine == 0) names.push_back(name);
      fonts.atlas.ClearTexData();
    }
    ++generation;
  }
  // A band of the texture a read atlas is to have, made ahead while the live atlas draws, one a frame:
  // the whole of a Japanese or Chinese atlas (11 to 12 MB) uploaded at once took 9 to 26 ms of the
  // frame that swapped the fonts in on llvmpipe, most of it the first touch of the new storage, which
  // llvmpipe clears as it makes it; made in a frame of its own, in memory the heap made resident ahead
  // (the fonts asked for it when the read began), it takes a fraction of a millisecond, and so does a
  // band of 4 MB.
  static constexpr std::size_t kBandBytes = std::size_t(4) << 20;
  void upload_ahead(detail::FontsImpl& fonts) {
    detail::FontsImpl::TextureAhead* ahead = fonts.texture_ahead();
    if (ahead == nullptr || ahead->width <= 0 || ahead->height <= 0) return;
    const auto began = g_trace.on ? Clock::now() : Clock::time_point{};
    const GLuint was = name_of(ahead->texture);
    const int rows = was == 0 ? 0
                              : int(std::clamp<std::size_t>(kBandBytes / std::size_t(ahead->width), 1,
                                                            std::size_t(ahead->height - ahead->rows_done)));
    const GLuint name = detail::upload_font_rows(was, ahead->pixels, ahead->width, ahead->height, ahead->rows_done, rows);
    if (was == 0) {
      names.push_back(name);
      ahead->texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
    }
    ahead->rows_done += rows;
    if (!g_trace.on) return;
    g_trace.uploads_ms += ms_between(began, Clock::now());
    g_trace.upload_bytes += std::size_t(rows) * std::size_t(ahead->width);
  }
};

// ---- Layers kept as pictures ----
//
// A run of commands between the cached-layers markers (the canvas's layers under its selection) is
// drawn on the screen as it stands when its key changes, and its box is then copied from the back
// buffer into an offscreen picture; while the key stays the same, the picture's box is copied back
// to the screen unscaled (an exact copy of 8-bit channels) and the run's commands are skipped. The
// key covers everything the run's pixels depend on: the framebuffer's size and mapping, each
// command's clip, texture and callback, every vertex its indices reach, and a number that changes
// with each texture's pixels.
//
// Sound because the run starts by filling its box opaquely: what lies under the box before the run
// leaves no trace in it, so the run gives the box the same bytes each time it is drawn. A run is
// kept only when its box is whole pixels and every command's scissor lies inside the part of the
// box the first command's scissor covers; any other run is drawn as it stands.
//
// Finding: the run is not drawn into the picture directly. Mesa's llvmpipe blends some axis-aligned
// textured quads on a fast path of its own for the window's 8-bit BGR formats only, a level apart
// from its general path on some soft edges, so a picture drawn offscreen in another format differs
// from the window by a level here and there; a copy of what the window drew cannot.

void cached_layers_marker(const ImDrawList*, const ImDrawCmd*) {}
void kept_below_marker(const ImDrawList*, const ImDrawCmd*) {}
void skip_command(const ImDrawList*, const ImDrawCmd*) {}

// A box of framebuffer pixels in OpenGL's orientation (rows from the bottom), ends excluded.
using detail::PixelBox;

using detail::DrawHash;
using detail::scissor_of;

// A picture the frame keeps, with what decides whether it still holds what a run draws.
struct LayerPicture : detail::LayerPicture {
  std::uint64_t key = 0;
  std::optional<std::uint64_t> seen;  // the run's key in the last frame that drew it
  PixelBox box;  // what this frame copies
  // Kept by this frame in the box the frame draws alone (cut_to): outside it the picture already
  // holds what this frame's run gives there (LayerPictures::below says when).
  bool kept_in_part = false;
  // The window under a dialog only: the flat fill over it that ends what the picture keeps (the
  // dialog's dim layer), drawn into the picture instead of the window (dim_in_picture), in `dim_box`;
  // `dimmed` once this frame drew it, so that the keep at the marker has nothing left to copy.
  PixelBox dim_box;
  bool dimmed = false;
};

// The copies between a picture and the window's back buffer, timed for the trace.
template <typename Copy>
void timed_copy(const Copy& copy) {
  const auto began = g_trace.on ? Clock::now() : Clock::time_point{};
  copy();
  if (!g_trace.on) return;
  g_trace.copies_ms += ms_between(began, Clock::now());
  ++g_trace.copies;
}
void keep_box(const LayerPicture& picture, const PixelBox& box) {
  timed_copy([&] { picture.keep(box); });
}
void restore_box(const LayerPicture& picture, const PixelBox& box) {
  timed_copy([&] { picture.restore(box); });
}

// In place of the run's opening marker when its picture is kept: the picture to the screen.
void copy_layer_picture(const ImDrawList*, const ImDrawCmd* cmd) {
  const auto* picture = static_cast<const LayerPicture*>(cmd->UserCallbackData);
  restore_box(*picture, picture->box);
}

// In place of the run's closing marker when the run was drawn: what it drew kept in the picture.
void keep_layer_picture(const ImDrawList*, const ImDrawCmd* cmd) {
  auto* picture = static_cast<LayerPicture*>(cmd->UserCallbackData);
  // The dim drawn into the picture left it holding the window in its box already.
  if (!picture->dimmed) keep_box(*picture, picture->box);
  picture->dimmed = false;
  picture->drawn = true;  // only now: a frame the renderer skips (a minimised window) keeps nothing
}

// The window under a dialog dimmed in its picture rather than in the window: in place of the plain
// fill's callback before the dim layer (whose own command, next in the list, is skipped), the window
// is copied into the picture, the dim layer drawn over it there with its own vertices, and the
// picture copied back in the dim's box. The picture's rows run top first (LayerPicture), so the
// projection is turned over with them.
//
// Finding: llvmpipe blends a layer over a window that has a depth and stencil buffer (GLFW's
// default) off the fast path it takes for a framebuffer of colour alone: a black layer of alpha 100
// over 1440 x 900 took 3.8 ms on two cores in the window and 1.3 ms in a picture, both copies
// included, giving the same bytes (every value of every channel, and quorvel's frames, compared). A
// window made without those buffers is as fast, but draws some anti-aliased edges (a thread between
// two frames) a level apart. A black layer is blended premultiplied, which adds the same nothing for
// its colour and is faster still there (2.1 ms straight); a layer of another colour with the
// renderer's blend.
void dim_in_picture(const ImDrawList* list, const ImDrawCmd* cmd) {
  auto* picture = static_cast<LayerPicture*>(cmd->UserCallbackData);
  const ImDrawCmd& fill = cmd[1];
  const PixelBox& b = picture->dim_box;
  if (b.empty()) return;
  // All the picture keeps, so that the keep at the marker has nothing left to copy.
  const bool all_kept = picture->box.contains(b);
  keep_box(*picture, all_kept ? picture->box : b);
  const ImDrawVert& corner = list->VtxBuffer[static_cast<int>(fill.VtxOffset + list->IdxBuffer[static_cast<int>(fill.IdxOffset)])];
  detail::draw_in_picture(g_plain_fill, current_program(), *picture, b, (corner.col & ~IM_COL32_A_MASK) == 0, [&] {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(fill.TextureId)));
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(fill.ElemCount),
                             sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             reinterpret_cast<void*>(static_cast<std::intptr_t>(fill.IdxOffset * sizeof(ImDrawIdx))),
                             static_cast<GLint>(fill.VtxOffset));
  });
  restore_box(*picture, b);
  picture->dimmed = all_kept;
}

// A software rasteriser (llvmpipe) compiles the shaders of a copy between two formats the first time
// it is asked for one, and a copy from a picture whose sides are not powers of two takes shaders
// of its own: where the window's format is not the picture's, the copies of the window's pictures cost
// some 50 ms in the first two frames that showed a document's canvas. They are asked for here once,
// on a picture of the window's size, before the window shows its first frame; the picture is then
// the first one the canvas keeps, so that frame does not make one either (a picture of the window's
// size was 5 to 7 ms of it). The copies land in the back buffer, which the first frame clears.
//
// The same holds for every picture of the window's size the window keeps (the window under a dialog,
// the frame drawn last): each is made and copied once here, so that no frame of a person's pays for
// making one (on llvmpipe the first copy into a new picture of the window's size took 10 to 60 ms).
template <typename Picture>
std::unique_ptr<Picture> warm_layer_copies(int width, int height) {
  auto picture = std::make_unique<Picture>();
  if (width <= 0 || height <= 0 || !picture->fit(width, height)) return nullptr;
  const PixelBox box{0, 0, width, height};
  timed_copy([&] { picture->keep(box); });
  timed_copy([&] { picture->restore(box); });
  glDisable(GL_SCISSOR_TEST);  // as a new context has it: the first frame's clear is not cut
  glFinish();
  return picture;
}

struct LayerPictures {
  std::vector<std::unique_ptr<LayerPicture>> pictures;  // one per run, in the order the runs come
  std::uint64_t copied = 0;                             // runs copied from a picture, for the log
  std::uint64_t drawn = 0;                              // pictures drawn, for the log
  std::uint64_t passed = 0;                             // runs drawn and not kept, for the log
  // The picture of the whole window up to the frame's kept-below marker (the window under a modal
  // dialog), kept by every drawn frame that finds it changed and copied while it stays the same. It
  // is kept from the first frame that has a marker, which draws the window whole (the dialog's dim
  // layer reaches every pixel), and from then on in the box a frame draws: outside that box a pixel
  // is written by the same commands in the same order as in the frame drawn before
  // (detail::FrameChanges), its markers among them, so up to the marker it holds what the picture
  // holds from that frame. Made before the first frame (warm_layer_copies) and kept, with the key of
  // what it holds, after the dialog closes: the same window under the next dialog is copied.
  std::unique_ptr<LayerPicture> below;
  // The key of what the drawn frame before had up to its marker; none when it had no marker or its
  // picture was not kept. The picture holds that frame's when it is drawn with that key.
  std::optional<std::uint64_t> below_before;
  std::uint64_t below_copied = 0, below_drawn = 0, below_dimmed = 0;  // for the log

  // The picture of the window under a dialog made at the window's size, while the window waits for
  // input: after a resize the next dialog's first frame would make it (on llvmpipe 5 to 14 ms, and as
  // much again for the first copy into it). What it held is gone with the size.
  void fit_below(int width, int height) {
    if (!below || width <= 0 || height <= 0 || (below->width() == width && below->height() == height)) return;
    if (!below->fit(width, height)) return;
    keep_box(*below, PixelBox{0, 0, width, height});  // the back buffer, shown already: only its pages touched
    glDisable(GL_SCISSOR_TEST);  // as the next frame's clear expects it
    glFinish();
  }

  // Finds the runs in the frame's lists, draws the pictures whose key changed, and turns each run into
  // its copy. Called with the renderer set up, before it draws the frame, which starts from `clear`.
  void prepare(ImDrawData& data, const GlTextures& textures, std::uint64_t font_generation, std::uint32_t clear) {
    const int fb_w = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int fb_h = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    // When the window up to the marker is copied from its picture, the runs before the marker are left
    // as they are (skipped, their pictures kept for the frames after the dialog).
    int first_list = 0, first_command = 0;
    if (const auto marker = find_below_marker(data)) {
      if (take_below(data, marker->first, marker->second, fb_w, fb_h, textures, font_generation, clear)) {
        first_list = marker->first;
        first_command = marker->second + 1;
      }
    } else {
      below_before.reset();
    }
    std::size_t used = 0;
    for (int l = first_list; l < data.CmdListsCount; ++l) {
      ImDrawList& list = *data.CmdLists[l];
      for (int i = l == first_list ? first_command : 0; i < list.CmdBuffer.Size; ++i) {
        if (list.CmdBuffer[i].UserCallback != cached_layers_marker) continue;
        int end = i + 1;
        while (end < list.CmdBuffer.Size && list.CmdBuffer[end].UserCallback != cached_layers_marker) ++end;
        if (end == list.CmdBuffer.Size) break;  // unclosed: drawn as it stands (the markers are no-ops)
        if (used == pictures.size()) pictures.push_back(std::make_unique<LayerPicture>());
        LayerPicture& picture = *pictures[used];
        if (take_run(data, list, i, end, fb_w, fb_h, picture, textures, font_generation)) ++used;
        i = end;
      }
    }
    if (first_list == 0 && first_command == 0) {
      pictures.resize(std::min(pictures.size(), used + 1));  // a spare kept; pictures of gone panes freed
    }
  }

 private:
  std::vector<ImDrawIdx> relative_;  // a command's indices less their lowest, kept between frames

  // Adds what a command draws to the key: false when its indices reach outside its list, or when it
  // draws outside `within` (when given).
  bool add_command(DrawHash& key, const ImDrawData& data, const ImDrawList& list, const ImDrawCmd& cmd, int fb_h,
                   const GlTextures& textures, std::uint64_t font_generation, const PixelBox* within) {
    key.add(reinterpret_cast<std::uintptr_t>(cmd.UserCallback));
    key.add(reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData));
    if (cmd.UserCallback != nullptr) return true;
    const PixelBox s = scissor_of(data, fb_h, cmd.ClipRect);
    if (s.empty() || cmd.ElemCount == 0) return true;  // draws nothing
    if (within != nullptr && !within->contains(s)) return false;
    for (const float f : {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w}) key.add_float(f);
    const auto texture = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
    key.add(texture);
    key.add(textures.generation(texture, font_generation));
    key.add(cmd.ElemCount);
    // The same run after more or fewer vertices of other layers keeps its picture.
    return detail::add_vertices(key, list, cmd, relative_).has_value();
  }


 public:
  // The list and command of the frame's first kept-below marker.
  static std::optional<std::pair<int, int>> find_below_marker(const ImDrawData& data) {
    for (int l = 0; l < data.CmdListsCount; ++l) {
      const ImDrawList& list = *data.CmdLists[l];
      for (int i = 0; i < list.CmdBuffer.Size; ++i) {
        if (list.CmdBuffer[i].UserCallback == kept_below_marker) return std::pair{l, i};
      }
    }
    return std::nullopt;
  }

 private:
  // Everything before the marker (command `at` of list `marker_list`) as one picture of the whole
  // window, on the terms of a run's (take_run): kept when a drawn frame finds it as the drawn frame
  // before left it, copied while it stays so. The frame's clear colour is part of it. True when the
  // picture is copied in place of those commands.
  bool take_below(ImDrawData& data, int marker_list, int at, int fb_w, int fb_h, const GlTextures& textures,
                  std::uint64_t font_generation, std::uint32_t clear) {
    const bool holds_before = below && below->drawn && below_before == below->key;
    below_before.reset();
    if (fb_w <= 0 || fb_h <= 0) return false;
    DrawHash key;
    for (const int v : {fb_w, fb_h}) key.add(static_cast<std::uint64_t>(v));
    key.add(clear);
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    for (const float f : {off.x, off.y, scale.x, scale.y, data.DisplaySize.x, data.DisplaySize.y}) key.add_float(f);
    for (int l = 0; l <= marker_list; ++l) {
      const ImDrawList& list = *data.CmdLists[l];
      const int end = l == marker_list ? at : list.CmdBuffer.Size;
      for (int c = 0; c < end; ++c) {
        if (!add_command(key, data, list, list.CmdBuffer[c], fb_h, textures, font_generation, nullptr)) return false;
      }
      key.add(0x6c697374u);  // where a list ends: the same commands split otherwise are another frame
    }
    if (!below) below = std::make_unique<LayerPicture>();
    LayerPicture& picture = *below;
    picture.box = PixelBox{0, 0, fb_w, fb_h};
    ImDrawCmd& marker = data.CmdLists[marker_list]->CmdBuffer[at];
    if (!picture.drawn || picture.key != key.h) {
      // Kept whole when the frame is drawn whole, else in the box it draws when the picture holds the
      // frame before's (grown_to_kept, cut_to); not kept when neither holds (drawn stays false).
      const bool same_size = picture.width() == fb_w && picture.height() == fb_h;
      if (!picture.fit(fb_w, fb_h)) return false;
      marker.UserCallback = keep_layer_picture;
      marker.UserCallbackData = &picture;
      picture.dimmed = false;
      picture.dim_box = PixelBox{};
      if (const auto dim = dim_before(data, *data.CmdLists[marker_list], at, fb_w, fb_h)) {
        ImDrawCmd& plain = data.CmdLists[marker_list]->CmdBuffer[at - 3];
        plain.UserCallback = dim_in_picture;
        plain.UserCallbackData = &picture;
        ImDrawCmd& fill = data.CmdLists[marker_list]->CmdBuffer[at - 2];
        fill.UserCallback = skip_command;
        fill.UserCallbackData = nullptr;
        picture.dim_box = *dim;
        ++below_dimmed;
      }
      picture.kept_in_part = holds_before && same_size;
      picture.key = key.h;
      picture.drawn = false;
      below_before = key.h;
      ++below_drawn;
      return false;
    }
    below_before = key.h;
    ++below_copied;
    marker.UserCallback = copy_layer_picture;
    marker.UserCallbackData = &picture;
    for (int l = 0; l <= marker_list; ++l) {
      ImDrawList& list = *data.CmdLists[l];
      const int end = l == marker_list ? at : list.CmdBuffer.Size;
      for (int c = 0; c < end; ++c) {
        list.CmdBuffer[c].UserCallback = skip_command;
        list.CmdBuffer[c].UserCallbackData = nullptr;
      }
    }
    return true;
  }

  // The box of the dim layer the commands before the marker at `at` end with, as detail::fill_plain
  // draws it: the plain fill's callback, one rectangle of a single colour (ImDrawList::PrimRect's
  // corners a, (c.x, a.y), c, (a.x, c.y)), and the renderer's reset; none when they do not. The box is
  // the fill's scissor, which the rectangle must cover with every pixel centre in it strictly inside:
  // the fill then writes exactly that box whichever way its rows run, and can be drawn into the
  // picture instead (dim_in_picture).
  static std::optional<PixelBox> dim_before(const ImDrawData& data, const ImDrawList& list, int at, int fb_w, int fb_h) {
    if (at < 3 || !g_plain_fill.made()) return std::nullopt;
    const ImDrawCmd& plain = list.CmdBuffer[at - 3];
    const ImDrawCmd& fill = list.CmdBuffer[at - 2];
    const ImDrawCmd& reset = list.CmdBuffer[at - 1];
    if (plain.UserCallback != draw_plain || fill.UserCallback != nullptr || reset.UserCallback != ImDrawCallback_ResetRenderState) {
      return std::nullopt;
    }
    if (fill.ElemCount != 6 || static_cast<std::size_t>(fill.IdxOffset) + 6 > static_cast<std::size_t>(list.IdxBuffer.Size)) {
      return std::nullopt;
    }
    const PixelBox box = scissor_of(data, fb_h, fill.ClipRect) & PixelBox{0, 0, fb_w, fb_h};
    if (box.empty()) return std::nullopt;
    const ImDrawIdx* idx = list.IdxBuffer.Data + fill.IdxOffset;
    const std::size_t v = static_cast<std::size_t>(idx[0]) + fill.VtxOffset;
    if (idx[1] != idx[0] + 1 || idx[2] != idx[0] + 2 || idx[3] != idx[0] || idx[4] != idx[0] + 2 || idx[5] != idx[0] + 3 ||
        v + 3 >= static_cast<std::size_t>(list.VtxBuffer.Size)) {
      return std::nullopt;
    }
    const ImDrawVert* q = list.VtxBuffer.Data + v;
    if (!std::ranges::all_of(std::span(q, 4), [&](const ImDrawVert& w) { return w.col == q[0].col; })) return std::nullopt;
    if (q[1].pos.x != q[2].pos.x || q[1].pos.y != q[0].pos.y || q[3].pos.x != q[0].pos.x || q[3].pos.y != q[2].pos.y) {
      return std::nullopt;
    }
    // The rectangle in framebuffer pixels, rows from the bottom, against the box's outermost centres.
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const double x0 = (static_cast<double>(q[0].pos.x) - off.x) * scale.x, x1 = (static_cast<double>(q[2].pos.x) - off.x) * scale.x;
    const double y0 = fb_h - (static_cast<double>(q[2].pos.y) - off.y) * scale.y;
    const double y1 = fb_h - (static_cast<double>(q[0].pos.y) - off.y) * scale.y;
    if (!(x0 < box.x0 + 0.5 && box.x1 - 0.5 < x1 && y0 < box.y0 + 0.5 && box.y1 - 0.5 < y1)) return std::nullopt;
    return box;
  }

  bool take_run(ImDrawData& data, ImDrawList& list, int open, int close, int fb_w, int fb_h, LayerPicture& picture,
                const GlTextures& textures, std::uint64_t font_generation) {
    const ImDrawCmd& marker = list.CmdBuffer[open];
    // The opaque box, which must be whole pixels.
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const float bx0 = (marker.ClipRect.x - off.x) * scale.x, bx1 = (marker.ClipRect.z - off.x) * scale.x;
    const float by0 = fb_h - (marker.ClipRect.w - off.y) * scale.y, by1 = fb_h - (marker.ClipRect.y - off.y) * scale.y;
    const auto whole = [](float v) { return std::isfinite(v) && std::abs(v - std::round(v)) < 1e-3f; };
    if (!whole(bx0) || !whole(bx1) || !whole(by0) || !whole(by1)) return false;
    PixelBox box{static_cast<int>(std::lround(bx0)), static_cast<int>(std::lround(by0)),
                 static_cast<int>(std::lround(bx1)), static_cast<int>(std::lround(by1))};
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min(box.x1, fb_w);
    box.y1 = std::min(box.y1, fb_h);
    // The first command fills the box: the part its scissor reaches is what the run covers opaquely.
    if (open + 1 >= close) return false;
    const ImDrawCmd& first = list.CmdBuffer[open + 1];
    if (first.UserCallback != nullptr || first.ElemCount < 6) return false;
    const PixelBox s0 = scissor_of(data, fb_h, first.ClipRect);
    const PixelBox covered{std::max(box.x0, s0.x0), std::max(box.y0, s0.y0), std::min(box.x1, s0.x1),
                           std::min(box.y1, s0.y1)};
    if (covered.empty()) return false;

    DrawHash key;
    for (const int v : {fb_w, fb_h, covered.x0, covered.y0, covered.x1, covered.y1}) key.add(static_cast<std::uint64_t>(v));
    for (const float f : {off.x, off.y, scale.x, scale.y, data.DisplaySize.x, data.DisplaySize.y}) key.add_float(f);
    for (int c = open + 1; c < close; ++c) {
      if (!add_command(key, data, list, list.CmdBuffer[c], fb_h, textures, font_generation, &covered)) return false;
    }

    picture.box = covered;
    if (!picture.drawn || picture.key != key.h) {
      // A run is kept only when a drawn frame finds it as the drawn frame before left it: one that
      // changes from frame to frame (typing, a drag) would pay for a copy no frame uses (on llvmpipe
      // a copy of the canvas's box is 2 to 3 ms, about what drawing its layers costs). The picture
      // still holds what it held for its own key.
      if (!picture.seen || *picture.seen != key.h) {
        picture.seen = key.h;
        ++passed;
        return true;
      }
      if (!picture.fit(fb_w, fb_h)) return false;
      list.CmdBuffer[close].UserCallback = keep_layer_picture;
      list.CmdBuffer[close].UserCallbackData = &picture;
      picture.key = key.h;
      picture.drawn = false;
      ++drawn;
      return true;
    }
    ++copied;
    list.CmdBuffer[open].UserCallback = copy_layer_picture;
    list.CmdBuffer[open].UserCallbackData = &picture;
    for (int c = open + 1; c < close; ++c) {
      list.CmdBuffer[c].UserCallback = skip_command;
      list.CmdBuffer[c].UserCallbackData = nullptr;
    }
    return true;
  }
};

// What is left of `box` beside `band`, a part of it: when the band spans the box's whole width or
// height from one of its edges, the rest on the other side; else empty.
PixelBox beside_band(const PixelBox& box, const PixelBox& band) {
  if (band.x0 == box.x0 && band.x1 == box.x1) {
    if (band.y1 == box.y1) return {box.x0, box.y0, box.x1, band.y0};
    if (band.y0 == box.y0) return {box.x0, band.y1, box.x1, box.y1};
  }
  if (band.y0 == box.y0 && band.y1 == box.y1) {
    if (band.x1 == box.x1) return {box.x0, box.y0, band.x0, box.y1};
    if (band.x0 == box.x0) return {band.x1, box.y0, box.x1, box.y1};
  }
  return {};
}

// Every frame starts from the clear colour, and most windows then fill their whole rectangle with
// that same colour (the panels' background is the clear colour), a window under another filling it
// again: on llvmpipe those fills were over a third of a frame's fragments. A fill is left out when
// it cannot change a pixel: an opaque rectangle of exactly the clear colour, from the font atlas's
// white point (its sample reads white texels only, so the colour is written as it stands), over
// pixels nothing has touched yet this frame (every earlier command's reach and every callback that
// may write is kept as a box, so those pixels still hold the clear colour). A command's leading
// rectangles, the way windows begin their lists, are taken off its front; those further in (a bar's or
// a row's background after the line above it, in the same command) are made triangles of no area,
// once the command's triangles before them are kept as touched: on llvmpipe an opaque fill drawn
// costs some ten times the same pixels cleared.
struct RepeatedFills {
  std::uint64_t skipped = 0;  // rectangles left out, for the log
  std::uint64_t cut = 0;      // rectangles cut to what lay under them, for the log
  std::uint64_t cleared = 0;  // opaque fills of other colours made clears, for the log
  std::uint64_t cleared_beside = 0;  // of those, cleared beside a band drawn before them, for the log
  std::vector<PixelBox> touched;
  struct Clear {
    PixelBox box;
    ImU32 col;
  };
  std::vector<Clear> clears;  // this frame's, made before it is drawn (clear_boxes)

  void clear_boxes() const {
    if (clears.empty()) return;
    glEnable(GL_SCISSOR_TEST);
    for (const Clear& c : clears) {
      glScissor(c.box.x0, c.box.y0, c.box.x1 - c.box.x0, c.box.y1 - c.box.y0);
      glClearColor(static_cast<float>((c.col >> IM_COL32_R_SHIFT) & 0xff) / 255.0f,
                   static_cast<float>((c.col >> IM_COL32_G_SHIFT) & 0xff) / 255.0f,
                   static_cast<float>((c.col >> IM_COL32_B_SHIFT) & 0xff) / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  }

  // The pixels a command's triangles reach, as boxes: consecutive triangles share one while their
  // union stays close to the sum of their areas (a run of glyphs along a line), so a long rule and a
  // fill at the other end of the same command are two boxes, not one box over all between them.
  template <typename Reach>
  void add_reach(const ImDrawList& list, const ImDrawCmd& cmd, const PixelBox& scissor, const Reach& reach) {
    const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
    const auto area = [](float w, float h) { return static_cast<double>(w) * h; };
    bool open = false;
    float bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    for (unsigned int k = 0; k + 3 <= cmd.ElemCount; k += 3) {
      float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (unsigned int j = k; j < k + 3; ++j) {
        const std::size_t v = static_cast<std::size_t>(idx[j]) + cmd.VtxOffset;
        if (v >= static_cast<std::size_t>(list.VtxBuffer.Size)) {
          touched.push_back(scissor);
          return;
        }
        const ImVec2 p = list.VtxBuffer.Data[v].pos;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
      }
      // A vertex that is not a number reaches anything within the scissor.
      if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
        touched.push_back(scissor);
        return;
      }
      if (open) {
        const float ux0 = std::min(bx0, x0), uy0 = std::min(by0, y0), ux1 = std::max(bx1, x1), uy1 = std::max(by1, y1);
        if (area(ux1 - ux0, uy1 - uy0) <= 1.1 * (area(bx1 - bx0, by1 - by0) + area(x1 - x0, y1 - y0)) + 64) {
          bx0 = ux0, by0 = uy0, bx1 = ux1, by1 = uy1;
          continue;
        }
        touched.push_back(reach(scissor, bx0, by0, bx1, by1));
      }
      open = true;
      bx0 = x0, by0 = y0, bx1 = x1, by1 = y1;
    }
    if (open) touched.push_back(reach(scissor, bx0, by0, bx1, by1));
  }

  // Within the frame's first `lists` lists; the fills of those after are drawn as they stand.
  void leave_out(ImDrawData& data, int fb_h, Color32 clear, int lists) {
    const ImU32 clear_col = IM_COL32(clear.r, clear.g, clear.b, 255);
    const ImTextureID atlas = ImGui::GetIO().Fonts->TexID;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    // The pixels vertices within a box can reach, within a scissor box: every pixel the box's edges
    // pass through or enclose (a pixel is drawn when its centre is covered, so this holds them all
    // whatever the rasteriser's sub-pixel snapping).
    const auto reach = [&](const PixelBox& scissor, float x0, float y0, float x1, float y1) {
      const PixelBox b{static_cast<int>(std::floor((x0 - off.x) * scale.x)),
                       static_cast<int>(std::floor(fb_h - (y1 - off.y) * scale.y)),
                       static_cast<int>(std::ceil((x1 - off.x) * scale.x)),
                       static_cast<int>(std::ceil(fb_h - (y0 - off.y) * scale.y))};
      return PixelBox{std::max(b.x0, scissor.x0), std::max(b.y0, scissor.y0), std::min(b.x1, scissor.x1),
                      std::min(b.y1, scissor.y1)};
    };
    // The box of every touched pixel within `b`; empty when there is none.
    const auto touched_within = [&](const PixelBox& b) {
      PixelBox o{b.x1, b.y1, b.x0, b.y0};
      for (const PixelBox& t : touched) {
        if (!(t.x0 < b.x1 && b.x0 < t.x1 && t.y0 < b.y1 && b.y0 < t.y1)) continue;
        o = {std::min(o.x0, std::max(t.x0, b.x0)), std::min(o.y0, std::max(t.y0, b.y0)), std::max(o.x1, std::min(t.x1, b.x1)),
             std::max(o.y1, std::min(t.y1, b.y1))};
      }
      return o;
    };
    // Framebuffer pixel edges are display coordinates as they stand only at scale 1 from a whole origin.
    const bool whole_pixels = scale.x == 1 && scale.y == 1 && off.x == std::floor(off.x) && off.y == std::floor(off.y);
    // Whether the six indices at `at` are those ImDrawList::PrimRect writes (corners a, (c.x, a.y), c,
    // (a.x, c.y)) over four vertices of the list.
    const auto prim_rect = [](const ImDrawList& list, unsigned at) {
      if (static_cast<std::size_t>(at) + 6 > static_cast<std::size_t>(list.IdxBuffer.Size)) return false;
      const ImDrawIdx* idx = list.IdxBuffer.Data + at;
      return idx[1] == idx[0] + 1 && idx[2] == idx[0] + 2 && idx[3] == idx[0] && idx[4] == idx[0] + 2 && idx[5] == idx[0] + 3;
    };
    enum class Rect { not_one, left_out, drawn };
    touched.clear();
    clears.clear();
    for (int l = 0; l < std::min(lists, data.CmdListsCount); ++l) {
      ImDrawList& list = *data.CmdLists[l];
      for (ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback != nullptr) {
          // These draw nothing (an opaque fill is written as it stands under either blend function).
          if (cmd.UserCallback == cached_layers_marker || cmd.UserCallback == kept_below_marker ||
              cmd.UserCallback == skip_command ||
              cmd.UserCallback == keep_layer_picture || cmd.UserCallback == blend_premultiplied ||
              cmd.UserCallback == blend_premultiplied_nearest || cmd.UserCallback == blend_premultiplied_texels ||
              cmd.UserCallback == draw_plain ||
              cmd.UserCallback == ImDrawCallback_ResetRenderState) {
            continue;
          }
          // The picture copied back writes its box; anything else may write anywhere.
          touched.push_back(cmd.UserCallback == copy_layer_picture
                                ? static_cast<const LayerPicture*>(cmd.UserCallbackData)->box
                                : PixelBox{std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::min() / 2,
                                           std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2});
          continue;
        }
        const PixelBox scissor = scissor_of(data, fb_h, cmd.ClipRect);
        if (scissor.empty() || cmd.ElemCount == 0) continue;  // the renderer skips it
        if (static_cast<std::size_t>(cmd.IdxOffset) + cmd.ElemCount > static_cast<std::size_t>(list.IdxBuffer.Size)) {
          touched.push_back(scissor);
          continue;
        }
        // What became of the rectangle ImDrawList::PrimRect wrote at index `at` of the command's list.
        const auto take = [&](unsigned at) -> Rect {
          const ImDrawIdx* idx = list.IdxBuffer.Data + at;
          const std::size_t v = static_cast<std::size_t>(idx[0]) + cmd.VtxOffset;
          // The rectangle ImDrawList::PrimRect writes: corners a, (c.x, a.y), c, (a.x, c.y).
          if (!prim_rect(list, at) || v + 3 >= static_cast<std::size_t>(list.VtxBuffer.Size)) return Rect::not_one;
          const ImDrawVert* q = list.VtxBuffer.Data + v;
          const ImU32 col = q[0].col;
          const bool flat = std::ranges::all_of(std::span(q, 4), [&](const ImDrawVert& w) {
            return w.col == col && w.uv.x == white.x && w.uv.y == white.y;
          });
          if (!flat || q[1].pos.x != q[2].pos.x || q[1].pos.y != q[0].pos.y || q[3].pos.x != q[0].pos.x ||
              q[3].pos.y != q[2].pos.y || !(q[0].pos.x <= q[2].pos.x && q[0].pos.y <= q[2].pos.y)) {
            return Rect::not_one;
          }
          if (col != clear_col) {
            // An opaque fill of another colour over untouched pixels, its edges on whole pixels (so it
            // covers exactly the box of pixels between them), is a clear of that box before the frame
            // is drawn: the same pixels, where a drawn fill costs llvmpipe a blended pass over them.
            const bool whole_edges = whole_pixels && std::ranges::all_of(std::span(q, 4), [](const ImDrawVert& w) {
              return w.pos.x == std::floor(w.pos.x) && w.pos.y == std::floor(w.pos.y);
            });
            if (((col >> IM_COL32_A_SHIFT) & 0xff) != 0xff || !whole_edges) return Rect::drawn;
            const PixelBox box = reach(scissor, q[0].pos.x, q[0].pos.y, q[2].pos.x, q[2].pos.y);
            if (!box.empty()) {
              const PixelBox o = touched_within(box);
              if (!o.empty()) {
                // Something drew before along one edge of the box (a bar's border, its anti-aliased
                // fringe running under the fill): the fill is drawn over that band only, which it
                // covers as before, and the rest of the box is cleared.
                const PixelBox rest = beside_band(box, o);
                if (rest.empty()) return Rect::drawn;
                const float x0 = static_cast<float>(o.x0) + off.x, x1 = static_cast<float>(o.x1) + off.x;
                const float y0 = static_cast<float>(fb_h - o.y1) + off.y, y1 = static_cast<float>(fb_h - o.y0) + off.y;
                ImDrawVert* w = list.VtxBuffer.Data + v;
                w[0].pos = {x0, y0};
                w[1].pos = {x1, y0};
                w[2].pos = {x1, y1};
                w[3].pos = {x0, y1};
                clears.push_back({rest, col});
                touched.push_back(rest);
                ++cleared;
                ++cleared_beside;
                return Rect::drawn;
              }
              clears.push_back({box, col});
              touched.push_back(box);
            }
            ++cleared;
            return Rect::left_out;
          }
          const PixelBox o = touched_within(reach(scissor, q[0].pos.x, q[0].pos.y, q[2].pos.x, q[2].pos.y));
          if (o.empty()) {
            ++skipped;
            return Rect::left_out;
          }
          // Cut to the box of the pixels something touched: the rest still holds the clear colour, and
          // within whole-pixel edges the cut rectangle covers the same pixels the whole one did there.
          if (whole_pixels) {
            const float x0 = static_cast<float>(o.x0) + off.x, x1 = static_cast<float>(o.x1) + off.x;
            const float y0 = static_cast<float>(fb_h - o.y1) + off.y, y1 = static_cast<float>(fb_h - o.y0) + off.y;
            ImDrawVert* w = list.VtxBuffer.Data + v;
            const float nx0 = std::max(w[0].pos.x, x0), nx1 = std::min(w[2].pos.x, x1);
            const float ny0 = std::max(w[0].pos.y, y0), ny1 = std::min(w[2].pos.y, y1);
            if ((nx0 != w[0].pos.x || nx1 != w[2].pos.x || ny0 != w[0].pos.y || ny1 != w[2].pos.y) && nx0 < nx1 && ny0 < ny1) {
              w[0].pos = {nx0, ny0};
              w[1].pos = {nx1, ny0};
              w[2].pos = {nx1, ny1};
              w[3].pos = {nx0, ny1};
              ++cut;
            }
          }
          return Rect::drawn;
        };
        // The command's leading rectangles are taken off its front; each after them is made two
        // triangles of no area (its indices all its first corner's), which cover no pixel, once
        // what the command drew before it is noted as touched.
        bool stopped_at_rect = false;
        while (cmd.TextureId == atlas && cmd.ElemCount >= 6) {
          const Rect r = take(cmd.IdxOffset);
          if (r != Rect::left_out) {
            stopped_at_rect = r == Rect::drawn;
            break;
          }
          cmd.IdxOffset += 6;
          cmd.ElemCount -= 6;
        }
        if (cmd.ElemCount == 0) continue;
        const unsigned end = cmd.IdxOffset + cmd.ElemCount;
        unsigned noted = cmd.IdxOffset;  // the first index whose triangles' reach is not yet touched
        const auto note_to = [&](unsigned to) {
          if (to <= noted) return;
          ImDrawCmd part = cmd;
          part.IdxOffset = noted;
          part.ElemCount = to - noted;
          add_reach(list, part, scissor, reach);
          noted = to;
        };
        if (cmd.TextureId == atlas) {
          for (unsigned at = cmd.IdxOffset + (stopped_at_rect ? 6 : 3); at + 6 <= end; at += 3) {
            if (!prim_rect(list, at)) continue;
            note_to(at);
            if (take(at) == Rect::left_out) {
              ImDrawIdx* idx = list.IdxBuffer.Data + at;
              std::fill(idx + 1, idx + 6, idx[0]);
              noted = at + 6;
            }
            at += 3;  // past the rectangle's second triangle
          }
        }
        note_to(end);
      }
    }
  }
};

// The six corners an image's two triangles are drawn with, or nothing where its indices lie outside
// the list's buffers.
std::optional<std::array<ImDrawVert, 6>> quad_corners(const ImDrawList& list, const ImDrawCmd& image) {
  if (image.ElemCount != 6 || static_cast<std::size_t>(image.IdxOffset) + 6 > static_cast<std::size_t>(list.IdxBuffer.Size)) {
    return std::nullopt;
  }
  std::array<ImDrawVert, 6> corners;
  for (unsigned k = 0; k < 6; ++k) {
    const std::size_t v = static_cast<std::size_t>(list.IdxBuffer.Data[image.IdxOffset + k]) + image.VtxOffset;
    if (v >= static_cast<std::size_t>(list.VtxBuffer.Size)) return std::nullopt;
    corners[k] = list.VtxBuffer.Data[v];
  }
  return corners;
}

// A smoothly sampled image drawn at one texel a pixel, its texels on whole pixels, is sampled at texel
// centres, where the smooth sample is the texel itself: it is sampled nearest instead, which gives
// the same pixels for one texel read in place of four. On llvmpipe a frame that draws the canvas's
// page image again (after each edit, scroll or new image) took 8.4-10.0 ms for 11.6-11.9. Within
// a thousandth of a pixel of whole pixels the smooth sample's weights, eight bits on llvmpipe, are
// zero. Only the images the painter draws premultiplied (a blend callback, the image, a reset) are
// looked at: the page image and the thumbnails.
struct ExactTexels {
  std::uint64_t sampled = 0;  // images sampled nearest, for the log

  void choose(ImDrawData& data, const GlTextures& textures) {
    if (g_nearest_sampler == 0) return;
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
    for (int l = 0; l < data.CmdListsCount; ++l) {
      ImDrawList& list = *data.CmdLists[l];
      for (int i = 0; i + 2 < list.CmdBuffer.Size; ++i) {
        ImDrawCmd& blend = list.CmdBuffer[i];
        const ImDrawCmd& image = list.CmdBuffer[i + 1];
        if (blend.UserCallback != blend_premultiplied || image.UserCallback != nullptr || image.ElemCount != 6 ||
            list.CmdBuffer[i + 2].UserCallback != ImDrawCallback_ResetRenderState) {
          continue;
        }
        const auto info = textures.info(TextureId{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image.TextureId))});
        if (!info || !info->options.linear) continue;
        const auto corners = quad_corners(list, image);
        if (!corners) continue;
        // Every corner a texel's corner moved by the same whole pixels: no scale, turn or flip.
        bool exact = true, white = true;
        std::optional<std::pair<double, double>> shift;
        for (const ImDrawVert& w : *corners) {
          if (!exact) break;
          white = white && w.col == IM_COL32_WHITE;
          const double dx = (static_cast<double>(w.pos.x) - off.x) * scale.x - static_cast<double>(w.uv.x) * info->width;
          const double dy = (static_cast<double>(w.pos.y) - off.y) * scale.y - static_cast<double>(w.uv.y) * info->height;
          if (!std::isfinite(dx) || !std::isfinite(dy) || !whole(dx) || !whole(dy)) exact = false;
          if (!shift) shift = std::pair{dx, dy};
          if (exact && (std::abs(dx - shift->first) > 1e-3 || std::abs(dy - shift->second) > 1e-3)) exact = false;
        }
        if (!exact) continue;
        // In white the texels stand as they are: drawn by their program alone.
        blend.UserCallback = white && g_plain_texels.made() ? blend_premultiplied_texels : blend_premultiplied_nearest;
        ++sampled;
      }
    }
  }
};

// An image drawn at one texel a pixel in white (ExactTexels chose its texels' program) whose texels in
// the box it draws are all opaque gives each pixel its texel's bytes, whatever lay under it: the
// premultiplied blend adds nothing of the window where alpha is 255. It is copied from the texture
// into the window instead, which llvmpipe does as a copy of rows (the page image's texels are in the
// window's byte order and its rows, top first, as the window's lie in memory) where drawing it
// rasterised every pixel through the texels' program: the page image of the book at 1400 x 880,
// some 390,000 pixels, took 1.2-1.4 ms of the two rasteriser threads in every frame drawn whole. Set
// up after the frame is cut to the box it draws (cut_to), from the scissor the image is drawn with.
struct OpaqueCopies {
  struct Copy {
    GLuint fbo = 0;
    std::uint32_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // the opaque texels, rows from the top
    PixelBox box;                                  // the window's pixels they go to, rows from the bottom
    // The rest of the image's pixels, drawn as before: its elements through the texels' program,
    // each box as its scissor.
    std::array<PixelBox, 4> rest;
    int rests = 0;
    GLuint texture = 0;
    unsigned int elements = 0, first_index = 0, first_vertex = 0;
  };
  std::vector<Copy> copies;  // this draw's, which the callbacks point into
  std::uint64_t copied = 0;  // images copied, for the log
  // The fewest pixels copied rather than drawn.
  static constexpr long long kCopiedFrom = 64 * 64;

  // In place of blend_premultiplied_texels before the image, whose own command is skipped.
  static void copy_texels(const ImDrawList* list, const ImDrawCmd* cmd) {
    const Copy& c = *static_cast<const Copy*>(cmd->UserCallbackData);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The texture's first row is its top one; the window's top row is its last.
    glBlitFramebuffer(static_cast<GLint>(c.u0), static_cast<GLint>(c.v0), static_cast<GLint>(c.u1),
                      static_cast<GLint>(c.v1), c.box.x0, c.box.y1, c.box.x1, c.box.y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_SCISSOR_TEST);  // as the renderer keeps it
    if (c.rests == 0) return;
    blend_premultiplied_texels(list, cmd);
    glBindTexture(GL_TEXTURE_2D, c.texture);
    for (int i = 0; i < c.rests; ++i) {
      const PixelBox& b = c.rest[static_cast<std::size_t>(i)];
      glScissor(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(c.elements),
                               sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<std::intptr_t>(c.first_index * sizeof(ImDrawIdx))),
                               static_cast<GLint>(c.first_vertex));
    }
  }

  // Turns each such image of the frame, as cut to the box it is drawn in, into its copy.
  void choose(ImDrawData& data, int fb_w, int fb_h, GlTextures& textures) {
    copies.clear();
    if (data.FramebufferScale.x != 1 || data.FramebufferScale.y != 1) return;
    const ImVec2 off = data.DisplayPos;
    const PixelBox window{0, 0, fb_w, fb_h};
    const auto whole = [](double v) { return std::isfinite(v) && std::abs(v - std::round(v)) < 1e-3 && std::abs(v) < 1e8; };
    struct Found {
      ImDrawCmd* blend;
      ImDrawCmd* image;
      Copy copy;
    };
    std::vector<Found> found;
    for (int l = 0; l < data.CmdListsCount; ++l) {
      ImDrawList& list = *data.CmdLists[l];
      for (int i = 0; i + 2 < list.CmdBuffer.Size; ++i) {
        ImDrawCmd& blend = list.CmdBuffer[i];
        ImDrawCmd& image = list.CmdBuffer[i + 1];
        if (blend.UserCallback != blend_premultiplied_texels || image.UserCallback != nullptr || image.ElemCount != 6 ||
            list.CmdBuffer[i + 2].UserCallback != ImDrawCallback_ResetRenderState) {
          continue;
        }
        const auto corners = quad_corners(list, image);
        if (!corners) continue;
        const auto name = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image.TextureId));
        const auto info = textures.info(TextureId{name});
        if (!info || !info->options.premultiplied) continue;
        // The quad's box, its corners on whole pixels, and the shift from texels to pixels.
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, sx = 0, sy = 0;
        bool exact = true;
        for (unsigned k = 0; k < 6 && exact; ++k) {
          const ImDrawVert& w = (*corners)[k];
          const double px = static_cast<double>(w.pos.x) - off.x, py = static_cast<double>(w.pos.y) - off.y;
          const double dx = px - static_cast<double>(w.uv.x) * info->width, dy = py - static_cast<double>(w.uv.y) * info->height;
          if (!whole(px) || !whole(py) || !whole(dx) || !whole(dy)) exact = false;
          if (k == 0) sx = std::round(dx), sy = std::round(dy);
          if (exact && (std::round(dx) != sx || std::round(dy) != sy)) exact = false;
          x0 = std::min(x0, std::round(px)), y0 = std::min(y0, std::round(py));
          x1 = std::max(x1, std::round(px)), y1 = std::max(y1, std::round(py));
        }
        if (!exact) continue;
        // The quad's pixels within the scissor it is drawn with, rows from the bottom.
        const PixelBox quad{static_cast<int>(x0), fb_h - static_cast<int>(y1), static_cast<int>(x1), fb_h - static_cast<int>(y0)};
        const PixelBox box = quad & scissor_of(data, fb_h, image.ClipRect) & window;
        Copy c;
        if (!box.empty()) {
          // Its texels: a pixel's column less the shift, its row from the top less the shift.
          const double u0 = box.x0 - sx, u1 = box.x1 - sx, v0 = (fb_h - box.y1) - sy, v1 = (fb_h - box.y0) - sy;
          if (u0 < 0 || v0 < 0 || u1 > info->width || v1 > info->height) continue;
          const auto opaque = textures.opaque_box(name, static_cast<std::uint32_t>(u0), static_cast<std::uint32_t>(v0),
                                                  static_cast<std::uint32_t>(u1), static_cast<std::uint32_t>(v1));
          if (!opaque) continue;
          c.u0 = (*opaque)[0], c.v0 = (*opaque)[1], c.u1 = (*opaque)[2], c.v1 = (*opaque)[3];
          c.box = PixelBox{static_cast<int>(c.u0 + sx), fb_h - static_cast<int>(c.v1 + sy), static_cast<int>(c.u1 + sx),
                           fb_h - static_cast<int>(c.v0 + sy)};
          // Too few pixels to pay for a copy and its wait for what was drawn before.
          if (c.box.area() < kCopiedFrom) continue;
          c.fbo = textures.read_framebuffer(name);
          if (c.fbo == 0) continue;
          // What lies around the copied box: the rows above and below it, and beside it in its rows.
          for (const PixelBox& r : {PixelBox{box.x0, c.box.y1, box.x1, box.y1}, PixelBox{box.x0, box.y0, box.x1, c.box.y0},
                                    PixelBox{box.x0, c.box.y0, c.box.x0, c.box.y1}, PixelBox{c.box.x1, c.box.y0, box.x1, c.box.y1}}) {
            if (!r.empty()) c.rest[static_cast<std::size_t>(c.rests++)] = r;
          }
          c.texture = static_cast<GLuint>(name);
          c.elements = image.ElemCount;
          c.first_index = image.IdxOffset;
          c.first_vertex = image.VtxOffset;
        }
        found.push_back({&blend, &image, c});
      }
    }
    copies.reserve(found.size());
    for (Found& f : found) {
      copies.push_back(f.copy);
      // An image cut to nothing is neither drawn nor copied.
      f.blend->UserCallback = f.copy.box.empty() ? skip_command : copy_texels;
      f.blend->UserCallbackData = &copies.back();
      f.image->UserCallback = skip_command;
      f.image->UserCallbackData = nullptr;
      ++copied;
    }
  }
};

// A frame drawn in part: only the pixels in `box` are drawn again, the rest of the window keeping the
// picture of the frame drawn before (detail::FrameChanges says why they hold). Each operation the frame
// makes is cut to the box: every command's scissor (given as a clip of whole pixels, which the
// renderer's arithmetic turns into that scissor exactly), the clears made of fills, and the copies of
// kept pictures. A picture is kept only where the frame drew all of its box: elsewhere the window
// holds the frame before's pixels there, over its run or not. Only at one pixel a point from a whole
// origin (`part_drawable`).
bool part_drawable(const ImDrawData& data) {
  const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
  return scale.x == 1 && scale.y == 1 && off.x == std::floor(off.x) && off.y == std::floor(off.y) &&
         std::abs(off.x) < 1.0e6f && std::abs(off.y) < 1.0e6f;
}

// The box with every picture the frame keeps (its run just drawn, copied from the window) in it: a
// picture is of its whole box, so the frame draws all of that, once, and copies it from then on.
PixelBox grown_to_kept(const ImDrawData& data, PixelBox box, int lists) {
  for (int l = 0; l < std::min(lists, data.CmdListsCount); ++l) {
    for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
      if (cmd.UserCallback != keep_layer_picture) continue;
      const auto* picture = static_cast<const LayerPicture*>(cmd.UserCallbackData);
      if (!picture->kept_in_part) box = box.joined(picture->box);
    }
  }
  return box;
}

// The frame's first `lists` lists are cut; those after are drawn whole.
void cut_to(ImDrawData& data, int fb_h, const PixelBox& box, std::vector<RepeatedFills::Clear>& clears, int lists) {
  const ImVec2 off = data.DisplayPos;
  for (int l = 0; l < std::min(lists, data.CmdListsCount); ++l) {
    for (ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
      if (cmd.UserCallback == copy_layer_picture) {
        auto* picture = static_cast<LayerPicture*>(cmd.UserCallbackData);
        picture->box = picture->box & box;
      } else if (cmd.UserCallback == dim_in_picture) {
        auto* picture = static_cast<LayerPicture*>(cmd.UserCallbackData);
        picture->dim_box = picture->dim_box & box;  // the dim as the fill cut to the box gives it
      } else if (cmd.UserCallback == keep_layer_picture) {
        auto* picture = static_cast<LayerPicture*>(cmd.UserCallbackData);
        if (picture->kept_in_part) {
          picture->box = picture->box & box;  // the rest it holds already
        } else if (!box.contains(picture->box)) {
          cmd.UserCallback = cached_layers_marker;  // not kept: the picture stays not drawn
          cmd.UserCallbackData = nullptr;
        }
      } else if (cmd.UserCallback == nullptr) {
        const PixelBox s = scissor_of(data, fb_h, cmd.ClipRect) & box;
        if (s.empty()) {
          cmd.ClipRect = ImVec4(off.x, off.y, off.x, off.y);  // skipped
        } else {
          cmd.ClipRect = ImVec4(static_cast<float>(s.x0) + off.x, static_cast<float>(fb_h - s.y1) + off.y,
                                static_cast<float>(s.x1) + off.x, static_cast<float>(fb_h - s.y0) + off.y);
        }
      }
    }
  }
  for (RepeatedFills::Clear& c : clears) c.box = c.box & box;
  std::erase_if(clears, [](const RepeatedFills::Clear& c) { return c.box.empty(); });
}

// Whether the frame writes into a kept picture: a run's picture kept (whole, or in the box drawn) or
// the window under a dialog dimmed in its picture. Such a frame is drawn in one box: what it leaves in
// the picture follows from the one box it was cut to.
bool writes_picture(const ImDrawData& data, int lists) {
  for (int l = 0; l < std::min(lists, data.CmdListsCount); ++l) {
    for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
      if (cmd.UserCallback == keep_layer_picture || cmd.UserCallback == dim_in_picture) return true;
    }
  }
  return false;
}

// What cut_to changes, as it was, so that a frame drawn in two boxes cuts the same draw data to each
// (a frame that writes into a picture is drawn in one box: writes_picture).
struct CutState {
  std::vector<ImVec4> clips;
  std::vector<std::pair<ImDrawCallback, void*>> callbacks;
  std::vector<std::pair<LayerPicture*, PixelBox>> pictures;
  std::vector<RepeatedFills::Clear> clears;

  static CutState of(const ImDrawData& data, const std::vector<RepeatedFills::Clear>& clears) {
    CutState s;
    for (int l = 0; l < data.CmdListsCount; ++l) {
      for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
        s.clips.push_back(cmd.ClipRect);
        s.callbacks.emplace_back(cmd.UserCallback, cmd.UserCallbackData);
        if (cmd.UserCallback == copy_layer_picture || cmd.UserCallback == keep_layer_picture) {
          auto* picture = static_cast<LayerPicture*>(cmd.UserCallbackData);
          s.pictures.emplace_back(picture, picture->box);
        }
      }
    }
    s.clears = clears;
    return s;
  }
  void put_back(ImDrawData& data, std::vector<RepeatedFills::Clear>& to) const {
    std::size_t i = 0;
    for (int l = 0; l < data.CmdListsCount; ++l) {
      for (ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
        cmd.ClipRect = clips[i];
        cmd.UserCallback = callbacks[i].first;
        cmd.UserCallbackData = callbacks[i].second;
        ++i;
      }
    }
    for (const auto& [picture, box] : pictures) picture->box = box;
    to = clears;
  }
};

// QUORVEL_PART_CHECK set: each frame drawn in part, and each frame drawn whole that copies a kept
// picture (one kept in part shows all of it there), is drawn whole again from a copy of its draw data
// taken before the window changed any of it (as QUORVEL_CANVAS_CACHE=off draws it), and the two
// pictures compared byte for byte; frames that differ are logged with where, and counted.
struct PartCheck {
  bool on = false;
  std::uint64_t checked = 0, differed = 0;  // frames drawn in part, for the log
  std::uint64_t checked_whole = 0, differed_whole = 0;  // frames drawn whole copying a picture, for the log
  ImVector<ImDrawList*> lists;
  ImDrawData copy;

  void take(const ImDrawData& data) {
    drop();
    copy = data;
    for (int l = 0; l < data.CmdListsCount; ++l) lists.push_back(data.CmdLists[l]->CloneOutput());
    copy.CmdLists = lists.Data;
  }
  void drop() {
    for (ImDrawList* l : lists) IM_DELETE(l);
    lists.clear();
    copy = ImDrawData();
  }
  bool taken() const { return copy.Valid; }
  ~PartCheck() { drop(); }

  // The back buffer's pixels, read into `out`. The two buffers are kept from frame to frame: a checked
  // frame is two reads of the whole window, and a fresh buffer of its size each time was zeroed pixel
  // by pixel and faulted in page by page before the read wrote over all of it.
  static void read_pixels(int w, int h, std::vector<std::uint32_t>& out) {
    out.resize(static_cast<std::size_t>(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  }
  std::vector<std::uint32_t> drawn, whole;
  // The back buffer as the frame drew it in `part`, against the copy drawn whole over it.
  void compare(std::uint64_t frame, const PixelBox& part, bool drawn_whole, int w, int h, Color32 clear) {
    read_pixels(w, h, drawn);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&copy);
    read_pixels(w, h, whole);
    drop();
    ++(drawn_whole ? checked_whole : checked);
    // Nearly every frame is equal throughout: one comparison of the bytes says so, and only a frame
    // that differs is walked pixel by pixel for its count and box.
    if (std::memcmp(drawn.data(), whole.data(), drawn.size() * sizeof(std::uint32_t)) == 0) return;
    PixelBox apart{w, h, 0, 0};
    std::uint64_t count = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        if (drawn[i] == whole[i]) continue;
        ++count;
        apart = {std::min(apart.x0, x), std::min(apart.y0, y), std::max(apart.x1, x + 1), std::max(apart.y1, y + 1)};
      }
    }
    if (count == 0) return;
    ++(drawn_whole ? differed_whole : differed);
    const auto box = [](const PixelBox& b) {
      return std::to_string(b.x0) + "," + std::to_string(b.y0) + " to " + std::to_string(b.x1) + "," + std::to_string(b.y1);
    };
    log::warn(kLog, "frame " + std::to_string(frame) + " drawn in " + box(part) + ": " + std::to_string(count) +
                        " pixels differ from the frame drawn whole, within " + box(apart));
  }
};

// Whether the frame copies a kept picture into the window.
bool copies_picture(const ImDrawData& data) {
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
      if (cmd.UserCallback == copy_layer_picture) return true;
    }
  }
  return false;
}

// A number that changes whenever the pixels of a texture the frame draws may have: each texture its
// commands name, with its generation. A texture the frame does not draw (one being filled in bands
// before it is shown) leaves the frame as it was, so the window need not draw it again.
std::uint64_t drawn_texture_changes(const ImDrawData& data, const GlTextures& textures, std::uint64_t font_generation) {
  DrawHash key;
  std::uint64_t last = 0;
  bool any = false;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;
      const auto texture = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      if (any && texture == last) continue;
      key.add(texture);
      key.add(textures.generation(texture, font_generation));
      last = texture;
      any = true;
    }
  }
  return key.h;
}

double seconds_until(Clock::time_point t) {
  return std::max(0.0, std::chrono::duration<double>(t - Clock::now()).count());
}

}  // namespace

std::expected<void, std::string> run_native(NativeOptions options, const AppCreator& create) {
  // GLFW aborts on a window manager's partial announcement (detail/window_manager.hpp says how): a
  // manager that is restarting gets a moment, a stale announcement an answer in place of the abort.
  // The check's connection stays open until GLFW has its own (detail::CheckConnection says why).
  auto announced = detail::wait_for_window_manager(std::chrono::seconds(3));
  if (!announced) {
    return std::unexpected(std::string("the window system could not be started: ") + announced.error());
  }
  glfwSetErrorCallback(on_glfw_error);
  // Set when the connection to the X server fails (the server went away): the loop then ends the run
  // in order rather than Xlib ending the process inside the call that met the failure
  // (detail/lost_display.hpp). Declared before the guard below: Xlib holds it until glfwTerminate.
  std::atomic<bool> window_system_lost{false};
  if (glfwInit() != GLFW_TRUE) {
    const char* why = nullptr;
    glfwGetError(&why);
    return std::unexpected(std::string("the window system could not be started: ") +
                           (why != nullptr ? why : "no display"));
  }
  { const detail::CheckConnection closed = std::move(*announced); }
  struct Terminate {
    ~Terminate() { glfwTerminate(); }
  } terminate;
  (void)detail::watch_window_system(window_system_lost);
  const std::atomic<bool>* lost = &window_system_lost;

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once its first frame is drawn
  // Nothing draws with depth or stencil tests, and a window with those buffers keeps llvmpipe off
  // its fast colour-only path: every blend of every frame costs more with them.
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
  const auto whole = [](float v, int fallback) {
    return std::isfinite(v) && v >= 1.0f && v <= 65535.0f ? static_cast<int>(std::lround(v)) : fallback;
  };
  GLFWwindow* handle = glfwCreateWindow(whole(options.inner_size.x, 1440), whole(options.inner_size.y, 900),
                                        options.title.c_str(), nullptr, nullptr);
  if (handle == nullptr) {
    const char* why = nullptr;
    glfwGetError(&why);
    return std::unexpected(std::string("the window could not be opened with OpenGL 3.3: ") +
                           (why != nullptr ? why : "unknown reason"));
  }
  struct Destroy {
    GLFWwindow* w;
    ~Destroy() { glfwDestroyWindow(w); }
  } destroy{handle};

  Window window;
  window.handle = handle;
  window.drop_enabled = options.drag_and_drop;
  window.selection = detail::glfw_selection_reader();
  glfwSetWindowUserPointer(handle, &window);
  glfwSetWindowSizeLimits(handle, whole(options.min_inner_size.x, GLFW_DONT_CARE),
                          whole(options.min_inner_size.y, GLFW_DONT_CARE), GLFW_DONT_CARE, GLFW_DONT_CARE);
  set_icon(handle, options.icon);
  glfwSetCursorPosCallback(handle, on_cursor);
  glfwSetMouseButtonCallback(handle, on_button);
  glfwSetScrollCallback(handle, on_scroll);
  glfwSetCursorEnterCallback(handle, on_enter);
  glfwSetWindowFocusCallback(handle, on_focus);
  glfwSetDropCallback(handle, on_drop);
  glfwSetWindowCloseCallback(handle, on_close);
  glfwSetWindowRefreshCallback(handle, on_refresh);
  glfwSetFramebufferSizeCallback(handle, on_framebuffer_size);
  glfwSetWindowSizeCallback(handle, on_window_size);
  // Asked once; the callbacks keep them from here on.
  glfwGetWindowSize(handle, &window.win_w, &window.win_h);
  glfwGetFramebufferSize(handle, &window.fb_w, &window.fb_h);
  window.focused = glfwGetWindowAttrib(handle, GLFW_FOCUSED) == GLFW_TRUE;
  glfwSetWindowIconifyCallback(handle, on_iconify);
  // Keys are read on a connection of their own where the window system is X11
  // (detail/key_reader.hpp says why), else taken from GLFW.
  window.glfw_keys = glfw_key_table();
  const detail::ButtonTimes* wake_times = &window.button_times;
  const std::unique_ptr<detail::KeyReader> keys = detail::KeyReader::open(handle, window.start, [wake_times] {
    if (!wake_times->wake()) glfwPostEmptyEvent();
  });
  if (!keys) {
    glfwSetKeyCallback(handle, on_key);
    glfwSetCharCallback(handle, on_char);
  }
  glfwMakeContextCurrent(handle);
  glfwSwapInterval(options.vsync ? 1 : 0);

  auto textures = std::make_shared<GlTextures>();
  std::optional<Context> ctx_storage;
  ctx_storage.emplace(ContextOptions{[handle, lost]() -> std::optional<std::string> {
                                       // Nothing answers on a lost connection.
                                       if (lost->load()) return std::nullopt;
                                       Window& w = window_of(handle);
                                       return read_clipboard(w, w.events);
                                     },
                                     textures});
  Context& ctx = *ctx_storage;
  ctx.fonts().limit_atlas_side(textures->max_side());
  detail::ContextImpl& impl = ctx.impl();
  impl.make_current();
  if (!ImGui_ImplOpenGL3_Init("#version 330 core") || !ImGui_ImplOpenGL3_CreateDeviceObjects()) {
    return std::unexpected(std::string("the OpenGL renderer could not be set up"));
  }
  // The renderer made a font texture of its own; the atlas is uploaded below instead.
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  FontTexture font_texture;
  impl.on_fonts_baked = [&font_texture](detail::FontsImpl& fonts) { font_texture.upload(fonts); };
  ctx.fonts().impl().uploads_ahead = true;
  impl.premultiplied_blend = blend_premultiplied;
  {
    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(handle, &fb_w, &fb_h);
    warm_plain_fills(fb_w, fb_h);
    impl.plain_fill = draw_plain;
  }
  // QUORVEL_CANVAS_CACHE=off draws every frame in full: the canvas without its pictures, every fill of
  // the clear colour, every image smoothly sampled, and every frame even when it is the same as the
  // one on the screen (the pictures' check compares them all).
  const char* cache_env = std::getenv("QUORVEL_CANVAS_CACHE");
  const bool cache_layers = cache_env == nullptr || std::string_view(cache_env) != "off";
  if (cache_layers) {
    impl.cached_layers_begin = cached_layers_marker;
    impl.cached_layers_end = cached_layers_marker;
    impl.kept_below = kept_below_marker;
  }
  PartCheck part_check;
  part_check.on = std::getenv("QUORVEL_PART_CHECK") != nullptr;
  if (const char* trace = std::getenv("QUORVEL_FRAME_TRACE")) {
    g_trace.on = true;
    g_trace.finish = std::string_view(trace) == "finish";
  }
  LayerPictures layer_pictures;
  if (cache_layers) {
    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(handle, &fb_w, &fb_h);
    if (auto picture = warm_layer_copies<LayerPicture>(fb_w, fb_h)) layer_pictures.pictures.push_back(std::move(picture));
    layer_pictures.below = warm_layer_copies<LayerPicture>(fb_w, fb_h);
  }
  RepeatedFills repeated_fills;
  ExactTexels exact_texels;
  OpaqueCopies opaque_copies;
  if (cache_layers) {
    glGenSamplers(1, &g_nearest_sampler);
    glSamplerParameteri(g_nearest_sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(g_nearest_sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(g_nearest_sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(g_nearest_sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // Also off with QUORVEL_CANVAS_CACHE=off: every frame is drawn, the same as the last or not.
  const bool skip_unchanged = cache_layers;
  detail::PresentedFrame presented;
  // The picture of the frame drawn last, kept so that a frame draws only the box where its pixels can
  // differ from it (detail::FrameChanges): llvmpipe spends most of a drawn frame filling pixels.
  // Copied out of the back buffer just before the swap, when the rasteriser is done with the frame
  // (the swap waits for it too), and back into it at the next drawn frame, as the swap leaves the
  // back buffer undefined (not after a frame put on screen by its box: back_holds_drawn). Off with
  // QUORVEL_CANVAS_CACHE=off: every frame drawn is drawn whole.
  detail::FrameChanges frame_changes({{cached_layers_marker, kept_below_marker}, {blend_premultiplied, draw_plain}});
  std::unique_ptr<detail::LayerPicture> last_frame;
  if (cache_layers) {
    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(handle, &fb_w, &fb_h);
    last_frame = warm_layer_copies<detail::LayerPicture>(fb_w, fb_h);
  }
  if (!last_frame) last_frame = std::make_unique<detail::LayerPicture>();
  bool last_frame_holds = false;  // whether it holds the frame drawn last, all of it
  // A frame drawn in part is put on screen by its box where the window system can (BoxPresent), so
  // that the back buffer still holds it, all of it, and the next frame drawn in part needs no copy of
  // last_frame first; a swap, and anything else that leaves the back buffer other than the frame
  // drawn last, ends that.
  const detail::BoxPresent box_present(handle);
  bool back_holds_drawn = false;
  // The window as it was before a dialog opened, and what its frame drew: the frame that closes the
  // dialog is that window again but for what changed under the dialog (the menu it came from, the
  // page drawn meanwhile), where the frame drawn last, dimmed, differs from it in every pixel. The
  // dialog's first frame keeps last_frame's storage here and lets last_frame take the spare's, as it
  // keeps the whole window anyway; the closing frame trades them back and compares its commands
  // with those of the frame before the dialog.
  std::unique_ptr<detail::LayerPicture> before_dialog;
  if (cache_layers) {
    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(handle, &fb_w, &fb_h);
    before_dialog = warm_layer_copies<detail::LayerPicture>(fb_w, fb_h);
  }
  if (!before_dialog) before_dialog = std::make_unique<detail::LayerPicture>();
  std::optional<detail::FrameChanges> before_dialog_changes;  // none when before_dialog holds nothing
  bool dialog_drawn = false;  // whether the frame drawn last had a dialog's kept-below marker
  std::uint64_t closed_over_before = 0, closed_in_part = 0;  // frames closing a dialog, for the log
  struct Unkept {
    PixelBox box;
    int width = 0, height = 0;
    // Whether the window shows the frame before but for the box: not when it was drawn over another
    // picture than the one shown (a dialog's closing frame, over the window before the dialog).
    bool over_shown = false;
  };
  std::optional<Unkept> unkept;  // what the drawn frame not yet shown changed, to copy into last_frame
  std::uint64_t frames_in_part = 0;       // for the log
  std::uint64_t frames_in_part_under_dialog = 0;  // drawn in part up to a dialog and whole from it, for the log
  double part_share = 0;                  // the window's share those frames drew, summed, for the log
  std::uint64_t frames_run = 0, frames_undrawn = 0, frames_superseded = 0;  // for the log
  Clock::time_point last_drawn{};
  // Mesa's software rasterisers under X (llvmpipe, softpipe) give the back buffer the window's new size
  // only at a swap: the first frame drawn after the window grew went into the buffer of the old size,
  // shown cut to it and shifted up by the rows the window grew, and stayed so until a later frame drew
  // something new; and the copy of it into the frame's picture, out of that buffer's bounds, took the
  // driver's drawn copy in place of its copy of rows, whose first use compiled it: 35 to 75 ms of the
  // frame after the resize. Such a frame is drawn after one more swap of the picture shown.
  const std::string renderer = gl_string(GL_RENDERER);
  const bool sized_at_swap = renderer.starts_with("llvmpipe") || renderer.starts_with("softpipe");
  int drawn_w = 0, drawn_h = 0;  // the size of the frame drawn last
  {
    std::lock_guard lock(impl.repaint->mutex);
    // The wait in use: the X connection's own on X11 (ButtonTimes::wait), GLFW's elsewhere.
    const detail::ButtonTimes* times = &window.button_times;
    impl.repaint->wake = [times] {
      if (!times->wake()) glfwPostEmptyEvent();
    };
  }

  CreationContext creation{ctx, {gl_string(GL_VENDOR), gl_string(GL_RENDERER), gl_string(GL_VERSION)}};
  std::unique_ptr<App> app = create(creation);
  if (!app) {
    ImGui_ImplOpenGL3_Shutdown();
    return std::unexpected(std::string("the application could not be created"));
  }
  // A lost connection met inside a clipboard read ends the run there, after the application's exit.
  detail::end_inside_waits([&app] { app->on_exit(); });

  Cursors cursors(handle);
  std::vector<Event> screenshots;  // delivered with the next frame
  std::shared_ptr<ColorImage> kept_screenshot;  // read_back's storage
  std::optional<Clock::time_point> next_frame = Clock::now();
  bool shown = false;
  // A frame is drawn and flushed, then shown by the swap only after the next frame's interface pass
  // (or before the loop waits for events): with a software rasteriser (llvmpipe) the swap waits for
  // its threads, so swapping at once leaves them idle through every pass and the main thread idle
  // through every rasterisation. Flushed, they rasterise while the next pass runs; the picture shown
  // is the same, a pass later at most.
  bool unshown = false;
  const auto show_drawn = [&] {
    if (!unshown || lost->load()) return;
    unshown = false;
    if (unkept) {
      // A frame drawn in part needs the rest of the window in the picture already, at its size.
      const bool kept_before =
          last_frame_holds && last_frame->width() == unkept->width && last_frame->height() == unkept->height;
      if ((kept_before || unkept->box == PixelBox{0, 0, unkept->width, unkept->height}) &&
          last_frame->fit(unkept->width, unkept->height)) {
        timed_copy([&] { last_frame->keep(unkept->box); });
        glDisable(GL_SCISSOR_TEST);  // as the frame's clear expects it
        last_frame_holds = true;
      } else {
        last_frame_holds = false;
      }
      const PixelBox box = unkept->box;
      const bool over_shown = unkept->over_shown;
      const bool whole_window = box == PixelBox{0, 0, unkept->width, unkept->height};
      unkept.reset();
      if (shown && over_shown && !whole_window && box_present.available()) {
        box_present.present(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        back_holds_drawn = true;
        return;
      }
    }
    glfwSwapBuffers(handle);
    back_holds_drawn = false;
    if (!shown) {
      glfwShowWindow(handle);
      shown = true;
    }
  };
  const auto start = window.start;
  // The keys read on their own connection, taken from their reader by each pump before it takes in
  // the window system's events, and put into a frame from the first on: only keys that came before a
  // pump go into the frame after it, so that every event the window system's connection was sent
  // before them has been taken in with them (the pump makes a round trip on that connection when it
  // takes keys, ButtonTimes::note_queued), and merge_by_server_time puts them in order. A key whose
  // state shows a button held that no press handed over accounts for waits, and every key after it,
  // until the press comes or its bound passes (PressesSeen says why); each notes the presses handed
  // over before the pump that took it.
  struct HeldKey {
    detail::ReadKey key;
    detail::PressesSeen::Mark presses;
    double until = 0.0;
  };
  std::deque<HeldKey> held_keys;
  const auto key_goes = [&](const HeldKey& h, double now) {
    return now >= h.until || window.presses_seen.accounts_for(h.key.state, h.key.server_ms, h.presses);
  };
  const auto held_until = [&]() -> std::optional<Clock::time_point> {
    if (held_keys.empty()) return std::nullopt;
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(held_keys.front().until));
  };
  const auto pump = [&] {
    bool took = false;
    if (keys && keys->ready() > 0) {
      const detail::PressesSeen::Mark mark = window.presses_seen.mark();
      const double until = window.now() + kKeyHeldForPressAtMost;
      for (detail::ReadKey& k : keys->take(keys->ready())) held_keys.push_back({std::move(k), mark, until});
      took = true;
      // Its bound comes whatever else does.
      if (auto at = held_until()) next_frame = next_frame ? std::min(*next_frame, *at) : *at;
    }
    window.button_times.note_queued(took);
    glfwPollEvents();
  };
  // Whether the application may have work to make ahead (App::idle): asked again after each frame.
  bool idle_left = true;
  for (;;) {
    if (auto due = impl.repaint->take_due()) next_frame = next_frame ? std::min(*next_frame, *due) : *due;
    if (window.events.empty() && !window.needs_frame && screenshots.empty() && !(keys && keys->ready() > 0) &&
        !impl.repaint->between_frames_asked(false)) {
      // The wait is the X connection's own where there is one: what arrives is noted (its button
      // times) before the pump takes it in, which GLFW's wait would do unseen.
      if (idle_left && (!next_frame || seconds_until(*next_frame) > kIdleStepWithin)) {
        // A step of the work made ahead in place of the wait, then what arrived meanwhile.
        show_drawn();
        impl.make_current();
        idle_left = app->idle(ctx);
        pump();
      } else if (!next_frame) {
        show_drawn();
        if (cache_layers) layer_pictures.fit_below(window.fb_w, window.fb_h);
        if (window.button_times.wait(std::nullopt)) {
          pump();
        } else {
          glfwWaitEvents();
        }
      } else if (*next_frame > Clock::now()) {
        show_drawn();
        if (cache_layers && seconds_until(*next_frame) > kFitBelowWithin) layer_pictures.fit_below(window.fb_w, window.fb_h);
        if (window.button_times.wait(seconds_until(*next_frame))) {
          pump();
        } else {
          glfwWaitEventsTimeout(seconds_until(*next_frame));
        }
      } else {
        pump();
      }
    } else {
      pump();
    }
    // Every wait and pump above returns at once from here on; the run ends, the application's exit
    // (App::on_exit) saving as it does on any other end.
    if (lost->load()) break;
    if (auto due = impl.repaint->take_due()) next_frame = next_frame ? std::min(*next_frame, *due) : *due;
    const bool due_now = next_frame && *next_frame <= Clock::now();
    const bool keys_go = !held_keys.empty() && key_goes(held_keys.front(), window.now());
    if (window.events.empty() && !window.needs_frame && screenshots.empty() && !due_now && !keys_go) {
      // Nothing for a frame: what the application was woken for between frames (a control client's
      // question, say) is answered from what the last frame left, once that frame is on the screen.
      if (!impl.repaint->between_frames_asked(true)) continue;
      // A key its reader took in since the pump is input still to come: the frame that takes it in
      // (the next pump's) carries out what waits. So is a key held back for its press.
      if ((keys && keys->ready() > 0) || !held_keys.empty()) continue;
      show_drawn();
      impl.make_current();
      if (app->between_frames(ctx)) continue;
    }
    // The pass takes in whatever it was woken for between frames too.
    (void)impl.repaint->between_frames_asked(true);
    next_frame.reset();
    window.needs_frame = false;

    // ---- One frame ----
    idle_left = true;
    const auto began = Clock::now();
    const int win_w = window.win_w, win_h = window.win_h, fb_w = window.fb_w, fb_h = window.fb_h;
    const float native = win_w > 0 ? static_cast<float>(fb_w) / static_cast<float>(win_w) : 1.0f;
    const float zoom = ctx.zoom_factor();
    RawInput raw;
    raw.pixels_per_point = native * zoom;
    raw.screen_rect = {{0, 0}, {static_cast<float>(win_w) / zoom, static_cast<float>(win_h) / zoom}};
    raw.time = std::chrono::duration<double>(Clock::now() - start).count();
    raw.focused = window.focused;
    raw.events = std::move(screenshots);
    screenshots.clear();
    if (zoom != window.zoom) {
      // Positions came in at the zoom in force when they happened.
      for (Event& e : window.events) {
        if (auto* m = std::get_if<event::PointerMoved>(&e)) m->pos = m->pos * (window.zoom / zoom);
        if (auto* b = std::get_if<event::PointerButton>(&e)) b->pos = b->pos * (window.zoom / zoom);
      }
      window.zoom = zoom;
    }
    std::vector<Event> taken = std::move(window.events);
    if (!held_keys.empty()) {
      std::vector<std::pair<std::uint32_t, std::vector<Event>>> strokes;
      while (!held_keys.empty() && key_goes(held_keys.front(), raw.time)) {
        const HeldKey& h = held_keys.front();
        if (h.key.pressed && h.key.after_map_change) ++raw.keys_after_map_change;
        strokes.emplace_back(h.key.server_ms, read_key_events(window, h.key));
        held_keys.pop_front();
      }
      taken = detail::merge_by_server_time(std::move(taken), window.button_stamps, std::move(strokes));
    }
    window.button_stamps.clear();
    window.events.clear();
    raw.modifiers = window.modifiers;
    raw.events.insert(raw.events.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    const bool close_requested =
        std::ranges::any_of(raw.events, [](const Event& e) { return std::holds_alternative<event::CloseRequested>(e); });

    g_trace.uploads_ms = 0;
    g_trace.upload_bytes = 0;
    g_trace.copies_ms = 0;
    g_trace.copies = 0;
    const auto pass_began = Clock::now();
    ++window.passes;
    FullOutput out = ctx.run(std::move(raw), *app);
    const auto pass_ended = Clock::now();
    // The window system's events are taken as soon as a pass ends, not only before the next: they are
    // timed as they are taken, and a key's character is looked up in the keyboard map of that moment,
    // which a program typing through the X server (xdotool) changes for each letter it has no key
    // for, so a key taken a long frame late can read as another character or none.
    pump();
    if (lost->load()) break;

    show_drawn();  // the frame before, rasterised while this pass ran
    const auto swapped = Clock::now();
    Clock::time_point prepared = swapped, rendered = swapped;
    impl.make_current();
    font_texture.upload_ahead(ctx.fonts().impl());
    const Color32 clear = ctx.style().visuals.panel_fill.to_unmultiplied();
    // A frame the same as the one drawn last is left undrawn: the window keeps that picture. A
    // screenshot reads the back buffer, which a swap leaves undefined, so its frame is drawn.
    // Without skip_unchanged every frame is drawn whole, but the frame drawn last is still what a
    // frame is compared with to tell that the interface has settled (below).
    if (window.damaged) presented.invalidate();
    if (window.damaged || !skip_unchanged) {
      frame_changes.invalidate();
      before_dialog_changes.reset();
    }
    window.damaged = false;
    const detail::FrameSurround surround{win_w,
                                         win_h,
                                         fb_w,
                                         fb_h,
                                         (std::uint32_t(clear.r) << 24) | (std::uint32_t(clear.g) << 16) |
                                             (std::uint32_t(clear.b) << 8) | clear.a,
                                         drawn_texture_changes(*ImGui::GetDrawData(), *textures, font_texture.generation),
                                         font_texture.generation};
    const bool same = presented.unchanged(*ImGui::GetDrawData(), surround);
    const bool screenshot = std::ranges::any_of(out.viewport_commands, [](const ViewportCommand& cmd) {
      return std::holds_alternative<viewport_cmd::Screenshot>(cmd);
    });
    ++frames_run;
    // A new picture that the very next frame draws over (a control client's next command waits) is
    // left undrawn as well, while the window has drawn one within kSupersededFor; never one a
    // screenshot reads.
    const bool superseded =
        skip_unchanged && !same && !screenshot && began - last_drawn < kSupersededFor && app->picture_superseded(ctx);
    // The frame puts on the screen what the one before did: the run of frames ends with it.
    const bool settled = same && !screenshot;
    const bool undrawn = (skip_unchanged && settled) || superseded;
    std::string trace_part;  // the share of the window the frame's changes reach, for the trace
    if (undrawn) {
      ++frames_undrawn;
      if (superseded) ++frames_superseded;
    } else {
      ImDrawData& data = *ImGui::GetDrawData();
      const PixelBox window_box{0, 0, fb_w, fb_h};
      // The back buffer still holds the frame shown (the swap that showed it left it to the driver,
      // and nothing has drawn into it since), at the size it was drawn at: the swap shows it again.
      // Of the size of the frame drawn last, and holding it (put on screen by its box).
      const bool back_holds_last = back_holds_drawn && fb_w == drawn_w && fb_h == drawn_h;
      if (sized_at_swap && shown && drawn_w > 0 && (fb_w != drawn_w || fb_h != drawn_h)) {
        glfwSwapBuffers(handle);
        back_holds_drawn = false;
      }
      drawn_w = fb_w;
      drawn_h = fb_h;
      if (part_check.on) part_check.take(data);  // before the window changes any of it
      std::optional<PixelBox> part;  // drawn in part: the box the frame's first `cut_lists` lists are drawn in
      // Drawn in two boxes apart (split_in_two), `part` the box holding both; all lists are cut to each.
      std::optional<std::pair<PixelBox, PixelBox>> two;
      int cut_lists = data.CmdListsCount;  // the lists after them drawn whole
      // A dialog's kept-below marker: where the window under it ends.
      const std::optional<std::pair<int, int>> marker =
          cache_layers ? LayerPictures::find_below_marker(data) : std::nullopt;
      const bool dialog_opens = marker && !dialog_drawn;
      bool closing = false;  // the frame closing a dialog, drawn over the window before it
      if (cache_layers) {
        const detail::TexturePixels pixels{
            [&](std::uint64_t texture) { return textures->generation(texture, font_texture.generation); },
            [&](std::uint64_t texture, std::uint64_t since) { return textures->changed_since(texture, since); }};
        if (!marker) {
          if (dialog_drawn && before_dialog_changes && before_dialog->width() == fb_w &&
              before_dialog->height() == fb_h) {
            // The dialog closed: the frame is drawn over the window as it was before the dialog opened.
            frame_changes = std::move(*before_dialog_changes);
            std::swap(last_frame, before_dialog);
            last_frame_holds = true;
            closing = true;
            ++closed_over_before;
          }
          before_dialog_changes.reset();
        }
        const detail::FrameChange change = frame_changes.compare(data, surround, pixels);
        if (g_trace.on) {
          trace_part = change.whole ? " changed whole"
                                    : " changed " + std::to_string((change.box & window_box).area() * 1000 /
                                                                    std::max<long long>(window_box.area(), 1)) + "/1000";
        }
        // Nearly all of the window drawn again costs what drawing it whole does, and the copy back more.
        const auto most = [&](const PixelBox& b) { return b.area() * 20 >= window_box.area() * 17; };
        const bool drawable = last_frame_holds && part_drawable(data) && fb_w > 0 && fb_h > 0;
        // A dialog's first frame changes every pixel (its dim layer), but the window under it is the
        // frame before's but for what changed there (a menu's highlight): the lists before the
        // dialog's are drawn in the box where they changed from the frame before, over its picture, and
        // the dialog's lists, its dim layer first, over all of the window. Compared before the
        // pictures take the frame's commands.
        std::optional<PixelBox> under_dialog;
        if (drawable && marker && marker->first > 0 && (change.whole || most(change.box & window_box))) {
          const detail::FrameChange before = frame_changes.compare_lists(data, surround, pixels, marker->first);
          if (!before.whole) under_dialog = before.box & window_box;
        }
        layer_pictures.prepare(data, *textures, font_texture.generation, surround.clear);
        if (!change.whole && drawable) {
          part = grown_to_kept(data, change.box & window_box, data.CmdListsCount) & window_box;
          // Changes far apart are drawn in two boxes of their own, unless the frame writes into a
          // kept picture.
          if (!writes_picture(data, data.CmdListsCount)) {
            std::vector<PixelBox> inside;
            inside.reserve(change.parts.size());
            for (const PixelBox& b : change.parts) inside.push_back(b & window_box);
            two = detail::split_in_two(inside, kTwoBoxesMost);
          }
          if (two) {
            part = two->first.joined(two->second);
          } else if (most(*part)) {
            part.reset();
          }
        }
        if (!part && under_dialog) {
          part = grown_to_kept(data, *under_dialog, marker->first) & window_box;
          cut_lists = marker->first;
          if (most(*part)) {
            part.reset();
            cut_lists = data.CmdListsCount;
          }
        }
      }
      const bool all_cut = cut_lists == data.CmdListsCount;
      if (closing && part) ++closed_in_part;
      // A dialog's first frame over the whole frame before, which last_frame holds and which this frame
      // leaves for all of the window: that picture and what it drew are kept for the frame closing it.
      const bool keeps_before_dialog = cache_layers && dialog_opens && last_frame_holds && !(part && all_cut) &&
                                       last_frame->width() == fb_w && last_frame->height() == fb_h;
      glViewport(0, 0, fb_w, fb_h);
      glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, 1.0f);
      if (part) {
        // The frame before, and within the box (each box) the clear every frame starts from. The
        // back buffer holds it already when it was put on screen by its box, unless the frame closes
        // a dialog, drawn over the picture from before the dialog.
        if (!back_holds_last || closing) {
          timed_copy([&] { last_frame->restore(window_box); });
        } else {
          glEnable(GL_SCISSOR_TEST);  // as after the copy, for the clears in the box
        }
        for (const PixelBox& b : two ? std::vector{two->first, two->second} : std::vector{*part}) {
          if (b.empty()) continue;
          glScissor(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
          glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        if (all_cut) {
          ++frames_in_part;
          const long long drawn = two ? two->first.area() + two->second.area() : part->area();
          part_share += static_cast<double>(drawn) / static_cast<double>(window_box.area());
        } else {
          ++frames_in_part_under_dialog;
        }
        if (g_trace.on) {
          trace_part += two ? " drawn in two parts " +
                                  std::to_string((two->first.area() + two->second.area()) * 1000 /
                                                 std::max<long long>(window_box.area(), 1)) + "/1000"
                            : all_cut ? " drawn in part" : " drawn in part under the dialog";
        }
      } else {
        glClear(GL_COLOR_BUFFER_BIT);
        if (part_check.on && !copies_picture(data)) part_check.drop();
      }
      if (keeps_before_dialog) {
        // Compared already, so that what it holds as shown is the frame before's.
        before_dialog_changes = frame_changes;
        std::swap(last_frame, before_dialog);
        last_frame_holds = false;  // the whole frame goes into it when shown
      }
      if (cache_layers) {
        repeated_fills.leave_out(data, fb_h, clear, cut_lists);
        exact_texels.choose(data, *textures);
        if (part && !two) cut_to(data, fb_h, *part, repeated_fills.clears, cut_lists);
        if (!two) repeated_fills.clear_boxes();
        if (!two) opaque_copies.choose(data, fb_w, fb_h, *textures);
      }
      prepared = Clock::now();
      if (two) {
        // Each box as a frame drawn in part: its clears and then every command, cut to it, from the
        // draw data as it was before the first cut.
        const CutState uncut = CutState::of(data, repeated_fills.clears);
        for (const PixelBox& b : {two->first, two->second}) {
          cut_to(data, fb_h, b, repeated_fills.clears, cut_lists);
          repeated_fills.clear_boxes();
          opaque_copies.choose(data, fb_w, fb_h, *textures);
          ImGui_ImplOpenGL3_RenderDrawData(&data);
          uncut.put_back(data, repeated_fills.clears);
        }
      } else if (!part || !part->empty() || !all_cut) {
        // Nothing changed: the frame before's picture is the frame (a screenshot's, say), and no
        // command is drawn (each would be cut to nothing, and no picture kept).
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      }
      if (part_check.on && part_check.taken()) part_check.compare(frames_run, part.value_or(window_box), !part, fb_w, fb_h, clear);
      if (g_trace.finish) glFinish();
      rendered = Clock::now();
      for (const ViewportCommand& cmd : out.viewport_commands) {
        if (const auto* s = std::get_if<viewport_cmd::Screenshot>(&cmd)) {
          screenshots.push_back(event::Screenshot{s->user_data, read_back(fb_w, fb_h, kept_screenshot)});
        }
      }
      glFlush();
      pump();  // as after the pass
      if (lost->load()) break;
      unshown = true;
      presented.drawn();
      if (cache_layers) {
        frame_changes.drawn();
        unkept = Unkept{part && all_cut ? *part : window_box, fb_w, fb_h, !closing};
        dialog_drawn = marker.has_value();
      }
      last_drawn = Clock::now();
    }
    const auto now = Clock::now();
    app->frame_ended(ctx, ms_between(began, now));
    if (g_trace.on) {
      // With the steady clock's seconds, which `perf record -k CLOCK_MONOTONIC` stamps its samples with.
      std::fprintf(stderr,
                   "frame %llu at %.1f (%.6f): input %.2f pass %.2f (uploads %.2f, %llu KB) swap %.2f prepare %.2f draw %.2f "
                   "flush %.2f copies %d %.2f%s%s\n",
                   static_cast<unsigned long long>(frames_run), ms_between(start, began),
                   std::chrono::duration<double>(began.time_since_epoch()).count(), ms_between(began, pass_began),
                   ms_between(pass_began, pass_ended), g_trace.uploads_ms,
                   static_cast<unsigned long long>(g_trace.upload_bytes / 1024), ms_between(pass_ended, swapped),
                   ms_between(swapped, prepared), ms_between(prepared, rendered), ms_between(rendered, now),
                   g_trace.copies, g_trace.copies_ms, superseded ? " undrawn superseded" : undrawn ? " undrawn" : "",
                   trace_part.c_str());
    }
    bool cancel_close = false;

    // ---- The frame's output, after the pass ----
    for (const OutputCommand& cmd : out.platform_output.commands) {
      if (const auto* c = std::get_if<output::CopyText>(&cmd)) {
        glfwSetClipboardString(handle, c->text.c_str());
        if (window.selection) window.own_selection_owner = window.selection->owner();
      } else if (const auto* u = std::get_if<output::OpenUrl>(&cmd)) {
        if (options.open_url) options.open_url(u->url);
      }
    }
    cursors.show(out.platform_output.cursor_icon);
    for (const ViewportCommand& cmd : out.viewport_commands) {
      std::visit(
          [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, viewport_cmd::Close>) {
              window.events.push_back(event::CloseRequested{});
            } else if constexpr (std::is_same_v<T, viewport_cmd::CancelClose>) {
              cancel_close = true;
            } else if constexpr (std::is_same_v<T, viewport_cmd::Visible>) {
              window.damaged = true;
              if (c.visible) {
                glfwShowWindow(handle);
              } else {
                glfwHideWindow(handle);
              }
            } else if constexpr (std::is_same_v<T, viewport_cmd::Minimized>) {
              window.damaged = true;
              if (c.minimized) {
                glfwIconifyWindow(handle);
              } else if (glfwGetWindowAttrib(handle, GLFW_ICONIFIED) == GLFW_TRUE) {
                glfwRestoreWindow(handle);
              }
            } else if constexpr (std::is_same_v<T, viewport_cmd::Focus>) {
              glfwFocusWindow(handle);
            } else if constexpr (std::is_same_v<T, viewport_cmd::InnerSize>) {
              const Vec2 px = c.size * (zoom / (native > 0 ? native : 1.0f));
              glfwSetWindowSize(handle, whole(px.x, win_w), whole(px.y, win_h));
            } else if constexpr (std::is_same_v<T, viewport_cmd::MinInnerSize>) {
              glfwSetWindowSizeLimits(handle, whole(c.size.x, GLFW_DONT_CARE), whole(c.size.y, GLFW_DONT_CARE),
                                      GLFW_DONT_CARE, GLFW_DONT_CARE);
            } else if constexpr (std::is_same_v<T, viewport_cmd::Title>) {
              glfwSetWindowTitle(handle, c.title.c_str());
            } else if constexpr (std::is_same_v<T, viewport_cmd::Icon>) {
              set_icon(handle, c.image);
            }
          },
          cmd);
    }
    if (close_requested && !cancel_close) break;
    if (!screenshots.empty() || !window.events.empty()) next_frame = Clock::now();
    // Frames go on until the interface has settled: a frame that drew something new may hold state
    // its picture does not show yet (a click taken late in the pass, a window laid out now and shown
    // in the next frame), so the next one comes at once; the first frame that draws what the one
    // before drew ends the run, and the loop waits for input again. It does so without skip_unchanged
    // too, where that frame is drawn all the same: a window that drew every frame in full would
    // otherwise run frames at the display's pace for as long as it is open.
    if (!undrawn && !settled) next_frame = Clock::now();
    if (out.repaint_after) {
      auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(std::min(*out.repaint_after, 1.0e6)));
      // An undrawn frame costs no swap, which is what holds a window that asks for frame after frame
      // to the display's pace: the next one it asks for comes no sooner than a display frame later.
      // Input, expose and control requests still bring theirs at once.
      if (undrawn) at = std::max(at, began + kUndrawnPace);
      next_frame = next_frame ? std::min(*next_frame, at) : at;
    }
    // The frame that draws over a superseded picture comes at once.
    if (superseded) next_frame = Clock::now();
    // A key held back for its press goes in by its bound whatever comes; the press, when it comes,
    // brings a frame of its own.
    if (auto at = held_until()) next_frame = next_frame ? std::min(*next_frame, *at) : *at;
  }

  if (cache_layers) {
    log::info(kLog, "canvas pictures: " + std::to_string(layer_pictures.copied) + " frames copied, " +
                        std::to_string(layer_pictures.drawn) + " drawn, " + std::to_string(layer_pictures.passed) +
                        " runs drawn without keeping them; the window under a dialog: " +
                        std::to_string(layer_pictures.below_copied) + " frames copied, " +
                        std::to_string(layer_pictures.below_drawn) + " drawn, " +
                        std::to_string(layer_pictures.below_dimmed) + " of them dimmed in the picture");
    log::info(kLog, "fills of the clear colour left out: " + std::to_string(repeated_fills.skipped) + ", cut: " +
                        std::to_string(repeated_fills.cut) + ", other opaque fills made clears: " +
                        std::to_string(repeated_fills.cleared));
    log::info(kLog, "opaque fills cleared beside a band drawn before them: " + std::to_string(repeated_fills.cleared_beside));
    log::info(kLog, "images drawn at one texel a pixel, sampled nearest: " + std::to_string(exact_texels.sampled));
    log::info(kLog, "images drawn at one texel a pixel, copied where their texels are opaque: " +
                        std::to_string(opaque_copies.copied));
    if (part_check.on) {
      log::info(kLog, "frames drawn in part checked against the whole: " + std::to_string(part_check.checked) +
                          ", differing: " + std::to_string(part_check.differed));
      log::info(kLog, "frames drawn whole copying kept pictures checked against the whole: " +
                          std::to_string(part_check.checked_whole) + ", differing: " + std::to_string(part_check.differed_whole));
    }
    log::info(kLog, "frames drawn in part: " + std::to_string(frames_in_part) + ", " +
                        std::to_string(static_cast<long long>(std::lround(part_share * 100))) +
                        " windows' pixels drawn in them in hundredths; in part under a dialog drawn whole: " +
                        std::to_string(frames_in_part_under_dialog) +
                        "; frames closing a dialog over the window before it: " + std::to_string(closed_over_before) +
                        ", drawn in part: " + std::to_string(closed_in_part));
    log::info(kLog, "frames the same as the picture shown, left undrawn: " + std::to_string(frames_undrawn - frames_superseded) +
                        " of " + std::to_string(frames_run) + "; new pictures the next frame drew over, left undrawn: " +
                        std::to_string(frames_superseded));
  }
  detail::end_inside_waits(nullptr);
  app->on_exit();
  app.reset();
  {
    // No thread may post to the event loop once the window system is gone.
    std::lock_guard lock(impl.repaint->mutex);
    impl.repaint->closed = true;
    impl.repaint->wake = nullptr;
  }
  impl.make_current();
  layer_pictures.pictures.clear();  // while the context is current
  last_frame.reset();
  part_check.drop();
  layer_pictures.below.reset();
  g_plain_fill.release();
  g_plain_texels.release();
  g_plain_image.release();
  if (g_nearest_sampler != 0) glDeleteSamplers(1, &g_nearest_sampler);
  g_nearest_sampler = 0;
  ImGui_ImplOpenGL3_Shutdown();
  impl.on_fonts_baked = nullptr;
  ctx.fonts().impl().uploads_ahead = false;
  impl.cached_layers_begin = impl.cached_layers_end = impl.kept_below = nullptr;
  impl.plain_fill = nullptr;
  ctx_storage.reset();
  textures.reset();
  if (lost->load()) return std::unexpected(std::string("the connection to the X server was lost"));
  return {};
}

}  // namespace qv::ui
