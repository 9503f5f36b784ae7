#pragma once
// A map held copy-on-write whose every write is asked for by name, as SharedList
// (doc/shared_list.hpp) holds a vector: copying it copies a pointer, reading it reads the shared
// entries, and only edit() (or assigning a whole new map) changes them, copying them first when
// another map holds them. For a story's tables: a keystroke and the history's record of the story
// copy the story, and with it, before, every entry of its tables.
//
// The entries are a FlatMap, a vector of key and value sorted by key: a write to one table of a story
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
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "doc/shared.hpp"
#include "doc/story/tracked.hpp"

namespace qv {

// The entries of a SharedMap: the members of std::map its users need, over a vector sorted by key.
template <class K, class V>
class FlatMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using Entries = std::vector<value_type>;
  using iterator = typename Entries::iterator;
  using const_iterator = typename Entries::const_iterator;
  using size_type = std::size_t;

  FlatMap() = default;
  FlatMap(std::initializer_list<value_type> entries) {
    for (const value_type& e : entries) insert_or_assign(e.first, e.second);
  }
  // The entries of a std::map, which are in key order already.
  explicit FlatMap(std::map<K, V> entries) {
    entries_.reserve(entries.size());
    for (auto& [key, value] : entries) entries_.emplace_back(key, std::move(value));
  }

  size_type size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  void clear() noexcept { entries_.clear(); }
  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  auto rbegin() const noexcept { return entries_.rbegin(); }
  auto rend() const noexcept { return entries_.rend(); }

  iterator lower_bound(const K& key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key, key_before);
  }
  const_iterator lower_bound(const K& key) const {
    return std::lower_bound(entries_.begin(), entries_.end(), key, key_before);
  }
  iterator upper_bound(const K& key) {
    return std::upper_bound(entries_.begin(), entries_.end(), key, before_key);
  }
  const_iterator upper_bound(const K& key) const {
    return std::upper_bound(entries_.begin(), entries_.end(), key, before_key);
  }
  iterator find(const K& key) {
    const iterator at = lower_bound(key);
    return at != entries_.end() && at->first == key ? at : entries_.end();
  }
  const_iterator find(const K& key) const {
    const const_iterator at = lower_bound(key);
    return at != entries_.end() && at->first == key ? at : entries_.end();
  }
  bool contains(const K& key) const { return find(key) != entries_.end(); }
  size_type count(const K& key) const { return contains(key) ? 1 : 0; }
  V& at(const K& key) {
    const iterator it = find(key);
    if (it == entries_.end()) throw std::out_of_range("no entry for the key");
    return it->second;
  }
  const V& at(const K& key) const {
    const const_iterator it = find(key);
    if (it == entries_.end()) throw std::out_of_range("no entry for the key");
    return it->second;
  }
  // The value under `key`, a default one put in when there is none.
  V& operator[](const K& key) { return try_emplace(key).first->second; }

  // As std::map's: the entry under `key` made of `args` when there is none; the one there else.
  template <class... A>
  std::pair<iterator, bool> try_emplace(const K& key, A&&... args) {
    const iterator at = lower_bound(key);
    if (at != entries_.end() && at->first == key) return {at, false};
    return {entries_.emplace(at, std::piecewise_construct, std::forward_as_tuple(key),
                             std::forward_as_tuple(std::forward<A>(args)...)),
            true};
  }
  template <class... A>
  std::pair<iterator, bool> emplace(const K& key, A&&... args) {
    return try_emplace(key, std::forward<A>(args)...);
  }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
    const iterator at = lower_bound(key);
    if (at != entries_.end() && at->first == key) {
      at->second = std::forward<M>(value);
      return {at, false};
    }
    return {entries_.emplace(at, key, std::forward<M>(value)), true};
  }
  iterator erase(const_iterator at) { return entries_.erase(at); }
  size_type erase(const K& key) {
    const iterator at = find(key);
    if (at == entries_.end()) return 0;
    entries_.erase(at);
    return 1;
  }
  // Takes out every entry `pred` picks; gives how many.
  template <class P>
  size_type erase_if(P pred) {
    return std::erase_if(entries_, pred);
  }

  friend bool operator==(const FlatMap&, const FlatMap&) = default;

 private:
  static bool key_before(const value_type& e, const K& key) { return e.first < key; }
  static bool before_key(const K& key, const value_type& e) { return key < e.first; }

  Entries entries_;
};

template <class K, class V>
class SharedMap {
 public:
  using Map = FlatMap<K, V>;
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
  SharedMap(std::map<K, V> entries) { set(Map(std::move(entries))); }  // NOLINT: as from the entries
  SharedMap& operator=(Map entries) {
    set(std::move(entries));
    return *this;
  }
  SharedMap& operator=(std::map<K, V> entries) {
    set(Map(std::move(entries)));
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
