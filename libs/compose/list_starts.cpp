/*
 * Walks the stories once in reading order, keeping one running count per continued list, and saves
 * those counts as a row before the story's own paragraphs move them on. The names are collected
 * first because their order fixes the columns of the table. Lookups then combine a story's row
 * with a list's column.
 */
#include "compose/list_starts.hpp"

#include <algorithm>

#include "compose/detail/paragraphs.hpp"
#include "compose/detail/prepare.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"

namespace qv::compose {

ListStarts ListStarts::build(const Document& document) {
  ListStarts out;
  for (const NumberedList& l : document.settings.lists)
    if (l.continue_across_stories && std::find(out.names_.begin(), out.names_.end(), l.name) == out.names_.end())
      out.names_.push_back(l.name);
  // Past this point lists is at least 1, which the division for the row index needs.
  if (out.names_.empty()) return out;
  const std::size_t lists = out.names_.size();
  const std::vector<const Story*> order = document.reading_order();
  out.stories_.reserve(order.size());
  out.counts_.reserve(order.size() * lists);
  std::vector<std::uint32_t> count(lists, 0);
  detail::ListFields fields(document.styles_or_default());
  for (const Story* s : order) {
    // The counts are stored in whole rows, so the size divided by the list count is the row about
    // to be added: with 3 lists and 6 counts stored, this story gets row 2.
    out.stories_.emplace(s->id.value, out.counts_.size() / lists);
    out.counts_.insert(out.counts_.end(), count.begin(), count.end());
    detail::each_numbered(*s, fields, [&](const detail::ListFields::Fields& f) {
      const auto at = std::find(out.names_.begin(), out.names_.end(), f.name);
      if (at == out.names_.end()) return;
      std::uint32_t& c = count[static_cast<std::size_t>(at - out.names_.begin())];
      c = detail::next_list_number(f.start_at, c);
    });
  }
  return out;
}

std::uint32_t ListStarts::at(StoryId story, std::string_view name) const {
  const auto list = std::find(names_.begin(), names_.end(), name);
  if (list == names_.end()) return 0;
  const auto row = stories_.find(story.value);
  if (row == stories_.end()) return 0;
  return counts_[row->second * names_.size() + static_cast<std::size_t>(list - names_.begin())];
}

std::vector<std::pair<std::string, std::uint32_t>> ListStarts::of(StoryId story) const {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  out.reserve(names_.size());
  for (const std::string& name : names_) out.emplace_back(name, at(story, name));
  return out;
}

}  // namespace qv::compose
