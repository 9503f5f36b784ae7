#pragma once
// A bounded memo of recent results under string keys, for work that is a pure function of its key and
// comes back often (shaping a paragraph that an edit left alone, looking a word up again).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace qv {

// Entries live in two generations. New entries go into the current one until it holds `budget` bytes
// (each entry counted at the cost its keeper gives, plus its key and an allowance for the map's
// node); then the current generation becomes the previous one and the one before is dropped. An entry
// found in the previous generation moves back into the current one. So at most twice the budget is
// held, and a working set that fits in one generation is kept whole however often it is used.
//
// A key is hashed once, by hash_of or by a caller that has hashed it already (to pick a shard, say)
// and hands the hash in with it: the two generations, their rehashing and the move of an entry from
// one to the other all use the hash kept beside the key. A caller that gives a hash gives
// hash_of(key) or another hash that is always the same for the same key, at every find and keep.
//
// Not thread-safe: each thread keeps its own (thread_local), which also keeps lookups free of locks.
template <class Value>
class RecentCache {
 public:
  explicit RecentCache(std::size_t budget) : budget_(budget) { current_.max_load_factor(kLoadFactor); }

  static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // The value kept under the key, or null.
  const Value* find(std::string_view key) { return find(key, hash_of(key)); }
  const Value* find(std::string_view key, std::size_t hash) {
    const Probe probe{key, hash};
    if (const auto it = current_.find(probe); it != current_.end()) return &it->second.value;
    if (previous_.empty()) return nullptr;
    const auto old = previous_.find(probe);
    if (old == previous_.end()) return nullptr;
    auto node = previous_.extract(old);
    const std::size_t cost = node.mapped().cost;
    make_room(cost);
    bytes_ += cost;
    return &current_.insert(std::move(node)).position->second.value;
  }

  // Keeps the value under a key that find() did not find; an entry that alone would exceed the budget
  // is not kept.
  void keep(std::string_view key, Value value, std::size_t cost) { keep(key, hash_of(key), std::move(value), cost); }
  void keep(std::string_view key, std::size_t hash, Value value, std::size_t cost) {
    cost += key.size() + kNodeBytes;
    if (cost > budget_) return;
    make_room(cost);
    if (current_.find(Probe{key, hash}) != current_.end()) return;
    current_.emplace(Key{std::string(key), hash}, Entry{std::move(value), cost});
    bytes_ += cost;
  }

  // Bytes counted in the current generation.
  std::size_t bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kNodeBytes = 96;
  // Most look-ups miss (new text) and each miss walks its bucket's nodes, every one a cache miss of
  // its own; with a quarter as many entries as buckets most misses find their bucket empty and read
  // no node. The buckets cost 32 bytes an entry, little beside the entries.
  static constexpr float kLoadFactor = 0.25f;

  struct Key {
    std::string bytes;
    std::size_t hash;
  };
  // A key looked up without a copy of its bytes.
  struct Probe {
    std::string_view bytes;
    std::size_t hash;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const Key& k) const noexcept { return k.hash; }
    std::size_t operator()(const Probe& k) const noexcept { return k.hash; }
  };
  // The hashes first: two keys in one bucket seldom have the same one, and a differing hash spares
  // the comparison of their bytes.
  struct KeyEq {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return a.hash == b.hash && std::string_view(a.bytes) == std::string_view(b.bytes);
    }
  };
  struct Entry {
    Value value;
    std::size_t cost;
  };
  using Map = std::unordered_map<Key, Entry, KeyHash, KeyEq>;

  void make_room(std::size_t cost) {
    if (bytes_ + cost <= budget_) return;
    previous_ = std::move(current_);
    current_ = Map{};
    current_.max_load_factor(kLoadFactor);
    bytes_ = 0;
  }

  std::size_t budget_;
  Map current_, previous_;
  std::size_t bytes_ = 0;
};

}  // namespace qv
