#pragma once
// The character attributes of text, in two records made from one declaration table: `CharAttrs`, the
// sparse set of overrides that runs, paragraphs and styles hold (every attribute optional, unset means
// inherit), and `CharProps`, the resolved set that composition reads (every attribute has a value,
// starting from the defaults of the table).
//
// Units: lengths in points; scales and tints as fractions (1 is 100 %); `tracking` and the amount of
// manual kerning in thousandths of an em; `warichuSize` in percent of the text size. Texts hold names
// (fonts, swatches, languages, conditions, XML tags) unchecked: the records check nothing, and a value
// out of any sensible range stays as given until composition clamps it (doc/limits.hpp).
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
#include "doc/attrs/set.hpp"
#include "doc/attrs/values.hpp"

namespace qv::attrs {

// The character attributes in declaration order: identifier, JSON key, resolved type, default.
// A resolved type that is a std::optional is automatic when none (composition derives the value).
#define QV_CHAR_ATTRIBUTES(X)                                                                  \
  X(font_family, "fontFamily", std::string, "Source Serif 4")                                 \
  X(font_style, "fontStyle", std::string, "Regular")                                          \
  X(size, "size", double, 12.0)                                                               \
  X(leading, "leading", Leading, {})                                                          \
  X(kerning, "kerning", Kerning, {})                                                          \
  X(tracking, "tracking", double, 0.0)                                                        \
  X(leading_aki, "leadingAki", std::optional<double>, std::nullopt)                           \
  X(trailing_aki, "trailingAki", std::optional<double>, std::nullopt)                         \
  X(tsume, "tsume", double, 0.0)                                                              \
  X(jidori, "jidori", std::uint32_t, 0)                                                       \
  X(character_alignment, "characterAlignment", CharacterAlignment, CharacterAlignment::baseline) \
  X(leading_model, "leadingModel", LeadingModel, LeadingModel::roman)                         \
  X(kenten_character, "kentenCharacter", std::string, {}) /* empty: U+FE45 sesame dot */      \
  X(h_scale, "hScale", double, 1.0)                                                           \
  X(v_scale, "vScale", double, 1.0)                                                           \
  X(baseline_shift, "baselineShift", double, 0.0) /* positive raises the text */              \
  X(skew, "skew", double, 0.0) /* degrees */                                                  \
  X(fill, "fill", std::string, "[Black]")                                                     \
  X(fill_tint, "fillTint", float, 1.0f)                                                       \
  X(stroke, "stroke", std::string, "[None]")                                                  \
  X(stroke_tint, "strokeTint", float, 1.0f)                                                   \
  X(stroke_weight, "strokeWeight", double, 1.0)                                               \
  X(capitalization, "capitalization", Capitalization, Capitalization::normal)                 \
  X(position, "position", Position, Position::normal)                                         \
  X(underline, "underline", bool, false)                                                      \
  X(strikethrough, "strikethrough", bool, false)                                              \
  X(underline_weight, "underlineWeight", std::optional<double>, std::nullopt)                 \
  X(underline_offset, "underlineOffset", std::optional<double>, std::nullopt)                 \
  X(underline_color, "underlineColor", std::string, {}) /* empty: the text's fill */          \
  X(underline_tint, "underlineTint", float, 1.0f)                                             \
  X(strikethrough_weight, "strikethroughWeight", std::optional<double>, std::nullopt)         \
  X(strikethrough_offset, "strikethroughOffset", std::optional<double>, std::nullopt)         \
  X(strikethrough_color, "strikethroughColor", std::string, {})                               \
  X(strikethrough_tint, "strikethroughTint", float, 1.0f)                                     \
  X(glyph_form, "glyphForm", std::string, {})                                                 \
  X(ligatures, "ligatures", bool, true)                                                       \
  X(no_break, "noBreak", bool, false)                                                         \
  X(tate_chu_yoko, "tateChuYoko", bool, false)                                                \
  X(tate_chu_yoko_x_offset, "tateChuYokoXOffset", double, 0.0)                                \
  X(tate_chu_yoko_y_offset, "tateChuYokoYOffset", double, 0.0)                                \
  X(ruby, "ruby", std::string, {})                                                            \
  X(kenten, "kenten", bool, false)                                                            \
  X(warichu, "warichu", bool, false)                                                          \
  X(warichu_lines, "warichuLines", std::uint32_t, 2)                                          \
  X(warichu_size, "warichuSize", double, 50.0)                                                \
  X(warichu_line_spacing, "warichuLineSpacing", double, 0.0)                                  \
  X(warichu_alignment, "warichuAlignment", WarichuAlignment, WarichuAlignment::auto_)         \
  X(warichu_chars_before_break, "warichuCharsBeforeBreak", std::uint32_t, 1)                  \
  X(warichu_chars_after_break, "warichuCharsAfterBreak", std::uint32_t, 1)                    \
  X(digits, "digits", Digits, Digits::default_)                                               \
  X(character_direction, "characterDirection", CharacterDirection, CharacterDirection::default_) \
  X(allow_kashidas, "allowKashidas", bool, true)                                              \
  X(diacritic_position, "diacriticPosition", DiacriticPosition, DiacriticPosition::default_)  \
  X(diacritic_x_offset, "diacriticXOffset", double, 0.0)                                      \
  X(diacritic_y_offset, "diacriticYOffset", double, 0.0)                                      \
  X(positional_form, "positionalForm", std::string, {})                                       \
  X(language, "language", std::string, "English: USA") /* a name, see language.hpp */         \
  X(otf_features, "otfFeatures", std::vector<std::string>, {}) /* see otf.hpp */              \
  X(conditions, "conditions", std::vector<std::string>, {})                                   \
  X(change, "change", ChangeMark, ChangeMark::none)                                           \
  X(xml_tag, "xmlTag", std::string, {})

struct CharProps;

// The fields of a sparse character set (see AttrSet): one optional per attribute.
struct CharAttrFields {
  QV_CHAR_ATTRIBUTES(QV_ATTR_SPARSE_MEMBER)

  // Copying, moving, destroying and comparing the fields are defined once, in the .cpp: inline, they
  // were compiled into every file that copies a set.
  CharAttrFields() = default;
  CharAttrFields(const CharAttrFields&);
  CharAttrFields(CharAttrFields&&) noexcept;
  CharAttrFields& operator=(const CharAttrFields&);
  CharAttrFields& operator=(CharAttrFields&&) noexcept;
  ~CharAttrFields();

  bool operator==(const CharAttrFields&) const;

  // Calls f(Attr<&CharProps::x, &CharAttrFields::x>{key, identifier}) for every attribute, in order.
  template <typename F>
  static constexpr void for_each_attr(F&& f);
};

// The sparse character set; copies share their fields until one of them changes (AttrSet).
using CharAttrs = AttrSet<CharAttrFields>;

// What CharAttrs::set_json does (set.hpp), for the 61 character attributes.
SetResult set_attr_json(CharAttrs& set, std::string_view key, const json::Value& value);
// What CharAttrs::serialize gives (set.hpp).
json::Value attr_set_value(const CharAttrs& set);
// The attribute `key` names, matched as set_json matches it (ASCII case and underscores ignored):
// its row of char_attr_list (below), or null for a key that names no character attribute. Lets a
// caller keep attribute names in one spelling, whichever one it was given.
const AttrInfo* find_char_attr(std::string_view key);

// The resolved character set; a default-made one holds the defaults every resolution starts from.
struct CharProps {
  QV_CHAR_ATTRIBUTES(QV_ATTR_RESOLVED_MEMBER)

  // Defined once, in the .cpp (as for the fields).
  CharProps();
  CharProps(const CharProps&);
  CharProps(CharProps&&) noexcept;
  CharProps& operator=(const CharProps&);
  CharProps& operator=(CharProps&&) noexcept;
  ~CharProps();

  // Lays a sparse set over this one: every attribute set in `over` replaces the value here (set to
  // none makes a three-state attribute none); unset attributes keep their value.
  void apply(const CharAttrs& over);
  // The sparse set holding every attribute whose values differ between this set and `other`, with
  // `other`'s values; so a copy of this set with the result applied equals `other`.
  CharAttrs delta(const CharProps& other) const;
  // The attributes on which all `sets` agree, set to that value: for one set, all 61 attributes.
  static CharAttrs common(std::span<const CharProps* const> sets);

  // The JSON value commands return and take (the "chars" of the selection attributes, the style
  // dialogs' values): an object of all 61 attributes, 32-bit tints widened, automatic values and
  // numbers that are not finite as null (json::to_value). Every set of finite numbers reads back equal.
  json::Value serialize() const;
  // Reads that object, or an array of up to 61 values in declaration order; every attribute the value
  // leaves out takes its default, never a value from elsewhere. Null is read only under the six
  // automatic keys. The first fault is the result (the reader kit's message), nothing read survives.
  static json::Result<CharProps> deserialize(const json::Value& v);

  // Attribute by attribute with each type's exact equality (a NaN equals nothing).
  bool operator==(const CharProps&) const;
};

template <typename F>
constexpr void CharAttrFields::for_each_attr(F&& f) {
#define QV_CHAR_ATTR_VISIT(id, key, T, def) f(Attr<&CharProps::id, &CharAttrFields::id>{key, #id});
  QV_CHAR_ATTRIBUTES(QV_CHAR_ATTR_VISIT)
#undef QV_CHAR_ATTR_VISIT
}

// The attributes as plain rows, in declaration order.
inline constexpr std::array char_attr_list = std::to_array<AttrInfo>({QV_CHAR_ATTRIBUTES(QV_ATTR_INFO)});

// Compiled once, in the .cpp, rather than in every file that holds a set.
extern template class AttrSet<CharAttrFields>;

}  // namespace qv::attrs

namespace qv::json {

// The sparse set: an object of the set attributes in declaration order (a three-state attribute set to
// none as null); read from an object (absent or null: unset; null under a three-state key: set to none)
// or from an array of up to 61 values in declaration order. Wrong type: "struct CharAttrs".
template <>
struct Codec<attrs::CharAttrs> {
  static Result<attrs::CharAttrs> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::CharAttrs& a);
};

// The resolved set: every attribute in declaration order (none as null); a key the object lacks keeps
// its default. Wrong type: "struct CharProps".
template <>
struct Codec<attrs::CharProps> {
  static Result<attrs::CharProps> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::CharProps& p);
};

}  // namespace qv::json
