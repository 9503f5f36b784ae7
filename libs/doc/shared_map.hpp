#pragma once
// A map held copy-on-write whose every write is asked for by name, as SharedList
// (doc/shared_list.hpp) holds a vector: copying it copies a pointer, reading it reads the shared
// entries, and only edit() (or assigning a whole new map) changes them, copying them first when
// another map holds them. For a story's tables: a keystroke and the history's record of the story
// copy the story, and with it, before, every entry of its tables.
//
// The entries are an IdMap (doc/id_map.hpp), a vector of key and value sorted by key: a write to one table of a story
// another copy shares (a keystroke in a cell, whose story the history's record holds) copies the
// entries once, one allocation and a pointer a table, where a std::map copied a node a table.
//
// A writer says so once:
//
//   SharedMap<std::uint64_t, Shared<Table>>::Map& tables = story.tables.edit();
//
// and then edits a map of its own. An iterator taken from the map before edit() names the shared
// entries, which edit() may leave behind: take its key first. Putting in or taking out an entry moves
// the entries after it, as in a vector.
//
// Every write takes a new stamp, as a story's text does (doc/story/tracked.hpp): two maps with one
// stamp hold the same entries, so a reader that saw the map at a stamp knows it unchanged while it
// keeps it. An empty map has stamp 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "doc/id_map.hpp"
#include "doc/shared.hpp"
#include "doc/story/tracked.hpp"

namespace qv {

template <class K, class V>
class SharedMap {
 public:
  using Map = IdMap<K, V>;
  using key_type = K;
  using mapped_type = V;
  using value_type = typename Map::value_type;
  using size_type = std::size_t;
  using const_reference = const value_type&;
  using const_iterator = typename Map::const_iterator;
  using iterator = const_iterator;

  SharedMap() = default;
  // Implicit, so that the map is still made and assigned from a std::map.
  SharedMap(Map entries) { set(std::move(entries)); }  // NOLINT: made from the map
  SharedMap(std::initializer_list<value_type> entries) { set(Map(entries)); }
  SharedMap(std::map<K, V> entries) { set(from_entries(std::move(entries))); }  // NOLINT: as from the entries
  SharedMap& operator=(Map entries) {
    set(std::move(entries));
    return *this;
  }
  SharedMap& operator=(std::map<K, V> entries) {
    set(from_entries(std::move(entries)));
    return *this;
  }
  SharedMap& operator=(std::initializer_list<value_type> entries) {
    set(Map(entries));
    return *this;
  }

  const Map& get() const noexcept { return held_ ? *held_ : none(); }
  operator const Map&() const& noexcept { return get(); }  // NOLINT: read as the map
  // A map about to go is not read as the map: the reference would outlive the entries it names.
  operator const Map&() && = delete;

  // The entries, this map's own, to be changed: copied first when another map holds them.
  Map& edit() {
    stamp_ = detail::next_stamp();
    return make_mut(held_);
  }
  // The entries, moved out when this map holds them alone (copied when another map shares them);
  // this map is left empty.
  Map take() {
    Map out;
    if (held_ && held_.use_count() == 1)
      out = std::move(make_mut(held_));
    else if (held_)
      out = *held_;
    clear();
    return out;
  }
  // Whether no other map holds these entries (an empty map holds none).
  bool alone() const noexcept { return !held_ || held_.use_count() == 1; }
  // Empties this map; another map holding the entries keeps them.
  void clear() noexcept {
    held_.reset();
    stamp_ = 0;
  }
  // Whether the two hold one record of entries (not merely equal ones).
  bool shares(const SharedMap& other) const noexcept { return held_ == other.held_; }
  // The stamp of the current entries (0 for none).
  std::uint64_t stamp() const noexcept { return held_ ? stamp_ : 0; }

  size_type size() const noexcept { return get().size(); }
  bool empty() const noexcept { return get().empty(); }
  const_iterator find(const K& key) const { return get().find(key); }
  size_type count(const K& key) const { return get().count(key); }
  bool contains(const K& key) const { return get().contains(key); }
  const V& at(const K& key) const { return get().at(key); }
  const_iterator lower_bound(const K& key) const { return get().lower_bound(key); }
  const_iterator upper_bound(const K& key) const { return get().upper_bound(key); }
  const_iterator begin() const noexcept { return get().begin(); }
  const_iterator end() const noexcept { return get().end(); }
  const_iterator cbegin() const noexcept { return get().begin(); }
  const_iterator cend() const noexcept { return get().end(); }
  auto rbegin() const noexcept { return get().rbegin(); }
  auto rend() const noexcept { return get().rend(); }

  friend bool operator==(const SharedMap& a, const SharedMap& b) {
    return a.held_ == b.held_ || a.get() == b.get();
  }
  friend bool operator==(const SharedMap& a, const Map& b) { return a.get() == b; }

 private:
  static const Map& none() noexcept {
    static const Map empty;
    return empty;
  }
  // The entries of a std::map, which are in key order already: each goes in at the end.
  static Map from_entries(std::map<K, V> entries) {
    Map out;
    out.reserve(entries.size());
    for (auto& [key, value] : entries) out.insert_or_assign(key, std::move(value));
    return out;
  }
  void set(Map entries) {
    if (entries.empty()) {
      clear();
    } else {
      held_ = share(std::move(entries));
      stamp_ = detail::next_stamp();
    }
  }

  Shared<Map> held_;
  std::uint64_t stamp_ = 0;
};

}  // namespace qv
