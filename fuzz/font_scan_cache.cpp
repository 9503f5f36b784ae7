// The system font scan's cache, read back from the user's cache folder where anything may have
// changed it: every entry the reader accepts writes back to the same bytes.
#include <cstdlib>

#include "fonts/detail/scan_cache.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(font_scan_cache) {
  using namespace qv::fonts::detail;
  constexpr std::uint64_t kKey = 1;  // the seeds are written under this key
  const auto cache = read_scan_cache(data, kKey);
  if (!cache) return;
  const std::vector<std::uint8_t> again = write_scan_cache(*cache, kKey);
  if (read_scan_cache(again, kKey) != cache) std::abort();
}
