// Date patterns from documents: any time, any pattern bytes (quotes, letter runs, malformed UTF-8),
// and the cleaning of the same bytes as story text.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "doc/story/vars.hpp"
#include "doc/story/xref.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(date_pattern) {
  using namespace qv;
  std::int64_t seconds = 0;
  const std::size_t head = data.size() < sizeof seconds ? data.size() : sizeof seconds;
  std::memcpy(&seconds, data.data(), head);
  const std::string_view pattern(reinterpret_cast<const char*>(data.data()) + head, data.size() - head);
  (void)vars::format_date(seconds, pattern);
  (void)xref::clean(pattern);
}
