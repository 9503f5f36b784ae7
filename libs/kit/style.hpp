#pragma once
// The interface's visual settings: the look of widgets in each state, window and panel fills,
// selection, links, shadows; the text styles (which font each kind of text uses) and the spacing.
// The theme fills them from its colour tokens; the context maps them onto the toolkit's own style
// for the toolkit's widgets, and the interface's own widgets read them directly.
#include <array>
#include <cstdint>
#include <optional>

#include "kit/fonts.hpp"
#include "kit/types.hpp"

namespace qv::ui {

// The look of a widget in one state.
struct WidgetVisuals {
  Color32 bg_fill{};       // background of widgets that always have one (fields, check boxes, sliders)
  Color32 weak_bg_fill{};  // background of widgets that only sometimes have one (buttons, menu entries)
  Stroke bg_stroke;      // outline
  Rounding rounding;
  Stroke fg_stroke;      // text and marks
  float expansion = 0.0f;

  friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

struct WidgetStates {
  WidgetVisuals noninteractive;  // labels, separators, frames of panels
  WidgetVisuals inactive;        // interactive, not hovered
  WidgetVisuals hovered;
  WidgetVisuals active;  // pressed
  WidgetVisuals open;    // a drop-down or menu that is open

  friend bool operator==(const WidgetStates&, const WidgetStates&) = default;
};

struct Selection {
  Color32 bg_fill{};
  Stroke stroke;

  friend bool operator==(const Selection&, const Selection&) = default;
};

struct Visuals {
  bool dark_mode = true;
  std::optional<Color32> override_text_color;
  WidgetStates widgets;
  Selection selection;
  Color32 hyperlink_color{};
  Color32 faint_bg_color{};    // striped rows
  Color32 extreme_bg_color{};  // text-field backgrounds
  Color32 code_bg_color{};
  Color32 warn_fg_color{};
  Color32 error_fg_color{};
  Rounding window_rounding;
  Shadow window_shadow;
  Color32 window_fill{};
  Stroke window_stroke;
  Rounding menu_rounding;
  Color32 panel_fill{};
  Shadow popup_shadow;

  // The toolkit's presets the theme starts from.
  static Visuals dark();
  static Visuals light();
  // The colour of ordinary text: the override when set, else the non-interactive foreground.
  Color32 text_color() const { return override_text_color ? *override_text_color : widgets.noninteractive.fg_stroke.color; }

  friend bool operator==(const Visuals&, const Visuals&) = default;
};

// How labels and widget texts take a width they do not fit: one row as wide as the text, rows wrapped
// at the width, or one row cut off with an ellipsis.
enum class TextWrapMode : std::uint8_t { Extend, Wrap, Truncate };

enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };
inline constexpr std::size_t kTextStyleCount = 5;

struct Spacing {
  Vec2 item_spacing{8.0f, 3.0f};
  Vec2 button_padding{4.0f, 1.0f};
  Vec2 interact_size{40.0f, 18.0f};  // the least size of an interactive widget
  float menu_margin = 6.0f;          // on every side of a menu's contents
  Vec2 window_margin{6.0f, 6.0f};

  friend bool operator==(const Spacing&, const Spacing&) = default;
};

struct Style {
  std::array<FontId, kTextStyleCount> text_styles{
      FontId{9.0f, FontFamily::proportional()}, FontId{12.5f, FontFamily::proportional()},
      FontId{12.5f, FontFamily::proportional()}, FontId{18.0f, FontFamily::proportional()},
      FontId{12.0f, FontFamily::monospace()}};
  Spacing spacing;
  // Set: every label and widget text takes its width so; none: as the place it is drawn in asks (see
  // rtl::widget).
  std::optional<TextWrapMode> wrap_mode;
  float animation_time = 1.0f / 12.0f;
  Visuals visuals = Visuals::dark();

  const FontId& text_style(TextStyle s) const { return text_styles[static_cast<std::size_t>(s)]; }
  FontId& text_style(TextStyle s) { return text_styles[static_cast<std::size_t>(s)]; }

  friend bool operator==(const Style&, const Style&) = default;
};

}  // namespace qv::ui
