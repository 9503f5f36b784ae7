// "math.svg".
#include <string>

#include "engine/command.hpp"
#include "engine/math/commands.hpp"
#include "engine/math/svg.hpp"
#include "engine/params.hpp"

namespace qv::cmd::mathexpr {

EngineResult<json::Value> svg(Session&, const json::Value& params) {
  const std::optional<std::string> latex = str_param(params, "latex");
  if (!latex) return std::unexpected(bad("math.svg", "`latex` required"));
  auto out = math::to_svg(*latex, number_param(params, "size").value_or(12));
  if (!out) return std::unexpected(bad("math.svg", std::move(out.error())));
  json::Object o;
  o.insert_or_assign("svg", json::Value(std::move(out->text)));
  o.insert_or_assign("width", json::Value(out->width));
  o.insert_or_assign("height", json::Value(out->height));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::mathexpr
