#include "textimport/tagged.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <tuple>
#include <vector>

#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/story/vars.hpp"
#include "textimport/detail/export_pieces.hpp"
#include "textimport/detail/story_builder.hpp"
#include "textimport/docx.hpp"
#include "textimport/export.hpp"
#include "textimport/import.hpp"

namespace qv::textimport::tagged {

std::string decode(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool little = byte(0) == 0xFF;
    const std::size_t units = (bytes.size() - 2) / 2;
    std::string out;
    out.reserve(units * 2);
    for (std::size_t i = 0; i < units; ++i) {
      const auto unit = [&](std::size_t k) -> char32_t {
        const std::size_t at = 2 + 2 * k;
        return little ? byte(at) | (byte(at + 1) << 8) : (byte(at) << 8) | byte(at + 1);
      };
      const char32_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
        if (const char32_t lo = unit(i + 1); lo >= 0xDC00 && lo <= 0xDFFF) {
          utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          ++i;
          continue;
        }
      }
      utf8::append(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
  }
  std::string out = decode_utf8(bytes);
  std::size_t boms = 0;
  while (std::string_view(out).substr(boms).starts_with("\xEF\xBB\xBF")) boms += 3;
  out.erase(0, boms);
  return out;
}

bool is_tagged(std::string_view bytes) {
  const std::string text = decode(bytes.substr(0, 64));
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size(); start = pos) {
    if (!utf8::is_white_space(utf8::next_code_point(text, pos))) break;
  }
  const std::string_view rest = std::string_view(text).substr(start);
  return rest.starts_with("<ASCII-") || rest.starts_with("<UNICODE-") || rest.starts_with("<ANSI-");
}

namespace {

// The style attributes a definition carries, one tag each, read back by the import: the measures in
// points, the flags as 1 or 0, the case and alignment by their words. Lists are not among them: a
// paragraph's label is written as its text, which a list in the style would number again.
struct CharNumber {
  std::string_view tag;
  std::optional<double> attrs::CharAttrFields::*field;
};
constexpr CharNumber kCharNumbers[] = {{"cSize", &attrs::CharAttrFields::size},
                                       {"cTracking", &attrs::CharAttrFields::tracking},
                                       {"cBaselineShift", &attrs::CharAttrFields::baseline_shift}};
struct CharFlag {
  std::string_view tag;
  std::optional<bool> attrs::CharAttrFields::*field;
};
constexpr CharFlag kCharFlags[] = {{"cUnderline", &attrs::CharAttrFields::underline},
                                   {"cStrikethru", &attrs::CharAttrFields::strikethrough}};
struct ParaNumber {
  std::string_view tag;
  std::optional<double> attrs::ParaAttrFields::*field;
};
constexpr ParaNumber kParaNumbers[] = {{"pLeftIndent", &attrs::ParaAttrFields::left_indent},
                                       {"pRightIndent", &attrs::ParaAttrFields::right_indent},
                                       {"pFirstLineIndent", &attrs::ParaAttrFields::first_line_indent},
                                       {"pSpaceBefore", &attrs::ParaAttrFields::space_before},
                                       {"pSpaceAfter", &attrs::ParaAttrFields::space_after}};
constexpr std::pair<std::string_view, attrs::Capitalization> kCases[] = {
    {"Normal", attrs::Capitalization::normal},
    {"All Caps", attrs::Capitalization::allCaps},
    {"Small Caps", attrs::Capitalization::smallCaps},
    {"OpenType All Small Caps", attrs::Capitalization::openTypeAllSmallCaps}};
constexpr std::pair<std::string_view, attrs::Align> kAlignments[] = {
    {"Left", attrs::Align::left},
    {"Center", attrs::Align::center},
    {"Right", attrs::Align::right},
    {"JustifyLeft", attrs::Align::leftJustified},
    {"JustifyCenter", attrs::Align::centerJustified},
    {"JustifyRight", attrs::Align::rightJustified},
    {"JustifyFull", attrs::Align::fullyJustified},
    {"TowardsSpine", attrs::Align::towardsSpine},
    {"AwayFromSpine", attrs::Align::awayFromSpine}};

void append_clean_name(std::string& out, std::string_view name) {
  for (const char c : name) {
    if (c != '<' && c != '>' && c != ':') out += c;
  }
}

void append_code(std::string& out, char16_t unit) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "<0x%04X>", static_cast<unsigned>(unit));
  out += buf;
}

// Returns the number of characters written, a code tag's character counting one.
std::size_t append_text(std::string& out, std::string_view text) {
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8::next_code_point(text, pos);
    const bool left_out = detail::is_marker(c) && !story::is_break(c) && !detail::is_page_number(c);
    if (!left_out) ++written;
    if (detail::is_marker(c) && !story::is_break(c)) {
      // The characters that stand for objects and variables are ours alone: written as code tags, a
      // reader (ours included) takes them for unknown characters. Breaks have their code tags read
      // back as breaks; what the notes and anchored objects held is named by the export command.
      if (detail::is_page_number(c)) out += '#';
    } else if (c == '<' || c == '>' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if ((c >= 0x20 && c <= 0x7E) || c == '\t') {
      out += static_cast<char>(c);
    } else {
      std::u16string units;
      utf8::append_utf16(units, c);
      for (const char16_t u : units) append_code(out, u);
    }
  }
  return written;
}

// A number as tags write it: fixed, with six decimals.
void append_number(std::string& out, double v) {
  char buf[400];  // room for the largest double with six decimals
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

// The colours the text names, each defined once in the colour table before the text, in order of
// first use: only swatches that give text one colour (a gradient, no fill and a swatch the document
// lacks have none to define, and the export names the colours so lost).
class ColourNames {
 public:
  explicit ColourNames(const Document& document) : document_(document) {}
  // Whether `fill` can be written; the first time, it joins the table.
  bool use(const std::string& fill) {
    const auto [it, made] = known_.try_emplace(fill, false);
    if (made) {
      it->second = detail::plain_fill(document_, fill);
      if (it->second) order_.push_back(&it->first);
    }
    return it->second;
  }
  // "<ColorTable:=<name:COLOR:model:Process or Spot:components>...>" and a line end, or nothing
  // when the text names no colour. A tint swatch is defined as the colour it gives; components are
  // 0 to 1, grey as CMYK black.
  void append_table(std::string& out) const {
    if (order_.empty()) return;
    out += "<ColorTable:=";
    for (const std::string* name : order_) {
      const std::optional<Color> c = swatch::resolve(document_.swatches, *name, 1.0f);
      if (!c) continue;
      const Swatch* sw = document_.swatch(*name);
      const auto* solid = sw ? sw->value.get_if<SwatchValue::Color>() : nullptr;
      out += '<';
      append_clean_name(out, *name);
      std::vector<float> parts;
      if (const auto* rgb = c->as_rgb()) {
        out += ":COLOR:RGB:";
        parts = {rgb->r, rgb->g, rgb->b};
      } else if (const auto* cmyk = c->as_cmyk()) {
        out += ":COLOR:CMYK:";
        parts = {cmyk->c, cmyk->m, cmyk->y, cmyk->k};
      } else {
        out += ":COLOR:CMYK:";
        parts = {0, 0, 0, c->as_gray() ? c->as_gray()->k : 1.0f};
      }
      out += solid && solid->color_type == ColorType::Spot ? "Spot:" : "Process:";
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ',';
        const float v = std::isnan(parts[i]) ? 0.0f : std::clamp(parts[i], 0.0f, 1.0f);
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
      }
      out += '>';
    }
    out += ">\r\n";
  }

 private:
  const Document& document_;
  std::map<std::string, bool, std::less<>> known_;  // a name and whether it can be written
  std::vector<const std::string*> order_;          // keys of known_, which never move
};

void append_char_definition(std::string& out, const attrs::CharAttrFields& c, ColourNames& colours) {
  if (c.font_family) out += "<cFont:" + *c.font_family + ">";
  if (c.font_style) out += "<cTypeface:" + *c.font_style + ">";
  if (c.fill && colours.use(*c.fill)) {
    out += "<cColor:";
    append_clean_name(out, *c.fill);
    out += '>';
  }
  if (c.fill_tint && std::isfinite(*c.fill_tint)) {
    // A percentage, in the shortest form that gives the tint back: 0.7 is 70, not the 69.999999
    // its nearest float times 100 would write with six decimals. Fixed, as every other number of the
    // tags: the shortest form alone writes a tiny tint in exponent notation ("1e-05").
    out += "<cColorTint:";
    char buf[64];  // the shortest fixed form of the smallest float times 100 takes 46 characters
    const auto r = std::to_chars(buf, buf + sizeof buf, std::clamp(*c.fill_tint, 0.0f, 1.0f) * 100.0f,
                                 std::chars_format::fixed);
    if (r.ec == std::errc()) out.append(buf, r.ptr);
    out += '>';
  }
  for (const CharNumber& n : kCharNumbers) {
    if (!(c.*n.field)) continue;
    out += '<';
    out += n.tag;
    out += ':';
    append_number(out, *(c.*n.field));
    out += '>';
  }
  for (const CharFlag& f : kCharFlags) {
    if (!(c.*f.field)) continue;
    out += '<';
    out += f.tag;
    out += *(c.*f.field) ? ":1>" : ":0>";
  }
  if (c.capitalization) {
    for (const auto& [word, value] : kCases)
      if (value == *c.capitalization) out += "<cCase:" + std::string(word) + ">";
  }
}

// The definitions of the styles the story's paragraphs and runs name, and of the styles those are
// based on, each once: without them a reader (ours included) takes every style for an empty one.
// The built-in styles every document has are not defined; a name the document does not hold has
// nothing to define.
void append_definitions(std::string& out, const Document& document, const Story& story, ColourNames& colours) {
  if (!document.styles) return;
  const styles::Styles& set = *document.styles;
  std::vector<std::string_view> paras, chars;
  std::set<std::string_view> seen_paras, seen_chars;
  const auto note = [](std::vector<std::string_view>& list, std::set<std::string_view>& seen, std::string_view name,
                       const auto& parent_of) {
    // A chain of parents is followed as far as it goes without coming back to a style already met.
    for (std::optional<std::string_view> at = name; at && seen.insert(*at).second; at = parent_of(*at))
      list.push_back(*at);
  };
  const auto para_parent = [&](std::string_view n) -> std::optional<std::string_view> {
    const styles::ParagraphStyle* st = set.para(n);
    return st && st->based_on ? std::optional<std::string_view>(*st->based_on) : std::nullopt;
  };
  const auto char_parent = [&](std::string_view n) -> std::optional<std::string_view> {
    const styles::CharacterStyle* st = set.char_style(n);
    return st && st->based_on ? std::optional<std::string_view>(*st->based_on) : std::nullopt;
  };
  for (std::size_t p = 0; p < story.paras.size(); ++p) note(paras, seen_paras, story.paras[p].style, para_parent);
  for (const RunSpan& r : story.runs()) note(chars, seen_chars, r.format->style, char_parent);
  // "<DefinePara/CharStyle:name=<BasedOn:parent>", the style's own tags to follow.
  const auto begin_definition = [&](std::string_view tag, std::string_view name,
                                    const std::optional<std::string>& based_on) {
    out += tag;
    append_clean_name(out, name);
    out += '=';
    if (based_on) {
      out += "<BasedOn:";
      append_clean_name(out, *based_on);
      out += '>';
    }
  };
  for (const std::string_view name : paras) {
    const styles::ParagraphStyle* st = set.para(name);
    if (!st || name == styles::basic_paragraph) continue;
    begin_definition("<DefineParaStyle:", name, st->based_on);
    const attrs::ParaAttrFields& p = *st->para;
    for (const ParaNumber& n : kParaNumbers) {
      if (!(p.*n.field)) continue;
      out += '<';
      out += n.tag;
      out += ':';
      append_number(out, *(p.*n.field));
      out += '>';
    }
    if (p.align) {
      for (const auto& [word, value] : kAlignments)
        if (value == *p.align) out += "<pTextAlignment:" + std::string(word) + ">";
    }
    append_char_definition(out, *st->chars, colours);
    out += ">\r\n";
  }
  for (const std::string_view name : chars) {
    const styles::CharacterStyle* st = set.char_style(name);
    if (!st || name == styles::no_character_style) continue;
    begin_definition("<DefineCharStyle:", name, st->based_on);
    append_char_definition(out, *st->chars, colours);
    out += ">\r\n";
  }
}

// A piece of a paragraph's text. The marker of the paragraph's table stands for its cells, written
// as text as RTF writes them (cells by tabs, rows by forced line breaks): a tagged-text reader has no
// table of ours to read, and the marker alone would leave every cell out.
// A text variable is written as its text, as far as it has one without a page, its line breaks as
// spaces.
// A cross-reference is written as its shown text; `base` is where the piece starts in the story text,
// by which `xref_marks` (the references' marker positions there) tells which reference it is.
// Returns the number of characters written.
std::size_t append_piece(std::string& out, const Document& document, std::string_view text, const Table* table,
                  const exports::Shown& shown, const std::vector<std::size_t>& xref_marks, std::size_t base) {
  std::size_t from = 0, written = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    if (c == story::XREF_MARK) {
      written += append_text(out, text.substr(from, at - from));
      if (const std::string* shown_text = detail::xref_shown(shown, xref_marks, base + at))
        written += append_text(out, vars::inline_text(*shown_text));
      from = pos;
      continue;
    }
    if (const std::optional<std::size_t> var = story::variable_at(text, at)) {
      written += append_text(out, text.substr(from, at - from));
      if (std::optional<std::string> value = document.variable_value(*var, std::nullopt))
        written += append_text(out, vars::inline_text(*value));
      from = pos;
      continue;
    }
    if (c != story::TABLE_MARK || table == nullptr) continue;
    written += append_text(out, text.substr(from, at - from));
    const std::vector<std::string> rows = exports::table_text(*table);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r > 0) written += append_text(out, "\xE2\x80\xA8");
      written += append_text(out, rows[r]);
    }
    from = pos;
  }
  return written + append_text(out, text.substr(from));
}


// A value inside a hyperlink's tags: the characters that end or split a tag escaped.
void append_tag_value(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '<' || c == '>' || c == ':' || c == '\\') out += '\\';
    out += c;
  }
}

// The story's hyperlinks to web and e-mail addresses, which tagged text holds: each destination
// defined before the text, keyed from 1, and the link's tag where its text starts. A link to a page
// has no destination a story's file can hold; the export names those.
struct Link {
  std::size_t start = 0, end = 0;  // byte offsets of the text in the story
  std::string name;
  std::size_t key = 0;
};
std::vector<Link> append_link_destinations(std::string& out, const Document& document, const Story& story) {
  std::vector<Link> links;
  for (const Hyperlink& h : document.hyperlinks) {
    const auto* place = std::get_if<TextOrItem::Text>(&h.source.value);
    if (!place || place->story != story.id || place->end <= place->start || place->start >= story.text.size()) continue;
    std::string url;
    if (const auto* u = std::get_if<HyperlinkDest::Url>(&h.dest.value)) url = u->value;
    else if (const auto* e = std::get_if<HyperlinkDest::Email>(&h.dest.value)) url = "mailto:" + e->value;
    else continue;
    Link& link = links.emplace_back();
    link.start = static_cast<std::size_t>(place->start);
    link.end = static_cast<std::size_t>(std::min<std::uint64_t>(place->end, story.text.size()));
    link.name = h.name.empty() ? "Hyperlink " + std::to_string(h.id) : h.name;
    link.key = links.size();
    out += "<HyperlinkDestDefn:=<HyperlinkURLDestination:";
    append_tag_value(out, url);
    out += "><HyperlinkDestName:";
    append_tag_value(out, link.name);
    out += "><HyperlinkDestKey:" + std::to_string(link.key) + "><DestHidden:0>>\r\n";
  }
  std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.start < b.start; });
  return links;
}

// The link's tag, `length` characters of the text written after it being its text.
void append_link(std::string& out, const Link& link, std::size_t length) {
  out += "<Hyperlink:=<HyperlinkName:";
  append_tag_value(out, link.name);
  out += "><HyperlinkDest:";
  append_tag_value(out, link.name);
  out += "><HyperlinkDestKey:" + std::to_string(link.key) + "><HyperlinkLength:" + std::to_string(length) +
         "><HyperlinkStartOffset:0><Hidden:0><BrdrVisible:0>>";
}

}  // namespace

std::string tagged_text(const Document& document, const Story& story, const exports::Shown& shown,
                        std::size_t* colours_left_out) {
  std::string out = "<ASCII-WIN>\r\n<Version:7>\r\n";
  const std::vector<std::size_t> xref_marks = detail::mark_positions(story.text, detail::kXrefMark);
  ColourNames colours(document);
  std::string definitions;
  append_definitions(definitions, document, story, colours);
  std::string links_defined;
  const std::vector<Link> links = append_link_destinations(links_defined, document, story);
  std::size_t next_link = 0;
  // A link's length is the characters written of its text, which deleted and hidden text and the
  // markers left out are not, so it is known only once its text is written: the tags are put into
  // the body at the end, where `tags` says (the body's offset, the link and its length).
  struct Tag {
    std::size_t at = 0, link = 0, from = 0;  // `from`: the characters written before the tag
    std::size_t length = 0;
  };
  std::vector<Tag> tags;
  std::size_t chars_written = 0;  // characters of text written to the body so far
  std::string scratch;           // a stretch of text written only to be counted
  // The tags whose text has not ended, nearest end first.
  const auto later_end = [&](std::size_t a, std::size_t b) { return links[tags[a].link].end > links[tags[b].link].end; };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later_end)> open(later_end);
  const auto close_links = [&](std::size_t at) {  // the links whose text ends at or before `at`
    for (; !open.empty() && links[tags[open.top()].link].end <= at; open.pop()) {
      Tag& tag = tags[open.top()];
      tag.length = chars_written - tag.from;
    }
  };
  // The colours of written text are resolved only for the count of those left out.
  std::optional<detail::Resolver> resolver;
  if (colours_left_out) resolver.emplace(document.styles_or_default());
  detail::LostColours lost;
  std::string body;
  const std::vector<TextRange> paras = story.para_ranges();
  const std::vector<RunSpan> runs = detail::run_spans(story);
  std::size_t next_run = 0;
  for (std::size_t p = 0; p < paras.size(); ++p) {
    if (p > 0) {
      close_links(paras[p - 1].end);
      body += "\r\n";
      ++chars_written;
    }
    body += "<ParaStyle:";
    append_clean_name(body, p < story.paras.size() ? story.paras[p].style : ParaFormat{}.style);
    body += '>';
    if (resolver) resolver->para(story.para_format(p));
    if (const std::string* label = detail::label_of(shown, p))
      chars_written += append_text(body, vars::inline_text(*label) + "\t");
    const Table* table = detail::paragraph_table(story, p);
    const auto write = [&](const RunSpan& span, std::size_t start, std::size_t end) {
      const attrs::CharAttrFields& over = *span.format->over;
      std::vector<std::string_view> opened;
      if (span.format->style != "[None]") {
        body += "<CharStyle:";
        append_clean_name(body, span.format->style);
        body += '>';
        opened.push_back("CharStyle");
      }
      if (over.font_family) {
        body += "<cFont:" + *over.font_family + ">";
        opened.push_back("cFont");
      }
      if (over.font_style) {
        body += "<cTypeface:" + *over.font_style + ">";
        opened.push_back("cTypeface");
      }
      if (over.size) {
        body += "<cSize:";
        append_number(body, *over.size);
        body += '>';
        opened.push_back("cSize");
      }
      // The run's own colour, tracking, shift, lines and case, in the tags a definition gives them.
      attrs::CharAttrFields own;
      own.fill = over.fill;
      own.fill_tint = over.fill_tint;
      own.tracking = over.tracking;
      own.baseline_shift = over.baseline_shift;
      own.underline = over.underline;
      own.strikethrough = over.strikethrough;
      own.capitalization = over.capitalization;
      const std::size_t before = body.size();
      append_char_definition(body, own, colours);
      const std::string_view written = std::string_view(body).substr(before);
      for (const auto& [set, tag] : {std::pair{written.find("<cColor:") != std::string_view::npos, "cColor"},
                                     {written.find("<cColorTint:") != std::string_view::npos, "cColorTint"},
                                     {own.tracking.has_value(), "cTracking"},
                                     {own.baseline_shift.has_value(), "cBaselineShift"},
                                     {own.underline.has_value(), "cUnderline"},
                                     {own.strikethrough.has_value(), "cStrikethru"},
                                     {own.capitalization.has_value(), "cCase"}})
        if (set) opened.push_back(tag);
      chars_written += append_piece(body, document, std::string_view(story.text).substr(start, end - start), table, shown,
                              xref_marks, start);
      for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
        body += '<';
        body += *it;
        body += ":>";
      }
    };
    detail::for_each_piece(runs, next_run, paras[p], [&](const RunSpan& span, std::size_t start, std::size_t end) {
      const attrs::CharAttrFields& over = *span.format->over;
      if (over.change == attrs::ChangeMark::deleted) return;
      if (over.conditions && detail::hidden_by_conditions(document, *over.conditions)) return;
      if (resolver) lost.note(document, resolver->run(*span.format));
      // A link's tag goes where its text starts, or where the written text goes on past a start
      // that was left out; the piece is cut there. A link none of whose text is written has no tag.
      for (;;) {
        close_links(start);
        while (next_link < links.size() && links[next_link].start <= start && links[next_link].end <= start) ++next_link;
        if (next_link < links.size() && links[next_link].start <= start && start < end) {
          open.push(tags.size());
          tags.push_back(Tag{body.size(), next_link++, chars_written, 0});
          continue;
        }
        const std::size_t cut = next_link < links.size() ? std::min(end, links[next_link].start) : end;
        if (cut <= start) break;
        // The links whose text ends inside the stretch are counted to their ends, each stretch of the
        // text once, without cutting what is written.
        std::size_t pos = start, counted = chars_written;
        for (; !open.empty() && links[tags[open.top()].link].end < cut; open.pop()) {
          const std::size_t e = links[tags[open.top()].link].end;
          scratch.clear();
          counted += append_piece(scratch, document, std::string_view(story.text).substr(pos, e - pos), table, shown,
                                  xref_marks, pos);
          pos = e;
          tags[open.top()].length = counted - tags[open.top()].from;
        }
        write(span, start, cut);
        start = cut;
      }
    });
  }
  close_links(story.text.size());
  if (colours_left_out) *colours_left_out = lost.count();
  colours.append_table(out);
  out += links_defined;
  out += definitions;
  std::size_t copied = 0;
  for (const Tag& tag : tags) {
    out.append(body, copied, tag.at - copied);
    copied = tag.at;
    if (tag.length > 0) append_link(out, links[tag.link], tag.length);
  }
  out.append(body, copied);
  return out;
}

}  // namespace qv::textimport::tagged

namespace qv::textimport::tagged {
namespace {

// The character format the tags have set so far.
struct Format {
  std::string style = "[None]";
  std::optional<std::string> family;
  std::optional<std::string> face;
  std::optional<double> size;
  attrs::CharAttrFields look;  // tracking, baseline shift, underline, strikethrough and case

  auto key() const {
    return std::tie(style, family, face, size, look.tracking, look.baseline_shift, look.underline, look.strikethrough,
                    look.capitalization);
  }
  friend bool operator<(const Format& a, const Format& b) { return a.key() < b.key(); }
};

bool is_surrogate_high(std::uint32_t v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_surrogate_low(std::uint32_t v) { return v >= 0xDC00 && v <= 0xDFFF; }

// The hexadecimal number of a code tag: digits in either case after an optional "+", within 32 bits.
std::optional<std::uint32_t> read_hex(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.starts_with('+') || digits.starts_with('-')) return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// What a style definition gives the style.
struct Definition {
  std::optional<std::string> parent;
  attrs::ParaAttrFields para;
  attrs::CharAttrFields chars;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Imported run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\r' || c == '\n') {
        pos_ += c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n' ? 2 : 1;
        line_break();
      } else if (c == '<') {
        tag();
      } else if (c == '\\') {
        ++pos_;
        high_.reset();
        add(pos_ < text_.size() ? utf8::next_code_point(text_, pos_) : U'\\');
      } else {
        high_.reset();
        add(utf8::next_code_point(text_, pos_));
      }
    }
    end_paragraph();
    Imported out;
    out.story = std::move(story_).finish();
    const auto style = [](std::string& name, std::map<std::string, Definition, std::less<>>& defs) {
      const auto it = defs.find(name);
      if (it == defs.end()) return ImportedStyle{std::move(name), {}, {}, {}};
      Definition& d = it->second;
      return ImportedStyle{std::move(name), std::move(d.parent), attrs::ParaAttrs(std::move(d.para)),
                           attrs::CharAttrs(std::move(d.chars))};
    };
    for (std::string& name : para_names_) out.para_styles.push_back(style(name, para_defs_));
    for (std::string& name : char_names_) out.char_styles.push_back(style(name, char_defs_));
    if (markers_) out.warnings.emplace_back(kMarkerWarning);
    if (not_kept_ > 0) out.warnings.push_back(not_kept_warning(not_kept_));
    if (too_many_formats_) out.warnings.emplace_back(kFormatsWarning);
    return out;
  }

 private:
  // Equal formats share one attribute set: each costs a kilobyte or two.
  const CharFormat& format() {
    // Past the bound a new format is its style alone, which the style's first run may have made.
    Format plain;
    const bool over_bound = formats_.size() >= kMaxDistinctFormats && !formats_.contains(format_);
    if (over_bound) {
      too_many_formats_ = true;
      plain.style = format_.style;
    }
    const Format& key = over_bound ? plain : format_;
    const auto [it, made] = formats_.try_emplace(key);
    if (made) {
      it->second.style = key.style;
      attrs::CharAttrFields f = key.look;
      f.font_family = key.family;
      f.font_style = key.face;
      f.size = key.size;
      it->second.over = attrs::CharAttrs(std::move(f));
    }
    return it->second;
  }

  void flush() {
    if (pending_.empty()) return;
    story_.append(pending_, format());
    pending_.clear();
  }

  // A character of the text in the current format.
  void add(char32_t c) {
    has_run_ = true;
    if (story::is_break(c)) {
      flush();
      story_.append_break(c, format());
    } else if (detail::is_marker(c)) {
      markers_ = true;
      utf8::append(pending_, 0xFFFD);
    } else {
      utf8::append(pending_, c);
      if (c == '\n') {
        // A line feed in the text ends the story's paragraph there: the tag's style is not its.
        flush();
        para_first_ = story_.paragraphs() - 1;
      }
    }
  }

  // The paragraph's style goes onto the story's paragraphs since the last line feed when the
  // paragraph ends: the last one, and those that breaks ended before it.
  void end_paragraph() {
    flush();
    if (para_name_.empty()) return;
    const auto [it, made] = para_style_names_.try_emplace(para_name_, para_name_);
    for (std::size_t i = para_first_; i < story_.paragraphs(); ++i) story_.paragraph(i).style = it->second;
  }

  void line_break() {
    // Line breaks after the header and the style definitions at the top leave no empty paragraphs.
    if (!para_style_met_ && paragraphs_ == 1 && !has_run_) return;
    end_paragraph();
    story_.new_paragraph();
    para_first_ = story_.paragraphs() - 1;
    ++paragraphs_;
    has_run_ = false;
  }

  void note_name(std::vector<std::string>& names, std::set<std::string, std::less<>>& seen, std::string_view name,
                 std::string_view built_in) {
    if (name.empty() || name == built_in || seen.contains(name)) return;
    seen.emplace(name);
    names.emplace_back(name);
  }

  void tag() {
    const std::size_t start = ++pos_;
    std::size_t depth = 1;
    std::size_t end = text_.size();
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '\\') {
        if (pos_ < text_.size()) utf8::next_code_point(text_, pos_);
      } else if (c == '<') {
        ++depth;
      } else if (c == '>' && --depth == 0) {
        end = pos_ - 1;
        break;
      }
    }
    const std::string_view content = text_.substr(start, end - start);
    const std::size_t colon = content.find(':');
    const std::string_view name = content.substr(0, colon);
    const std::string_view value = colon == std::string_view::npos ? std::string_view() : content.substr(colon + 1);

    if (name == "ParaStyle") {
      para_name_ = utf8::trim_white_space(value);
      note_name(para_names_, para_seen_, para_name_, "[Basic Paragraph]");
      para_style_met_ = true;
    } else if (name == "CharStyle") {
      flush();
      const std::string_view style = utf8::trim_white_space(value);
      format_.style = style.empty() ? "[None]" : std::string(style);
      note_name(char_names_, char_seen_, style, "[None]");
    } else if (name == "cFont" || name == "cTypeface") {
      flush();
      (name == "cFont" ? format_.family : format_.face) =
          value.empty() ? std::nullopt : std::optional<std::string>(value);
    } else if (name == "cSize") {
      flush();
      const auto size = docx::read_number(utf8::trim_white_space(value));
      format_.size = size && *size > 0 ? size : std::nullopt;
    } else if (name == "cTracking" || name == "cBaselineShift" || name == "cUnderline" || name == "cStrikethru" ||
               name == "cCase") {
      // Read as a definition reads them; a value that does not read ("<cTracking:>") ends the override.
      flush();
      Definition one;
      const std::string tag = "<" + std::string(content) + ">";
      define(one, tag, false);
      attrs::CharAttrFields& look = format_.look;
      if (name == "cTracking") look.tracking = one.chars.tracking;
      if (name == "cBaselineShift") look.baseline_shift = one.chars.baseline_shift;
      if (name == "cUnderline") look.underline = one.chars.underline;
      if (name == "cStrikethru") look.strikethrough = one.chars.strikethrough;
      if (name == "cCase") look.capitalization = one.chars.capitalization;
    } else if (name == "DefineParaStyle" || name == "DefineCharStyle") {
      const std::size_t eq = value.find('=');
      const std::string_view style = utf8::trim_white_space(value.substr(0, eq));
      const bool para = name == "DefineParaStyle";
      if (para) {
        note_name(para_names_, para_seen_, style, "[Basic Paragraph]");
      } else {
        note_name(char_names_, char_seen_, style, "[None]");
      }
      if (!style.empty() && eq != std::string_view::npos)
        define((para ? para_defs_ : char_defs_)[std::string(style)], value.substr(eq + 1), para);
    } else if (name.starts_with("0x")) {
      code(name.substr(2));
    } else if (!(name == "Version" || name.starts_with("ASCII-") || name.starts_with("UNICODE-") ||
                 name.starts_with("ANSI-"))) {
      ++not_kept_;
    }
  }

  // The tags of a style's definition, each "<name:value>": the style it is based on and the
  // attributes the writer gives definitions (a character style takes no paragraph attribute). Other
  // tags are passed over, as a definition's were before any was read. A later definition of the same
  // style adds to the earlier one.
  static void define(Definition& def, std::string_view tags, bool para) {
    for (std::size_t pos = tags.find('<'); pos != std::string_view::npos; pos = tags.find('<', pos)) {
      const std::size_t start = ++pos;
      std::size_t depth = 1;
      while (pos < tags.size() && depth > 0) {
        const char c = tags[pos++];
        if (c == '\\' && pos < tags.size()) ++pos;
        else if (c == '<') ++depth;
        else if (c == '>') --depth;
      }
      const std::string_view inner = tags.substr(start, pos - start - (depth == 0 ? 1 : 0));
      const std::size_t colon = inner.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view tag = inner.substr(0, colon), v = inner.substr(colon + 1);
      const std::string_view trimmed = utf8::trim_white_space(v);
      const std::optional<double> number = docx::read_number(trimmed);
      const bool finite = number && std::isfinite(*number);
      if (tag == "BasedOn") {
        if (!trimmed.empty()) def.parent = std::string(trimmed);
      } else if (tag == "cFont" || tag == "cTypeface") {
        if (!v.empty()) (tag == "cFont" ? def.chars.font_family : def.chars.font_style) = std::string(v);
      } else if (tag == "cCase") {
        for (const auto& [word, value] : kCases)
          if (trimmed == word) def.chars.capitalization = value;
      } else if (tag == "pTextAlignment") {
        if (para)
          for (const auto& [word, value] : kAlignments)
            if (trimmed == word) def.para.align = value;
      } else {
        for (const CharNumber& n : kCharNumbers)
          // A size must be positive, as the size tag of the text reads it.
          if (tag == n.tag && finite && (n.field != &attrs::CharAttrFields::size || *number > 0)) def.chars.*n.field = *number;
        for (const CharFlag& f : kCharFlags)
          if (tag == f.tag && (trimmed == "1" || trimmed == "0")) def.chars.*f.field = trimmed == "1";
        for (const ParaNumber& n : kParaNumbers)
          if (para && tag == n.tag && finite) def.para.*n.field = *number;
      }
    }
  }

  // A special character by its code: a pair of surrogates makes one.
  void code(std::string_view digits) {
    const std::optional<std::uint32_t> v = read_hex(digits);
    if (!v) return;
    const std::optional<std::uint32_t> high = high_;
    high_.reset();
    if (is_surrogate_low(*v) && high) {
      add(0x10000 + ((*high - 0xD800) << 10) + (*v - 0xDC00));
    } else if (is_surrogate_high(*v)) {
      high_ = *v;
    } else if (*v <= 0x10FFFF && !is_surrogate_low(*v)) {
      add(*v);
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  detail::StoryBuilder story_{true};
  Format format_;
  std::map<Format, CharFormat> formats_;
  bool too_many_formats_ = false;  // a run past kMaxDistinctFormats took its style's look
  std::string pending_;
  std::string para_name_;  // the style the current paragraph names; empty when none
  std::map<std::string, StyleName, std::less<>> para_style_names_;
  bool para_style_met_ = false;
  std::size_t paragraphs_ = 1;
  std::size_t para_first_ = 0;  // the story's first paragraph since the last line feed
  bool has_run_ = false;  // the current paragraph holds text
  std::vector<std::string> para_names_, char_names_;
  std::map<std::string, Definition, std::less<>> para_defs_, char_defs_;
  std::set<std::string, std::less<>> para_seen_, char_seen_;
  std::optional<std::uint32_t> high_;
  std::uint64_t not_kept_ = 0;
  bool markers_ = false;
};

}  // namespace

std::string not_kept_warning(std::uint64_t count) { return std::to_string(count) + " formatting tag(s) not kept"; }

Imported import(std::string_view bytes) { return Reader(decode(bytes)).run(); }

}  // namespace qv::textimport::tagged
