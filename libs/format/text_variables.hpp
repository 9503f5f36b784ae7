#pragma once
// The JSON form of a text variable: one object holding the variable's name, its kind tagged by "type"
// with the kind's own keys beside it, and the fixed texts around what it produces:
//   {"name": "Chapter", "type": "chapterNumber"}
//   {"name": "Date", "type": "creationDate", "format": "MM/dd/yy", "before": "Made "}
//   {"name": "Head", "type": "runningHeader", "style": "H1", "use": "firstOnPage", "character": false}
// Written: "name", "type", every key of the kind (false flags and "firstOnPage" included), then
// "before" and "after" only when not empty. Kinds and their keys: "custom" ("text", required),
// "lastPageNumber" ("section"), "chapterNumber" (none), "fileName" ("extension"), "creationDate",
// "modificationDate", "outputDate" ("format", required), "runningHeader" ("style", required; "use"
// "firstOnPage" or "lastOnPage"; "character"); flags are false when absent.
//
// Reading: there is no array form ("invalid type: sequence, expected struct TextVariable"). "name",
// "before" and "after" are read as the object is walked; every other member waits until it ends,
// after a missing "name" is reported, and is then read as the kind in the buffered setting: "type"
// names the kind or gives its number 0 to 7 ("invalid value: integer `8`, expected variant index 0
// <= i < 8"; anything else but a string "variant identifier"), "use" may hold an empty object in its
// one-member form, and keys of other kinds are dropped. Date patterns, style names and texts are
// stored as given: vars::format_date reads patterns when a date is shown.
#include "base/json_read.hpp"
#include "doc/story/generated_text.hpp"

namespace qv::json {

template <>
struct Codec<TextVariable> {
  static Result<TextVariable> read(const Value& v, Setting s);
  static void write(Writer& w, const TextVariable& var);
};

}  // namespace qv::json
