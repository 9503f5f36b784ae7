#pragma once
// The Color panel: the fill or the stroke of what colour edits apply to (the attribute in front of the
// fill and stroke proxy, shared with the tool bar and the Swatches panel), shown as two chips, its
// swatch name and the colour mode; the tint of a listed swatch; the colour channel by channel in CMYK
// or RGB, or read out in Lab; a hue ramp; and Add to Swatches for an unnamed colour.
//
// Every edit goes through DesignApp::run: a plain colour as "object.color" (which the engine keeps as
// an unnamed, hidden swatch), a tint through apply_swatch, "swatch.addToSwatches", and a double click
// on a chip opens the Color Picker dialog. Bars, the tint slider and the ramp change the document only
// when a press or drag ends; while it goes on they follow the pointer and the next frame shows what
// the document stored. Between frames the panel keeps only the colour mode, in the context's memory
// under color_mode_key(), shared by all documents and never saved. Interface thread only.
//
// The Color panel shows the fill and the stroke of what colours go to as two chips (a click puts one in
// front, a double click opens the Color Picker with its colour), the tint of a listed swatch on a slider,
// the colour channel by channel in CMYK (an RGB colour as the colour settings separate it) or RGB (bars
// and number fields) or as a Lab read-out, and a hue ramp; the mode starts as the document's intent has it
// (CMYK for print) and stays until the program ends; a bar, the slider or the ramp changes the document
// once, when the press ends, giving it an unnamed colour that Add to Swatches lists.
#include <cstdint>
#include <functional>
#include <string_view>

#include "color/color.hpp"
#include "kit/context.hpp"
#include "kit/id.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
}

namespace qv::ui::panels::swatches {

enum class ColorMode : std::uint8_t { Lab, Cmyk, Rgb };

// Where the mode is kept ("color_panel_mode"); no entry: RGB for web and mobile documents, CMYK for
// print, stored from the first frame that has a colour target on.
Id color_mode_key();

// The panel into the current window (the dock's scroll area).
void color_panel(CommandContext app, Context& ui);

// One channel row: the label, a bar painted with `bar` at 24 sample values of the channel (with a
// marker under `value`), and a number field showing value × scale with `suffix`. A press or drag on
// the bar moves `value` (0 to 1) with the pointer and sets `committed` when it ends; a number typed
// into the field sets both in the frame the field takes it.
void channel(Context& ui, std::string_view label, const std::function<Rgb3(float)>& bar, float& value,
             bool& committed, float scale, std::string_view suffix);

// The hue ramp the available width wide and 36 high: pale to full colour in its top half, full colour
// to dark in its bottom half. A click gives the colour under the pointer to `target` ("fill" or
// "stroke") of the colour target through "object.color".
void spectrum(CommandContext app, Context& ui, std::string_view target);

// HSV (each 0 to 1; a hue of 1 is red again) as RGB by the six-sector rule, without colour management.
Rgb3 hsv_to_rgb(float h, float s, float v);

}  // namespace qv::ui::panels::swatches
