#pragma once
// Fill and stroke of page items and object styles. Colours are named by swatch and tint, never held
// as values. A stroke's pattern is a StrokeType: plain, dashed, dotted, six fixed multi-line layouts,
// wavy, hashed, free stripes, or a named stroke style of the document.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "doc/items/record_values.hpp"
#include "geom/bezpath.hpp"
#include "geom/stroke_style.hpp"

namespace qv {

// A default-constructed fill paints nothing ("[None]" at tint 1).
struct Fill {
  std::string swatch = "[None]";
  float tint = 1;
  std::optional<double> gradient_angle;  // degrees
  std::optional<GradientLine> gradient_vector;
  bool overprint = false;

  static Fill none() { return {}; }
  // That swatch at tint 1, no gradient, no overprint.
  static Fill with_swatch(std::string name) {
    Fill f;
    f.swatch = std::move(name);
    return f;
  }

  friend bool operator==(const Fill&, const Fill&) = default;
};

enum class StrokeAlign : std::uint8_t { center, inside, outside };
enum class Cap : std::uint8_t { butt, round, projecting };
enum class Join : std::uint8_t { miter, round, bevel };
enum class Arrowhead : std::uint8_t {
  none, simpleWide, simple, triangle, triangleWide, barbed, curved, circle, circleSolid, square, squareSolid, bar
};

// A band across a stroke: start and width as fractions of the weight, 0 one edge and 1 the other.
using Band = stroke_style::Band;

struct StrokeType {
  enum class Kind : std::uint8_t {
    solid, dashed, dotted, thickThin, thinThick, thinThin, thickThick, thinThickThin, thickThinThick,
    wavy, hashed, stripes, style
  };
  // The kinds without data.
  template <Kind K>
  struct Plain {
    friend bool operator==(const Plain&, const Plain&) = default;
  };
  // Dash and gap lengths in points, alternating.
  struct Dashed {
    std::vector<double> pattern;
    friend bool operator==(const Dashed&, const Dashed&) = default;
  };
  struct Stripes {
    std::vector<Band> bands;
    friend bool operator==(const Stripes&, const Stripes&) = default;
  };
  // The document's stroke style of that name.
  struct Style {
    std::string name;
    friend bool operator==(const Style&, const Style&) = default;
  };

  // Alternatives in Kind order, so the variant index is the kind.
  std::variant<Plain<Kind::solid>, Dashed, Plain<Kind::dotted>, Plain<Kind::thickThin>, Plain<Kind::thinThick>,
               Plain<Kind::thinThin>, Plain<Kind::thickThick>, Plain<Kind::thinThickThin>,
               Plain<Kind::thickThinThick>, Plain<Kind::wavy>, Plain<Kind::hashed>, Stripes, Style>
      value;

  StrokeType() = default;
  // Copied, moved, destroyed and compared in stroke.cpp: the variant of thirteen kinds would otherwise
  // be compiled again in every file that copies an item or a stroke.
  StrokeType(const StrokeType&);
  StrokeType(StrokeType&&) noexcept;
  StrokeType& operator=(const StrokeType&);
  StrokeType& operator=(StrokeType&&) noexcept;
  ~StrokeType();
  template <Kind K>
  StrokeType(Plain<K> v) : value(v) {}
  StrokeType(Dashed v) : value(std::move(v)) {}
  StrokeType(Stripes v) : value(std::move(v)) {}
  StrokeType(Style v) : value(std::move(v)) {}
  // The kind with empty data (no dashes, no bands, the empty name).
  static StrokeType of(Kind kind);

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }

  // The bands of a multi-line kind: the fixed layout of the six named ones, a copy of the stripes'
  // own list; none for every other kind.
  std::optional<std::vector<Band>> bands() const;
  // The filled outline of a patterned stroke along `path` (wavy, hashed, or banded), within
  // `tolerance`; none when the kind is drawn as an ordinary stroked line (solid, dashed, dotted) or
  // is a style reference still to be resolved.
  std::optional<BezPath> outline(const BezPath& path, double weight, double tolerance) const;

  friend bool operator==(const StrokeType&, const StrokeType&);
};

// A default-constructed stroke is 1 pt solid "[Black]", centred, butt caps, miter joins, limit 4.
struct Stroke {
  std::string swatch = "[Black]";
  float tint = 1;
  double weight = 1;  // points
  StrokeType type;
  StrokeAlign align = StrokeAlign::center;
  Cap cap = Cap::butt;
  Join join = Join::miter;
  double miter_limit = 4;
  Arrowhead start = Arrowhead::none;
  Arrowhead end = Arrowhead::none;
  std::string gap_swatch = "[None]";  // gaps of dashed, dotted and striped lines
  float gap_tint = 1;
  bool overprint = false;
  bool gap_overprint = false;

  // The default stroke with the swatch "[None]": what a new item gets.
  static Stroke none() {
    Stroke s;
    s.swatch = "[None]";
    return s;
  }

  Stroke();
  // Made, copied, moved, destroyed and compared in the module, once, rather than in every file that
  // copies an item.
  Stroke(const Stroke&);
  Stroke(Stroke&&) noexcept;
  Stroke& operator=(const Stroke&);
  Stroke& operator=(Stroke&&) noexcept;
  ~Stroke();

  friend bool operator==(const Stroke&, const Stroke&);
};

// A named stroke style of the document.
struct StrokeStyleDef {
  std::string name;
  StrokeType kind;

  friend bool operator==(const StrokeStyleDef&, const StrokeStyleDef&) = default;
};

// The stroke type to draw with: a style reference becomes the kind of the first definition of that
// name (byte for byte) in `styles`; a missing name, or a definition that is itself a reference, gives
// solid (references are followed one level only). Every other kind comes back as it is.
StrokeType stroke_kind(std::span<const StrokeStyleDef> styles, const StrokeType& type);

}  // namespace qv
