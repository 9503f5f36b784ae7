#pragma once
// Tagged content: the marked-content sections a surface opens and the structure tree that gives the
// sections of the structure's content their elements.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qv::pdf {

// The kinds of marked-content section. Artifacts are outside the structure tree (a page artifact is
// pagination: running heads, page numbers); spans and general sections are content of an element.
enum class Marked : std::uint8_t { PageArtifact, Artifact, Span, General };

// A section of structure content, by its place among all such sections of the document.
struct MarkId {
  std::uint32_t value = 0;
  friend bool operator==(const MarkId&, const MarkId&) = default;
};

// An element of the structure tree: a standard role ("P", "H1", "Figure", "BlockQuote"), an
// alternate description and a title (texts in UTF-8, left out when empty) and its children in
// reading order: sections of content or elements.
struct StructElement {
  std::string role;
  std::string alt = {};
  std::string title = {};
  std::vector<std::variant<MarkId, StructElement>> children = {};
};

}  // namespace qv::pdf
