#pragma once
// The font menu's entries: one per family, with the family's second (localized) name and the group the
// menu lists it in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fonts {

// The groups of the font menu, in the order the menu lists them: the document's own fonts, the fonts
// compiled into the program, then the system's fonts (with faces added from bytes).
enum class FontGroup : std::uint8_t { Document, Bundled, Installed };

struct FamilyInfo {
  std::string family;
  std::optional<std::string> second_name;  // the family's name in another language, when it has one
  FontGroup group = FontGroup::Installed;

  // Whether a search text, already lower-cased, finds the entry: an empty text finds every entry;
  // otherwise the lower-cased family name, or else the lower-cased second name, must contain it.
  bool matches(std::string_view lower_search) const;
  friend bool operator==(const FamilyInfo&, const FamilyInfo&) = default;
};

// The text lower-cased by the full Unicode rules (language independent); invalid UTF-8 bytes become
// U+FFFD. What the font menu's search and sort compare.
std::string lower_case(std::string_view text);

namespace group {
// Sorts the entries in place by group, then by the lower-cased displayed name: the second name when
// `show_names_in_english` is off and the entry has one, else the family name. Entries with equal keys
// keep their order.
void sort_for_menu(std::vector<FamilyInfo>& families, bool show_names_in_english);
}  // namespace group

}  // namespace qv::fonts
