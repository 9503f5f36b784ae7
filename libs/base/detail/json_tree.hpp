#pragma once
// The forms of a value's 16 bytes (json::detail::Cell), for the tree's own code and the parser.
//
// The tag (byte 15): the kind in bits 0-2; bit 3 set when a string's or float's bytes are in a block
// (boxed); bits 4-7 the length of a string (0-15) or float text (0-7) held in place.
//   null                 all zero
//   boolean              byte 0: 0 or 1
//   integers             bytes 0-7: the number (negative ones as two's complement)
//   float, in place      bytes 0-7: the double; bytes 8-14: its text, if any
//   float, boxed         bytes 0-7: the block, holding the double then the text; bytes 8-13: the
//                        text's length; byte 14: the block's source
//   string, in place     bytes 0-14
//   string, boxed        bytes 0-7: the block; bytes 8-13: the length; byte 14: the block's source
//   array, object        bytes 0-7: the block of elements or of members (a member is a key cell and a
//                        value cell), null when none; bytes 8-11: the count; byte 12: the capacity
//                        (0: exactly the count, k: 2^(k-1)); byte 14: the block's source
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/detail/json_arena.hpp"
#include "base/json.hpp"

namespace qv::json::detail {

constexpr unsigned char kKindBits = 7;
constexpr std::size_t kInlineString = 15;
constexpr std::size_t kInlineFloatText = 7;
constexpr std::size_t kMaxCount = UINT32_MAX;

constexpr unsigned char tag_of(Kind k) { return static_cast<unsigned char>(k); }

inline unsigned char cell_tag(const Cell& c) { return c.bytes[15]; }
inline Kind cell_kind(const Cell& c) { return static_cast<Kind>(c.bytes[15] & kKindBits); }
inline bool is_boxed(const Cell& c) { return (c.bytes[15] & kBoxed) != 0; }
inline bool is_container(const Cell& c) { return (c.bytes[15] & 6) == 6; }

inline void* cell_block(const Cell& c) {
  void* p;
  std::memcpy(&p, c.bytes, sizeof p);
  return p;
}
inline Source cell_source(const Cell& c) { return c.bytes[14]; }
// A boxed string's or float text's length.
inline std::size_t boxed_length(const Cell& c) {
  std::uint64_t w;
  std::memcpy(&w, c.bytes + 8, sizeof w);
  return static_cast<std::size_t>(w & ((std::uint64_t{1} << 48) - 1));
}
inline std::uint32_t cell_count(const Cell& c) {
  std::uint32_t n;
  std::memcpy(&n, c.bytes + 8, sizeof n);
  return n;
}
inline void set_cell_count(Cell& c, std::uint32_t n) { std::memcpy(c.bytes + 8, &n, sizeof n); }
// Cells in a container's block: one per element, two per member.
inline std::size_t cells_per_child(const Cell& c) { return cell_kind(c) == Kind::object ? 2 : 1; }

inline void set_boxed(Cell& c, Kind kind, const void* block, std::size_t length, Source source) {
  std::memcpy(c.bytes, &block, sizeof block);
  const std::uint64_t w = static_cast<std::uint64_t>(length) | (std::uint64_t{source} << 48) |
                          (std::uint64_t{static_cast<unsigned char>(tag_of(kind) | kBoxed)} << 56);
  std::memcpy(c.bytes + 8, &w, sizeof w);
}

inline void set_container(Cell& c, Kind kind, const void* block, std::uint32_t count, unsigned char capacity,
                          Source source) {
  std::memcpy(c.bytes, &block, sizeof block);
  const std::uint64_t w = std::uint64_t{count} | (std::uint64_t{capacity} << 32) | (std::uint64_t{source} << 48) |
                          (std::uint64_t{tag_of(kind)} << 56);
  std::memcpy(c.bytes + 8, &w, sizeof w);
}

inline Cell empty_cell(Kind kind) {
  Cell c{};
  c.bytes[15] = tag_of(kind);
  return c;
}

// A string of at most kInlineString bytes, in place.
inline void set_inline_string(Cell& c, const char* s, std::size_t n) {
  c = Cell{};
  if (n) std::memcpy(c.bytes, s, n);
  c.bytes[15] = static_cast<unsigned char>(tag_of(Kind::string) | (n << kLengthShift));
}

// Asks for the blocks of a container's children (containers, long strings, floats with long texts)
// ahead of a walk that reads them in turn: blocks lie far apart, and asked for together their cache
// misses overlap instead of coming one after another.
inline void prefetch_children(const Cell& container) {
  const auto* p = static_cast<const Cell*>(cell_block(container));
  if (!p) return;
  const Cell* const end = p + std::size_t{cell_count(container)} * cells_per_child(container);
  for (; p != end; ++p)
    if (is_boxed(*p) || is_container(*p)) __builtin_prefetch(cell_block(*p));
}

// Lets the parser make handles in place and move values byte for byte.
struct TreeAccess {
  static Cell& cell(Value& v) { return v.cell_; }
  static const Cell& cell(const Value& v) { return v.cell_; }
  static Cell& cell(String& s) { return s.cell_; }
  static const Cell& cell(const String& s) { return s.cell_; }
  // A value owning what the cell holds.
  static Value adopt(const Cell& c) {
    Value v;
    v.cell_ = c;
    return v;
  }
  static String adopt_string(const Cell& c) {
    String s;
    s.cell_ = c;
    return s;
  }
  // Gives up the value's bytes to the caller, leaving null.
  static Cell take(Value& v) {
    const Cell c = v.cell_;
    v.cell_ = Cell{};
    return c;
  }
  static Cell take(Value&& v) { return take(v); }
};

}  // namespace qv::json::detail
