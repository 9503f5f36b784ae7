#pragma once
// The JSON form of a graphic placed in a frame or a table cell: {"asset", "size", "xf", "autoFit",
// "fitAlign", "crop"}, all six always written. "asset" (an id), "size" ([width, height], "a tuple of
// size 2") and "xf" (the transform into the holder's coordinates, geometry.hpp) are required, tested in
// that order; "autoFit" reads as "none", "fitAlign" ("u8", the reference point 0 to 8 row by row) as 4
// and "crop" ([top, left, bottom, right]) as zeros when absent. Nothing is checked for meaning: an
// asset the document lacks, a size of 0 and a "fitAlign" above 8 all read and write back as they are.
// The array form takes three to six values. Wrong type: "struct Graphic".
//
// A table cell's optional graphic is `std::optional<Graphic>`: null reads as none. A graphic frame's
// content holds the same keys beside its tag ("type"), read from what followed the tag and written into
// the content's own object: `read_source` and `write_members`.
#include "base/json_read.hpp"
#include "doc/items/item.hpp"

namespace qv::json {

// [width, height]
template <>
struct Codec<Graphic::Size> {
  static Result<Graphic::Size> read(const Value& v, Setting s);
  static void write(Writer& w, const Graphic::Size& size);
};

template <>
struct Codec<Graphic> {
  static Result<Graphic> read(const Value& v, Setting s);
  static void write(Writer& w, const Graphic& g);
  static Result<Graphic> read_source(const Source& rest, Setting s);
  static void write_members(Writer& w, const Graphic& g);
};

}  // namespace qv::json
