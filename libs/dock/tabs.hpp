#pragma once
// Tab strips: which tabs of a strip are shown at what width and which go into the overflow menu
// (`fit`, shrinking tabs to a common cap with `squeeze`), and the tab widget that claims a tab's
// rectangle for input, describes it to accessibility and draws its keyboard-focus ring while the
// caller paints the rest.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dock/geometry.hpp"
#include "dock/ui.hpp"

namespace qv::docking::tabs {

// The result of fitting a strip.
struct TabFit {
  std::vector<std::pair<std::size_t, float>> visible;  // (tab index, width), in index order
  std::vector<std::size_t> overflow;                   // the tabs not shown, ascending
  float overflow_width = 0.0f;                         // the overflow button's width; 0 when none overflow
  friend bool operator==(const TabFit&, const TabFit&) = default;
};

// Fits tabs of natural widths `widths` into `available`: all at their natural width when they fit;
// a single tab at the available width; all squeezed (none below `min_width`, or below its own width)
// when that fits; otherwise the active tab (an index past the end counts as the last) and every other
// tab whose least width still fits beside those taken, in index order, squeezed into the room beside
// an overflow button `overflow_button` wide; the rest overflow. Every width is read as 0 when it is
// not finite and is clamped into [0, kMaxExtent]. Linear in the number of tabs.
TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_width, float overflow_button);

// The widths of the tabs `indices` (in that order) squeezed into `available`: every tab shrunk to a
// common cap, found by 32 bisection steps, but not below `min_width` (nor below its own width when
// that is less); handed out in order while the available width lasts. An index outside `widths`
// counts as width 0; the widths are made safe as `fit` makes them.
std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths, std::span<const std::size_t> indices,
                                                   float available, float min_width);

// The tab widget: its id, its title (the accessibility label), the focus ring's stroke (none: the
// toolkit's selection stroke), whether it is the active tab (or the open entry of a stack), and what
// it senses.
struct Tab {
  WidgetId id = 0;
  std::string title;
  std::optional<Stroke> focus_stroke;
  bool selected = false;
  Sense interactions = Sense::Click | Sense::Focus;

  using PaintFn = std::function<void(const Painter& clipped, const Response& response)>;

  // Claims `rect` for the tab (its hit area clipped to the window's clip rectangle), describes it to
  // accessibility, calls `paint` with a painter clipped to the tab when the rectangle is usable, and
  // draws the focus ring (inset 2 points, while it has focus and both sides exceed 4 points). A
  // rectangle that is not usable (`usable`) is reset to the empty rectangle at the origin: the tab
  // then takes no input and paints nothing, and the response says so.
  Response show_at(Ui& ui, Rect& rect, const PaintFn& paint) const;
};

}  // namespace qv::docking::tabs
