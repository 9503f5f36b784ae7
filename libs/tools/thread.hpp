#pragma once
// Text threading on the canvas: where a text frame's in and out ports lie, which port lies under the
// pointer, and the loaded text cursor that a port click gives: what its next click or drag threads,
// unthreads or makes, and how it follows the document after each change.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "doc/pages/page.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"
#include "tools/tool.hpp"

namespace qv {
struct Document;
}

namespace qv::tools {
struct CanvasLayout;
struct ToolContext;
}  // namespace qv::tools

namespace qv::tools::thread {

// The port centres, in screen pixels along the frame's edge from its corner.
inline constexpr double kOutPortPixels = 12;
inline constexpr double kInPortPixels = 14.5;
// Half the side of a port's hit square, in screen pixels.
inline constexpr double kPortReach = 6.25;

// The centre of an item's in port (on its left edge below the top-left corner) or out port (on its
// right edge above the bottom-right corner), on the canvas: at most halfway along a short edge, and
// turned and skewed with the item. None when no spread holds the item. The one port position for
// drawing ports, hitting them and drawing thread lines.
std::optional<Point> port_center(const Document& doc, const CanvasLayout& layout, ItemId frame, bool out, double zoom);
// The same for an item already found, `to_canvas` being its container's canvas transform
// (item_canvas_xf): what draws many ports looks the items up once.
Point port_center(const Item& item, const Affine& to_canvas, bool out, double zoom);

// The port of a selected text frame under a canvas point, out before in, in selection order.
std::optional<std::pair<ItemId, bool>> port_at(const ToolContext& ctx, Point at);

// A command to run: its name and parameters.
struct Command {
  std::string name;
  json::Value params;
};

// "text.unthread" at a port that has a frame threaded to it on that side; none otherwise.
std::optional<Command> unthread_at_port(const Document& doc, ItemId frame, bool out);

// The frame a thread command should have brought next to the loaded frame.
struct Expectation {
  enum class Kind { any, changed_from, equal_to };
  Kind kind = Kind::any;
  ItemId id;

  friend bool operator==(const Expectation&, const Expectation&) = default;
};

enum class TargetKind { nothing, link, unthread, refused };

struct Target {
  TargetKind kind = TargetKind::nothing;
  std::optional<ItemId> item;  // the item under the point, unless nothing
};

// A click's command, with what the next resolve should find.
struct Click {
  Command command;
  std::optional<Expectation> expect;
};

// The loaded text cursor: a text frame's port was clicked, and the next click threads from it.
struct Loaded {
  std::optional<ItemId> origin;        // the frame the cursor last moved on from
  std::optional<Expectation> expect;   // left by the thread command run last
  ItemId frame;                        // the frame whose port loaded the cursor
  bool out = true;                     // loaded at the out port: new frames follow `frame`

  // What a click at the canvas point would do.
  Target target(const ToolContext& ctx, Point at) const;
  // The command of a click (or, past the drag threshold, a drag) from `press` to `release`.
  std::optional<Click> click(const ToolContext& ctx, Mods mods, Point press, Point release) const;
  // The cursor after the document changed: moved on to the frame a thread command brought in,
  // back to its origin when that link is gone, none when its frame is no text frame any more.
  std::optional<Loaded> resolve(const Document& doc) const;

  friend bool operator==(const Loaded&, const Loaded&) = default;
};

// The frame a drag from `press` to `current` (canvas points) would make: its spread, its rectangle
// in spread points and the snap's guides.
struct DraggedFrame {
  SpreadRef spread;
  Rect rect;
  std::vector<Overlay> guides;
};
std::optional<DraggedFrame> drag_frame(const ToolContext& ctx, Point press, Point current);

// The frame a click at a spread point would make: the nearest column of the page under it, from the
// point down to the column's bottom (72 points tall near the bottom); beside the page one column wide
// from the point.
std::optional<Rect> click_frame_rect(const Document& doc, SpreadRef spread, Point point);

}  // namespace qv::tools::thread
