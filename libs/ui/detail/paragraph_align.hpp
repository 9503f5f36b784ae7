#pragma once
// The paragraph alignments as the style dialogs name them, in the order of `attrs::Align`, so that an
// alignment's index is its enumerator: the JSON value and the English label of each.
#include <string_view>

namespace qv::ui::dialogs::paragraph_align {

inline constexpr std::string_view kValues[] = {"left",          "center",          "right",
                                               "leftJustified", "centerJustified", "rightJustified",
                                               "fullyJustified", "towardsSpine",   "awayFromSpine"};
inline constexpr std::string_view kLabels[] = {"Align left",
                                               "Align center",
                                               "Align right",
                                               "Justify with last line aligned left",
                                               "Justify with last line aligned center",
                                               "Justify with last line aligned right",
                                               "Justify all lines",
                                               "Align towards spine",
                                               "Align away from spine"};
static_assert(std::size(kValues) == std::size(kLabels));

}  // namespace qv::ui::dialogs::paragraph_align
