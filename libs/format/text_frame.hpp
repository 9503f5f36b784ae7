#pragma once
// JSON forms of a text frame's options and of its type-on-a-path settings, as text frames and object
// styles hold them.
//
// Text frame options: 22 keys, in this order: "columns" ("u32"), "columnsKind", "gutter",
// "columnWidth", "balanceColumns", "inset" ([top, left, bottom, right], geometry.hpp),
// "verticalJustification", "vjParagraphSpacingLimit", "firstBaseline", "firstBaselineMin",
// "ignoreWrap", "autoSize", "autoSizeRef" ("u8", a reference point 0 to 8 row by row, any byte kept),
// "columnRule", "columnRuleWeight", "columnRuleColor", "columnRuleTint" (32 bits), "columnRuleOffset",
// "columnRuleTopInset", "columnRuleBottomInset", "baselineGrid" ([start, increment], "a tuple of size
// 2") and "path" (below). All are written but the last two, which are written only when set and read
// null as unset. Every key may be left out and reads as a new frame's option, so {} and [] read as
// `TextFrameOptions{}`. Counts and sizes are kept as read (0 columns too); composition clamps them.
// Files from before vertical frames were a story setting hold "vertical", which is skipped here as any
// unknown key is. Wrong type: "struct TextFrameOptions".
//
// Type on a path: {"start", "end", "flip", "align"}: "end" written only when set (null reads as
// unset), the others always; absent keys read as start 0, no end, not flipped, "baseline". Wrong type:
// "struct PathType".
//
// Both read the array of their values in key order too; the enumerations are in enums.hpp.
#include "base/json_read.hpp"
#include "doc/items/text_frame_options.hpp"

namespace qv::json {

template <>
struct Codec<PathType> {
  static Result<PathType> read(const Value& v, Setting s);
  static void write(Writer& w, const PathType& p);
};

// [start, increment]
template <>
struct Codec<FrameBaselineGrid> {
  static Result<FrameBaselineGrid> read(const Value& v, Setting s);
  static void write(Writer& w, const FrameBaselineGrid& g);
};

template <>
struct Codec<TextFrameOptions> {
  static Result<TextFrameOptions> read(const Value& v, Setting s);
  static void write(Writer& w, const TextFrameOptions& o);
};

}  // namespace qv::json
