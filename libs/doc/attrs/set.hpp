#pragma once
// The machinery shared by the character and paragraph attribute records. Each record family is
// declared once, as an X-macro table of rows
//   X(identifier, "jsonKey", ResolvedType, default)
// (char.hpp, para.hpp). From that one table come the resolved record (a member of
// ResolvedType per row, initialised to its default), the sparse record's fields (a std::optional of
// ResolvedType per row: unset means inherit), the list of keys and identifiers, and a compile-time walk
// over the rows (`Fields::for_each_attr`) that the set operations, the JSON forms and every later
// reader or writer of the records use, so no list of attributes is ever written out twice.
//
// An attribute whose resolved type is itself a std::optional (automatic values such as `leadingAki`)
// therefore has three states in a sparse set: unset, set to none, and set to a value.
//
// Equality of two values of one attribute is the value type's operator==, which for every type used
// here is exact: numbers as IEEE numbers (a NaN equals nothing, 0 equals -0), texts byte by byte after
// their lengths, lists entry by entry in order, tagged values by kind and payload.
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json.hpp"

namespace qv::attrs {

// Success, or the message of a failure (complete in itself; callers put it behind their own words).
using SetResult = std::expected<void, std::string>;

template <typename T>
inline constexpr bool is_optional_v = false;
template <typename T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

// One row of a declaration table: the JSON key, the identifier (the key's words in lower case joined by
// underscores, which is also the C++ member name), and the members holding the attribute in the
// resolved record (`resolved`) and in the sparse record's fields (`sparse`).
template <auto P, auto S>
struct Attr {
  std::string_view key;
  std::string_view identifier;
  static constexpr auto resolved = P;
  static constexpr auto sparse = S;
};

// A row as plain data, for lookups by key or identifier.
struct AttrInfo {
  std::string_view key;
  std::string_view identifier;
  bool three_state = false;  // the resolved type is optional: unset, set to none, set to a value
};

#define QV_ATTR_RESOLVED_MEMBER(id, key, T, def) T id = def;
#define QV_ATTR_SPARSE_MEMBER(id, key, T, def) std::optional<T> id;
#define QV_ATTR_INFO(id, key, T, def) AttrInfo{key, #id, ::qv::attrs::is_optional_v<T>},

// A sparse attribute set: the fields of a declaration table, every one optional. Sets are what stories
// hold per paragraph and per run, so they are cheap to hold and to copy: the fields sit behind one
// shared pointer, an empty set holds none (and allocates nothing), a copy shares its source's fields,
// and `edit` gives a set its own copy before the first change (copy-on-write). A copy therefore behaves
// as a deep copy: changing one never shows in the other.
//
// Beside the fields the storage notes which of them are set (`held`), worked out by the first read
// that asks and forgotten by `edit`: laying a set over resolved values then touches the attributes it
// sets, not the flags of all of them, spread over a kilobyte and more of fields. A change is therefore
// made through the reference `edit` has just given, before the set is read again.
template <typename Fields>
class AttrSet {
 public:
  // Bit i % 64 of word i / 64 for the i-th row of the declaration table.
  using Held = std::array<std::uint64_t, 2>;

  AttrSet() noexcept = default;
  // Takes the fields; a set with nothing set keeps no storage.
  explicit AttrSet(Fields fields) {
    if (count_of(fields) > 0) fields_ = std::make_shared<Stored>(std::move(fields));
  }

  // The fields, for reading.
  const Fields& operator*() const noexcept { return fields_ ? fields_->fields : empty_fields(); }
  const Fields* operator->() const noexcept { return &**this; }

  // The fields, for changing: this set's own copy, made now if another set shares them.
  Fields& edit() {
    if (!fields_) {
      fields_ = std::make_shared<Stored>();
    } else if (fields_.use_count() > 1) {
      fields_ = std::make_shared<Stored>(fields_->fields);
    } else {
      // The last other holder may have released the fields on another thread just now; see its reads
      // before writing.
      std::atomic_thread_fence(std::memory_order_acquire);
      fields_->held[1].store(0, std::memory_order_relaxed);
    }
    return fields_->fields;
  }

  // Which attributes are set, three-state ones set to none included. Works them out on the first call
  // after a change and keeps them with the fields; reads may ask on several threads at once.
  Held held() const noexcept {
    static_assert(attr_count() < 128, "the last bit of Held marks it known");
    if (!fields_) return {};
    const Stored& s = *fields_;
    const std::uint64_t top = s.held[1].load(std::memory_order_acquire);
    if (top & kKnown) return {s.held[0].load(std::memory_order_relaxed), top & ~kKnown};
    Held h{};
    std::size_t i = 0;
    Fields::for_each_attr([&](auto a) {
      if ((s.fields.*decltype(a)::sparse).has_value()) h[i / 64] |= std::uint64_t{1} << (i % 64);
      ++i;
    });
    s.held[0].store(h[0], std::memory_order_relaxed);
    s.held[1].store(h[1] | kKnown, std::memory_order_release);
    return h;
  }

  // Every attribute set in `other` replaces this set's (a three-state attribute set to none included);
  // attributes unset in `other` stay as they are. Lists and records are replaced whole.
  void merge(const AttrSet& other) {
    if (!other.fields_ || other.is_empty()) return;
    const Fields& o = other.fields_->fields;
    Fields& f = edit();
    Fields::for_each_attr([&](auto a) {
      using A = decltype(a);
      if ((o.*A::sparse).has_value()) f.*A::sparse = o.*A::sparse;
    });
  }

  // Sets one attribute from a JSON key and value, as commands, scripts, panels and dialogs name them.
  // The key is matched with its underscores removed and ASCII capitals made small, against the
  // identifiers with their underscores removed: `leftIndent`, `left_indent` and `LEFT_INDENT` name one
  // attribute. JSON null unsets the attribute; any other value is read in the attribute's own JSON form
  // (for a three-state attribute: the form of its value, so no JSON value sets it to none here) and
  // replaces what the set held. Nothing is range-checked or looked up. On failure the set is unchanged
  // and the message is "unknown attribute `{key}`" or "{key}: {reader's message}", with the key as
  // given. Defined for each record family (char.hpp, para.hpp).
  SetResult set_json(std::string_view key, const json::Value& value) { return set_attr_json(*this, key, value); }

  // The set as the JSON value commands and dialogs carry: an object of the set attributes only, a
  // three-state attribute set to none as null, numbers as json::to_value holds them. Defined for each
  // record family (char.hpp, para.hpp).
  json::Value serialize() const { return attr_set_value(*this); }

  // Paragraph sets only: as set_json, except that an object given for `ruleAbove` or `ruleBelow` is
  // first completed from `base`'s rule of that name (para.hpp).
  template <typename Props>
  SetResult set_json_over(std::string_view key, const json::Value& value, const Props& base) {
    return set_attr_json_over(*this, key, value, base);
  }

  // The number of set attributes; every attribute counts, set to none included. Allocates nothing.
  std::size_t count() const noexcept { return fields_ ? count_of(fields_->fields) : 0; }
  bool is_empty() const noexcept { return count() == 0; }

  // Attribute by attribute in declaration order, the first difference deciding: unset equals only
  // unset; set values compare by their type's exact equality; unset, set to none and set to a value
  // are three different states. Allocates nothing.
  friend bool operator==(const AttrSet& a, const AttrSet& b) noexcept {
    if (!a.fields_ && !b.fields_) return true;
    return *a == *b;
  }

  // Whether the two sets share their storage (copies not yet changed do).
  bool shares_with(const AttrSet& other) const noexcept { return fields_ && fields_ == other.fields_; }

 private:
  static std::size_t count_of(const Fields& f) noexcept {
    std::size_t n = 0;
    Fields::for_each_attr([&](auto a) { n += (f.*decltype(a)::sparse).has_value() ? 1 : 0; });
    return n;
  }
  static const Fields& empty_fields() noexcept {
    static const Fields empty{};
    return empty;
  }
  static constexpr std::size_t attr_count() {
    std::size_t n = 0;
    Fields::for_each_attr([&n](auto) { ++n; });
    return n;
  }

  static constexpr std::uint64_t kKnown = std::uint64_t{1} << 63;  // in held[1]: the bits are worked out
  struct Stored {
    Stored() = default;
    explicit Stored(Fields f) : fields(std::move(f)) {}
    Fields fields;
    mutable std::array<std::atomic<std::uint64_t>, 2> held{};
  };
  std::shared_ptr<Stored> fields_;  // null: nothing set
};

namespace detail {

// The operations of resolved records, written once for every declaration table.

// For every row of the declaration table, in order, what copies that attribute of a sparse set into
// resolved values.
template <typename Props, typename Fields>
constexpr auto attr_copiers() {
  std::array<void (*)(Props&, const Fields&), 128> out{};
  std::size_t i = 0;
  Fields::for_each_attr([&](auto a) {
    using A = decltype(a);
    out[i++] = [](Props& props, const Fields& f) { props.*A::resolved = *(f.*A::sparse); };
  });
  return out;
}

// For every attribute set in `over`, the resolved value becomes a copy of it.
template <typename Props, typename Fields>
void apply(Props& props, const AttrSet<Fields>& over) {
  static constexpr auto copiers = attr_copiers<Props, Fields>();
  const typename AttrSet<Fields>::Held held = over.held();
  const Fields& f = *over;
  for (std::size_t w = 0; w < held.size(); ++w)
    for (std::uint64_t bits = held[w]; bits != 0; bits &= bits - 1) copiers[w * 64 + std::countr_zero(bits)](props, f);
}

// The sparse set that turns `from` into `to`: every attribute whose values differ, set to `to`'s.
template <typename Props, typename Fields>
AttrSet<Fields> delta(const Props& from, const Props& to) {
  Fields out;
  bool any = false;
  Fields::for_each_attr([&](auto a) {
    using A = decltype(a);
    if (!(from.*A::resolved == to.*A::resolved)) {
      (out.*A::sparse).emplace(to.*A::resolved);
      any = true;
    }
  });
  return any ? AttrSet<Fields>(std::move(out)) : AttrSet<Fields>();
}

// The attributes on which every set agrees, set to that value; no set gives the empty set, one set
// gives every attribute.
template <typename Props, typename Fields>
AttrSet<Fields> common(std::span<const Props* const> sets) {
  if (sets.empty()) return {};
  Fields out;
  Fields::for_each_attr([&](auto a) {
    using A = decltype(a);
    const auto& first = sets[0]->*A::resolved;
    for (std::size_t i = 1; i < sets.size(); ++i) {
      if (!(sets[i]->*A::resolved == first)) return;
    }
    (out.*A::sparse).emplace(first);
  });
  return AttrSet<Fields>(std::move(out));
}

}  // namespace detail

}  // namespace qv::attrs
