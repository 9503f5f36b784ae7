#pragma once
// The splitter handle: the widget on the line between two resizable parts (a split's splitter, the
// strip between two open stack entries). It changes nothing itself: each frame it reports how far the
// boundary should move, from a pointer drag, from the arrow keys while it has keyboard focus, or from
// an accessibility request, and the caller turns that into an action. It is invisible until hovered,
// focused or dragged.
#include <optional>
#include <string>
#include <utility>

#include "dock/geometry.hpp"
#include "dock/ui.hpp"

namespace qv::docking {

struct ResizeHandle {
  float value = 0.0f;                             // the current length of the part before the boundary
  std::optional<std::pair<float, float>> range;   // the values `value` may take, inclusive
  WidgetId id = 0;
  std::string_view label;                         // for accessibility; text that outlives the frame
  Rect rect;                                      // the splitter or strip itself
  Color hover_color, drag_color, focus_color;
  float margin = 3.0f;  // how far the hit area reaches past `rect` on each side across the axis
  float step = 8.0f;    // one key press or accessibility step
  model::SplitAxis axis = model::SplitAxis::Horizontal;  // Horizontal moves the boundary along x

  struct Shown {
    Response response;
    float delta = 0.0f;  // to add to `value`; 0 when nothing happened
  };
  // Invalid parameters (a rectangle or widened hit area that is not usable, a margin outside
  // [0, 4096], a step that is negative or not finite, a range whose ends or `value` are not finite or
  // whose start lies past its end) disable the handle: it takes no input, paints nothing and reports 0.
  Shown show(Ui& ui) const;
};

}  // namespace qv::docking
