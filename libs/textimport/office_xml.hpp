#pragma once
// The XML of Office packages (Word and spreadsheet files): one ZIP member read as text under a size
// cap, and a compact element tree over base's tokenizer with the lookups both readers use.
//
// Names lose their prefixes (w:p is p, xml:space is space), so readers match local names only.
// Text is never merged: "a&lt;b" gives three text nodes, and a reference that names no character
// gives an empty one. CDATA, comments, instructions and the document type are dropped.
//
// A tree is one flat array of nodes in document order (an element's descendants follow it, up to
// its end), an array of attributes, the part's text and one arena for the strings that references
// changed: 20 bytes per node and 16 per attribute beside the text itself, so a large part costs a
// few times its size, and walking a subtree needs no recursion. Elements nest at most kMaxDepth
// deep; deeper input is refused, so readers may recurse over the tree.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/zip.hpp"
#include "textimport/import.hpp"

namespace qv::textimport::docx {

inline constexpr std::size_t kMaxDepth = 1000;
// The most of one member that is ever inflated: 64 MiB.
inline constexpr std::uint64_t kPartLimit = std::uint64_t{64} << 20;

struct Tree;
class El;

// One child of an element: an element or a text.
class Node {
 public:
  Node(const Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
  bool is_el() const;
  El el() const;  // precondition: is_el()
  std::string_view text() const;  // empty for an element

 private:
  const Tree* tree_;
  std::uint32_t index_;
};

struct Attr {
  std::string_view name;  // local
  std::string_view value;  // references resolved
};

// A view of one element of a tree; valid while its `Xml` lives.
class El {
 public:
  El(const Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}

  std::string_view name() const;  // local; empty for the element of an empty document
  std::vector<Attr> attrs() const;

  // The children in order, elements and texts.
  class Children;
  Children children() const;
  // The child elements in order.
  std::vector<El> els() const;
  // The first child element named `name`.
  std::optional<El> child(std::string_view name) const;
  // The value of the first attribute named `name`.
  std::optional<std::string_view> attr(std::string_view name) const;
  // An Office property: the first child named `name`, then its `val` attribute, or "true" when it
  // has none; none without such a child.
  std::optional<std::string_view> val(std::string_view name) const;
  // Every descendant text node in order, concatenated.
  std::string text() const;
  // Which of `names` (at most 64) the element or an element inside it is named: bit i for names[i].
  // One pass over its nodes.
  std::uint64_t names_inside(std::span<const std::string_view> names) const;
  // The bytes of the part the element spans, tags included (for budgets proportional to input).
  std::size_t source_size() const;

  std::uint32_t index() const { return index_; }

 private:
  friend class Node;
  const Tree* tree_;
  std::uint32_t index_;
};

class El::Children {
 public:
  class iterator {
   public:
    iterator(const Tree* tree, std::uint32_t i) : tree_(tree), i_(i) {}
    Node operator*() const { return Node(tree_, i_); }
    iterator& operator++();
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const Tree* tree_;
    std::uint32_t i_;
  };
  Children(const Tree* tree, std::uint32_t first, std::uint32_t end) : tree_(tree), first_(first), end_(end) {}
  iterator begin() const { return {tree_, first_}; }
  iterator end() const { return {tree_, end_}; }

 private:
  const Tree* tree_;
  std::uint32_t first_, end_;
};

// A parsed part: owns the tree its elements view.
class Xml {
 public:
  Xml(Xml&&) noexcept;
  Xml& operator=(Xml&&) noexcept;
  ~Xml();

  // The document element; an element with an empty name when the text has none.
  El root() const;
  // The length of the text parsed.
  std::size_t size() const;

 private:
  friend std::expected<Xml, ImportError> parse(std::string text);
  friend std::expected<std::optional<Xml>, ImportError> parsed_part(zip::Archive& archive, std::string_view name);
  Xml();
  std::unique_ptr<Tree> tree_;
};

// The member of `archive` whose path is exactly `name`, as UTF-8 text. None when it is absent;
// Unreadable "{name} is damaged ({the archive's message})" when it is there but cannot be read whole
// (bad data or CRC, encryption, a method not read here), "{name} is not UTF-8 text", and "{name} is
// larger than 64 MiB uncompressed" when it would inflate past kPartLimit (nothing past the cap is
// ever inflated).
std::expected<std::optional<std::string>, ImportError> part(zip::Archive& archive, std::string_view name);

// The member `name` read as `part` reads it and parsed, the tree keeping the inflated bytes (a part
// is never held twice): none when `part` gives none, else the errors of `part` and `parse`.
std::expected<std::optional<Xml>, ImportError> parsed_part(zip::Archive& archive, std::string_view name);

// The tree of an XML text. Unreadable with the tokenizer's description on malformed XML, on a
// document that ends inside an element, and ("nested too deeply") past kMaxDepth.
std::expected<Xml, ImportError> parse(std::string text);

// The text after the last ":" of a qualified name (the whole name without one).
std::string_view local(std::string_view qname);

}  // namespace qv::textimport::docx
