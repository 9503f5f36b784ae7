/*
 * Turns a stroke's kind into what is needed to draw it: band layouts, a filled outline, or the
 * concrete type behind a style name. A style reference has neither bands nor outline here, so it
 * goes through stroke_kind first; the result then answers bands and outline. Nothing is cached or
 * shared between calls.
 */
#include "doc/items/stroke.hpp"

#include <utility>

namespace qv {

namespace {

using Kind = StrokeType::Kind;

// The fold compares the runtime kind with each compile-time index, so exactly one emplace runs:
// hashed, index 10, runs emplace<10>. A value past the last index matches none and leaves the
// default, solid.
template <std::size_t... I>
StrokeType plain_or_empty(Kind kind, std::index_sequence<I...>) {
  StrokeType t;
  // Emplaces the alternative whose index is the kind; every alternative default-constructs empty.
  ((static_cast<std::size_t>(kind) == I ? (void)t.value.emplace<I>() : (void)0), ...);
  return t;
}

}  // namespace

StrokeType::StrokeType(const StrokeType&) = default;
StrokeType::StrokeType(StrokeType&&) noexcept = default;
StrokeType& StrokeType::operator=(const StrokeType&) = default;
StrokeType& StrokeType::operator=(StrokeType&&) noexcept = default;
StrokeType::~StrokeType() = default;
bool operator==(const StrokeType&, const StrokeType&) = default;

StrokeType StrokeType::of(Kind kind) {
  return plain_or_empty(kind, std::make_index_sequence<std::variant_size_v<decltype(value)>>{});
}

std::optional<std::vector<Band>> StrokeType::bands() const {
  switch (kind()) {
    // At weight 8 this paints 0 to 4 and 6 to 8, leaving a gap of 2.
    case Kind::thickThin: return std::vector<Band>{{0, 0.5}, {0.75, 0.25}};
    case Kind::thinThick: return std::vector<Band>{{0, 0.25}, {0.5, 0.5}};
    case Kind::thinThin: return std::vector<Band>{{0, 1.0 / 3.0}, {2.0 / 3.0, 1.0 / 3.0}};
    case Kind::thickThick: return std::vector<Band>{{0, 0.4}, {0.6, 0.4}};
    case Kind::thinThickThin: return std::vector<Band>{{0, 0.2}, {0.35, 0.3}, {0.8, 0.2}};
    case Kind::thickThinThick: return std::vector<Band>{{0, 0.35}, {0.45, 0.1}, {0.65, 0.35}};
    case Kind::stripes: return std::get<Stripes>(value).bands;
    case Kind::solid:
    case Kind::dashed:
    case Kind::dotted:
    case Kind::wavy:
    case Kind::hashed:
    case Kind::style: break;
  }
  return std::nullopt;
}

std::optional<BezPath> StrokeType::outline(const BezPath& path, double weight, double tolerance) const {
  if (kind() == Kind::wavy) return stroke_style::wavy(path, weight, tolerance);
  if (kind() == Kind::hashed) return stroke_style::hashed(path, weight, tolerance);
  // Stripes with an empty list still get here, since the optional holds an empty vector.
  if (const auto b = bands()) return stroke_style::stripes(path, *b, weight, tolerance);
  return std::nullopt;
}

StrokeType stroke_kind(std::span<const StrokeStyleDef> styles, const StrokeType& type) {
  const auto* ref = type.get_if<StrokeType::Style>();
  if (!ref) return type;
  for (const StrokeStyleDef& def : styles) {
    if (def.name != ref->name) continue;
    // Ends the search, so a later definition of the same name is not tried.
    if (def.kind.kind() == Kind::style) break;
    return def.kind;
  }
  return StrokeType{};
}

Stroke::Stroke() = default;
Stroke::Stroke(const Stroke&) = default;
Stroke::Stroke(Stroke&&) noexcept = default;
Stroke& Stroke::operator=(const Stroke&) = default;
Stroke& Stroke::operator=(Stroke&&) noexcept = default;
Stroke::~Stroke() = default;
bool operator==(const Stroke&, const Stroke&) = default;

}  // namespace qv
