#pragma once
// Stories as XHTML (one block element per paragraph, one inline element per formatted run), the
// escaping every document of the exports goes through, and the element and class a style is written
// with, which the style sheet selects in the same way.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "doc/ids.hpp"

namespace qv {
struct Document;
struct Story;
namespace styles {
struct CharacterStyle;
struct ParagraphStyle;
struct Styles;
}  // namespace styles
}  // namespace qv

namespace qv::epub {

// The text escaped for element content (`attribute` false) or an attribute value: & < > " always,
// ' in attributes, the soft hyphen as "&#173;", U+2028 as "<br/>" in content when `breaks` is set.
// Dropped: the story markers U+E000 to U+E1FF, the controls XML cannot carry (below U+0020 except tab,
// line feed and carriage return), U+FFFE and U+FFFF. A byte that does not start a well-formed UTF-8
// sequence becomes U+FFFD, so whatever the text the result is well-formed XML character data.
std::string escape_markup(std::string_view text, bool attribute, bool breaks);

// A class name made of a style name: ASCII letters in lower case, ASCII digits, every other character
// a "-" (runs kept), hyphens trimmed at both ends; "basic" when nothing is left, "s-" in front of a
// leading digit.
std::string slug(std::string_view name);

// Style name to class name; the classes of one map are distinct.
using ClassMap = std::map<std::string, std::string, std::less<>>;

// The classes of the paragraph or character styles in list order: the slug, or the slug with "-2",
// "-3" ... when an earlier style took it. A later style of a name replaces an earlier one's entry.
ClassMap para_classes(const std::vector<styles::ParagraphStyle>& list);
ClassMap char_classes(const std::vector<styles::CharacterStyle>& list);

struct ExportMapping {
  std::string_view element;  // one of the allowed element names, never from the document
  std::string class_;        // safe for XML (markers and forbidden characters removed)
};

// The element and class of a paragraph style (`character` false) or a character style: the export
// tag's element when it is allowed for the kind ("p" or "span" otherwise), the export tag's class
// when it is not empty, else the class map's entry, else the slug of the name.
ExportMapping export_mapping(const styles::Styles& styles, std::string_view name, bool character,
                             const ClassMap& classes);

// The story as XHTML, one line per paragraph; "" for a story the document does not hold. Consecutive
// "li" paragraphs are wrapped in one <ul>, and a "figcaption" paragraph in a <figure> of its own, so
// that those elements stand where HTML allows them.
std::string story_html(const Document& doc, StoryId id);

// The list label of each paragraph of `story` as print shows it, white space trimmed ("" where a
// paragraph has none): bullets, and numbers counted as composition counts them. The labels the story
// markup writes.
std::vector<std::string> list_labels(const Document& doc, const Story& story);

// Whether a cross-reference of the document, in a story or in its notes and table cells, is in a
// format that shows its target's page: only then do the HTML page's references read
// HtmlOptions::anchor_pages, whose index composes every story holding a text anchor.
bool shows_anchor_pages(const Document& doc);

}  // namespace qv::epub
