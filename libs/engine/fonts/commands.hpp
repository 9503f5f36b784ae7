#pragma once
// The fonts a document's text uses ("font.list") and replacing one of them ("font.replace", the Type
// menu's Find/Replace Font). Registered with the registry's own rows.
//
// "font.list" gives each font the text is set in, composite fonts by the characters of their
// entries, with where the font database finds it. "font.replace" replaces a font in text,
// paragraphs, styles and composite fonts.
#include "base/json.hpp"
#include "doc/attrs/char.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::font {

// "font.list": one row per family and style set in the text of the document's stories, their cells
// and footnotes ({family, style, characters, missing, styleMissing, source}), counted in characters
// (a composite font's characters go to the entry that sets them; an empty paragraph counts 0),
// grouped byte for byte in that order, the rows whose family or style the database lacks first.
EngineResult<json::Value> list(Session& session, const json::Value& params);

// "font.replace" ({family, style?, toFamily, toStyle?, redefineStyles?}): every set of character
// attributes that names `family` (and `style`, when given), ignoring ASCII case, names `toFamily` (and
// `toStyle`) instead: the runs and the paragraphs' own character attributes of every story, cell and
// footnote, and with `redefineStyles` (the default) the paragraph and character styles and the
// composite fonts' entries. {changed}: how many were changed; "missing family", "missing toFamily".
EngineResult<json::Value> replace(Session& session, const json::Value& params);

// The swap of "font.replace" on one set: whether it named the font and was changed.
struct FontSwap {
  std::string family;
  std::optional<std::string> style;
  std::string to_family;
  std::optional<std::string> to_style;

  bool matches(const attrs::CharAttrs& attrs) const;
  bool apply(attrs::CharAttrs& attrs) const;
};

}  // namespace qv::cmd::font
