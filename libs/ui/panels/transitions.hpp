#pragma once
// The Page Transitions panel: the transition interactive PDF plays when the spread under the view's
// centre is shown full screen (its style, its speed and, for Blinds, Split and Box, a direction), set
// for that spread or for all spreads with "page.transition". It reads the spread's first page from
// the document each frame and keeps nothing between frames: a style picked or a speed dragged differs
// from the stored transition and is sent at once, in the same frame.
//
// Interface thread only.
//
// The Page Transitions panel shows the transition of the spread under the view's centre (its style, speed
// from 0.1 to 10 seconds and, for Blinds, Split and Box, the direction), sends a style picked or a speed
// dragged for that spread at once, and applies it to all spreads.
#include <cstddef>
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

// The panel for the page under the centre of the active view.
void transitions(DesignApp& app, Context& ui);
// The panel for the spread holding document page `page` (from 0): nothing when the page lies past
// the document's pages.
void transitions_for_page(CommandContext app, Context& ui, std::size_t page);

}  // namespace qv::ui::panels::interactive
