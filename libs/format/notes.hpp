#pragma once
// JSON forms of the document's footnote options and of the rule drawn above the footnotes, shared by
// the native file and the footnote options dialog's values.
//
// Every key is always written and may be left out on reading, where it reads as the value of a new
// document's options, never as a current one: read on its own, the rule {"weight": 2} is the default
// rule two points heavy. No key is required. The array form takes the values in declaration order
// ("style", "startAt", ... "rule"; "on", "weight", ... "leftIndent"), a short array leaving the rest
// at their defaults and a longer one failing. "startAt" is a whole number from 0 to 4294967295; the
// rule's "tint" is held in 32 bits. Wrong type: "struct FootnoteOptions", "struct NoteRule". The
// restart and affix enumerations are in enums.hpp.
#include "base/json_read.hpp"
#include "doc/story/notes_options.hpp"

namespace qv::json {

template <>
struct Codec<NoteRule> {
  static Result<NoteRule> read(const Value& v, Setting s);
  static void write(Writer& w, const NoteRule& r);
};

template <>
struct Codec<FootnoteOptions> {
  static Result<FootnoteOptions> read(const Value& v, Setting s);
  static void write(Writer& w, const FootnoteOptions& o);
};

}  // namespace qv::json
