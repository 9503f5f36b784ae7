#pragma once
// JSON forms of page values: the page margins and the reference to one spread. The liquid-layout rule
// of a page is an enumeration of enums.hpp.
#include "base/json_read.hpp"
#include "doc/page.hpp"

namespace qv::json {

// {"top", "bottom", "inside", "outside"}: four numbers in points, all written and all required ("missing
// field `outside`", naming the first missing one in that order), or the array of the four in that order
// ("invalid length 3, expected struct Margins with 4 elements"). Wrong type: "struct Margins".
template <>
struct Codec<Margins> {
  static Result<Margins> read(const Value& v, Setting s);
  static void write(Writer& w, const Margins& m);
};

// {"kind": "doc" | "parent", "index": n}: both required, the index a whole number from 0 ("usize");
// the kind may also be its one-member object ({"parent": null}), and the array form is [kind, index].
// Wrong type: "adjacently tagged enum SpreadRef".
template <>
struct Codec<SpreadRef> {
  static Result<SpreadRef> read(const Value& v, Setting s);
  static void write(Writer& w, const SpreadRef& r);
};

}  // namespace qv::json
