// The transparency-effects path of an item. Effects are not drawn yet: the item's body is.
#include "render/renderer.hpp"

namespace qv {

void Renderer::draw_item_fx(raster::Context& context, const DrawContext& dc, const Item& item, const BezPath& path,
                            const Affine& m, std::optional<std::uint64_t> page) {
  draw_body(context, dc, item, path, m, page);
}

}  // namespace qv
