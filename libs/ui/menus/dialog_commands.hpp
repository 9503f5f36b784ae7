#pragma once
// The interface commands that open a document dialog with a seed taken from the document or the
// selection: QR code, user dictionary, frame fitting options, insert table, insert cross-reference,
// footnote options, ruby, paragraph rules, find/replace font, find/change, colour settings and the
// layer options of a placed PDF.
//
// Each checks what it needs of the selection first; an error opens no dialog. A dialog opened here
// replaces the open one with the seed beside the dialog's own defaults, and the command answers null.
#include <span>

#include "ui/menus/effects.hpp"

namespace qv::menus {

// The twelve commands, for the interface command handler.
std::span<const UiHandler> dialog_handlers();

}  // namespace qv::menus
