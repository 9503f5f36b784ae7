#pragma once
// Small lookups the composition run makes on the document and the story.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/ids.hpp"
#include "doc/story/story.hpp"

namespace qv {
struct Document;
namespace styles {
struct Styles;
}
}  // namespace qv

namespace qv::compose::detail {

// The last number the named list used in the stories before this one in reading order (by the page
// of each story's first frame, stories placed on no document page last, then by story id); 0 when no
// list of the document settings by that name continues across stories, when the story is unknown, or
// when no earlier story numbers a paragraph of the list.
std::uint32_t list_start(const Document& document, StoryId story, std::string_view list_name);

// What counting a list needs of a paragraph's resolved attributes, resolved once per paragraph style
// for paragraphs without overrides of their own (nearly all of them).
class ListFields {
 public:
  explicit ListFields(const styles::Styles& styles) : styles_(styles) {}

  struct Fields {
    bool numbered = false;  // listType numbers
    std::string name;
    std::optional<std::uint32_t> start_at;
  };
  const Fields& of(const ParaFormat& format);

 private:
  const styles::Styles& styles_;
  std::unordered_map<std::string, Fields> by_style_;
  Fields scratch_;
};

// Calls f(fields) for each non-empty numbered paragraph of `story`, in order: the paragraphs that
// count in their list, as composition numbers them (each sets its startAt, 1 for 0, or adds one,
// staying at the largest u32: next_list_number).
template <class F>
void each_numbered(const Story& story, ListFields& fields, F&& f) {
  const std::vector<TextRange> ranges = story.para_ranges();
  for (std::size_t p = 0; p < ranges.size(); ++p) {
    if (ranges[p].start == ranges[p].end) continue;
    const ListFields::Fields& numbered = fields.of(story.para_format(p));
    if (numbered.numbered) f(numbered);
  }
}

}  // namespace qv::compose::detail
