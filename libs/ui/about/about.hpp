#pragma once
// The About window: a modal over the main window with three tabs, the product card (the brand mark,
// name, version, taglines, the support button and the project links), the contributors and the
// credited models (credits.hpp). It is open while the interface state's "about" flag is set
// ("help.about" sets it and the tab); a link clicked in it runs "help." and the link's key after the
// window has been drawn, so addresses reach the browser only through the help commands.
//
// Also here, because the start screen and the application bar draw them too: the brand mark,
// rasterised once per pixel size and colour into a texture (the last few kept), the support button
// and a link. Interface thread only.
//
// The About window with its credits (the orderings, grouped and signed numbers, dates cut at a character
// boundary) and the brand mark rasterised into a few cached textures
//
// Help's link entries, the start screen and the About window open the project's addresses in the browser
// (settings of the build: `QV_LINK_WEBSITE`, `QV_LINK_GITHUB`, `QV_LINK_DISCORD`, `QV_LINK_APP_KEY`,
// `QV_LINK_APP_SLUGS`, `QV_LINK_APP_SUFFIX`; only http, https and mailto addresses are ever handed to
// xdg-open), and "app.links" lists them.
//
// The About window ("help.about", on its About, Contributors or Models tab) shows the product card with
// the brand mark, the version and the links, the contributors as a list or a sortable table and the
// credited models; this build carries no credits data, so both tabs show their empty states.
#include <cstdint>
#include <string_view>

#include "kit/context.hpp"
#include "kit/painter.hpp"

namespace qv::ui {
class DesignApp;
struct Widgets;
}  // namespace qv::ui

namespace qv::ui::about {

// The product's version as the card shows it.
inline constexpr std::string_view kVersion = "0.8.3";
// How many mark textures stay: the oldest goes when another size or colour is needed.
inline constexpr std::size_t kMarkTextures = 4;

// Draws the window when it is open.
void show(DesignApp& app, Context& ctx);

// The mark's pixel size for a square of `side` points: side × pixels per point, rounded, clamped to
// 8 … 1,024 (0 for a side that is not a number).
std::uint32_t mark_pixels(float side, float pixels_per_point);
// The mark filled with the colour on an n × n transparent canvas, premultiplied.
ColorImage render_mark(std::uint32_t n, Color32 color);
// Paints the mark into the rectangle (the largest centred square), from a texture made once for its
// pixel size and colour.
void paint_mark(Context& ctx, Painter& painter, Rect rect, Color32 color);

// The chat service's bubble: a rounded body with a tail and two eyes.
void paint_chat_icon(Painter& painter, Color32 color, Pos2 centre, float size);
// The support button at the layout cursor: a width × height pill in the chat service's colours with
// its icon and the label; the support address as tooltip. Whether it was clicked.
bool discord_button(Context& ctx, std::string_view label, float width, float height);
// A clickable label at the layout cursor in `size`-point type in the colour (underlined when asked);
// the address as tooltip and the pointing hand while hovered. Whether it was clicked.
bool link(Context& ctx, std::string_view label, std::string_view address, Color32 color, float size = 13.0f,
          bool underline = false);

// Makes the window the application's About box.
void install(Widgets& widgets);

}  // namespace qv::ui::about
