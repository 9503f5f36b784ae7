#pragma once
// The collection steps of index building: which topics of an index entry count, the texts made of
// them, which page ranges span several pages, and the texts made of the ranges. How a topic becomes
// its sort key and shown text, and how a range becomes its page reference, are index building's own
// rules, passed in; these steps only select and gather.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::index {

// The first and last document page index of an index entry's page reference.
using PageSpan = std::pair<std::size_t, std::size_t>;

// An index has this many topic levels.
inline constexpr std::size_t kLevels = 4;

// The topics that are not empty after trimming white space, in order, at most kLevels; each is
// returned as it stands, untrimmed.
std::vector<std::string_view> kept_topics(std::span<const std::string> topics);

// For each kept topic, in order, `pair(level, topic)` with the level from 0: index building's sort key
// and shown text of that topic.
template <class Pairing>
std::vector<std::pair<std::string, std::string>> topic_pairs(std::span<const std::string> topics, Pairing&& pair) {
  const std::vector<std::string_view> kept = kept_topics(topics);
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(kept.size());
  for (std::size_t level = 0; level < kept.size(); ++level) out.push_back(pair(level, kept[level]));
  return out;
}

// Of an entry's page spans (sorted, without repeats), those whose first and last page differ, in
// order; index building drops the single pages that fall inside one of them.
std::vector<PageSpan> multi_page_ranges(std::span<const PageSpan> spans);

// One text per span, in order, made by index building's page-reference rule `text(span)`.
template <class Reference>
std::vector<std::string> range_texts(std::span<const PageSpan> spans, Reference&& text) {
  std::vector<std::string> out;
  out.reserve(spans.size());
  for (const PageSpan& s : spans) out.push_back(text(s));
  return out;
}

}  // namespace qv::index
