/*
 * Gives each FirstBaseline value a readable name as a view of a string literal, or "?" for a value
 * that matches no case.
 */
#include "doc/text_frame_options.hpp"

namespace qv {

std::string_view debug_name(FirstBaseline v) {
  switch (v) {
    case FirstBaseline::ascent: return "Ascent";
    case FirstBaseline::capHeight: return "CapHeight";
    case FirstBaseline::leading: return "Leading";
    case FirstBaseline::xHeight: return "XHeight";
    case FirstBaseline::fixed: return "Fixed";
    case FirstBaseline::emboxHeight: return "EmboxHeight";
  }
  return "?";
}

}  // namespace qv
