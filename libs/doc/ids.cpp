/*
 * Formats ids as the text that messages and diagnostics show, and picks the next number for
 * collections that count their own members. The debug forms and DocError::message all write their
 * numbers through append_id.
 */
#include "doc/ids.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "base/utf8.hpp"
#include "doc/error.hpp"

namespace qv {

void append_id(std::string& sink, std::string_view prefix, std::uint64_t value) {
  // The largest 64-bit value has 20 decimal digits, so to_chars always has room and its error code
  // can go unread.
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  sink.append(prefix);
  sink.append(digits, end);
}

std::string debug_string(StoryId id) {
  std::string s = "StoryId(";
  append_id(s, "", id.value);
  s += ')';
  return s;
}

std::string debug_string(const std::optional<StoryId>& id) {
  if (!id) return "None";
  return "Some(" + debug_string(*id) + ")";
}

std::string DocError::message() const {
  std::string s;
  switch (kind()) {
    case Kind::NoSuchItem: s = "no such item "; append_to(s, std::get<NoSuchItem>(value).id); break;
    case Kind::NoSuchStory: s = "no such story "; append_to(s, std::get<NoSuchStory>(value).id); break;
    case Kind::NoSuchPage: s = "no such page "; append_id(s, "", std::get<NoSuchPage>(value).index); break;
    case Kind::NoSuchLayer: s = "no such layer "; append_to(s, std::get<NoSuchLayer>(value).id); break;
    case Kind::Other: s = std::get<Other>(value).text; break;
  }
  // An Other text may carry bytes from outside (a path, a name from a file); shown as U+FFFD.
  return utf8::valid(s) ? s : utf8::lossy(s);
}

namespace ids {

std::uint64_t next_local_id(std::span<const std::uint64_t> ids) {
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  if (ids.empty()) return 1;
  const std::uint64_t largest = *std::max_element(ids.begin(), ids.end());
  // At the top value, adding one would wrap to 0, so the search for a gap below takes over.
  if (largest < top) return largest + 1;
  std::vector<std::uint64_t> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  // In ascending order, the first id above the candidate proves the candidate is free: 1, 2, 4 and
  // the top value move it to 3, then 4 stops the loop.
  std::uint64_t candidate = 1;
  for (const std::uint64_t id : sorted) {
    if (id > candidate) break;
    // Smaller ids (0, repeats) are passed over.
    if (id == candidate && candidate < top) ++candidate;
  }
  return candidate;
}

}  // namespace ids
}  // namespace qv
