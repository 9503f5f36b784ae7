// Math expressions from users and files: any bytes parsed, laid out and written as SVG. Every text
// the parser takes must typeset; the only refusals are the length and nesting limits.
#include <cstdlib>
#include <string_view>

#include "engine/math/node.hpp"
#include "engine/math/svg.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(math_parse) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const bool parses = qv::math::parse(text).has_value();
  if (qv::math::to_svg(text, 12).has_value() != parses) std::abort();
}
