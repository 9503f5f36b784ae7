#pragma once
// The Preflight panel: the active document's preflight problems (errors first as found, then
// warnings, in the order the preflight lists them) under a line counting them. Each row shows the
// problem's mark (red for an error, amber for a warning), its message and, when it has one, its page
// ("p. 3", one-based). The list comes from the preflight memo the status bar's count reads, so the
// check runs once per document version. Reads only; nothing is kept between frames. Interface thread
// only.
//
// The status bar's preflight error count and the Preflight panel's list (a line counting errors and
// warnings, then each problem with its mark, message and page) come from one preflight run per document
// version, at a minimum of 150 ppi.
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::preflight {

void show(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::preflight
