#pragma once
// The Attributes dock panel: the four output attributes of the first selected object (Overprint
// Fill, Overprint Stroke, Nonprinting, Overprint Gap) as checkboxes, two to a row. A click runs
// "object.attributes" with that one attribute's new state and no ids, so that it goes to the whole
// selection; the box shows the object's flag as the document holds it on the next frame. Finding the
// object walks the document, so its flags are kept in the toolkit's temporary memory for the
// document version and selection they were read from. Interface thread only.
//
// The Attributes panel shows the first selected object's Overprint Fill, Overprint Stroke, Nonprinting and
// Overprint Gap as boxes, a click setting that one on every selected object.
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::properties {

// The body of the "attributes" dock panel.
void attributes_panel(CommandContext app, Context& ui);

}  // namespace qv::ui::properties
