#pragma once
// The Gradient panel: the gradient of the fill of the first selected object, its type (Linear or
// Radial) and Reverse, the selected stop's location and the angle, a stop ramp on which stops are
// selected, dragged along, dragged off (with three stops or more) and added, and the selected stop's
// colour.
//
// Every edit is one "object.gradient" through DesignApp::run: a setting of its own, or the complete
// list of stops (stops_json), which the engine sorts and stores as the fill's unnamed gradient unless a
// gradient swatch equals it. A stop drag changes the document only when it ends; until then only its
// marker follows the pointer. Between frames the panel keeps, in the context's memory and shared by
// all documents, the selected stop under gradient_selection_key() and the drag in progress under
// gradient_drag_key(), and the first selected item looked up in the document version it was found
// in; nothing is saved. Interface thread only.
//
// The Gradient panel edits the gradient of the first selected object's fill (Apply Gradient gives a fill
// that is no gradient one): its type (Linear or Radial), Reverse, the angle, and its stops on a ramp,
// where a click on a marker selects its stop, a click below the bar adds a stop of the gradient's colour
// there, a drag moves a stop (sent once, on the release) or, far below the ramp with three stops or more,
// takes it off, and the selected stop's location and colour have a field and a colour button.
#include <cstddef>
#include <span>

#include "base/json.hpp"
#include "color/gradient.hpp"
#include "kit/context.hpp"
#include "kit/id.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
}

namespace qv::ui::panels::swatches {

// A stop drag in progress: the stop's index in the stored list, where it is being dragged (0 to 1),
// and whether it comes off when released.
struct GradientDrag {
  std::size_t stop = 0;
  float location = 0;
  bool remove = false;
  friend bool operator==(const GradientDrag&, const GradientDrag&) = default;
};

// "grad_sel": the selected stop's index (std::size_t), read clamped to the stops there are.
Id gradient_selection_key();
// "grad_drag": the GradientDrag in progress; no entry without one.
Id gradient_drag_key();

// The stops as "object.gradient" takes them, in their stored order: {"location", "color", "opacity",
// "midpoint"}, the numbers in percent and unrounded, the colour the "#rrggbb" of its display RGB.
json::Array stops_json(std::span<const GradientStop> stops);

// The panel into the current window (the dock's scroll area); nothing without an active document.
void gradient_panel(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::swatches
