#pragma once
// The Track Changes panel: the switch of the active document's change tracking, and one row per
// tracked insertion or deletion ("changes.list"), whose caption selects the changed text and whose
// Accept and Reject buttons resolve it, with Accept All and Reject All under the list. Everything it
// changes goes through named commands; the list is asked for again only when the document changed
// (the same document gives the same list, so one listing serves all its frames) and only the rows in
// view are drawn, so a frame's work does not grow with the number of changes. Between frames it
// keeps only that listing, in the toolkit's temporary memory. Interface thread only.
//
// The Track Changes panel switches the document's change tracking and lists its tracked insertions and
// deletions (a deletion struck through, the first 40 characters of each with line feeds as pilcrows),
// listed once per document version with only the rows in view drawn; a click on a row selects its text,
// and Accept, Reject, Accept All and Reject All resolve the changes.
#include <string>
#include <string_view>
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

// The row caption's excerpt of a change's text: its first 40 characters, each line feed among them
// shown as a pilcrow, with no ellipsis.
std::string change_excerpt(std::string_view text);

void track_changes(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::interactive
