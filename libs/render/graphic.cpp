// The content of a placed graphic. Placed files are not decoded here yet: every graphic whose asset
// the document holds is drawn as the fast-display grey box over its own rectangle.
#include "doc/document.hpp"
#include "doc/item.hpp"
#include "render/renderer.hpp"

namespace qv {
namespace {

constexpr raster::Rgba kFastBox{178 / 255.0f, 178 / 255.0f, 178 / 255.0f, 1.0f};

}  // namespace

void Renderer::draw_graphic(raster::Context& context, const DrawContext& dc, const Graphic& graphic,
                            const Affine& item_xf) {
  if (!dc.doc->assets.contains(graphic.asset)) return;
  context.set_transform(dc.view * item_xf * graphic.xf);
  context.set_paint(kFastBox);
  context.fill_rect({0, 0, graphic.size.width, graphic.size.height});
}

}  // namespace qv
