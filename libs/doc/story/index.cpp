/*
 * Selects topics as views into the caller's strings, which must outlive the result, and page spans
 * as copies.
 */
#include "doc/story/index.hpp"

#include "base/utf8.hpp"

namespace qv::index {

std::vector<std::string_view> kept_topics(std::span<const std::string> topics) {
  std::vector<std::string_view> out;
  for (const std::string& t : topics) {
    // Counts kept topics only, so blank ones use up no level.
    if (out.size() == kLevels) break;
    if (!utf8::trim_white_space(t).empty()) out.push_back(t);
  }
  return out;
}

std::vector<PageSpan> multi_page_ranges(std::span<const PageSpan> spans) {
  std::vector<PageSpan> out;
  for (const PageSpan& s : spans) {
    // (3, 5) stays, (3, 3) is dropped.
    if (s.first != s.second) out.push_back(s);
  }
  return out;
}

}  // namespace qv::index
