#pragma once
// The character choices the style dialogs and the text panels both offer by name: the text languages,
// the OpenType features and the figure styles, each with the value the attributes store and the
// English label it is shown by (translated where it is drawn).
#include <array>
#include <string_view>

#include "kit/i18n.hpp"

namespace qv::ui::dialogs::character_choices {

struct Labelled {
  std::string_view value;
  std::string_view label;
};

// The language names as text carries them; each is its own label.
inline constexpr std::array<std::string_view, 31> kLanguages{
    i18n::mark("[No Language]"),
    i18n::mark("English: USA"),
    i18n::mark("English: UK"),
    i18n::mark("English: Canadian"),
    i18n::mark("German: 2006 Reform"),
    i18n::mark("German: Swiss 2006 Reform"),
    i18n::mark("French"),
    i18n::mark("French: Canadian"),
    i18n::mark("Spanish"),
    i18n::mark("Italian"),
    i18n::mark("Portuguese"),
    i18n::mark("Portuguese: Brazilian"),
    i18n::mark("Dutch: 2005 Reform"),
    i18n::mark("Danish"),
    i18n::mark("Swedish"),
    i18n::mark("Norwegian: Bokmål"),
    i18n::mark("Finnish"),
    i18n::mark("Polish"),
    i18n::mark("Czech"),
    i18n::mark("Hungarian"),
    i18n::mark("Greek"),
    i18n::mark("Russian"),
    i18n::mark("Ukrainian"),
    i18n::mark("Turkish"),
    i18n::mark("Japanese"),
    i18n::mark("Chinese"),
    i18n::mark("Chinese: Simplified"),
    i18n::mark("Chinese: Traditional"),
    i18n::mark("Korean"),
    i18n::mark("Arabic"),
    i18n::mark("Hebrew")};

// The OpenType features by their tags.
inline constexpr std::array<Labelled, 15> kFeatures{{{"dlig", i18n::mark("Discretionary Ligatures")},
                                                    {"frac", i18n::mark("Fractions")},
                                                    {"ordn", i18n::mark("Ordinal")},
                                                    {"swsh", i18n::mark("Swash")},
                                                    {"titl", i18n::mark("Titling Alternates")},
                                                    {"calt", i18n::mark("Contextual Alternates")},
                                                    {"zero", i18n::mark("Slashed Zero")},
                                                    {"palt", i18n::mark("Proportional Metrics")},
                                                    {"hkna", i18n::mark("Horizontal Kana")},
                                                    {"locl", i18n::mark("Localized Forms")},
                                                    {"mark", i18n::mark("Mark Positioning")},
                                                    {"hist", i18n::mark("Historical Forms")},
                                                    {"salt", i18n::mark("Stylistic Alternates")},
                                                    {"jalt", i18n::mark("Justification Alternates")},
                                                    {"ital", i18n::mark("Roman Italics")}}};

// The figure styles by the names the feature list keeps them under.
inline constexpr std::array<Labelled, 5> kFigures{{{"tabularLining", i18n::mark("Tabular Lining")},
                                                  {"proportionalOldstyle", i18n::mark("Proportional Oldstyle")},
                                                  {"proportionalLining", i18n::mark("Proportional Lining")},
                                                  {"tabularOldstyle", i18n::mark("Tabular Oldstyle")},
                                                  {"default", i18n::mark("Default Figure Style")}}};

}  // namespace qv::ui::dialogs::character_choices
