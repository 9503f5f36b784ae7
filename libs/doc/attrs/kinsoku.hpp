#pragma once
// A CJK line-break rule set (kinsoku): which characters may not begin a line, may not end one, may not
// be split and may hang. Each list is a text whose characters are its members: a character belongs to
// the list when it occurs anywhere in the text, so order and repetition carry no meaning and the empty
// text is the empty list.
#include <optional>
#include <string>
#include <string_view>

#include "base/json_read.hpp"

namespace qv::attrs {

struct Kinsoku {
  std::string name;         // composition does not read it
  std::string no_start;     // no line break before any of these
  std::string no_end;       // no line break after any of these
  std::string inseparable;  // no line break between two equal characters of this list
  std::string hanging;      // may hang past the line end where the paragraph lets characters hang

  bool operator==(const Kinsoku&) const = default;

  // The two built-in sets. Both have an empty inseparable list and share their noEnd and hanging
  // lists; the hard set adds small kana, the prolonged sound mark and the iteration marks to the soft
  // set's noStart list.
  static Kinsoku soft();
  static Kinsoku hard();

  // The built-in set a kinsoku table name stands for, as other programs' files name them: every
  // leading "KinsokuTable/" and then every leading "$ID/" is removed, and the rest names the hard set
  // ("HardKinsoku", "kHardKinsokuName") or the soft one (the soft, Korean and both Chinese names). The
  // set takes the name without its prefixes. Any other name gives none.
  static std::optional<Kinsoku> named(std::string_view name);
};

}  // namespace qv::attrs

namespace qv::json {

// Object of `name`, `noStart`, `noEnd`, `inseparable`, `hanging` (all written; absent keys read as
// empty, null fails as for any string), or the array of the five in that order.
template <>
struct Codec<attrs::Kinsoku> {
  static Result<attrs::Kinsoku> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::Kinsoku& k);
};

}  // namespace qv::json
