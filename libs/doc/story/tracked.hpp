#pragma once
// A string or vector that takes a new stamp whenever it may change: the write barrier behind a
// story's edit journal (Story::journal). Reading works as on the container itself (it is one, and
// binds to a const reference of it); every non-const member, called on a non-const value, takes a
// new stamp from the process-wide counter before it hands out write access. So two values with one
// stamp hold the same content: a copy keeps the stamp of what it copied, a value moved from takes a
// new one, and no two values that were ever written get the same one.
//
// What the barrier cannot see: a non-const reference to the underlying container bound to the value
// (`std::string& s = story.text`, a function taking `std::vector<CharRun>&`). Code that does that
// takes a new stamp first (touch()), or goes through untracked() inside an edit that stamps the value
// anew when it ends (Story's own edits).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace qv {

namespace detail {
// A stamp no value has had before: the next value of one process-wide atomic counter (relaxed; only
// uniqueness matters). Never 0.
std::uint64_t next_stamp() noexcept;
}  // namespace detail

template <class Base>
class Tracked : public Base {
 public:
  using Base::Base;
  Tracked() = default;
  Tracked(const Base& b) : Base(b) {}
  Tracked(Base&& b) noexcept : Base(std::move(b)) {}
  // A copy of a long text or list keeps room to grow by a sixteenth: a value is copied to be edited
  // (the edit transaction copies a shared story before it changes it), and without that room the
  // first insertion into the copy would allocate and copy the whole content a second time.
  Tracked(const Tracked& o) : Base(copy_with_room(o)), stamp_(o.stamp_) {}
  Tracked(Tracked&& o) noexcept : Base(std::move(static_cast<Base&>(o))), stamp_(o.stamp_) { o.touch(); }
  ~Tracked() = default;

  Tracked& operator=(const Tracked& o) {
    Base::operator=(static_cast<const Base&>(o));
    stamp_ = o.stamp_;
    return *this;
  }
  Tracked& operator=(Tracked&& o) noexcept {
    if (this != &o) {
      Base::operator=(std::move(static_cast<Base&>(o)));
      stamp_ = o.stamp_;
      o.touch();
    }
    return *this;
  }
  template <class T>
  Tracked& operator=(T&& value) {
    touch();
    Base::operator=(std::forward<T>(value));
    return *this;
  }
  Tracked& operator=(std::initializer_list<typename Base::value_type> list) {
    touch();
    Base::operator=(list);
    return *this;
  }

  // The content as the container itself (where the container's own type must be named, as in ?:).
  const Base& get() const noexcept { return *this; }
  // The stamp of the current content.
  std::uint64_t stamp() const noexcept { return stamp_; }
  // A new stamp, for a change made through a reference the barrier does not see.
  void touch() noexcept { stamp_ = detail::next_stamp(); }
  // Write access without a new stamp, for an edit that stamps the value itself when it is done.
  Base& untracked() noexcept { return *this; }
  void set_stamp(std::uint64_t s) noexcept { stamp_ = s; }

  // ---- Reads (the same as the container's; declared again because the writes below hide them) ----
  decltype(auto) operator[](typename Base::size_type i) const { return Base::operator[](i); }
  decltype(auto) at(typename Base::size_type i) const { return Base::at(i); }
  decltype(auto) front() const { return Base::front(); }
  decltype(auto) back() const { return Base::back(); }
  auto data() const { return Base::data(); }
  auto begin() const { return Base::begin(); }
  auto end() const { return Base::end(); }
  auto rbegin() const { return Base::rbegin(); }
  auto rend() const { return Base::rend(); }

  // ---- Writes: each takes a new stamp first ----
  decltype(auto) operator[](typename Base::size_type i) { touch(); return Base::operator[](i); }
  decltype(auto) at(typename Base::size_type i) { touch(); return Base::at(i); }
  decltype(auto) front() { touch(); return Base::front(); }
  decltype(auto) back() { touch(); return Base::back(); }
  auto data() { touch(); return Base::data(); }
  auto begin() { touch(); return Base::begin(); }
  auto end() { touch(); return Base::end(); }
  auto rbegin() { touch(); return Base::rbegin(); }
  auto rend() { touch(); return Base::rend(); }
  template <class... A>
  decltype(auto) assign(A&&... a) { touch(); return Base::assign(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) insert(A&&... a) { touch(); return Base::insert(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) emplace(A&&... a) { touch(); return Base::emplace(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) erase(A&&... a) { touch(); return Base::erase(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) push_back(A&&... a) { touch(); return Base::push_back(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) emplace_back(A&&... a) { touch(); return Base::emplace_back(std::forward<A>(a)...); }
  void pop_back() { touch(); Base::pop_back(); }
  template <class... A>
  decltype(auto) resize(A&&... a) { touch(); return Base::resize(std::forward<A>(a)...); }
  void clear() noexcept { touch(); Base::clear(); }
  void swap(Tracked& o) noexcept {
    Base::swap(o);
    std::swap(stamp_, o.stamp_);
  }
  void swap(Base& o) noexcept { touch(); Base::swap(o); }
  // Strings only (never instantiated for a vector).
  template <class... A>
  decltype(auto) append(A&&... a) { touch(); return Base::append(std::forward<A>(a)...); }
  template <class... A>
  decltype(auto) replace(A&&... a) { touch(); return Base::replace(std::forward<A>(a)...); }
  template <class T>
  Tracked& operator+=(T&& v) { touch(); Base::operator+=(std::forward<T>(v)); return *this; }

 private:
  static constexpr std::size_t kRoomFrom = 1024;

  static Base copy_with_room(const Base& o) {
    if (o.size() < kRoomFrom) return o;
    Base b;
    b.reserve(o.size() + o.size() / 16);
    b.insert(b.end(), o.begin(), o.end());
    return b;
  }

  std::uint64_t stamp_ = detail::next_stamp();
};

template <class Base>
void swap(Tracked<Base>& a, Tracked<Base>& b) noexcept {
  a.swap(b);
}

}  // namespace qv
