#pragma once
// The Object States panel: the states of the first selected multi-state object, one entry each with
// the shown state highlighted; a click shows that state ("states.show"). Without states it offers
// to make the selection a multi-state object ("states.create"); with them, to release the object back
// to plain objects ("states.release"). The engine works on the selection: nothing sends ids.
//
// It asks "states.list" again whenever the document or the selection has changed, keeping only the
// last answer between frames. Interface thread only.
//
// The Object States panel lists the states of the first selected multi-state object with the shown one
// highlighted (a click shows another; Release to Objects leaves a plain group), and otherwise offers
// Convert Selection to Multi-State Object, enabled while something is selected.
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

void states(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::interactive
