#pragma once
// What the user has selected in one open document: items, path anchors, a text range or caret, a
// block of table cells, the key object and the page chosen with the Page tool. A plain value of ids,
// indexes and byte offsets, never references into the document, so the edit transaction copies it
// beside the document and swaps both in together.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "base/json_read.hpp"
#include "doc/ids.hpp"

namespace qv {

// A rectangle of table cells: first and last row and column, 0-based, both corners included.
struct CellRange {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;

  friend constexpr bool operator==(const CellRange&, const CellRange&) = default;
};

// A place for text inside a story other than its own text: a cell of one of its tables, or one of
// its footnotes (`table` = kFootnote, `row` the footnote's id, `col` unused). A cell's text has
// footnotes of its own, keyed among the cell's and not the story's: `note` names one of them, and the
// offsets then count in that note's text.
struct CellAddr {
  static constexpr std::uint64_t kFootnote = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t table = 0;  // the table's key in its story
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::optional<std::uint64_t> note = std::nullopt;  // a footnote of the cell's text (never set with kFootnote)

  static constexpr CellAddr footnote(std::uint64_t id) { return {kFootnote, id, 0}; }
  constexpr bool is_footnote() const { return table == kFootnote; }
  constexpr bool is_cell_note() const { return !is_footnote() && note.has_value(); }
  // The cell itself, without the note.
  constexpr CellAddr cell() const { return {table, row, col, std::nullopt}; }

  friend constexpr bool operator==(const CellAddr&, const CellAddr&) = default;
};

// A text range or caret. Offsets are bytes of UTF-8 text on character boundaries, into the text that
// `cell` names or else the story's own; `anchor` is where the drag started, `focus` where the caret
// shows, so the two in opposite order are a different selection of the same bytes.
struct TextSel {
  StoryId story;
  std::uint64_t anchor = 0;
  std::uint64_t focus = 0;
  std::optional<ItemId> frame;  // the frame the caret was placed or the text clicked in, when known
  std::optional<CellAddr> cell;

  friend constexpr bool operator==(const TextSel&, const TextSel&) = default;
};

// A block of cells of one table.
struct TableSel {
  StoryId story;  // the story holding the table
  std::uint64_t table = 0;
  CellRange range;

  friend constexpr bool operator==(const TableSel&, const TableSel&) = default;
};

// One selected path anchor (direct selection).
struct SelectedAnchor {
  ItemId item;
  std::uint64_t subpath = 0;
  std::uint64_t anchor = 0;

  friend constexpr bool operator==(const SelectedAnchor&, const SelectedAnchor&) = default;
};

struct Selection {
  std::vector<ItemId> items;
  bool content = false;  // the items' content (the graphic in a frame) rather than the frames
  std::vector<SelectedAnchor> anchors;
  std::optional<TextSel> text;
  std::optional<TableSel> cells;
  std::optional<ItemId> key;           // the object alignment aligns to
  std::optional<std::uint64_t> page;   // a document page index, chosen with the Page tool

  bool empty() const { return items.empty() && !content && anchors.empty() && !text && !cells && !key && !page; }

  friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace qv

namespace qv::json {

// The selection as command results report it (written only; nothing reads a selection back). Ids
// are bare numbers; "anchors" (each [item, subpath, anchor]), "text", "cells", "key" and "page" are
// written only when present, and a TextSel's "frame" and "cell" likewise, and a cell's "note". Members go out in
// declaration order; the engine's writers sort keys, which gives the reported form.
template <>
struct Codec<CellAddr> {
  static void write(Writer& w, const CellAddr& c);
};
template <>
struct Codec<CellRange> {
  static void write(Writer& w, const CellRange& r);
};
template <>
struct Codec<TextSel> {
  static void write(Writer& w, const TextSel& t);
};
template <>
struct Codec<TableSel> {
  static void write(Writer& w, const TableSel& t);
};
template <>
struct Codec<Selection> {
  static void write(Writer& w, const Selection& s);
};

}  // namespace qv::json
