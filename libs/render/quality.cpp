/*
 * Maps display qualities to names and back, parsing by comparison with name().
 */
#include "render/quality.hpp"

namespace qv {

std::string_view name(DisplayQuality quality) {
  switch (quality) {
    case DisplayQuality::Fast: return "fast";
    case DisplayQuality::Typical: return "typical";
    case DisplayQuality::High: return "high";
  }
  // Only a value cast from outside the enumerators, such as 3, gets here.
  return "high";
}

std::optional<DisplayQuality> display_quality_from_name(std::string_view text) {
  // A quality left out of this list would never parse.
  for (DisplayQuality q : {DisplayQuality::Fast, DisplayQuality::Typical, DisplayQuality::High}) {
    if (text == name(q)) return q;
  }
  return std::nullopt;
}

}  // namespace qv
