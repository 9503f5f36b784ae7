// Colours, fills and paths of the exporter: document colours as 8-bit writer colours, swatches as
// process colours, spot separations or the registration colour, fills as solid paints or shadings,
// and curve paths as writer paths.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "pdf/exporter.hpp"
#include "pdf/surface.hpp"

namespace qv::pdf {
namespace {

// The most tint swatches followed in a row before the colour is left to swatch::resolve.
constexpr int kTintChain = 7;

enum class StopSpace : std::uint8_t { Rgb, Gray, Cmyk };

// Classifies a colour by the space regular() will write it in, so fill_paint can tell whether a
// gradient's stops end up in one space. With pdfa set, a CMYK stop beside an RGB one therefore
// does not count as a mix.
StopSpace space_of(const qv::Color& c, bool pdfa) {
  switch (c.model()) {
    case qv::Color::Model::Rgb: return StopSpace::Rgb;
    case qv::Color::Model::Gray: return StopSpace::Gray;
    case qv::Color::Model::Cmyk: return pdfa ? StopSpace::Rgb : StopSpace::Cmyk;  // both written as RGB
  }
  return StopSpace::Rgb;
}

Rgb rgb_of(const qv::Color& c) {
  const Rgb3 v = c.to_rgb();
  return Rgb{to_u8(v[0]), to_u8(v[1]), to_u8(v[2])};
}

}  // namespace

std::uint8_t to_u8(double v) {
  // The negated test also catches NaN, which fails every comparison, so NaN, zero and negatives
  // all give 0. Values above 1, infinity included, are capped before the multiplication and give
  // 255; 0.5 gives 127.5, rounded to 128.
  if (!(v > 0)) return 0;
  return static_cast<std::uint8_t>(std::clamp(std::round(std::min(v, 1.0) * 255), 0.0, 255.0));
}

Color paint_color(const DeviceColor& color) {
  return std::visit([](const auto& c) { return Color{c}; }, color);
}

// Keeps the colour's own model, except that CMYK becomes RGB when to_rgb is set.
DeviceColor regular(const qv::Color& color, bool to_rgb) {
  if (const auto* c = color.as_cmyk()) {
    if (to_rgb) return rgb_of(color);
    return Cmyk{to_u8(c->c), to_u8(c->m), to_u8(c->y), to_u8(c->k)};
  }
  // A document gray holds an amount of black, a written one an amount of light, hence the
  // inversion: k of 0.25 becomes 191.
  if (const auto* g = color.as_gray()) return Gray{to_u8(1.0 - static_cast<double>(g->k))};
  const auto* r = color.as_rgb();
  return Rgb{to_u8(r->r), to_u8(r->g), to_u8(r->b)};
}

// Remembers the last answer, an empty one included, so runs of the same swatch and tint skip the
// lookup. The tint is compared by its bits, which lets a NaN match itself. The key covers only
// name and tint, so the result holds only while the swatches, inks and settings it was resolved
// from stay the same.
std::optional<Color> Exporter::swatch_color(std::string_view name, float tint) {
  LastSwatch& last = last_swatch_;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(tint);
  if (!last.made || last.tint != bits || last.name != name) {
    last.color = resolve_swatch(name, tint);
    last.name.assign(name);
    last.tint = bits;
    last.made = true;
  }
  return last.color;
}

std::optional<Color> Exporter::resolve_swatch(std::string_view name, float tint) {
  const Swatch* s = doc.swatch(name);
  if (s == nullptr) return std::nullopt;
  const float t = std::isnan(tint) ? 0.0f : std::clamp(tint, 0.0f, 1.0f);

  // Paper is no ink in print and under PDF/X-4, whatever colour it is shown in.
  auto paper = [&]() -> std::optional<Color> {
    if (doc.settings.intent == Intent::print || options.standard == Standard::PdfX4) {
      return paint_color(regular(qv::Color::cmyk(0, 0, 0, 0), pdfa));
    }
    const auto c = swatch::resolve(doc.swatches, name, tint);
    if (!c) return std::nullopt;
    return paint_color(regular(*c, pdfa));
  };
  // The amount is clamped again because the tints of a chain are multiplied in without a limit of
  // their own.
  auto registration = [&](float amount) -> Color {
    return Registration{regular(qv::Color::cmyk(1, 1, 1, 1), pdfa), to_u8(std::clamp(amount, 0.0f, 1.0f))};
  };
  // A spot colour prints on the ink its aliases lead to, as that ink's own spot swatch when there
  // is one, or as process when the ink settings send it there.
  auto spot = [&](const Swatch& sw, float amount) -> std::optional<Color> {
    const InkManager::Resolved ink = doc.inks.resolve(sw.name);
    const Swatch* used = &sw;
    if (const Swatch* other = doc.swatch(ink.ink)) {
      const auto* c = other->value.get_if<SwatchValue::Color>();
      if (c != nullptr && c->color_type == ColorType::Spot) used = other;
    }
    const auto* value = used->value.get_if<SwatchValue::Color>();
    if (value == nullptr) return std::nullopt;
    // A process ink has the tint worked into its colour, while a separation below keeps the
    // full-strength colour and carries the tint beside it.
    if (ink.process) return paint_color(regular(swatch::apply_tint(value->color, amount), pdfa));
    return Spot{used->name, regular(value->color, pdfa), to_u8(std::clamp(amount, 0.0f, 1.0f))};
  };
  auto process = [&]() -> std::optional<Color> {
    // Starts over from the requested name and tint rather than from the swatch and amount reached
    // by the loop, so tints already followed are not applied twice.
    const auto c = swatch::resolve(doc.swatches, name, tint);
    if (!c) return std::nullopt;
    return paint_color(regular(*c, pdfa));
  };

  // Tints multiply along the chain: a tint of 0.5 asked of a 0.4 tint swatch over a spot colour
  // reaches the spot as 0.2, written as 51.
  float amount = t;
  for (int followed = 0;; ++followed) {
    switch (s->value.kind()) {
      case SwatchValue::Kind::None: return std::nullopt;
      case SwatchValue::Kind::Paper: return paper();
      case SwatchValue::Kind::Registration: return registration(amount);
      // A gradient has no single colour to give; fill_paint handles one named directly by a fill
      // before it gets here.
      case SwatchValue::Kind::Gradient: return std::nullopt;
      case SwatchValue::Kind::Color:
        if (s->value.get_if<SwatchValue::Color>()->color_type == ColorType::Spot) return spot(*s, amount);
        return process();
      case SwatchValue::Kind::Tint: {
        // Seven tint swatches are followed and an eighth goes to process(), which also ends the
        // loop when tint swatches refer to each other in a circle.
        if (followed == kTintChain) return process();
        const auto* tv = s->value.get_if<SwatchValue::Tint>();
        amount *= std::isnan(tv->tint) ? 0.0f : tv->tint;
        s = doc.swatch(tv->base);
        if (s == nullptr) return std::nullopt;
        break;
      }
    }
  }
}

std::optional<Paint> Exporter::fill_paint(const Item& it, const qv::Rect& box) {
  const Swatch* s = doc.swatch(it.fill.swatch);
  const auto* gradient = s != nullptr ? s->value.get_if<SwatchValue::Gradient>() : nullptr;
  if (gradient == nullptr) {
    const auto color = swatch_color(it.fill.swatch, it.fill.tint);
    if (!color) return std::nullopt;
    return Paint{*color};
  }

  std::vector<DisplayStop> stops = gradient->gradient.expanded_stops();
  if (stops.empty()) return std::nullopt;
  // Beside a CMYK stop, gray stops become black ink alone, so a gradient from gray to CMYK stays
  // in CMYK. This must come before the check for mixed spaces, which would otherwise turn the
  // whole gradient into RGB.
  if (!pdfa && std::any_of(stops.begin(), stops.end(), [](const DisplayStop& d) { return d.color.as_cmyk(); })) {
    for (DisplayStop& d : stops) {
      if (const auto* g = d.color.as_gray()) d.color = qv::Color::cmyk(0, 0, 0, g->k);
    }
  }
  const StopSpace first = space_of(stops.front().color, pdfa);
  const bool mixed = std::any_of(stops.begin(), stops.end(),
                                 [&](const DisplayStop& d) { return space_of(d.color, pdfa) != first; });
  if (mixed) {
    warn("gradient '" + s->name + "': mixed color spaces converted to RGB (colour appearance and separations may change)");
  }
  std::vector<GradientStop> out;
  out.reserve(stops.size());
  float last = 0;
  for (const DisplayStop& d : stops) {
    // Offsets never run backwards: 0, 0.6, 0.4 are written as 0, 0.6, 0.6, and a NaN offset takes
    // the one before it.
    const float position = std::isnan(d.offset) ? last : d.offset;
    const float offset = std::clamp(std::max(last, position), 0.0f, 1.0f);
    last = offset;
    const DeviceColor color = mixed && !d.color.as_rgb() ? DeviceColor{rgb_of(d.color)} : regular(d.color, pdfa);
    out.push_back({offset, color, std::isnan(d.opacity) ? 0.0f : std::clamp(d.opacity, 0.0f, 1.0f)});
  }

  const qv::Point c{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
  const double w = box.x1 - box.x0, h = box.y1 - box.y0;
  const auto& vector = it.fill.gradient_vector;
  auto pt = [](double x, double y) { return pdf::Point{to_f32(x), to_f32(y)}; };
  if (gradient->gradient.kind == GradientKind::Radial) {
    const pdf::Point centre = vector ? pt(vector->x0, vector->y0) : pt(c.x, c.y);
    // Without a vector the radius is half the longer side, 100 for a box of 200 by 100; the floor
    // below keeps it above zero when the vector or box has no length.
    const double r = vector ? std::hypot(vector->x1 - vector->x0, vector->y1 - vector->y0) : std::max(w, h) / 2;
    const float radius = std::max(to_f32(r), 0.001f);
    return Paint{RadialGradient{centre, 0, centre, radius, std::move(out)}};
  }
  if (vector) return Paint{LinearGradient{pt(vector->x0, vector->y0), pt(vector->x1, vector->y1), std::move(out)}};
  const double a = it.fill.gradient_angle.value_or(0) * std::numbers::pi / 180;
  // Half the box's extent along the gradient's direction, so the end stops fall at its edges or
  // corners. A box of 200 by 100 gives 100 at 0 degrees, 50 at 90 and about 106 at 45.
  const double len = std::max((std::abs(std::cos(a)) * w + std::abs(std::sin(a)) * h) / 2, 0.001);
  // The sign of vy makes a positive angle run towards smaller y.
  const double vx = len * std::cos(a), vy = -len * std::sin(a);
  return Paint{LinearGradient{pt(c.x - vx, c.y - vy), pt(c.x + vx, c.y + vy), std::move(out)}};
}

void Exporter::fill_rect(Surface& surface, const qv::Rect& rect, const Color& color) {
  // Written as a negation so that a rectangle with a NaN edge is dropped along with empty and
  // inverted ones.
  if (!(rect.x0 < rect.x1 && rect.y0 < rect.y1)) return;
  const auto path = Path::from_rect({to_f32(rect.x0), to_f32(rect.y0), to_f32(rect.x1), to_f32(rect.y1)});
  if (path) surface.fill_path(*path, Fill{color});
}

}  // namespace qv::pdf
