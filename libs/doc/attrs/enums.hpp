#pragma once
// The closed sets of named values that text attributes take, each a one-byte enumeration whose values
// are declared in the order of their JSON names. Every JSON form of the document (commands, the native
// file, dialog values) writes a value as a string holding its name and reads it back from that string
// or from an object whose single member is named after it and holds null; `json::read<Align>(v)` and
// `json::write(w, Align::center)` do both, with the reader kit's messages.
//
// Enumerators carry their JSON names; the three that are C++ keywords take a trailing underscore
// (`Digits::default_`, `WarichuAlignment::auto_`, `TabAlign::char_`).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/json_read.hpp"

namespace qv::attrs {

// Base direction of a paragraph's text; for a story, the order in which its columns follow each other.
enum class TextDirection : std::uint8_t { leftToRight, rightToLeft };
// Digit shapes of a run (`map`, in numbering.hpp, does the mapping).
enum class Digits : std::uint8_t { default_, arabic, hindi, farsi, native };
// Tracked-change mark of a piece of text.
enum class ChangeMark : std::uint8_t { none, inserted, deleted };
enum class Capitalization : std::uint8_t { normal, allCaps, smallCaps, openTypeAllSmallCaps };
enum class ListType : std::uint8_t { none, bullets, numbers };
// How a list, note or page number is written (`format`, in numbering.hpp).
enum class NumberStyle : std::uint8_t {
  arabic,
  upperRoman,
  lowerRoman,
  upperLetters,
  lowerLetters,
  arabicLeadingZero,
  arabicThreeDigits,
  arabicFourDigits,
  symbols,
};
enum class Position : std::uint8_t {
  normal,
  superscript,
  subscript,
  otSuperscript,
  otSubscript,
  otNumerator,
  otDenominator,
};
enum class Align : std::uint8_t {
  left,
  center,
  right,
  leftJustified,
  centerJustified,
  rightJustified,
  fullyJustified,
  towardsSpine,
  awayFromSpine,
};
enum class Composer : std::uint8_t { paragraph, singleLine };
enum class GridAlign : std::uint8_t { none, allLines, firstLineOnly };
enum class StartParagraph : std::uint8_t { anywhere, nextColumn, nextFrame, nextPage, nextOddPage, nextEvenPage };
enum class TabAlign : std::uint8_t { left, center, right, char_ };

// CJK and Arabic settings of text.
enum class CharacterAlignment : std::uint8_t { baseline, emTop, emCenter, emBottom, icfTop, icfBottom };
enum class LeadingModel : std::uint8_t { roman, akiBelow, akiAbove, center, centerDown };
// Alignment of the lines of an inline two-line note (warichu).
enum class WarichuAlignment : std::uint8_t { auto_, left, center, right, justify };
enum class CharacterDirection : std::uint8_t { default_, leftToRight, rightToLeft };
enum class DiacriticPosition : std::uint8_t { default_, openType, openTypeFromBaseline, loose, medium, tight };
// Hanging punctuation.
enum class KinsokuHang : std::uint8_t { none, regular, force };

// The JSON names of each enumeration, in declaration order (the order the unknown-name message lists
// them in).
template <typename E>
struct EnumNames;

#define QV_ATTR_ENUM_NAMES(E, ...)                                            \
  template <>                                                                  \
  struct EnumNames<E> {                                                        \
    static constexpr std::array names = std::to_array<std::string_view>({__VA_ARGS__}); \
  };

QV_ATTR_ENUM_NAMES(TextDirection, "leftToRight", "rightToLeft")
QV_ATTR_ENUM_NAMES(Digits, "default", "arabic", "hindi", "farsi", "native")
QV_ATTR_ENUM_NAMES(ChangeMark, "none", "inserted", "deleted")
QV_ATTR_ENUM_NAMES(Capitalization, "normal", "allCaps", "smallCaps", "openTypeAllSmallCaps")
QV_ATTR_ENUM_NAMES(ListType, "none", "bullets", "numbers")
QV_ATTR_ENUM_NAMES(NumberStyle, "arabic", "upperRoman", "lowerRoman", "upperLetters", "lowerLetters",
                   "arabicLeadingZero", "arabicThreeDigits", "arabicFourDigits", "symbols")
QV_ATTR_ENUM_NAMES(Position, "normal", "superscript", "subscript", "otSuperscript", "otSubscript", "otNumerator",
                   "otDenominator")
QV_ATTR_ENUM_NAMES(Align, "left", "center", "right", "leftJustified", "centerJustified", "rightJustified",
                   "fullyJustified", "towardsSpine", "awayFromSpine")
QV_ATTR_ENUM_NAMES(Composer, "paragraph", "singleLine")
QV_ATTR_ENUM_NAMES(GridAlign, "none", "allLines", "firstLineOnly")
QV_ATTR_ENUM_NAMES(StartParagraph, "anywhere", "nextColumn", "nextFrame", "nextPage", "nextOddPage", "nextEvenPage")
QV_ATTR_ENUM_NAMES(TabAlign, "left", "center", "right", "char")
QV_ATTR_ENUM_NAMES(CharacterAlignment, "baseline", "emTop", "emCenter", "emBottom", "icfTop", "icfBottom")
QV_ATTR_ENUM_NAMES(LeadingModel, "roman", "akiBelow", "akiAbove", "center", "centerDown")
QV_ATTR_ENUM_NAMES(WarichuAlignment, "auto", "left", "center", "right", "justify")
QV_ATTR_ENUM_NAMES(CharacterDirection, "default", "leftToRight", "rightToLeft")
QV_ATTR_ENUM_NAMES(DiacriticPosition, "default", "openType", "openTypeFromBaseline", "loose", "medium", "tight")
QV_ATTR_ENUM_NAMES(KinsokuHang, "none", "regular", "force")

#undef QV_ATTR_ENUM_NAMES

template <typename E>
concept AttrEnum = requires { EnumNames<E>::names; };

// All names of E, in declaration order.
template <AttrEnum E>
constexpr std::span<const std::string_view> names() {
  return EnumNames<E>::names;
}

// The JSON name of a value; empty for a byte that names no value (never made by this program).
template <AttrEnum E>
constexpr std::string_view name(E e) {
  const auto i = static_cast<std::size_t>(e);
  return i < EnumNames<E>::names.size() ? EnumNames<E>::names[i] : std::string_view();
}

// The name with its first letter in upper case, as the diagnostic text of footnote options shows it:
// "UpperRoman", "OtSuperscript".
std::string_view diagnostic_name(NumberStyle style);
std::string_view diagnostic_name(Position position);

}  // namespace qv::attrs

namespace qv::json {

template <attrs::AttrEnum E>
struct Codec<E> : EnumCodec<E, attrs::EnumNames<E>::names> {};

}  // namespace qv::json
