// Record selection over any source size, mode, record number, limit and range text: a selection
// holds each record once, every one below the record count, no more than the limit; a refusal is one
// of the known messages; a limited selection over billions of records answers at once.
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/datamerge/parse.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(record_selection) {
  using namespace qv;
  if (data.size() < 8) return;
  constexpr std::string_view modes[] = {"all", "one", "range", "range", "range", "Range", ""};
  const std::string_view mode = modes[data[0] % std::size(modes)];
  // Mostly small sources; now and then a range over billions of records, under a limit of at most
  // 4,096, which a selection must reach without visiting the records it does not take.
  const bool huge = (data[1] & 0xC0) == 0xC0 && mode != "all";
  const std::size_t count = huge ? (std::size_t{data[2]} << 24) | 1 : data[2] | ((data[1] & 0x7F) << 8);
  const std::uint32_t one = data[3] | (std::uint32_t{data[4]} << 8) | (std::uint32_t(data[5] & 0x80) << 24);
  std::optional<std::uint32_t> limit =
      (data[6] & 1) ? std::optional<std::uint32_t>((data[6] >> 1) | (std::uint32_t{data[7]} << 7))
                    : std::nullopt;
  if (huge) limit = std::min<std::uint32_t>(limit.value_or(4096), 4096);
  const std::string_view range(reinterpret_cast<const char*>(data.data()) + 8, data.size() - 8);

  const auto r = cmd::datamerge::parse::select_records(count, mode, one, range, limit);
  if (!r) {
    const std::string& m = r.error();
    const bool known = m.starts_with("record ") || m.starts_with("bad record \"") ||
                       m.starts_with("range ") || m.starts_with("unknown records value \"") ||
                       m == "limit must be at least 1" || m == "no records";
    if (!known) std::abort();
    return;
  }
  if (r->empty() || (limit && r->size() > *limit)) std::abort();
  std::vector<std::size_t> sorted = *r;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.back() >= count || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    std::abort();
}
