// Character-style overlays. The nested and GREP styles are worked out with story composition; until
// then no paragraph has an overlay, and the shaper applies only the line-style overlays it is given.
#include "compose/overlay.hpp"

namespace qv::overlay {

std::vector<Overlay> overlays(std::string_view, std::size_t, std::size_t, std::span<const attrs::NestedStyle>,
                              std::span<const attrs::GrepStyle>, std::size_t) {
  return {};
}

}  // namespace qv::overlay
