#pragma once
// The font menu and the pickers of the text panels:
// - font_menu: the families the font database offers the active document, sorted for menus;
// - font_menu_body: the menu itself (search, Favorites toggle, keyboard highlight, rows with a star,
//   the name and a rendered sample), returning the family the user chose;
// - font_popup and font_combo: the two ways a family box opens it;
// - apply_font_family: a chosen family with a suitable style, as one "type.char";
// - font_style_picker and para_style_picker: the drop-downs of the family's styles and of the
//   document's paragraph styles.
//
// State between frames lives in the context's memory, never saved: the menu's FontMenuState under
// "font_menu_state" (one for the whole window), the sorted family list with its lower-cased names
// (remade only when the database's generation, the document's font scope or the English-names
// preference changes), and the sample textures (at most kMaxPreviews of them or kMaxPreviewBytes in
// all, the least recently drawn freed first). Interface thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/families.hpp"
#include "kit/context.hpp"
#include "ui/command_context.hpp"

namespace qv {
class Session;
}  // namespace qv

namespace qv::ui {
}

namespace qv::ui::panels {

// The family list as the menus use it: the entries in menu order, each with its lower-cased family
// and second names (what the search compares) and the name it is shown under.
struct FamilyList {
  std::vector<fonts::FamilyInfo> families;
  std::vector<std::string> lower_family;
  std::vector<std::string> lower_second;  // empty for an entry without a second name
  std::vector<std::uint64_t> family_hash; // of the family name, for the sample keys
  bool english = false;                   // showFontNamesInEnglish when it was made
  // The name shown for entry i: its second name unless English names are asked for.
  const std::string& displayed(std::size_t i) const;
  // The entry whose family name is exactly `family`, or none.
  std::optional<std::size_t> find(std::string_view family) const;
};

// The displayed name of `current` for a closed family box: "—" for an empty text, the entry's
// displayed name, or the text itself when no entry has exactly that family name.
std::string family_label(const FamilyList& list, std::string_view current);

// The menu's state between frames, under "font_menu_state".
struct FontMenuState {
  std::string search;
  bool favorites_only = false;
  std::optional<std::size_t> highlighted;  // an index into the filtered list
  std::optional<std::uint64_t> last_frame;
};

inline constexpr std::size_t kMaxPreviews = 1024;
inline constexpr std::size_t kMaxPreviewBytes = std::size_t(64) << 20;

// The font scope of the active document, which says what its view of the font database holds; 0
// without a document.
std::uint32_t font_scope(const Session& session);

// The families of the active document's view of the font database (scope 0 without a document),
// without names beginning with ".", sorted by group and lower-cased displayed name. Shared; remade
// only when what it was made from changes.
std::shared_ptr<const FamilyList> font_menu(CommandContext app, Context& ui);

// The menu drawn into the current window, at least 300 wide: the family chosen in this frame (by a
// click on its row or Enter on the highlight), else none. A choice or Escape closes the enclosing
// popup or combo list; a star click changes the favourites ("prefs.set") and neither chooses nor
// closes.
std::optional<std::string> font_menu_body(CommandContext app, Context& ui, const FamilyList& families,
                                          std::string_view current, float width);

// A family box the caller drew (`button` is its response): it toggles a popup below it holding the
// menu at the box's width. The family chosen in this frame, if any.
std::optional<std::string> font_popup(CommandContext app, Context& ui, const Response& button, const FamilyList& families,
                                      std::string_view current);

// A combo box `width` wide under `id` showing the label of `current`, whose list (at most 440 high)
// holds the menu. The family chosen in this frame, if any; the caller applies it.
std::optional<std::string> font_combo(CommandContext app, Context& ui, std::string_view id, std::string_view current,
                                      float width);

// Sets the family with its style "Regular" (exactly), else its first style, else "" on the current
// text targets: "type.char" {"attrs": {"fontFamily", "fontStyle"}}.
void apply_font_family(CommandContext app, std::string_view family);

// The "font_style" drop-down of the family's styles, `current` on its face ("—" when empty); a style
// chosen runs "type.char" {"attrs": {"fontStyle": style}}.
void font_style_picker(CommandContext app, Context& ui, std::string_view family, std::string_view current, float width);

// The "para_style" drop-down of the document's paragraph styles (never "[No Paragraph Style]"), its
// face the current style (the built-in names translated) with "+" when `overridden`; a style chosen
// runs "style.paragraph.apply" {"name", "clearOverrides": true}.
void para_style_picker(CommandContext app, Context& ui, std::string_view current, bool overridden, float width);

// One selectable row of a picker's list under the number `index`, `width` wide and 20 high, its
// label painted by the interface's text layer (in `colour` when given, else the theme's text colour)
// and shown whole, "##" included, read in `direction` (a name a font or the user gave reads in its
// own, first_strong): whether it was clicked.
bool picker_row(Context& ui, int index, std::string_view label, bool selected, float width,
                std::optional<Color32> colour = std::nullopt,
                ParagraphDirection direction = ParagraphDirection::interface);

// A combo box of the current window under `id`, `width` wide, showing `face` (painted by the
// interface's text layer, so right-to-left and "##" in user texts show as they are) read in
// `direction`. Whether its list is open; when it is, the caller draws the list and then calls
// ImGui::EndCombo.
bool begin_combo(Context& ui, std::string_view id, std::string_view face, float width,
                 ParagraphDirection direction = ParagraphDirection::interface);

}  // namespace qv::ui::panels
