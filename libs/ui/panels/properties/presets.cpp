// Naming a page size after the bars' list of sizes.
#include <cmath>

#include "doc/new_document.hpp"
#include "ui/panels/properties/properties.hpp"

namespace qv::ui::properties {

std::string_view preset_name(double width, double height) {
  // fmin and fmax take the number when one side is NaN.
  const double short_side = std::fmin(width, height);
  const double long_side = std::fmax(width, height);
  for (const SizeName& row : size_names()) {
    if (std::fabs(short_side - row.short_side) < 0.6 && std::fabs(long_side - row.long_side) < 0.6) return row.name;
  }
  return "Custom";
}

}  // namespace qv::ui::properties
