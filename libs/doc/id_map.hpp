#pragma once
// IdMap: the ordered map a document keeps its stories and assets in, by id.
//
// A sorted vector of (key, value) pairs rather than a node tree. A document is copied for every edit
// (the edit transaction's working copy, each undo step), and copying the map is the bulk of that
// copy: one allocation and a run of pointer copies here, against one allocation per entry for a
// tree (2,000 stories cost some 7 µs this way and over 100 µs as std::map). Lookups are binary
// searches; inserting or erasing moves the entries after it, which for the few thousand entries a
// document holds is cheaper than the allocation a tree makes.
//
// Unlike std::map, inserting or erasing invalidates every iterator and reference into the map, and
// entries are pairs of a non-const key and a value: a caller must never change a key in place.
//
// A SharedMap (doc/shared_map.hpp) holds its entries in one too, with the members of std::map its
// users ask for beside these (count, at, upper_bound, try_emplace, erase_if).
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace qv {

template <class K, class V>
class IdMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using size_type = std::size_t;

  IdMap() = default;
  // Of entries with the same key the last one stays.
  IdMap(std::initializer_list<value_type> entries) {
    for (const value_type& e : entries) insert_or_assign(e.first, e.second);
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  auto rbegin() const { return entries_.rbegin(); }
  auto rend() const { return entries_.rend(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }

  // The first entry whose key is not less than `key`.
  iterator lower_bound(const K& key) { return std::lower_bound(begin(), end(), key, less_key); }
  const_iterator lower_bound(const K& key) const { return std::lower_bound(begin(), end(), key, less_key); }
  // The first entry whose key is greater than `key`.
  iterator upper_bound(const K& key) { return std::upper_bound(begin(), end(), key, key_less); }
  const_iterator upper_bound(const K& key) const { return std::upper_bound(begin(), end(), key, key_less); }

  iterator find(const K& key) {
    const iterator it = lower_bound(key);
    return it != end() && it->first == key ? it : end();
  }
  const_iterator find(const K& key) const {
    const const_iterator it = lower_bound(key);
    return it != end() && it->first == key ? it : end();
  }
  bool contains(const K& key) const { return find(key) != end(); }
  std::size_t count(const K& key) const { return contains(key) ? 1 : 0; }
  // As std::map's: the value under `key`, std::out_of_range when there is none.
  V& at(const K& key) {
    const iterator it = find(key);
    if (it == end()) throw std::out_of_range("no entry for the key");
    return it->second;
  }
  const V& at(const K& key) const {
    const const_iterator it = find(key);
    if (it == end()) throw std::out_of_range("no entry for the key");
    return it->second;
  }
  // The value under `key`, or null.
  V* get(const K& key) {
    const iterator it = find(key);
    return it == end() ? nullptr : &it->second;
  }
  const V* get(const K& key) const {
    const const_iterator it = find(key);
    return it == end() ? nullptr : &it->second;
  }

  // Adds the entry unless the key is taken; the entry under the key, and whether it was added.
  std::pair<iterator, bool> emplace(K key, V value) {
    const iterator it = lower_bound(key);
    if (it != end() && it->first == key) return {it, false};
    return {entries_.emplace(it, std::move(key), std::move(value)), true};
  }
  // As std::map's: the entry under `key` made of `args` when there is none; the one there else.
  template <class... A>
  std::pair<iterator, bool> try_emplace(const K& key, A&&... args) {
    const iterator it = lower_bound(key);
    if (it != end() && it->first == key) return {it, false};
    return {entries_.emplace(it, std::piecewise_construct, std::forward_as_tuple(key),
                             std::forward_as_tuple(std::forward<A>(args)...)),
            true};
  }
  // Adds the entry or replaces the value under its key; whether it was added.
  std::pair<iterator, bool> insert_or_assign(K key, V value) {
    const iterator it = lower_bound(key);
    if (it != end() && it->first == key) {
      it->second = std::move(value);
      return {it, false};
    }
    return {entries_.emplace(it, std::move(key), std::move(value)), true};
  }
  // The value under `key`, default-made when the key is new.
  V& operator[](const K& key) { return emplace(key, V{}).first->second; }

  // The number of entries removed (0 or 1).
  std::size_t erase(const K& key) {
    const iterator it = find(key);
    if (it == end()) return 0;
    entries_.erase(it);
    return 1;
  }
  iterator erase(const_iterator it) { return entries_.erase(it); }
  // Takes out every entry `pred` picks; gives how many.
  template <class P>
  std::size_t erase_if(P pred) {
    return std::erase_if(entries_, pred);
  }

  friend bool operator==(const IdMap&, const IdMap&) = default;

 private:
  static bool less_key(const value_type& e, const K& key) { return e.first < key; }
  static bool key_less(const K& key, const value_type& e) { return key < e.first; }

  std::vector<value_type> entries_;
};

}  // namespace qv
