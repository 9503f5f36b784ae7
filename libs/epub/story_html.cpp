#include "epub/story_html.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "color/color.hpp"
#include "color/swatch.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/story/variable_marks.hpp"
#include "epub/detail/markup.hpp"

namespace qv::epub {
namespace {

constexpr std::array<std::string_view, 13> kParaElements = {"p",   "h1",  "h2",    "h3",         "h4",
                                                           "h5",  "h6",  "li",    "pre",        "div",
                                                           "aside", "blockquote", "figcaption"};
constexpr std::array<std::string_view, 12> kCharElements = {"b",    "i",    "q",    "em",   "sup",   "sub",
                                                           "span", "code", "mark", "cite", "small", "strong"};

// The class text without markers and without what XML cannot carry, as well-formed UTF-8.
std::string markup_clean_class(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') out += static_cast<char>(b);
      ++i;
      continue;
    }
    const utf8::Sequence s = utf8::decode(text, i);
    if (s.len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (!((s.cp >= 0xE000 && s.cp <= 0xE1FF) || s.cp == 0xFFFE || s.cp == 0xFFFF)) out.append(text.substr(i, s.len));
    i += s.len;
  }
  return out;
}

template <typename Style>
ClassMap markup_classes(const std::vector<Style>& list) {
  ClassMap out;
  std::set<std::string, std::less<>> taken;
  // The next number to try for each base: every number a base skips is a class another style holds,
  // and each class blocks one base at one number, so all the tries together stay within the list's size.
  std::unordered_map<std::string, std::uint64_t> next;
  for (const Style& s : list) {
    std::string base = slug(s.name);
    std::string cls = base;
    if (taken.contains(cls)) {
      std::uint64_t& n = next.try_emplace(base, 2).first->second;
      do cls = base + "-" + std::to_string(n++);
      while (taken.contains(cls));
    }
    taken.insert(cls);
    out.insert_or_assign(s.name, std::move(cls));
  }
  return out;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The ASCII bytes copied as they stand, in content (bit 1) and in attribute values (bit 2): all but
// the markup characters and the C0 controls other than tab, line feed and carriage return, and in
// attributes the apostrophe. Runs of them are passed over by one load a byte.
enum : std::uint8_t { kPlainInContent = 1, kPlainInAttribute = 2 };
constexpr auto kPlainAscii = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c = 0; c < 0x80; ++c) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == '"' || c == '&' || c == '<' || c == '>') continue;
    t[c] = static_cast<std::uint8_t>(kPlainInContent | (c == '\'' ? 0 : kPlainInAttribute));
  }
  return t;
}();

}  // namespace

namespace detail {

void append_escaped(std::string& out, std::string_view text, bool attribute, bool breaks) {
  std::size_t plain = 0;  // start of the bytes not yet copied
  const auto flush = [&](std::size_t upto) {
    if (upto > plain) out.append(text.data() + plain, upto - plain);
  };
  const std::uint8_t plain_bit = attribute ? kPlainInAttribute : kPlainInContent;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && (kPlainAscii[static_cast<unsigned char>(text[i])] & plain_bit)) ++i;
    if (i == text.size()) break;
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      std::string_view rep;
      bool drop = false;
      switch (b) {
        case '"': rep = "&quot;"; break;
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case '\'':
          if (attribute) rep = "&apos;";
          break;
        case '\t':
        case '\n':
        case '\r': break;
        default: drop = b < 0x20;
      }
      if (!rep.empty() || drop) {
        flush(i);
        out += rep;
        plain = i + 1;
      }
      ++i;
      continue;
    }
    const utf8::Sequence s = utf8::decode(text, i);
    if (s.len == 0) {
      flush(i);
      out += kReplacement;
      plain = ++i;
      continue;
    }
    const char32_t c = s.cp;
    std::string_view rep;
    bool special = true;
    if (c == 0xAD) rep = "&#173;";
    else if (c == 0x2028 && breaks && !attribute) rep = "<br/>";
    else if (!((c >= 0xE000 && c <= 0xE1FF) || c == 0xFFFE || c == 0xFFFF)) special = false;
    if (special) {
      flush(i);
      out += rep;
      plain = i + s.len;
    }
    i += s.len;
  }
  flush(text.size());
}

bool contains_lower(std::string_view text, std::string_view word) {
  if (word.empty()) return true;
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && ascii::to_lower(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

std::optional<std::string> css_color(const Document& doc, std::string_view name, float tint) {
  // A tint of a gradient is still a gradient; swatch::resolve would give its first stop.
  const Swatch* s = doc.swatch(name);
  for (int steps = 0; s && steps < 16; ++steps) {
    if (s->value.kind() == SwatchValue::Kind::Gradient) return std::nullopt;
    const auto* t = s->value.get_if<SwatchValue::Tint>();
    if (!t) break;
    s = doc.swatch(t->base);
  }
  const std::optional<Color> color = swatch::resolve(doc.swatches, name, std::isnan(tint) ? 1.0f : tint);
  if (!color) return std::nullopt;
  const Rgb3 rgb = color->to_rgb();
  std::string out = "#";
  for (const float v : rgb) {
    const double c = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), 0.0, 1.0);
    const long n = std::clamp(std::lround(c * 255.0), 0L, 255L);
    constexpr char hex[] = "0123456789abcdef";
    out += hex[n >> 4];
    out += hex[n & 15];
  }
  return out;
}

StoryMarkup::StoryMarkup(const Document& document)
    : doc_(document),
      styles_(document.styles_or_default()),
      para_(markup_classes(styles_.paragraph)),
      chars_(markup_classes(styles_.character)) {
  for (const Condition& c : doc_.conditions) visible_.try_emplace(c.name, c.visible);
}

const StoryMarkup::ParaStyleInfo& StoryMarkup::para_info(std::string_view style) const {
  if (const auto it = para_info_.find(style); it != para_info_.end()) return it->second;
  ParaStyleInfo info{export_mapping(styles_, style, false, para_), {}, false};
  append_escaped(info.class_attr, info.mapping.class_, true, false);
  info.rtl = styles_.resolve_para_style(style).para.direction == attrs::TextDirection::rightToLeft;
  return para_info_.emplace(std::string(style), std::move(info)).first->second;
}

const std::string& StoryMarkup::char_open(std::string_view style) const {
  if (const auto it = char_info_.find(style); it != char_info_.end()) return it->second.first;
  std::string open;
  std::string_view element = "span";
  if (style == styles::no_character_style) {
    open = "<span";
  } else {
    const ExportMapping m = export_mapping(styles_, style, true, chars_);
    element = m.element;
    open = "<";
    open += m.element;
    if (!m.class_.empty()) {
      open += " class=\"";
      append_escaped(open, m.class_, true, false);
      open += '"';
    }
  }
  return char_info_.emplace(std::string(style), std::pair{std::move(open), element}).first->second.first;
}

bool StoryMarkup::hidden_by_conditions(const std::vector<std::string>& names) const {
  if (names.empty()) return false;
  for (const std::string& n : names) {
    const auto it = visible_.find(n);
    if (it == visible_.end() || it->second) return false;
  }
  return true;
}

void StoryMarkup::append(std::string& out, const Story& story) const {
  const std::string_view text = story.text;
  const std::vector<TextRange> ranges = story.para_ranges();
  // The runs' starts, saturating: a damaged story's lengths may add up past the text.
  std::vector<std::size_t> starts(story.chars.size() + 1, 0);
  for (std::size_t k = 0; k < story.chars.size(); ++k) {
    std::size_t end = 0;
    starts[k + 1] = __builtin_add_overflow(starts[k], story.chars[k].len, &end) ? SIZE_MAX : end;
  }
  std::size_t first_run = 0;
  std::string part, style;
  const ParaStyleInfo* next_info = ranges.empty() ? nullptr : &para_info(story.para_format(0).style);
  bool in_list = false;
  for (std::size_t p = 0; p < ranges.size(); ++p) {
    const TextRange r = ranges[p];
    const ParaFormat& format = story.para_format(p);
    const ParaStyleInfo& info = *next_info;
    next_info = p + 1 < ranges.size() ? &para_info(story.para_format(p + 1).style) : nullptr;
    const std::string_view element = info.mapping.element;
    // "li" and "figcaption" are only valid inside a list and a figure.
    const bool li = element == "li", caption = element == "figcaption";
    if (li && !in_list) out += "<ul>";
    if (caption) out += "<figure>";
    in_list = li;
    bool rtl = info.rtl;
    if (const auto& d = format.para->direction) rtl = *d == attrs::TextDirection::rightToLeft;
    out += '<';
    out += element;
    out += " class=\"";
    out += info.class_attr;
    out += '"';
    if (rtl) out += " dir=\"rtl\"";
    out += '>';
    if (utf8::trim_white_space(text.substr(r.start, r.end - r.start)).empty()) out += "&#160;";
    while (first_run < story.chars.size() && starts[first_run + 1] <= r.start) ++first_run;
    for (std::size_t k = first_run; k < story.chars.size() && starts[k] < r.end; ++k) {
      const std::size_t a = std::max(starts[k], r.start), b = std::min(starts[k + 1], r.end);
      if (a >= b) continue;
      const CharRun& run = story.chars[k];
      const attrs::CharAttrFields& over = *run.over;
      if (over.change == attrs::ChangeMark::deleted) continue;
      if (over.conditions && hidden_by_conditions(*over.conditions)) continue;
      std::string_view piece = text.substr(a, b - a);
      // Text variables (U+E100 + n) become their text, computed without a page.
      if (piece.find('\xEE') != std::string_view::npos) {
        part.clear();
        std::size_t from = 0;
        for (std::size_t i = 0; i + 2 < piece.size(); ++i) {
          const std::optional<std::size_t> n = story::variable_at(piece, i);
          if (!n) continue;
          part.append(piece.substr(from, i - from));
          if (const auto value = doc_.variable_value(*n, std::nullopt)) part += *value;
          from = i + 3;
          i += 2;
        }
        if (from > 0) {
          part.append(piece.substr(from));
          piece = part;
        }
      }
      style.clear();
      if (over.font_style) {
        if (contains_lower(*over.font_style, "bold")) style += "font-weight: bold; ";
        if (contains_lower(*over.font_style, "italic")) style += "font-style: italic; ";
      }
      if (over.fill)
        if (const auto c = css_color(doc_, *over.fill, over.fill_tint.value_or(1.0f))) style += "color: " + *c + "; ";
      if (over.underline == true) style += "text-decoration: underline; ";
      if (over.capitalization == attrs::Capitalization::allCaps) style += "text-transform: uppercase; ";
      while (!style.empty() && style.back() == ' ') style.pop_back();
      const std::string& open = char_open(run.style);
      const bool has_class = open.find(' ') != std::string::npos;
      if (!has_class && style.empty()) {
        append_escaped(out, piece, false, true);
        continue;
      }
      out += open;
      if (!style.empty()) {
        out += " style=\"";
        append_escaped(out, style, true, false);
        out += '"';
      }
      out += '>';
      append_escaped(out, piece, false, true);
      const std::string_view run_element = char_info_.find(run.style)->second.second;
      out += "</";
      out += run_element;
      out += '>';
    }
    out += "</";
    out += element;
    out += '>';
    if (caption) out += "</figure>";
    if (li && !(next_info && next_info->mapping.element == "li")) {
      out += "</ul>";
      in_list = false;
    }
    out += '\n';
  }
}

}  // namespace detail

std::string escape_markup(std::string_view text, bool attribute, bool breaks) {
  std::string out;
  out.reserve(text.size());
  detail::append_escaped(out, text, attribute, breaks);
  return out;
}

std::string slug(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const char32_t c = utf8::next_code_point(name, i);
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
    else out += '-';
  }
  const std::size_t b = out.find_first_not_of('-');
  if (b == std::string::npos) return "basic";
  out = out.substr(b, out.find_last_not_of('-') - b + 1);
  if (out[0] >= '0' && out[0] <= '9') out.insert(0, "s-");
  return out;
}

ClassMap para_classes(const std::vector<styles::ParagraphStyle>& list) { return markup_classes(list); }
ClassMap char_classes(const std::vector<styles::CharacterStyle>& list) { return markup_classes(list); }

ExportMapping export_mapping(const styles::Styles& styles, std::string_view name, bool character,
                             const ClassMap& classes) {
  const styles::ExportTag* tag = styles.export_tag(name, character);
  ExportMapping out{character ? kCharElements[6] : kParaElements[0], {}};
  if (tag) {
    if (character) {
      for (const std::string_view e : kCharElements)
        if (tag->tag == e) out.element = e;
    } else {
      for (const std::string_view e : kParaElements)
        if (tag->tag == e) out.element = e;
    }
  }
  if (tag && !tag->class_.empty()) out.class_ = markup_clean_class(tag->class_);
  else if (const auto it = classes.find(name); it != classes.end()) out.class_ = markup_clean_class(it->second);
  else out.class_ = slug(name);
  return out;
}

std::string story_html(const Document& doc, StoryId id) {
  const Story* story = doc.story(id);
  if (!story) return "";
  std::string out;
  out.reserve(story->text.size() + story->text.size() / 4 + 64);
  detail::StoryMarkup(doc).append(out, *story);
  return out;
}

}  // namespace qv::epub
