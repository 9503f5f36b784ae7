#pragma once
// A bounded memo of recent results under string keys, for work that is a pure function of its key and
// comes back often (shaping a paragraph that an edit left alone, looking a word up again).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// Entries live in two generations. New entries go into the current one until it holds `budget` bytes
// (each entry counted at the cost its keeper gives, plus its key and an allowance for its share of the
// table); then the current generation becomes the previous one and the one before is dropped. An
// entry found in the previous generation moves back into the current one. So at most twice the budget
// is held, and a working set that fits in one generation is kept whole however often it is used.
//
// A key is hashed once, by hash_of or by a caller that has hashed it already (to pick a shard, say)
// and hands the hash in with it: the two generations, their growth and the move of an entry from one
// to the other all use the hash kept beside the key. A caller that gives a hash gives hash_of(key) or
// another hash that is always the same for the same key, at every find and keep.
//
// Not thread-safe: each thread keeps its own (thread_local), which also keeps lookups free of locks.
template <class Value>
class RecentCache {
 public:
  explicit RecentCache(std::size_t budget) : budget_(budget) {}

  static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // The value kept under the key, or null. The pointer holds until the next find or keep.
  const Value* find(std::string_view key) { return find(key, hash_of(key)); }
  const Value* find(std::string_view key, std::size_t hash) {
    const std::uint64_t h = stored(hash);
    if (const std::size_t i = current_.find(key, h); i != Generation::npos) return &current_.entries[i].value;
    if (previous_.entries.empty()) return nullptr;
    const std::size_t old = previous_.find(key, h);
    if (old == Generation::npos) return nullptr;
    // Taken out of the previous generation, which is never looked in again for this key: it is found
    // in the current one first, and the previous one is dropped before the current one is left behind.
    typename Generation::Entry& e = previous_.entries[old];
    const std::size_t cost = e.cost;
    Value value = std::move(e.value);
    make_room(cost);
    bytes_ += cost;
    return &current_.add(key, h, std::move(value), cost);
  }

  // The value kept under the key, or null, as find() gives it but leaving every entry where it is:
  // nothing moves and nothing is dropped, so the pointers peek gives all hold until the next find or
  // keep. `old` tells whether the entry is in the previous generation, which find() would move back
  // into the current one: a caller that peeks to read many values at once finds those afterwards, so
  // that the entries it used stay kept as they would have.
  const Value* peek(std::string_view key, std::size_t hash, bool& old) const {
    const std::uint64_t h = stored(hash);
    old = false;
    if (const std::size_t i = current_.find(key, h); i != Generation::npos) return &current_.entries[i].value;
    if (previous_.entries.empty()) return nullptr;
    const std::size_t i = previous_.find(key, h);
    if (i == Generation::npos) return nullptr;
    old = true;
    return &previous_.entries[i].value;
  }

  // Keeps the value under a key that find() did not find; an entry that alone would exceed the budget
  // is not kept.
  void keep(std::string_view key, Value value, std::size_t cost) { keep(key, hash_of(key), std::move(value), cost); }
  void keep(std::string_view key, std::size_t hash, Value value, std::size_t cost) {
    cost += key.size() + kNodeBytes;
    if (cost > budget_) return;
    make_room(cost);
    const std::uint64_t h = stored(hash);
    if (current_.find(key, h) != Generation::npos) return;
    current_.add(key, h, std::move(value), cost);
    bytes_ += cost;
  }

  // Bytes counted in the current generation.
  std::size_t bytes() const { return bytes_; }

 private:
  // What each entry is counted for beyond its value and key: about what its record and its slots take.
  static constexpr std::size_t kNodeBytes = 96;

  // A hash as the table keeps it: never 0, which marks a free slot.
  static std::uint64_t stored(std::size_t hash) { return std::uint64_t(hash) | 1; }

  // One generation: an open table of slots, at most half full, each holding an entry's hash beside its
  // index, so that a look-up that misses (most do, for new text) reads one slot and no entry; the
  // entries in a list of their own, their keys one after another in one string.
  struct Generation {
    static constexpr std::size_t npos = std::size_t(-1);
    struct Slot {
      std::uint64_t hash = 0;  // 0: free
      std::size_t index = 0;
    };
    struct Entry {
      std::uint64_t hash;
      std::size_t key_at, key_len;
      Value value;
      std::size_t cost;
    };
    std::vector<Slot> slots;
    std::vector<Entry> entries;
    std::string keys;
    int bits = 0;

    // Slots are taken from the hash's high bits after a multiplication, so keys that share their low
    // bits (a shard's keys, say) still spread over the table.
    std::size_t slot_of(std::uint64_t h) const { return std::size_t((h * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }

    std::size_t find(std::string_view key, std::uint64_t h) const {
      if (slots.empty()) return npos;
      const std::size_t mask = slots.size() - 1;
      for (std::size_t at = slot_of(h);; at = (at + 1) & mask) {
        const Slot& s = slots[at];
        if (s.hash == 0) return npos;
        if (s.hash == h) {
          const Entry& e = entries[s.index];
          if (std::string_view(keys).substr(e.key_at, e.key_len) == key) return s.index;
        }
      }
    }

    Value& add(std::string_view key, std::uint64_t h, Value value, std::size_t cost) {
      if (2 * (entries.size() + 1) > slots.size()) grow();
      entries.push_back({h, keys.size(), key.size(), std::move(value), cost});
      keys.append(key);
      place(h, entries.size() - 1);
      return entries.back().value;
    }

    void place(std::uint64_t h, std::size_t index) {
      const std::size_t mask = slots.size() - 1;
      std::size_t at = slot_of(h);
      while (slots[at].hash != 0) at = (at + 1) & mask;
      slots[at] = {h, index};
    }

    void grow() {
      bits = slots.empty() ? 4 : bits + 1;
      slots.assign(std::size_t{1} << bits, Slot{});
      for (std::size_t i = 0; i < entries.size(); ++i) place(entries[i].hash, i);
    }
  };

  void make_room(std::size_t cost) {
    if (bytes_ + cost <= budget_) return;
    previous_ = std::move(current_);
    current_ = Generation{};
    bytes_ = 0;
  }

  std::size_t budget_;
  Generation current_, previous_;
  std::size_t bytes_ = 0;
};

}  // namespace qv
