#pragma once
// TextOrItem: a place in a document that is either a byte range of a story's text or a whole page
// item: what a hyperlink is attached to, and where a data-merge placeholder stands.
#include <cstdint>
#include <variant>

#include "doc/ids.hpp"

namespace qv {

struct TextOrItem {
  struct Text {
    StoryId story;
    std::uint64_t start = 0;  // byte offsets into the story's text
    std::uint64_t end = 0;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Item {
    ItemId id;
    friend bool operator==(const Item&, const Item&) = default;
  };
  enum class Kind : std::uint8_t { text, item };

  std::variant<Text, Item> value;

  TextOrItem() = default;
  TextOrItem(Text v) : value(v) {}
  TextOrItem(Item v) : value(v) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }

  friend bool operator==(const TextOrItem&, const TextOrItem&) = default;
};

}  // namespace qv
