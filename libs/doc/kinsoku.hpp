#pragma once
// A CJK line-break rule set (kinsoku): which characters may not begin a line, may not end one, may not
// be split and may hang. Each list is a text whose characters are its members.
#include <string>

#include "base/json_read.hpp"

namespace qv::attrs {

struct Kinsoku {
  std::string name;
  std::string no_start;
  std::string no_end;
  std::string inseparable;
  std::string hanging;

  bool operator==(const Kinsoku&) const = default;
};

}  // namespace qv::attrs

namespace qv::json {

// Object of `name`, `noStart`, `noEnd`, `inseparable`, `hanging` (all written; absent keys read as
// empty), or the array of the five in that order.
template <>
struct Codec<attrs::Kinsoku> {
  static Result<attrs::Kinsoku> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::Kinsoku& k);
};

}  // namespace qv::json
