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

// A link annotation of a tagged document, by its place among all link annotations added to it
// (Page::add_link gives it): the child of a Link element, written as an object reference.
struct AnnotId {
  std::uint32_t value = 0;
  friend bool operator==(const AnnotId&, const AnnotId&) = default;
};

// An element of the structure tree: a standard role ("P", "H1", "Figure", "BlockQuote", "Table",
// "TD", "Note", "Link"), an alternate description and a title (texts in UTF-8, left out when empty)
// and its children in reading order: sections of content, elements or link annotations.
struct StructElement {
  std::string role;
  std::string alt = {};
  std::string title = {};
  std::vector<std::variant<MarkId, StructElement, AnnotId>> children = {};
  // A table cell's attributes, written when they differ from these: the rows and columns a merged
  // cell covers, and for a header cell ("TH") the cells it heads ("Column", "Row", "Both").
  std::uint32_t row_span = 1;
  std::uint32_t col_span = 1;
  std::string scope = {};
  // The element's identifier (a Note's, as assistive software finds notes by it); unique in the
  // document, left out when empty.
  std::string id = {};
};

}  // namespace qv::pdf
