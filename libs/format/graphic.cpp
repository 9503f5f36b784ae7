/*
 * A single member table, graphic_record, serves both a graphic that is its own object and one
 * whose members lie in a holder's object, so keys and defaults are the same in both.
 */
#include "format/graphic.hpp"

#include <utility>

#include "format/enums.hpp"
#include "format/geometry.hpp"
#include "format/ids.hpp"

namespace qv::json {

namespace {

constexpr auto graphic_record = record<Graphic>(
    "Graphic", required_field<&Graphic::asset>("asset"), required_field<&Graphic::size>("size"),
    required_field<&Graphic::xf>("xf"), field<&Graphic::auto_fit>("autoFit"), field<&Graphic::fit_align>("fitAlign"),
    field<&Graphic::crop>("crop"));

using Pair = std::pair<double, double>;

}  // namespace

Result<Graphic::Size> Codec<Graphic::Size>::read(const Value& v, Setting s) {
  auto pair = Codec<Pair>::read(v, s);
  if (!pair) return std::unexpected(std::move(pair.error()));
  return Graphic::Size{pair->first, pair->second};
}

void Codec<Graphic::Size>::write(Writer& w, const Graphic::Size& size) {
  Codec<Pair>::write(w, {size.width, size.height});
}

Result<Graphic> Codec<Graphic>::read(const Value& v, Setting s) { return graphic_record.read(v, s); }
void Codec<Graphic>::write(Writer& w, const Graphic& g) { graphic_record.write(w, g); }

Result<Graphic> Codec<Graphic>::read_source(const Source& rest, Setting s) {
  // Starts from the default graphic, whose values stay for the optional keys that the rest lacks.
  Graphic g;
  auto r = graphic_record.read_source(g, rest, s);
  if (!r) return std::unexpected(std::move(r.error()));
  return g;
}

// Opens and closes no object: the caller must have one open, as the content writer does after its
// tag.
void Codec<Graphic>::write_members(Writer& w, const Graphic& g) { graphic_record.write_members(w, g); }

}  // namespace qv::json
