// Stroke expansion of random paths at random widths, joins, caps, miter limits and tolerances; then
// the same path as a page item's stroke drawn by the renderer on a small context, with a random stroke
// type, dash list, alignment, gap colour, arrowheads and view scale.
#include <algorithm>
#include <array>
#include <string>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "geom/stroke.hpp"
#include "render/renderer.hpp"

namespace {

const qv::Document& stroke_fuzz_document() {
  static const qv::Document doc = [] {
    qv::Document d;
    d.swatches = qv::swatch::default_swatches();
    d.swatches.push_back({.name = "R", .value = qv::SwatchValue::Color{qv::Color::rgb(1, 0, 0)}});
    d.stroke_styles = {{"Dots", qv::StrokeType::of(qv::StrokeType::Kind::dotted)},
                       {"Loop", qv::StrokeType::Style{"Loop"}}};
    return d;
  }();
  return doc;
}

}  // namespace

QV_FUZZ_TARGET(stroke) {
  using namespace qv;
  fuzz::Input in(data);
  stroke::Style style;
  style.width = in.length();
  style.join = static_cast<stroke::Join>(in.byte() % 3);
  style.start_cap = static_cast<stroke::Cap>(in.byte() % 3);
  style.end_cap = static_cast<stroke::Cap>(in.byte() % 3);
  style.miter_limit = in.length();
  const double tolerance = in.flag() ? 0.01 : in.length();
  const BezPath path = in.path(16);
  (void)stroke::outline(path, style, tolerance);

  Item item(ItemId{1}, LayerId{1}, Shape::path, PathData::from_bezpath(path));
  Stroke& s = item.stroke;
  s.swatch = in.flag() ? "R" : "[Black]";
  s.weight = style.width;
  s.miter_limit = style.miter_limit;
  s.join = static_cast<Join>(static_cast<int>(style.join));
  s.cap = static_cast<Cap>(static_cast<int>(style.start_cap));
  const auto kind = static_cast<StrokeType::Kind>(in.byte() % 13);
  if (kind == StrokeType::Kind::dashed) {
    std::vector<double> pattern(in.byte() % 6);
    for (double& d : pattern) d = in.length();
    s.type = StrokeType::Dashed{std::move(pattern)};
  } else if (kind == StrokeType::Kind::stripes) {
    std::vector<Band> bands(in.byte() % 4);
    for (Band& b : bands) b = {in.length() / 64.0, in.length() / 64.0};
    s.type = StrokeType::Stripes{std::move(bands)};
  } else if (kind == StrokeType::Kind::style) {
    s.type = StrokeType::Style{in.flag() ? "Dots" : in.flag() ? "Loop" : "Missing"};
  } else {
    s.type = StrokeType::of(kind);
  }
  s.align = static_cast<StrokeAlign>(in.byte() % 3);
  s.start = static_cast<Arrowhead>(in.byte() % 12);
  s.end = static_cast<Arrowhead>(in.byte() % 12);
  static const std::array<const char*, 4> gaps{"[None]", "R", "[Black]", "Nope"};
  s.gap_swatch = gaps[in.byte() % 4];
  s.gap_tint = static_cast<float>(in.length());
  s.gap_overprint = in.flag();

  RenderOptions options;
  options.overprint_preview = in.flag();
  // Inputs made for the expansion alone end before this: they draw at 1 px/pt.
  const double scale = in.empty() ? 1.0 : in.length();
  DrawContext dc;
  dc.doc = &stroke_fuzz_document();
  dc.options = &options;
  dc.view = Affine::scale(scale, scale);
  dc.pixel = 1.0 / std::max(scale, 1e-12);
  raster::Context cx(24, 24, in.flag() ? 0 : 2);
  static Renderer renderer;
  renderer.draw_stroke(cx, dc, item, path, Affine::identity());
  (void)cx.render();
}
