// Typed measurements: any text in any unit, with and without a reference for percentages, and the
// formatter on whatever comes out.
#include <optional>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "geom/units.hpp"

QV_FUZZ_TARGET(units_parse) {
  using namespace qv;
  if (data.empty()) return;
  const Unit unit = static_cast<Unit>(data[0] % 11);
  const bool with_reference = (data[0] & 0x80) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  const auto points = units::parse_measure_rel(text, unit, with_reference ? std::optional(144.0) : std::nullopt);
  if (points) (void)units::format_measure_prec(unit, data[0] & 0x0F, *points);
}
