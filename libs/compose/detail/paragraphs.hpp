#pragma once
// Small lookups the composition run makes on the document and the story.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "doc/ids.hpp"

namespace qv {
struct Document;
struct ParaFormat;
struct Story;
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

// Counts the paragraphs of `story` that number in list `name` on from `count`, as composition numbers
// them: a non-empty numbered paragraph of the list sets its startAt (1 for 0) or adds one (staying at
// the largest u32).
void count_list(const Story& story, std::string_view name, ListFields& fields, std::uint32_t& count);

}  // namespace qv::compose::detail
