#pragma once
// The credits of the About window: the contributor records and credited models compiled into the
// build (credits_data.cpp), their orderings, the number texts the two tabs show, and the two tabs.
// The view (which names, which order, which layout) lives in the context's memory under
// "credits_view" for the rest of the run, and beside it the contributors' order sorted for it, sorted
// again only when the view or the records (their address and count) change. Interface thread only
// for the tabs; the rest is plain.
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/i18n.hpp"

namespace qv::ui {
class Context;
}

namespace qv::ui::credits {

struct View {
  bool ascending = true;
  std::uint8_t layout = 0;  // 0 grab bag, 1 table
  std::uint8_t names = 0;   // 0 username, 1 display name, 2 real name
  std::uint8_t sort = 8;    // a sort key, 0 to 9
  friend bool operator==(const View&, const View&) = default;
};

struct Contributor {
  std::string login;
  std::string first_commit, last_commit;  // ISO 8601, or empty
  std::optional<std::string> display_name, real_name;
  std::uint64_t merged_prs = 0, commits = 0, lines_added = 0, lines_deleted = 0, binary_added = 0,
                binary_removed = 0;

  // "@login: N PRs, N commits, +N / −N lines (Δ ±N), +N / −N binary assets, first – last", the form
  // in LANGUAGE.
  std::string summary(std::string_view language) const;
};

struct Model {
  std::string maker, model, version;
  std::uint64_t commits = 0, lines_added = 0, lines_deleted = 0;
};

struct Data {
  std::span<const Contributor> contributors;
  std::uint64_t total_commits = 0;
  std::span<const Model> models;
};

// What this build credits.
const Data& built_in();

// The ten sort keys' menu labels and column headers, in key order.
inline constexpr std::string_view kSortLabels[10] = {i18n::mark("Name (A\u2013Z)"),
                                                     i18n::mark("Merged PRs"),
                                                     i18n::mark("Commits"),
                                                     i18n::mark("Lines added"),
                                                     i18n::mark("Lines deleted"),
                                                     i18n::mark("Line delta"),
                                                     i18n::mark("Binary assets added"),
                                                     i18n::mark("Binary assets removed"),
                                                     i18n::mark("First commit"),
                                                     i18n::mark("Last commit")};
inline constexpr std::string_view kHeaders[10] = {
    i18n::mark("Name"),      i18n::mark("PRs"),       i18n::mark("Commits"), i18n::mark("+LOC"),
    i18n::mark("\u2212LOC"), i18n::mark("\u0394LOC"), i18n::mark("+Bin"),    i18n::mark("\u2212Bin"),
    i18n::mark("First"),     i18n::mark("Last")};

// The name a record is shown by: "@login", or its display or real name (falling back to "@login").
std::string shown_name(const Contributor& c, std::uint8_t names);
// The order of two records by a sort key, ascending: counts numerically, the line delta signed
// (without overflow), dates as bytes with empty ones after the rest, names by their shown form less
// leading "@", lower-cased (Unicode), as bytes.
std::weak_ordering compare(const Contributor& a, const Contributor& b, std::uint8_t names, std::uint8_t key);
// The records in display order: by the key (reversed unless ascending), ties by name, then by login.
std::vector<const Contributor*> sorted(std::span<const Contributor> records, std::uint8_t names, std::uint8_t sort,
                                       bool ascending);
// The ascending flag choosing key k sets: true for the name and the two dates, false for the counts.
inline bool ascending_by_default(std::uint8_t key) { return key == 0 || key >= 8; }

// 1234567 → "1,234,567".
std::string group(std::uint64_t n);
// "+" or "−" (U+2212) and the grouped magnitude; 0 → "+0". (`signed` is the language's own word.)
std::string signed_group(std::int64_t n);
// The line delta of a record as signed_group shows it, for any two counts.
std::string delta_text(std::uint64_t added, std::uint64_t deleted);
// A date as shown: its first ten bytes (fewer when the tenth would split a character), "—" when empty.
std::string shown_date(std::string_view date);
// A model's share of all commits, "12.5%"; "0%" when there are none at all.
std::string percent(std::uint64_t commits, std::uint64_t total);

// The two credits tabs, drawn into the current window, their labels in LANGUAGE. In a right-to-left
// language the contributors' bar of choices, their counts and the empty state read from the right.
void contributors_ui(Context& ctx, const Data& data, std::string_view language);
void models_ui(Context& ctx, const Data& data, std::string_view language);

}  // namespace qv::ui::credits
