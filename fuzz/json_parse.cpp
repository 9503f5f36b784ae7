// JSON text: both duplicate-key modes, with a text that parses once written back and read again to
// the same tree (the writer and the parser agree on every value the parser gives).
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(json_parse) {
  using namespace qv::json;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto last = parse(text, {.max_depth = 127, .duplicate_keys = DuplicateKeys::last_wins});
  const auto refused = parse(text, {.max_depth = 127, .duplicate_keys = DuplicateKeys::refuse});
  // Refusing duplicates can only refuse more: what it accepts, the other mode reads the same way.
  if (refused && (!last || !(*last == *refused))) std::abort();
  if (!last) return;
  const auto written = to_compact(*last);
  if (!written) return;  // a string that is not UTF-8 cannot be written, by design
  const auto again = parse(*written);
  if (!again || !(*again == *last)) std::abort();
}
