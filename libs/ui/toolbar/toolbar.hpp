#pragma once
// The tool bar: the narrow column at the window's left edge with the canvas tools in the catalogue's
// groups (a group of several tools shows its current or first member, with a flyout of all of them),
// the column toggle at its top and the fill and stroke proxy at its foot. It lays itself out in one
// column (40 points wide) or two (68), as the user asked with the toggle, and in two whenever one
// does not fit the window's height. It edits no document: a tool is chosen with
// DesignApp::select_tool, and double-clicks open the dialogs of their tools. Interface thread only.
//
// The tool bar at its left edge chooses tools with a click or from a group's flyout (a right click or a
// held press opens it), in one column or two (two whenever one does not fit the window's height), and its
// double-clicks open the tools' dialogs.
//
// The fill and stroke proxy at its foot shows the fill and stroke colours go to as two overlapping chips
// (a click brings the one under the pointer to front, a double click opens the Color Picker), with Default
// Fill and Stroke, Swap, the two Formatting Affects buttons, Apply None (its menu: Apply Color, Apply
// None), Text Frame Options and the screen mode (a click toggles Preview, its menu sets any mode).
#include <expected>
#include <string>
#include <string_view>

#include "kit/context.hpp"
#include "ui/app.hpp"
#include "ui/command_context.hpp"

namespace qv::ui::toolbar {

// Points the proxy at the foot of the bar takes.
inline constexpr float kProxyHeight = 167.0f;
// Seconds a press on a group's button is held before its flyout opens.
inline constexpr double kLongPress = 0.35;

// Draws the bar at the left of `free` for this frame and takes its width from `free`; reads and
// changes the interface state of `app` (the column choice, the open flyout).
void show(DesignApp& app, Context& ui, Rect& free);
// One square 24-point tool button drawing the icon (selected or not), the tooltip on hover; also a
// button for accessibility, labelled with the tooltip. Its response reports primary, secondary and
// double clicks, and has_focus while a primary press that began on it is held.
Response tool_button(Context& ui, std::string_view icon, bool selected, std::string_view tooltip);
// The fill and stroke proxy for a bar of `width`: for now it keeps its place at the foot of the bar
// and draws nothing.
void fill_stroke_proxy(DesignApp& app, Context& ui, float width);
// The selection's fill and stroke back to their defaults: black text with no stroke ("type.char")
// when colours go to text, else "object.defaultFillStroke". The command's outcome.
std::expected<json::Value, std::string> default_fill_stroke(CommandContext app);
// The selection's fill and stroke trade places: "type.swapFillStroke" when colours go to text, else
// "object.swapFillStroke". The command's outcome.
std::expected<json::Value, std::string> swap_fill_stroke(CommandContext app);
// Flips which of fill and stroke is in front of the proxy (UiState::stroke_front); answers
// {"strokeFront": the new value}.
json::Value toggle_fill_stroke(CommandContext app);
// The height of the bar's content in one column: everything in it has a fixed size, so the column
// choice knows before the bar is drawn whether one column fits.
float single_column_height();
// Makes the bar the application's tool-bar strip.
void install(Widgets& widgets);

}  // namespace qv::ui::toolbar
