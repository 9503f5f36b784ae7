#pragma once
// The colour themes and the interface fonts.
//
// A theme is chosen as a Brightness; its Tokens are 32 named colours, a corner radius and a dark flag.
// Applying a theme stores the tokens in the context (every widget reads them each frame through
// Tokens::get), maps them onto the context's visuals (and through them onto the toolkit's own style),
// and sets the text styles and spacing.
//
// The interface fonts are Source Sans 3 Regular and Semibold and JetBrains Mono, then the compiled-in
// Japanese, Chinese, Arabic and Hebrew faces as fallbacks (Chinese before Japanese for a Chinese
// interface, whose semibold family takes its ideographs from Noto Sans CJK SC Bold, as the Japanese
// faces in that family lead with the bold gothic) and last the symbol faces (DejaVu Sans, Noto Sans Symbols2 and Math), and two families
// for right-to-left text, "arabic" (Source Sans 3 Regular, then Noto Sans Arabic Regular) and
// "arabic-semibold" (Source Sans 3 Semibold, then Noto Sans Arabic Bold). The Arabic, Hebrew and
// symbol faces are baked at the em of Source Sans 3. Without the compiled-in font data the families
// hold only the toolkit's own face.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json_read.hpp"
#include "kit/fonts.hpp"
#include "kit/style.hpp"
#include "kit/types.hpp"

namespace qv::ui {

class Context;

enum class Brightness : std::uint8_t { Dark, MediumDark, MediumLight, Light, HighContrast };
// The JSON names, in the enumeration's order.
inline constexpr std::array<std::string_view, 5> kBrightnessNames{"Dark", "MediumDark", "MediumLight", "Light",
                                                                  "HighContrast"};

// "dark", "mediumdark" or "medium dark", "mediumlight" or "medium light", "light", "highcontrast" or
// "high contrast", compared ASCII case-insensitively and untrimmed; none for anything else.
std::optional<Brightness> parse_brightness(std::string_view text);

struct Tokens {
  Color32 chrome{};            // application-bar background
  Color32 panel{};             // panel, window and non-interactive widget background
  Color32 faint{};             // striped rows
  Color32 field{};             // text-field and inactive-widget background
  Color32 swatch_outline{};    // outline of colour chips and swatches
  Color32 border{};            // window outlines and separators
  Color32 text{};              // text and widget foreground
  Color32 text_strong{};       // emphasised text, selection outline
  Color32 text_muted{};        // secondary text of panels and dialogs
  Color32 text_faint{};        // placeholders, inactive layer toggles
  Color32 icon{};              // icon strokes
  Color32 hover{};             // hovered and open widget fill
  Color32 pressed{};           // pressed widget fill
  Color32 link{};              // hyperlinks and highlights
  Color32 accent{};            // selection background
  Color32 row_selected{};      // selected row in swatch lists
  Color32 canvas{};            // canvas (pasteboard) background
  Color32 ruler{};             // ruler background
  Color32 ruler_tick{};        // ruler ticks and lines
  Color32 panel_alt{};         // second panel shade
  Color32 canvas_alt{};        // second canvas shade
  Color32 divider{};           // lines between bars and panes
  Color32 control_border{};    // outline of interactive widgets
  Color32 selected_bg{};       // fill of a toggled-on button or segment
  Color32 selected_outline{};  // outline of a toggled-on tool button
  Color32 ruler_text{};        // ruler numbers
  Color32 rule{};              // horizontal rules
  Color32 tab_strip{};         // document-tab strip
  Color32 positive{};          // positive marks on the canvas
  Color32 overlay{};           // canvas overlay background (translucent, premultiplied)
  Color32 overlay_text{};      // text on the canvas overlay
  Color32 ruler_marker{};      // the pointer's place marked in the rulers
  std::uint8_t radius = 1;   // widget corner radius, points
  bool dark = true;

  static Tokens for_brightness(Brightness b);
  // The tokens the last theme::apply stored in the context, or none. Copies a small value out; no
  // allocation. Readers that find none use for_brightness(Brightness::Dark).
  static std::optional<Tokens> get(const Context& ctx);
  // The stored tokens, else the dark ones.
  static Tokens get_or_dark(const Context& ctx);

  friend bool operator==(const Tokens&, const Tokens&) = default;
};

namespace theme {

// The visuals of a theme: the toolkit's dark or light preset with the tokens mapped onto it.
Visuals visuals(const Tokens& tokens);
// The whole style of a theme: visuals, text styles, spacing, animation time.
Style style(const Tokens& tokens);
// Stores the tokens in the context and sets its style.
void apply(Context& ctx, const Tokens& tokens);

// The id of the "semibold" family at a size.
FontId semibold(float size);

// The font definitions for an interface language ("" for English, "ja", "zh", "zh-Hant", ...).
FontDefinitions font_definitions(std::string_view language);
// Builds the definitions and gives them to the context (baked before its next pass).
void install_fonts(Context& ctx, std::string_view language);
// Whether install_fonts can give a language's fonts now without holding up the window: false while
// their kept atlas is read on a worker thread (Fonts::prepare), which a call starts; ask again in a
// later frame.
bool fonts_ready(Context& ctx, std::string_view language);
// The characters the interface bakes: Latin, Cyrillic, Arabic, kana and CJK punctuation, the
// typographic marks the interface writes, and every character of the translations and language names.
std::vector<GlyphRange> interface_glyph_ranges();

}  // namespace theme
}  // namespace qv::ui

// The JSON form is the name as a string (the one-key object form reads too); the names compare exactly.
namespace qv::json {
template <>
struct Codec<ui::Brightness> : EnumCodec<ui::Brightness, ui::kBrightnessNames> {};
}  // namespace qv::json
