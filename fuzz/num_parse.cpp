// Text typed into a numeric field: any bytes in a length field of each unit or a number field with a
// suffix read as a finite value or as nothing, and a value read shows again as a text that reads back.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "kit/widgets/num_field.hpp"

QV_FUZZ_TARGET(num_parse) {
  using namespace qv;
  if (data.size() < 2) return;
  // 0-10 a length in that unit; 11 a number with a suffix and the second byte's decimals.
  const unsigned which = data[0] % 12;
  const ui::NumKind kind = which < 11 ? ui::NumKind::length(static_cast<Unit>(which))
                                      : ui::NumKind::number(data[0] & 0x80 ? "%" : " pt", data[1] % 8);
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2);
  const auto value = kind.parse(text);
  if (!value) return;
  if (!std::isfinite(*value)) std::abort();
  const std::string shown = kind.format(*value);
  if (shown.empty()) std::abort();
  const auto back = kind.parse(shown);
  if (!back || !std::isfinite(*back)) std::abort();
}
