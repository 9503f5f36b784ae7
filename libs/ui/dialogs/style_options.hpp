#pragma once
// Paragraph Style Options ("paragraphStyleOptions") and Character Style Options
// ("characterStyleOptions"): one dialog for the two kinds of style, with the section list both share,
// the General pages, the summary of a character style and what OK sends.
//
// A new paragraph or character style is offered the first free "Paragraph Style n" or "Character Style n".
//
// Paragraph Style Options and Character Style Options (from the menus' style commands, over the style at
// the caret or a new one) show a list of sections beside the page chosen: General (the name, Based On,
// which never offers the style itself or a style based on it at any depth, and a one-line summary: for a
// character style its parent and every attribute it sets, edits included), Basic Character Formats (font
// family from the font menu, font style, size, leading, kerning, tracking, case, position, underline,
// ligatures, strikethrough, no break), Advanced Character Formats, Character Color, OpenType Features,
// Underline and Strikethrough Options for characters, Paragraph Rules for paragraphs, and for paragraphs
// Indents and Spacing (the alignment, the three indents and the space before and after in the document's
// unit), Hyphenation (the switch and four limits, as whole numbers), Justification (minimum, desired and
// maximum word spacing, letter spacing and glyph scaling in percent, the paragraph or single-line
// composer, kashidas, Korean breaks between syllables), Drop Caps and Nested Styles (lines up to 25,
// characters up to 150, the drop cap's character style, its two switches, then the nested styles, through
// or up to a count of a delimiter or of given characters, and the nested line styles, rows added, edited
// and deleted in place), GREP Style (a character style and a pattern per row, a pattern that does not
// compile shown in red but kept) and Export Tagging (the tag for EPUB and HTML, automatic or one of
// thirteen, and a class, from the style's own); each page shows the style as resolved and sends only what
// was changed.
//
// OK creates or edits the style with only the attributes changed (then its export tag when given) and
// comes back on General with the engine's message when that fails.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::styles {
struct Styles;
}

namespace qv::ui::dialogs {

// The first of "Paragraph Style 1", "Paragraph Style 2", ... (or "Character Style n") that no style
// of that kind is called, byte for byte; styles of the other kind do not count.
std::string next_style_name(const styles::Styles& styles, bool paragraph);

// A style name as users see it, in the dialogs and the Styles panel: the three built-in bracketed
// names ("[None]", "[Basic Paragraph]", "[No Paragraph Style]") translated, every other as stored.
std::string_view shown_style_name(std::string_view language, std::string_view name);

// The options of the named paragraph or character style ("paragraphStyleOptions",
// "characterStyleOptions" with "name"); nothing for "[No Paragraph Style]" and "[None]".
void open_style_options(CommandContext app, bool paragraph, std::string_view name);
// The options of a new style of that kind ({"new": true, "rename": the proposed name}); nothing without
// an active document.
void open_new_style(CommandContext app, bool paragraph);
// Both start on the General section.
void seed_style_options(Dialog& dialog);

// One entry of a style dialog's section list: the id stored in "section" and the English label.
struct StyleSection {
  std::string_view id, label;
};
// The section list: one entry per section, `width` points wide, the one whose id "section" holds
// selected; a click stores its id there.
void section_list(std::string_view language, Context& ctx, Dialog& dialog, std::span<const StyleSection> sections,
                  float width = 170);

// "paragraphStyleOptions": the style named "name" (or a new one with "new"), its sections and pages.
void paragraph_style_options(CommandContext app, Context& ctx, Dialog& dialog);
// "characterStyleOptions": the same for a character style, with seven sections.
void character_style_options(CommandContext app, Context& ctx, Dialog& dialog);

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
std::expected<json::Value, std::string> confirm_style_options(CommandContext app, Dialog& dialog, bool paragraph);
// The two entries of the dialog table.
Result confirm_paragraph_style_options(CommandContext app, Dialog& dialog);
Result confirm_character_style_options(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
