#include "kit/i18n.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <xxhash.h>

#include "kit/detail/i18n_tables.hpp"

namespace qv::i18n {
namespace {

using detail::Index;

// Between a context and its text in a shared-table key (gettext's separator, EOT).
constexpr char kContextSeparator = '\x04';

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

// A language code of at most seven bytes as one number, its length in the top byte: codes compare as
// numbers, without a string compare (a lookup asks for its language's source every time). Longer
// codes give 0, which no code of a table has.
std::uint64_t code_key(std::string_view code) {
  if (code.size() > 7) return 0;
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < code.size(); ++i) key |= std::uint64_t{static_cast<unsigned char>(code[i])} << (8 * i);
  return key | std::uint64_t{code.size()} << 56;
}

struct CodeSource {
  std::uint64_t key = 0;
  Source source;
};

Source source_of(std::string_view language) {
  // Made once: the nine codes with a table and where their texts come from.
  static const std::vector<CodeSource> kSources = [] {
    static constexpr std::string_view kShared[] = {"de", "fr", "es", "ja", "zh"};
    std::vector<CodeSource> out;
    const auto add = [&](std::string_view code) -> Source& {
      for (CodeSource& c : out) {
        if (c.key == code_key(code)) return c.source;
      }
      out.push_back({code_key(code), {}});
      return out.back().source;
    };
    for (int c = 0; c < 5; ++c) add(kShared[c]).column = c;
    const auto own = detail::own_rows();
    for (std::size_t i = 0; i < own.size(); ++i) add(own[i].language).own = static_cast<int>(i);
    return out;
  }();
  const std::uint64_t key = code_key(language);
  for (const CodeSource& c : kSources) {
    if (c.key == key) return c.source;
  }
  return {};
}

// A table built on first use. The first lookup builds it under the once flag and publishes it with a
// release store; every later lookup takes it with one acquire load, without a lock or a call.
struct LazyIndex {
  std::once_flag once;
  Index index;
  std::atomic<const Index*> ready{nullptr};
};

const Index& built(LazyIndex& lazy, Index (*build)(std::size_t), std::size_t arg) {
  if (const Index* index = lazy.ready.load(std::memory_order_acquire)) return *index;
  std::call_once(lazy.once, [&] {
    lazy.index = build(arg);
    lazy.ready.store(&lazy.index, std::memory_order_release);
  });
  return lazy.index;
}

const Index& shared_index() {
  static LazyIndex* lazy = new LazyIndex();  // never destroyed: lookups may come during exit
  return built(*lazy, [](std::size_t) { return detail::build_shared_index(); }, 0);
}

const Index& own_index(std::size_t table) {
  static LazyIndex* lazy = new LazyIndex[detail::own_rows().size()];  // never destroyed, as above
  return built(lazy[table], [](std::size_t t) { return detail::build_index(detail::own_rows()[t].rows); }, table);
}

std::optional<std::string_view> find_own(std::size_t table, std::string_view text) {
  const std::optional<std::size_t> row = own_index(table).find(text);
  if (!row) return std::nullopt;
  return detail::own_rows()[table].rows[*row].value;
}

std::optional<std::string_view> find_shared(int column, std::string_view text) {
  const std::optional<std::size_t> row = shared_index().find(text);
  if (!row) return std::nullopt;
  return detail::shared_rows()[*row].values[static_cast<std::size_t>(column)];
}

}  // namespace

namespace detail {

namespace {

// XXH3 of the text: for the short texts of labels about twice as fast as the standard library's hash.
std::uint64_t text_hash(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

}  // namespace

Index::Index(std::span<const std::string_view> keys) {
  std::size_t capacity = 16;
  while (capacity < 2 * keys.size()) capacity *= 2;
  slots_.resize(capacity);
  const std::size_t mask = capacity - 1;
  for (std::size_t row = 0; row < keys.size(); ++row) {
    const std::string_view key = keys[row];
    const std::uint64_t h = text_hash(key);
    std::size_t i = h & mask;
    bool present = false;
    while (slots_[i].key != nullptr) {
      const Slot& s = slots_[i];
      if (s.hash == h && std::string_view(s.key, s.length) == key) {
        present = true;
        break;
      }
      i = (i + 1) & mask;
    }
    if (present) continue;
    // The tables are compiled in and far below 4 GiB: lengths and rows fit 32 bits.
    slots_[i] = Slot{h, key.data() != nullptr ? key.data() : "", static_cast<std::uint32_t>(key.size()),
                     static_cast<std::uint32_t>(row)};
    ++size_;
  }
}

std::optional<std::size_t> Index::find(std::string_view key) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t h = text_hash(key);
  const std::size_t mask = slots_.size() - 1;
  // At most half the slots are taken, so the walk ends at an empty one.
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.key == nullptr) return std::nullopt;
    if (s.hash == h && s.length == key.size() && std::string_view(s.key, s.length) == key) return s.row;
  }
}

namespace {

template <typename R>
Index index_of(std::span<const R> rows) {
  std::vector<std::string_view> keys;
  keys.reserve(rows.size());
  for (const R& r : rows) keys.push_back(r.key);
  return Index(keys);
}

}  // namespace

Index build_shared_index() { return index_of(shared_rows()); }

Index build_index(std::span<const Row> rows) { return index_of(rows); }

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
  // The shared table keeps a text's sense in a context as gettext does: under the key
  // "CONTEXT\4TEXT" (written so in shared.tsv), which no interface text can equal. The key is put
  // together on the stack; a longer one has no such row.
  if (s.column >= 0 && !context.empty()) {
    std::array<char, 256> key;
    if (context.size() + 1 + text.size() <= key.size()) {
      std::copy(context.begin(), context.end(), key.begin());
      key[context.size()] = kContextSeparator;
      std::copy(text.begin(), text.end(), key.begin() + static_cast<std::ptrdiff_t>(context.size() + 1));
      const std::string_view joined(key.data(), context.size() + 1 + text.size());
      if (auto found = find_shared(s.column, joined); found && !found->empty()) return *found;
    }
  }
  return tr(language, text);
}

std::string context_key(std::string_view context, std::string_view text) {
  std::string key;
  key.reserve(context.size() + 1 + text.size());
  key.append(context).push_back(kContextSeparator);
  key.append(text);
  return key;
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

std::string count_label(std::string_view language, std::string_view one, std::string_view many, std::uint64_t count) {
  return count_label(language, count == 1 && language != "uk" ? one : many, count);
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
