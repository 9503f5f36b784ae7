// Font menu entries: the families of a view with their groups and second names, search and sorting
// (lower-casing on ICU).
#include "fonts/families.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "fonts/detail/catalog.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {

// ASCII takes a short path; other text goes to UTF-16 for ICU and back to UTF-8. Text that is too
// long, or that ICU reports an error for, comes back with its case unchanged.
std::string lower_case(std::string_view text) {
  // ASCII text needs no trip through UTF-16.
  if (std::all_of(text.begin(), text.end(), [](char c) { return std::uint8_t(c) < 0x80; })) {
    return ascii::to_lower(text);
  }
  const std::u16string units = utf8::to_utf16(text);
  // Keeps the buffer length below within ICU's 32-bit sizes: at the limit of 715827882 units,
  // three times that plus 1 is exactly INT32_MAX.
  if (units.size() > std::size_t(INT32_MAX / 3)) return std::string(text);
  // Full lower-casing can lengthen a text (U+0130 becomes two characters), three times at most.
  std::u16string lower(units.size() * 3 + 1, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  const std::int32_t n = u_strToLower(lower.data(), std::int32_t(lower.size()), units.data(),
                                      std::int32_t(units.size()), "", &err);
  if (U_FAILURE(err) || n < 0) return std::string(text);
  lower.resize(std::size_t(n));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char32_t c = lower[i];
    // Joins a surrogate pair into one character: D801 DC28 gives 0x10000 + (1 << 10) + 0x28 =
    // U+10428. The bounds check comes before the read of the second unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < lower.size() && lower[i + 1] >= 0xDC00 && lower[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (lower[i + 1] - 0xDC00);
      ++i;
    }
    utf8::append(out, c);
  }
  return out;
}

// Only the entry's names are lower-cased here, so a search text still holding "N" cannot find
// "Noto Sans".
bool FamilyInfo::matches(std::string_view lower_search) const {
  if (lower_search.empty()) return true;
  if (lower_case(family).find(lower_search) != std::string::npos) return true;
  return second_name && lower_case(*second_name).find(lower_search) != std::string::npos;
}

namespace group {

// Each name is lower-cased once, before sorting, instead of in every comparison. `at` indexes the
// original order, so `families` must stay untouched until the keys are sorted.
void sort_for_menu(std::vector<FamilyInfo>& families, bool show_names_in_english) {
  struct Keyed {
    FontGroup group;
    std::string name;
    std::size_t at;
  };
  std::vector<Keyed> keys;
  keys.reserve(families.size());
  for (std::size_t i = 0; i < families.size(); ++i) {
    const FamilyInfo& f = families[i];
    const std::string& shown = !show_names_in_english && f.second_name ? *f.second_name : f.family;
    keys.push_back({f.group, lower_case(shown), i});
  }
  // Names compare byte by byte, not by a language's collation: "zebra" comes before "éclair",
  // since 0x7A is less than 0xC3.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    if (a.group != b.group) return a.group < b.group;
    return a.name < b.name;
  });
  std::vector<FamilyInfo> sorted;
  sorted.reserve(families.size());
  for (const Keyed& k : keys) sorted.push_back(std::move(families[k.at]));
  families = std::move(sorted);
}

}  // namespace group

// Entries come in catalogue order, not menu order. The scope's catalogue is walked first, so a
// family found in both, ignoring case, is listed once, as the document's.
std::vector<FamilyInfo> ScopedFonts::family_infos() const {
  std::vector<FamilyInfo> out;
  std::unordered_set<std::string, detail::CaselessHash, detail::CaselessEqual> seen;
  for (const auto* cat : {scope_.get(), shared_.get()}) {
    if (!cat) continue;
    for (const detail::Catalog::Family& fam : cat->families) {
      // The emptiness test runs first, so a family without faces does not claim its name in
      // `seen`.
      if (fam.faces.empty() || !seen.insert(fam.name).second) continue;
      FamilyInfo info;
      info.family = fam.name;
      for (const FaceRef& f : fam.faces) {
        if (f->second_name()) {
          info.second_name = f->second_name();
          break;
        }
      }
      // A family the program carries is listed with the compiled-in fonts even when the system adds
      // styles to it.
      const bool bundled = std::any_of(fam.faces.begin(), fam.faces.end(), [](const FaceRef& f) {
        return f->source().kind == SourceKind::Bundled;
      });
      info.group = cat == scope_.get() ? FontGroup::Document : bundled ? FontGroup::Bundled : FontGroup::Installed;
      out.push_back(std::move(info));
    }
  }
  return out;
}

}  // namespace qv::fonts
