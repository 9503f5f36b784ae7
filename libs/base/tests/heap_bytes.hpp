#pragma once
// The heap's live bytes, for tests that check memory stays flat over many steps.
#include <cstddef>

namespace qv::test {

// The bytes the process holds allocated: the sanitizer runtime's count under AddressSanitizer, whose
// allocator malloc's own statistics do not see, and malloc's otherwise.
std::size_t allocated_bytes();

}  // namespace qv::test
