// What the exporter draws of an item beyond its fill and text: the stroke (aligned, dashed, patterned,
// gap-coloured and arrowed) and the placed graphic.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "compose/composed.hpp"
#include "doc/items/arrow.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "images/kinds.hpp"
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

// The rectangle a path is when it is one closed subpath of four corners (its start perhaps
// repeated) with sides along the axes.
std::optional<pdf::Rect> export_content_upright_rect(const Path& path) {
  const std::vector<Verb>& v = path.verbs();
  const std::vector<pdf::Point>& p = path.points();
  const std::size_t n = p.size();
  if (n < 4 || n > 5 || v.size() != n + 1 || v[0] != Verb::Move || v[n] != Verb::Close) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    if (v[i] != Verb::Line) return std::nullopt;
  }
  if (n == 5 && !(p[4].x == p[0].x && p[4].y == p[0].y)) return std::nullopt;
  const bool x_first = p[1].y == p[0].y && p[2].x == p[1].x && p[3].y == p[2].y && p[3].x == p[0].x;
  const bool y_first = p[1].x == p[0].x && p[2].y == p[1].y && p[3].x == p[2].x && p[3].y == p[0].y;
  if (!x_first && !y_first) return std::nullopt;
  return pdf::Rect{std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                   std::max(p[0].y, p[2].y)};
}

}  // namespace

void Exporter::stroke(Surface& surface, const Item& it, const BezPath& curves, const Path& path) {
  const qv::Stroke& st = it.stroke;
  const std::optional<Color> color = swatch_color(st.swatch, st.tint);
  if (!color) return;
  const bool closed = detail::all_closed(it.path);
  // Only a named style is looked up (and copied); every other kind is drawn as it stands.
  std::optional<StrokeType> named;
  if (st.type.kind() == StrokeType::Kind::style) named = doc.stroke_kind(st.type);
  const StrokeType& type = named ? *named : st.type;
  const float weight = to_f32(st.weight);

  // The gaps of a line take the gap colour: a plain butt-capped stroke beneath it.
  const auto gap_stroke = [&](float width) -> std::optional<pdf::Stroke> {
    if (st.gap_swatch == swatch::kNone) return std::nullopt;
    const std::optional<Color> gap = swatch_color(st.gap_swatch, st.gap_tint);
    if (!gap) return std::nullopt;
    pdf::Stroke g;
    g.paint = *gap;
    g.width = width;
    g.miter_limit = 10;
    return g;
  };

  // Patterned kinds are filled outlines over their gap colour; alignment and arrowheads do not apply.
  if (const std::optional<BezPath> outline = type.outline(curves, st.weight, 0.05)) {
    if (const std::optional<Path> shape = to_path(*outline)) {
      if (const auto gap = gap_stroke(weight)) surface.stroke_path(path, *gap);
      surface.fill_path(*shape, Fill{*color});
      return;
    }
  }

  pdf::Stroke out;
  out.paint = *color;
  out.miter_limit = std::max(to_f32(st.miter_limit), 1.0f);
  out.cap = cap_of(st.cap);
  out.join = join_of(st.join);
  switch (type.kind()) {
    case StrokeType::Kind::dashed: {
      // Lengths in points, not scaled by the weight, judged as written (single precision): a list with
      // no positive entry strokes solid. An odd list is written twice so dashes and gaps alternate.
      const std::vector<double>& pattern = type.get_if<StrokeType::Dashed>()->pattern;
      const std::size_t n = pattern.size();
      // Room for the second copy of an odd list from the start: one allocation per dashed stroke,
      // and the copy appended from the list itself never moves it.
      std::vector<float> array;
      array.reserve(n % 2 == 1 ? 2 * n : n);
      for (const double v : pattern) {
        const float f = to_f32(v);
        array.push_back(std::isfinite(f) && f > 0 ? f : 0.0f);
      }
      if (std::any_of(array.begin(), array.end(), [](float v) { return v > 0; })) {
        if (n % 2 == 1) {
          for (std::size_t i = 0; i < n; ++i) array.push_back(array[i]);
        }
        out.dash = Dash{std::move(array), 0};
      }
      break;
    }
    case StrokeType::Kind::dotted:
      if (2 * weight > 0) out.dash = Dash{{0, 2 * weight}, 0};
      out.cap = LineCap::Round;
      break;
    default: break;
  }

  // Arrowheads shorten an open path under them; when the shortened path cannot be written the whole
  // path is stroked. The heads come without their shapes: each kind and weight is made once and
  // placed.
  const std::optional<ArrowedPath> arrowed = arrow::apply(curves, st, closed, false);
  std::optional<Path> shortened;
  if (arrowed) shortened = to_path(arrowed->path);
  const Path& line = shortened ? *shortened : path;

  const bool aligned = closed && st.align != StrokeAlign::center;
  out.width = aligned ? 2 * weight : weight;
  // A solid band inside an upright rectangle is the rectangle moved in by half the weight and
  // stroked at the weight, with no clip: the same band while the mitred corners stay square (a
  // quarter turn's miter is 1.42 widths long) and the rectangle is wider and taller than the band
  // twice over. Dashes would fall along the shorter inner path, so dashed bands keep the clip.
  if (aligned && st.align == StrokeAlign::inside && !out.dash && out.join == LineJoin::Miter && out.miter_limit >= 1.5f) {
    if (const std::optional<pdf::Rect> r = export_content_upright_rect(path)) {
      const float half = weight / 2;
      if (r->x1 - r->x0 > 2 * weight && r->y1 - r->y0 > 2 * weight) {
        if (const auto inset = Path::from_rect({r->x0 + half, r->y0 + half, r->x1 - half, r->y1 - half})) {
          out.width = weight;
          surface.stroke_path(*inset, out);
          return;
        }
      }
    }
  }
  // An aligned stroke is drawn twice as wide and clipped to the half inside or outside the shape.
  bool clipped = false;
  if (aligned && st.align == StrokeAlign::inside) {
    surface.stroke_clipped(path, FillRule::NonZero, line, out);
    clipped = true;
  } else if (aligned) {
    const qv::Rect box = curves.bounding_box();
    const double grow = 2 * static_cast<double>(out.width) + 10;
    BezPath outside;
    outside.move_to({box.x0 - grow, box.y0 - grow});
    outside.line_to({box.x1 + grow, box.y0 - grow});
    outside.line_to({box.x1 + grow, box.y1 + grow});
    outside.line_to({box.x0 - grow, box.y1 + grow});
    outside.close_path();
    outside.elements.insert(outside.elements.end(), curves.elements.begin(), curves.elements.end());
    if (const std::optional<Path> clip = to_path(outside)) {
      surface.stroke_clipped(*clip, FillRule::EvenOdd, line, out);
      clipped = true;
    }
  }
  if (!clipped) {
    if (out.dash) {
      if (const auto gap = gap_stroke(out.width)) surface.stroke_path(line, *gap);
    }
    surface.stroke_path(line, out);
  }

  if (!arrowed) return;
  std::optional<ArrowedPath> in_place;  // the heads with their shapes, made only if one is needed
  for (std::size_t i = 0; i < arrowed->shapes.size(); ++i) {
    const ArrowShape& head = arrowed->shapes[i];
    pdf::Stroke h;
    h.paint = *color;
    h.width = to_f32(head.line_width);
    h.miter_limit = 10;
    const Fill solid{*color};
    // A head is drawn once per export in its own frame and placed at each end it takes.
    const float ux = to_f32(head.direction.x), uy = to_f32(head.direction.y);
    const Transform at{ux, uy, -uy, ux, to_f32(head.at.x), to_f32(head.at.y)};
    const std::optional<PlacedShape>& local = arrow_head(head.kind, st.weight);
    if (local && at.finite()) {
      surface.place_shape(*local, head.outlined ? nullptr : &solid, head.outlined ? &h : nullptr, at);
      continue;
    }
    if (!in_place) in_place = arrow::apply(curves, st, closed);
    if (!in_place || i >= in_place->shapes.size()) break;
    const std::optional<Path> shape = to_path(in_place->shapes[i].head_path);
    if (!shape) continue;
    if (head.outlined) {
      surface.stroke_path(*shape, h);
    } else {
      surface.fill_path(*shape, solid);
    }
  }
}

const std::optional<PlacedShape>& Exporter::arrow_head(Arrowhead kind, double weight) {
  // Heads are sized from max(weight, 0.5), which is never NaN, so its bits order the cache.
  const double size = std::fmax(weight, 0.5);
  auto [it, added] = arrow_heads_.try_emplace({kind, std::bit_cast<std::uint64_t>(size)});
  if (added) {
    if (std::optional<Path> path = to_path(arrow::head(kind, size))) it->second.emplace(std::move(*path));
  }
  return it->second;
}

void Exporter::graphic(Surface& surface, const Graphic& g, const std::vector<std::string>* hidden) {
  if (ahead) {
    missed = true;
    return;
  }
  const auto it = doc.assets.find(g.asset);
  if (it == doc.assets.end() || !it->second) return;
  const Asset& asset = *it->second;
  const float w = std::max(to_f32(g.size.width), 0.001f), h = std::max(to_f32(g.size.height), 0.001f);
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  const bool media = asset.mime.starts_with("video/") || asset.mime.starts_with("audio/");
  if (!media) {
    // Photoshop files (their composite) and EPS files (their preview) are pictures like any other.
    const std::span<const std::uint8_t> bytes = asset.bytes ? std::span<const std::uint8_t>(*asset.bytes)
                                                            : std::span<const std::uint8_t>();
    surface.push_transform(to_transform(g.xf));
    if (bytes.size() > 3 && std::memcmp(bytes.data(), "%PDF", 4) == 0) {
      placed_pdf(surface, asset, w, h, hidden);
    } else if (images::is_svg(bytes)) {
      placed_svg(surface, asset, w, h);
    } else if (const std::shared_ptr<const EmbeddedImage> image = raster_image(asset)) {
      surface.draw_image(*image, w, h);
    }
    surface.pop();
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
