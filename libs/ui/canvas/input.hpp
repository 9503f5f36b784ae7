#pragma once
// The canvas's input of one frame: wheel and pinch zooming, panning (Space or the middle button),
// ruler-guide drags (guides.hpp), the pointer events the current tool gets through the engine session (Down, Drag, Up, Move, with
// click counts and the Hand tool's press-and-hold), the editing keys the tool gets, and the
// clipboard and typed-text commands. Tools never see the toolkit's input, only canvas points.
//
// Between frames each pane keeps three values in the context's memory, keyed by name and pane
// number: "canvas_pointer_down" (a press that began on the canvas goes on), "canvas_clicks" (the
// multi-click counter) and "canvas_hold" (a Hand-tool hold in progress).
#include <cstdint>
#include <limits>
#include <optional>

#include "kit/context.hpp"

namespace qv::ui {
class DesignApp;
}

namespace qv::ui::canvas {

// The multi-click counter: when the last press was released (minus infinity while it is held),
// where, and how many clicks it counted.
struct Clicks {
  double time = -std::numeric_limits<double>::infinity();
  Pos2 pos;
  std::uint8_t count = 0;
};

// A Hand-tool press held still: since when, and whether its pair of events went out.
struct Hold {
  double start = 0;
  bool fired = false;
};

// A Hand-tool press held this long within kHoldSlop screen points of where it began fires once.
inline constexpr double kHoldSeconds = 0.5;
inline constexpr float kHoldSlop = 3.0f;

// Where this frame's primary press happened: the press event's position when there is one (a press
// released within the frame has no press origin left), else where the held press began.
std::optional<Pos2> press_position(const InputState& in);

// One frame of the pane's input; `response` is the whole canvas widget's (rulers included) and
// `canvas_rect` the page area. Nothing without an active document with a view in this pane.
void handle_input(DesignApp& app, Context& ctx, const Response& response, Rect canvas_rect);

}  // namespace qv::ui::canvas
