#pragma once
// Text helpers of the colour module's own: NUL trimming for profile descriptions and the loose form
// in which rendering intents and blend modes are matched by name. General UTF-8 work is base/utf8.hpp.
#include <string>
#include <string_view>

namespace qv::color_detail {

// The text without NUL characters at either end.
std::string_view trim_nul(std::string_view text);

// Lower-cases the ASCII letters A-Z and drops every space, hyphen-minus and underscore: the loose
// form in which rendering intents and blend modes are matched by name.
std::string loose_name(std::string_view text);

}  // namespace qv::color_detail
