#pragma once
// The control bar: the strip of context controls across the window below the application bar. It
// follows what the user is doing: the page controls while the page tool is current, the text
// controls while a type tool is current or the selection holds text, else the object controls. Each
// mode reads the document, the selection and the interface state afresh every frame and keeps
// nothing between frames but the toolkit's widget state (field edits, open drop-downs, the strip's
// sideways scroll); every change is a command run through DesignApp::run, whose result the bar
// ignores (DesignApp::run puts an engine error into the status line). Interface thread only.
//
// The control bar (Window > Control, Cmd+Alt+6, off at first) runs below the application bar while a
// document is active and the panels are shown, one row that scrolls sideways (the wheel too) where the
// window is narrower: with the page tool it shows the page the tool chose or the one in view, its position
// from the spread's origin at the reference point shared with the Properties panel, its width and height,
// size preset, orientation, liquid page rule and parent page overlay; with a type tool or text selected,
// the font family and style, size, tracking, leading (automatic leading shown as its value), horizontal
// scale, alignment, indents, paragraph spacing, paragraph style and hyphenation at the selection;
// otherwise the selection's union box, the first item's scale, rotation and shear, rotate and flip
// buttons, fill and stroke swatches and stroke weight, opacity, drop shadow, fitting, text wrap and, for a
// text frame, its columns.
//
// Every change is one command on the selection or the page.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "doc/pages/page.hpp"
#include "kit/context.hpp"
#include "ui/app.hpp"
#include "ui/command_context.hpp"

namespace qv::ui::chrome {

// The bar's fixed height and its inner margins.
inline constexpr float kControlBarHeight = 59.0f;
inline constexpr float kControlBarMarginX = 8.0f, kControlBarMarginTop = 5.0f, kControlBarMarginBottom = 3.0f;

// Draws the bar at the top of `free` and takes its rows from it. The caller decides whether it shows
// at all (switched on, a document active, the panels shown, not presenting).
void control_bar(DesignApp& app, Context& ui, Rect& free);

enum class BarMode : std::uint8_t { object, text, page };
// The mode of this frame: the page tool wins over a text selection; a type tool, or a caret or text
// range in the selection, gives the text controls; anything else the object controls.
BarMode bar_mode(const Session& session);

// The three modes, drawn at the layout cursor of the bar's strip, groups left to right with vsep
// between neighbours.
void control_object(CommandContext app, Context& ui);
void control_text(CommandContext app, Context& ui);
void control_page(DesignApp& app, Context& ui);

// A group separator: a 9 × 46 cell with a 1-point line in the border colour down its middle, 4
// points short of both ends.
void vsep(Context& ui);
// The named icon in a 16-point square with `caption` (translated by the caller) as its tooltip; the
// square takes no clicks.
void icon_caption(Context& ui, std::string_view icon, std::string_view caption);

// ---- What the page controls show ----

// The page the page controls show: the page the page tool selected, else the page under the centre
// of the view; its document-wide index and the spread's pages it lies among.
struct ShownPage {
  std::size_t index = 0;    // document-wide, 0-based
  std::size_t in_spread = 0;  // its place among `spread`
  std::span<const Page> spread;
};
// None without an active document or a page to show, or for an index past the last page.
std::optional<ShownPage> shown_page(const DesignApp& app);

// The horizontal origin the X field measures from: the first right-hand page's left edge; with only
// left-hand pages, the right edge of the furthest; otherwise the middle of the spread's extent.
double spread_origin(std::span<const Page> pages);
// The X and Y shown for page `i` of the spread at reference point `ref` (0 to 8, row by row from the
// top-left; more counts as 8): X from the spread's origin, Y from the page's top, both in points.
std::pair<double, double> page_position(std::span<const Page> pages, std::size_t i, std::uint8_t ref);

// The liquid page rules the rule drop-down offers, in its order, with their entry names; a rule not
// listed (controlled by the parent) shows as "Off" with no entry marked.
struct RuleEntry {
  std::string_view label, rule;
  LiquidRule value;
};
std::span<const RuleEntry> rule_entries();

}  // namespace qv::ui::chrome
