// The on-screen text indicators (substituted fonts, keeps, H&J, tracking, tags, added text, note
// anchors, conditions) the render options ask for. None is drawn yet.
#include "render/renderer.hpp"

namespace qv {

void Renderer::draw_indicators(raster::Context&, const DrawContext&, const compose::ComposedStory&,
                               const compose::FrameText&, const Affine&, double) {}

}  // namespace qv
