#pragma once
// What the reflowable exports contain and in which order, and the language tag all three exports
// write.
#include <string_view>
#include <variant>
#include <vector>

#include "doc/ids.hpp"

namespace qv {
struct Document;
}

namespace qv::epub {

// The text itself when it is a well-formed language tag (at most 63 bytes; a first subtag of 2 to 8
// ASCII letters, then subtags of 1 to 8 ASCII letters or digits, each after one "-"), else "und". The
// case is left as it is. The view is into `text` or a constant.
std::string_view language_tag(std::string_view text);

// One entry of the reading order: a story, or a graphic frame whose picture, video or sound is
// decided when the body is written.
struct Block {
  struct Story {
    StoryId id;
    friend bool operator==(const Story&, const Story&) = default;
  };
  struct Image {
    ItemId id;
    friend bool operator==(const Image&, const Image&) = default;
  };
  std::variant<Story, Image> value;

  friend bool operator==(const Block&, const Block&) = default;
};

// The blocks in export order. When an article is marked for export, the exporting articles alone
// decide it: their members in order, groups depth first, each story once, nothing sorted or left out
// for being hidden. Otherwise page order: every item of the document spreads (groups depth first, a
// group before its members, to the nesting limit) that is not hidden itself, sorted stably by page,
// then top and left in whole tenths of a point; a story comes at its first frame, once, when it exists
// and holds more than white space.
std::vector<Block> reading_order(const Document& doc);

// Whether an article is marked for export, so that the articles alone decide the reading order.
bool exports_articles(const Document& doc);

}  // namespace qv::epub
