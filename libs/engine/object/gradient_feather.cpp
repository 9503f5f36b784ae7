// "object.gradientFeather": the gradient feather of the targets switched on or off and its settings
// set, the Gradient Feather tool's drag among them.
#include <algorithm>
#include <cmath>
#include <optional>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::paths {
namespace {

// A click without a drag gives no direction: the vector stays as it was.
constexpr double kLeastDrag = 1e-6;

// An opacity given in percent, as a fraction held to 0..1.
std::optional<float> opacity_param(const json::Value& params, std::string_view key) {
  const std::optional<double> percent = number_param(params, key);
  if (!percent) return std::nullopt;
  return static_cast<float>(std::clamp(*percent / 100, 0.0, 1.0));
}

}  // namespace

EngineResult<json::Value> gradient_feather(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  const bool on = bool_param(params, "on").value_or(true);
  const std::optional<bool> radial = bool_param(params, "radial");
  const std::optional<double> angle = number_param(params, "angle");
  const std::optional<float> start = opacity_param(params, "start");
  const std::optional<float> end = opacity_param(params, "end");
  const std::optional<Point> from = point_param(params, "from");
  const std::optional<Point> to = point_param(params, "to");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const ItemId id : *targets) {
      const std::optional<SpreadPlace> place = spread_xf(doc, id);
      if (!place) continue;
      // The drag in the item's own coordinates. An item whose transform has no inverse keeps its
      // vector rather than take points that are no numbers.
      std::optional<GradientLine> line;
      if (from && to) {
        if (const std::optional<Affine> inverse = object::invert(place->xf)) {
          const Point a = inverse->apply(*from);
          const Point b = inverse->apply(*to);
          if (is_finite(a) && is_finite(b) && std::hypot(b.x - a.x, b.y - a.y) > kLeastDrag) {
            line = GradientLine{a.x, a.y, b.x, b.y};
          }
        }
      }
      Item* item = doc.item_mut_at(place->at);
      if (!item) continue;
      GradientFeather& feather = item->effects.gradient_feather;
      feather.on = on;
      if (radial) feather.radial = *radial;
      if (angle) {
        feather.angle = *angle;
        feather.vector.reset();
      }
      if (start) feather.start = *start;
      if (end) feather.end = *end;
      if (line) feather.vector = line;
    }
    json::Object o;
    o.insert_or_assign("changed", json::Value(std::uint64_t{targets->size()}));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::paths
