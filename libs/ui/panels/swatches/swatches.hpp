#pragma once
// The Swatches panel: the header (the fill and stroke proxy of the colour target, where colours of
// text frames go, the tint of the attribute in front), the document's swatches outside colour groups,
// a folder row per colour group with its members while it is open, and a footer (Delete Swatch, New
// Swatch, New Color Group, the panel menu). A click on a row applies its swatch to the attribute in
// front of the proxy and makes it the picked swatch, which Delete Swatch removes.
//
// Everything is drawn from the document snapshot and the interface state each frame and changes the
// document only through DesignApp::run. Between frames the panel keeps only, in the context's memory,
// the picked swatch (with the uid of the document it was picked in, so that a swatch of the same name
// in another document is not taken for it) and each colour group's open state, keyed by the group's
// name; neither is saved. Interface thread only.
//
// The Swatches panel shows a fill and stroke proxy of what colours go to (the selected text, or the first
// selected object; a click puts the other attribute in front), the choice between the frames and their
// text, the tint of the attribute in front, the swatches outside colour groups (unnamed colours left out)
// and a folder per colour group with its members while it is open; a click on a swatch applies it to the
// attribute in front, a secondary click offers Apply to Stroke, moving it to a group, a new group with it
// and deleting it (not for the locked special swatches); the footer deletes the swatch last clicked in
// that document, adds "C=0 M=50 Y=100 K=0" and a new colour group, and its menu holds the Ink Manager (all
// spot inks, or single ones, printed as process), New Color Group and the swatch-exchange entries.
#include <optional>
#include <string>
#include <string_view>

#include "color/swatch.hpp"
#include "kit/context.hpp"
#include "ui/panels/color_target.hpp"
#include "ui/command_context.hpp"

namespace qv {
struct Document;
}

namespace qv::ui {
}

namespace qv::ui::panels::swatches {

// The swatch a row click picked last: its name in the document `doc_uid`. Stored under
// picked_key(); Delete Swatch acts on it while the name is that document's first swatch of the name
// and that swatch is not locked.
struct Picked {
  std::uint64_t doc_uid = 0;
  std::string name;
};
Id picked_key();
// The key of a colour group's open state (a bool; no entry: open).
Id group_open_key(std::string_view group);

// What the panel hands its header each frame.
struct HeaderInput {
  const Document& doc;
  std::string_view fill;    // the target's fill, "[None]" without a target
  std::string_view stroke;  // the target's stroke, "[Black]" without a target
  bool text_highlight = false;  // colours go to text, or formattingAffectsText is on
  bool stroke_front = false;
  std::optional<ColorTarget> target;
};

// The panel into the current window (the dock's scroll area); nothing without an active document.
void show(CommandContext app, Context& ui);

// The header row: the 27-square proxy (a click runs "color.toggleFillStroke"), the two 20-square
// formatting buttons ("app.formattingAffectsText" off and on), "Tint:", the 44-wide tint field of the
// attribute in front (a value committed is clamped to 0..100 and sent as "type.char" fillTint or
// strokeTint when colours go to text, else "object.fill" or "object.stroke" tint) and "%".
void header(CommandContext app, Context& ui, const HeaderInput& in);

// One row for a swatch: the highlight (selection fill when its name is `current`, else hover), the
// chip and the name moved right by `indent`, the lock of a locked swatch and the kind label at the
// right edge. A click stores the picked swatch and applies it to the attribute in front of the proxy;
// a secondary click opens its menu (Apply to Stroke; for unlocked swatches also Move to Color Group,
// New Color Group with Swatch and Delete Swatch).
void swatch_row(CommandContext app, Context& ui, const Document& doc, const Swatch& swatch,
                std::optional<std::string_view> current, float indent);

// The 20-square New Color Group button with a drawn folder; `tooltip` is already translated.
Response folder_button(Context& ui, std::string_view tooltip);

// The content of the panel menu ("☰"): Ink Manager, New Color Group, Load Swatches…, Save Swatches
// for Exchange….
void panel_menu(CommandContext app, Context& ui);

// The kind label at a row's right end: "RGB", "CMYK" or the translated "Gray" for a colour ("● "
// before it for a spot colour), the tint in percent (halves to even) for a tint, "Gradient" for a
// gradient, nothing for none, paper and registration.
std::string kind_label(const Swatch& swatch, std::string_view language);

}  // namespace qv::ui::panels::swatches
