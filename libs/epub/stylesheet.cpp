/*
 * Turns a document's styles into CSS text. stylesheet() starts with a few fixed rules, then walks
 * the paragraph styles and the character styles in list order, building the declarations of each
 * in one buffer that is cleared per style. Point lengths become rem by division by one shared
 * base, so the proportions between styles survive when a reader changes the text size. Element and
 * class come from export_mapping() with the class maps of the story markup object, and
 * class_selector() escapes them into a selector. The helpers in detail append finished
 * declarations, each ending in "; ", so they can be chained in any order.
 */
#include "epub/stylesheet.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "epub/detail/markup.hpp"
#include "epub/story_html.hpp"

namespace qv::epub {
namespace detail {

// Fixed notation with three decimals, because CSS lengths are built from it by adding a unit. A
// NaN or an infinity is written as 0.000. The buffer holds the longest finite double: 309 digits
// before the point, a sign, the point and three decimals.
std::string css_num(double v) {
  char buf[400];
  char* end = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0, std::chars_format::fixed, 3).ptr;
  return std::string(buf, end);
}

void append_text_effects(std::string& out, double tracking, attrs::Capitalization caps, bool underline,
                         bool strikethrough) {
  // Tracking counts thousandths of an em: 50 gives "letter-spacing: 0.050em".
  if (tracking != 0) out += "letter-spacing: " + css_num(tracking / 1000.0) + "em; ";
  if (caps == attrs::Capitalization::smallCaps || caps == attrs::Capitalization::openTypeAllSmallCaps)
    out += "font-variant: small-caps; ";
  else if (caps == attrs::Capitalization::allCaps)
    out += "text-transform: uppercase; ";
  // One declaration for both lines: a second text-decoration would replace the first.
  if (underline && strikethrough) out += "text-decoration: underline line-through; ";
  else if (underline) out += "text-decoration: underline; ";
  else if (strikethrough) out += "text-decoration: line-through; ";
}

// Writes only what a run sets itself, compared with its character style: a value that switches an
// effect off needs a declaration just where the style had switched it on. A null `style` counts as
// one that sets nothing.
void append_run_text_effects(std::string& out, const attrs::CharAttrFields& run, const attrs::CharAttrFields* style) {
  using attrs::Capitalization;
  const double style_tracking = style ? style->tracking.value_or(0.0) : 0.0;
  if (run.tracking && *run.tracking != 0)
    out += "letter-spacing: " + css_num(*run.tracking / 1000.0) + "em; ";
  else if (run.tracking && style_tracking != 0)
    out += "letter-spacing: 0em; ";

  if (run.capitalization) {
    const auto small = [](Capitalization c) {
      return c == Capitalization::smallCaps || c == Capitalization::openTypeAllSmallCaps;
    };
    const Capitalization mine = *run.capitalization;
    const Capitalization styled = style ? style->capitalization.value_or(Capitalization::normal) : Capitalization::normal;
    if (small(mine)) out += "font-variant: small-caps; ";
    else if (mine == Capitalization::allCaps) out += "text-transform: uppercase; ";
    // Small capitals and all capitals live in two different properties, so moving from one to the
    // other must also reset the first. A run in allCaps under a smallCaps style gets
    // "text-transform: uppercase; font-variant: normal; ".
    if (small(styled) && !small(mine)) out += "font-variant: normal; ";
    if (styled == Capitalization::allCaps && mine != Capitalization::allCaps) out += "text-transform: none; ";
  }

  if (run.underline || run.strikethrough) {
    const bool style_underline = style && style->underline.value_or(false);
    const bool style_strikethrough = style && style->strikethrough.value_or(false);
    // Both lines share one property, so the line the run leaves unset is taken from the style.
    // With an underlined style and a run that sets only strikethrough, the result is "underline
    // line-through"; without this the underline would be lost.
    const bool underline = run.underline.value_or(style_underline);
    const bool strikethrough = run.strikethrough.value_or(style_strikethrough);
    if (underline && strikethrough) out += "text-decoration: underline line-through; ";
    else if (underline) out += "text-decoration: underline; ";
    else if (strikethrough) out += "text-decoration: line-through; ";
    else if (style_underline || style_strikethrough) out += "text-decoration: none; ";
  }
}

// The divisor for rem lengths: the resolved size of the basic paragraph style, or 1 when that is
// NaN or below 1, so dividing by it cannot hit zero.
double base_size(const styles::Styles& styles) {
  const double basic = styles.resolve_para_style(styles::basic_paragraph).chars.size;
  return std::isnan(basic) || basic < 1 ? 1.0 : basic;
}

void append_baseline_shift(std::string& out, double points, double base) {
  if (!std::isfinite(points) || points == 0) return;
  // CSS measures `top` downwards, hence the sign change: a shift of 3 points up with a base of 12
  // gives "top: -0.250rem". Relative positioning moves the text without altering the line height,
  // unlike vertical-align.
  out += "position: relative; top: " + css_num(-points / base) + "rem; ";
}

}  // namespace detail
namespace {

using detail::css_num;
using detail::css_family;
using detail::css_rem;

constexpr bool css_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
constexpr bool css_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
constexpr bool css_digit(char c) { return c >= '0' && c <= '9'; }

void css_escape_code(std::string& out, char32_t c) {
  char buf[16];
  char* end = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c), 16).ptr;
  out += '\\';
  out.append(buf, end);
  // The space ends the escape; otherwise a following hexadecimal digit would be read as part of
  // the code.
  out += ' ';
}

}  // namespace

namespace detail {

std::string css_rem(double points, double base) { return css_num(points / base) + "rem"; }

// Appends the name as a quoted CSS string. Quotes, backslashes and control characters could end or
// alter the string, and & < > would be read as markup inside XML, so these go out as escapes.
void css_family(std::string& out, std::string_view family) {
  out += '"';
  for (std::size_t i = 0; i < family.size();) {
    const std::size_t at = i;
    const unsigned char b = static_cast<unsigned char>(family[i]);
    // A malformed byte becomes U+FFFD and only that byte is skipped, so decoding resumes at the
    // next one.
    if (b >= 0x80 && utf8::decode(family, i).len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const char32_t c = utf8::next_code_point(family, i);
    if (c == '"' || c == '&' || c == '<' || c == '>' || c == '\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
        c == 0xFFFE || c == 0xFFFF)
      css_escape_code(out, c);
    else
      out.append(family.substr(at, i - at));
  }
  out += '"';
}

}  // namespace detail

std::optional<std::string> class_selector(std::string_view element, std::string_view class_text) {
  std::string out(element);
  bool any = false;
  for (std::size_t i = 0; i < class_text.size();) {
    while (i < class_text.size() && css_ascii_space(class_text[i])) ++i;
    std::size_t end = i;
    while (end < class_text.size() && !css_ascii_space(class_text[end])) ++end;
    // Reached with an empty word only after trailing white space, so blank class text leaves `any`
    // false.
    if (end == i) break;
    const std::string_view piece = class_text.substr(i, end - i);
    any = true;
    out += '.';
    for (std::size_t k = 0; k < piece.size(); ++k) {
      const char c = piece[k];
      const bool ascii = static_cast<unsigned char>(c) < 0x80;
      // Example: element "p" with "2nd a:b" gives "p.\32 nd.a\3a b". Bytes from 0x80 up pass
      // unchanged, as CSS names may hold them.
      const bool escape = (k == 0 && css_digit(c)) || (k == 1 && css_digit(c) && piece[0] == '-') ||
                          piece == "-" || (ascii && !css_name_char(c));
      if (escape) css_escape_code(out, static_cast<unsigned char>(c));
      else out += c;
    }
    i = end;
  }
  if (!any) return std::nullopt;
  return out;
}

std::string stylesheet(const Document& doc) {
  const styles::Styles& st = doc.styles_or_default();
  std::string out =
      "body { margin: 0 5%; font-size: 1em; }\n"
      "figure { margin: 1em 0; text-align: center; }\n"
      "figure img { max-width: 100%; }\n"
      "h1, h2, h3 { font-size: inherit; margin: 0; }\n";
  const detail::StoryMarkup markup(doc);
  const double base = markup.base();
  std::string decl;
  for (const styles::ParagraphStyle& ps : st.paragraph) {
    if (ps.name == styles::no_paragraph_style) continue;
    const styles::ResolvedPara r = st.resolve_para_style(ps.name);
    const attrs::ParaProps& p = r.para;
    const attrs::CharProps& c = r.chars;
    decl.clear();
    decl += "text-align: ";
    switch (p.align) {
      case attrs::Align::left:
      // Reflowing text has no spine, so the spine-relative alignments get a fixed side.
      case attrs::Align::towardsSpine: decl += "left"; break;
      case attrs::Align::center: decl += "center"; break;
      case attrs::Align::right:
      case attrs::Align::awayFromSpine: decl += "right"; break;
      default: decl += "justify"; break;
    }
    // CSS order: top, right, bottom, left.
    decl += "; margin: " + css_rem(p.space_before, base) + " " + css_rem(p.right_indent, base) + " " +
            css_rem(p.space_after, base) + " " + css_rem(p.left_indent, base) + "; ";
    decl += "text-indent: " + css_rem(p.first_line_indent, base) + "; ";
    // line-height is a multiple of the style's own size, not of the base: 15 points of leading on
    // 12 point text gives 1.250. The lower limit of 1 keeps the division defined.
    const double own_size = std::isnan(c.size) || c.size < 1 ? 1.0 : c.size;
    decl += "line-height: " +
            css_num(c.leading.kind == attrs::Leading::Kind::points ? c.leading.value / own_size : p.auto_leading) + "; ";
    decl += p.hyphenate ? "hyphens: auto; -webkit-hyphens: auto; " : "hyphens: manual; ";
    decl += "font-family: ";
    css_family(decl, c.font_family);
    decl += ", serif; ";
    // "semibold" contains "bold", so it has to be tested first.
    if (detail::contains_lower(c.font_style, "semibold")) decl += "font-weight: 600; ";
    else if (detail::contains_lower(c.font_style, "bold")) decl += "font-weight: bold; ";
    if (detail::contains_lower(c.font_style, "italic")) decl += "font-style: italic; ";
    decl += "font-size: " + css_rem(c.size, base) + "; ";
    detail::append_text_effects(decl, c.tracking, c.capitalization, c.underline, c.strikethrough);
    detail::append_baseline_shift(decl, c.baseline_shift, base);
    if (const auto color = detail::css_color(doc, c.fill, c.fill_tint)) decl += "color: " + *color + "; ";
    const ExportMapping m = export_mapping(st, ps.name, false, markup.para_map());
    // Styles whose export tags give the same element and class share a selector; the later rule
    // then wins wherever both set a property.
    if (const auto sel = class_selector(m.element, m.class_)) out += *sel + " { " + decl + "}\n";
  }
  for (const styles::CharacterStyle& cs : st.character) {
    if (cs.name == styles::no_character_style) continue;
    // Only the fields the style sets are written, so the rest is inherited from the surrounding
    // paragraph. A style that sets nothing still gets a rule, with empty braces.
    const attrs::CharAttrFields& f = *cs.chars;
    decl.clear();
    if (f.font_style) {
      if (detail::contains_lower(*f.font_style, "bold")) decl += "font-weight: bold; ";
      if (detail::contains_lower(*f.font_style, "italic")) decl += "font-style: italic; ";
    }
    if (f.fill)
      if (const auto color = detail::css_color(doc, *f.fill, f.fill_tint.value_or(1.0f))) decl += "color: " + *color + "; ";
    if (f.font_family) {
      decl += "font-family: ";
      css_family(decl, *f.font_family);
      decl += ", serif; ";
    }
    if (f.size) decl += "font-size: " + css_rem(*f.size, base) + "; ";
    // What the style sets of tracking, capitals and lines through or under the text: a run takes its
    // underline from its style as often as from its own attributes.
    detail::append_text_effects(decl, f.tracking.value_or(0.0), f.capitalization.value_or(attrs::Capitalization::normal),
                                f.underline.value_or(false), f.strikethrough.value_or(false));
    if (f.baseline_shift) detail::append_baseline_shift(decl, *f.baseline_shift, base);
    const ExportMapping m = export_mapping(st, cs.name, true, markup.char_map());
    if (const auto sel = class_selector(m.element, m.class_)) out += *sel + " { " + decl + "}\n";
  }
  return out;
}

}  // namespace qv::epub
