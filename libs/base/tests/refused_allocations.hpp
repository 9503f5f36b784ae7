#pragma once
// The global operator new and delete of a test binary that has allocations fail on purpose: an
// allocation fails (std::bad_alloc, or null from the nothrow forms) whenever refuse_allocation says
// so. Included by one source of the binary, which defines refuse_allocation; a second source that
// includes it fails to link, as two definitions of operator new would.
#include <cstddef>
#include <cstdlib>
#include <new>

// The deletes are kept out of line: inlined where a new-expression's pointer is freed, g++ takes
// their free() for a mismatch with the operator new it saw allocate, and warns at every such place.

// Whether the allocation of `size` bytes now being made is to fail. Called on every thread.
bool refuse_allocation(std::size_t size) noexcept;

void* operator new(std::size_t n) {
  if (refuse_allocation(n)) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (refuse_allocation(n)) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
