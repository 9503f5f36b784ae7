#pragma once
// The native window: a GLFW window with an OpenGL 3.3 core context, in which the toolkit's frames are
// drawn. The adapter turns the window system's callbacks into the frame's event list, runs the
// application's hooks through the context, draws, carries out the frame's output (clipboard writes
// and links after the pass, the cursor, commands to the window) and sleeps until input arrives or a
// repaint is due.
//
// Close requests (the window's close button, the window manager, a Close command) arrive as an
// event; the window closes after that frame unless the frame answers with CancelClose.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/context.hpp"

namespace qv::ui {

struct NativeOptions {
  std::string title;
  Vec2 inner_size{1440.0f, 900.0f};      // points
  Vec2 min_inner_size{900.0f, 560.0f};   // points
  std::string app_id = "quorvel";        // the window class the window system groups windows by
  std::shared_ptr<const ColorImage> icon;  // straight alpha; none: the system's default
  bool drag_and_drop = true;
  bool vsync = true;
  // Opens a link from the output queue; without one links are not opened.
  std::function<void(std::string_view url)> open_url;
};

// What the graphics layer says of itself (OpenGL's strings).
struct GpuInfo {
  std::string vendor;
  std::string renderer;
  std::string version;
};

struct CreationContext {
  Context& ctx;
  GpuInfo gpu;
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

// Opens the window and runs frames until it closes; the error says why the window or its graphics
// could not be made, or that the connection to the window system was lost under the running window,
// which ends the run as a close does (App::on_exit runs) but without drawing another frame.
std::expected<void, std::string> run_native(NativeOptions options, const AppCreator& create);

}  // namespace qv::ui
