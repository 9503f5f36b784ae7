#pragma once
// DocError, the error of every document-model operation that can fail: a missing item, story, page
// or layer, or any other refusal with its own lower-case sentence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "doc/ids.hpp"

namespace qv {

struct DocError {
  struct NoSuchItem {
    ItemId id;
    friend bool operator==(const NoSuchItem&, const NoSuchItem&) = default;
  };
  struct NoSuchStory {
    StoryId id;
    friend bool operator==(const NoSuchStory&, const NoSuchStory&) = default;
  };
  // A position in the document's page order, counted from 0 (not a PageId).
  struct NoSuchPage {
    std::size_t index = 0;
    friend bool operator==(const NoSuchPage&, const NoSuchPage&) = default;
  };
  struct NoSuchLayer {
    LayerId id;
    friend bool operator==(const NoSuchLayer&, const NoSuchLayer&) = default;
  };
  struct Other {
    std::string text;
    friend bool operator==(const Other&, const Other&) = default;
  };
  // The tag, numbered as the variant alternatives are.
  enum class Kind : std::uint8_t { NoSuchItem = 0, NoSuchStory, NoSuchPage, NoSuchLayer, Other };

  std::variant<NoSuchItem, NoSuchStory, NoSuchPage, NoSuchLayer, Other> value;

  DocError(NoSuchItem v) : value(v) {}
  DocError(NoSuchStory v) : value(v) {}
  DocError(NoSuchPage v) : value(v) {}
  DocError(NoSuchLayer v) : value(v) {}
  DocError(Other v) : value(std::move(v)) {}
  static DocError other(std::string text) { return DocError(Other{std::move(text)}); }

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // "no such item i12", "no such page 4", or the text of Other (bytes that are not UTF-8 shown as
  // U+FFFD).
  std::string message() const;

  friend bool operator==(const DocError&, const DocError&) = default;
};

}  // namespace qv
