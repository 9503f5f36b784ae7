#pragma once
// Whether an edit of story text can be made in one pass over the text and runs alone.
#include <string_view>

namespace qv::detail {

// Whether a text may hold a line feed or a story's private-use characters (the markers of objects
// and breaks, and the page number and section markers): its lead bytes 0xEE and 0xEF, which also
// cover other characters from U+E000 up. Text without either can be removed or put in without
// touching the paragraph formats or the objects; seeing one only means the edit goes the slow way.
inline bool may_touch_structure(std::string_view text) {
  return text.find_first_of("\n\xEE\xEF") != std::string_view::npos;
}

}  // namespace qv::detail
