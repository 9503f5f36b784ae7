#pragma once
// The paragraph rules editor, which serves both the Paragraph Rules dialog ("paragraphRules") and the
// rules page of a paragraph style, and that dialog.
//
// Paragraph Rules (from the Paragraph panel's "Paragraph Rules…", over the selected text's rules) edits
// the rule above or below (on, weight, colour from the visible swatches, tint, column or text width,
// offset, indents) and OK sends only the keys changed, coming back with the error when the command fails.
#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The editor of the rule above or below (field "rule", never prefixed): its on box, weight, colour,
// tint, width, offset and indents, written to prefix + rule + "." + key; `base` holds each rule's
// shown values under its name.
void paragraph_rules(CommandContext app, Context& ctx, Dialog& dialog, std::string_view prefix, const json::Value& base);
// "app.paragraphRulesDialog": the Paragraph Rules dialog over the selection's rules ("rule" is
// "ruleBelow" when asked for, else "ruleAbove"). Fails with "select text or a text frame".
std::expected<json::Value, std::string> open_paragraph_rules(CommandContext app, const json::Value& args);
// What OK of Paragraph Rules sends: {"ruleAbove": edits, "ruleBelow": edits}, each only when edited.
json::Object rule_edits(const Dialog& dialog);
// The dialog's body: the editor over the rules in "current" (null without), then "status".
void paragraph_rules_dialog(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "type.para" with the edits, nothing when there are none; a refusal keeps the edits for another
// try, with the error in "status".
Result confirm_paragraph_rules(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
