#pragma once
// JSON forms of the records behind generated text that a story marks or the document declares: text
// anchors, cross-references and cross-reference formats; the index options, index entries and their
// page references; the table of contents settings and entry definitions.
//
// Anchor {"id", "name"}, cross-reference {"target", "format"}, format {"name", "definition"}: both
// keys required and always written; the array form holds exactly the two values ("invalid length 1,
// expected struct TextAnchor with 2 elements"). Ids and targets are "u64". The story's lists of
// anchors and cross-references hold each entry through a shared pointer (ids.hpp); a document without
// formats takes xref::default_formats(), which its own record decides.
//
// Index options: nine keys, none required, all always written, an absent one read as the default
// options' (IndexSpec{}: story 0, "Index", headings on, run-in off, "  ", ", ", "–", "; ", ". ").
// Index entry {"topics", "sort"?, "range"}: "topics" required, "sort" written only when not empty,
// "range" {"type": "currentPage"} when absent. The page reference is adjacently tagged by "type"
// and "value": {"type": "nextParagraphs", "value": 3} (a "u32"), {"type": "see", "value": "Topic"},
// {"type": "currentPage"}; or the pair ["see", "Topic"], ["currentPage", null]. A value under a
// variant that has none fails ("invalid type: integer `0`, expected unit variant
// IndexRange::CurrentPage"), and so does a bare name ("adjacently tagged enum IndexRange").
//
// Table of contents {"story", "title", "entries", "pageNumbers", "titleStyle"?}: the first three
// required; "titleStyle" written only when set, null read as unset. Entry {"style", "level",
// "entryStyle"?, "pageNumber", "separator"?}: "style" required, "level" a "u8" (1 when absent),
// "pageNumber" "after" when absent; the optional strings are written only when set, so an empty
// separator, which stands for no text between entry and number, stays apart from an absent one,
// which stands for a tab. Arrays: "struct Toc with 5 elements", "struct TocEntry with 5 elements".
//
// Readers check no reference: a target naming no anchor, a format naming no format, a story id naming
// no story all read as given.
#include "base/json_read.hpp"
#include "doc/document_records.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"

namespace qv::json {

template <>
struct Codec<TextAnchor> {
  static Result<TextAnchor> read(const Value& v, Setting s);
  static void write(Writer& w, const TextAnchor& a);
};

template <>
struct Codec<CrossRef> {
  static Result<CrossRef> read(const Value& v, Setting s);
  static void write(Writer& w, const CrossRef& x);
};

template <>
struct Codec<XrefFormat> {
  static Result<XrefFormat> read(const Value& v, Setting s);
  static void write(Writer& w, const XrefFormat& f);
};

template <>
struct Codec<IndexSpec> {
  static Result<IndexSpec> read(const Value& v, Setting s);
  static void write(Writer& w, const IndexSpec& spec);
};

template <>
struct Codec<IndexRange> {
  static Result<IndexRange> read(const Value& v, Setting s);
  static void write(Writer& w, const IndexRange& r);
};

template <>
struct Codec<IndexRef> {
  static Result<IndexRef> read(const Value& v, Setting s);
  static void write(Writer& w, const IndexRef& r);
};

template <>
struct Codec<TocEntry> {
  static Result<TocEntry> read(const Value& v, Setting s);
  static void write(Writer& w, const TocEntry& e);
};

template <>
struct Codec<Toc> {
  static Result<Toc> read(const Value& v, Setting s);
  static void write(Writer& w, const Toc& t);
};

}  // namespace qv::json
