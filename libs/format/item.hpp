#pragma once
// JSON forms of page items and of what a frame holds: the item record under a spread's and a group's
// "items" (and an anchored object's "item"), its content tagged by "type", and a text frame's content.
//
// Item: 33 keys, written in this order: "id", "name", "layer", "shape", "path", "xf", "fill",
// "stroke", "corners", "opacity", "blend", "effects", "wrap", "locked", "hidden", "nonprinting",
// "objectStyle", "content", "overrides", "label", "altText", "liquid", "exportOptions", "formField",
// "liveCaption", "pdfHiddenLayers", "media", "button", "states", "activeState", "xmlTag", "isolate",
// "knockout". "id", "layer" and "path" are required, tested in that order; in the array form the
// positions 0, 2 and 4 ("invalid length 2, expected struct Item with 33 elements"). Always written:
// the keys up to "content" but "name". Written only when not their reading default: "name", "label",
// "altText", "xmlTag" (not empty), "pdfHiddenLayers", "states" (not empty), "activeState" (not 0,
// "usize"), "isolate", "knockout" (true), "exportOptions" (not the default record), and the optional
// "overrides", "liquid", "formField", "liveCaption", "media" and "button", which read null as none.
// An absent key reads as a new item's value, except "objectStyle", which reads as "" (no style) while
// a new item holds "[None]", and "stroke", which reads as no stroke (`Stroke::none()`). "opacity" is
// held in 32 bits (beyond that range: "invalid value: ..., expected f32"). Nothing is related to
// anything else: an "activeState" past "states", an "overrides" naming no item, a shape that does
// not suit the content all read as they are. Wrong type: "struct Item".
//
// Content: {"type": "unassigned"}, {"type": "text", "story", "options"}, {"type": "graphic", <the six
// keys of graphic.hpp>} or {"type": "group", "items": [...]}: the tag first, the variant's keys beside
// it, all written ("options" in full even when default). The tag may stand anywhere; the array form
// puts it first (["text", 7], ["group", []], ["unassigned"]). Whatever follows the tag is read in the
// buffered setting, so every member of a group, at any depth, is: there the tag may also be the
// variant's number ("variant index 0 <= i < 4" past 3), and over-long arrays say "{n} elements in
// sequence". "story" is required ("struct TextFrame with 2 elements" in the array form), "options"
// reads as the default options when absent; "items" is required ("struct variant Content::Group with
// 1 element"). Wrong type: "internally tagged enum Content".
//
// A list of items reads every element into a new Shared<Item> of its own. Groups nest as deep as the
// parse allows; a writer refuses nesting deeper than its limit (json_write.hpp), and the item writer
// stops descending once its writer has refused, so no depth of groups exhausts the stack on saving.
#include "base/json_read.hpp"
#include "doc/items/item.hpp"
#include "format/ids.hpp"  // lists of items hold Shared<Item>

namespace qv::json {

template <>
struct Codec<TextFrame> {
  static Result<TextFrame> read(const Value& v, Setting s);
  static void write(Writer& w, const TextFrame& t);
};

template <>
struct Codec<Content> {
  static Result<Content> read(const Value& v, Setting s);
  static void write(Writer& w, const Content& c);
};

template <>
struct Codec<Item> {
  static Result<Item> read(const Value& v, Setting s);
  // Reads into `item`, a default item (the shared parts' codec reads items in their parts).
  static Result<void> read_into(Item& item, const Value& v, Setting s);
  static void write(Writer& w, const Item& item);
};

}  // namespace qv::json
