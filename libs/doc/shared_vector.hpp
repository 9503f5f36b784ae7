#pragma once
// A std::vector held copy-on-write, as the document's parts are (doc/shared.hpp): copying it copies a
// pointer, and a write through a non-const accessor first makes the values this list's own when
// another copy holds them. For lists that an edit seldom changes but that every copy of their owner
// would otherwise copy whole: a table's rows, which a keystroke in one of its cells leaves alone.
//
// Reads see the std::vector itself (get(), or the conversion to const std::vector&). The non-const
// accessors (operator[], begin, end, front, back and every edit) write, so loops that only read take
// the list as const. An edit given a position (insert, erase) reads its index before it makes the
// values its own, so an iterator from the shared values still names the same place.
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "doc/shared.hpp"

namespace qv {

template <class T>
class SharedVector {
 public:
  using Vector = std::vector<T>;
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = typename Vector::iterator;
  using const_iterator = typename Vector::const_iterator;

  SharedVector() = default;
  // Implicit, so that the list is still made and assigned from a std::vector.
  SharedVector(Vector values) { set(std::move(values)); }
  SharedVector(std::initializer_list<T> values) { set(Vector(values)); }
  SharedVector(size_type n, const T& value) { set(Vector(n, value)); }
  explicit SharedVector(size_type n) { set(Vector(n)); }
  SharedVector& operator=(Vector values) {
    set(std::move(values));
    return *this;
  }
  SharedVector& operator=(std::initializer_list<T> values) {
    set(Vector(values));
    return *this;
  }

  const Vector& get() const noexcept { return held_ ? *held_ : none(); }
  operator const Vector&() const& noexcept { return get(); }  // NOLINT: read as the vector
  // A list about to go is not read as the vector: moving the values out is take(), as a conversion
  // would copy them and leave this list holding them still.
  operator const Vector&() && = delete;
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
  // The values, this list's own: copied first when another list holds them.
  Vector& mut() { return make_mut(held_); }
  // Whether the two hold one record of values (not merely equal ones).
  bool shares(const SharedVector& other) const noexcept { return held_ == other.held_; }

  size_type size() const noexcept { return get().size(); }
  bool empty() const noexcept { return get().empty(); }
  const T* data() const noexcept { return get().data(); }
  const T& operator[](size_type i) const noexcept { return get()[i]; }
  T& operator[](size_type i) { return mut()[i]; }
  const T& at(size_type i) const { return get().at(i); }
  T& at(size_type i) { return mut().at(i); }
  const T& front() const { return get().front(); }
  T& front() { return mut().front(); }
  const T& back() const { return get().back(); }
  T& back() { return mut().back(); }
  const_iterator begin() const noexcept { return get().begin(); }
  const_iterator end() const noexcept { return get().end(); }
  const_iterator cbegin() const noexcept { return get().begin(); }
  const_iterator cend() const noexcept { return get().end(); }
  iterator begin() { return mut().begin(); }
  iterator end() { return mut().end(); }

  void clear() noexcept { held_.reset(); }
  void reserve(size_type n) { mut().reserve(n); }
  void resize(size_type n) { mut().resize(n); }
  void resize(size_type n, const T& value) { mut().resize(n, value); }
  void assign(size_type n, const T& value) { set(Vector(n, value)); }
  template <class It>
  void assign(It first, It last) {
    set(Vector(first, last));
  }
  void push_back(T value) { mut().push_back(std::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return mut().emplace_back(std::forward<Args>(args)...);
  }
  void pop_back() { mut().pop_back(); }
  iterator insert(const_iterator at, T value) {
    const difference_type i = at - get().begin();
    Vector& v = mut();
    return v.insert(v.begin() + i, std::move(value));
  }
  iterator insert(const_iterator at, size_type n, const T& value) {
    const difference_type i = at - get().begin();
    Vector& v = mut();
    return v.insert(v.begin() + i, n, value);
  }
  template <class It>
  iterator insert(const_iterator at, It first, It last) {
    const difference_type i = at - get().begin();
    Vector& v = mut();
    return v.insert(v.begin() + i, first, last);
  }
  iterator erase(const_iterator at) {
    const difference_type i = at - get().begin();
    Vector& v = mut();
    return v.erase(v.begin() + i);
  }
  iterator erase(const_iterator first, const_iterator last) {
    const difference_type i = first - get().begin();
    const difference_type j = last - get().begin();
    Vector& v = mut();
    return v.erase(v.begin() + i, v.begin() + j);
  }

  friend bool operator==(const SharedVector& a, const SharedVector& b) {
    return a.held_ == b.held_ || a.get() == b.get();
  }
  friend bool operator==(const SharedVector& a, const Vector& b) { return a.get() == b; }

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
