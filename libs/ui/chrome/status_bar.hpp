#pragma once
// The status bar along the bottom of the window: for the active document a zoom menu, the page
// navigation (first, previous, the page field with its page list, next, last), the preflight state,
// and then the status message; with no document only the message. It keeps nothing between frames:
// the zoom menu's and page list's open state is the toolkit's popup memory, the error count the
// preflight memo's. Interface thread only.
//
// The status bar runs along the bottom of the window: for the active document a zoom menu (the view's zoom
// with two decimals; presets from 5% to 1600%, opening above the bar), First, Previous, Next and Last (one
// page of the document at a time, stopping at its ends), the page field with the current page's name (or
// its absolute number with "absolutePageNumbers" on) and a scrolling list of every page to go to, the
// preflight profile's name and the error count with its red or green dot; then, with or without a
// document, the status message: a failed command's error, an import's warnings or a notice.
//
// The profile name and the error count open no menu yet.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/context.hpp"
#include "ui/app.hpp"
#include "ui/command_context.hpp"

namespace qv::ui::chrome {

inline constexpr float kStatusBarHeight = 17.0f;

// The zoom menu's presets, in menu order, with their labels (100 × the factor, shortest form).
struct ZoomPreset {
  std::string_view label;
  double factor;
};
inline constexpr std::array<ZoomPreset, 10> kZoomPresets{{{"5%", 0.05},
                                                          {"12.5%", 0.125},
                                                          {"25%", 0.25},
                                                          {"50%", 0.5},
                                                          {"75%", 0.75},
                                                          {"100%", 1.0},
                                                          {"200%", 2.0},
                                                          {"400%", 4.0},
                                                          {"800%", 8.0},
                                                          {"1600%", 16.0}}};

// The zoom menu's label: 100 × the factor with two decimals, then "% ▾" ("66.66% ▾" at 0.6666).
std::string zoom_label(double zoom);
// The label of the document-wide page `index` of the active document: its number from 1 with the
// engine's absolutePageNumbers on, else its name in its section's numbering.
std::string page_label(const Session& session, std::size_t index);
// The preflight text: "1 error ▾", "2 errors ▾" or "No errors ▾" (through the language).
std::string preflight_label(std::string_view language, std::size_t errors);

// Where the four navigation buttons go from page `current` of a document of `count` pages; none
// without pages.
enum class PageStep : std::uint8_t { First, Previous, Next, Last };
std::optional<std::size_t> step_target(PageStep step, std::size_t current, std::size_t count);

// Draws the bar along the bottom of `free` and takes its rows from it.
void status_bar(DesignApp& app, Context& ui, Rect& free);

}  // namespace qv::ui::chrome
