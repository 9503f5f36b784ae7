#pragma once
// Math layout: a node tree at a font size becomes a flat list of drawing elements placed relative to
// the box origin. A simplified TeX model: fixed proportions of the size instead of font math tables,
// one italic and one upright serif face with a sans face as per-character fallback, and spacing by
// atom class. Lengths are points; y grows downwards and 0 is the baseline.
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/math/node.hpp"
#include "fonts/face.hpp"

namespace qv::math {

struct Fonts {
  fonts::FaceRef regular;  // Source Serif 4 Regular
  fonts::FaceRef italic;   // Source Serif 4 Italic
  fonts::FaceRef sans;     // Source Sans 3 Regular
};

struct Elem {
  struct Text {
    std::string text;
    double x = 0, y = 0;  // left end of the baseline
    double size = 0;
    bool italic = false;
  };
  struct Rect {
    double x = 0, y = 0, width = 0, height = 0;  // filled
  };
  struct Polyline {
    std::vector<std::pair<double, double>> points;  // open, stroked, round joins
    double stroke_width = 0;
  };
  std::variant<Text, Rect, Polyline> value;
};

struct MBox {
  std::vector<Elem> elems;
  double width = 0, ascent = 0, descent = 0;
};

// The face that sets `c`: the italic or regular face, or `sans` when that face has no glyph for it.
const fonts::FaceRef& face_for(const Fonts& fonts, char32_t c, bool italic);
// The advance of `c` in that face at `size`; half an em when the face cannot say.
double advance_of(const fonts::FontFace& face, char32_t c, double size);

MBox text_box(const Fonts& fonts, std::string_view text, bool italic, double size);
// Boxes side by side, each after its gap; the width is never negative.
MBox hbox(std::vector<std::pair<MBox, double>> pairs);
MBox layout(const Fonts& fonts, const Node& node, double size);

}  // namespace qv::math
