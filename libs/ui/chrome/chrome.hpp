#pragma once
// The window chrome: the application bar across the top (Home, the in-window menus, the title, the
// support and share buttons, the workspace switcher and a search placeholder), the start screen that
// fills the central area while no document is active (with its community card and the page-size
// presets), and the strip of document tabs above the canvas.
//
// Each is drawn every frame from the session and the interface state and keeps nothing between
// frames but the toolkit's widget state; every action runs a command through DesignApp::run (whose
// result they ignore) or sets the status message. Interface thread only.
//
// The window chrome: the application bar with its workspace switcher, the start screen with its community
// card and page-size cards, the document tab strip, the control bar with its object, text and page modes
//
// The application bar runs across the top: Home (selected while no document is active), the in-window menu
// bar (translated titles and entries, right to left and in reverse order in Arabic, shortcuts, check
// marks, disabled and hidden entries with "Show All Menu Items", menus kept inside the window and scrolled
// where they do not fit), the window title with the active document's name (drawn only where it clears
// both groups), the Support and Share buttons, the workspace switcher listing the seven built-in
// workspaces and the saved ones and a search placeholder with nothing behind it; a window too narrow for
// both groups scrolls the bar sideways.
//
// Linux has no native menu bar, so the shell's bridge to one is built only where the platform supplies
// one.
//
// While no document is active the start screen fills the centre: the New file button (the New Document
// dialog), Open, Open sample magazine (the four-page sample built in code), the community card with the
// project's links and "Get support", and a card for each of the eleven print page sizes that makes a
// document of that size at once.
//
// With documents open, a strip of tabs above the canvas shows each one's title ("*" when it has unsaved
// changes, cut with "…" where it is too long, whole in the tooltip) and the active view's zoom; a click
// makes it active, its "×" closes it, asking first when it has unsaved changes.
//
// The new texts of the application bar, the start screen, the About window and the Contextual Task Bar are
// not translated yet.
#include <string>
#include <vector>

#include "ui/app.hpp"
#include "geom/units.hpp"
#include "kit/context.hpp"
#include "ui/command_context.hpp"

namespace qv::ui::chrome {

// The application bar's height, and the rows of it the controls sit in.
inline constexpr float kAppBarHeight = 43.0f;
inline constexpr float kAppBarRows = 36.0f;
inline constexpr float kTabStripHeight = 28.0f;

// The built-in workspaces in menu order.
inline constexpr std::string_view kWorkspaces[] = {"Essentials",          "Advanced",
                                                   "Book",                "Digital Publishing",
                                                   "Interactive for PDF", "Printing and Proofing",
                                                   "Typography"};

// The status texts of Home and Share.
inline constexpr std::string_view kHomeStatus = "Home";
inline constexpr std::string_view kShareStatus = "Export a PDF, IDML or package to share \u2014 no cloud account needed.";

// The window title: "Vantrel Design", or "Vantrel Design — " and the active document's title
// (isolated when it holds right-to-left letters).
std::string window_title(const Session& session);

// Draws the bar at the top of `free` and takes its rows from it.
void app_bar(DesignApp& app, Context& ui, Rect& free);
// Draws the start screen over the area.
void start_screen(CommandContext app, Context& ui, Rect area);
// Draws the community card at the layout cursor of the current window.
void community_card(CommandContext app, Context& ui);
// One document tab as the strip lays it out: the title text ("*" when modified, then the isolated
// title, cut with "…" to fit), the zoom text (" @ 75%", " [Preview]" after it on the active tab in
// preview), and the tab's width.
struct DocTab {
  std::string title;  // the plain title, for the tooltip and accessibility
  GalleyPtr title_text, zoom_text;
  float width = 0.0f;
  bool active = false;
  bool cut = false;  // the title did not fit
};
// The tabs of a strip `strip_width` wide, in session order, up to the first that reaches past its end.
std::vector<DocTab> doc_tab_layout(DesignApp& app, Context& ui, float strip_width);
// Draws the tab strip at the top of `free` and takes its rows from it.
void doc_tabs(DesignApp& app, Context& ui, Rect& free);

// The size caption of a preset card: "51p0 × 66p0", "210 mm × 297 mm".
std::string size_caption(double width, double height, Unit unit);
// The page preview of a preset card: the preset's proportions with the longer side 80 points.
Vec2 preview_size(double width, double height);

// Makes the application bar, start screen, tab strip, status bar (status_bar.hpp) and control bar
// (control_bar.hpp) the window's.
void install(Widgets& widgets);

}  // namespace qv::ui::chrome
