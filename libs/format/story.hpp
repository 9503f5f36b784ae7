#pragma once
// JSON forms of a story and what it holds: paragraph formats, character runs, the tables anchored in
// it (table, cell), its footnotes and endnotes, its editorial notes; and the document's endnote
// options.
//
// A story is one object of 17 keys: "id", "text", "paras", "chars", "frames" (required, always
// written), "direction" and "rev" (always written), "vertical" (only when true), "tables", "notes",
// "endnotes", "anchors", "xrefs", "indexRefs", "objects", "editorial" (only when not empty) and
// "link" (only when set; null reads as not linked). The same record is the text of every footnote,
// endnote and table cell, so stories, cells and notes nest without a depth of their own: only the
// parse's nesting limit bounds a file.
//
// Paragraph format: {"style", "para"?, "chars"?, "table"?}; an empty override set and an unset table
// are left out, a null table reads as none. Character run: {"len", "style", "over"?}; the run's format
// shares its object, so "len" is read first and the format from the other members afterwards (set
// aside, read in the buffered setting), and a run has no array form ("struct CharRun").
//
// Table: {"id", "rows", "columns", "cells", "options", "style"?}; cell: {"rowSpan", "colSpan", "text",
// "fill", "fillTint", "insets", "vj", "rotation", "strokes", "borderOverrides", "strokeDefined"?
// (unless all false), "strokePriorities"? (unless all 0), "style"? (unless empty), "graphic"?}. The
// story's tables are an object keyed by the tables' ids in decimal, numeric order (ids.hpp's key
// rule). Footnote: {"id", "text"}, both required. Editorial note: {"id", "author", "text"}, all
// required. Endnote options: eight keys, none required, all always written.
//
// Readers relate no key to another: a story whose formats, runs, marks or tables do not fit its text
// reads, and Story::check refuses it after loading.
//
// A cell's picture is a graphic (graphic.hpp); the story's anchored objects are anchored_object.hpp's,
// its text anchors, cross-references and index references references.hpp's.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "doc/shared.hpp"
#include "doc/shared_list.hpp"
#include "doc/shared_map.hpp"
#include "doc/shared_vector.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/notes_options.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv::json {

// A list held copy-on-write (a table's rows and columns, the document's spread lists, a story's
// frames) reads and writes as the list it is.
template <class T>
struct Codec<SharedVector<T>> {
  static Result<SharedVector<T>> read(const Value& v, Setting s) {
    Result<std::vector<T>> list = Codec<std::vector<T>>::read(v, s);
    if (!list) return std::unexpected(std::move(list.error()));
    return SharedVector<T>(std::move(*list));
  }
  static void write(Writer& w, const SharedVector<T>& list) { Codec<std::vector<T>>::write(w, list.get()); }
};
template <class T>
struct Codec<SharedList<T>> {
  static Result<SharedList<T>> read(const Value& v, Setting s) {
    Result<std::vector<T>> list = Codec<std::vector<T>>::read(v, s);
    if (!list) return std::unexpected(std::move(list.error()));
    return SharedList<T>(std::move(*list));
  }
  static void write(Writer& w, const SharedList<T>& list) { Codec<std::vector<T>>::write(w, list.get()); }
};

template <>
struct Codec<ParaFormat> {
  static Result<ParaFormat> read(const Value& v, Setting s);
  static void write(Writer& w, const ParaFormat& p);
};

template <>
struct Codec<CharRun> {
  static Result<CharRun> read(const Value& v, Setting s);
  static void write(Writer& w, const CharRun& r);
};

template <>
struct Codec<Story> {
  static Result<Story> read(const Value& v, Setting s);
  // Reads into `story`, a default one (the shared parts' codec reads in the part it makes).
  static Result<void> read_into(Story& story, const Value& v, Setting s);
  static void write(Writer& w, const Story& story);
};

template <>
struct Codec<Cell> {
  static Result<Cell> read(const Value& v, Setting s);
  static void write(Writer& w, const Cell& c);
};

template <>
struct Codec<Table> {
  static Result<Table> read(const Value& v, Setting s);
  static void write(Writer& w, const Table& t);
};

// The story's tables, keyed by id.
template <>
struct Codec<std::map<std::uint64_t, Shared<Table>>> {
  static Result<std::map<std::uint64_t, Shared<Table>>> read(const Value& v, Setting s);
  static void write(Writer& w, const SharedMap<std::uint64_t, Shared<Table>>::Map& tables);
};

template <>
struct Codec<Footnote> {
  static Result<Footnote> read(const Value& v, Setting s);
  static void write(Writer& w, const Footnote& n);
};

template <>
struct Codec<EditorialNote> {
  static Result<EditorialNote> read(const Value& v, Setting s);
  static void write(Writer& w, const EditorialNote& n);
};

template <>
struct Codec<EndnoteOptions> {
  static Result<EndnoteOptions> read(const Value& v, Setting s);
  static void write(Writer& w, const EndnoteOptions& o);
};

}  // namespace qv::json
