#pragma once
// Frame Fitting Options ("fittingOptions"): auto-fit, the fitting, the reference point and the four
// crop amounts of a graphic frame.
#include <cstdint>
#include <string_view>

#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// The body: auto-fit, the fitting, the reference point "align" (0 to 8 in reading order, 4 when it
// does not read) and the four crop amounts.
void fitting_options(CommandContext app, Context& ctx, Dialog& dialog);
// What its face shows: the fitting's key ("none" for a missing or unknown one) and the reference
// point's index (past 8 marks no cell).
std::string_view shown_fitting(const Dialog& dialog);
std::uint64_t shown_align(const Dialog& dialog);
// OK: "object.fittingOptions" with what the face shows; a crop amount that does not read crops nothing.
Result confirm_fitting_options(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
