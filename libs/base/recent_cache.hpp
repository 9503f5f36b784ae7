#pragma once
// A bounded memo of recent results under string keys, for work that is a pure function of its key and
// comes back often (shaping a paragraph that an edit left alone, looking a word up again).
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

namespace qv {

// Entries live in two generations. New entries go into the current one until it holds `budget` bytes
// (each entry counted at the cost its keeper gives, plus its key and an allowance for the map's
// node); then the current generation becomes the previous one and the one before is dropped. An entry
// found in the previous generation moves back into the current one. So at most twice the budget is
// held, and a working set that fits in one generation is kept whole however often it is used.
//
// Not thread-safe: each thread keeps its own (thread_local), which also keeps lookups free of locks.
template <class Value>
class RecentCache {
 public:
  explicit RecentCache(std::size_t budget) : budget_(budget) { current_.max_load_factor(kLoadFactor); }

  // The value kept under the key, or null.
  const Value* find(const std::string& key) {
    if (const auto it = current_.find(key); it != current_.end()) return &it->second.value;
    const auto old = previous_.find(key);
    if (old == previous_.end()) return nullptr;
    auto node = previous_.extract(old);
    const std::size_t cost = node.mapped().cost;
    make_room(cost);
    bytes_ += cost;
    return &current_.insert(std::move(node)).position->second.value;
  }

  // Keeps the value under a key that find() did not find; an entry that alone would exceed the budget
  // is not kept.
  void keep(const std::string& key, Value value, std::size_t cost) {
    cost += key.size() + kNodeBytes;
    if (cost > budget_) return;
    make_room(cost);
    if (current_.try_emplace(key, Entry{std::move(value), cost}).second) bytes_ += cost;
  }

  // Bytes counted in the current generation.
  std::size_t bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kNodeBytes = 96;
  // Most look-ups miss (new text) and each miss walks its bucket's nodes, every one a cache miss of
  // its own; with a quarter as many entries as buckets most misses find their bucket empty and read
  // no node. The buckets cost 32 bytes an entry, little beside the entries.
  static constexpr float kLoadFactor = 0.25f;

  struct Entry {
    Value value;
    std::size_t cost;
  };
  using Map = std::unordered_map<std::string, Entry>;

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
