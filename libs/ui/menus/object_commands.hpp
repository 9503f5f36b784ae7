#pragma once
// The interface commands the single-key shortcuts and the Object menu give for the selection: the
// fill and stroke proxy's default colours and swap (to the selected text or the selected objects, as
// the tool bar's proxy decides), and the five frame fitting commands, each "object.fit" with its mode.
// They run engine commands through DesignApp::run, so each is one undoable edit, and their outcome is
// the engine's (an empty selection gives its availability error).
#include <span>

#include "ui/menus/effects.hpp"

namespace qv::menus {

// The seven commands, for the interface command handler.
std::span<const UiHandler> object_handlers();

}  // namespace qv::menus
