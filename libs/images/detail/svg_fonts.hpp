#pragma once
// The font configuration of placed SVG drawings (svg_fonts.cpp, the one file of this module that
// sees fontconfig).
#include "images/svg.hpp"

namespace qv::images::detail {

// Builds the configuration and makes it fontconfig's current one; called once, from svg_options.
SvgOptions install_svg_fonts();

// A user style sheet for every parse: the default family on the root element when the drawing names
// none there (a family the drawing gives, as an attribute, in its style or its own style sheet,
// wins).
inline constexpr std::string_view SVG_DEFAULT_FAMILY_CSS = ":root:not([font-family]) { font-family: 'Source Sans 3' }";

}  // namespace qv::images::detail
