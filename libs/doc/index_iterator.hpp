#pragma once
// A random-access iterator that reads its container by index (operator[]): for the lists held in
// shared blocks (BlockList, CellBlocks), whose elements do not sit in one array. It holds the container
// and an index, so through a non-const one each element reached goes through the container's non-const
// operator[], which makes its block the container's own. IndexedList gives such a container the member
// types and the iterators of a standard sequence.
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

// The member types and begin/end of a sequence read by index, for a container `List` of T that has
// operator[] and size() (derived from this: class List : public IndexedList<List, T>). Being a
// dependent base, its names are not found unqualified inside a class template: such a container says
// `using typename IndexedList<...>::iterator;` for the ones it uses in its own declarations.
template <class List, class T>
class IndexedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = IndexIterator<List, T, false>;
  using const_iterator = IndexIterator<List, T, true>;

  const_iterator begin() const noexcept { return {self(), 0}; }
  const_iterator end() const noexcept { return {self(), self()->size()}; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  iterator begin() noexcept { return {self(), 0}; }
  iterator end() noexcept { return {self(), self()->size()}; }

 private:
  const List* self() const noexcept { return static_cast<const List*>(this); }
  List* self() noexcept { return static_cast<List*>(this); }
};

}  // namespace qv
