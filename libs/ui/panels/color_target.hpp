#pragma once
// Where a colour edit goes: the one rule every colour control shares (the swatches, the colour
// panels, the tool bar's fill and stroke proxy, the colour commands), so that they all agree on
// whether the selected text or the selected frames get the colour, what that target's colours are,
// and how a swatch is applied to it.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "kit/context.hpp"
#include "ui/app.hpp"
#include "ui/command_context.hpp"

namespace qv::ui::panels {

// True when there is an active document and either its selection is text (a range or a caret), or
// "formattingAffectsText" is on and a selected item is a text frame (ids that name no item are
// skipped). It reads only the session and the interface state, so that a caller without the whole
// application can ask. False without an active document.
bool colors_affect_text(const Session& session, const UiState& ui_state);

// The fill and stroke of what colour edits apply to: swatch names as stored (the bracketed special
// names included) and tints from 0 to 1.
struct ColorTarget {
  std::string fill;
  std::string stroke;
  float fill_tint = 1.0f;
  float stroke_tint = 1.0f;
  friend bool operator==(const ColorTarget&, const ColorTarget&) = default;
};

// The colour target under colors_affect_text's rule. Text: the character attributes at the start of
// the text selection, none unless both "fill" and "stroke" are names (a tint that is no number reads
// as 1). Objects: the first selected item's swatch names and tints, none without a selection summary.
std::optional<ColorTarget> color_target(CommandContext app);

// What a colour control shows in a frame: colors_affect_text and color_target of the active document.
struct ShownTarget {
  bool text = false;
  std::optional<ColorTarget> target;
};

// The shown target from the toolkit's temporary memory, read again (which walks the document for the
// selected items, or asks the engine for the text attributes) only when the active document, its
// selection, the pending typing format or "formattingAffectsText" differ from the last reading: a
// frame's work stays the same whatever the document's size. A reference into the memory, good until
// the next call.
const ShownTarget& shown_target(CommandContext app, Context& ui);

// Applies a swatch as the fill (or, with `stroke`, the stroke) of the colour target through one
// command run by DesignApp::run: "type.char" {"attrs": {"fill": name, "fillTint"?: tint}} for text,
// else "object.fill" or "object.stroke" {"swatch": name, "tint"?: tint}. No tint sends no tint key;
// a tint goes out widened from its 32-bit value (0.3 as 0.30000001192092896), null when not finite.
// The command's outcome.
std::expected<json::Value, std::string> apply_swatch(CommandContext app, bool stroke, std::string_view name,
                                                     std::optional<float> tint);

}  // namespace qv::ui::panels
