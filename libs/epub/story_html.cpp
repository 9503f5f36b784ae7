#include "epub/story_html.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/url_scheme.hpp"
#include "base/utf8.hpp"
#include "color/color.hpp"
#include "color/swatch.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/xref.hpp"
#include "doc/tables/drawn.hpp"
#include "doc/tables/table.hpp"
#include "doc/attrs/numbering.hpp"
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

namespace {

// The channels, 0 to 255, of the colour print draws a one-colour area of swatch `name` in.
std::optional<std::array<int, 3>> drawn_rgb(const Document& doc, std::string_view name, float tint) {
  const std::optional<Color> color = swatch::resolve(doc.swatches, name, std::isnan(tint) ? 1.0f : tint);
  if (!color) return std::nullopt;
  std::array<int, 3> out{};
  std::size_t i = 0;
  for (const float v : color->to_rgb()) {
    const double c = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), 0.0, 1.0);
    out[i++] = static_cast<int>(std::clamp(std::lround(c * 255.0), 0L, 255L));
  }
  return out;
}

std::optional<std::string> hex_color(const std::optional<std::array<int, 3>>& rgb) {
  if (!rgb) return std::nullopt;
  std::string out = "#";
  for (const int n : *rgb) {
    constexpr char hex[] = "0123456789abcdef";
    out += hex[n >> 4];
    out += hex[n & 15];
  }
  return out;
}

}  // namespace

std::optional<std::array<int, 3>> css_rgb(const Document& doc, std::string_view name, float tint) {
  // A tint of a gradient is still a gradient; swatch::resolve would give its first stop.
  const Swatch* s = doc.swatch(name);
  for (int steps = 0; s && steps < 16; ++steps) {
    if (s->value.kind() == SwatchValue::Kind::Gradient) return std::nullopt;
    const auto* t = s->value.get_if<SwatchValue::Tint>();
    if (!t) break;
    s = doc.swatch(t->base);
  }
  return drawn_rgb(doc, name, tint);
}

std::optional<std::string> css_color(const Document& doc, std::string_view name, float tint) {
  return hex_color(css_rgb(doc, name, tint));
}

std::optional<std::string> css_drawn_color(const Document& doc, std::string_view name, float tint) {
  return hex_color(drawn_rgb(doc, name, tint));
}

std::string_view css_line_style(const StrokeType& type) {
  switch (type.kind()) {
    case StrokeType::Kind::dashed: return "dashed";
    case StrokeType::Kind::dotted: return "dotted";
    case StrokeType::Kind::thickThin:
    case StrokeType::Kind::thinThick:
    case StrokeType::Kind::thinThin:
    case StrokeType::Kind::thickThick:
    case StrokeType::Kind::thinThickThin:
    case StrokeType::Kind::thickThinThick: return "double";
    default: return "solid";
  }
}

void Omissions::add(std::string_view one, std::string_view many, std::string_view why, std::size_t n) {
  if (n == 0) return;
  for (Kind& k : kinds_) {
    if (k.one == one && k.why == why) {
      k.count += n;
      return;
    }
  }
  kinds_.push_back({std::string(one), std::string(many), std::string(why), n});
}

std::vector<std::string> Omissions::warnings() const {
  std::vector<std::string> out;
  for (const Kind& k : kinds_) {
    std::string w = std::to_string(k.count) + " " + (k.count == 1 ? k.one : k.many) +
                    (k.count == 1 ? " was not written" : " were not written");
    if (!k.why.empty()) w += " (" + k.why + ")";
    out.push_back(std::move(w));
  }
  return out;
}

namespace {

// How deep tables in cells and notes in notes are written. Each table level adds four elements
// (table, row group, row, cell), and libxml2, which many reading systems parse with, refuses a
// document nested deeper than 256 elements: 32 levels stay well inside that, far past any real
// document's nesting.
constexpr int kMaxMarkupNesting = 32;

// The character a three-byte sequence starting with EE at text[i] stands for, or 0.
char32_t markup_private(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xEE) return 0;
  const auto b1 = static_cast<unsigned char>(text[i + 1]), b2 = static_cast<unsigned char>(text[i + 2]);
  if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
  return 0xE000 | static_cast<char32_t>(b1 & 0x3F) << 6 | (b2 & 0x3F);
}

// Where a "<pageNum />" block (the slash and the spaces optional) starts at or after `from` in a
// cross-reference format's definition, and where it ends; none when there is no more.
std::optional<std::pair<std::size_t, std::size_t>> markup_page_tag(std::string_view definition, std::size_t from) {
  constexpr std::string_view name = "<pageNum";
  for (std::size_t at = definition.find(name, from); at != std::string_view::npos; at = definition.find(name, at + 1)) {
    std::size_t i = at + name.size();
    while (i < definition.size() && (definition[i] == ' ' || definition[i] == '/')) ++i;
    if (i < definition.size() && definition[i] == '>') return std::pair{at, i + 1};
  }
  return std::nullopt;
}

// What stops the words leading up to a page number from being taken with it: quotation marks and
// brackets, which belong to the text before, and the end of an earlier building block.
bool markup_page_stop(char32_t c) {
  constexpr std::u32string_view stops = U"\"'()[]{}<>\u201C\u201D\u2018\u2019\u00AB\u00BB\u201E\u300C\u300D\u300E\u300F\uFF08\uFF09";
  return stops.find(c) != std::u32string_view::npos;
}

// A cross-reference format's definition with its page numbers left out, each with the words that
// lead up to it (" on page ", ", p. "): everything back to a quotation mark, a bracket or an earlier
// building block. Brackets or quotation marks left holding nothing go too, with the words before
// them ("(page <pageNum />)", "on page \"<pageNum />\"").
std::string markup_without_page(std::string_view definition) {
  std::string out;
  std::size_t from = 0;
  // Drops the words at the end of `out` that lead up to a page number.
  const auto drop_words = [&] {
    std::size_t keep = out.size();
    while (keep > 0) {
      std::size_t start = keep - 1;
      while (start > 0 && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80) --start;
      std::size_t i = start;
      if (markup_page_stop(utf8::next_code_point(out, i))) break;
      keep = start;
    }
    out.resize(keep);
  };
  constexpr std::array<std::pair<char, char>, 4> pairs = {{{'(', ')'}, {'[', ']'}, {'"', '"'}, {'\'', '\''}}};
  while (const auto tag = markup_page_tag(definition, from)) {
    out.append(definition.substr(from, tag->first - from));
    drop_words();
    from = tag->second;
    for (bool emptied = true; emptied;) {
      emptied = false;
      for (const auto& [open, close] : pairs) {
        if (!out.empty() && out.back() == open && from < definition.size() && definition[from] == close) {
          out.pop_back();
          ++from;
          drop_words();
          emptied = true;
        }
      }
    }
  }
  out.append(definition.substr(from));
  return out;
}

// The markers written as a link of their own (a note reference, a cross-reference): a hyperlink
// around them is closed first, since links do not nest.
bool markup_ref_marker(char32_t c) {
  return c == story::FOOTNOTE_MARK || c == story::ENDNOTE_MARK || c == story::XREF_MARK;
}

// Table cells as print draws them (doc/tables/drawn.hpp): the fill of the cell or of its row's or
// column's alternating pattern, and on each edge the line that wins the boundary it shares with its
// neighbour or the table's outer border.
constexpr int kTop = 0, kLeft = 1, kBottom = 2, kRight = 3;

// The line print draws on the boundary between `a` and `b` (table::boundary_line); none where one
// cell stands on both sides (a span cut at its row group).
const CellStroke& cell_boundary(const TableOptions& o, const Cell* a, int ea, const Cell* b, int eb,
                                const std::optional<CellStroke>& inner) {
  static const CellStroke kNone = CellStroke::none();
  if (a == b) return kNone;
  return *table::boundary_line(o, a, ea, b, eb, inner).stroke;
}

// "1.000pt solid #rrggbb", or "none" for a line that draws nothing or whose colour is no plain colour
// (a gradient, a swatch the document lacks). CSS has no wavy or striped border: they are drawn solid,
// and the lines made of two or three strokes double.
std::string cell_border(const Document& doc, const CellStroke& s) {
  if (!table::line_draws(s) || !std::isfinite(s.weight)) return "none";
  const std::optional<std::string> color = detail::css_color(doc, s.color, s.tint);
  if (!color) return "none";
  return detail::css_num(s.weight) + "pt " + std::string(detail::css_line_style(s.kind)) + " " + *color;
}

}  // namespace

struct StoryMarkup::Walk {
  Walk(const Story& s, int d) : story(s), depth(d) {}

  const Story& story;
  int depth = 0;
  std::size_t notes = 0, endnotes = 0, xrefs = 0, anchors = 0, objects = 0;  // markers passed
  const std::vector<LinkSpan>* links = nullptr;
  std::size_t next_link = 0;
  const LinkSpan* open_link = nullptr;
  std::uint32_t unnamed = 0;                                   // the unnamed list's counter
  std::map<std::string, std::uint32_t, std::less<>> named;     // named lists' counters

  // The link covering byte `pos`, and where the next one starts (npos when none follows).
  const LinkSpan* link_at(std::size_t pos, std::size_t& next_start) {
    next_start = std::string::npos;
    if (!links) return nullptr;
    while (next_link < links->size() && (*links)[next_link].end <= pos) ++next_link;
    if (next_link == links->size()) return nullptr;
    const LinkSpan& l = (*links)[next_link];
    if (l.start <= pos) return &l;
    next_start = l.start;
    return nullptr;
  }
  void set_link(std::string& out, const LinkSpan* want) {
    if (want == open_link) return;
    if (open_link) out += "</a>";
    if (want) {
      out += "<a href=\"";
      out += want->href;
      out += "\">";
    }
    open_link = want;
  }
};

StoryMarkup::StoryMarkup(const Document& document, Dialect dialect)
    : doc_(document),
      styles_(document.styles_or_default()),
      dialect_(dialect),
      para_(markup_classes(styles_.paragraph)),
      chars_(markup_classes(styles_.character)),
      base_(base_size(styles_)) {
  for (const Condition& c : doc_.conditions) visible_.try_emplace(c.name, c.visible);
  for (const NumberedList& l : doc_.settings.lists)
    if (l.continue_across_stories) continued_lists_.insert(l.name);
}

std::string_view StoryMarkup::xref_definition(std::string_view name) const {
  if (!xref_definitions_built_) {
    for (const XrefFormat& f : doc_.xref_formats) xref_definitions_.insert_or_assign(f.name, f.definition);
    xref_definitions_built_ = true;
  }
  const auto it = xref_definitions_.find(name);
  return it != xref_definitions_.end() ? it->second : std::string_view("<fullPara />");
}

const StoryMarkup::ParaStyleInfo& StoryMarkup::para_info(std::string_view style) const {
  if (const auto it = para_info_.find(style); it != para_info_.end()) return it->second;
  ParaStyleInfo info{export_mapping(styles_, style, false, para_), {}, false, {}};
  append_escaped(info.class_attr, info.mapping.class_, true, false);
  const styles::ResolvedPara resolved = styles_.resolve_para_style(style);
  const attrs::ParaProps& para = resolved.para;
  info.rtl = para.direction == attrs::TextDirection::rightToLeft;
  info.list = {para.list_type, para.list_name, para.start_at, {}, para.number_style, para.number_expression};
  for (const char c : para.bullet_char)
    if (c != '\n' && c != '\r') info.list.bullet.push_back(c);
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

void StoryMarkup::add_anchor_targets(const Story& story) {
  for (const Shared<TextAnchor>& a : story.anchors)
    if (a) anchor_targets_.insert(a->id);
}

std::optional<std::string> StoryMarkup::link_href(const HyperlinkDest& dest) {
  std::string raw;
  if (const auto* url = std::get_if<HyperlinkDest::Url>(&dest.value)) {
    if (utf8::trim_white_space(url->value).empty()) {
      omitted_.add("hyperlink without an address", "hyperlinks without an address", "the text is kept");
      return std::nullopt;
    }
    if (qv::url::refused_scheme(url->value)) {
      omitted_.add("hyperlink to a script", "hyperlinks to scripts", "the text is kept");
      return std::nullopt;
    }
    raw = url->value;
  } else if (const auto* mail = std::get_if<HyperlinkDest::Email>(&dest.value)) {
    if (utf8::trim_white_space(mail->value).empty()) {
      omitted_.add("hyperlink without an address", "hyperlinks without an address", "the text is kept");
      return std::nullopt;
    }
    raw = mail->value;
    if (!(raw.size() >= 7 && ascii::equals_ignore_case(std::string_view(raw).substr(0, 7), "mailto:"))) raw.insert(0, "mailto:");
  } else if (const auto* page = std::get_if<HyperlinkDest::Page>(&dest.value)) {
    // The section holding the text of that page, or of the nearest page before it with text.
    auto it = page_targets_.upper_bound(page->value);
    if (it == page_targets_.begin()) {
      if (page_targets_.empty()) {
        omitted_.add("link to a page", "links to pages", "no section holds the page's text; the text is kept");
        return std::nullopt;
      }
      raw = "#" + page_targets_.begin()->second;
    } else {
      raw = "#" + std::prev(it)->second;
    }
  }
  std::string out;
  append_escaped(out, raw, true, false);
  return out;
}

void StoryMarkup::build_links() {
  links_built_ = true;
  for (const Hyperlink& h : doc_.hyperlinks) {
    if (const auto* t = std::get_if<StoryTextPlace>(&h.source.value)) {
      if (t->end <= t->start) continue;
      std::optional<std::string> href = link_href(h.dest);
      if (!href) continue;
      links_[t->story.value].push_back({static_cast<std::size_t>(t->start), static_cast<std::size_t>(t->end), std::move(*href)});
    } else if (const auto* i = std::get_if<ItemPlace>(&h.source.value)) {
      if (std::optional<std::string> href = link_href(h.dest)) item_links_.try_emplace(i->id.value, std::move(*href));
    }
  }
  // In text order and disjoint: a range overlapping an earlier one starts where that one ends.
  for (auto& [story, list] : links_) {
    std::stable_sort(list.begin(), list.end(), [](const LinkSpan& a, const LinkSpan& b) { return a.start < b.start; });
    std::vector<LinkSpan> kept;
    for (LinkSpan& l : list) {
      if (!kept.empty() && l.start < kept.back().end) l.start = kept.back().end;
      if (l.start < l.end) kept.push_back(std::move(l));
    }
    list = std::move(kept);
  }
}

std::optional<std::string> StoryMarkup::item_link(ItemId id) {
  if (!links_built_) build_links();
  const auto it = item_links_.find(id.value);
  if (it == item_links_.end()) return std::nullopt;
  return it->second;
}

void StoryMarkup::append(std::string& out, const Story& story) {
  if (!links_built_) build_links();
  append_story(out, story, 0, {});
}

std::string StoryMarkup::list_label(Walk& w, const ParaFormat& format, const ParaStyleInfo& info, bool empty) {
  ListFields over;
  const ListFields* f = &info.list;
  const attrs::ParaAttrFields& p = *format.para;
  if (p.list_type || p.list_name || p.start_at || p.bullet_char || p.number_style || p.number_expression) {
    over = info.list;
    if (p.list_type) over.type = *p.list_type;
    if (p.list_name) over.name = *p.list_name;
    if (p.start_at) over.start_at = *p.start_at;
    if (p.bullet_char) {
      over.bullet.clear();
      for (const char c : *p.bullet_char)
        if (c != '\n' && c != '\r') over.bullet.push_back(c);
    }
    if (p.number_style) over.style = *p.number_style;
    if (p.number_expression) over.expression = *p.number_expression;
    f = &over;
  }
  // Numbered as composition numbers them: the unnamed list counts on until a paragraph that is no
  // list item; a named list counts through the story, and through the stories before it when the
  // document's list continues across stories. Empty paragraphs take no number.
  if (f->type == attrs::ListType::none) {
    w.unnamed = 0;
    return {};
  }
  if (empty) return {};
  if (f->type == attrs::ListType::bullets) return f->bullet;
  const auto next = [&](std::uint32_t counter) -> std::uint32_t {
    if (f->start_at) return std::max<std::uint32_t>(*f->start_at, 1);
    return counter == UINT32_MAX ? counter : counter + 1;
  };
  std::uint32_t number = 0;
  if (f->name.empty()) {
    number = w.unnamed = next(w.unnamed);
  } else {
    auto it = w.named.find(f->name);
    if (it == w.named.end()) {
      std::uint32_t start = 0;
      if (w.depth == 0 && continued_lists_.contains(f->name))
        if (const auto c = carried_.find(f->name); c != carried_.end()) start = c->second;
      it = w.named.emplace(f->name, start).first;
    }
    number = it->second = next(it->second);
  }
  return attrs::expand_list_text(f->expression, attrs::format(f->style, number));
}

std::vector<std::string> StoryMarkup::labels(const Story& story) {
  const std::vector<TextRange> ranges = story.para_ranges();
  std::vector<std::string> out;
  out.reserve(ranges.size());
  Walk w(story, 0);
  for (std::size_t p = 0; p < ranges.size(); ++p) {
    const ParaFormat& format = story.para_format(p);
    const std::string label = list_label(w, format, para_info(format.style), ranges[p].start == ranges[p].end);
    out.emplace_back(utf8::trim_white_space(label));
  }
  for (const auto& [name, count] : w.named)
    if (continued_lists_.contains(name)) carried_.insert_or_assign(name, count);
  return out;
}

void StoryMarkup::append_story(std::string& out, const Story& story, int depth, std::string_view first_prefix) {
  const std::string_view text = story.text;
  const std::vector<TextRange> ranges = story.para_ranges();
  // The runs' starts, saturating: a damaged story's lengths may add up past the text.
  std::vector<std::size_t> starts(story.chars.size() + 1, 0);
  for (std::size_t k = 0; k < story.chars.size(); ++k) {
    std::size_t end = 0;
    starts[k + 1] = __builtin_add_overflow(starts[k], story.chars[k].len, &end) ? SIZE_MAX : end;
  }
  Walk w(story, depth);
  if (depth == 0 && story.id.value != 0)
    if (const auto it = links_.find(story.id.value); it != links_.end()) w.links = &it->second;
  std::size_t first_run = 0;
  std::string style;
  const ParaStyleInfo* next_info = ranges.empty() ? nullptr : &para_info(story.para_format(0).style);
  bool in_list = false;
  for (std::size_t p = 0; p < ranges.size(); ++p) {
    const TextRange r = ranges[p];
    const ParaFormat& format = story.para_format(p);
    const ParaStyleInfo& info = *next_info;
    next_info = p + 1 < ranges.size() ? &para_info(story.para_format(p + 1).style) : nullptr;
    std::string_view element = info.mapping.element;
    const std::string_view para_text = text.substr(r.start, r.end - r.start);
    // The table this paragraph anchors: written after the paragraph's own text, which is left out
    // when it is only the marker and white space.
    const Table* table = nullptr;
    bool only_table = false;
    if (format.table && story::holds_table_mark(text, r.start, r.end)) {
      if (const auto t = story.tables.find(*format.table); t != story.tables.end() && t->second) {
        table = t->second.get();
        std::string rest(para_text);
        std::string mark;
        utf8::append(mark, story::TABLE_MARK);
        for (std::size_t at = rest.find(mark); at != std::string::npos; at = rest.find(mark)) rest.erase(at, mark.size());
        only_table = utf8::trim_white_space(rest).empty();
      }
    }
    // "li" and "figcaption" are only valid inside a list and a figure.
    const bool li = element == "li" && !only_table, caption = element == "figcaption" && !only_table;
    if (in_list && !li) {
      out += "</ul>";
      in_list = false;
    }
    if (li && !in_list) out += "<ul>";
    if (caption) out += "<figure>";
    in_list = li;
    const bool empty = utf8::trim_white_space(para_text).empty();
    const std::string label = list_label(w, format, info, r.start == r.end);
    if (!only_table) {
      bool rtl = info.rtl;
      if (const auto& d = format.para->direction) rtl = *d == attrs::TextDirection::rightToLeft;
      out += '<';
      out += element;
      out += " class=\"";
      out += info.class_attr;
      out += '"';
      if (rtl) out += " dir=\"rtl\"";
      out += '>';
      if (p == 0) out += first_prefix;
      if (!label.empty()) {
        // The label as the reader sees it in print; the tab after it becomes a space.
        const std::string_view shown = utf8::trim_white_space(label);
        out += "<span class=\"label\">";
        append_escaped(out, shown, false, true);
        out += "</span> ";
      }
      if (empty) out += "&#160;";
    } else if (p == 0 && !first_prefix.empty()) {
      out += "<p>";
      out += first_prefix;
      out += "</p>\n";
    }
    while (first_run < story.chars.size() && starts[first_run + 1] <= r.start) ++first_run;
    // A paragraph that is only its table's marker (and white space) shows nothing of its own.
    for (std::size_t k = first_run; !only_table && k < story.chars.size() && starts[k] < r.end; ++k) {
      const std::size_t a = std::max(starts[k], r.start), b = std::min(starts[k + 1], r.end);
      if (a >= b) continue;
      const CharRun& run = story.chars[k];
      const attrs::CharAttrFields& over = *run.over;
      if (over.change == attrs::ChangeMark::deleted || (over.conditions && hidden_by_conditions(*over.conditions))) {
        count_skipped(out, w, text.substr(a, b - a));
        continue;
      }
      style.clear();
      if (over.font_style) {
        if (contains_lower(*over.font_style, "bold")) style += "font-weight: bold; ";
        if (contains_lower(*over.font_style, "italic")) style += "font-style: italic; ";
      }
      // The run's own font and size, as the paragraph and character style rules write theirs; the
      // inline style stands over the class's rule on the same element.
      if (over.font_family) {
        style += "font-family: ";
        css_family(style, *over.font_family);
        style += ", serif; ";
      }
      if (over.size) style += "font-size: " + css_rem(*over.size, base_) + "; ";
      if (over.fill)
        if (const auto c = css_color(doc_, *over.fill, over.fill_tint.value_or(1.0f))) style += "color: " + *c + "; ";
      const styles::CharacterStyle* char_style =
          run.style == styles::no_character_style ? nullptr : styles_.char_style(run.style);
      append_run_text_effects(style, over, char_style ? &*char_style->chars : nullptr);
      if (over.baseline_shift) {
        // A shift of the run's own; none at all undoes its style's.
        if (*over.baseline_shift != 0) append_baseline_shift(style, *over.baseline_shift, base_);
        else if (char_style && char_style->chars->baseline_shift.value_or(0.0) != 0) style += "top: 0; ";
      }
      while (!style.empty() && style.back() == ' ') style.pop_back();
      const std::string& open = char_open(run.style);
      const std::string_view run_element = char_info_.find(run.style)->second.second;
      const bool plain = open.find(' ') == std::string::npos && style.empty();
      write_piece(out, w, a, b, plain ? std::string_view() : std::string_view(open), run_element, style);
    }
    w.set_link(out, nullptr);
    if (!only_table) {
      out += "</";
      out += element;
      out += '>';
    }
    if (table) {
      if (!only_table) out += '\n';
      append_table(out, *table, depth);
    }
    if (caption) out += "</figure>";
    if (li && !(next_info && next_info->mapping.element == "li")) {
      out += "</ul>";
      in_list = false;
    }
    out += '\n';
  }
  if (in_list) out += "</ul>\n";
  if (depth == 0)
    for (const auto& [name, count] : w.named)
      if (continued_lists_.contains(name)) carried_.insert_or_assign(name, count);
}

void StoryMarkup::write_piece(std::string& out, Walk& w, std::size_t a, std::size_t b, std::string_view open,
                              std::string_view element, std::string_view style) {
  const std::string_view text = w.story.text;
  std::size_t pos = a;
  while (pos < b) {
    std::size_t next_start = std::string::npos;
    const LinkSpan* want = w.link_at(pos, next_start);
    std::size_t stop = b;
    if (want) stop = std::min(stop, want->end);
    else if (next_start != std::string::npos) stop = std::min(stop, next_start);
    // The next marker that is a link of its own.
    // Searched within [pos, stop) only: a search to the end of the text would make a story of many
    // runs quadratic.
    std::size_t m = stop;
    const std::string_view span = text.substr(pos, stop - pos);
    for (std::size_t at = span.find('\xEE'); at != std::string_view::npos; at = span.find('\xEE', at + 1)) {
      if (markup_ref_marker(markup_private(text, pos + at))) {
        m = pos + at;
        break;
      }
    }
    if (m == pos) {
      w.set_link(out, nullptr);
      write_ref(out, w, markup_private(text, pos));
      pos += 3;
      continue;
    }
    stop = m;
    w.set_link(out, want);
    if (!open.empty()) {
      out += open;
      if (!style.empty()) {
        out += " style=\"";
        append_escaped(out, style, true, false);
        out += '"';
      }
      out += '>';
    }
    write_text(out, w, text.substr(pos, stop - pos));
    if (!open.empty()) {
      out += "</";
      out += element;
      out += '>';
    }
    pos = stop;
  }
}

void StoryMarkup::write_text(std::string& out, Walk& w, std::string_view piece) {
  std::size_t from = 0;
  for (std::size_t i = piece.find('\xEE'); i != std::string_view::npos; i = piece.find('\xEE', i + 1)) {
    const char32_t c = markup_private(piece, i);
    if (c == story::ANCHOR_MARK) {
      append_escaped(out, piece.substr(from, i - from), false, true);
      const std::size_t k = w.anchors++;
      if (k < w.story.anchors.size() && w.story.anchors[k]) {
        const std::uint64_t id = w.story.anchors[k]->id;
        if (anchors_written_.insert(id).second) out += "<span id=\"a" + std::to_string(id) + "\"></span>";
      }
      from = i + 3;
    } else if (c == story::OBJECT_MARK) {
      append_escaped(out, piece.substr(from, i - from), false, true);
      const std::size_t k = w.objects++;
      if (k < w.story.objects.size() && w.story.objects[k]) {
        const Item& item = w.story.objects[k]->item;
        if (!(inline_object && inline_object(out, item)))
          omitted_.add("anchored object", "anchored objects", "only pictures can stand in the text of a book");
      }
      from = i + 3;
    } else if (const std::optional<std::size_t> n = story::variable_at(piece, i)) {
      // Text variables become their text, computed without a page.
      append_escaped(out, piece.substr(from, i - from), false, true);
      if (const auto value = doc_.variable_value(*n, std::nullopt)) append_escaped(out, *value, false, true);
      from = i + 3;
    }
    if (c != 0) i += 2;
  }
  append_escaped(out, piece.substr(from), false, true);
}

void StoryMarkup::count_skipped(std::string& out, Walk& w, std::string_view piece) {
  for (std::size_t i = piece.find('\xEE'); i != std::string_view::npos; i = piece.find('\xEE', i + 1)) {
    switch (markup_private(piece, i)) {
      case story::FOOTNOTE_MARK: ++w.notes; break;
      case story::ENDNOTE_MARK: ++w.endnotes; break;
      case story::XREF_MARK: ++w.xrefs; break;
      case story::OBJECT_MARK: ++w.objects; break;
      case story::ANCHOR_MARK: {
        // Kept even in hidden text: a cross-reference elsewhere may lead here.
        const std::size_t k = w.anchors++;
        if (k < w.story.anchors.size() && w.story.anchors[k]) {
          const std::uint64_t id = w.story.anchors[k]->id;
          if (anchors_written_.insert(id).second) out += "<span id=\"a" + std::to_string(id) + "\"></span>";
        }
        break;
      }
      default: break;
    }
  }
}

void StoryMarkup::write_ref(std::string& out, Walk& w, char32_t marker) {
  const Story& s = w.story;
  if (marker == story::XREF_MARK) {
    const std::size_t k = w.xrefs++;
    const CrossRef* x = k < s.xrefs.size() && s.xrefs[k] ? s.xrefs[k].get() : nullptr;
    if (!x || x->target == 0) {
      omitted_.add("unresolved cross-reference", "unresolved cross-references");
      return;
    }
    std::string definition(xref_definition(x->format));
    const std::optional<xref::XrefValues> values = doc_.xref_values(x->target);
    if (!values) {
      omitted_.add("unresolved cross-reference", "unresolved cross-references");
      return;
    }
    std::optional<xref::XrefValues> paged;
    if (markup_page_tag(definition, 0)) {
      // The page the target is set on where composition gave it; otherwise the format without its
      // page, so that no "on page " is left hanging, and the reader told.
      const std::string* page = nullptr;
      if (anchor_pages_)
        if (const auto it = anchor_pages_->find(x->target); it != anchor_pages_->end()) page = &it->second;
      if (page) {
        paged = *values;
        paged->page_number = *page;
      } else {
        definition = markup_without_page(definition);
        if (anchor_pages_ || dialect_ == Dialect::html)
          omitted_.add("page number of a cross-reference", "page numbers of cross-references",
                       "the target is set on no page");
        else
          omitted_.add("page number of a cross-reference", "page numbers of cross-references",
                       "a reflowing book has no pages");
      }
    }
    std::string shown = xref::expand(definition, paged ? *paged : *values);
    // A format that was only its page ("page <pageNum />") still links by its target's text.
    if (utf8::trim_white_space(shown).empty()) shown = xref::expand("<fullPara />", *values);
    if (anchor_targets_.contains(x->target)) {
      out += "<a href=\"#a" + std::to_string(x->target) + "\">";
      append_escaped(out, shown, false, true);
      out += "</a>";
    } else {
      append_escaped(out, shown, false, true);
    }
    return;
  }
  const bool foot = marker == story::FOOTNOTE_MARK;
  const std::size_t k = foot ? w.notes++ : w.endnotes++;
  const std::vector<Shared<Footnote>>& list = foot ? s.notes : s.endnotes;
  const Footnote* note = k < list.size() && list[k] ? list[k].get() : nullptr;
  if (!note) return;
  if (w.depth + 1 > kMaxMarkupNesting) {
    omitted_.add("note nested too deeply", "notes nested too deeply");
    return;
  }
  const std::size_t seq = foot ? ++footnote_seq_ : ++endnote_seq_;
  std::string label;
  if (foot) {
    const std::uint64_t n = std::uint64_t{doc_.footnote_options.start_at} + seq - 1;
    label = doc_.footnote_options.label(static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX)), false);
  } else {
    const std::uint64_t n = std::uint64_t{doc_.endnote_options.start_at} + seq - 1;
    label = attrs::format(doc_.endnote_options.style, static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX)));
  }
  if (utf8::trim_white_space(label).empty()) label = std::to_string(seq);
  const std::string id = (foot ? "fn-" : "en-") + std::to_string(seq);
  out += "<sup><a";
  if (dialect_ == Dialect::epub) out += " epub:type=\"noteref\"";
  out += " href=\"#" + id + "\" id=\"" + (foot ? "fnref-" : "enref-") + std::to_string(seq) + "\"";
  if (dialect_ == Dialect::html) out += " role=\"doc-noteref\"";
  out += '>';
  append_escaped(out, label, false, false);
  out += "</a></sup>";
  (foot ? footnotes_ : endnotes_).push_back({seq, std::move(label), &note->text, w.depth + 1});
}

void StoryMarkup::write_notes(std::string& out, std::vector<QueuedNote>& queue, bool endnotes) {
  // Notes in notes join the queue as they are met; each is written once, in order.
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const QueuedNote n = queue[i];
    const std::string seq = std::to_string(n.seq);
    std::string back = "<a href=\"#" + std::string(endnotes ? "enref-" : "fnref-") + seq + "\">";
    append_escaped(back, n.label, false, false);
    back += "</a> ";
    if (endnotes) {
      out += "<li id=\"en-" + seq + "\">\n";
      append_story(out, *n.text, n.depth, back);
      out += "</li>\n";
    } else {
      out += "<aside";
      if (dialect_ == Dialect::epub) out += " epub:type=\"footnote\"";
      out += " id=\"fn-" + seq + "\"";
      if (dialect_ == Dialect::html) out += " role=\"doc-footnote\"";
      out += ">\n";
      append_story(out, *n.text, n.depth, back);
      out += "</aside>\n";
    }
  }
  queue.clear();
}

void StoryMarkup::append_footnotes(std::string& out) { write_notes(out, footnotes_, false); }

void StoryMarkup::append_endnotes(std::string& out) {
  if (endnotes_.empty()) return;
  out += "<section id=\"endnotes\"";
  out += dialect_ == Dialect::epub ? " epub:type=\"endnotes\"" : " role=\"doc-endnotes\"";
  out += ">\n<h2>";
  append_escaped(out, doc_.endnote_options.heading, false, false);
  // Each note begins with its number, which leads back to its reference: the list draws none.
  out += "</h2>\n<ol style=\"list-style: none; padding: 0;\">\n";
  write_notes(out, endnotes_, true);
  out += "</ol>\n";
  append_footnotes(out);
  out += "</section>\n";
}

void StoryMarkup::append_cell_style(std::string& out, const Table& table, const std::vector<CellPos>& owners,
                                    std::size_t r, std::size_t c, std::size_t colspan, std::size_t rowspan,
                                    std::size_t head, std::size_t foot) const {
  const std::size_t rows = table.grid_rows(), cols = table.columns.size();
  const TableOptions& o = table.options;
  const auto at = [&](std::size_t row, std::size_t col) -> const Cell* {
    const CellPos p = owners[row * cols + col];
    return &table.cells[p.row * cols + p.col];
  };
  const Cell& self = table.cells[r * cols + c];
  const auto body = [&](std::size_t row) { return row >= head && row + foot < rows; };
  const std::optional<CellStroke> between_rows = o.row_strokes ? o.row_strokes->uniform_stroke() : std::nullopt;
  const std::optional<CellStroke> between_cols = o.column_strokes ? o.column_strokes->uniform_stroke() : std::nullopt;
  const std::optional<CellStroke> none;
  // The cells beside this one as they stand on the page: a right-to-left table shows its first
  // column rightmost.
  const bool rtl = o.direction == attrs::TextDirection::rightToLeft;
  const Cell* above = r > 0 ? at(r - 1, c) : nullptr;
  const Cell* below = r + rowspan < rows ? at(r + rowspan, c) : nullptr;
  const Cell* before = c > 0 ? at(r, c - 1) : nullptr;
  const Cell* after = c + colspan < cols ? at(r, c + colspan) : nullptr;
  const Cell* left = rtl ? after : before;
  const Cell* right = rtl ? before : after;
  const CellStroke& top = cell_boundary(o, above, kBottom, &self, kTop, above && body(r - 1) && body(r) ? between_rows : none);
  const CellStroke& bottom =
      cell_boundary(o, &self, kBottom, below, kTop, below && body(r + rowspan - 1) && body(r + rowspan) ? between_rows : none);
  const CellStroke& l = cell_boundary(o, left, kRight, &self, kLeft, body(r) ? between_cols : none);
  const CellStroke& rt = cell_boundary(o, &self, kRight, right, kLeft, body(r) ? between_cols : none);
  const std::string t = cell_border(doc_, top), rr = cell_border(doc_, rt), b = cell_border(doc_, bottom),
                    ll = cell_border(doc_, l);
  if (t == rr && t == b && t == ll) out += "border: " + t + "; ";
  else out += "border-top: " + t + "; border-right: " + rr + "; border-bottom: " + b + "; border-left: " + ll + "; ";
  std::optional<std::pair<std::string_view, float>> fill;
  if (self.fill != table::no_fill()) {
    fill = std::pair<std::string_view, float>{self.fill, self.fill_tint};
  } else if (body(r)) {
    fill = table::alternating_fill(o.alt_rows, r - head, rows - head - foot);
    if (!fill) fill = table::alternating_fill(o.alt_cols, c, cols);
  }
  // A cell filled with a gradient is drawn in print in the colour its swatch resolves to, its first
  // stop, as any fill of a cell is one colour there; the page shows the same.
  if (fill)
    if (const auto color = detail::css_drawn_color(doc_, fill->first, fill->second))
      out += "background-color: " + *color + "; ";
}

void StoryMarkup::append_table(std::string& out, const Table& table, int depth) {
  if (depth + 1 > kMaxMarkupNesting) {
    omitted_.add("table nested too deeply", "tables nested too deeply");
    return;
  }
  const std::size_t rows = table.grid_rows(), cols = table.columns.size();
  if (rows == 0 || cols == 0) return;
  const std::vector<CellPos> owners = table.owners();
  out += "<table";
  if (table.options.direction == attrs::TextDirection::rightToLeft) out += " dir=\"rtl\"";
  out += " style=\"border-collapse: collapse;\">\n";
  // Row groups as HTML allows them: header rows at the top in <thead>, footer rows at the bottom in
  // <tfoot>, everything else in <tbody> (a header row further down keeps its <th> cells).
  std::size_t head = 0, foot = 0;
  while (head < rows && table.rows[head].kind == RowKind::header) ++head;
  while (foot < rows - head && table.rows[rows - 1 - foot].kind == RowKind::footer) ++foot;
  const auto group_of = [&](std::size_t r) -> std::string_view {
    if (r < head) return "thead";
    if (r >= rows - foot) return "tfoot";
    return "tbody";
  };
  const auto group_end = [&](std::size_t r) {
    if (r < head) return head;
    if (r >= rows - foot) return rows;
    return rows - foot;
  };
  std::size_t pictures = 0, justified = 0;
  std::string_view group;
  for (std::size_t r = 0; r < rows; ++r) {
    if (group_of(r) != group) {
      if (!group.empty()) out += "</" + std::string(group) + ">\n";
      group = group_of(r);
      out += "<" + std::string(group) + ">\n";
    }
    out += "<tr>";
    const bool header_row = table.rows[r].kind == RowKind::header;
    const std::string_view cell_el = header_row ? "th" : "td";
    for (std::size_t c = 0; c < cols; ++c) {
      const CellPos self{r, c};
      if (owners[r * cols + c] != self) continue;
      // The area the cell owns, kept within its row group (a span may not cross one in HTML).
      std::size_t colspan = 1, rowspan = 1;
      while (c + colspan < cols && owners[r * cols + c + colspan] == self) ++colspan;
      const std::size_t last = group_end(r);
      while (r + rowspan < last && owners[(r + rowspan) * cols + c] == self) ++rowspan;
      const Cell& cell = table.cells[r * cols + c];
      out += '<';
      out += cell_el;
      if (header_row) out += " scope=\"col\"";
      if (colspan > 1) out += " colspan=\"" + std::to_string(colspan) + "\"";
      if (rowspan > 1) out += " rowspan=\"" + std::to_string(rowspan) + "\"";
      out += " style=\"";
      append_cell_style(out, table, owners, r, c, colspan, rowspan, head, foot);
      // The cell's insets, in rem of the base as the style sheet's lengths are (CSS has no padding
      // below 0), and where its text sits; CSS cannot spread lines over the cell's height, so a
      // justified cell's text is set at its top and named.
      const auto inset = [&](std::size_t edge) {
        const double v = cell.insets[edge];
        return detail::css_num(std::isfinite(v) && v > 0 ? v / base_ : 0.0) + "rem";
      };
      out += "padding: " + inset(0) + " " + inset(3) + " " + inset(2) + " " + inset(1) + "; vertical-align: ";
      if (cell.vj == VerticalJustification::center) out += "middle";
      else if (cell.vj == VerticalJustification::bottom) out += "bottom";
      else out += "top";
      out += ";\">";
      justified += cell.vj == VerticalJustification::justify;
      if (cell.graphic) ++pictures;
      append_story(out, cell.text, depth + 1, {});
      out += "</";
      out += cell_el;
      out += '>';
    }
    out += "</tr>\n";
  }
  if (!group.empty()) out += "</" + std::string(group) + ">\n";
  out += "</table>";
  omitted_.add("picture in a table cell", "pictures in table cells", {}, pictures);
  omitted_.add("vertical justification of a table cell", "vertical justifications of table cells",
               "the text is set at the top", justified);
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

bool shows_anchor_pages(const Document& doc) {
  // The names whose format shows the page, each format looked at once: a document may hold thousands
  // of references in a few formats, and a file may hold thousands of formats. A name defined more than
  // once is written by its last definition (StoryMarkup::xref_definition), so that one decides.
  std::map<std::string_view, std::string_view> last;
  for (const XrefFormat& f : doc.xref_formats) last.insert_or_assign(f.name, f.definition);
  std::set<std::string_view> paged;
  for (const auto& [name, definition] : last)
    if (detail::markup_page_tag(definition, 0)) paged.insert(name);
  if (paged.empty()) return false;
  // Notes and cells nest stories to any depth: they are walked from a list, not by recursion.
  std::vector<const Story*> stories;
  for (const auto& entry : doc.stories)
    if (entry.second) stories.push_back(&*entry.second);
  while (!stories.empty()) {
    const Story& story = *stories.back();
    stories.pop_back();
    for (const auto& x : story.xrefs)
      if (x && paged.contains(x->format)) return true;
    for (const auto* notes : {&story.notes, &story.endnotes})
      for (const auto& note : *notes)
        if (note) stories.push_back(&note->text);
    for (const auto& entry : story.tables)
      if (entry.second)
        for (const Cell& cell : entry.second->cells) stories.push_back(&cell.text.get());
  }
  return false;
}

std::vector<std::string> list_labels(const Document& doc, const Story& story) {
  return detail::StoryMarkup(doc).labels(story);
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
  detail::StoryMarkup markup(doc);
  markup.add_anchor_targets(*story);
  markup.append(out, *story);
  markup.append_footnotes(out);
  markup.append_endnotes(out);
  return out;
}

}  // namespace qv::epub
