#pragma once
// What the story markup, the style sheet and the body share inside the module: the class maps and
// lookups built once per export rather than once per story, the colour of a swatch as CSS, and the
// appending forms of the escaping.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "epub/story_html.hpp"

namespace qv {
struct Story;
}

namespace qv::epub::detail {

// Appends escape_markup(text, attribute, breaks) to `out`.
void append_escaped(std::string& out, std::string_view text, bool attribute, bool breaks);

// "#rrggbb" for swatch `name` at `tint` in the document's swatches; none for "[None]", gradients
// (through tints too) and names no swatch has.
std::optional<std::string> css_color(const Document& doc, std::string_view name, float tint);

// ASCII lower case of `text` holds `word` (itself lower case).
bool contains_lower(std::string_view text, std::string_view word);

// Everything about the document the story markup looks up, made once for all its stories.
class StoryMarkup {
 public:
  explicit StoryMarkup(const Document& doc);

  const Document& doc() const { return doc_; }
  const ClassMap& para_map() const { return para_; }
  const ClassMap& char_map() const { return chars_; }

  // Appends the markup of `story` to `out` (story_html).
  void append(std::string& out, const Story& story) const;

 private:
  struct ParaStyleInfo {
    ExportMapping mapping;
    std::string class_attr;  // the class escaped for an attribute
    bool rtl = false;        // the style's own direction, before a paragraph's override
  };
  const ParaStyleInfo& para_info(std::string_view style) const;
  const std::string& char_open(std::string_view style) const;  // "<el class=\"...\"" or "<span"
  bool hidden_by_conditions(const std::vector<std::string>& names) const;

  const Document& doc_;
  const styles::Styles& styles_;
  ClassMap para_;
  ClassMap chars_;
  std::unordered_map<std::string, bool> visible_;  // the first condition of each name
  mutable std::map<std::string, ParaStyleInfo, std::less<>> para_info_;
  mutable std::map<std::string, std::pair<std::string, std::string_view>, std::less<>> char_info_;
};

}  // namespace qv::epub::detail
