// The math typesetter with the compiled-in fonts: the notation as read back in a compact form, the
// spacing and placement rules measured on laid-out boxes, the SVG text, the limits that refuse
// hostile input, and the SVG checked by xmllint and drawn by rsvg-convert.
#include <gtest/gtest.h>
#include <cairo.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/math/layout.hpp"
#include "engine/math/node.hpp"
#include "engine/math/svg.hpp"
#include "file_fixture.hpp"
#include "fonts/fontdb.hpp"

namespace qv {
namespace math_test {

using namespace math;

// Declared ahead because `show_all` and `show` call each other.
std::string show(const Node& n);

// `std::to_chars` ignores the locale and writes no terminator, so the string ends at the returned
// pointer. The buffer is meant for the small values of these tests. With 4 digits, a sixth reads
// 0.1667.
std::string fixed(double v, int digits) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits).ptr);
}

// One space separates the items, none leads or trails, and an empty list gives an empty string.
std::string show_all(const std::vector<Node>& items) {
  std::string out;
  for (const Node& n : items) out += (out.empty() ? "" : " ") + show(n);
  return out;
}

// Atoms as text with a class letter (v n b r p s), lists in brackets, the rest by a short tag.
std::string show(const Node& n) {
  // The last branch takes whatever is left, the delimited group, so a new kind of node has to get
  // its own branch before it.
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // The letter is picked by the number of the class, so the order of "vnbrps" must follow
        // the order of the enumerators. A reordered enum would still compile and give wrong
        // letters.
        if constexpr (std::is_same_v<T, Node::Atom>) return v.text + ":" + "vnbrps"[static_cast<int>(v.cls)];
        else if constexpr (std::is_same_v<T, Node::List>) return "[" + show_all(v.items) + "]";
        else if constexpr (std::is_same_v<T, Node::Frac>) return "frac(" + show(*v.num) + "," + show(*v.den) + ")";
        else if constexpr (std::is_same_v<T, Node::Sqrt>)
          return "sqrt(" + show(*v.body) + (v.index ? "," + show(**v.index) : "") + ")";
        else if constexpr (std::is_same_v<T, Node::Scripts>)
          return show(*v.base) + (v.sup ? "^" + show(**v.sup) : "") + (v.sub ? "_" + show(**v.sub) : "");
        else if constexpr (std::is_same_v<T, Node::Text>) return "'" + v.text + "'";
        else if constexpr (std::is_same_v<T, Node::Space>) return "sp" + fixed(v.em, 4);
        else if constexpr (std::is_same_v<T, Node::BigOp>) return "op" + v.symbol;
        else return "left" + v.left + show(*v.body) + v.right + "right";
      },
      n.value);
}

// The root has to be a list; its brackets are left off, so "x" reads `x:v` and not `[x:v]`. A
// refusal is returned as text too, which lets the tables compare both outcomes alike.
std::string parsed(std::string_view text) {
  auto root = parse(text);
  if (!root) return "error: " + root.error();
  return show_all(std::get<Node::List>(root->value).items);
}

// No row expects an error: unclosed groups end with the text, missing arguments become empty
// lists, unknown commands stay as text with their backslash, and a stray closing brace is a
// symbol.
TEST(MathParser, ReadsTheNotation) {
  // A run of digits is one number, so `\frac12` has 12 over an empty denominator, while `\frac ab`
  // takes one letter for each part. Of two superscripts on one base the later wins, so `x^a^b`
  // keeps b. A prime is an atom of its own and takes the script after it.
  const struct {
    // A leading `^` differs by place: at the top level it gets an empty base, but just inside
    // `\left(` it is read as a plain symbol. A byte that isn't valid UTF-8 turns into U+FFFD
    // instead of stopping the parser.
    const char* text;
    const char* want;
  } cases[] = {
      {"", ""},
      {" \t\u3000 ", ""},
      {"x_1^2", "x:v^2:n_1:n"},
      {"x^2_1", "x:v^2:n_1:n"},
      {"x^a^b", "x:v^b:v"},
      {"x^{a b}", "x:v^[a:v b:v]"},
      {"\\frac12", "frac(12:n,[])"},
      {"\\frac ab", "frac(a:v,b:v)"},
      {"\\frac{1}{2}", "frac([1:n],[2:n])"},
      {"\\frac{a}", "frac([a:v],[])"},
      {"2x 3.14 1.2.3 .5", "2:n x:v 3.14:n 1.2.3:n .5:n"},
      {"x'^2", "x:v ′:s^2:n"},
      {"a - b*c+d", "a:v −:b b:v ∗:b c:v +:b d:v"},
      {"a=b<c>d,e;f", "a:v =:r b:v <:r c:v >:r d:v ,:p e:v ;:p f:v"},
      {"\\sin x", "'sin' x:v"},
      {"\\text{a \\, b}", "'a \\, b'"},
      {"\\text{a{b}c", "'a{b}c'"},
      {"\\mathrm x", "'x'"},
      {"\\Alpha \\alpha \\Omega", "'\\Alpha' α:v Ω:s"},
      {"\\mathbf{x}", "'\\mathbf' [x:v]"},
      {"\\{ x \\}", "{:p x:v }:p"},
      {"\\# \\$ \\% \\& \\_", "#:s $:s %:s &:s _:s"},
      {"\\, \\: \\> \\; \\  \\! \\quad\\qquad", "sp0.1667 sp0.2222 sp0.2222 sp0.2778 sp0.2500 sp-0.1667 sp1.0000 sp2.0000"},
      {"\\le\\ne\\to\\times\\infty", "≤:r ≠:r →:r ×:b ∞:s"},
      {"\\left\\{ x \\right\\}", "left{[x:v]}right"},
      {"\\left( x \\right.", "left([x:v]right"},
      {"\\left\\langle x \\right\\rangle", "left⟨[x:v]⟩right"},
      {"\\left\\| v \\right\\|", "left‖[v:v]‖right"},
      {"\\left( ^2 \\right)", "left([^:s 2:n])right"},
      {"\\left( x^2 \\right)", "left([x:v^2:n])right"},
      {"\\left( a \\rightarrow b \\right)", "left([a:v →:r b:v])right"},
      {"\\left( a } b", "left([a:v }:s b:v]right"},
      {"\\right)", "'\\right' ):s"},
      {"\\sqrt[3]{x}", "sqrt([x:v],[3:n])"},
      {"\\sqrt[n", "sqrt([],[n:v])"},
      {"\\sqrt x", "sqrt(x:v)"},
      {"\\sum_{i=1}^n", "op∑^n:v_[i:v =:r 1:n]"},
      {"\\int \\oint \\prod", "op∫ op∮ op∏"},
      {"^2", "[]^2:n"},
      {"x^", "x:v^[]"},
      {"{a", "[a:v]"},
      {"a}b", "a:v }:s b:v"},
      {"é © 中", "é:v ©:s 中:v"},
      {"\\", "'\\'"},
      {"\\\\ \\1 \\(", "'\\\\' '\\1' '\\('"},
      {"\xff", "\xef\xbf\xbd:s"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.want) << "expression: " << c.text;
}

// Nesting past the limit and text past the length are refused by every road into a new level; the
// limit itself is taken.
TEST(MathParser, RefusesExpressionsTooDeepOrTooLong) {
  // Repeats the opening n times, then one x, then the closing n times; a road whose closing is
  // empty leaves its groups without an end.
  const auto nest = [](std::string_view open, std::string_view close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += "x";
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  const std::string deep = "error: the expression nests deeper than 64 levels";
  const struct {
    std::string open, close;
    // `\frac{` spends two levels, one for the argument and one for the braces, so with a limit of
    // 64 it is taken 32 times and refused at 33. The limit has to divide evenly by this number for
    // the two checks to sit right at the edge.
    int levels;  // taken by each repetition
  } roads[] = {{"{", "}", 1},      {"x^{", "}", 1},    {"\\frac{", "}1", 2},           {"\\frac ", "", 1},
               {"\\sqrt ", "", 1}, {"\\sqrt[", "]", 1}, {"\\left(", "\\right)", 1}};
  for (const auto& r : roads) {
    // `rfind` with position 0 looks only at the start, so it gives 0 exactly when the result
    // begins with "error".
    EXPECT_NE(parsed(nest(r.open, r.close, kMaxDepth / r.levels)).rfind("error", 0), 0u) << r.open;
    EXPECT_EQ(parsed(nest(r.open, r.close, kMaxDepth / r.levels + 1)), deep) << r.open;
    // Far past the limit the answer is the same message as for one repetition too many.
    EXPECT_EQ(parsed(nest(r.open, r.close, 700)), deep) << r.open;
  }
  // Each x shows as the three characters `x:v` with a space between neighbours, so n of them take
  // 3n + (n - 1) = 4n - 1 characters; 10000 give 39999.
  EXPECT_EQ(parsed(std::string(kMaxLength, 'x')).size(), kMaxLength * 4 - 1);
  EXPECT_EQ(parsed(std::string(kMaxLength + 1, 'x')), "error: the expression is longer than 10000 characters");
  // Code points are counted, not bytes.
  std::string greek;
  // An α takes two bytes in UTF-8, so this text is twice the limit in bytes and must still be
  // taken.
  for (std::size_t i = 0; i < kMaxLength; ++i) greek += "α";
  EXPECT_EQ(parsed(greek).rfind("error", 0), std::string::npos);
}

// The order matters: upright serif, italic serif, then the sans face, which the SVG test below
// expects for a CJK character. The family names are the ones written into the SVG.
Fonts the_fonts() {
  const fonts::ScopedFonts db = fonts::FontDb::global().scoped(0);
  return {db.face("Source Serif 4", "Regular"), db.face("Source Serif 4", "Italic"), db.face("Source Sans 3", "Regular")};
}

// The parse result is used unchecked, so give it only expressions that the parser takes.
MBox laid(const Fonts& f, std::string_view text, double size = 12) { return layout(f, *parse(text), size); }

// The x of every text element in order.
std::vector<double> xs(const MBox& box) {
  // Rules and polylines are skipped, and a space makes no text element; it shows only in the x of
  // what follows.
  std::vector<double> out;
  for (const Elem& e : box.elems)
    if (const auto* t = std::get_if<Elem::Text>(&e.value)) out.push_back(t->x);
  return out;
}

// Expected positions are built from the same measuring function that the layout uses, so the tests
// check the gaps between items without fixing the widths of the font.
double adv(const Fonts& f, std::string_view text, bool italic, double size = 12) {
  return text_box(f, text, italic, size).width;
}

TEST(MathLayout, SpacesItemsByClass) {
  const Fonts f = the_fonts();
  // Gaps are counted in eighteenths of the size: at 12 they are 2, about 2.667 and about 3.333.
  const double thin = 12 * 3.0 / 18, medium = 12 * 4.0 / 18, thick = 12 * 5.0 / 18;
  // Letters are measured in italic and signs upright. The minus is U+2212, which the parser puts
  // in place of a typed hyphen.
  const double a = adv(f, "a", true), plus = adv(f, "+", false),
               minus = adv(f, "\u2212", false), eq = adv(f, "=", false), comma = adv(f, ",", false),
               brace = adv(f, "{", false), x = adv(f, "x", true);
  // Relations have the thick gap on both sides and a comma the thin one only after it. An operator
  // with no operand before it counts as a sign: in `a=-b` the b follows the minus directly, and in
  // `a++b` the second plus has the medium gap before it but none after it. The closing brace is
  // taken to be as wide as the opening one.
  const struct {
    const char* text;
    std::vector<double> want;
  } cases[] = {
      {"a+b", {0, a + medium, a + medium + plus + medium}},
      {"a=b", {0, a + thick, a + thick + eq + thick}},
      {"a,b", {0, a, a + comma + thin}},
      {"-a", {0, minus}},
      {"a=-b", {0, a + thick, a + thick + eq + thick, a + thick + eq + thick + minus}},
      {"a+", {0, a + medium}},
      {"a++b", {0, a + medium, a + medium + plus + medium, a + medium + plus + medium + plus}},
      {"\\{ x \\} a", {0, brace + thin, brace + thin + x, brace + thin + x + brace + thin}},
      {"a\\!b", {0, a - thin}},
  };
  for (const auto& c : cases) {
    const std::vector<double> got = xs(laid(f, c.text));
    // Must stop the test here, since the loop below indexes both lists by the same number.
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.text << " item " << i;
  }
  const MBox empty = laid(f, "");
  EXPECT_TRUE(empty.elems.empty());
  EXPECT_EQ(empty.width + empty.ascent + empty.descent, 0);
  // One em minus seven sixths leaves the pen 2 points left of the start at size 12; the width is
  // held at 0 instead of going negative.
  EXPECT_EQ(laid(f, "\\quad\\!\\!\\!\\!\\!\\!\\!").width, 0);  // ends left of its start
}

TEST(MathLayout, PlacesFractionsScriptsRootsAndDelimiters) {
  // y grows downward and the baseline is at 0, so what stands above it has a negative y.
  const Fonts f = the_fonts();
  // A fraction at 12: bar 0.72 thick, parts at 10.2 each 1.8 clear of it.
  const MBox frac = laid(f, "\\frac{1}{22}");
  // Elements come in a fixed order, the bar first, then numerator and denominator; the indices
  // below depend on it.
  const auto& bar = std::get<Elem::Rect>(frac.elems[0].value);
  const double wide = adv(f, "22", false, 10.2);
  EXPECT_NEAR(bar.height, 0.72, 1e-9);
  // The bar is 1.2 wider than the widest part on either side, which is also why the wider
  // denominator starts at x 1.2.
  EXPECT_NEAR(bar.width, wide + 2.4, 1e-9);
  // The middle of the bar is 3 above the baseline, so its top edge is another 0.36 higher, at
  // -3.36.
  EXPECT_NEAR(bar.y, -(3 + 0.36), 1e-9);
  const auto& num = std::get<Elem::Text>(frac.elems[1].value);
  const auto& den = std::get<Elem::Text>(frac.elems[2].value);
  EXPECT_EQ(num.size, 10.2);
  // Text counts as 0.72 of its size above the baseline and 0.22 below. At 10.2 the numerator
  // reaches 2.244 under its own baseline, and the gap of 1.8 is measured from there.
  EXPECT_NEAR(num.y + 0.22 * 10.2, bar.y - 1.8, 1e-9);
  EXPECT_NEAR(den.y - 0.72 * 10.2, bar.y + bar.height + 1.8, 1e-9);
  EXPECT_NEAR(den.x, 1.2, 1e-9);
  // In proportion the bar would be 0.3 thick at size 5, so this shows the lower bound of 0.4.
  EXPECT_NEAR(std::get<Elem::Rect>(laid(f, "\\frac12", 5).elems[0].value).height, 0.4, 1e-12);
  // Scripts beside a base: the 0.42 s minimum raise, the 0.2 s minimum drop.
  const MBox sup = laid(f, "x^2");
  const auto& two = std::get<Elem::Text>(sup.elems[1].value);
  // Scripts are set at 0.7 of the size, 8.4 for 12.
  EXPECT_NEAR(two.size, 8.4, 1e-12);
  EXPECT_NEAR(two.y, -5.04, 1e-9);
  // The script starts 0.6 after the advance of the base.
  EXPECT_NEAR(two.x, adv(f, "x", true) + 0.6, 1e-9);
  EXPECT_NEAR(std::get<Elem::Text>(laid(f, "x_i").elems[1].value).y, 2.4, 1e-9);
  // Limits stack over and under a large operator, centred; a braced operator takes its scripts beside.
  const MBox sum = laid(f, "\\sum_{i=1}^{n}");
  const auto& sigma = std::get<Elem::Text>(sum.elems[0].value);
  // The upper limit comes before the lower one in the elements, although the expression writes the
  // lower one first.
  const auto& n = std::get<Elem::Text>(sum.elems[1].value);
  EXPECT_NEAR(sigma.y, 0.32 * 12, 1e-9);
  EXPECT_LT(n.y, -12 * 1.05);
  EXPECT_GT(std::get<Elem::Text>(sum.elems[2].value).y, 12 * 0.35);
  // The operator itself is set at 18, one and a half times the size, so its width has to be
  // measured at 18 for the centring to come out.
  EXPECT_NEAR(sigma.x, (sum.width - adv(f, "\u2211", false, 18)) / 2, 1e-9);
  // The braces turn the base into a list, which no longer counts as a large operator, so the
  // script stands to the right of it.
  EXPECT_GT(std::get<Elem::Text>(laid(f, "{\\sum}_i").elems[1].value).x, adv(f, "\u2211", false, 18));
  // A root: five points, the body after the sign, the overbar at the top of the box.
  const MBox root = laid(f, "\\sqrt{x}");
  const auto& sign = std::get<Elem::Polyline>(root.elems[0].value);
  ASSERT_EQ(sign.points.size(), 5u);
  // The last point is the end of the overbar. Points lie on the middle of the stroke, so half of
  // its width has to come off to reach the top of the box.
  EXPECT_NEAR(sign.points[4].second - sign.stroke_width / 2, -root.ascent, 1e-9);
  EXPECT_NEAR(std::get<Elem::Text>(root.elems[1].value).x, 6.6, 1e-9);
  // Delimiters: the text size for a short body, the body height for a tall one.
  const MBox paren = laid(f, "\\left( x \\right)");
  EXPECT_EQ(std::get<Elem::Text>(paren.elems[0].value).size, 12);
  const MBox tall = laid(f, "\\left( \\frac{1}{2} \\right)");
  const MBox inner = laid(f, "\\frac{1}{2}");
  // The delimiter is an ordinary character whose font size becomes the full height of the body,
  // here more than 12.
  EXPECT_NEAR(std::get<Elem::Text>(tall.elems[0].value).size, inner.ascent + inner.descent, 1e-9);
}

TEST(MathSvg, WritesTheDocument) {
  const Fonts f = the_fonts();
  // Nothing but the margin is left: 1.2 on each side gives 2.4 by 2.4.
  const auto empty = to_svg("", 12);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2.40pt\" height=\"2.40pt\" viewBox=\"0 0 2.400 2.400\"></svg>");
  EXPECT_DOUBLE_EQ(empty->width, 2.4);
  EXPECT_DOUBLE_EQ(empty->height, 2.4);
  // The baseline is at 1.2 of margin plus 0.72 × 12 = 8.64, hence y 9.840. The second x is
  // computed from the advance of the first letter, so only the three-decimal rounding is fixed.
  const std::string a_b =
      "<text x=\"1.200\" y=\"9.840\" font-family=\"'Source Serif 4'\" font-size=\"12.000\" font-style=\"italic\">a</text>"
      "<text x=\"" + fixed(1.2 + adv(f, "a", true), 3) +
      "\" y=\"9.840\" font-family=\"'Source Serif 4'\" font-size=\"12.000\" font-style=\"italic\">b</text>";
  // The fraction's height adds up from 2 × 9.588 for the parts, 2 × 1.8 of clearance, 0.72 of bar
  // and 2.4 of margin: 25.896. An empty `\text{}` still has the height of a line, 0.94 × 12 + 2.4
  // = 13.68. Each character of a text gets its own element, and a control character, which XML 1.0
  // doesn't allow, becomes U+FFFD.
  const struct {
    const char* text;
    std::string want;  // found in the SVG
  } cases[] = {
      {"ab", a_b + "</svg>"},
      {"2", "<text x=\"1.200\" y=\"9.840\" font-family=\"'Source Serif 4'\" font-size=\"12.000\">2</text>"},
      {"a<b", "font-size=\"12.000\">&lt;</text>"},
      {"\\text{&>}", ">&amp;</text><text"},
      {"\\text{&>}", ">&gt;</text></svg>"},
      {"中", "font-family=\"'Source Sans 3'\" font-size=\"12.000\">中</text>"},
      {"\\frac{1}{2}", "viewBox=\"0 0 9.900 25.896\"><rect x=\"1.200\" y=\"12.588\" width=\"7.500\" height=\"0.720\"/><text"},
      {"\\sqrt{x}", "><polyline points=\"1.200,10.080 2.850,8.880 4.830,14.520 7.800,1.500 "},
      {"\\sqrt{x}", " fill=\"none\" stroke=\"black\" stroke-width=\"0.600\" stroke-linejoin=\"round\"/><text"},
      {"\\text{}", "viewBox=\"0 0 2.400 13.680\"></svg>"},
      {"\\text{a b}", "> </text>"},
      {"\\text{\x01}", ">\xef\xbf\xbd</text>"},
  };
  for (const auto& c : cases) {
    const auto svg = to_svg(c.text, 12);
    ASSERT_TRUE(svg) << c.text;
    EXPECT_NE(svg->text.find(c.want), std::string::npos) << c.text << "\n" << svg->text;
  }
  // The CJK character is not italic in the sans face, though its atom is a variable.
  EXPECT_EQ(to_svg("中", 12)->text.find("italic"), std::string::npos);
  // NaN compares false with everything, so the range test must be one that a size has to pass, not
  // one that looks for bad values. The upper limit itself is still taken, as the line after the
  // loop shows.
  for (const double size : {0.0, -1.0, double(NAN), double(INFINITY), kMaxSize * 2})
    EXPECT_EQ(to_svg("x", size).error(), "the size must be above 0 and at most 100000 points") << size;
  EXPECT_TRUE(to_svg("x", kMaxSize));
}

// A mix of every construct, checked by xmllint and drawn by rsvg-convert at 72 dpi, where a pixel
// is a point: the picture has the returned size, the fraction bar is black where the layout put
// it, and glyphs left ink above and below it.
TEST(MathSvg, ValidatesAndRenders) {
  const auto svg = to_svg("\\frac{x^2 + \\alpha}{\\sqrt[3]{y_i}} = \\left( \\sum_{k=1}^{n} k \\right) \\text{<&>}", 40);
  ASSERT_TRUE(svg);
  // The process id in the name keeps test runs at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv_math_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "m.svg", png = dir / "m.png";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // xmllint opens the file.
  std::ofstream(file) << svg->text;
  EXPECT_EQ(filetest::shell("xmllint --noout '" + file.string() + "'"), "");
  EXPECT_EQ(filetest::shell("rsvg-convert -d 72 -p 72 -o '" + png.string() + "' '" + file.string() + "'"), "");
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  // Cairo returns an error surface instead of null when the PNG can't be read; its pixel data
  // would be null, so the test stops here.
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  EXPECT_EQ(w, static_cast<int>(std::ceil(svg->width)));
  EXPECT_EQ(h, static_cast<int>(std::ceil(svg->height)));
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // Rows are `stride` bytes apart, which can be more than four times the width. In Cairo's 32-bit
  // ARGB format on a little-endian machine the fourth byte of a pixel is its alpha.
  const auto alpha = [&](int x, int y) { return data[y * stride + x * 4 + 3]; };
  // The bar: the first rect of the document.
  const std::size_t at = svg->text.find("<rect x=\"");
  ASSERT_NE(at, std::string::npos);
  double bx, by, bw, bh;
  // The pattern follows the order of attributes that the SVG writer uses. All four numbers must be
  // read, or the variables below would be used unset.
  ASSERT_EQ(std::sscanf(svg->text.c_str() + at, "<rect x=\"%lf\" y=\"%lf\" width=\"%lf\" height=\"%lf\"", &bx, &by, &bw, &bh), 4);
  // At size 40 the bar is 2.4 points thick, so the pixel holding its middle is covered completely
  // wherever the bar falls on the pixel grid, and its alpha is exactly 255.
  EXPECT_EQ(alpha(static_cast<int>(bx + bw / 2), static_cast<int>(by + bh / 2)), 255);
  EXPECT_EQ(alpha(1, 1), 0);  // the margin
  // Counts the pixels more than half opaque in the columns of the bar, from row y0 up to but not
  // including y1, with the rows held inside the picture.
  const auto ink = [&](int y0, int y1) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = static_cast<int>(bx); x < static_cast<int>(bx + bw); ++x) n += alpha(x, y) > 128;
    return n;
  };
  // The rows next to the bar are left out here and below, so its own softened edges can't count as
  // glyphs.
  EXPECT_GT(ink(0, static_cast<int>(by) - 1), 50);
  EXPECT_GT(ink(static_cast<int>(by + bh) + 2, h), 50);
  cairo_surface_destroy(s);
  // Setting QV_KEEP to any value leaves the SVG and the PNG on disk to look at.
  if (!std::getenv("QV_KEEP")) std::filesystem::remove_all(dir);
}

}  // namespace math_test
}  // namespace qv
