#pragma once
// OpenType feature lists, as the character attribute `otfFeatures` holds them: an entry "liga" turns a
// feature on, an entry "-calt" turns one off. "calt", "locl" and "mark" are on unless turned off; every
// other feature is off unless listed. Pure functions over a list the caller holds.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::otf {

// Whether the list turns the feature on.
bool is_on(std::span<const std::string> list, std::string_view tag);

// Turns a feature on or off: every entry for the tag (on or off) is removed, then the entry that
// differs from the default is appended, if any; so the list holds at most one entry per tag.
void set(std::vector<std::string>& list, std::string_view tag, bool on);

// One figure style: its key in commands and JSON, the label users see, the feature tags that make it
// (empty for the default style) and a one-word name.
struct FigureStyle {
  std::string_view key;
  std::string_view label;
  std::array<std::string_view, 2> features;
  std::string_view name;
};

inline constexpr std::array<FigureStyle, 5> FIGURE_STYLES{{
    {"tabularLining", "Tabular Lining", {"tnum", "lnum"}, "TabularLining"},
    {"proportionalOldstyle", "Proportional Oldstyle", {"pnum", "onum"}, "ProportionalOldstyle"},
    {"proportionalLining", "Proportional Lining", {"pnum", "lnum"}, "ProportionalLining"},
    {"tabularOldstyle", "Tabular Oldstyle", {"tnum", "onum"}, "TabularOldstyle"},
    {"default", "Default Figure Style", {}, "Default"},
}};

// The key of the first figure style whose two tags the list holds as exact entries, else "default".
std::string_view figures(std::span<const std::string> list);

// Replaces the list's figure tags ("tnum", "pnum", "lnum", "onum", exact entries only) by those of the
// style `key`; false, changing nothing, when the key names no style.
bool set_figures(std::vector<std::string>& list, std::string_view key);

// The stylistic sets 1 to 20 the list turns on, bit n - 1 for set n: entries "ss" followed by a
// decimal number (optionally after one "+"), such as "ss01", "ss+3" or "ss1".
std::uint32_t stylistic_sets(std::span<const std::string> list);

// Removes the four-byte stylistic-set entries ("ss01", "ss+3") and appends "ss01" to "ss20" for the
// bits set in `mask`, lowest first; bits above 19 are ignored.
void set_stylistic_sets(std::vector<std::string>& list, std::uint32_t mask);

}  // namespace qv::otf
