#pragma once
// JSON forms of pages and spreads: the page margins, columns, ruler guides, page transitions, the page
// and spread records with a parent spread's header, page-numbering sections, and the reference to one
// spread. The enumerations they use (side, orientation, transition kind, liquid-layout rule) are in
// enums.hpp.
//
// Every record reads from an object (keys in any order, unknown keys skipped, the first required key
// missing in declaration order reported: "missing field `x`") or from the array of its values in
// declaration order, trailing optional ones left off ("invalid length 5, expected struct Page with 15
// elements"; "invalid length 16, expected fewer elements in array"). The writer puts keys in
// declaration order and leaves out what the records below say; it never writes null.
#include <memory>
#include <vector>

#include "base/json_read.hpp"
#include "doc/pages/page.hpp"

namespace qv::json {

// {"top", "bottom", "inside", "outside"}: four numbers in points, all written and all required ("missing
// field `outside`", naming the first missing one in that order), or the array of the four in that order
// ("invalid length 3, expected struct Margins with 4 elements"). Wrong type: "struct Margins".
template <>
struct Codec<Margins> {
  static Result<Margins> read(const Value& v, Setting s);
  static void write(Writer& w, const Margins& m);
};

// {"count", "gutter", "positions"}: the count ("u32") and gutter required; "positions", a list of
// numbers carried unchanged, written only when present ([] is present, null or absent is not).
template <>
struct Codec<Columns> {
  static Result<Columns> read(const Value& v, Setting s);
  static void write(Writer& w, const Columns& c);
};

// {"orientation", "position", "spread", "locked", "layer", "liquid"}: the first two required, the
// flags false when absent; "layer" (an id) written when set, "liquid" when true.
template <>
struct Codec<Guide> {
  static Result<Guide> read(const Value& v, Setting s);
  static void write(Writer& w, const Guide& g);
};

// {"kind", "duration", "horizontal"}: the kind required, the duration 1 second and the flag false when
// absent; all three written ("duration": 1.0).
template <>
struct Codec<PageTransition> {
  static Result<PageTransition> read(const Value& v, Setting s);
  static void write(Writer& w, const PageTransition& t);
};

// "id" (an id), "width", "height", "x", "margins" and "columns" required. Written only when they are not
// their reading defaults: "parent" (set), "overridden" and "guides" (not empty), "liquid" (not "off"),
// "showParentOverlay" (true), "transition" (set), "viewRotation" (not 0; "u8"). "side" and
// "showParentItems" (true when absent) are always written.
template <>
struct Codec<Page> {
  static Result<Page> read(const Value& v, Setting s);
  static void write(Writer& w, const Page& p);
};

// {"start", "startNumber", "style", "prefix", "marker", "includePrefix"}: "start" (the document page
// index, "u64") required; "startNumber" ("u32") written when set; "style" (a number style, "arabic"
// when absent) and "includePrefix" always written; "prefix" and "marker" when not empty.
template <>
struct Codec<Section> {
  static Result<Section> read(const Value& v, Setting s);
  static void write(Writer& w, const Section& sec);
};

// {"prefix", "name", "basedOn"}: the two texts required, "basedOn" (a spread id) written when set.
template <>
struct Codec<ParentInfo> {
  static Result<ParentInfo> read(const Value& v, Setting s);
  static void write(Writer& w, const ParentInfo& p);
};

// {"id", "pages", "items", "parent", "allowShuffle"}: id, pages and items required and always written
// (also when empty); "parent" written on parent spreads only; "allowShuffle" true when absent, always
// written. "items" is the list of the spread's page items (item.hpp), read straight from the parsed
// document.
template <>
struct Codec<Spread> {
  static Result<Spread> read(const Value& v, Setting s);
  // Reads into `sp`, a default one (the shared parts' codec reads in the part it makes).
  static Result<void> read_into(Spread& sp, const Value& v, Setting s);
  static void write(Writer& w, const Spread& sp);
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
