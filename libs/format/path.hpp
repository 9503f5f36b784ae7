#pragma once
// The JSON form of a vector path (`PathData`), the "path" of every page item at any depth.
//
// - A path is {"subpaths": [...]}, a sub-path {"anchors": [...], "closed": bool} ("closed" false when
//   absent), both keys of the path and "anchors" required.
// - An anchor is {"p", "in", "out", "kind"}. In memory it always has both handles, one lying on its
//   point meaning that side has none; the writer leaves such a handle out (compared numerically: 0 and
//   -0 are equal, a coordinate that is not a number never is), and the reader puts the point back for
//   a handle left out or given as null. "kind" is "Corner" or "Smooth", written only for Smooth and
//   read as Corner when absent; it is kept as given, never derived from the handles. Messages name
//   the anchor's form "struct AnchorRepr".
// - A point is written [x, y] and read from an array of exactly two numbers or from {"x": x, "y": y}
//   (both required, other keys skipped). Its wrong-type and short-array messages expect `a point as
//   [x, y] or {"x": x, "y": y}`; a longer array fails as any over-long array does.
//
// Every record also reads from the array of its values in key order ([p, in, out, kind]; [anchors,
// closed]; [subpaths]), as the reader kit's records do; the writer never writes that form.
#include <array>
#include <string_view>

#include "base/json_read.hpp"
#include "format/enums.hpp"
#include "geom/path.hpp"

namespace qv::format {

template <>
struct EnumNames<AnchorKind> {
  static constexpr std::array names = std::to_array<std::string_view>({"Corner", "Smooth"});
};

}  // namespace qv::format

namespace qv::json {

// The point form above, for the fields of records that hold points.
struct WirePoint {
  static constexpr std::string_view expected = R"(a point as [x, y] or {"x": x, "y": y})";
  static Result<Point> read(const Value& v, Setting s);
  static void write(Writer& w, Point p);
};

template <>
struct Codec<Anchor> {
  static Result<Anchor> read(const Value& v, Setting s);
  static void write(Writer& w, const Anchor& a);
};

template <>
struct Codec<SubPath> {
  static Result<SubPath> read(const Value& v, Setting s);
  static void write(Writer& w, const SubPath& sp);
};

template <>
struct Codec<PathData> {
  static Result<PathData> read(const Value& v, Setting s);
  static void write(Writer& w, const PathData& path);
};

}  // namespace qv::json
