#pragma once
// What opening a document repairs in files written by older versions of the program.
//
// - Vertical text was once a flag of the text frame's options ("vertical" true) and is a property of
//   the story now. `upgrade_json` moves it onto the parsed file before any record is read: a story
//   whose first frame carries the flag, and that says nothing of its own, becomes vertical. It runs on
//   every file opened, whatever its version; the old flag stays where it was (the frame options'
//   reader passes over it) and the next save drops it.
// - Two paragraph attributes, keepAllLines and dropCapAlignLeft, once fell back to the opposite of
//   today's built-in defaults. `upgrade` pins the old values wherever a paragraph of a file of format
//   1 or older (or a legacy single-file JSON document) would fall back to the new ones: on the root
//   of every paragraph style chain that sets neither, and on paragraphs whose style is unknown.
//
// Neither fails, and neither changes what needs no change (styles and stories left alone are not
// copied).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "doc/attrs/para.hpp"

namespace qv {
struct Document;
namespace json {
class Value;
}
}  // namespace qv

namespace qv::format {

// Values nested deeper than this below the root are not searched for vertical frames.
inline constexpr std::size_t kVerticalSearchDepth = 256;

// Adds to `ids` the id of every object at depth at most kVerticalSearchDepth (the root at
// `depth`) that is a text frame whose options say "vertical": true, i.e. an object with a
// non-negative integer "id" and a "content" object whose "type" is "text" and whose "options" object
// has "vertical" the boolean true; at any place (groups, anchored objects, parent spreads). Walks with
// a work list, not by recursion.
void vertical_frames(const json::Value& value, std::unordered_set<std::uint64_t>& ids, std::size_t depth = 0);

// Whether the JSON text `text` may hold a member "vertical" whose value is true, as vertical_frames
// looks for: false only when no key spelled "vertical" is followed by `: true` (white space allowed)
// and no \u escape, which could spell the key otherwise, appears. Where it gives false,
// upgrade_json on the text's parse changes nothing, so opening need not walk the whole tree (an
// eighth of opening a large document).
bool may_flag_vertical(std::string_view text);

// Marks "vertical": true on each story of the root's "stories" object whose first frame is a
// vertical frame and that has no "vertical" member of its own. Leaves the value exactly as it was
// when no frame is vertical.
void upgrade_json(json::Value& root);

// The attribute a pin sets: a member of the sparse paragraph fields.
using ParaFlag = std::optional<bool> attrs::ParaAttrFields::*;

// Pins `value` on `flag` where a paragraph would otherwise take the built-in default: on each root
// style of a paragraph-style chain in which no style sets it, and on each paragraph (in stories,
// table cells, footnotes and endnotes) whose style names no paragraph style and that does not set it.
void pin_para_default(Document& doc, ParaFlag flag, bool value);

// The pins of format 1: keepAllLines true, then dropCapAlignLeft false.
void upgrade(Document& doc);

}  // namespace qv::format
