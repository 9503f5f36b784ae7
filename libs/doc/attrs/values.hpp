#pragma once
// Attribute values that are a choice of kind where some kinds carry a payload: kerning, leading, what
// ends a nested style, and column spanning. In JSON each is an object of `kind` and, only for a kind
// with a payload, one content member (`value`, `chars` or `columns`); the array form [kind, content]
// is read as well.
//
// Each holds its kind and one payload member; the payload of a kind that has none is ignored by
// equality and by the writer, so two values of one such kind are always equal.
#include <cstdint>
#include <string>

#include "base/json_read.hpp"

namespace qv::attrs {

struct Kerning {
  enum class Kind : std::uint8_t { metrics, optical, none, manual };
  Kind kind = Kind::metrics;
  double value = 0;  // manual: thousandths of an em

  static Kerning manual(double amount) { return {Kind::manual, amount}; }
  // Same kind and, for manual, equal amounts as IEEE numbers (a NaN amount equals nothing).
  friend bool operator==(const Kerning& a, const Kerning& b) {
    return a.kind == b.kind && (a.kind != Kind::manual || a.value == b.value);
  }
};

struct Leading {
  enum class Kind : std::uint8_t { auto_, points };
  Kind kind = Kind::auto_;
  double value = 0;  // points: the leading in points

  static Leading points(double pt) { return {Kind::points, pt}; }
  friend bool operator==(const Leading& a, const Leading& b) {
    return a.kind == b.kind && (a.kind != Kind::points || a.value == b.value);
  }
};

// What a nested style counts to find where it ends.
struct NestedUntil {
  enum class Kind : std::uint8_t {
    sentences,
    words,
    characters,
    letters,
    digits,
    tab,
    forcedLineBreak,
    emSpace,
    enSpace,
    dropcap,
    chars,  // any one of the characters of `chars`
  };
  Kind kind = Kind::words;
  std::string chars;

  static NestedUntil any_of(std::string characters) { return {Kind::chars, std::move(characters)}; }
  friend bool operator==(const NestedUntil& a, const NestedUntil& b) {
    return a.kind == b.kind && (a.kind != Kind::chars || a.chars == b.chars);
  }
};

// Whether a paragraph stays in its column, spans columns or splits into sub-columns; 0 columns stands
// for all of them.
struct SpanColumns {
  enum class Kind : std::uint8_t { single, span, split };
  Kind kind = Kind::single;
  std::uint32_t columns = 0;

  static SpanColumns span(std::uint32_t n) { return {Kind::span, n}; }
  static SpanColumns split(std::uint32_t n) { return {Kind::split, n}; }
  friend bool operator==(const SpanColumns& a, const SpanColumns& b) {
    return a.kind == b.kind && (a.kind == Kind::single || a.columns == b.columns);
  }
};

}  // namespace qv::attrs

namespace qv::json {

template <>
struct Codec<attrs::Kerning> {
  static Result<attrs::Kerning> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::Kerning& k);
};
template <>
struct Codec<attrs::Leading> {
  static Result<attrs::Leading> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::Leading& l);
};
template <>
struct Codec<attrs::NestedUntil> {
  static Result<attrs::NestedUntil> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::NestedUntil& u);
};
template <>
struct Codec<attrs::SpanColumns> {
  static Result<attrs::SpanColumns> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::SpanColumns& c);
};

}  // namespace qv::json
