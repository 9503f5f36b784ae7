/*
 * Throws the engine's internal faults; the bounds check passes its caller's `where` through, so
 * the fault names the indexing code, not this helper.
 */
#include "engine/fault.hpp"

namespace qv {

void fault(std::string message, std::source_location where) { throw InternalFault(std::move(message), where); }

namespace checked {

void out_of_bounds(std::size_t index, std::size_t len, std::source_location where) {
  fault("index out of bounds: the len is " + std::to_string(len) + " but the index is " + std::to_string(index),
        where);
}

}  // namespace checked
}  // namespace qv
