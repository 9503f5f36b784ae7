// The SVG writer of the math typesetter.
#include <charconv>
#include <cmath>

#include "base/utf8.hpp"
#include "engine/math/layout.hpp"
#include "engine/math/node.hpp"
#include "engine/math/svg.hpp"
#include "fonts/fontdb.hpp"

namespace qv::math {
namespace {

// Fixed-point with `digits` decimals; sizes are bounded (kMaxSize), so the buffer always suffices.
void num(std::string& out, double v, int digits = 3) {
  char buf[400];
  // `to_chars` writes a decimal point in every locale, as SVG requires.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  out.append(buf, r.ptr);
}

// What XML 1.0 lets a document hold; anything else (control characters, U+FFFE, U+FFFF) would make
// the whole SVG unreadable, so it is written as U+FFFD.
bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Each character gets its own element at a computed x, so a viewer that substitutes another font
// still starts each one in its place. The pen must advance as `text_box` measured, or the text
// would drift from its box.
void write_text(std::string& out, const Fonts& fonts, const Elem::Text& t, double dx, double dy) {
  double pen = t.x;
  for (std::size_t i = 0; i < t.text.size();) {
    const char32_t c = utf8::next_code_point(t.text, i);
    const fonts::FaceRef& face = face_for(fonts, c, t.italic);
    const bool sans = face == fonts.sans;
    out += "<text x=\"";
    num(out, pen + dx);
    out += "\" y=\"";
    num(out, t.y + dy);
    out += sans ? "\" font-family=\"'Source Sans 3'\" font-size=\"" : "\" font-family=\"'Source Serif 4'\" font-size=\"";
    num(out, t.size);
    // The fallback face is upright, and its advance was used for the width, so it is not marked
    // italic.
    out += t.italic && !sans ? "\" font-style=\"italic\">" : "\">";
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else utf8::append(out, is_xml_char(c) ? c : U'\uFFFD');
    out += "</text>";
    pen += advance_of(*face, c, t.size);
  }
}

void write_elem(std::string& out, const Fonts& fonts, const Elem& e, double dx, double dy) {
  if (const auto* r = std::get_if<Elem::Rect>(&e.value)) {
    out += "<rect x=\"";
    num(out, r->x + dx);
    out += "\" y=\"";
    num(out, r->y + dy);
    out += "\" width=\"";
    num(out, r->width);
    out += "\" height=\"";
    num(out, r->height);
    out += "\"/>";
  } else if (const auto* p = std::get_if<Elem::Polyline>(&e.value)) {
    out += "<polyline points=\"";
    for (std::size_t i = 0; i < p->points.size(); ++i) {
      if (i) out += ' ';
      num(out, p->points[i].first + dx);
      out += ',';
      num(out, p->points[i].second + dy);
    }
    // SVG fills shapes by default, which would turn the root sign into a solid area.
    out += "\" fill=\"none\" stroke=\"black\" stroke-width=\"";
    num(out, p->stroke_width);
    out += "\" stroke-linejoin=\"round\"/>";
  } else {
    write_text(out, fonts, std::get<Elem::Text>(e.value), dx, dy);
  }
}

}  // namespace

// Validates, parses, lays out and writes, in that order, so a refused expression looks up no
// fonts.
std::expected<Svg, std::string> to_svg(std::string_view expression, double size) {
  // NaN would pass both comparisons, hence the test for a finite value first.
  if (!std::isfinite(size) || size <= 0 || size > kMaxSize)
    return std::unexpected("the size must be above 0 and at most 100000 points");
  auto root = parse(expression);
  if (!root) return std::unexpected(std::move(root.error()));
  const fonts::ScopedFonts db = fonts::FontDb::global().scoped(0);
  const Fonts fonts{db.face("Source Serif 4", "Regular"), db.face("Source Serif 4", "Italic"),
                    db.face("Source Sans 3", "Regular")};
  const MBox box = layout(fonts, *root, size);
  // A margin of a tenth of the size on each side leaves room for ink beyond the measured box.
  const double m = 0.1 * size;
  Svg svg;
  svg.width = box.width + 2 * m;
  svg.height = box.ascent + box.descent + 2 * m;
  std::string& out = svg.text;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  num(out, svg.width, 2);
  out += "pt\" height=\"";
  num(out, svg.height, 2);
  // The view box repeats the size in points, so one unit of the drawing is one point and layout
  // lengths need no scaling.
  out += "pt\" viewBox=\"0 0 ";
  num(out, svg.width);
  out += ' ';
  num(out, svg.height);
  out += "\">";
  // Moves the baseline from y 0 to below the margin and the ascent. A single "x" at size 12 has
  // its baseline at 1.2 + 8.64 = 9.84 in an image 13.68 high.
  for (const Elem& e : box.elems) write_elem(out, fonts, e, m, m + box.ascent);
  out += "</svg>";
  return svg;
}

}  // namespace qv::math
