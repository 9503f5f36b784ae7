#pragma once
// The Effects dock panel: the first selected object's blend mode and opacity, a one-line summary of
// both, its drop shadow with distance, angle (its own or the document's global light), opacity and
// size, and a group's Isolate Blending and Knockout Group. Each control runs one object command
// ("object.opacity", "object.dropShadow", "object.globalLight", "object.transparencyGroup") without
// ids, so that it goes to the whole selection; the panel shows what the document holds on the next
// frame. Finding the object walks the document, so what the panel reads of it is kept in the
// toolkit's temporary memory for the document version and selection it was read from. Interface
// thread only.
//
// The Effects panel shows the first selected object's blend mode and opacity with a summary line, its drop
// shadow (distance, angle of its own or of the global light, opacity and size once it is on) and, for a
// group, Isolate Blending and Knockout Group; each change goes to every selected object.
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::properties {

// The body of the "effects" dock panel.
void effects_panel(CommandContext app, Context& ui);

}  // namespace qv::ui::properties
