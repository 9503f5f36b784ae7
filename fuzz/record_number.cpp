// Record numbers from any text: a number read is the text's own digits (after an optional "+",
// leading zeros aside) and fits 32 bits; anything else is refused with the text quoted as given.
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/datamerge/parse.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(record_number) {
  using namespace qv;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto r = cmd::datamerge::parse::parse_record_no(text);
  if (!r) {
    if (r.error() != "bad record \"" + std::string(text) + "\"") std::abort();
    return;
  }
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (std::to_string(*r) != digits) std::abort();
}
