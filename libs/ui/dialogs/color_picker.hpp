#pragma once
// The Color Picker dialog ("colorPicker") and the colour field other dialogs use.
//
// The Color Picker edits a colour in a saturation and value square with a hue bar, R, G and B fields, a
// CMYK read-out and six hexadecimal digits; OK applies it to the fill or stroke it was opened for.
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// An opaque 8-bit RGB colour, as the Color Picker and the colour field edit it.
struct Rgb8 {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};
// The Color Picker's working colour: `hex` read as a colour (a name such as "red" too), black when it
// is none.
Rgb8 picker_colour(std::string_view hex);
// The colour's CMYK equivalent in whole percentages: "C 0%  M 0%  Y 0%  K 100%".
std::string cmyk_readout(const Rgb8& colour);
// The body of the Color Picker dialog ("colorPicker"): the picker area, R, G and B fields, the CMYK
// readout and the six hexadecimal digits, all editing the field "hex" ("#" and six lower-case digits
// once the colour changed).
void color_picker(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "object.color" with the colour, the target and whether it is for text; a failure brings the
// dialog back with the error in "status".
Result confirm_color_picker(CommandContext app, Dialog& dialog);
// A colour field's value: an [r, g, b] array of whole numbers 0 … 255, grey for anything else.
Rgb8 color_field_value(const json::Value* value);
// One colour button bound to the field `key`, which it sets to [r, g, b] when the user picks a colour.
void color_field(Context& ctx, Dialog& dialog, std::string_view key);

}  // namespace qv::ui::dialogs
