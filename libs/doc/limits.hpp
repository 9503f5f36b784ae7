#pragma once
// Limits the document model keeps on data that may come from outside (files, control clients), and the
// one clamp helper that composition and rendering use before a value from a record sizes a loop or an
// allocation. Records themselves check nothing: a value stays as it was given until someone uses it.
#include <cstddef>
#include <cstdint>

namespace qv::limits {

// Deepest nesting of groups, anchored objects, notes and table cells that any walk over a document
// follows. Walks stop there (and checks report it) instead of recursing on: a crafted file can nest
// far deeper than any real document, and each level would cost a stack frame.
inline constexpr int MAX_NESTING = 64;

// Most pages a document holds, counting its document spreads only (parent pages aside). Every edit
// that adds pages refuses past it with kMaxPagesMessage before it changes anything, so no sequence of
// ordinary commands (a page insertion repeated, a script, a data merge of many records) grows a
// document beyond what its views, exports and undo steps can hold.
inline constexpr std::size_t MAX_PAGES = 9999;
inline constexpr const char* kMaxPagesMessage = "a document holds at most 9,999 pages";

// Levels of JSON arrays and objects a document file may nest, for its reader's parse and its writer:
// enough for every document the model's check accepts, so a valid document always saves and opens
// again. Each level of the nesting above costs at most five JSON levels (a table cell: the story's
// "tables" map, the table, its "cells" list, the cell, the cell's story; a group costs three: its
// "content", the "items" list, the member; a note three), and the rest of the file (the root, the
// lists holding stories and spreads, the records inside the deepest item or story) takes at most 32.
inline constexpr int JSON_LEVELS_PER_NESTING = 5;
inline constexpr std::size_t DOCUMENT_JSON_DEPTH = 32 + JSON_LEVELS_PER_NESTING * MAX_NESTING;
// The records are read by recursion, one pass through a codec per level: the bound keeps that small.
static_assert(DOCUMENT_JSON_DEPTH <= 384);

// One open level of such a walk, on the walker's own depth counter: opened when made, closed with its
// scope; false (and nothing more to walk) past MAX_NESTING open levels. An anchored frame may show its
// own story, so every level that may recurse takes one of these first.
class Nesting {
 public:
  explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
  ~Nesting() { --depth_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

  explicit operator bool() const { return depth_ <= MAX_NESTING; }

 private:
  int& depth_;
};

// A count from a record (columns, list counters, drop-cap lines, repeats) clamped to [lo, hi];
// negative, NaN and infinite inputs give lo.
std::int64_t clamp_count(double v, std::int64_t lo, std::int64_t hi);
std::int64_t clamp_count(std::int64_t v, std::int64_t lo, std::int64_t hi);

// A scale factor (horizontal and vertical scale, zoom, tint-like factors) clamped to [lo, hi];
// NaN gives `fallback`, infinities the nearer bound.
double clamp_scale(double v, double lo, double hi, double fallback);

// A length in points (sizes, insets, gutters) clamped to [lo, hi]; NaN gives `fallback`.
double clamp_size(double v, double lo, double hi, double fallback);

}  // namespace qv::limits
