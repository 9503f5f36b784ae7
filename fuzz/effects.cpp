// Transparency effects of one page item, as a document file may hold them (any number at all: NaN,
// infinities, sizes beyond any page), drawn by the renderer on a small image at a random view scale,
// with and without worker threads. The offscreen passes must stay within the image and the
// renderer's bound on their pixels.
#include <cstdlib>
#include <string>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "render/renderer.hpp"

namespace {

const qv::Document& effects_fuzz_document() {
  static const qv::Document doc = [] {
    qv::Document d;
    d.layers = {qv::Layer{.id = qv::LayerId{1}, .name = "Layer 1"}};
    d.swatches = qv::swatch::default_swatches();
    d.swatches.push_back({.name = "R", .value = qv::SwatchValue::Color{qv::Color::rgb(1, 0, 0)}});
    qv::Spread spread;
    qv::Page page;
    page.width = 100;
    page.height = 100;
    spread.pages.push_back(page);
    d.spreads.push_back(qv::share(std::move(spread)));
    return d;
  }();
  return doc;
}

// A swatch name: one that resolves, one of no colour, or one that no swatch has.
std::string effects_fuzz_colour(qv::fuzz::Input& in) {
  static const char* const names[] = {"R", "[Black]", "[Paper]", "[None]", "Nope"};
  return names[in.byte() % 5];
}

// Any number now and then, else a length of up to 64 pt, negative half the time.
double effects_fuzz_number(qv::fuzz::Input& in) {
  if (in.byte() >= 0xE0) return in.raw_double();
  const double v = in.length();
  return in.flag() ? -v : v;
}

float effects_fuzz_opacity(qv::fuzz::Input& in) {
  return in.byte() >= 0xF0 ? static_cast<float>(in.raw_double()) : static_cast<float>(in.byte()) / 255.0f;
}

}  // namespace

QV_FUZZ_TARGET(effects) {
  using namespace qv;
  fuzz::Input in(data);
  auto number = [&] { return effects_fuzz_number(in); };
  auto opacity = [&] { return effects_fuzz_opacity(in); };
  auto colour = [&] { return effects_fuzz_colour(in); };

  BezPath path = in.path(8);
  if (path.empty()) {
    path.move_to({20, 20});
    path.line_to({70, 25});
    path.line_to({50, 80});
    path.close_path();
  }
  Item item(ItemId{1}, LayerId{1}, Shape::path, PathData::from_bezpath(path));
  if (in.flag()) item.fill = Fill::with_swatch(colour());
  if (in.flag()) {
    item.stroke.swatch = colour();
    item.stroke.weight = number();
  }
  item.opacity = in.flag() ? opacity() : 1.0f;
  Effects& fx = item.effects;
  fx.drop_shadow = {in.flag(), colour(), opacity(), number(), in.flag(), number(), number(), number()};
  fx.outer_glow = {in.flag(), colour(), opacity(), number(), number()};
  fx.feather = in.flag() ? number() : 0;
  fx.directional_feather = {in.flag(), {number(), number(), number(), number()}};
  fx.gradient_feather = {in.flag(), in.flag(), number(), opacity(), opacity()};
  if (in.flag()) fx.gradient_feather.vector = GradientLine{number(), number(), number(), number()};
  fx.inner_shadow = {in.flag(), colour(), opacity(), number(), in.flag(), number(), number(), number()};
  fx.inner_glow = {in.flag(), colour(), opacity(), number(), number(), in.flag()};
  fx.satin = {in.flag(), colour(), opacity(), number(), number(), number(), in.flag()};
  fx.bevel = {in.flag(), number(), number(), number(), in.flag(), colour(), opacity(), colour(), opacity()};

  Document doc = effects_fuzz_document();
  doc.settings.global_light = number();
  Spread spread = *doc.spreads[0];
  spread.items.push_back(share(std::move(item)));
  doc.spreads[0] = share(std::move(spread));

  // Inputs that end early draw at 1 px/pt; 64 px/pt at most otherwise, or any number now and then.
  const double scale = in.empty() ? 1.0 : in.byte() >= 0xF0 ? in.raw_double() : 1 + in.byte() % 64;
  const double dx = in.coord();
  const double dy = in.coord();
  const Affine view = Affine::translate(-dx, -dy) * Affine::scale(scale, scale);
  static Renderer renderer;
  renderer.threads = in.flag() ? 2 : 0;
  const Placed one{SpreadRef::doc(0), Affine::identity()};
  const Rendered image = renderer.render(doc, std::span(&one, 1), 24, 24, view, RenderOptions{});
  if (renderer.offscreen_pixels > Renderer::kOffscreenPixels ||
      renderer.offscreen_pixels > renderer.offscreen_passes * std::uint64_t{image.width} * image.height) {
    std::abort();
  }
}
