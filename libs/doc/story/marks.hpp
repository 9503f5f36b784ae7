#pragma once
// The records that stand behind a story's marker characters, other than notes, anchored objects and
// tables: text anchors (U+E00B), cross-references (U+E00C), index references (U+E00D) and editorial
// notes (U+E010). A story holds each through a Shared pointer in the vector of its kind, entry k for
// the k-th marker; copying a record copies it whole. A default-made record is the empty one that a
// marker typed into the text gets.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

// A destination for hyperlinks and cross-references. Anchor ids are unique in the document: a story
// gives its new anchors ids above its own id times 2^24 (see Story::next_anchor_id).
struct TextAnchor {
  std::uint64_t id = 0;
  std::string name;

  friend bool operator==(const TextAnchor&, const TextAnchor&) = default;
};

// A cross-reference to a text anchor in any story of the document; target 0 while unresolved.
struct CrossRef {
  std::uint64_t target = 0;
  std::string format;  // name of a cross-reference format

  friend bool operator==(const CrossRef&, const CrossRef&) = default;
};

// The page reference of an index entry.
struct IndexRange {
  // The page on which the marker stands.
  struct CurrentPage {
    friend bool operator==(const CurrentPage&, const CurrentPage&) = default;
  };
  // The pages from the marker to the end of the story.
  struct ToEndOfStory {
    friend bool operator==(const ToEndOfStory&, const ToEndOfStory&) = default;
  };
  // The pages from the marker over this many following paragraphs.
  struct NextParagraphs {
    std::uint32_t count = 0;
    friend bool operator==(const NextParagraphs&, const NextParagraphs&) = default;
  };
  // The topic is listed without a page reference.
  struct SuppressPageRange {
    friend bool operator==(const SuppressPageRange&, const SuppressPageRange&) = default;
  };
  // No page reference; "See" the named topic.
  struct See {
    std::string topic;
    friend bool operator==(const See&, const See&) = default;
  };
  // "See also" the named topic, beside the entry's page reference.
  struct SeeAlso {
    std::string topic;
    friend bool operator==(const SeeAlso&, const SeeAlso&) = default;
  };
  // The tag, numbered as the variant alternatives are.
  enum class Kind : std::uint8_t { currentPage, toEndOfStory, nextParagraphs, suppressPageRange, see, seeAlso };

  std::variant<CurrentPage, ToEndOfStory, NextParagraphs, SuppressPageRange, See, SeeAlso> value;

  IndexRange() = default;
  // Copied, moved, destroyed and compared in the module, once, rather than as the variant's code
  // in every file that copies one.
  IndexRange(const IndexRange&);
  IndexRange(IndexRange&&) noexcept;
  IndexRange& operator=(const IndexRange&);
  IndexRange& operator=(IndexRange&&) noexcept;
  ~IndexRange();
  IndexRange(CurrentPage v) : value(v) {}
  IndexRange(ToEndOfStory v) : value(v) {}
  IndexRange(NextParagraphs v) : value(v) {}
  IndexRange(SuppressPageRange v) : value(v) {}
  IndexRange(See v) : value(std::move(v)) {}
  IndexRange(SeeAlso v) : value(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }

  friend bool operator==(const IndexRange&, const IndexRange&);
};

// An index entry: its topic path (level 1 first), sort texts by level (possibly fewer; an empty one
// leaves that level's topic as its own key) and its page reference.
struct IndexRef {
  std::vector<std::string> topics;
  std::vector<std::string> sort;
  IndexRange range;

  friend bool operator==(const IndexRef&, const IndexRef&) = default;
};

// A note for the people working on the document, never printed. Ids are unique within the story's
// `editorial` vector.
struct EditorialNote {
  std::uint64_t id = 0;
  std::string author;
  std::string text;

  friend bool operator==(const EditorialNote&, const EditorialNote&) = default;
};

}  // namespace qv
