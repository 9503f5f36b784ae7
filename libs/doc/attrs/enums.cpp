/*
 * Supplies the capitalised diagnostic names of number styles and positions by using the
 * enumerator's value as an index into a table.
 */
#include "doc/attrs/enums.hpp"

namespace qv::attrs {

namespace {

// A value past the end of the table gives an empty text instead of reading outside it.
template <typename E, std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& table, E e) {
  const auto i = static_cast<std::size_t>(e);
  return i < N ? table[i] : std::string_view();
}

}  // namespace

std::string_view diagnostic_name(NumberStyle style) {
  static constexpr std::array<std::string_view, 9> table{
      "Arabic",       "UpperRoman",        "LowerRoman",        "UpperLetters", "LowerLetters",
      "ArabicLeadingZero", "ArabicThreeDigits", "ArabicFourDigits", "Symbols"};
  // Compares counts only: a missing text stops the build, but two texts in the wrong order do not.
  static_assert(table.size() == EnumNames<NumberStyle>::names.size());
  return pick(table, style);
}

std::string_view diagnostic_name(Position position) {
  static constexpr std::array<std::string_view, 7> table{"Normal",      "Superscript", "Subscript",    "OtSuperscript",
                                                         "OtSubscript", "OtNumerator", "OtDenominator"};
  static_assert(table.size() == EnumNames<Position>::names.size());
  return pick(table, position);
}

}  // namespace qv::attrs
