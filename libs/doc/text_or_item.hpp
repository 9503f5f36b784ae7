#pragma once
// TextOrItem: a place in a document that is either a byte range of a story's text or a whole page
// item: what a hyperlink is attached to, and where a data-merge placeholder stands.
#include <cstdint>
#include <variant>

#include "doc/ids.hpp"

namespace qv {

// The two places, declared outside TextOrItem: a class nested in it would not count as
// default-constructible inside it (its member initialisers are not yet complete there), and neither
// would the variant holding it, nor any record holding a TextOrItem.
struct StoryTextPlace {
  StoryId story;
  std::uint64_t start = 0;  // byte offsets into the story's text
  std::uint64_t end = 0;
  friend bool operator==(const StoryTextPlace&, const StoryTextPlace&) = default;
};
struct ItemPlace {
  ItemId id;
  friend bool operator==(const ItemPlace&, const ItemPlace&) = default;
};

struct TextOrItem {
  using Text = StoryTextPlace;
  using Item = ItemPlace;
  enum class Kind : std::uint8_t { text, item };

  std::variant<Text, Item> value;

  // Spelt out: clang takes Text's default member initialisers as unusable until this class is
  // complete, and a defaulted constructor would be deleted.
  TextOrItem() : value(Text{}) {}
  TextOrItem(Text v) : value(v) {}
  TextOrItem(Item v) : value(v) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }

  friend bool operator==(const TextOrItem&, const TextOrItem&) = default;
};

}  // namespace qv
