/*
 * Converts vector paths to and from JSON, from path to sub-path to anchor to point. Anchors pass
 * through an intermediate form with optional handles, because in memory a missing handle is one
 * that lies on its point. Points have a codec of their own, WirePoint, which the anchor table
 * names for its three point fields.
 */
#include "format/path.hpp"

#include <optional>

namespace qv::json {

namespace {

// The anchor as written: handles that lie on the point are left out.
struct AnchorRepr {
  Point p;
  std::optional<Point> in;
  std::optional<Point> out;
  // Must stay the kind that the skip test in anchor_record leaves out, or skipped corners would
  // read back as something else.
  AnchorKind kind = AnchorKind::Corner;
};

constexpr auto anchor_record = record<AnchorRepr>(
    "AnchorRepr", required_field<&AnchorRepr::p, WirePoint>("p"), optional_field<&AnchorRepr::in, WirePoint>("in"),
    optional_field<&AnchorRepr::out, WirePoint>("out"),
    field<&AnchorRepr::kind>("kind", [](const AnchorRepr& a) { return a.kind == AnchorKind::Corner; }));

constexpr auto subpath_record = record<SubPath>("SubPath", required_field<&SubPath::anchors>("anchors"),
                                                field<&SubPath::closed>("closed"));

constexpr auto path_record = record<PathData>("PathData", required_field<&PathData::subpaths>("subpaths"));

// A handle is written unless it lies on the point; NaN lies nowhere, so it is written (and refused).
std::optional<Point> handle_off(Point handle, Point p) {
  // The comparison is exact, with no tolerance, so even a very short handle survives saving.
  if (handle.x == p.x && handle.y == p.y) return std::nullopt;
  return handle;
}

}  // namespace

Result<Point> WirePoint::read(const Value& v, Setting s) {
  if (const Array* a = v.if_array()) {
    if (a->size() < 2) return std::unexpected(invalid_length(a->size(), expected));
    auto x = read_f64((*a)[0]);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = read_f64((*a)[1]);
    if (!y) return std::unexpected(std::move(y.error()));
    // Surplus is tested after both numbers are read, so [1, "a", 3] reports the bad second value
    // and not the length.
    if (a->size() > 2) return std::unexpected(invalid_length(a->size(), surplus_expected(s, 2)));
    return Point{*x, *y};
  }
  if (const Object* o = v.if_object()) {
    std::optional<double> x, y;
    for (const Member& m : *o) {
      // Other keys give a null slot and are skipped without looking at their values.
      std::optional<double>* slot = m.key == "x" ? &x : m.key == "y" ? &y : nullptr;
      if (!slot) continue;
      auto d = read_f64(m.value);
      if (!d) return std::unexpected(std::move(d.error()));
      *slot = *d;
    }
    // With both missing, x is the one reported.
    if (!x) return std::unexpected(missing_field("x"));
    if (!y) return std::unexpected(missing_field("y"));
    return Point{*x, *y};
  }
  return std::unexpected(invalid_type(v, expected));
}

void WirePoint::write(Writer& w, Point p) {
  w.begin_array();
  w.f64(p.x);
  w.f64(p.y);
  w.end_array();
}

Result<Anchor> Codec<Anchor>::read(const Value& v, Setting s) {
  auto r = anchor_record.read(v, s);
  if (!r) return std::unexpected(std::move(r.error()));
  // A missing handle takes the point's place: p [10, 20] with only out [30, 20] gives an in handle
  // at (10, 20) and a Corner anchor.
  return Anchor{r->p, r->in.value_or(r->p), r->out.value_or(r->p), r->kind};
}

void Codec<Anchor>::write(Writer& w, const Anchor& a) {
  anchor_record.write(w, AnchorRepr{a.p, handle_off(a.in, a.p), handle_off(a.out, a.p), a.kind});
}

Result<SubPath> Codec<SubPath>::read(const Value& v, Setting s) { return subpath_record.read(v, s); }
void Codec<SubPath>::write(Writer& w, const SubPath& sp) { subpath_record.write(w, sp); }

Result<PathData> Codec<PathData>::read(const Value& v, Setting s) { return path_record.read(v, s); }
void Codec<PathData>::write(Writer& w, const PathData& path) { path_record.write(w, path); }

}  // namespace qv::json
