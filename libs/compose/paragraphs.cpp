/*
 * Reads the list attributes of paragraphs and finds the number that a list continuing across
 * stories has reached before a given story. The count passes one ListFields through the earlier
 * stories, so that a bare paragraph style is resolved once for the whole walk.
 */
#include "compose/detail/paragraphs.hpp"

#include <algorithm>

#include "compose/detail/prepare.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"

namespace qv::compose::detail {

const ListFields::Fields& ListFields::of(const ParaFormat& format) {
  const auto fill = [](Fields& f, const attrs::ParaProps& p) {
    f.numbered = p.list_type == attrs::ListType::numbers;
    f.name = p.list_name;
    f.start_at = p.start_at;
  };
  if (format.para.is_empty()) {
    // Character overrides of a paragraph do not reach its list attributes.
    auto [it, added] = by_style_.try_emplace(format.style);
    if (added) fill(it->second, styles_.resolve_para_style(format.style).para);
    return it->second;
  }
  // With overrides the result is the paragraph's own and goes to one shared buffer: the reference
  // returned keeps these values only until the next such call.
  fill(scratch_, styles_.resolve_para(format.style, format.para, format.chars).para);
  return scratch_;
}

std::uint32_t list_start(const Document& document, StoryId id, std::string_view list_name) {
  // A list that does not continue, or that the document lacks, gives 0 without the earlier stories
  // being walked.
  const auto& lists = document.settings.lists;
  if (std::none_of(lists.begin(), lists.end(), [&](const NumberedList& l) {
        return l.continue_across_stories && l.name == list_name;
      }))
    return 0;
  const Story* story = document.story(id);
  if (!story) return 0;
  ListFields fields(document.styles_or_default());
  std::uint32_t count = 0;
  for (const Story* earlier : document.stories_before(id, document.reading_key(*story)))
    each_numbered(*earlier, fields, [&](const ListFields::Fields& f) {
      if (f.name == list_name) count = next_list_number(f.start_at, count);
    });
  return count;
}

}  // namespace qv::compose::detail
