#pragma once
// The paragraph attributes of text, in two records made from one declaration table, as the character
// attributes are (char.hpp, set.hpp): `ParaAttrs`, the sparse set of overrides that
// paragraph formats and paragraph styles hold, and `ParaProps`, the resolved set composition reads.
//
// Units: lengths in points; spacing and scaling limits and the automatic leading factor as fractions
// (1 is 100 %); tints from 0 to 1; counts of lines and characters as whole numbers; four-sided values
// in the order top, left, bottom, right. The records check nothing: counts, indents and tints out of any
// sensible range and tab stops out of order stay as given (doc/limits.hpp clamps before use).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_read.hpp"
#include "doc/attrs/enums.hpp"
#include "doc/attrs/kinsoku.hpp"
#include "doc/attrs/nested_styles.hpp"
#include "doc/attrs/set.hpp"
#include "doc/attrs/tabs_rules.hpp"
#include "doc/attrs/values.hpp"

namespace qv::attrs {

// Four values in the order top, left, bottom, right; a set attribute replaces all four at once.
using Sides = std::array<double, 4>;

// The paragraph attributes in declaration order: identifier, JSON key, resolved type, default.
// A resolved type that is a std::optional is none unless given (no kashida width, no start number, no
// kinsoku set).
#define QV_PARA_ATTRIBUTES(X)                                                                 \
  X(align, "align", Align, Align::left)                                                      \
  X(direction, "direction", TextDirection, TextDirection::leftToRight)                        \
  X(left_indent, "leftIndent", double, 0.0)                                                  \
  X(right_indent, "rightIndent", double, 0.0)                                                \
  X(first_line_indent, "firstLineIndent", double, 0.0)                                       \
  X(last_line_indent, "lastLineIndent", double, 0.0)                                         \
  X(space_before, "spaceBefore", double, 0.0)                                                \
  X(space_after, "spaceAfter", double, 0.0)                                                  \
  X(drop_cap_lines, "dropCapLines", std::uint32_t, 0) /* 0: no drop cap */                   \
  X(drop_cap_chars, "dropCapChars", std::uint32_t, 0)                                        \
  X(drop_cap_style, "dropCapStyle", std::string, {})                                         \
  X(drop_cap_align_left, "dropCapAlignLeft", bool, true)                                     \
  X(drop_cap_scale_descenders, "dropCapScaleDescenders", bool, false)                        \
  X(nested_styles, "nestedStyles", std::vector<NestedStyle>, {})                             \
  X(grep_styles, "grepStyles", std::vector<GrepStyle>, {})                                   \
  X(nested_line_styles, "nestedLineStyles", std::vector<NestedLineStyle>, {})                \
  X(grid_align, "gridAlign", GridAlign, GridAlign::none)                                     \
  X(composer, "composer", Composer, Composer::paragraph)                                     \
  X(hyphenate, "hyphenate", bool, true)                                                      \
  X(hyph_min_word, "hyphMinWord", std::uint32_t, 5)                                          \
  X(hyph_after_first, "hyphAfterFirst", std::uint32_t, 2)                                    \
  X(hyph_before_last, "hyphBeforeLast", std::uint32_t, 2)                                    \
  X(hyph_limit, "hyphLimit", std::uint32_t, 3)                                               \
  X(hyph_zone, "hyphZone", double, 36.0)                                                     \
  X(hyph_capitalized, "hyphCapitalized", bool, true)                                         \
  X(hyph_last_word, "hyphLastWord", bool, true)                                              \
  X(hyph_across_column, "hyphAcrossColumn", bool, true)                                      \
  X(hyph_weight, "hyphWeight", double, 0.5)                                                  \
  X(word_space_min, "wordSpaceMin", double, 0.8)                                             \
  X(word_space_desired, "wordSpaceDesired", double, 1.0)                                     \
  X(word_space_max, "wordSpaceMax", double, 1.33)                                            \
  X(letter_space_min, "letterSpaceMin", double, 0.0)                                         \
  X(letter_space_desired, "letterSpaceDesired", double, 0.0)                                 \
  X(letter_space_max, "letterSpaceMax", double, 0.0)                                         \
  X(glyph_scale_min, "glyphScaleMin", double, 1.0)                                           \
  X(glyph_scale_desired, "glyphScaleDesired", double, 1.0)                                   \
  X(glyph_scale_max, "glyphScaleMax", double, 1.0)                                           \
  X(auto_leading, "autoLeading", double, 1.2)                                                \
  X(single_word_justify, "singleWordJustify", Align, Align::fullyJustified)                  \
  X(kashidas, "kashidas", bool, true)                                                        \
  X(arabic_justification, "arabicJustification", std::string, {})                            \
  X(paragraph_kashida_width, "paragraphKashidaWidth", std::optional<double>, std::nullopt)   \
  X(korean_char_breaks, "koreanCharBreaks", bool, false)                                     \
  X(keep_with_next, "keepWithNext", std::uint32_t, 0)                                        \
  X(keep_lines_together, "keepLinesTogether", bool, false)                                   \
  X(keep_all_lines, "keepAllLines", bool, false)                                             \
  X(keep_first, "keepFirst", std::uint32_t, 2)                                               \
  X(keep_last, "keepLast", std::uint32_t, 2)                                                 \
  X(start_paragraph, "startParagraph", StartParagraph, StartParagraph::anywhere)             \
  X(span_columns, "spanColumns", SpanColumns, {})                                            \
  X(split_inside_gutter, "splitInsideGutter", double, 6.0)                                   \
  X(split_outside_gutter, "splitOutsideGutter", double, 0.0)                                 \
  X(rule_above, "ruleAbove", Rule, {})                                                       \
  X(rule_below, "ruleBelow", Rule, {})                                                       \
  X(tabs, "tabs", std::vector<TabStop>, {})                                                  \
  X(list_type, "listType", ListType, ListType::none)                                         \
  X(list_name, "listName", std::string, {})                                                  \
  X(start_at, "startAt", std::optional<std::uint32_t>, std::nullopt) /* none: continue */    \
  X(bullet_char, "bulletChar", std::string, "\u2022")                                        \
  X(number_style, "numberStyle", NumberStyle, NumberStyle::arabic)                           \
  X(number_expression, "numberExpression", std::string, "^#.^t")                             \
  X(list_separator, "listSeparator", std::string, "\t")                                      \
  X(balance_ragged, "balanceRagged", bool, false)                                            \
  X(optical_margin, "opticalMargin", bool, false)                                            \
  X(kinsoku, "kinsoku", std::optional<Kinsoku>, std::nullopt)                                \
  X(mojikumi, "mojikumi", std::string, {})                                                   \
  X(kinsoku_type, "kinsokuType", std::string, {})                                            \
  X(kinsoku_hang, "kinsokuHang", KinsokuHang, KinsokuHang::none)                             \
  X(bunri_kinshi, "bunriKinshi", bool, false)                                                \
  X(rensuuji, "rensuuji", bool, true)                                                        \
  X(treat_ideographic_space_as_space, "treatIdeographicSpaceAsSpace", bool, false)          \
  X(shading_on, "shadingOn", bool, false)                                                    \
  X(shading_color, "shadingColor", std::string, "[Black]")                                   \
  X(shading_tint, "shadingTint", float, 0.2f)                                                \
  X(shading_offsets, "shadingOffsets", Sides, {})                                            \
  X(border_on, "borderOn", bool, false)                                                      \
  X(border_weights, "borderWeights", Sides, (Sides{1.0, 1.0, 1.0, 1.0}))                     \
  X(border_color, "borderColor", std::string, "[Black]")                                     \
  X(border_tint, "borderTint", float, 1.0f)                                                  \
  X(border_offsets, "borderOffsets", Sides, {})

struct ParaProps;

// The fields of a sparse paragraph set (see AttrSet): one optional per attribute.
struct ParaAttrFields {
  QV_PARA_ATTRIBUTES(QV_ATTR_SPARSE_MEMBER)

  // Copying, moving, destroying and comparing the fields are defined once, in the .cpp: inline, they
  // were compiled into every file that copies a set.
  ParaAttrFields() = default;
  ParaAttrFields(const ParaAttrFields&);
  ParaAttrFields(ParaAttrFields&&) noexcept;
  ParaAttrFields& operator=(const ParaAttrFields&);
  ParaAttrFields& operator=(ParaAttrFields&&) noexcept;
  ~ParaAttrFields();

  bool operator==(const ParaAttrFields&) const;

  // Calls f(Attr<&ParaProps::x, &ParaAttrFields::x>{key, identifier}) for every attribute, in order.
  template <typename F>
  static constexpr void for_each_attr(F&& f);
};

// The sparse paragraph set; copies share their fields until one of them changes (AttrSet).
using ParaAttrs = AttrSet<ParaAttrFields>;

// What ParaAttrs::set_json does (set.hpp), for the 80 paragraph attributes.
SetResult set_attr_json(ParaAttrs& set, std::string_view key, const json::Value& value);
// What ParaAttrs::serialize gives (set.hpp).
json::Value attr_set_value(const ParaAttrs& set);

// What ParaAttrs::set_json_over does: set_json, except when the key names `ruleAbove` or `ruleBelow`
// and the value is an object. Then the object is laid over `base`'s rule of that name: its keys, in
// byte order, must each be one of the eight rule keys exactly (else "{key}: unknown rule field
// `{field}`"), the fields it gives replace the base's and the others keep the base's values, and the
// whole rule becomes the override. So a command that names only `weight` keeps a paragraph's own rule
// colour and offset, where set_json would give the other fields the rule defaults.
SetResult set_attr_json_over(ParaAttrs& set, std::string_view key, const json::Value& value, const ParaProps& base);

// The resolved paragraph set; a default-made one holds the defaults every resolution starts from.
struct ParaProps {
  QV_PARA_ATTRIBUTES(QV_ATTR_RESOLVED_MEMBER)

  // Defined once, in the .cpp (as for the fields).
  ParaProps();
  ParaProps(const ParaProps&);
  ParaProps(ParaProps&&) noexcept;
  ParaProps& operator=(const ParaProps&);
  ParaProps& operator=(ParaProps&&) noexcept;
  ~ParaProps();

  // As CharProps: lay a sparse set over this one; the sparse set that turns this one into `other`;
  // the attributes all `sets` agree on (for one set, all 80). Rules, lists and four-value attributes
  // are replaced and compared whole.
  void apply(const ParaAttrs& over);
  ParaAttrs delta(const ParaProps& other) const;
  static ParaAttrs common(std::span<const ParaProps* const> sets);

  // The label of a bulleted paragraph: `bullet_char` without line breaks, then `list_separator` with
  // its caret codes expanded (numbering.hpp).
  std::string bullet_label() const;

  // As CharProps: the JSON value of all 80 attributes (the "para" of the selection attributes), and
  // the reader of its object and array forms, which takes null only under "paragraphKashidaWidth",
  // "startAt" and "kinsoku".
  json::Value serialize() const;
  static json::Result<ParaProps> deserialize(const json::Value& v);

  bool operator==(const ParaProps&) const;
};

template <typename F>
constexpr void ParaAttrFields::for_each_attr(F&& f) {
#define QV_PARA_ATTR_VISIT(id, key, T, def) f(Attr<&ParaProps::id, &ParaAttrFields::id>{key, #id});
  QV_PARA_ATTRIBUTES(QV_PARA_ATTR_VISIT)
#undef QV_PARA_ATTR_VISIT
}

// The attributes as plain rows, in declaration order.
inline constexpr std::array para_attr_list = std::to_array<AttrInfo>({QV_PARA_ATTRIBUTES(QV_ATTR_INFO)});

// Compiled once, in the .cpp, rather than in every file that holds a set.
extern template class AttrSet<ParaAttrFields>;

}  // namespace qv::attrs

namespace qv::json {

// As for the character sets: the sparse set writes its set attributes (three-state ones set to none as
// null), the resolved set every attribute; wrong types name "struct ParaAttrs" and "struct ParaProps".
// The sparse set has no buffered reading: it reads in the direct setting whatever it is passed.
template <>
struct Codec<attrs::ParaAttrs> {
  static Result<attrs::ParaAttrs> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::ParaAttrs& a);
};
template <>
struct Codec<attrs::ParaProps> {
  static Result<attrs::ParaProps> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::ParaProps& p);
};

}  // namespace qv::json
