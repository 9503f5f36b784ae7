#include "kit/i18n.hpp"

#include <memory>
#include <mutex>
#include <optional>

#include "kit/detail/i18n_tables.hpp"

namespace qv::i18n {
namespace {

using detail::Index;

constexpr Language kLanguages[] = {
    {"", "English"},    {"de", "Deutsch"},    {"fr", "Français"}, {"es", "Español"},
    {"ja", "日本語"},   {"zh", "简体中文"},   {"ar", "العربية"},  {"pt-br", "Português (Brasil)"},
    {"it", "Italiano"}, {"uk", "Українська"},
};

// Where a language's texts come from: its own table (an index into detail::own_rows), the shared
// table's column, or both (Japanese: its own table first).
struct Source {
  int own = -1;
  int column = -1;
};

Source source_of(std::string_view language) {
  static constexpr std::string_view kShared[] = {"de", "fr", "es", "ja", "zh"};
  Source s;
  for (int c = 0; c < 5; ++c) {
    if (language == kShared[c]) s.column = c;
  }
  const auto own = detail::own_rows();
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (own[i].language == language) s.own = static_cast<int>(i);
  }
  return s;
}

// A table built on first use. The once flag gives the build's writes to every later reader, so a
// lookup after the first takes no lock.
struct LazyIndex {
  std::once_flag once;
  Index index;
};

const Index& shared_index() {
  static LazyIndex* lazy = new LazyIndex();  // never destroyed: lookups may come during exit
  std::call_once(lazy->once, [] { lazy->index = detail::build_shared_index(); });
  return lazy->index;
}

const Index& own_index(std::size_t table) {
  static LazyIndex* lazy = new LazyIndex[detail::own_rows().size()];  // never destroyed, as above
  LazyIndex& l = lazy[table];
  std::call_once(l.once, [&] { l.index = detail::build_index(detail::own_rows()[table].rows); });
  return l.index;
}

std::optional<std::string_view> find_own(std::size_t table, std::string_view text) {
  const Index& index = own_index(table);
  const auto it = index.find(text);
  if (it == index.end()) return std::nullopt;
  return detail::own_rows()[table].rows[it->second].value;
}

std::optional<std::string_view> find_shared(int column, std::string_view text) {
  const Index& index = shared_index();
  const auto it = index.find(text);
  if (it == index.end()) return std::nullopt;
  return detail::shared_rows()[it->second].values[static_cast<std::size_t>(column)];
}

}  // namespace

namespace detail {

Index build_shared_index() {
  const auto rows = shared_rows();
  Index index;
  index.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) index.emplace(rows[i].key, i);
  return index;
}

Index build_index(std::span<const Row> rows) {
  Index index;
  index.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) index.emplace(rows[i].key, i);
  return index;
}

}  // namespace detail

std::span<const Language> languages() {
  return kLanguages;
}

std::string_view tr(std::string_view language, std::string_view text) {
  if (language.empty()) return text;
  const Source s = source_of(language);
  if (s.own >= 0) {
    if (auto found = find_own(static_cast<std::size_t>(s.own), text)) return *found;
  }
  if (s.column >= 0) {
    if (auto found = find_shared(s.column, text)) return *found;
  }
  return text;
}

std::string_view tr_context(std::string_view language, std::string_view text, std::string_view context) {
  const Source s = source_of(language);
  if (s.own >= 0) {
    // A handful of rows per language at most: a scan is cheaper than another table.
    for (const detail::ContextRow& row : detail::own_rows()[static_cast<std::size_t>(s.own)].contexts) {
      if (row.context == context && row.key == text) return row.value;
    }
  }
  return tr(language, text);
}

std::string count_label(std::string_view language, std::string_view label, std::uint64_t count) {
  const std::string_view translated = tr(language, label);
  const std::string number = std::to_string(count);
  std::string out;
  out.reserve(translated.size() + number.size() + 2);
  if (language == "uk") {
    out.append(translated).append(": ").append(number);
  } else {
    out.append(number).append(" ").append(translated);
  }
  return out;
}

bool right_to_left(std::string_view language) { return language == "ar"; }

std::string_view workspace_name(std::string_view language, std::string_view name) {
  static constexpr std::string_view kBuiltIn[] = {
      "Essentials",
      "Advanced",
      "Book",
      "Typography",
      "Digital Publishing",
      "Interactive for PDF",
      "Printing and Proofing",
  };
  for (const std::string_view builtin : kBuiltIn) {
    if (name == builtin) return tr(language, name);
  }
  return name;
}

}  // namespace qv::i18n
