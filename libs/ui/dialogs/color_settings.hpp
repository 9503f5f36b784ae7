#pragma once
// Color Settings ("colorSettings"): the working spaces, the rendering intent and black-point
// compensation of the whole process.
#include "ui/dialogs/table.hpp"

namespace qv {
class Session;
}

namespace qv::ui::dialogs {

// The working RGB and CMYK profiles and the intent as drop-downs, black-point compensation, and
// "Load Profile…" ("app.loadProfile"), which loads an ICC file at once and lists it.
void color_settings(CommandContext app, Context& ctx, Dialog& dialog);
// The known profiles read again into the dialog's list, so that one just loaded can be picked.
void list_profiles(Session& session, Dialog& dialog);
// OK: "color.settings", kept in the interface state for the next start, every page drawn again. A
// refusal (a profile this run does not know) keeps the dialog open with the error, for another try.
Result confirm_color_settings(DesignApp& app, Dialog& dialog);

}  // namespace qv::ui::dialogs
