#pragma once
// How a paragraph styles parts of its own text with character styles: up to or through a counted
// delimiter from its start (nested styles), over its first lines (line styles), or wherever a pattern
// matches (GREP styles). A paragraph holds one list of each; the order of a list is part of its meaning
// (each nested style begins where the one before it ended), so lists compare element by element in
// order and nothing here sorts them or removes duplicates.
#include <cstdint>
#include <string>

#include "base/json_read.hpp"
#include "doc/attrs/values.hpp"

namespace qv::attrs {

struct NestedStyle {
  std::string style;     // character style applied; empty applies none
  bool through = true;   // the delimiter that ends the range is styled too
  std::uint32_t count = 1;  // occurrences of `until` that end the range; composition takes 0 as 1
  NestedUntil until;

  bool operator==(const NestedStyle&) const = default;
};

struct NestedLineStyle {
  std::string style;
  std::uint32_t lines = 1;

  bool operator==(const NestedLineStyle&) const = default;
};

struct GrepStyle {
  std::string style;    // applied to every match; an empty style or pattern styles nothing
  std::string pattern;  // regular expression

  bool operator==(const GrepStyle&) const = default;
};

}  // namespace qv::attrs

namespace qv::json {

// Each: an object (absent keys take the defaults above, no key is required) or an array in declaration
// order; written as an object with every key. Lists are JSON arrays (the vector codec).
template <>
struct Codec<attrs::NestedStyle> {
  static Result<attrs::NestedStyle> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::NestedStyle& n);
};
template <>
struct Codec<attrs::NestedLineStyle> {
  static Result<attrs::NestedLineStyle> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::NestedLineStyle& n);
};
template <>
struct Codec<attrs::GrepStyle> {
  static Result<attrs::GrepStyle> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::GrepStyle& g);
};

}  // namespace qv::json
