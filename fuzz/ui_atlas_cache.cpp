// The interface's kept font atlas, read back from the user's cache folder where anything may have
// changed it: every atlas the reader accepts writes back to the same bytes. The first byte chooses
// what the rest is: 0, a whole file; otherwise a payload, given the header and digest a file of it
// has, so that mutations reach the reader of the texture, rectangles and glyphs past the digest.
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"
#include "kit/detail/atlas_cache.hpp"

QV_FUZZ_TARGET(ui_atlas_cache) {
  using namespace qv::ui::detail;
  constexpr AtlasKey kKey{1, 2};  // the seeds are written under this key
  if (data.empty()) return;
  const std::span<const std::uint8_t> rest = data.subspan(1);
  const auto atlas = data[0] == 0 ? read_atlas_cache(rest, kKey) : read_atlas_cache(atlas_cache_file(rest, kKey), kKey);
  if (!atlas) return;
  const std::vector<std::uint8_t> again = write_atlas_cache(*atlas, kKey);
  if (read_atlas_cache(again, kKey) != atlas) std::abort();
}
