#pragma once
// The Liquid Layout panel: how one page of the active document and its objects follow a change of the
// page's size. It shows the page's liquid rule ("liquid.pageRule"), the Auto-Fit of a selected graphic
// frame on that page ("object.fittingOptions"), the selected object's constraints, editable on an
// object-based page ("liquid.object"), and which of the page's ruler guides are liquid guides
// ("guide.liquid"). The page is the selected page, else the one under the centre of the active view,
// else the first.
//
// It reads the document snapshot each frame and keeps nothing between frames, so a command's result
// (or its refusal) shows on the next frame. Interface thread only.
//
// The Liquid Layout panel shows, for the selected page (else the one under the view's centre), its liquid
// rule (a page controlled by its parent reads Off), Auto-Fit for a selected placed graphic on that page,
// the selected object's constraints (both sizes following the page and no pin when it has none of its
// own), editable only where the rule that governs the page is object-based, and a box per ruler guide of
// the page that makes it a liquid guide; every change is one command.
#include <cstddef>
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

// The panel for the chosen page.
void liquid(DesignApp& app, Context& ui);
// The panel for document page `page` (from 0): nothing when the page lies past the document's pages.
void liquid_for_page(CommandContext app, Context& ui, std::size_t page);

}  // namespace qv::ui::panels::interactive
