#pragma once
// Per-context typed memory: values kept between frames under an id and their type, never saved. The
// canvas keeps its press and click state here per pane, the theme its tokens (under the null id), the
// text layer its caches. The toolkit's own storage holds only scalars (int, float, bool, a pointer),
// so values of any other type live in this map; two values of different types never collide even
// under the same id.
//
// Not thread-safe: the interface thread owns it, like the rest of the context.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "kit/id.hpp"

namespace qv::ui {

class Memory {
 public:
  // A copy of the value stored under (id, T), or none. Copies out without allocating for plain
  // values.
  template <typename T>
  std::optional<T> get_temp(Id id) const {
    const T* p = find<T>(id);
    if (p == nullptr) return std::nullopt;
    return *p;
  }
  // The stored value to change in place, or null.
  template <typename T>
  T* get_temp_mut(Id id) {
    return const_cast<T*>(find<T>(id));
  }
  template <typename T>
  T& get_temp_mut_or_default(Id id) {
    return get_temp_mut_or_insert_with<T>(id, [] { return T{}; });
  }
  template <typename T, typename F>
  T& get_temp_mut_or_insert_with(Id id, F&& make) {
    auto& slot = slots_[Key{id, tag<T>()}];
    if (!slot) slot = std::make_unique<Typed<T>>(make());
    return static_cast<Typed<T>&>(*slot).value;
  }
  // Stores the value, replacing one of the same type under the same id.
  template <typename T>
  void insert_temp(Id id, T value) {
    auto& slot = slots_[Key{id, tag<T>()}];
    if (slot) {
      static_cast<Typed<T>&>(*slot).value = std::move(value);
    } else {
      slot = std::make_unique<Typed<T>>(std::move(value));
    }
  }
  template <typename T>
  void remove_temp(Id id) {
    slots_.erase(Key{id, tag<T>()});
  }
  // Takes the value out (the slot is removed); none when absent. The caller may work on it without
  // holding the memory (the layout caches do) and put it back with insert_temp.
  template <typename T>
  std::optional<T> take_temp(Id id) {
    auto it = slots_.find(Key{id, tag<T>()});
    if (it == slots_.end()) return std::nullopt;
    std::optional<T> out(std::move(static_cast<Typed<T>&>(*it->second).value));
    slots_.erase(it);
    return out;
  }

  void clear() { slots_.clear(); }
  std::size_t size() const { return slots_.size(); }

 private:
  struct Slot {
    virtual ~Slot() = default;
  };
  template <typename T>
  struct Typed final : Slot {
    explicit Typed(T v) : value(std::move(v)) {}
    T value;
  };
  // One address per type, the same in every translation unit (an inline variable).
  template <typename T>
  static const void* tag() {
    return &kTag<std::remove_cv_t<T>>;
  }
  template <typename T>
  static inline const char kTag = 0;

  struct Key {
    Id id;
    const void* type;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return static_cast<std::size_t>(k.id.value ^ (reinterpret_cast<std::uintptr_t>(k.type) * 0x9e3779b97f4a7c15ull));
    }
  };

  template <typename T>
  const T* find(Id id) const {
    auto it = slots_.find(Key{id, tag<T>()});
    if (it == slots_.end()) return nullptr;
    return &static_cast<const Typed<T>&>(*it->second).value;
  }

  std::unordered_map<Key, std::unique_ptr<Slot>, KeyHash> slots_;
};

}  // namespace qv::ui
