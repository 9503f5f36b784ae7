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
#include "geom/units.hpp"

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

// A style name as users see it, in the dialogs and the Styles panel: the three built-in bracketed
// names ("[None]", "[Basic Paragraph]", "[No Paragraph Style]") translated, every other as stored.
std::string_view shown_style_name(std::string_view language, std::string_view name);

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

// Basic Character Formats: font family (the font menu) and style, size, leading, kerning, tracking,
// case, position and four switches. Without allow_unset the style is always a drop-down of the
// family's styles and no blank entries show.
void basic_character_formats(DesignApp& app, Context& ctx, Dialog& dialog, const CharFields& fields);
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

// ---- The pages of the Paragraph Style Options dialog ----
// Each is given the style's resolved paragraph attributes as JSON (`para`). A control shows the field
// "p." + key when it exists, else para's entry, and writes its field only when the user changed it.

// Alignment, the three indents and the space before and after, lengths typed and shown in `unit`.
void indents_and_spacing(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para, Unit unit);
// Hyphenate and the four limits, stored as whole numbers (negative ones as 0).
void hyphenation(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para);
// Word spacing, letter spacing and glyph scaling (shown in percent, stored as fractions), the
// composer, kashidas and Korean line breaks.
void justification(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para);
// The drop cap's lines (0 to 25), characters (0 to 150), character style and two switches.
void drop_caps(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para,
               std::span<const std::string_view> char_styles);
// The Nested Styles and Nested Line Styles lists: rows edited in place, each list written back whole
// in a frame that changed it. `char_styles` are the document's character style names in order.
void nested_styles(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para,
                   std::span<const std::string_view> char_styles);
// The GREP Styles list, built as the nested lists are; a pattern that fails regex_ok shows in red.
void grep_styles(std::string_view language, Context& ctx, Dialog& dialog, const json::Value& para,
                 std::span<const std::string_view> char_styles);
// Export Tagging: "x.tag" and "x.class", seeded from the style's stored tagging the first time the
// page is drawn ("[Automatic]" for none); their presence makes OK send "style.exportTag".
void export_tagging(std::string_view language, Context& ctx, Dialog& dialog, const DocState* doc);
// Whether a GREP pattern can be used: empty, or compiled by the same pattern engine and options that
// composition applies GREP styles with.
bool regex_ok(std::string_view pattern);

// ---- The two style dialogs ----

// One entry of a style dialog's section list: the id stored in "section" and the English label.
struct StyleSection {
  std::string_view id, label;
};
// The section list: one entry per section, `width` points wide, the one whose id "section" holds
// selected; a click stores its id there.
void section_list(std::string_view language, Context& ctx, Dialog& dialog, std::span<const StyleSection> sections,
                  float width = 170);

// "paragraphStyleOptions": the style named "name" (or a new one with "new"), its sections and pages.
void paragraph_style_options(DesignApp& app, Context& ctx, Dialog& dialog);
// "characterStyleOptions": the same for a character style, with seven sections.
void character_style_options(DesignApp& app, Context& ctx, Dialog& dialog);

// The summary of a character style: its parent, then each attribute it sets (its own, with the "c."
// fields laid over them) as "label: value", joined with " + ".
std::string settings_summary(std::string_view language, const json::Value& own, const Dialog& dialog,
                             std::string_view based_on);
// One attribute's label in the summary (trailing colons, full-width ones too, removed).
std::string setting_label(std::string_view language, std::string_view key);
// One value: on/off, numbers to thousandths in plain decimals, strings as they are, lists joined with
// ", ", an object by its "value" or else its "kind".
std::string setting_text(const json::Value& value);

// What OK of a style dialog runs: the create or edit command with its arguments, and the name the
// style has afterwards when it is known before the command runs (an edit).
struct StyleCommand {
  std::string name;
  json::Object args;
  std::string final_name;
};
StyleCommand style_command(const Dialog& dialog, bool paragraph);
// Runs it (then "style.exportTag" for a paragraph style whose Export Tagging page was shown). A
// failing create or edit puts the dialog back on General with the message in "status".
std::expected<json::Value, std::string> confirm_style_options(DesignApp& app, Dialog dialog, bool paragraph);

}  // namespace qv::ui::dialogs
