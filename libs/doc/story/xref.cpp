#include "doc/story/xref.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"

namespace qv::xref {

std::string clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const utf8::Sequence seq = utf8::decode(text, i);
    if (seq.len == 0) {
      out.push_back(text[i++]);
      continue;
    }
    if (seq.cp >= 0xE000 && seq.cp <= 0xE1FF) {
      // Marker characters and text variables.
    } else if (seq.cp == U'\t' || seq.cp == story::LINE_SEPARATOR) {
      out.push_back(' ');
    } else {
      out.append(text.substr(i, seq.len));
    }
    i += seq.len;
  }
  const std::string_view trimmed = utf8::trim_white_space(out);
  return std::string(trimmed);
}

namespace {

// A building block as written in a definition: its name and its attributes in order.
struct Tag {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;

  std::string_view attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return v;
    return {};
  }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == ':' || c == '.';
}

// The empty-element tag `<name attr="v" ... />` (or without the closing slash) that `text` holds from
// its start up to and including its '>'; none when `text` is not one.
std::optional<Tag> read_tag(std::string_view text) {
  std::size_t i = 1;
  const auto skip_space = [&] {
    while (i < text.size() && is_space(text[i])) ++i;
  };
  const auto name = [&]() -> std::string_view {
    const std::size_t from = i;
    while (i < text.size() && is_name_char(text[i])) ++i;
    return text.substr(from, i - from);
  };
  Tag tag;
  tag.name = name();
  if (tag.name.empty()) return std::nullopt;
  for (;;) {
    skip_space();
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '/') {
      ++i;
      skip_space();
      return i + 1 == text.size() && text[i] == '>' ? std::optional(tag) : std::nullopt;
    }
    if (text[i] == '>') return i + 1 == text.size() ? std::optional(tag) : std::nullopt;
    const std::string_view key = name();
    if (key.empty()) return std::nullopt;
    skip_space();
    if (i >= text.size() || text[i] != '=') return std::nullopt;
    ++i;
    skip_space();
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
    const char quote = text[i++];
    const std::size_t end = text.find(quote, i);
    if (end == std::string_view::npos) return std::nullopt;
    tag.attributes.emplace_back(key, text.substr(i, end - i));
    i = end + 1;
  }
}

// What a building block stands for; none for a tag of another name.
std::optional<std::string> block_value(const Tag& tag, const XrefValues& v) {
  if (tag.name == "fullPara")
    return v.paragraph_number.empty() ? v.paragraph_text : v.paragraph_number + " " + v.paragraph_text;
  if (tag.name == "paraText") return v.paragraph_text;
  if (tag.name == "paraNum") return v.paragraph_number;
  if (tag.name == "pageNum") return v.page_number;
  if (tag.name == "txtAnchrName") return v.anchor_name;
  if (tag.name == "chapNum") return v.chapter_number;
  if (tag.name == "fileName") return v.file_name;
  if (tag.name == "partialPara") {
    const std::string_view delim = tag.attribute("delim");
    const std::size_t at = delim.empty() ? std::string::npos : v.paragraph_text.find(delim);
    if (at == std::string::npos) return v.paragraph_text;
    const bool include = tag.attribute("includeDelim") == "true";
    return v.paragraph_text.substr(0, at + (include ? delim.size() : 0));
  }
  return std::nullopt;
}

}  // namespace

std::string expand(std::string_view definition, const XrefValues& values) {
  std::string out;
  out.reserve(definition.size() + values.paragraph_text.size());
  std::size_t i = 0;
  while (i < definition.size()) {
    const std::size_t open = definition.find('<', i);
    if (open == std::string_view::npos) break;
    out.append(definition.substr(i, open - i));
    // The tag ends at the first '>' outside quotes; a '<' before it starts the next try.
    std::size_t close = std::string_view::npos;
    char quote = 0;
    for (std::size_t j = open + 1; j < definition.size(); ++j) {
      const char c = definition[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        close = j;
        break;
      } else if (c == '<') {
        break;
      }
    }
    std::optional<std::string> value;
    if (close != std::string_view::npos)
      if (const std::optional<Tag> tag = read_tag(definition.substr(open, close - open + 1)))
        value = block_value(*tag, values);
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      out.push_back('<');
      i = open + 1;
    }
  }
  if (i < definition.size()) out.append(definition.substr(i));
  return out;
}

}  // namespace qv::xref
