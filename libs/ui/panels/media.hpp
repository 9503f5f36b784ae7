#pragma once
// The Media panel: the playback options of the first selected video or sound (play on page load,
// loop, show controls) as check boxes, and its poster image, chosen with the platform's file picker
// or taken off again. Every change goes through "media.options" on the selection.
//
// It asks "media.get" again whenever the document or the selection has changed, keeping only the
// last answer between frames. Interface thread only.
//
// The Media panel shows the first selected video or sound (its kind and file name), its Play on Page Load,
// Loop and Show Controls boxes, and its poster image, chosen with the file picker or taken off with None;
// every change goes to the whole selection.
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

void media(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::interactive
