#pragma once
// The surface's menus: a popup opened from a widget (the tab menu, the overflow list), its buttons
// with the host's laid-out text, a submenu, and a scrolling list of at most a given height that draws
// only the rows in view, so a list of every panel costs the same each frame however long it is.
#include <cstddef>
#include <functional>
#include <string_view>

#include "dock/ui.hpp"

namespace qv::docking::menu {

// The greatest height of a scrolling list in a menu.
inline constexpr float kListMaxHeight = 360.0f;

void open(Ui& ui, WidgetId popup);
// Begins the popup's contents while it is open; `end` must follow when it returns true.
bool begin(Ui& ui, WidgetId popup);
void end(Ui& ui);
// Closes the menu being drawn; from a submenu, the menus it was opened from as well.
void close(Ui& ui);

// The height of one button.
float row_height(const FontHandle& font);
// A button spanning the menu's width showing `text`, described to accessibility as a button labelled
// `access_label`. Its response; `natural_width` gets the width its text needs.
Response button(Ui& ui, WidgetId id, const RichText& text, const FontHandle& font, std::string_view access_label,
                float* natural_width = nullptr);
// A submenu opened by hovering a button showing `text`, described to accessibility as a button
// labelled `access_label`, drawn by the host (Host::submenu) with `content` inside while it is open;
// whether it is open.
bool submenu(Ui& ui, WidgetId id, const RichText& text, const FontHandle& font, std::string_view access_label,
             const std::function<void()>& content);

// `rows` rows of `row_height`, in a list at most `max_height` high that scrolls: `row(i)` draws row i
// and answers the width it needs (the list takes the widest it has seen). Only the rows in view are
// drawn. An empty list draws nothing.
void list(Ui& ui, WidgetId id, std::size_t rows, float row_height, float max_height,
          const std::function<float(std::size_t row)>& row);

}  // namespace qv::docking::menu
