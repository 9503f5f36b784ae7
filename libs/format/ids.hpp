#pragma once
// JSON forms of the document's ids, shared by every record of the native file: an id, an optional
// id, a list of ids, a map keyed by id and the story link pair; and of the shared parts the maps and
// lists hold.
//
// - An id (`ItemId`, `StoryId`, ...) is a JSON integer from 0 to 2^64 − 1 ("u64"): a fraction or an
//   exponent fails even when whole (12.0), as does a negative or larger number.
// - An optional id is `std::optional<Id>`: null or an absent key reads as unset (the holding record
//   leaves an unset one out).
// - A list of ids is `std::vector<Id>`, an array ("a sequence").
// - A map keyed by id (`IdMap<Id, V>`) is an object whose keys are the ids' decimal digits, written in
//   ascending numeric order ("2" before "10"). On reading, a key must start with a digit and be exactly
//   one JSON number: one that starts with anything else but a minus sign, or holds more than the
//   number ("5 ", "5x"), fails with "invalid value: expected key to be a number in quotes"; a malformed
//   number ("05", "-") with "invalid number"; a negative, fractional or too large one with the integer
//   reader's message ("invalid value: integer `-5`, expected u64", "invalid type: floating point
//   `5.0`, expected u64"). Any value that is not an object: "invalid type: {}, expected a map". A key
//   is never compared with the id inside its record.
// - The story link pair (`Story::link`, a `std::optional<std::pair<StoryId, std::uint64_t>>`) is null
//   or an array of exactly two ids: [parent story, parent revision] ("a tuple of size 2"; "invalid
//   length 1, expected a tuple of size 2"; "invalid length 3, expected fewer elements in array").
// - A shared part (`Shared<T>`) reads as a new, unshared T and writes the T it points at.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "doc/id_map.hpp"
#include "doc/ids.hpp"
#include "doc/shared.hpp"

namespace qv::json {

template <class Tag>
struct Codec<Id<Tag>> {
  static Result<Id<Tag>> read(const Value& v, Setting) {
    auto r = read_integer<std::uint64_t>(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return Id<Tag>{*r};
  }
  static void write(Writer& w, Id<Tag> id) { w.integer(id.value); }
};

// A map key read as an id, by the rules above.
Result<std::uint64_t> read_id_key(std::string_view key);

// The map of entries read in the order of their keys' text ("10" before "2"): put in id order, the
// later of two entries with one id ("-0" and "0") winning, as a repeated key does.
template <class Tag, class V>
IdMap<Id<Tag>, V> id_map_of(std::vector<std::pair<Id<Tag>, V>> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  IdMap<Id<Tag>, V> map;
  map.reserve(entries.size());
  for (auto& [id, value] : entries) map.insert_or_assign(id, std::move(value));
  return map;
}

// The key an id is written under: its decimal digits.
struct IdKeyText {
  char digits[24];
  std::size_t size;
  operator std::string_view() const { return {digits, size}; }
};
inline IdKeyText id_key_text(std::uint64_t id) {
  IdKeyText t;
  t.size = static_cast<std::size_t>(std::to_chars(t.digits, t.digits + sizeof t.digits, id).ptr - t.digits);
  return t;
}

template <class Tag, class V>
struct Codec<IdMap<Id<Tag>, V>> {
  static Result<IdMap<Id<Tag>, V>> read(const Value& v, Setting s) {
    const Object* o = v.if_object();
    if (!o) return std::unexpected(invalid_type(v, "a map"));
    // Keys come in byte order ("10" before "2"): entries are gathered, then put in id order at once.
    std::vector<std::pair<Id<Tag>, V>> entries;
    entries.reserve(o->size());
    for (const Member& m : *o) {
      auto id = read_id_key(m.key);
      if (!id) return std::unexpected(std::move(id.error()));
      auto value = Codec<V>::read(m.value, s);
      if (!value) return std::unexpected(at_key(std::move(value.error()), m.key));
      entries.emplace_back(Id<Tag>{*id}, std::move(*value));
    }
    return id_map_of(std::move(entries));
  }
  static void write(Writer& w, const IdMap<Id<Tag>, V>& map) {
    w.begin_object();
    for (const auto& [id, value] : map) {
      w.key(id_key_text(id.value));
      Codec<V>::write(w, value);
    }
    w.end_object();
  }
};

template <class T>
struct Codec<std::shared_ptr<const T>> {
  static Result<std::shared_ptr<const T>> read(const Value& v, Setting s) {
    // A record its codec can read into a value made beforehand is read in its part: an item is two
    // kilobytes, moved three times on its way into a part otherwise.
    if constexpr (requires(T& t, const Value& x, Setting y) { Codec<T>::read_into(t, x, y); }) {
      auto part = std::make_shared<T>();
      auto r = Codec<T>::read_into(*part, v, s);
      if (!r) return std::unexpected(std::move(r.error()));
      return std::shared_ptr<const T>(std::move(part));
    } else {
      auto r = Codec<T>::read(v, s);
      if (!r) return std::unexpected(std::move(r.error()));
      return std::shared_ptr<const T>(share(std::move(*r)));
    }
  }
  // A missing part has no form: the writer refuses it rather than invent one.
  static void write(Writer& w, const std::shared_ptr<const T>& p) {
    if (p) {
      Codec<T>::write(w, *p);
    } else {
      w.refuse("a shared part is missing");
    }
  }
};

}  // namespace qv::json
