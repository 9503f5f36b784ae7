#pragma once
// JSON forms of the document's links and structure: hyperlinks, the bookmark tree, articles,
// conditions of conditional text, and the XML structure settings with their tags.
//
// Hyperlink {"id", "name", "source", "dest"}, all required; "source" is a place in text or an item
// (text_or_item.hpp), "dest" adjacently tagged: {"kind": "url" | "email", "value": "..."} or
// {"kind": "page", "value": 2} (the 0-based page index, "u64"), or the pair ["url", "..."].
//
// Bookmark {"name", "page", "children"?}: "children" written only when there are any. A tree of any
// depth is written without recursion; a text writer refuses one nested past what the parser reads
// back ("nesting deeper than 127 levels ..."), so such a tree fails to save instead of saving a file
// that would not open. Reading follows the parse's own nesting limit (and refuses a tree of values
// nested past it, which no parse makes).
//
// Article {"name", "items", "export"}: "export" reads true when absent. Condition {"name", "color",
// "visible"}: all required. Colours are [r, g, b] whole numbers 0 to 255 ("an array of length 3",
// "u8"). XML settings {"root", "tags", "styleMap", "dtd"?}: none required, "dtd" written only when not
// empty, each map entry a [style, tag] pair ("a tuple of size 2"); tag {"name", "color"}, required.
// A DTD is stored as text, never parsed here.
//
// Readers check no reference or uniqueness: pages, items and styles that do not exist read as given.
#include "base/json_read.hpp"
#include "doc/document_records.hpp"

namespace qv::json {

template <>
struct Codec<HyperlinkDest> {
  static Result<HyperlinkDest> read(const Value& v, Setting s);
  static void write(Writer& w, const HyperlinkDest& d);
};

template <>
struct Codec<Hyperlink> {
  static Result<Hyperlink> read(const Value& v, Setting s);
  static void write(Writer& w, const Hyperlink& h);
};

template <>
struct Codec<Bookmark> {
  static Result<Bookmark> read(const Value& v, Setting s);
  static void write(Writer& w, const Bookmark& b);
};

template <>
struct Codec<Article> {
  static Result<Article> read(const Value& v, Setting s);
  static void write(Writer& w, const Article& a);
};

template <>
struct Codec<Condition> {
  static Result<Condition> read(const Value& v, Setting s);
  static void write(Writer& w, const Condition& c);
};

template <>
struct Codec<XmlTag> {
  static Result<XmlTag> read(const Value& v, Setting s);
  static void write(Writer& w, const XmlTag& t);
};

template <>
struct Codec<XmlSettings> {
  static Result<XmlSettings> read(const Value& v, Setting s);
  static void write(Writer& w, const XmlSettings& x);
};

}  // namespace qv::json
