#pragma once
// Go to Page ("goToPage"): the page's name as typed; OK shows that page.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// "page" starts as "1".
void seed_go_to_page(Dialog& dialog);
// The body: the page's name as typed.
void go_to_page(CommandContext app, Context& ctx, Dialog& dialog);
// OK: the canvas shows the page the name resolves to; "no page \"{name}\"" when none does.
Result confirm_go_to_page(DesignApp& app, Dialog& dialog);

}  // namespace qv::ui::dialogs
