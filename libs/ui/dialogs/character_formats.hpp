#pragma once
// The character attributes of the style dialogs as "c." dialog fields, their four editors, and the
// sections of the dialogs built from them.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "ui/command_context.hpp"

namespace qv {
struct DocState;
}
namespace qv::ui {
class Context;
struct Dialog;
}  // namespace qv::ui

namespace qv::ui::dialogs {

// Character attributes as the dialog fields "c." + key: an absent field shows `base`'s entry, a null
// field means the attribute is to be unset, any other value is the new value.
struct CharFields {
  const json::Value& base;  // an object keyed by attribute; anything else reads as empty
  bool allow_unset = false;  // the editors may store null

  // The field's value when the field exists (null included), else base's entry, else null.
  json::Value get(const Dialog& dialog, std::string_view key) const;
  static void set(Dialog& dialog, std::string_view key, json::Value value);
};

// One drop-down option: the value stored and its English label.
using CharOption = std::pair<json::Value, std::string>;

// A checkbox: with allow_unset a click cycles unset, on, off (and is drawn indeterminate while
// unset); without, it stores the box's state. `label` is already translated.
void char_check(Context& ctx, Dialog& dialog, const CharFields& fields, std::string_view key, std::string_view label);
// A drop-down 200 wide showing the translated label of the first option equal to the value (empty
// when none is); with allow_unset its list starts with a blank entry that stores null.
void char_choice(std::string_view language, Context& ctx, Dialog& dialog, const CharFields& fields,
                 std::string_view key, std::span<const CharOption> options);
// A numeric field 80 wide showing value × scale with 2 decimals and `unit`, held to [min, max] in
// shown units; an entry stores shown ÷ scale (null when that is not finite); emptying it stores null
// only with allow_unset.
void char_number(Context& ctx, Dialog& dialog, const CharFields& fields, std::string_view key,
                 std::string_view unit, double scale, double min, double max);
// A drop-down of the document's swatches (hidden ones too) by the names swatch_label shows, after
// ("", none_label translated) when given. A user's swatch name is never looked up as a text to
// translate.
void char_swatch(std::string_view language, Context& ctx, Dialog& dialog, const CharFields& fields,
                 const DocState* doc, std::string_view key, std::optional<std::string_view> none_label = {});

// ---- Sections of the style dialogs, over the "c." fields ----

// Basic Character Formats: font family (the font menu) and style, size, leading, kerning, tracking,
// case, position and four switches. Without allow_unset the style is always a drop-down of the
// family's styles and no blank entries show.
void basic_character_formats(CommandContext app, Context& ctx, Dialog& dialog, const CharFields& fields);
// Advanced Character Formats: the two scales (stored as factors), baseline shift, skew and language.
void advanced_character_formats(std::string_view language, Context& ctx, Dialog& dialog, const CharFields& fields);
// Underline or Strikethrough Options (`prefix` "underline" or "strikethrough"): the switch, then the
// line's weight, offset, colour and tint, editable whatever the switch says.
void line_options(std::string_view language, Context& ctx, Dialog& dialog, const CharFields& fields, const DocState* doc,
                  std::string_view prefix);
// Character Color: Fill or Stroke (the plain field "colorTarget"), every swatch of the document
// (hidden ones too), the target's tint and the stroke weight. With allow_unset, clicking the selected
// swatch again unsets the attribute.
void character_color(std::string_view language, Context& ctx, Dialog& dialog, const CharFields& fields,
                     const DocState* doc);
// OpenType Features: fifteen features, the figure style and the twenty stylistic sets, all in the
// one list c.otfFeatures, written back whole (never null) in a frame that changed it.
void open_type_features(std::string_view language, Context& ctx, Dialog& dialog, const CharFields& fields);

}  // namespace qv::ui::dialogs
