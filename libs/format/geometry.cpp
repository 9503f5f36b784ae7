/*
 * Each value goes through the array codec of its length, which makes every check of type, length
 * and elements; the functions here only tie array positions to members.
 */
#include "format/geometry.hpp"

#include <array>

namespace qv::json {

namespace {

using Six = std::array<double, 6>;
using Four = std::array<double, 4>;

}  // namespace

Result<Affine> Codec<Affine>::read(const Value& v, Setting s) {
  auto a = Codec<Six>::read(v, s);
  if (!a) return std::unexpected(std::move(a.error()));
  return Affine{(*a)[0], (*a)[1], (*a)[2], (*a)[3], (*a)[4], (*a)[5]};
}

void Codec<Affine>::write(Writer& w, const Affine& m) { Codec<Six>::write(w, {m.a, m.b, m.c, m.d, m.e, m.f}); }

Result<Sides> Codec<Sides>::read(const Value& v, Setting s) {
  auto a = Codec<Four>::read(v, s);
  if (!a) return std::unexpected(std::move(a.error()));
  // Positions carry the meaning, so this order and the writer's must change together: [1, 2, 3, 4]
  // reads as top 1, left 2, bottom 3, right 4.
  return Sides{(*a)[0], (*a)[1], (*a)[2], (*a)[3]};
}

void Codec<Sides>::write(Writer& w, const Sides& sides) {
  Codec<Four>::write(w, {sides.top, sides.left, sides.bottom, sides.right});
}

Result<GradientLine> Codec<GradientLine>::read(const Value& v, Setting s) {
  auto a = Codec<Four>::read(v, s);
  if (!a) return std::unexpected(std::move(a.error()));
  return GradientLine{(*a)[0], (*a)[1], (*a)[2], (*a)[3]};
}

void Codec<GradientLine>::write(Writer& w, const GradientLine& line) {
  Codec<Four>::write(w, {line.x0, line.y0, line.x1, line.y1});
}

}  // namespace qv::json
