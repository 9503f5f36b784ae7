// Math layout: boxes, their spacing and the placement of fractions, roots, scripts and delimiters.
#include <algorithm>
#include <optional>

#include "base/utf8.hpp"
#include "engine/math/layout.hpp"

namespace qv::math {
namespace {

// Turns a parsed node tree into one box of text runs, bars and strokes by recursion: `layout`
// picks a builder for the node's type, and the builder lays out the children, often at a smaller
// size, places them with `shift` and merges them with `append`. A finished box has its origin at
// the left end of its baseline, so a parent can place it from its width, ascent and descent.
// Heights are fixed shares of the size, while text widths come from the fonts. A builder must
// shift a child before appending it, since appending moves its elements away.
constexpr double kAscent = 0.72, kDescent = 0.22, kAxis = 0.25;
// Gaps in em, counted in eighteenths: 3, 4 and 5 points at size 18, for punctuation, binary
// operators and relations.
constexpr double kThin = 3.0 / 18, kMedium = 4.0 / 18, kThick = 5.0 / 18;

// Moves the elements but leaves the box's measures alone, so a caller that moves a box up or down
// works out the new extents itself.
void shift(MBox& box, double dx, double dy) {
  for (Elem& e : box.elems) {
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Elem::Polyline>) {
            for (auto& [x, y] : v.points) x += dx, y += dy;
          } else {
            v.x += dx;
            v.y += dy;
          }
        },
        e.value);
  }
}

void append(MBox& to, MBox&& from) {
  to.elems.insert(to.elems.end(), std::make_move_iterator(from.elems.begin()), std::make_move_iterator(from.elems.end()));
}

// The spacing class of a list item: its own for an atom, its base's for scripts on an atom.
std::optional<AtomClass> class_of(const Node& n) {
  if (const auto* a = std::get_if<Node::Atom>(&n.value)) return a->cls;
  if (const auto* s = std::get_if<Node::Scripts>(&n.value))
    if (const auto* a = std::get_if<Node::Atom>(&s->base->value)) return a->cls;
  // Fractions, roots, groups, text and spaces ask for no gap, though an operator beside them still
  // does.
  return std::nullopt;
}

// At size 18, "a+b" gets 4 points on either side of the plus. In "a=-b" the equals sign gets 5 on
// either side and the minus, now a sign, touches the b.
MBox list_box(const Fonts& fonts, const Node::List& list, double s) {
  std::vector<std::pair<MBox, double>> pairs;
  pairs.reserve(list.items.size());
  std::optional<AtomClass> prev;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    std::optional<AtomClass> g = class_of(list.items[i]);
    double gap = 0;
    if (i == 0) {
      if (g == AtomClass::Binary) g = AtomClass::Symbol;  // a leading sign is an ordinary symbol
    } else {
      // `h` is the gap this item asks for; the larger of it and the previous item's wins, not
      // their sum.
      double h = 0;
      if (g == AtomClass::Relation) {
        h = kThick * s;
      } else if (g == AtomClass::Binary) {
        // With no left operand the operator is a sign. The changed class goes on into `prev`, so
        // no gap opens after it either.
        if (prev == AtomClass::Binary || prev == AtomClass::Relation || prev == AtomClass::Punctuation) {
          g = AtomClass::Symbol;
        } else {
          h = kMedium * s;
        }
      }
      if (prev == AtomClass::Binary) gap = std::max(h, kMedium * s);
      else if (prev == AtomClass::Relation) gap = std::max(h, kThick * s);
      else if (prev == AtomClass::Punctuation) gap = std::max(h, kThin * s);
      else gap = std::max(h, 0.0);
    }
    prev = g;
    pairs.emplace_back(layout(fonts, list.items[i], s), gap);
  }
  return hbox(std::move(pairs));
}

// The bar is centred `a` above the baseline and each part stays `g` clear of its edge. For "1"
// over "2" at size 10, the bar spans y -2.8 to -2.2, the numerator's baseline lies at -6.17 and
// the denominator's at 5.42.
MBox frac_box(const Fonts& fonts, const Node::Frac& f, double s) {
  MBox num = layout(fonts, *f.num, 0.85 * s);
  MBox den = layout(fonts, *f.den, 0.85 * s);
  const double a = kAxis * s, t = std::max(0.06 * s, 0.4), g = 0.15 * s;
  const double w = std::max(num.width, den.width) + 0.2 * s;
  MBox out;
  out.elems.push_back(Elem{Elem::Rect{0, -(a + t / 2), w, t}});
  shift(num, (w - num.width) / 2, -(a + t / 2 + g + num.descent));
  shift(den, (w - den.width) / 2, t / 2 - a + g + den.ascent);
  out.width = w;
  out.ascent = num.ascent + a + t / 2 + g + num.descent;
  out.descent = den.descent + t / 2 - a + g + den.ascent;
  append(out, std::move(num));
  append(out, std::move(den));
  return out;
}

MBox sqrt_box(const Fonts& fonts, const Node::Sqrt& r, double s) {
  MBox body = layout(fonts, *r.body, s);
  const double a = kAxis * s, t = std::max(0.05 * s, 0.4), rw = 0.55 * s;
  // `asc` includes the stroke width: the bar is drawn half a stroke below it, so its upper edge
  // meets the top of the box and its lower edge clears the body by 0.12 of the size.
  const double asc = body.ascent + 0.12 * s + t, desc = body.descent, w = body.width + rw + 0.1 * s;
  MBox out;
  out.elems.push_back(Elem{Elem::Polyline{
      {{0, -0.6 * a}, {0.25 * rw, -a}, {0.55 * rw, desc}, {rw, t / 2 - asc}, {w, t / 2 - asc}}, t}});
  shift(body, rw, 0);
  append(out, std::move(body));
  out.width = w;
  out.ascent = asc;
  out.descent = desc;
  if (r.index) {
    MBox index = layout(fonts, **r.index, 0.55 * s);
    shift(index, std::max(0.3 * 0.55 * s - index.width, 0.0), -(a + 0.1 * s));
    out.ascent = std::max(asc, a + 0.1 * s + index.ascent);
    append(out, std::move(index));
  }
  return out;
}

// Scripts are centred on the base, which can give them a negative x until the last shift. With a
// base 10 wide and a subscript 16 wide, the subscript starts at -3, then everything moves right by
// 3.
MBox limits_box(const Fonts& fonts, const Node::Scripts& sc, double s) {
  MBox base = layout(fonts, *sc.base, s);
  MBox out;
  double w = base.width;
  out.ascent = base.ascent;
  out.descent = base.descent;
  const double bw = base.width, ba = base.ascent, bd = base.descent;
  append(out, std::move(base));
  if (sc.sup) {
    MBox sup = layout(fonts, **sc.sup, 0.7 * s);
    shift(sup, (bw - sup.width) / 2, -(0.1 * s + ba + sup.descent));
    out.ascent = std::max(ba, sup.ascent + 0.1 * s + ba + sup.descent);
    w = std::max(w, sup.width);
    append(out, std::move(sup));
  }
  if (sc.sub) {
    MBox sub = layout(fonts, **sc.sub, 0.7 * s);
    shift(sub, (bw - sub.width) / 2, 0.1 * s + bd + sub.ascent);
    out.descent = std::max(bd, 0.1 * s + bd + sub.ascent + sub.descent);
    w = std::max(w, sub.width);
    append(out, std::move(sub));
  }
  shift(out, (w - bw) / 2, 0);
  out.width = w;
  return out;
}

MBox scripts_box(const Fonts& fonts, const Node::Scripts& sc, double s) {
  if (std::holds_alternative<Node::BigOp>(sc.base->value)) return limits_box(fonts, sc, s);
  MBox base = layout(fonts, *sc.base, s);
  const double bw = base.width, ba = base.ascent, bd = base.descent, x = bw + 0.05 * s;
  MBox out;
  out.width = bw;
  out.ascent = ba;
  out.descent = bd;
  append(out, std::move(base));
  if (sc.sup) {
    MBox sup = layout(fonts, **sc.sup, 0.7 * s);
    // A tall base lifts the superscript with it. At size 10 a plain letter gives max(4.2, 7.2 -
    // 3.02) = 4.2, while a base with an ascent of 12.29 gives 9.27.
    const double u = std::max(0.42 * s, ba - 0.6 * sup.ascent);
    shift(sup, x, -u);
    out.ascent = std::max(ba, u + sup.ascent);
    out.width = std::max(out.width, x + sup.width);
    append(out, std::move(sup));
  }
  if (sc.sub) {
    MBox sub = layout(fonts, **sc.sub, 0.7 * s);
    const double d = std::max(0.2 * s, 0.8 * bd);
    shift(sub, x, d);
    out.descent = std::max(bd, d + sub.descent);
    out.width = std::max(out.width, x + sub.width);
    append(out, std::move(sub));
  }
  return out;
}

MBox delimited_box(const Fonts& fonts, const Node::Delimited& d, double s) {
  MBox body = layout(fonts, *d.body, s);
  const double a = body.ascent, de = body.descent, ds = std::max(a + de, s);
  const auto delim = [&](const std::string& text) {
    // A missing delimiter has no element to adjust below; its box is empty, but the 0.05 gap
    // beside the body remains.
    if (text.empty()) return MBox{};
    MBox box = text_box(fonts, text, false, ds);
    // Centres the glyph on the body's middle, (de - a) / 2, by dropping its baseline a quarter of
    // its own size below that.
    std::get<Elem::Text>(box.elems.front().value).y = (de - a) / 2 + 0.25 * ds;
    box.ascent = std::max(a, kAscent * s);
    box.descent = std::max(de, kDescent * s);
    return box;
  };
  std::vector<std::pair<MBox, double>> pairs;
  pairs.emplace_back(delim(d.left), 0);
  pairs.emplace_back(std::move(body), 0.05 * s);
  pairs.emplace_back(delim(d.right), 0.05 * s);
  return hbox(std::move(pairs));
}

}  // namespace

const fonts::FaceRef& face_for(const Fonts& fonts, char32_t c, bool italic) {
  const fonts::FaceRef& face = italic ? fonts.italic : fonts.regular;
  // Glyph 0 is the font's "missing" glyph. The sans face is returned without a check of its own.
  return face->glyph_for(c) != 0 ? face : fonts.sans;
}

double advance_of(const fonts::FontFace& face, char32_t c, double size) {
  return face.advance(face.glyph_for(c)) / std::max(face.units_per_em(), 1.0) * size;
}

// Keeps the string as one element, present even for empty text, because callers take `front()`.
// The width is summed character by character with the same face choice and advance as the SVG
// writer uses, so both must change together.
MBox text_box(const Fonts& fonts, std::string_view text, bool italic, double size) {
  MBox box;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = utf8::next_code_point(text, i);
    box.width += advance_of(*face_for(fonts, c, italic), c, size);
  }
  box.elems.push_back(Elem{Elem::Text{std::string(text), 0, 0, size, italic}});
  box.ascent = kAscent * size;
  box.descent = kDescent * size;
  return box;
}

MBox hbox(std::vector<std::pair<MBox, double>> pairs) {
  MBox out;
  double x = 0;
  for (auto& [box, gap] : pairs) {
    x += gap;
    shift(box, x, 0);
    x += box.width;
    out.ascent = std::max(out.ascent, box.ascent);
    out.descent = std::max(out.descent, box.descent);
    append(out, std::move(box));
  }
  // A negative space can pull `x` below zero.
  out.width = std::max(x, 0.0);
  return out;
}

MBox layout(const Fonts& fonts, const Node& node, double s) {
  return std::visit(
      [&](const auto& n) -> MBox {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, Node::Atom>) {
          return text_box(fonts, n.text, n.cls == AtomClass::Variable, s);
        } else if constexpr (std::is_same_v<T, Node::Text>) {
          return text_box(fonts, n.text, false, s);
        } else if constexpr (std::is_same_v<T, Node::Space>) {
          return MBox{{}, s * n.em, 0, 0};
        } else if constexpr (std::is_same_v<T, Node::BigOp>) {
          // The symbol is drawn at 1.5 times the size and lowered, so fixed extents replace those
          // of `text_box`; limits are placed against them.
          MBox box = text_box(fonts, n.symbol, false, 1.5 * s);
          box.ascent = 1.05 * s;
          box.descent = 0.35 * s;
          std::get<Elem::Text>(box.elems.front().value).y = 0.32 * s;
          return box;
        } else if constexpr (std::is_same_v<T, Node::List>) {
          return list_box(fonts, n, s);
        } else if constexpr (std::is_same_v<T, Node::Frac>) {
          return frac_box(fonts, n, s);
        } else if constexpr (std::is_same_v<T, Node::Sqrt>) {
          return sqrt_box(fonts, n, s);
        } else if constexpr (std::is_same_v<T, Node::Scripts>) {
          return scripts_box(fonts, n, s);
        } else {
          return delimited_box(fonts, n, s);
        }
      },
      node.value);
}

}  // namespace qv::math
