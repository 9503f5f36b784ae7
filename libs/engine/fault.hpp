#pragma once
// Internal faults: a programming error found at run time inside a command (an index out of range, a
// broken assumption). They are the one thing the engine throws. The command guard catches them at
// the command boundary, puts the document back and reports "internal error in `{}` ...", so a fault
// never takes the application down with a half-changed document; a fault that escapes every guard
// reaches the process-wide hook (engine/guard.hpp), which logs it with its place.
//
// Code that indexes by a number it did not check itself uses checked::at instead of operator[], so
// a wrong index is a fault with its file and line instead of undefined behaviour.
#include <cstddef>
#include <exception>
#include <iterator>
#include <source_location>
#include <string>

namespace qv {

class InternalFault : public std::exception {
 public:
  InternalFault(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const std::source_location& where() const { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

// Throws an InternalFault with `message` at the caller's place.
[[noreturn]] void fault(std::string message, std::source_location where = std::source_location::current());

inline void ensure(bool condition, const char* message,
                   std::source_location where = std::source_location::current()) {
  if (!condition) fault(message, where);
}

namespace checked {

// "index out of bounds: the len is {len} but the index is {index}", at `where`.
[[noreturn]] void out_of_bounds(std::size_t index, std::size_t len, std::source_location where);

// Element `index` of a random-access container, or a fault at the caller's place when it has none.
template <typename C>
decltype(auto) at(C& container, std::size_t index, std::source_location where = std::source_location::current()) {
  const std::size_t len = std::size(container);
  if (index >= len) out_of_bounds(index, len, where);
  return container[index];
}

}  // namespace checked
}  // namespace qv
