/*
 * Defines the copy, move and destroy functions of the options record, all defaulted, and turns a
 * first-baseline rule into its diagnostic text.
 */
#include "doc/items/text_frame_options.hpp"

#include <type_traits>

namespace qv {

// As the compiler would make them; the moves are noexcept, as those of every member are.
static_assert(std::is_nothrow_move_constructible_v<Sides> && std::is_nothrow_move_assignable_v<Sides>);
// A defaulted move declared noexcept would end the program if a member's move threw. These checks
// turn such a member into a compile error, so a new member with a throwing move needs one too.
static_assert(std::is_nothrow_move_constructible_v<std::string> && std::is_nothrow_move_assignable_v<std::string>);
static_assert(std::is_nothrow_move_constructible_v<std::optional<FrameBaselineGrid>> &&
              std::is_nothrow_move_assignable_v<std::optional<FrameBaselineGrid>>);
static_assert(std::is_nothrow_move_constructible_v<std::optional<PathType>> &&
              std::is_nothrow_move_assignable_v<std::optional<PathType>>);
TextFrameOptions::TextFrameOptions(const TextFrameOptions&) = default;
TextFrameOptions::TextFrameOptions(TextFrameOptions&&) noexcept = default;
TextFrameOptions& TextFrameOptions::operator=(const TextFrameOptions&) = default;
TextFrameOptions& TextFrameOptions::operator=(TextFrameOptions&&) noexcept = default;
TextFrameOptions::~TextFrameOptions() = default;

std::string_view debug_name(FirstBaseline v) {
  switch (v) {
    case FirstBaseline::ascent: return "Ascent";
    case FirstBaseline::capHeight: return "CapHeight";
    case FirstBaseline::leading: return "Leading";
    case FirstBaseline::xHeight: return "XHeight";
    case FirstBaseline::fixed: return "Fixed";
    case FirstBaseline::emboxHeight: return "EmboxHeight";
  }
  // Reached only by a value outside the enumerators, such as a number cast to the type; without a
  // `default` label, compilers can warn about an enumerator left out.
  return "?";
}

}  // namespace qv
