#pragma once
// The pieces the style dialogs are built from: the proposed name of a new style, the view of
// character attributes as "c." dialog fields with its four editors, and the paragraph rules editor
// that serves both the Paragraph Rules dialog and the rules page of a paragraph style.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"

namespace qv::styles {
struct Styles;
}
namespace qv {
struct DocState;
}
namespace qv::ui {
class DesignApp;
class Context;
struct Dialog;
}  // namespace qv::ui

namespace qv::ui::dialogs {

// The first of "Paragraph Style 1", "Paragraph Style 2", ... (or "Character Style n") that no style
// of that kind is called, byte for byte; styles of the other kind do not count.
std::string next_style_name(const styles::Styles& styles, bool paragraph);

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
// A drop-down of the document's swatch names (hidden ones too), after ("", none_label) when given.
void char_swatch(std::string_view language, Context& ctx, Dialog& dialog, const CharFields& fields,
                 const DocState* doc, std::string_view key, std::optional<std::string_view> none_label = {});

// ---- Sections of the style dialogs, over the "c." fields ----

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

// The editor of the rule above or below (field "rule", never prefixed): its on box, weight, colour,
// tint, width, offset and indents, written to prefix + rule + "." + key; `base` holds each rule's
// shown values under its name.
void paragraph_rules(DesignApp& app, Context& ctx, Dialog& dialog, std::string_view prefix, const json::Value& base);
// "app.paragraphRulesDialog": the Paragraph Rules dialog over the selection's rules ("rule" is
// "ruleBelow" when asked for, else "ruleAbove"). Fails with "select text or a text frame".
std::expected<json::Value, std::string> open_paragraph_rules(DesignApp& app, const json::Value& args);
// What OK of Paragraph Rules sends: {"ruleAbove": edits, "ruleBelow": edits}, each only when edited.
json::Object rule_edits(const Dialog& dialog);

}  // namespace qv::ui::dialogs
