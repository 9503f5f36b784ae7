// The transparency effects of a page item: the outer glow and drop shadow under it, its body in a
// feather layer (basic, directional and gradient feathers), and on closed shapes the inner shadow,
// inner glow, satin, bevel and emboss over it. Every effect is made of layers with a composition or
// mix mode, a blur filter and a shadow-only filter; the blurred ones are drawn through effect_pass.
//
// Two findings shape the passes:
// - A layer is an isolated group, so a mix mode pushed inside a pass's clip layer blends with the
//   clip layer's own empty group and acts as Normal. The mix layer of a pass is therefore its
//   outermost layer, around the clip; in an offscreen pass it goes around the image painted back,
//   where it meets the body below.
// - xor keeps the symmetric difference of two shapes only when they are opaque (two copies at alpha
//   a overlap at 2a(1 − a), which is a again at a = 0.5), and two strokes and fills of one colour at
//   alpha a overlap darker than a. So a pass draws its shapes opaque and its blur layer carries the
//   effect's opacity.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "render/detail/boxes.hpp"
#include "render/paint.hpp"
#include "render/renderer.hpp"

namespace qv {
namespace {

using detail::all_closed;
using detail::grown_by;
using detail::map_rect;

// Sizes, distances and feather widths are drawn within ±this many points: a page is at most a few
// thousand points across, and nothing wider changes what can be seen.
constexpr double kMaxLength = 10'000;

// A length as drawn; none when it is not a number.
std::optional<double> bounded(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return std::clamp(v, -kMaxLength, kMaxLength);
}

// A percentage as a factor limited to lo..hi; none when it is not a number.
std::optional<double> factor(double percent, double lo, double hi) {
  if (!std::isfinite(percent)) return std::nullopt;
  return std::clamp(percent / 100, lo, hi);
}

std::optional<float> opacity(float v) {
  if (!std::isfinite(v)) return std::nullopt;
  return std::clamp(v, 0.0f, 1.0f);
}

std::optional<double> angle(double degrees) {
  if (!std::isfinite(degrees)) return std::nullopt;
  return degrees;
}

// The offset of a distance d away from a light at θ degrees: a light at the upper left (135) casts
// down and to the right.
Vec2 light_offset(double d, double theta) {
  const double r = theta * std::numbers::pi / 180;
  return {-std::cos(r) * d, std::sin(r) * d};
}

// An effect colour: the swatch at tint 1, opaque (the passes carry the opacity); none when the name
// does not resolve.
std::optional<raster::Rgba> effect_color(const Document& doc, const std::string& name) {
  const std::optional<Color> c = swatch::resolve(doc.swatches, name, 1.0f);
  if (!c) return std::nullopt;
  return color_of(*c, 1.0f);
}

// An opacity as color_of rounds it, to 1/255.
float rounded(float a) { return std::round(a * 255.0f) / 255.0f; }

raster::StrokeStyle round_stroke(double width) {
  return {.width = width, .miter_limit = 4, .join = raster::Join::Round, .cap = raster::Cap::Round};
}

BezPath mapped(const BezPath& path, const Affine& m) {
  BezPath out = path;
  out.apply_affine(m);
  return out;
}

raster::LinearGradient fade(Point p0, Point p1, float a0, float a1) {
  return {p0, p1, {{0, raster::Rgba{0, 0, 0, a0}}, {1, raster::Rgba{0, 0, 0, a1}}}};
}

// One shadow or glow as drawn: its colour (opaque), offset, extent, the share of the extent that is
// solid (its spread or choke) and opacity.
struct ShadowValues {
  raster::Rgba color;
  Vec2 offset;
  double size = 0, share = 0;
  float opacity = 0;
};

// A drop or inner shadow as drawn, `share` its spread or choke; none when its colour does not resolve
// or a number it needs is not usable.
template <class S>
std::optional<ShadowValues> cast_shadow(const Document& doc, const S& s, double share) {
  const auto size = bounded(s.size);
  const auto k = factor(share, 0, 1);
  const auto a = opacity(s.opacity);
  const auto distance = bounded(s.distance);
  const auto theta = angle(s.global_light ? doc.settings.global_light : s.angle);
  const auto color = effect_color(doc, s.color);
  if (!size || !k || !a || !distance || !theta || !color) return std::nullopt;
  return ShadowValues{*color, light_offset(*distance, *theta), *size, *k, *a};
}

// The outer glow, then the drop shadow, each when it is on, its colour resolves and its numbers are
// usable.
std::vector<ShadowValues> outer_shadows(const Document& doc, const Effects& fx) {
  std::vector<ShadowValues> out;
  if (const OuterGlow& g = fx.outer_glow; g.on) {
    const auto size = bounded(g.size);
    const auto spread = factor(g.spread, 0, 1);
    const auto a = opacity(g.opacity);
    const auto color = effect_color(doc, g.color);
    if (size && spread && a && color) out.push_back({*color, {0, 0}, *size, *spread, *a});
  }
  if (fx.drop_shadow.on) {
    if (const auto shadow = cast_shadow(doc, fx.drop_shadow, fx.drop_shadow.spread)) out.push_back(*shadow);
  }
  return out;
}

// The mask rectangle of the directional and gradient feathers in item coordinates: the object box
// mapped back through the item transform (or the path's box when that cannot be undone), grown by 4.
Rect feather_rect(const Rect& object_box, const Affine& m, const Rect& path_box) {
  const std::optional<Affine> inverse = m.inverse();
  if (std::abs(m.determinant()) > 1e-12 && inverse) return grown_by(map_rect(*inverse, object_box), 4);
  return grown_by(path_box, 4);
}

// The gradient feather's paint in item coordinates; none when it has no direction to fade along (its
// two points coincide: a vector of one point, an item of no size) or holds a number that is not
// finite, and then the body is drawn unfeathered rather than wiped out.
std::optional<raster::Paint> gradient_feather_paint(const Item& item) {
  const GradientFeather& gf = item.effects.gradient_feather;
  const auto a0 = opacity(gf.start), a1 = opacity(gf.end);
  if (!a0 || !a1) return std::nullopt;
  const GradientLine line = item.gradient_feather_line();
  const Point p0{line.x0, line.y0}, p1{line.x1, line.y1};
  if (!is_finite(p0) || !is_finite(p1)) return std::nullopt;
  const double span = distance(p0, p1);
  if (!(span >= DBL_EPSILON)) return std::nullopt;
  // Opacities as whole levels of 255, rounded half away from zero.
  const float s = rounded(*a0), t = rounded(*a1);
  if (gf.radial) {
    return raster::RadialGradient{p0, 0, p0, std::max(span, 0.001), {{0, {0, 0, 0, s}}, {1, {0, 0, 0, t}}}};
  }
  return fade(p0, p1, s, t);
}

}  // namespace

void Renderer::effect_pass(raster::Context& context, const DrawContext& dc, const Rect& region, double sigma,
                           const BezPath* clip, const Affine& m, raster::Blend mix,
                           const std::function<void(raster::Context&, const DrawContext&)>& draw) {
  sigma = sigma > 0 ? sigma : 0;
  DrawContext pass = dc;
  // Text lines and anchored objects just outside the image still blur into it.
  pass.visible = grown_by(dc.visible, 3 * sigma + 2 * dc.pixel);
  // The pass's own layer: its clip (so the layer's pixels cover the shape's box, not the image) and
  // its mix onto what lies below.
  const bool layer = clip != nullptr || mix != raster::Blend::Normal;
  auto open = [&] {
    if (!layer) return;
    context.set_transform(clip != nullptr ? dc.view * m : Affine::identity());
    raster::Layer l;
    if (clip != nullptr) l.clip = *clip;
    l.blend = mix;
    context.push_layer(l);
  };
  auto close = [&] {
    if (layer) context.pop_layer();
  };
  // The part of the image the pass can reach: the region grown by three deviations and two pixels.
  // The context is cut to the image itself, not grown past it: a filter layer takes in what lies
  // beyond its context's edge by itself, so nothing outside the image needs pixels of its own.
  const double pad = 3 * sigma / dc.pixel + 2;
  const Rect box = map_rect(dc.view, region);
  const double left = std::floor(std::max(box.x0 - pad, 0.0));
  const double top = std::floor(std::max(box.y0 - pad, 0.0));
  const double right = std::ceil(std::min(box.x1 + pad, static_cast<double>(context.width())));
  const double bottom = std::ceil(std::min(box.y1 + pad, static_cast<double>(context.height())));
  const bool reaches = right - left >= 1 && bottom - top >= 1;  // false too when the box is not a number
  const std::uint64_t area =
      reaches ? std::uint64_t{static_cast<std::uint32_t>(right - left)} * static_cast<std::uint32_t>(bottom - top) : 0;
  if (!dc.threaded || (reaches && area > kOffscreenPixels - offscreen_pixels)) {
    open();
    draw(context, pass);
    close();
    return;
  }
  if (!reaches) return;
  const auto w = static_cast<std::uint32_t>(right - left), h = static_cast<std::uint32_t>(bottom - top);
  ++offscreen_passes;
  offscreen_pixels += area;
  auto offscreen = std::make_shared<raster::Context>(w, h, 0);
  pass.view = Affine::translate(-left, -top) * dc.view;
  pass.threaded = false;
  draw(*offscreen, pass);
  open();
  context.set_transform(Affine::translate(left, top));
  context.reset_paint_transform();
  // Drawn when the context replays, side by side with the other passes on its worker threads.
  context.set_paint(raster::PicturePaint{std::move(offscreen)});
  context.fill_rect({0, 0, static_cast<double>(w), static_cast<double>(h)});
  close();
  context.set_transform(Affine::identity());
}

void Renderer::inner_edge(raster::Context& context, const DrawContext& dc, const Rect& region, const BezPath& path,
                          const Affine& m, Vec2 offset, double sigma, double choke, raster::Rgba colour,
                          float opacity, raster::Blend mix) {
  sigma = std::max(sigma, 0.0);
  effect_pass(context, dc, region, sigma, &path, m, mix, [&](raster::Context& cx, const DrawContext& pd) {
    cx.set_transform(pd.view);
    cx.push_layer(raster::Layer{.opacity = opacity, .filter = raster::Blur{sigma}});
    // Everything inside a rectangle well beyond the blur's reach and outside the moved shape.
    const Affine t = Affine::translate(offset.x, offset.y) * m;
    const double reach = std::hypot(offset.x, offset.y) + 4 * sigma + choke + 4 * pd.pixel;
    const BezPath moved = mapped(path, t);
    BezPath outside;
    detail::add_rect(outside, grown_by(map_rect(t, path.bounding_box()), reach));
    outside.elements.insert(outside.elements.end(), moved.elements.begin(), moved.elements.end());
    cx.set_paint(colour);
    cx.fill_path(outside, raster::FillRule::EvenOdd);
    if (choke > 0) {
      // Pushes the coloured field into the moved shape by the choke.
      cx.set_stroke(round_stroke(2 * choke));
      cx.stroke_path(moved);
    }
    cx.pop_layer();
  });
}

void Renderer::draw_item_fx(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                            const Affine& m, std::optional<std::uint64_t> page) {
  const Document& doc = *dc.doc;
  const Effects& fx = item.effects;
  const Stroke& stroke = item.stroke;

  // How far the stroke reaches beyond the path, then the object box in spread coordinates.
  double s = stroke.swatch != swatch::kNone && stroke.weight > 0 ? stroke.weight : 0;
  if (s > 0 && (stroke.start != Arrowhead::none || stroke.end != Arrowhead::none)) s = std::max(stroke.weight, 0.5) * 5.5;
  s = std::min(s, 1e300);
  const Rect o = grown_by(map_rect(m, path.bounding_box()), s + 1);
  const bool solid = item.fill.swatch != swatch::kNone || item.content.graphic() != nullptr;
  const bool closed = all_closed(item.path);

  // Outer shadows: the whole body moved by the offset, its coverage blurred and coloured, widened by
  // the spread when the item is solid.
  for (const ShadowValues& shadow : outer_shadows(doc, fx)) {
    const double z = std::max(shadow.size, 0.0);
    const double spread = z * shadow.share;
    const double sigma = z * (1 - shadow.share) * 0.5;
    raster::Rgba colour = shadow.color;
    colour.a = rounded(shadow.opacity);
    const Vec2 v = shadow.offset;
    const Rect region = grown_by({o.x0 + v.x, o.y0 + v.y, o.x1 + v.x, o.y1 + v.y}, spread);
    effect_pass(context, dc, region, sigma, nullptr, m, raster::Blend::Normal, [&](raster::Context& cx, const DrawContext& pd) {
      DrawContext moved = pd;
      moved.view = pd.view * Affine::translate(v.x, v.y);
      const Rect seen = grown_by(pd.visible, spread);
      moved.visible = {seen.x0 - v.x, seen.y0 - v.y, seen.x1 - v.x, seen.y1 - v.y};
      cx.set_transform(moved.view);
      raster::Layer layer;
      layer.filter = raster::Shadow{{0, 0}, sigma, colour};
      cx.push_layer(layer);
      draw_body(cx, moved, item, path, m, page);
      if (spread > 0 && solid) {
        cx.set_transform(moved.view * m);
        cx.set_paint(raster::Rgba{0, 0, 0, 1});
        cx.set_stroke(round_stroke(2 * spread));
        cx.stroke_path(path);
      }
      cx.pop_layer();
    });
  }

  // The body, in a layer of its own when a directional or gradient feather masks it, so that the
  // masks take away from the body alone. The layer is clipped to the masks' rectangle, beyond which
  // they keep nothing, so that its pixels cover the item rather than the image.
  const Rect e = item.path.bounds().value_or(Rect{});
  std::optional<Sides> widths;
  if (const DirectionalFeather& df = fx.directional_feather; df.on) {
    const auto top = bounded(df.widths.top), left = bounded(df.widths.left);
    const auto bottom = bounded(df.widths.bottom), right = bounded(df.widths.right);
    if (top && left && bottom && right && std::max({*top, *left, *bottom, *right}) > 0) {
      widths = Sides{*top, *left, *bottom, *right};
    }
  }
  std::optional<raster::Paint> gradient;
  if (fx.gradient_feather.on) gradient = gradient_feather_paint(item);
  const bool feather_layer = widths || gradient;
  const Rect mask = feather_rect(o, m, e);
  if (feather_layer) {
    BezPath clip;
    detail::add_rect(clip, mask);
    context.set_transform(dc.view * m);
    context.push_layer(raster::Layer{.clip = std::move(clip)});
  }

  const double feather = std::isfinite(fx.feather) ? std::min(fx.feather, kMaxLength) : 0;
  if (feather > 0 && closed) {
    // The body kept by its shape shrunk by half the width and blurred by a quarter of it: almost full
    // strength the width inside the edge, nothing at the edge.
    const double sigma = feather * 0.25;
    effect_pass(context, dc, o, sigma, &path, m, raster::Blend::Normal, [&](raster::Context& cx, const DrawContext& pd) {
      draw_body(cx, pd, item, path, m, page);
      cx.set_transform(Affine::identity());
      cx.push_layer(raster::Layer{.blend = raster::Blend::DestinationIn});
      cx.set_transform(pd.view);
      cx.push_layer(raster::Layer{.filter = raster::Blur{sigma}});
      cx.set_transform(pd.view * m);
      cx.set_paint(raster::Rgba{0, 0, 0, 1});
      cx.fill_path(path);
      cx.set_transform(Affine::identity());
      cx.push_layer(raster::Layer{.blend = raster::Blend::DestinationOut});
      cx.set_transform(pd.view * m);
      cx.set_stroke(round_stroke(feather));
      cx.stroke_path(path);
      cx.pop_layer();
      cx.pop_layer();
      cx.pop_layer();
    });
  } else {
    draw_body(context, dc, item, path, m, page);
  }

  if (feather_layer) {
    auto keep = [&](const raster::Paint& paint) {
      context.set_transform(Affine::identity());
      context.push_layer(raster::Layer{.blend = raster::Blend::DestinationIn});
      context.set_transform(dc.view * m);
      context.set_paint(paint);
      context.fill_rect(mask);
      context.reset_paint_transform();
      context.pop_layer();
    };
    if (widths) {
      // Each side fades the body from nothing at the path's edge to full strength its width inside,
      // and takes away what lies beyond that edge (the outer half of a stroke).
      if (widths->top > 0) keep(fade({e.x0, e.y0}, {e.x0, e.y0 + widths->top}, 0, 1));
      if (widths->left > 0) keep(fade({e.x0, e.y0}, {e.x0 + widths->left, e.y0}, 0, 1));
      if (widths->bottom > 0) keep(fade({e.x0, e.y1}, {e.x0, e.y1 - widths->bottom}, 0, 1));
      if (widths->right > 0) keep(fade({e.x1, e.y0}, {e.x1 - widths->right, e.y0}, 0, 1));
    }
    if (gradient) keep(*gradient);
    context.pop_layer();
  }

  // Open paths get no inner effects.
  if (!closed) return;

  if (fx.inner_shadow.on) {
    if (const auto shadow = cast_shadow(doc, fx.inner_shadow, fx.inner_shadow.choke)) {
      const double z = std::max(shadow->size, 0.0);
      inner_edge(context, dc, o, path, m, shadow->offset, (1 - shadow->share) * z * 0.5, shadow->share * z,
                 shadow->color, rounded(shadow->opacity), raster::Blend::Normal);
    }
  }

  if (const InnerGlow& ig = fx.inner_glow; ig.on) {
    const auto size = bounded(ig.size);
    const auto k = factor(ig.choke, 0, 1);
    const auto a = opacity(ig.opacity);
    const auto colour = effect_color(doc, ig.color);
    if (size && k && a && colour) {
      const double z = std::max(*size, 0.0);
      const double sigma = (1 - *k) * z * 0.5, choke = *k * z;
      if (!ig.center) {
        inner_edge(context, dc, o, path, m, {0, 0}, sigma, choke, *colour, rounded(*a), raster::Blend::Screen);
      } else {
        // The shape less a band along its edges, blurred: strongest in the middle, fading outwards.
        const double band = std::max(*size - choke, 0.5);
        effect_pass(context, dc, o, sigma, &path, m, raster::Blend::Screen, [&](raster::Context& cx, const DrawContext& pd) {
          cx.set_transform(pd.view);
          cx.push_layer(raster::Layer{.opacity = rounded(*a), .filter = raster::Blur{sigma}});
          cx.set_transform(pd.view * m);
          cx.set_paint(*colour);
          cx.fill_path(path);
          cx.set_transform(Affine::identity());
          cx.push_layer(raster::Layer{.blend = raster::Blend::DestinationOut});
          cx.set_transform(pd.view * m);
          cx.set_paint(raster::Rgba{0, 0, 0, 1});
          cx.set_stroke(round_stroke(2 * band));
          cx.stroke_path(path);
          cx.pop_layer();
          cx.pop_layer();
        });
      }
    }
  }

  if (const Satin& sa = fx.satin; sa.on) {
    const auto size = bounded(sa.size);
    const auto a = opacity(sa.opacity);
    const auto distance = bounded(sa.distance);
    const auto theta = angle(sa.angle);
    const auto colour = effect_color(doc, sa.color);
    if (size && a && distance && theta && colour) {
      // Where exactly one of two copies moved apart lies (or, inverted, the shape except there),
      // blurred and multiplied over the body.
      const Vec2 v = light_offset(*distance * 0.5, *theta);
      const double sigma = std::max(*size, 0.0) * 0.5;
      effect_pass(context, dc, o, sigma, &path, m, raster::Blend::Multiply, [&](raster::Context& cx, const DrawContext& pd) {
        cx.set_transform(pd.view);
        cx.push_layer(raster::Layer{.opacity = rounded(*a), .filter = raster::Blur{sigma}});
        cx.set_paint(*colour);
        if (sa.invert) {
          cx.set_transform(pd.view * m);
          cx.fill_path(path);
          cx.set_transform(Affine::identity());
          cx.push_layer(raster::Layer{.blend = raster::Blend::DestinationOut});
        } else {
          cx.set_transform(Affine::identity());
          cx.push_layer(raster::Layer{});
        }
        cx.set_transform(pd.view * Affine::translate(v.x, v.y) * m);
        cx.fill_path(path);
        cx.set_transform(Affine::identity());
        cx.push_layer(raster::Layer{.blend = raster::Blend::Xor});
        cx.set_transform(pd.view * Affine::translate(-v.x, -v.y) * m);
        cx.fill_path(path);
        cx.pop_layer();
        cx.pop_layer();
        cx.pop_layer();
      });
    }
  }

  if (const Bevel& b = fx.bevel; b.on) {
    const auto size = bounded(b.size);
    const auto k = factor(b.depth, 0.01, 10);
    const auto theta = angle(b.global_light ? doc.settings.global_light : b.angle);
    if (size && k && theta) {
      const Vec2 v = light_offset(*k * *size * 0.5, *theta);
      const double sigma = std::max(*size, 0.0) * 0.5;
      // The edges facing the light brightened, those turned away darkened.
      const auto highlight = effect_color(doc, b.highlight);
      const auto ha = opacity(b.highlight_opacity);
      if (highlight && ha) {
        inner_edge(context, dc, o, path, m, v, sigma, 0, *highlight, rounded(*ha), raster::Blend::Screen);
      }
      const auto shade = effect_color(doc, b.shadow);
      const auto sa = opacity(b.shadow_opacity);
      if (shade && sa) inner_edge(context, dc, o, path, m, -v, sigma, 0, *shade, rounded(*sa), raster::Blend::Multiply);
    }
  }
}

}  // namespace qv
