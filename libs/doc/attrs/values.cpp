/*
 * Converts the four kind-with-payload values to and from tagged JSON. Each type has a table of
 * variants whose row number equals the number of its Kind enumerator: the reader casts the row
 * number it is given to a Kind, and the writer casts the Kind back to a row number. A callback
 * then handles the payload, touching the content just for the kinds whose row is flagged true.
 * Enumerators, rows and the tests in the callbacks therefore have to change together.
 */
#include "doc/attrs/values.hpp"

#include <array>

namespace qv::json {

namespace {

using attrs::Kerning;
using attrs::Leading;
using attrs::NestedUntil;
using attrs::SpanColumns;

// Rows follow Kerning::Kind: "manual" is row 3, which casts to Kind::manual. Swapping two rows
// would still compile but give saved tags another meaning.
constexpr std::array<AdjacentVariant, 4> kerning_variants{{
    {"metrics", "Metrics", false},
    {"optical", "Optical", false},
    {"none", "None", false},
    {"manual", "Manual", true},
}};
constexpr AdjacentTagging kerning_tagging{"Kerning", "kind", "value", kerning_variants};

// The tag is "auto" although the enumerator is auto_, since auto is a C++ keyword; rows are
// matched by position, so the spelling may differ.
constexpr std::array<AdjacentVariant, 2> leading_variants{{
    {"auto", "Auto", false},
    {"points", "Points", true},
}};
constexpr AdjacentTagging leading_tagging{"Leading", "kind", "value", leading_variants};

// Eleven rows in enumerator order, from sentences at 0 to chars at 10. A new kind needs its row at
// the same position as its enumerator, and the array size raised.
constexpr std::array<AdjacentVariant, 11> until_variants{{
    {"sentences", "Sentences", false},
    {"words", "Words", false},
    {"characters", "Characters", false},
    {"letters", "Letters", false},
    {"digits", "Digits", false},
    {"tab", "Tab", false},
    {"forcedLineBreak", "ForcedLineBreak", false},
    {"emSpace", "EmSpace", false},
    {"enSpace", "EnSpace", false},
    {"dropcap", "Dropcap", false},
    {"chars", "Chars", true},
}};
// The content key happens to equal the tag of the one kind that uses it, as in {"kind": "chars",
// "chars": ".;"}.
constexpr AdjacentTagging until_tagging{"NestedUntil", "kind", "chars", until_variants};

// Two kinds carry a count here, so the reader below tests for not being single instead of naming
// one kind.
constexpr std::array<AdjacentVariant, 3> span_variants{{
    {"single", "Single", false},
    {"span", "Span", true},
    {"split", "Split", true},
}};
constexpr AdjacentTagging span_tagging{"SpanColumns", "kind", "columns", span_variants};

}  // namespace

Result<Kerning> Codec<Kerning>::read(const Value& v, Setting s) {
  return read_adjacent<Kerning>(v, kerning_tagging, s, [](std::size_t kind, const Value* content, Setting) -> Result<Kerning> {
    Kerning k{static_cast<Kerning::Kind>(kind), 0};
    // The content pointer is dereferenced for manual alone, the one row flagged as having content;
    // the other kinds keep the 0 set above.
    if (k.kind == Kerning::Kind::manual) {
      auto amount = read_f64(*content);
      // A failed number read passes its own error on, and no partly filled value is returned.
      if (!amount) return std::unexpected(std::move(amount.error()));
      k.value = *amount;
    }
    return k;
  });
}

void Codec<Kerning>::write(Writer& w, const Kerning& k) {
  // The callback is supplied whatever the kind is, but the payload is written just for manual: an
  // optical value that holds 5 comes out without it.
  write_adjacent(w, kerning_tagging, static_cast<std::size_t>(k.kind), [&](Writer& out) { out.f64(k.value); });
}

Result<Leading> Codec<Leading>::read(const Value& v, Setting s) {
  return read_adjacent<Leading>(v, leading_tagging, s, [](std::size_t kind, const Value* content, Setting) -> Result<Leading> {
    Leading l{static_cast<Leading::Kind>(kind), 0};
    // For {"kind": "points", "value": 14} the row number is 1, so the kind is points and the value
    // becomes 14.
    if (l.kind == Leading::Kind::points) {
      auto pt = read_f64(*content);
      if (!pt) return std::unexpected(std::move(pt.error()));
      l.value = *pt;
    }
    return l;
  });
}

void Codec<Leading>::write(Writer& w, const Leading& l) {
  write_adjacent(w, leading_tagging, static_cast<std::size_t>(l.kind), [&](Writer& out) { out.f64(l.value); });
}

// What ends a nested style and a paragraph's column span are never read from a flattened parent, so
// they take neither a variant's number as their tag nor an empty object as a unit value, whatever
// setting the enclosing record is read in.
Result<NestedUntil> Codec<NestedUntil>::read(const Value& v, Setting) {
  return read_adjacent<NestedUntil>(v, until_tagging, Setting::direct,
                                    [](std::size_t kind, const Value* content, Setting) -> Result<NestedUntil> {
                                      NestedUntil u{static_cast<NestedUntil::Kind>(kind), {}};
                                      if (u.kind == NestedUntil::Kind::chars) {
                                        auto text = read_string(*content);
                                        if (!text) return std::unexpected(std::move(text.error()));
                                        // The text is stored as read, with no sorting or removal
                                        // of duplicates, so "ab" and "ba" compare as different
                                        // values.
                                        u.chars = std::move(*text);
                                      }
                                      return u;
                                    });
}

void Codec<NestedUntil>::write(Writer& w, const NestedUntil& u) {
  write_adjacent(w, until_tagging, static_cast<std::size_t>(u.kind), [&](Writer& out) { out.string(u.chars); });
}

Result<SpanColumns> Codec<SpanColumns>::read(const Value& v, Setting) {
  return read_adjacent<SpanColumns>(v, span_tagging, Setting::direct,
                                    [](std::size_t kind, const Value* content, Setting) -> Result<SpanColumns> {
                                      SpanColumns c{static_cast<SpanColumns::Kind>(kind), 0};
                                      if (c.kind != SpanColumns::Kind::single) {
                                        // Read at the width of the columns field. {"kind":
                                        // "split", "columns": 3} gives row 2 and a count of 3; a
                                        // count of 0 gets no special treatment here, as it stands
                                        // for all columns.
                                        auto n = read_integer<std::uint32_t>(*content);
                                        if (!n) return std::unexpected(std::move(n.error()));
                                        c.columns = *n;
                                      }
                                      return c;
                                    });
}

void Codec<SpanColumns>::write(Writer& w, const SpanColumns& c) {
  write_adjacent(w, span_tagging, static_cast<std::size_t>(c.kind), [&](Writer& out) { out.integer(c.columns); });
}

}  // namespace qv::json
