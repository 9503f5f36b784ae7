#pragma once
// The name a new style or swatch is stored under, shared by the style and colour commands.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qv::cmd::style {

// `wanted` when no entry of `list` has exactly that name; else `wanted`, a space and the smallest
// number from 2 that no entry has (Red, Red 2, Red 3). Hidden entries count. The names are gathered
// once, so a list of thousands of "Red n" costs one pass, not one per number tried.
template <typename Named>
std::string unique_name(const std::vector<Named>& list, const std::string& wanted) {
  std::unordered_set<std::string_view> taken;
  taken.reserve(list.size());
  for (const Named& s : list) taken.insert(s.name);
  if (!taken.contains(wanted)) return wanted;
  // At most list.size() candidates are taken, so one of the first list.size() + 1 numbers is free.
  for (std::size_t n = 2; n <= list.size() + 2; ++n) {
    std::string candidate = wanted + " " + std::to_string(n);
    if (!taken.contains(candidate)) return candidate;
  }
  return wanted + " copy";
}

}  // namespace qv::cmd::style
