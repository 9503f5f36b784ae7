// What the exporter draws of an item beyond its fill and text: the stroke and the placed graphic. Each
// is in its first form here and says once per export what it leaves out: strokes are drawn centred as
// plain or dashed lines, placed media as their placeholder.
#include <algorithm>
#include <cmath>

#include "compose/composed.hpp"
#include "doc/document.hpp"
#include "doc/item.hpp"
#include "pdf/exporter.hpp"
#include "pdf/detail/export_util.hpp"
#include "pdf/surface.hpp"

namespace qv::pdf {
namespace {

LineCap cap_of(Cap cap) {
  switch (cap) {
    case Cap::butt: return LineCap::Butt;
    case Cap::round: return LineCap::Round;
    case Cap::projecting: return LineCap::Square;
  }
  return LineCap::Butt;
}

LineJoin join_of(Join join) {
  switch (join) {
    case Join::miter: return LineJoin::Miter;
    case Join::round: return LineJoin::Round;
    case Join::bevel: return LineJoin::Bevel;
  }
  return LineJoin::Miter;
}

}  // namespace

void Exporter::stroke(Surface& surface, const Item& it, const BezPath&, const Path& path) {
  const qv::Stroke& st = it.stroke;
  const std::optional<Color> color = swatch_color(st.swatch, st.tint);
  if (!color) return;
  const bool closed = detail::all_closed(it.path);
  const StrokeType type = doc.stroke_kind(st.type);

  pdf::Stroke out;
  out.paint = *color;
  out.width = to_f32(st.weight);
  out.miter_limit = std::max(to_f32(st.miter_limit), 1.0f);
  out.cap = cap_of(st.cap);
  out.join = join_of(st.join);
  bool dashed = false;
  switch (type.kind()) {
    case StrokeType::Kind::solid: break;
    case StrokeType::Kind::dashed: {
      // Lengths in points, not scaled by the weight; an odd list is written twice so dashes and gaps
      // keep alternating.
      std::vector<float> array;
      for (const double v : type.get_if<StrokeType::Dashed>()->pattern) {
        array.push_back(std::isnan(v) ? 0.0f : std::max(to_f32(v), 0.0f));
      }
      if (std::any_of(array.begin(), array.end(), [](float v) { return v > 0; })) {
        if (array.size() % 2 == 1) array.insert(array.end(), array.begin(), array.end());
        out.dash = Dash{std::move(array), 0};
        dashed = true;
      }
      break;
    }
    case StrokeType::Kind::dotted:
      out.dash = Dash{{0, 2 * out.width}, 0};
      out.cap = LineCap::Round;
      dashed = true;
      break;
    default:
      warn("patterned strokes are not exported yet; they were drawn solid");
      dashed = true;  // their gaps take the gap colour
      break;
  }
  if (closed && st.align != StrokeAlign::center) warn("stroke alignment is not exported yet; strokes were centred");
  if (dashed && st.gap_swatch != swatch::kNone && swatch_color(st.gap_swatch, st.gap_tint)) {
    warn("stroke gap colours are not exported yet");
  }
  if (!closed && (st.start != Arrowhead::none || st.end != Arrowhead::none)) warn("arrowheads are not exported yet");
  surface.stroke_path(path, out);
}

void Exporter::graphic(Surface& surface, const Graphic& g) {
  const auto it = doc.assets.find(g.asset);
  if (it == doc.assets.end() || !it->second) return;
  const Asset& asset = *it->second;
  const float w = std::max(to_f32(g.size.width), 0.001f), h = std::max(to_f32(g.size.height), 0.001f);
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  if (!asset.mime.starts_with("video/") && !asset.mime.starts_with("audio/")) {
    warn("placed graphic `" + asset.name + "` is not exported yet");
    return;
  }
  // Placed video and sound show a dark panel with a light triangle pointing right.
  surface.push_transform(to_transform(g.xf));
  if (const auto panel = Path::from_rect({0, 0, w, h})) surface.fill_path(*panel, Fill{Color{Rgb{48, 48, 52}}});
  const float cx = w / 2, cy = h / 2, s = 0.18f * std::min(w, h);
  PathBuilder b;
  b.move_to({cx - 0.6f * s, cy - s});
  b.line_to({cx + s, cy});
  b.line_to({cx - 0.6f * s, cy + s});
  b.close();
  if (const auto triangle = b.finish()) surface.fill_path(*triangle, Fill{Color{Rgb{235, 235, 235}}});
  surface.pop();
}

}  // namespace qv::pdf
