#pragma once
// A std::vector held copy-on-write whose every write is asked for by name: copying it copies a
// pointer, reading it reads the shared values, and only edit() (or assigning a whole new list) changes
// them, copying them first when another list holds them.
//
// Unlike SharedVector (doc/shared_vector.hpp), whose non-const accessors write, nothing here writes
// by being reached through a non-const owner: the hundreds of places that read a story's frames
// through a non-const Story read them, and cannot copy the list by accident. A writer says so once:
//
//   std::vector<ItemId>& frames = story.frames.edit();
//
// and then edits a vector of its own. An iterator taken from the list before edit() names the shared
// values, which edit() may leave behind: take its index first.
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "doc/shared.hpp"

namespace qv {

template <class T>
class SharedList {
 public:
  using Vector = std::vector<T>;
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using const_reference = const T&;
  using const_iterator = typename Vector::const_iterator;
  using iterator = const_iterator;
  using const_reverse_iterator = typename Vector::const_reverse_iterator;

  SharedList() = default;
  // Implicit, so that the list is still made and assigned from a std::vector.
  SharedList(Vector values) { set(std::move(values)); }  // NOLINT: made from the vector
  SharedList(std::initializer_list<T> values) { set(Vector(values)); }
  SharedList& operator=(Vector values) {
    set(std::move(values));
    return *this;
  }
  SharedList& operator=(std::initializer_list<T> values) {
    set(Vector(values));
    return *this;
  }

  const Vector& get() const noexcept { return held_ ? *held_ : none(); }
  operator const Vector&() const& noexcept { return get(); }  // NOLINT: read as the vector
  // A list about to go is not read as the vector: the reference would outlive the values it names.
  operator const Vector&() && = delete;

  // The values, this list's own, to be changed: copied first when another list holds them.
  Vector& edit() { return make_mut(held_); }
  // The values, moved out when this list holds them alone (copied when another list shares them);
  // this list is left empty.
  Vector take() {
    Vector out;
    if (held_ && held_.use_count() == 1)
      out = std::move(make_mut(held_));
    else if (held_)
      out = *held_;
    held_.reset();
    return out;
  }
  // Whether no other list holds these values (an empty list holds none).
  bool alone() const noexcept { return !held_ || held_.use_count() == 1; }
  // Empties this list; another list holding the values keeps them.
  void clear() noexcept { held_.reset(); }
  // Whether the two hold one record of values (not merely equal ones).
  bool shares(const SharedList& other) const noexcept { return held_ == other.held_; }

  size_type size() const noexcept { return get().size(); }
  bool empty() const noexcept { return get().empty(); }
  const T* data() const noexcept { return get().data(); }
  const T& operator[](size_type i) const noexcept { return get()[i]; }
  const T& at(size_type i) const { return get().at(i); }
  const T& front() const { return get().front(); }
  const T& back() const { return get().back(); }
  const_iterator begin() const noexcept { return get().begin(); }
  const_iterator end() const noexcept { return get().end(); }
  const_iterator cbegin() const noexcept { return get().begin(); }
  const_iterator cend() const noexcept { return get().end(); }
  const_reverse_iterator rbegin() const noexcept { return get().rbegin(); }
  const_reverse_iterator rend() const noexcept { return get().rend(); }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.held_ == b.held_ || a.get() == b.get();
  }
  friend bool operator==(const SharedList& a, const Vector& b) { return a.get() == b; }

 private:
  static const Vector& none() noexcept {
    static const Vector empty;
    return empty;
  }
  void set(Vector values) {
    if (values.empty())
      held_.reset();
    else
      held_ = share(std::move(values));
  }

  Shared<Vector> held_;
};

}  // namespace qv
