#pragma once
// Copy-on-write: how every shared part of a document is held and changed.
//
// Spreads, items, stories, notes, tables, anchored objects, styles and assets sit behind
// Shared<T> = std::shared_ptr<const T>. Copying whatever holds them copies pointers, never the parts,
// so a document copy (an undo snapshot, the edit transaction's working copy, the render worker's
// view) costs only its lists of pointers. Nobody writes through a pointer that someone else may hold:
// an edit first calls make_mut on its own pointer, which copies the part when another holder exists
// and puts the copy in its place. Only the parts on the way to a change are copied (a changed group
// member copies that member and the groups above it, nothing beside them), and other holders never
// see the change. A part's own copy constructor must stay shallow for this to be cheap: it copies the
// pointers it holds, not what they point at.
//
// What make_mut relies on:
// - Parts are made by share() or make_mut, never by make_shared<const T>: the object itself is then
//   not const, so writing through the reference make_mut gives is defined.
// - No other thread keeps a weak_ptr to a part (a memo that keeps one locks it only on the thread
//   that changes the part), so a use count of 1 means this pointer is the only holder and no one can
//   gain another reference except through it meanwhile.
// - The pointer being changed belongs to one thread. Other threads may hold copies of the part and
//   drop them at any moment; the acquire fence after reading a count of 1 orders their last reads
//   (released by the drop) before our writes.
//
// The parts that most translation units copy on write (spreads, stories, items, notes, tables, the
// lists holding them, ...) declare share and make_mut extern beside their types and have them
// instantiated once, in doc/shared.cpp: each instantiation brings in the part's make_shared control
// block (its constructor, disposal and the part's destructor), which every sanitized library and
// test batch otherwise generated again. A part not listed is instantiated where it is used, as
// before; listing one means adding it to both places: QV_SHARED_EXTERN(T) beside the type,
// QV_SHARED_INSTANTIATE(T) in doc/shared.cpp (a type with commas in it is written as it stands).
#include <atomic>
#include <memory>
#include <utility>

namespace qv {

template <class T>
using Shared = std::shared_ptr<const T>;

// A new part with a single holder.
template <class T>
Shared<T> share(T value) {
  return std::make_shared<T>(std::move(value));
}

// Writable access to the part `p` points at, copied first when anything else holds it; a null
// pointer gets a default part.
template <class T>
T& make_mut(Shared<T>& p) {
  if (!p) {
    p = std::make_shared<T>();
  } else if (p.use_count() != 1) {
    p = std::make_shared<T>(*p);
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return const_cast<T&>(*p);
}

// share and make_mut of one part type declared extern beside the type, and instantiated in
// doc/shared.cpp (see the comment above).
#define QV_SHARED_EXTERN(...)                               \
  extern template Shared<__VA_ARGS__> share(__VA_ARGS__); \
  extern template __VA_ARGS__& make_mut(Shared<__VA_ARGS__>&)
#define QV_SHARED_INSTANTIATE(...)                   \
  template Shared<__VA_ARGS__> share(__VA_ARGS__); \
  template __VA_ARGS__& make_mut(Shared<__VA_ARGS__>&)

}  // namespace qv
