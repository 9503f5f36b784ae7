#pragma once
// A random-access iterator that reads its container by index (operator[]): for the lists held in
// shared blocks (BlockList, CellBlocks), whose elements do not sit in one array. It holds the container
// and an index, so through a non-const one each element reached goes through the container's non-const
// operator[], which makes its block the container's own.
#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace qv {

template <class Container, class T, bool Const>
class IndexIterator {
 public:
  using List = std::conditional_t<Const, const Container, Container>;
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using reference = std::conditional_t<Const, const T&, T&>;
  using pointer = std::conditional_t<Const, const T*, T*>;

  IndexIterator() = default;
  IndexIterator(List* list, std::size_t i) : list_(list), i_(i) {}
  template <bool Other, class = std::enable_if_t<Const && !Other>>
  IndexIterator(const IndexIterator<Container, T, Other>& other) : list_(other.list_), i_(other.i_) {}

  reference operator*() const { return (*list_)[i_]; }
  pointer operator->() const { return &(*list_)[i_]; }
  reference operator[](difference_type n) const {
    return (*list_)[static_cast<std::size_t>(static_cast<difference_type>(i_) + n)];
  }
  IndexIterator& operator++() { ++i_; return *this; }
  IndexIterator operator++(int) { IndexIterator t = *this; ++i_; return t; }
  IndexIterator& operator--() { --i_; return *this; }
  IndexIterator operator--(int) { IndexIterator t = *this; --i_; return t; }
  IndexIterator& operator+=(difference_type n) {
    i_ = static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
    return *this;
  }
  IndexIterator& operator-=(difference_type n) { return *this += -n; }
  friend IndexIterator operator+(IndexIterator a, difference_type n) { return a += n; }
  friend IndexIterator operator+(difference_type n, IndexIterator a) { return a += n; }
  friend IndexIterator operator-(IndexIterator a, difference_type n) { return a -= n; }
  friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
    return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
  }
  friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.i_ == b.i_; }
  friend auto operator<=>(const IndexIterator& a, const IndexIterator& b) { return a.i_ <=> b.i_; }
  std::size_t index() const { return i_; }

 private:
  template <class, class, bool>
  friend class IndexIterator;
  List* list_ = nullptr;
  std::size_t i_ = 0;
};

}  // namespace qv
