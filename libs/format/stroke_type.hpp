#pragma once
// The JSON form of a stroke's pattern, shared by the native file (strokes of items, object styles,
// table cells and cell styles, the document's stroke styles) and the values the stroke panel and the
// selection summary carry.
//
// A stroke type is an object tagged by "kind" naming one of the thirteen kinds ("solid" ... "style");
// "dashed" adds "pattern" (dash and gap lengths), "stripes" adds "bands" (a [start, width] pair per
// band), "style" adds "name". The writer puts "kind" first and nothing else beside a kind without
// data. The reader takes the object with its keys in any order, ignoring every key but "kind" and the
// kind's own one, or the array [kind] / [kind, data]; a bare string ("solid") is refused, and nothing
// is checked for meaning (an empty or negative pattern, overlapping bands and a name that matches no
// style all read). Messages are the reader kit's: "missing field `pattern`", "unknown variant `x`,
// expected one of `solid`, ...", "invalid length 0, expected struct variant StrokeType::Dashed with 1
// element". In buffered content (members of group items) the kind may also be its index, 0 to 12.
#include "base/json_read.hpp"
#include "doc/items/stroke.hpp"

namespace qv::json {

// A band: [start, width] ("a tuple of size 2").
template <>
struct Codec<Band> {
  static Result<Band> read(const Value& v, Setting s);
  static void write(Writer& w, const Band& b);
};

template <>
struct Codec<StrokeType> {
  static Result<StrokeType> read(const Value& v, Setting s);
  static void write(Writer& w, const StrokeType& t);
};

// A named stroke style of the document: {"name": ..., "kind": <stroke type>}, both required; the array
// form is [name, kind].
template <>
struct Codec<StrokeStyleDef> {
  static Result<StrokeStyleDef> read(const Value& v, Setting s);
  static void write(Writer& w, const StrokeStyleDef& d);
};

}  // namespace qv::json
