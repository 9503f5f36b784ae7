#pragma once
// The paragraph alignments as the style dialogs name them, in the order of `attrs::Align`, so that an
// alignment's index is its enumerator: the JSON value and the English label of each.
#include <string_view>

#include "kit/i18n.hpp"

namespace qv::ui::dialogs::paragraph_align {

inline constexpr std::string_view kValues[] = {"left",          "center",          "right",
                                               "leftJustified", "centerJustified", "rightJustified",
                                               "fullyJustified", "towardsSpine",   "awayFromSpine"};
inline constexpr std::string_view kLabels[] = {i18n::mark("Align left"),
                                               i18n::mark("Align center"),
                                               i18n::mark("Align right"),
                                               i18n::mark("Justify with last line aligned left"),
                                               i18n::mark("Justify with last line aligned center"),
                                               i18n::mark("Justify with last line aligned right"),
                                               i18n::mark("Justify all lines"),
                                               i18n::mark("Align towards spine"),
                                               i18n::mark("Align away from spine")};
static_assert(std::size(kValues) == std::size(kLabels));

}  // namespace qv::ui::dialogs::paragraph_align
