#pragma once
// The small document-wide records a Document holds by value: colour groups, XML structure settings,
// articles, conditions, hyperlinks, bookmarks and the table-of-contents setup.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "doc/doc_settings.hpp"
#include "doc/ids.hpp"
#include "doc/text_or_item.hpp"

namespace qv {

// A named group of swatch names.
struct ColorGroup {
  std::string name;
  std::vector<std::string> swatches;

  friend bool operator==(const ColorGroup&, const ColorGroup&) = default;
};

struct XmlTag {
  std::string name;
  Rgb8 color{};

  friend bool operator==(const XmlTag&, const XmlTag&) = default;
};

struct XmlSettings {
  std::string root;  // the root element's tag
  std::vector<XmlTag> tags;
  std::vector<std::pair<std::string, std::string>> style_map;  // style name, tag name
  std::string dtd;  // empty when none is loaded

  // Nothing set: no root, tags, mapped styles or DTD; the native file then leaves the settings out.
  bool is_empty() const { return root.empty() && tags.empty() && style_map.empty() && dtd.empty(); }

  friend bool operator==(const XmlSettings&, const XmlSettings&) = default;
};

// Items in reading order for export.
struct Article {
  std::string name;
  std::vector<ItemId> items;
  bool export_ = false;  // named with a trailing underscore because `export` is a keyword

  friend bool operator==(const Article&, const Article&) = default;
};

// A condition of conditional text.
struct Condition {
  std::string name;
  Rgb8 color{};
  bool visible = true;

  friend bool operator==(const Condition&, const Condition&) = default;
};

// What a hyperlink is attached to: a byte range of a story's text, or a whole item.
using HyperlinkSource = TextOrItem;

// Where a hyperlink leads: a web address, an e-mail address or a document page index.
struct HyperlinkDest {
  struct Url {
    std::string value;
    friend bool operator==(const Url&, const Url&) = default;
  };
  struct Email {
    std::string value;
    friend bool operator==(const Email&, const Email&) = default;
  };
  struct Page {
    std::uint64_t value = 0;
    friend bool operator==(const Page&, const Page&) = default;
  };
  enum class Kind : std::uint8_t { url, email, page };

  std::variant<Url, Email, Page> value;

  HyperlinkDest() = default;
  HyperlinkDest(Url v) : value(std::move(v)) {}
  HyperlinkDest(Email v) : value(std::move(v)) {}
  HyperlinkDest(Page v) : value(v) {}
  Kind kind() const { return static_cast<Kind>(value.index()); }

  friend bool operator==(const HyperlinkDest&, const HyperlinkDest&) = default;
};

struct Hyperlink {
  std::uint64_t id = 0;
  std::string name;
  HyperlinkSource source;
  HyperlinkDest dest;

  friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};

// A node of the bookmark tree. Copying, comparing and destroying recurse through `children`: the
// reader that builds a tree limits its depth.
struct Bookmark {
  std::string name;
  std::uint64_t page = 0;  // document page index
  std::vector<Bookmark> children;

  Bookmark() = default;
  Bookmark(std::string name, std::uint64_t page, std::vector<Bookmark> children = {});
  // Bookmarks may nest to any depth (a file can nest them far deeper than any real document): copies,
  // comparison, assignment and destruction keep their own work lists instead of recursing.
  Bookmark(const Bookmark& other);
  Bookmark(Bookmark&&) noexcept = default;
  Bookmark& operator=(const Bookmark& other);
  Bookmark& operator=(Bookmark&& other) noexcept;
  ~Bookmark();

  friend bool operator==(const Bookmark& a, const Bookmark& b);
};

// Where a generated table-of-contents entry shows its page number.
enum class TocPageNumber : std::uint8_t { after, before, none };

struct TocEntry {
  std::string style;  // the paragraph style collected
  std::uint8_t level = 1;
  std::optional<std::string> entry_style;
  TocPageNumber page_number = TocPageNumber::after;
  std::optional<std::string> separator;

  friend bool operator==(const TocEntry&, const TocEntry&) = default;
};

struct Toc {
  StoryId story;  // the story holding the generated table
  std::string title;
  std::vector<TocEntry> entries;
  bool page_numbers = false;
  std::optional<std::string> title_style;

  friend bool operator==(const Toc&, const Toc&) = default;
};

}  // namespace qv
