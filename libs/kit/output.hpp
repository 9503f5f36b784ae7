#pragma once
// What a frame hands back to the platform: the output queue (clipboard writes, links to open) run
// after the pass, the cursor, the commands to the root window, and when to draw again.
//
// Clipboard writes and links go only through the queue, never straight to the system, so an
// end-of-pass hook can still drop them (the control channel keeps a client's copies off the user's
// clipboard that way).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/input.hpp"
#include "kit/types.hpp"

namespace qv::ui {

enum class CursorIcon : std::uint8_t {
  Default,
  None,
  Text,
  Crosshair,
  PointingHand,
  Move,
  Grab,
  Grabbing,
  Alias,
  Copy,
  NoDrop,
  NotAllowed,
  ZoomIn,
  ZoomOut,
  ResizeHorizontal,
  ResizeVertical,
  ResizeNwSe,
  ResizeNeSw,
  ResizeColumn,
};

namespace output {
struct CopyText {
  std::string text;
};
struct OpenUrl {
  std::string url;
  bool new_tab = true;
};
}  // namespace output
using OutputCommand = std::variant<output::CopyText, output::OpenUrl>;

struct PlatformOutput {
  std::vector<OutputCommand> commands;  // in the order they were given
  CursorIcon cursor_icon = CursorIcon::Default;
};

// Commands to the root window, carried out after the frame in the order given.
namespace viewport_cmd {
// Ask the window to close: the close request arrives as an event in a later frame, where it can
// still be refused.
struct Close {};
// Refuse the close request of this frame: the window stays.
struct CancelClose {};
struct Visible {
  bool visible = true;
};
struct Minimized {
  bool minimized = false;
};
struct Focus {};
struct InnerSize {
  Vec2 size;  // points
};
struct MinInnerSize {
  Vec2 size;
};
struct Title {
  std::string title;
};
struct Icon {
  std::shared_ptr<const ColorImage> image;  // none: no icon
};
// An image of the window as drawn at the end of this frame, delivered in the next frame's input as
// event::Screenshot with this user data.
struct Screenshot {
  std::uint64_t user_data = 0;
};
}  // namespace viewport_cmd
using ViewportCommand =
    std::variant<viewport_cmd::Close, viewport_cmd::CancelClose, viewport_cmd::Visible, viewport_cmd::Minimized,
                 viewport_cmd::Focus, viewport_cmd::InnerSize, viewport_cmd::MinInnerSize, viewport_cmd::Title,
                 viewport_cmd::Icon, viewport_cmd::Screenshot>;

struct FullOutput {
  PlatformOutput platform_output;
  std::vector<ViewportCommand> viewport_commands;
  // Seconds until the next frame is wanted without new input: 0 for at once, none to wait for input.
  std::optional<double> repaint_after;
};

}  // namespace qv::ui
