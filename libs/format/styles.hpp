#pragma once
// JSON forms of the document's style set and its paragraph, character and object styles and export
// tags (cell and table styles: table_styles.hpp).
//
// Paragraph style {"name", "basedOn"?, "nextStyle"?, "para", "chars", "shortcut"?}; character style
// {"name", "basedOn"?, "chars", "shortcut"?}. "name" is required; "para" and "chars" are always
// written, {} when the style sets nothing; "basedOn" and "nextStyle" are left out when none and read
// null as none; "shortcut" is left out when empty and refuses null.
//
// Object style {"name", "basedOn"?, "fill"?, "stroke"?, "paragraphStyle"?, "textFrame"?}: nothing
// required ("name" absent is the empty name); every other key read null as unset and written only
// when set, a set fill, stroke or text frame whole, with every key its own writer writes (paint.hpp,
// text_frame.hpp), even where all equal their defaults.
//
// Export tag {"tag", "class"}: both written, absent ones empty. The export-tag map is an object from
// "p:" or "c:" and a style name to an export tag, written in byte order of its keys (so every "c:" key
// before every "p:" key); any key text reads and is kept, and an entry with both texts empty stays.
//
// Style set {"compositeFonts"?, "mojikumiTables"?, "exportTags"?, "paragraph", "character", "object",
// "cell", "table", "defaultParagraph", "defaultCharacter", "defaultTextFrame", "defaultGraphicFrame"}:
// the first three left out when empty, the rest always written. The three lists of text and object
// styles and the four default names are required; "cell" and "table" read as empty lists when absent.
// The reader adds no style of its own: a file's empty lists open empty, not with a new document's
// built-in styles, and nothing checks that a name is unique or names a style that exists.
//
// Every record also reads from an array of its values in key order (paragraph and character styles:
// at least the name; the style set: all twelve).
#include <map>
#include <string>

#include "base/json_read.hpp"
#include "doc/attrs/styles.hpp"

namespace qv::json {

template <>
struct Codec<styles::ParagraphStyle> {
  static Result<styles::ParagraphStyle> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::ParagraphStyle& style);
};

template <>
struct Codec<styles::CharacterStyle> {
  static Result<styles::CharacterStyle> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::CharacterStyle& style);
};

template <>
struct Codec<styles::ObjectStyle> {
  static Result<styles::ObjectStyle> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::ObjectStyle& style);
};

template <>
struct Codec<styles::ExportTag> {
  static Result<styles::ExportTag> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::ExportTag& tag);
};

// The export-tag map: an object only ("a map").
template <>
struct Codec<std::map<std::string, styles::ExportTag, std::less<>>> {
  static Result<std::map<std::string, styles::ExportTag, std::less<>>> read(const Value& v, Setting s);
  static void write(Writer& w, const std::map<std::string, styles::ExportTag, std::less<>>& tags);
};

template <>
struct Codec<styles::Styles> {
  static Result<styles::Styles> read(const Value& v, Setting s);
  static void write(Writer& w, const styles::Styles& set);
};

}  // namespace qv::json
