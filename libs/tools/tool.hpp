#pragma once
// The canvas tool interface: what the engine session hands a tool (events, keys, a read-only context)
// and what a tool answers with (actions, overlays, a cursor). Tools never change a document; every
// change they want is an engine command in an Action.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "geom/bezpath.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace qv::tools {

struct ToolContext;

// Modifier keys held during an event.
struct Mods {
  bool shift = false;
  bool alt = false;
  bool cmd = false;
  bool ctrl = false;
  bool space = false;  // the space bar held as a modifier

  friend constexpr bool operator==(Mods, Mods) = default;
};

enum class PointerPhase : std::uint8_t { Down = 0, Drag = 1, Up = 2, Move = 3, DoubleClick = 4 };

struct PointerEvent {
  Point at;                // canvas coordinates, points
  std::uint8_t clicks = 1;  // 1 to 255
  PointerPhase phase = PointerPhase::Down;
  Mods mods;
};

// The keys the canvas hands to tools.
enum class ToolKey : std::uint8_t { Enter, Escape, Backspace, Delete, Up, Down, Left, Right, Home, End, Tab };

enum class Cursor : std::uint8_t {
  Arrow,
  ArrowHollow,
  Move,
  Crosshair,
  ResizeH,
  ResizeV,
  ResizeNwSe,
  ResizeNeSw,
  Rotate,
  Pen,
  PenContinue,
  PathBracket,
  Text,
  Hand,
  HandGrab,
  ZoomIn,
  ZoomOut,
  Eyedropper,
  LoadedText,
  ThreadLink,
  Unthread,
  LoadedGraphic,
  NotAllowed,
};
inline constexpr std::size_t kCursorCount = 23;
// The JSON form of a cursor: its name ("Arrow", "ZoomOut").
std::string_view cursor_name(Cursor cursor);

// An opaque overlay colour.
struct OverlayColor {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(OverlayColor, OverlayColor) = default;
};

// One decoration the canvas draws over the pages; everything in canvas coordinates.
namespace overlay {
struct Marquee {
  Rect rect;
};
struct Path {
  std::vector<PathEl> elements;
  OverlayColor color;
  bool dashed = false;
};
struct Line {
  Point from, to;
  OverlayColor color;
  bool dashed = false;
};
struct Label {
  Point at;
  std::string text;  // shown untranslated
};
struct Guide {
  Point from, to;
};
struct Dimension {
  Point from, to;
  std::string text;
};
struct Handles {
  Rect rect;
};
struct Tip {
  Point at;
  std::string text;  // translated before drawing
};
struct Hint {
  Point at;
  std::string text;  // translated before drawing
};
struct LiquidPins {
  Rect object, page;
  bool resize_width = false, resize_height = false;
  bool pin_top = false, pin_right = false, pin_bottom = false, pin_left = false;
};
}  // namespace overlay
using Overlay = std::variant<overlay::Marquee, overlay::Path, overlay::Line, overlay::Label, overlay::Guide,
                             overlay::Dimension, overlay::Handles, overlay::Tip, overlay::Hint, overlay::LiquidPins>;

// A request a command or tool leaves in the session for the interface, which takes the whole queue
// after each engine call and serves it in order.
namespace request {
struct Dialog {
  std::string id;
  json::Value fields;  // the dialog's initial fields
};
struct View {
  json::Value request;  // {"powerZoom": ...}, {"pan": ...}, {"zoomAt": ...}
};
struct PickFile {
  std::string kind;  // "place"
  json::Value params;
};
}  // namespace request
using UiRequest = std::variant<request::Dialog, request::View, request::PickFile>;

// One request of a tool, run by the session in list order.
namespace action {
struct Begin {
  std::string label;  // the undo label of the whole gesture
};
struct Preview {
  std::string command;
  json::Value params;
};
struct Commit {};
struct Cancel {};
struct Run {
  std::string command;
  json::Value params;
};
struct Dialog {
  std::string id;
  json::Value fields;
};
struct SetTool {
  std::string id;
};
struct View {
  json::Value request;
};
}  // namespace action
using Action = std::variant<action::Begin, action::Preview, action::Commit, action::Cancel, action::Run,
                            action::Dialog, action::SetTool, action::View>;

// A canvas tool. The session owns the current one and calls it with a fresh context each time; a
// tool keeps only its own gesture state between calls.
class Tool {
 public:
  virtual ~Tool() = default;

  // The catalogue id the tool was made for ("selection", "rotate").
  virtual std::string_view id() const = 0;
  virtual std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) = 0;
  virtual std::vector<Action> key(const ToolContext& ctx, ToolKey key, Mods mods) = 0;
  virtual std::vector<Overlay> overlays(const ToolContext& ctx) = 0;
  virtual Cursor cursor(const ToolContext& ctx, Point at, Mods mods) = 0;
  // True while the tool holds an unfinished gesture; Escape then does not switch tools.
  virtual bool busy() const = 0;
  // True when typed keys go to text editing rather than to shortcuts.
  virtual bool wants_text(const ToolContext& ctx) = 0;
};

// A tool that does nothing: no actions, no overlays, the arrow cursor.
class NoopTool final : public Tool {
 public:
  explicit NoopTool(std::string id) : id_(std::move(id)) {}

  std::string_view id() const override { return id_; }
  std::vector<Action> pointer(const ToolContext&, const PointerEvent&) override { return {}; }
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext&) override { return {}; }
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Arrow; }
  bool busy() const override { return false; }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  std::string id_;
};

// A new tool for a catalogue id or "placeGun"; any other id gets the Selection tool, so a stray id
// never leaves the canvas without a working tool. "selection" and "directSelection" get a
// SelectionTool, the frame, shape and line ids a FrameTool, "type" and "verticalType" a TypeTool,
// "page" a PageTool, "placeGun", "gap", the two conveyor ids and "typeOnPath" their tools (place.hpp),
// "pen" a PenTool, the anchor point ids and "scissors" an AnchorTool, "hand" and "zoom" a HandTool
// and a ZoomTool, "rotate", "scale" and "shear" an XformTool, "pencil" a PencilTool, "smooth" and
// "erase" a PathDragTool, the two gradient ids a GradientTool and "eyedropper" an EyedropperTool;
// ids whose tools are not part of the program yet get a NoopTool holding the catalogue's own id text.
std::unique_ptr<Tool> create(std::string_view id);

}  // namespace qv::tools
